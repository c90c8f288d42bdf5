// Kernel input devices (evdev): opening, checking, grabbing, reading.
// Thin wrappers over the system calls; the decoding is in evdev_decode.
#pragma once

#include "evdev_decode.h"

#include <string>
#include <vector>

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
