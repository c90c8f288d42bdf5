#include "calibration_matrix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double range_of(AxisRange a)
{
    return static_cast<double>(a.max) - a.min + 1;
}

// One axis: the scale and offset from the normalised reading u to the
// normalised screen position, so that the reading at `from` lands on the
// target INSET pixels in and the one at `to` INSET pixels from the far edge.
std::optional<std::pair<double, double>> axis(int32_t min, int32_t max, bool falling, AxisRange a, int32_t size)
{
    if (min == max || a.max <= a.min || size <= 2 * CALIBRATION_INSET)
        return std::nullopt;
    const double from = falling ? max : min, to = falling ? min : max;
    // pixel p(r) = INSET + (r - from) * span / (to - from), r = a.min + u * R;
    // normalised over the size libinput scales to
    const double span = size - 2.0 * CALIBRATION_INSET;
    const double per_raw = span / (to - from);
    const double scale = per_raw * range_of(a) / (size - 1);
    const double offset = (CALIBRATION_INSET + (a.min - from) * per_raw) / (size - 1);
    return std::make_pair(scale, offset);
}

}  // namespace

std::optional<CalibrationMatrix> calibration_matrix(const ConfigData& cal, AxisRange x, AxisRange y, int32_t width,
                                                    int32_t height)
{
    auto ax = axis(cal.MinimumX, cal.MaximumX, cal.Xaxis == 1, x, width);
    auto ay = axis(cal.MinimumY, cal.MaximumY, cal.Yaxis == 1, y, height);
    if (!ax || !ay)
        return std::nullopt;
    return CalibrationMatrix{{ax->first, 0, ax->second, 0, ay->first, ay->second}};
}

ScreenPoint libinput_point(const CalibrationMatrix& m, AxisRange x, AxisRange y, int32_t rx, int32_t ry, int32_t width,
                           int32_t height)
{
    const double u = (rx - static_cast<double>(x.min)) / range_of(x);
    const double v = (ry - static_cast<double>(y.min)) / range_of(y);
    const double nx = m.m[0] * u + m.m[1] * v + m.m[2];
    const double ny = m.m[3] * u + m.m[4] * v + m.m[5];
    auto px = [](double n, int32_t size) {
        const double p = std::clamp(n, 0.0, 1.0) * (size - 1);
        return static_cast<int32_t>(std::floor(p + 1e-9));
    };
    return {px(nx, width), px(ny, height)};
}

std::string matrix_text(const CalibrationMatrix& m)
{
    std::string out;
    for (double v : m.m) {
        char buf[32];
        snprintf(buf, sizeof buf, "%.6g", v == 0 ? 0.0 : v);
        if (!out.empty())
            out += ' ';
        out += buf;
    }
    return out;
}
