// The X server's own input devices, through XInput 2: which one reads a
// kernel input device, its libinput calibration matrix, and the touch
// screen that vlx_touchd reads beside it, as the driver publishes it on
// its selection's window for the settings window.
#pragma once

#include "calibration_matrix.h"

#include <X11/Xlib.h>

#include <optional>
#include <string>

// The X input device whose "Device Node" is node (an X driver, libinput or
// evdev, reads that kernel device), or nothing.
std::optional<int> find_x_input_device(Display* dpy, const std::string& node);

// The device's "libinput Calibration Matrix", or nothing when it has none
// (no libinput device, or gone).
std::optional<CalibrationMatrix> get_libinput_matrix(Display* dpy, int device);

// Sets it (the third row stays 0 0 1). False when the device has no such
// property or the server refused the value.
bool set_libinput_matrix(Display* dpy, int device, const CalibrationMatrix& m);

// A touch screen that the X server's driver drives while vlx_touchd
// reports its touches.
struct TouchDeviceInfo {
    std::string node;  // /dev/input/eventN
    std::string name;  // the kernel's name of the device
    AxisRange x, y;
    bool operator==(const TouchDeviceInfo&) const = default;
};

// The driver's part: puts info on the window that owns its selection
// "<selection>_S<screen>", or takes it off with nothing.
void publish_touch_device(Display* dpy, const char* selection, const std::optional<TouchDeviceInfo>& info);
// The settings window's part: what a running driver published.
std::optional<TouchDeviceInfo> published_touch_device(Display* dpy, const char* selection);
