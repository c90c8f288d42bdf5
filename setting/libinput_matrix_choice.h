// Which libinput calibration matrix Apply gives a touch screen that the X
// server's libinput driver moves: the one the stored calibration gives on
// the touch screen's monitor, after a calibration or when what is stored
// means another mapping now (another monitor, a transform that starts or
// stops applying), so that libinput maps as the driver itself would. Pure
// code.
#pragma once

#include "calibration_matrix.h"
#include "touch_map.h"

#include <optional>
#include <vector>

// What the settings file's six fields and the touch map say, as the files
// hold them.
struct StoredMapping {
    ConfigData settings = DefaultConfigData;
    TouchMapData map;
};

// The device and the screen at Apply.
struct LibinputScreen {
    AxisRange x, y;
    std::optional<CalibrationMatrix> current;  // the device's matrix now, if it could be read
    std::vector<MonitorInfo> monitors;
    int32_t width = 0, height = 0;
};

struct MatrixAtApply {
    enum Kind {
        leave,      // nothing to change: the device keeps its matrix, the kept rule stays
        set,        // set matrix on the device and keep it
        no_matrix,  // a calibration was made but gives no matrix for the device
    } kind = leave;
    CalibrationMatrix matrix;
    bool operator==(const MatrixAtApply&) const = default;
};

// before and after are what the files held before and after Apply wrote
// them; calibrated, that a calibration was made since the last Apply.
// - calibrated: the matrix of after (calibration_matrix on the touch area
//   of its monitor), or no_matrix;
// - else, when the matrix of after is not that of before, and the device
//   carries the matrix of before (it is this calibration's): the matrix of
//   after, so that it follows another monitor or a transform that starts
//   or stops applying;
// - else, when the touch area moved (another monitor chosen) and the
//   device's matrix is known: that matrix moved from the old area onto the
//   new one (move_matrix), so that a calibration made elsewhere, or none,
//   follows the monitor as well;
// - else leave.
MatrixAtApply matrix_at_apply(bool calibrated, const StoredMapping& before, const StoredMapping& after,
                              const LibinputScreen& screen);
