// The X server configuration file bound to its text: read whole lines of
// it, rewrite it through safe_file's replacement or in place.
#include "xconfig_file.h"

#include "safe_file.h"
#include "xconfig_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads at most max bytes of the file at path into *text; *longer tells
// whether there was more.
bool read_file_text(const char* path, size_t max, std::string* text, bool* longer, struct stat* st)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = !st || ::fstat(fd, st) == 0;
    char buf[8192];
    *longer = false;
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        const size_t room = max - text->size();
        text->append(buf, std::min(size_t(n), room));
        if (size_t(n) > room) {
            *longer = true;
            break;
        }
    }
    return close_keeping(fd, ok);
}

}  // namespace

namespace {

// The text the port and speed are read from: the lines within the first
// XCONFIG_READ_MAX bytes; *cut tells whether the file went on.
bool read_xconfig_text(const char* path, std::string* text, bool* cut)
{
    if (!read_file_text(path, XCONFIG_READ_MAX, text, cut, nullptr))
        return false;
    if (*cut) {
        // whole lines only: a line cut short could read as another entry
        size_t nl = text->rfind('\n');
        text->resize(nl == std::string::npos ? 0 : nl + 1);
    }
    return true;
}

}  // namespace

bool load_port_values_from(const char* path, PortValues* values, bool* cut)
{
    std::string text;
    bool longer = false;
    if (!read_xconfig_text(path, &text, &longer))
        return false;
    if (cut)
        *cut = longer;
    read_port_values(text, values);
    return true;
}

bool load_port_setting_from(const char* path, PortConfigData* data)
{
    PortValues values;
    if (!load_port_values_from(path, &values))
        return false;
    take_port_values(values, data);
    return true;
}

bool save_port_setting_to(const char* path, const PortConfigData& data)
{
    return save_port_values_to(path, std::string_view(data.Port, strnlen(data.Port, sizeof data.Port)),
                               std::string_view(data.Baud, strnlen(data.Baud, sizeof data.Baud)));
}

bool save_port_values_to(const char* path, std::string_view port, std::string_view baud)
{
    std::string text;
    struct stat st;
    bool longer = false;
    if (!read_file_text(path, XCONFIG_READ_MAX, &text, &longer, &st))
        return false;
    if (longer) {
        errno = EFBIG;
        return false;
    }
    std::string new_text;
    if (!rewrite_xconfig(text, port, baud, &new_text))
        return false;

    // A link is followed, so that it stays a link to the rewritten file.
    std::string target = path;
    char resolved[PATH_MAX];
    if (::realpath(path, resolved))
        target = resolved;

    // A file the user may not write stays as it is, even where the
    // directory would let a rename replace it.
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = false;
    switch (replace_by_rename(target, new_text, &st)) {
    case Replace::done: ok = true; break;
    case Replace::failed: break;
    case Replace::not_allowed:
        ok = rewrite_open_file(fd, new_text.data(), new_text.size(), Growth::size_last) && ::fsync(fd) == 0;
        break;
    }
    return close_keeping(fd, ok);
}

void load_port_setting(PortConfigData* data)
{
    load_port_setting_from(XCONFIG_FILE, data);
}

bool save_port_setting(PortConfigData data)
{
    return save_port_setting_to(XCONFIG_FILE, data);
}
