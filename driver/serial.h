// The touch screen's serial line: opening and configuring it. Thin
// wrappers over the system calls.
#pragma once

#include <string>

// Opens a serial port for reading: non-blocking, no controlling terminal,
// exclusive (TIOCEXCL), raw 8N1 at baud, modem lines ignored. Any speed the
// line supports may be given (also 14400, which has no B constant).
// The speed is read back after setting it: a UART that cannot run at it
// keeps another, which goes to *applied when given. Returns the
// descriptor, or -1 with errno set (EINVAL for a bad speed).
// With refusal (a driver run as root), only a serial line is opened
// (serial_line_refusal: looked at before the open, and again on the
// descriptor before any change to it); for anything else *refusal says
// why, and errno is EPERM.
int open_serial(const char* path, const char* baud, int* applied = nullptr, std::string* refusal = nullptr);

// Sets another speed on a line open_serial opened, keeping it open (no gap
// in which another program could take it); what the line holds from before
// is dropped. The speed the line then has goes to *applied when given.
// False with errno set (EINVAL for a bad speed).
bool set_serial_baud(int fd, const char* baud, int* applied = nullptr);

// The speed text as a number, or 0 when it is not a plain positive number.
int parse_baud(const char* text);
