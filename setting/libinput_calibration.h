// Apply's part for a touch screen that the X server's libinput driver
// moves (vlx_touchd runs beside it and publishes the device): the stored
// calibration, on the touch screen's monitor, becomes the device's
// "libinput Calibration Matrix" at once, and is kept for its next start.
#pragma once

#include "libinput_apply.h"

#include <string>
#include <vector>

// Where the kept calibration goes: the udev rule, or where that directory
// cannot be written, the X server snippet.
inline constexpr const char* UDEV_CALIBRATION_RULE = "/etc/udev/rules.d/99-velmorax-calibration.rules";
inline constexpr const char* XORG_CALIBRATION_SNIPPET = "/etc/X11/xorg.conf.d/99-velmorax-calibration.conf";

// Nothing when no driver publishes such a device. Otherwise gives it the
// matrix that matrix_at_apply chooses from before and after (what the
// settings file and the touch map held before and after Apply wrote them;
// calibrated: a calibration was made since the last Apply), on the X
// display of the environment with its default screen's size and monitors,
// and writes that same matrix into the rule or the snippet, each through a
// temporary file and a rename. What could not be done goes to failures as
// a line for the user ("Could not write ...: REASON").
void apply_libinput_calibration(bool calibrated, const StoredMapping& before, const StoredMapping& after,
                                std::vector<std::string>& failures,
                                const std::string& rule_path = UDEV_CALIBRATION_RULE,
                                const std::string& snippet_path = XORG_CALIBRATION_SNIPPET);
