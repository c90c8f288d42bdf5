/*
 * Maps each axis on its own along a straight line through two calibration points, then clamps and
 * rounds to a pixel.
 */
#include "mapping.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis: lo_px..hi_px spans the raw reading from `from` to `to`.
int32_t map_axis(int32_t raw, int32_t min, int32_t max, bool falling, int32_t size)
{
    const double from = falling ? max : min;
    const double to = falling ? min : max;
    const double lo_px = CALIBRATION_INSET, hi_px = size - CALIBRATION_INSET;
    // Doubles keep the subtraction from overflowing. For limits 100 and 900 on a size of 1000, a
    // reading of 500 gives 500 either way round, whatever the inset; 900 lands at the far inset,
    // or at the near one when falling.
    const double px = lo_px + (raw - from) * (hi_px - lo_px) / (to - from);
    const double clamped = std::clamp(px, 0.0, static_cast<double>(size - 1));
    return static_cast<int32_t>(std::lround(clamped));
}

}  // namespace

bool calibration_usable(const ConfigData& cal)
{
    return cal.MaximumX != cal.MinimumX && cal.MaximumY != cal.MinimumY;
}

std::optional<Pixel> map_raw(const ConfigData& cal, int32_t rx, int32_t ry, int32_t width, int32_t height)
{
    if (!calibration_usable(cal) || width <= 0 || height <= 0)
        return std::nullopt;
    return Pixel{map_axis(rx, cal.MinimumX, cal.MaximumX, cal.Xaxis == 1, width),
                 map_axis(ry, cal.MinimumY, cal.MaximumY, cal.Yaxis == 1, height)};
}
