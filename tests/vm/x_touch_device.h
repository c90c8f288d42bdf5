// The X server's side of a test's uinput touch screen under the real Xorg,
// where libinput drives it.
#pragma once

#include "testsupport.h"
#include "xinput_touch.h"

#include <optional>
#include <string>

namespace vmtest {

// The X server's id of the device at node once libinput has added it and
// its calibration matrix could be set to identity (libinput's properties
// come a moment after the device); nothing when that did not happen.
inline std::optional<int> x_touch_device_added(Display* dpy, const std::string& node)
{
    std::optional<int> dev;
    if (!vlxtest::wait_until([&] { return (dev = find_x_input_device(dpy, node)).has_value(); }, 30000))
        return std::nullopt;
    if (!vlxtest::wait_until([&] { return set_libinput_matrix(dpy, *dev, CalibrationMatrix{}); }, 10000))
        return std::nullopt;
    return dev;
}

// Whether the X server has dropped the device at node, as it must before
// the next test makes one, which may get the same node.
inline bool x_touch_device_dropped(Display* dpy, const std::string& node)
{
    return vlxtest::wait_until([&] { return !find_x_input_device(dpy, node); }, 30000);
}

}  // namespace vmtest
