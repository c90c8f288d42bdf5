// The calibration kept for the next start of a touch screen that libinput
// drives: a udev rule that sets LIBINPUT_CALIBRATION_MATRIX for the device
// (read by libinput under X and under Wayland compositors alike), or an X
// server configuration snippet with the CalibrationMatrix option. Pure
// text.
#pragma once

#include "calibration_matrix.h"

#include <optional>
#include <string>

// The device's kernel name as both files match it, or nothing when it
// cannot be quoted safely there (empty, a quote, a backslash, a control
// character).
std::optional<std::string> matchable_name(const std::string& name);

// The whole rule file for the device named name.
std::string udev_calibration_rule(const std::string& name, const CalibrationMatrix& m);

// The whole snippet for /etc/X11/xorg.conf.d.
std::string xorg_calibration_snippet(const std::string& name, const CalibrationMatrix& m);
