// The calibration as libinput takes it: an affine map from a touch
// device's normalised coordinates (0..1 over its axis range) to the
// screen's normalised coordinates, the first two rows of the "libinput
// Calibration Matrix". Pure code.
#pragma once

#include "settings_record.h"
#include "touch_map.h"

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

// The matrix under which libinput puts a touch where the driver's own
// mapping (map_touch) puts it on area, a rectangle of the width x height X
// screen (the whole screen, or the touch screen's monitor): by the
// transform of map when it belongs to the six fields of cal
// (transform_applies), else by the six fields (limits at the targets
// CALIBRATION_INSET pixels in from the edges of area, directions from
// Xaxis and Yaxis), for a device with axes x and y. libinput normalises a
// reading r as (r - min) / (max - min + 1) and works over the whole
// screen: it does not clamp to area. Nothing when the axes or the screen
// are degenerate, area is no wider or higher than the two insets, the six
// fields are to be used and a pair of limits is equal, or the transform
// maps the panel onto a line or gives numbers beyond a million (the X
// server keeps them in single precision). Without a transform that applies, on the whole screen, this is exactly the
// six fields' matrix of the short form below.
std::optional<CalibrationMatrix> calibration_matrix(const ConfigData& cal, const TouchMapData& map, AxisRange x,
                                                    AxisRange y, const ScreenArea& area, int32_t width, int32_t height);

// The six fields alone, on the whole width x height screen.
std::optional<CalibrationMatrix> calibration_matrix(const ConfigData& cal, AxisRange x, AxisRange y, int32_t width,
                                                    int32_t height);

// m moved from the rectangle from onto the rectangle to of the width x
// height screen: a touch that m puts at a point of from lands at the same
// place of to, scaled with it, so that a calibration made for the whole
// screen fills a monitor. Nothing when a rectangle is empty or the screen
// degenerate.
std::optional<CalibrationMatrix> move_matrix(const CalibrationMatrix& m, const ScreenArea& from, const ScreenArea& to,
                                             int32_t width, int32_t height);

// True when a and b are the same matrix as far as the X server's property
// (single precision) and the kept rule's text (six significant digits)
// keep it.
bool same_matrix(const CalibrationMatrix& a, const CalibrationMatrix& b);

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
