#include "serial.h"

#include "i18n.h"
#include "root_trust.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// in serial_speed.cpp: its kernel header clashes with <termios.h>
int set_serial_speed(int fd, int baud);

int parse_baud(const char* text)
{
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || v <= 0 || v > 4000000)
        return 0;
    return static_cast<int>(v);
}

int open_serial(const char* path, const char* baud_text, int* applied, std::string* refusal)
{
    const int baud = parse_baud(baud_text);
    if (baud == 0) {
        errno = EINVAL;
        return -1;
    }
    // Some devices act on an open alone (a watchdog is armed by it): what
    // is no serial line is refused before it is opened.
    struct stat named {};
    if (refusal) {
        if (stat(path, &named) != 0)
            return -1;
        if (const char* why = serial_line_refusal(tty_facts(named), false)) {
            *refusal = why;
            errno = EPERM;
            return -1;
        }
    }
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (refusal) {
        // the descriptor's device, which the name may no longer be
        struct stat st;
        const char* why = N_("changed while it was opened");
        if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == named.st_rdev) {
            TtyFacts f = tty_facts(st);
            f.uart = uart_type(fd);
            why = serial_line_refusal(f, true);
        }
        if (why) {
            close(fd);
            *refusal = why;
            errno = EPERM;
            return -1;
        }
    }
    termios t;
    if (!isatty(fd) || tcgetattr(fd, &t) != 0) {
        int e = errno == 0 ? ENOTTY : errno;
        close(fd);
        errno = e;
        return -1;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    int speed = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0 || (speed = set_serial_speed(fd, baud)) <= 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    if (applied)
        *applied = speed;
    tcflush(fd, TCIFLUSH);  // what lay in the line before we listened is stale
    // Exclusive last, so that the line shows as taken only once it is set
    // up: whatever is sent from then on is read.
    if (ioctl(fd, TIOCEXCL) != 0) {
        int e = errno;
        close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

bool set_serial_baud(int fd, const char* baud_text, int* applied)
{
    const int baud = parse_baud(baud_text);
    if (baud == 0) {
        errno = EINVAL;
        return false;
    }
    const int speed = set_serial_speed(fd, baud);
    if (speed <= 0)
        return false;
    if (applied)
        *applied = speed;
    tcflush(fd, TCIFLUSH);  // read at the old speed: noise now
    return true;
}
