#include "calibration_matrix.h"

#include "number_text.h"

#include <algorithm>
#include <cmath>

namespace {

double range_of(AxisRange a)
{
    return static_cast<double>(a.max) - a.min + 1;
}

// One axis by its two limits: the scale and offset from the normalised
// reading u to the normalised screen position, so that the reading at
// `from` lands on the target INSET pixels in from the start of the area and
// the one at `to` INSET pixels in from its far end. On the whole screen
// (start 0, size the screen's) the numbers are those the six fields always
// gave.
std::optional<std::pair<double, double>> limits_axis(int32_t min, int32_t max, bool falling, AxisRange a, int32_t start,
                                                     int32_t size, int32_t screen)
{
    if (min == max || a.max <= a.min || size <= 2 * CALIBRATION_INSET || screen <= 1)
        return std::nullopt;
    const double from = falling ? max : min, to = falling ? min : max;
    // pixel p(r) = start + INSET + (r - from) * span / (to - from),
    // r = a.min + u * R; normalised over the size libinput scales to
    const double span = size - 2.0 * CALIBRATION_INSET;
    const double per_raw = span / (to - from);
    const double scale = per_raw * range_of(a) / (screen - 1);
    const double offset = (start + CALIBRATION_INSET + (a.min - from) * per_raw) / (screen - 1);
    return std::make_pair(scale, offset);
}

std::optional<CalibrationMatrix> limits_matrix(const ConfigData& cal, AxisRange x, AxisRange y, const ScreenArea& area,
                                               int32_t width, int32_t height)
{
    auto ax = limits_axis(cal.MinimumX, cal.MaximumX, cal.Xaxis == 1, x, area.left, area.width, width);
    auto ay = limits_axis(cal.MinimumY, cal.MaximumY, cal.Yaxis == 1, y, area.top, area.height, height);
    if (!ax || !ay)
        return std::nullopt;
    return CalibrationMatrix{{ax->first, 0, ax->second, 0, ay->first, ay->second}};
}

// The transform's raw reading to the target square, the square onto area
// (see TouchTransform), and the pixel normalised over the screen, composed
// with the device's normalisation: r = min + u * R.
std::optional<CalibrationMatrix> transform_matrix(const TouchTransform& t, AxisRange x, AxisRange y,
                                                  const ScreenArea& area, int32_t width, int32_t height)
{
    if (x.max <= x.min || y.max <= y.min || area.width <= 2 * CALIBRATION_INSET ||
        area.height <= 2 * CALIBRATION_INSET || width <= 1 || height <= 1)
        return std::nullopt;
    const double sw = area.width - 2.0 * CALIBRATION_INSET, sh = area.height - 2.0 * CALIBRATION_INSET;
    const double rx = range_of(x), ry = range_of(y);
    const double nw = width - 1.0, nh = height - 1.0;
    const CalibrationMatrix m{{
        sw * t.Ux * rx / nw,
        sw * t.Uy * ry / nw,
        (area.left + CALIBRATION_INSET + sw * (t.Ux * x.min + t.Uy * y.min + t.U0)) / nw,
        sh * t.Vx * rx / nh,
        sh * t.Vy * ry / nh,
        (area.top + CALIBRATION_INSET + sh * (t.Vx * x.min + t.Vy * y.min + t.V0)) / nh,
    }};
    // the X server keeps the matrix in single precision; a panel that needs
    // more than a million screens per device width is no panel
    for (double v : m.m)
        if (!std::isfinite(v) || std::abs(v) > 1e6)
            return std::nullopt;
    // a panel put onto a line (or next to nothing) of the screen is no
    // calibration: in normalised units a panel over the screen is about 1
    if (std::abs(m.m[0] * m.m[4] - m.m[1] * m.m[3]) < 1e-6)
        return std::nullopt;
    return m;
}

}  // namespace

std::optional<CalibrationMatrix> calibration_matrix(const ConfigData& cal, const TouchMapData& map, AxisRange x,
                                                    AxisRange y, const ScreenArea& area, int32_t width, int32_t height)
{
    if (transform_applies(map, cal))
        return transform_matrix(map.Transform, x, y, area, width, height);
    return limits_matrix(cal, x, y, area, width, height);
}

std::optional<CalibrationMatrix> calibration_matrix(const ConfigData& cal, AxisRange x, AxisRange y, int32_t width,
                                                    int32_t height)
{
    return limits_matrix(cal, x, y, ScreenArea{0, 0, width, height}, width, height);
}

std::optional<CalibrationMatrix> move_matrix(const CalibrationMatrix& m, const ScreenArea& from, const ScreenArea& to,
                                             int32_t width, int32_t height)
{
    if (from.width <= 0 || from.height <= 0 || to.width <= 0 || to.height <= 0 || width <= 1 || height <= 1)
        return std::nullopt;
    // pixel p of from goes to to.left + (p - from.left) * kx; a pixel is
    // normalised as p / (width - 1)
    const double kx = static_cast<double>(to.width) / from.width, ky = static_cast<double>(to.height) / from.height;
    const double dx = (to.left - from.left * kx) / (width - 1), dy = (to.top - from.top * ky) / (height - 1);
    const auto& a = m.m;
    return CalibrationMatrix{{a[0] * kx, a[1] * kx, a[2] * kx + dx, a[3] * ky, a[4] * ky, a[5] * ky + dy}};
}

bool same_matrix(const CalibrationMatrix& a, const CalibrationMatrix& b)
{
    for (size_t i = 0; i < a.m.size(); ++i)
        if (std::abs(a.m[i] - b.m[i]) > 1e-5 * std::max({1.0, std::abs(a.m[i]), std::abs(b.m[i])}))
            return false;
    return true;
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
        // libinput and the X server read it in the C locale
        if (!out.empty())
            out += ' ';
        out += number_text(v == 0 ? 0.0 : v, 6);
    }
    return out;
}
