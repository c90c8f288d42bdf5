// The calibration as libinput takes it: an affine map from a touch
// device's normalised coordinates (0..1 over its axis range) to the
// screen's normalised coordinates, the first two rows of the "libinput
// Calibration Matrix". Pure code.
#pragma once

#include "settings_record.h"

#include <array>
#include <optional>
#include <string>

// A device axis as the kernel reports it (struct input_absinfo).
struct AxisRange {
    int32_t min = 0;
    int32_t max = 0;
};

// x' = m[0] x + m[1] y + m[2], y' = m[3] x + m[4] y + m[5].
struct CalibrationMatrix {
    std::array<double, 6> m{1, 0, 0, 0, 1, 0};
    bool operator==(const CalibrationMatrix&) const = default;
};

// The matrix under which libinput puts a touch where map_raw puts it: the
// six calibration fields of cal (limits at the targets CALIBRATION_INSET
// pixels in, directions from Xaxis and Yaxis), for a device with axes x and
// y on a width x height screen. Nothing when the limits, the axes or the
// screen are degenerate. libinput normalises a reading r as
// (r - min) / (max - min + 1).
std::optional<CalibrationMatrix> calibration_matrix(const ConfigData& cal, AxisRange x, AxisRange y, int32_t width,
                                                    int32_t height);

// Where libinput puts the reading (rx, ry) under m on a width x height
// screen, clamped to it, as its X driver rounds it (down, over 0..size-1).
struct ScreenPoint {
    int32_t x = 0, y = 0;
    bool operator==(const ScreenPoint&) const = default;
};
ScreenPoint libinput_point(const CalibrationMatrix& m, AxisRange x, AxisRange y, int32_t rx, int32_t ry, int32_t width,
                           int32_t height);

// The six numbers as libinput's udev property and the X driver's
// CalibrationMatrix option write them ("1 0 0 0 1 0").
std::string matrix_text(const CalibrationMatrix& m);
