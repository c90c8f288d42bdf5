// The settings file: loaded, saved and updated under its lock, made whole
// when it is missing, with the package's group and mode. The text itself
// is made and read in settings_text, the file handled in safe_file.
#include "settings_file.h"

#include "i18n.h"
#include "safe_file.h"
#include "settings_text.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr size_t LOAD_CHUNK = 512;

// A file caught short is read again this often, 5 ms apart.
constexpr int UPDATE_READ_TRIES = 20;

void pause_ms(int ms)
{
    struct timespec pause = {0, long(ms) * 1000000};
    ::nanosleep(&pause, nullptr);
}

// The settings group's id, if the group exists.
bool settings_group(gid_t* gid)
{
    std::vector<char> buf(4096);
    struct group gr, *found = nullptr;
    int err;
    while ((err = ::getgrnam_r(SETTINGS_GROUP, &gr, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (err != 0 || !found)
        return false;
    *gid = found->gr_gid;
    return true;
}

// A settings file that a program makes gets what the package gives it,
// whatever the process's umask, before any byte is in it: mode 0660 and
// the settings group where it exists (a creator outside that group keeps
// its own), so that nobody outside the group reads the live touches.
void make_file_as_the_package_does(int fd)
{
    gid_t gid;
    if (settings_group(&gid) && ::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
        // not a member: the creator's own group stays
    }
    (void)::fchmod(fd, 0660);
}

// Opens the file with flags (O_RDWR or O_WRONLY), or makes it holding
// initial when it is missing, locked; a file that another process makes
// meanwhile is opened, never replaced.
Opened open_or_create(const char* path, int flags, const ConfigData& initial, int* fd)
{
    // Made whole or not at all: a killed program must not leave an empty
    // file, which every later update would refuse.
    char text[SETTINGS_TEXT_MAX];
    const size_t len = format_settings(initial, text);
    for (int tries = 0; tries < 10; ++tries) {
        *fd = open_regular_file(path, flags);
        if (*fd >= 0)
            return Opened::file;
        if (errno != ENOENT)
            return Opened::failed;
        if (make_whole_file(path, text, len, make_file_as_the_package_does, fd))
            return Opened::created;
        if (errno != EEXIST)
            return Opened::failed;
    }
    return Opened::failed;
}

}  // namespace

bool read_settings_fd(int fd, ConfigData* data, int* count, off_t* size)
{
    if (size)
        *size = -1;
    SettingsReader reader;
    char buf[LOAD_CHUNK];
    bool ok = true;
    // The file is usually read whole by the first read; once twenty
    // numbers are in, the end of the file need not be seen.
    for (off_t offset = 0; !reader.done() && size_t(offset) < SETTINGS_READ_MAX;) {
        size_t want = std::min(sizeof buf, SETTINGS_READ_MAX - size_t(offset));
        ssize_t n = read_at(fd, buf, want, offset);
        if (n < 0)
            ok = false;
        if (n >= 0 && size_t(n) < want && size)
            *size = offset + n;
        if (n <= 0)
            break;
        reader.feed(buf, size_t(n));
        offset += n;
    }
    int saved = errno;
    *count = reader.finish(data);
    errno = saved;
    return ok;
}

Opened open_for_update(const char* path, int* fd)
{
    return open_or_create(path, O_RDWR, DefaultConfigData, fd);
}

bool update_locked(int fd, const char* path, bool created, const std::function<bool(ConfigData&)>& change,
                   ConfigData* result, const rlim_t* size_limit, long lock_wait_us)
{
    ConfigData record = DefaultConfigData;
    off_t size = -1;
    if (!created) {
        // Another update may have created the file and not yet written it,
        // or an outside writer may be halfway: let go of the lock, so that
        // the first can finish, and read again for a while.
        int count = 0;
        for (int tries = 0;; ++tries) {
            record = DefaultConfigData;
            if (!read_settings_fd(fd, &record, &count, &size))
                return false;
            if (count == CONFIG_FIELD_COUNT)
                break;
            if (tries + 1 >= UPDATE_READ_TRIES) {
                errno = EBADMSG;
                return false;
            }
            (void)::flock(fd, LOCK_UN);
            pause_ms(5);
            if (!wait_for_lock(fd, LOCK_EX, lock_wait_us))
                return false;
        }
    }

    bool ok = true;
    const ConfigData as_read = record;
    if (!change(record)) {
        record = as_read;
        if (created)
            (void)::unlink(path);  // made for a change that did not come
    } else {
        char text[SETTINGS_TEXT_MAX];
        size_t len = format_settings(record, text);
        ok = rewrite_open_file(fd, text, len, Growth::size_first, size, size_limit);
        if (!ok && created) {
            // Leave no empty file behind (a full disk, a size limit).
            int saved = errno;
            ::unlink(path);
            errno = saved;
        }
    }
    if (ok && result)
        *result = record;
    return ok;
}

bool load_setting_from(const char* path, ConfigData* data, int* fields)
{
    *fields = 0;
    int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0)
        return false;
    if (wait_for_lock(fd, LOCK_SH, READ_LOCK_WAIT_US))
        return close_keeping(fd, read_settings_fd(fd, data, fields));
    // without the lock a save may be under way: a read that met it halfway
    // holds numbers of neither record, and never agrees with the next one
    ConfigData read = *data;
    int count = 0;
    bool ok = read_settings_fd(fd, &read, &count);
    bool agreed = false;
    for (int tries = 1; ok && !agreed && tries < CONFIRM_READ_TRIES; ++tries) {
        ConfigData again = *data;
        int again_count = 0;
        ok = read_settings_fd(fd, &again, &again_count);
        // a read cut short may have met the file's end before a growing
        // write moved it, halfway through a number
        agreed = ok && again_count == CONFIG_FIELD_COUNT && count == CONFIG_FIELD_COUNT &&
                 std::memcmp(&again, &read, sizeof again) == 0;
        read = again;
        count = again_count;
    }
    if (agreed) {
        *data = read;
        *fields = count;
    } else if (ok) {
        errno = ETIMEDOUT;
        ok = false;
    }
    return close_keeping(fd, ok);
}

bool load_setting_from(const char* path, ConfigData* data)
{
    int fields = 0;
    return load_setting_from(path, data, &fields);
}

bool save_setting_to(const char* path, const ConfigData& data)
{
    char text[SETTINGS_TEXT_MAX];
    size_t len = format_settings(data, text);
    // No O_TRUNC: readers poll this file, and must never see it empty.
    int fd = -1;
    const Opened opened = open_or_create(path, O_WRONLY, data, &fd);
    if (opened == Opened::failed)
        return false;
    if (opened == Opened::created)
        return close_keeping(fd, true);                   // made with this text
    (void)wait_for_lock(fd, LOCK_EX, READ_LOCK_WAIT_US);  // or without it
    bool ok = rewrite_open_file(fd, text, len, Growth::size_first);
    return close_keeping(fd, ok);
}

bool update_setting_at(const char* path, const std::function<bool(ConfigData&)>& change, ConfigData* result)
{
    int fd = -1;
    const Opened opened = open_for_update(path, &fd);
    if (opened == Opened::failed)
        return false;
    if (!wait_for_lock(fd, LOCK_EX, UPDATE_LOCK_WAIT_US))
        return close_keeping(fd, false);
    bool ok = update_locked(fd, path, opened == Opened::created, change, result);
    // The lock goes with the descriptor.
    return close_keeping(fd, ok);
}

bool update_setting(const std::function<bool(ConfigData&)>& change, ConfigData* result)
{
    return update_setting_at(SETTING_FILE, change, result);
}

const char* settings_error(int err)
{
    switch (err) {
    case EBADMSG: return _("the file does not hold the twenty settings (left as it is)");
    case EINVAL: return _("not a regular file");
    case ETIMEDOUT: return _("another program kept the file locked");
    default: return std::strerror(err);
    }
}

void load_setting(ConfigData* data)
{
    load_setting_from(SETTING_FILE, data);
}

bool save_setting(ConfigData data)
{
    return save_setting_to(SETTING_FILE, data);
}
