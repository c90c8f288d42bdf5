// Raw panel readings to pixels of the screen, by the six calibration
// fields of the settings record. Pure code.
#pragma once

#include "settings_record.h"

#include <optional>

struct Pixel {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Pixel&) const = default;
};

// Maps (rx, ry) onto a width x height screen. MinimumX..MaximumX spans
// INSET..width-INSET, from the left when Xaxis is 0 and from the right when
// it is 1 (raw X falling left to right); beyond the limits the line goes on,
// and the result is clamped to the screen. Y likewise with Yaxis. Nothing
// when a pair of limits is equal (or the screen is empty): such a
// calibration gives no position.
std::optional<Pixel> map_raw(const ConfigData& cal, int32_t rx, int32_t ry, int32_t width, int32_t height);

// True when the limits allow a mapping at all.
bool calibration_usable(const ConfigData& cal);
