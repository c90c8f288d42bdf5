// Raw panel readings to pixels of the screen: by the six calibration fields
// of the settings record, or by the transform of the touch map when it
// belongs to them, onto the whole screen or the touch screen's monitor.
// Pure code.
#pragma once

#include "settings_record.h"
#include "touch_map.h"

#include <optional>

struct Pixel {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Pixel&) const = default;
};

// Where the six fields put (rx, ry) on area, before rounding and clamping.
// MinimumX..MaximumX spans INSET..width-INSET of the area, from the left
// when Xaxis is 0 and from the right when it is 1 (raw X falling left to
// right); beyond the limits the line goes on. Y likewise with Yaxis. False
// when a pair of limits is equal.
bool limits_point(const ConfigData& cal, double rx, double ry, const ScreenArea& area, double* x, double* y);

// Where the transform puts (rx, ry) on area, before rounding and clamping
// (see TouchTransform).
void transform_point(const TouchTransform& t, double rx, double ry, const ScreenArea& area, double* x, double* y);

// Maps (rx, ry) onto area: by map's transform when it belongs to the six
// fields of cal (transform_applies), else by the six fields; rounded to the
// nearest pixel and clamped to the area, so that no touch lands outside it.
// Nothing when the six fields are to be used and a pair of limits is equal,
// or the area is empty: such a calibration gives no position.
std::optional<Pixel> map_touch(const ConfigData& cal, const TouchMapData& map, int32_t rx, int32_t ry,
                               const ScreenArea& area);

// map_touch by the six fields alone onto a width x height screen.
std::optional<Pixel> map_raw(const ConfigData& cal, int32_t rx, int32_t ry, int32_t width, int32_t height);

// True when the limits allow a mapping at all.
bool calibration_usable(const ConfigData& cal);

// True when touches map at all: by a transform that applies, or by usable
// limits.
bool mapping_usable(const ConfigData& cal, const TouchMapData& map);
