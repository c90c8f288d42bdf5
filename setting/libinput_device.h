// The X side of Apply for a touch screen that the X server's libinput
// driver moves (vlx_touchd runs beside it and publishes the device): the
// matrix that matrix_at_apply chooses becomes the device's "libinput
// Calibration Matrix" at once, and is kept in the touch map by the
// device's stable identity, where the driver (at each start of the device)
// and the package's udev rule (before the session) find it.
#pragma once

#include "libinput_matrix_choice.h"

#include <string>
#include <vector>

// Nothing when no driver publishes such a device. Otherwise gives it the
// matrix that matrix_at_apply chooses from before and after (what the
// settings file and the touch map held before and after Apply wrote them;
// calibrated: a calibration was made since the last Apply), on the X
// display of the environment with its default screen's size and monitors,
// and keeps that same matrix in after.map for the device, written to the
// touch map at map_path. What could not be done now goes to failures, what
// could not be kept for the next start to not_kept, each as a line for the
// user.
void apply_libinput_calibration(bool calibrated, const StoredMapping& before, StoredMapping& after,
                                std::vector<std::string>& failures, std::vector<std::string>& not_kept,
                                const std::string& map_path);
