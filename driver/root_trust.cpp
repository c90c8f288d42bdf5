/*
 * Judges files and serial devices by their ownership, mode and place in sysfs. The refusal
 * functions return nullptr for a pass, or a reason marked for translation by N_ and not translated
 * here. serial_line_refusal looks at nothing itself: it goes by facts such as those tty_facts
 * gathers.
 */
#include "root_trust.h"

#include "file_path.h"
#include "i18n.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>

namespace {

// The last part of the path a sysfs link points at, or "".
std::string link_name(const std::string& path)
{
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real))
        return "";
    return name_of(real);
}

}  // namespace

const char* others_can_write(const struct stat& st)
{
    if (st.st_uid != 0)
        return N_("is not owned by root");
    // The sticky bit stops users from renaming or deleting others' files in a directory, so a
    // root-owned one of mode 1777 passes and one of 0777 does not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
        return N_("may be written by its group or others");
    return nullptr;
}

const char* config_refusal(const std::string& path, std::string* where)
{
    char real[PATH_MAX];
    if (!realpath(path.c_str(), real)) {
        *where = path;
        return N_("cannot be looked at");
    }
    // each directory on the way could give the name another file
    for (std::string p = real;; p = directory_of(p)) {
        // The walk starts at the resolved file itself and ends after the root directory; where is
        // written only on a refusal.
        struct stat st;
        if (stat(p.c_str(), &st) != 0) {
            *where = p;
            return N_("cannot be looked at");
        }
        if (const char* why = others_can_write(st)) {
            *where = p;
            return why;
        }
        if (p == "/")
            return nullptr;
    }
}

const char* serial_line_refusal(const TtyFacts& f, bool opened)
{
    if (!f.char_device)
        return N_("is not a character device");
    if (!f.tty || f.bus.empty())
        return N_("is not a serial line (no UART or USB serial adapter behind it)");
    if (f.bus == "usb-serial" || f.bus == "usb")
        return nullptr;
    // The UART type counts only once the line is open; -1, which uart_type gives when the ioctl
    // fails, is refused too.
    if (opened && f.uart <= PORT_UNKNOWN)
        return N_("is a serial port without a UART");
    return nullptr;
}

TtyFacts tty_facts(const struct stat& st)
{
    TtyFacts f;
    f.char_device = S_ISCHR(st.st_mode);
    if (!f.char_device)
        return f;
    const std::string dev =
        "/sys/dev/char/" + std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    f.tty = link_name(dev + "/subsystem") == "tty";
    f.bus = link_name(dev + "/device/subsystem");
    return f;
}

int uart_type(int fd)
{
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0)
        return -1;
    return ss.type;
}
