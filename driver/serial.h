// The touch screen's serial line and kernel input devices: opening,
// configuring, reading. Thin wrappers over the system calls.
#pragma once

#include "evdev_decode.h"

#include <string>
#include <vector>

// Opens a serial port for reading: non-blocking, no controlling terminal,
// exclusive (TIOCEXCL), raw 8N1 at baud, modem lines ignored. Any speed the
// line supports may be given (also 14400, which has no B constant).
// Returns the descriptor, or -1 with errno set (EINVAL for a bad speed).
int open_serial(const char* path, const char* baud);

// The speed text as a number, or 0 when it is not a plain positive number.
int parse_baud(const char* text);

// Reads every whole struct input_event available on fd (non-blocking) into
// the decoder and appends the samples. After events were dropped it asks
// the device for its state; where fd is no device (a pipe) it goes on with
// the next frames. Returns false at end of file or on an error other than
// EAGAIN, with errno set (0 at end of file).
bool read_events(int fd, EvdevDecoder& dec, std::vector<RawSample>& out, std::vector<uint8_t>& partial);

// Opens an input device non-blocking. With check, it must be a direct touch
// device (INPUT_PROP_DIRECT, ABS_X and ABS_Y, BTN_TOUCH). Returns -1 with
// errno set (ENOTTY: not such a device).
int open_evdev(const char* path, bool check);
// The first /dev/input/event* that passes that check, or "".
std::string find_touch_device();
// Takes the device for this process alone (EVIOCGRAB), so that the X
// server's own driver does not move the pointer as well.
bool grab_evdev(int fd);
