// Kernel input devices (evdev): opening, checking, grabbing, reading, the
// device itself through libevdev. Thin wrappers; the decoding is in
// evdev_decode.
#pragma once

#include "calibration_matrix.h"
#include "evdev_decode.h"

#include <memory>
#include <string>
#include <vector>

struct libevdev;

class EvdevDevice {
public:
    // Opens the device at path non-blocking and reads its state. With
    // check, it must be a direct touch device (INPUT_PROP_DIRECT, ABS_X and
    // ABS_Y, BTN_TOUCH). Nothing on failure, with errno set (ENOTTY: no
    // input device, or not such a device).
    static std::unique_ptr<EvdevDevice> open(const std::string& path, bool check);
    ~EvdevDevice();
    EvdevDevice(const EvdevDevice&) = delete;
    EvdevDevice& operator=(const EvdevDevice&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The kernel's name of the device ("" when it has none).
    std::string name() const;
    // The touch as the device has it now: what a reader that opens it in
    // the middle of a touch starts from.
    EvdevState state() const;
    // The axes the touch's position comes from (slot 0's where the device
    // has multi-touch).
    AxisRange x_range() const;
    AxisRange y_range() const;

    // Feeds every event available to dec, appending its samples. After
    // SYN_DROPPED the events still queued are older than the state the
    // device then reports, so they are dropped (libevdev's sync) and the
    // difference to that state is fed as one frame instead. False when the
    // device is gone or failed (errno set, ENODEV for an unplugged one).
    bool read(EvdevDecoder& dec, std::vector<RawSample>& out);

    // Takes the device for this process alone (EVIOCGRAB), so that no other
    // reader, the X server's driver included, sees its events. Only while
    // the device is not touched: a touch whose press the others saw must
    // end with them. What came before the grab took hold is fed to dec
    // (its samples appended to out) for the caller to act on, grabbed or
    // not. False with errno set (EBUSY: another process holds it;
    // EINPROGRESS: touched, try after the lift).
    bool grab(EvdevDecoder& dec, std::vector<RawSample>& out);
    // Lets go, and gives the other readers the axis values they missed
    // meanwhile (written to the device).
    void ungrab();
    bool grabbed() const { return grabbed_; }

private:
    EvdevDevice() = default;
    void resync_others();
    int fd_ = -1;
    libevdev* dev_ = nullptr;
    std::string path_;
    bool grabbed_ = false;
};

// Reads every whole struct input_event available on fd, a stream that is
// no device (a pipe), into the decoder and appends the samples. Returns
// false at end of file or on an error other than EAGAIN, with errno set (0
// at end of file).
bool read_events(int fd, EvdevDecoder& dec, std::vector<RawSample>& out, std::vector<uint8_t>& partial);

// The first /dev/input/event* that is a direct touch device, or "". Each
// device that could not be opened is added to failures as "PATH: REASON".
std::string find_touch_device(std::vector<std::string>* failures = nullptr);
