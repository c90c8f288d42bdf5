// The line speed through termios2, which takes any rate (BOTHER), so that
// 14400 works as well as the standard rates.
#include <asm/termbits.h>
#include <sys/ioctl.h>

// Sets the speed and returns the one the line then has (a UART keeps
// another where it cannot run at baud, and TCSETS2 still succeeds), or 0
// with errno set.
int set_serial_speed(int fd, int baud)
{
    struct termios2 t;
    if (ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    t.c_cflag &= ~CBAUD;
    t.c_cflag |= BOTHER;
    t.c_cflag &= ~(CBAUD << IBSHIFT);
    t.c_cflag |= BOTHER << IBSHIFT;
    t.c_ispeed = static_cast<speed_t>(baud);
    t.c_ospeed = static_cast<speed_t>(baud);
    if (ioctl(fd, TCSETS2, &t) != 0 || ioctl(fd, TCGETS2, &t) != 0)
        return 0;
    return static_cast<int>(t.c_ospeed);
}
