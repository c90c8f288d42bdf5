#include "mapping.h"

#include <algorithm>
#include <cmath>

namespace {

// One axis: lo_px..hi_px of the area spans the raw reading from `from` to `to`.
double limits_axis(double raw, int32_t min, int32_t max, bool falling, int32_t size)
{
    const double from = falling ? max : min;
    const double to = falling ? min : max;
    const double lo_px = CALIBRATION_INSET, hi_px = size - CALIBRATION_INSET;
    return lo_px + (raw - from) * (hi_px - lo_px) / (to - from);
}

// Rounded onto the area's pixels; a transform from a file may put a
// reading anywhere, so the clamp comes before the conversion.
int32_t onto(double px, int32_t start, int32_t size)
{
    const double clamped = std::clamp(px, static_cast<double>(start), static_cast<double>(start) + size - 1);
    return static_cast<int32_t>(std::lround(clamped));
}

}  // namespace

bool calibration_usable(const ConfigData& cal)
{
    return cal.MaximumX != cal.MinimumX && cal.MaximumY != cal.MinimumY;
}

bool mapping_usable(const ConfigData& cal, const TouchMapData& map)
{
    return transform_applies(map, cal) || calibration_usable(cal);
}

bool limits_point(const ConfigData& cal, double rx, double ry, const ScreenArea& area, double* x, double* y)
{
    if (!calibration_usable(cal))
        return false;
    *x = area.left + limits_axis(rx, cal.MinimumX, cal.MaximumX, cal.Xaxis == 1, area.width);
    *y = area.top + limits_axis(ry, cal.MinimumY, cal.MaximumY, cal.Yaxis == 1, area.height);
    return true;
}

void transform_point(const TouchTransform& t, double rx, double ry, const ScreenArea& area, double* x, double* y)
{
    const double u = t.Ux * rx + t.Uy * ry + t.U0;
    const double v = t.Vx * rx + t.Vy * ry + t.V0;
    *x = area.left + CALIBRATION_INSET + u * (area.width - 2.0 * CALIBRATION_INSET);
    *y = area.top + CALIBRATION_INSET + v * (area.height - 2.0 * CALIBRATION_INSET);
}

std::optional<Pixel> map_touch(const ConfigData& cal, const TouchMapData& map, int32_t rx, int32_t ry,
                               const ScreenArea& area)
{
    if (area.width <= 0 || area.height <= 0)
        return std::nullopt;
    double x, y;
    if (transform_applies(map, cal))
        transform_point(map.Transform, rx, ry, area, &x, &y);
    else if (!limits_point(cal, rx, ry, area, &x, &y))
        return std::nullopt;
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return Pixel{onto(x, area.left, area.width), onto(y, area.top, area.height)};
}

std::optional<Pixel> map_raw(const ConfigData& cal, int32_t rx, int32_t ry, int32_t width, int32_t height)
{
    return map_touch(cal, TouchMapData{}, rx, ry, ScreenArea{0, 0, width, height});
}
