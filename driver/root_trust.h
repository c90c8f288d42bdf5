// What a driver run as root trusts: a port named by a configuration file
// that root alone can change, and a device that is a serial line (a UART,
// or a USB serial adapter). A pseudo-terminal, a console, /dev/null or any
// other device is never opened, set raw nor taken exclusively by root.
// The decisions are plain functions over plain data; the rest gathers it.
#pragma once

#include <sys/stat.h>

#include <string>

// Null when others than root cannot change a file or directory with st:
// it is root's, and neither its group nor others may write it (a sticky
// directory aside: there only an entry's owner may replace the entry).
// Else why not, as "is ...".
const char* others_can_write(const struct stat& st);

// Null when only root can change what the file at path says: the file and
// every directory above it, symbolic links resolved, pass others_can_write.
// Else why not, with the file or directory that fails in *where.
const char* config_refusal(const std::string& path, std::string* where);

// A character device as the kernel describes it.
struct TtyFacts {
    bool char_device = false;
    bool tty = false;  // of the tty class
    std::string bus;   // the subsystem of the hardware behind it; empty: none (a pseudo-terminal, a console)
    int uart = -1;     // the UART type TIOCGSERIAL gives (0: none, PORT_UNKNOWN); -1: not asked or not answered
};

// Null when a root driver may open the device (opened false: before the
// open, the UART not asked yet) or use it (opened true): a tty of the tty
// class with hardware behind it that is a USB serial adapter or a UART of
// a known type. Else why not, as "is ...".
const char* serial_line_refusal(const TtyFacts& f, bool opened);

// The facts sysfs gives for the device st describes (the UART not asked).
TtyFacts tty_facts(const struct stat& st);

// The UART type of an open line (TIOCGSERIAL), or -1 when it has none to tell.
int uart_type(int fd);
