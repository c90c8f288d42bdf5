#include "calibration_math.h"

#include "configure.h"
#include "mapping.h"

#include <algorithm>
#include <climits>
#include <cmath>

void calibration_targets(const RECT& rect, Point targets[CALIBRATION_POINTS])
{
    targets[0] = {rect.left + CALIBRATION_INSET, rect.top + CALIBRATION_INSET};
    targets[1] = {rect.right - CALIBRATION_INSET, rect.top + CALIBRATION_INSET};
    targets[2] = {rect.right - CALIBRATION_INSET, rect.bottom - CALIBRATION_INSET};
    targets[3] = {rect.left + CALIBRATION_INSET, rect.bottom - CALIBRATION_INSET};
}

Point screen_center(const RECT& rect)
{
    return {rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2};
}

Point prompt_baseline(Point at)
{
    return {at.x - 100, at.y - 50};
}

Point reason_baseline(Point at)
{
    return {at.x - 100, at.y - 25};
}

Point countdown_baseline(Point at)
{
    return {at.x - 100, at.y};
}

// ---- touches that cannot belong to their target -----------------------------

namespace {

struct Vec {
    double x, y;
};

Vec minus(Point a, Point b)
{
    return {static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y};
}

double length(Vec v)
{
    return std::hypot(v.x, v.y);
}

double cross(Vec a, Vec b)
{
    return a.x * b.y - a.y * b.x;
}

int32_t whole_pixels(double px)
{
    return static_cast<int32_t>(std::lround(std::min(px, 1e9)));
}

// Raw units per pixel between two targets, as their readings show it.
double scale_between(const Point targets[], const Point taken[], int a, int b)
{
    const double screen = length(minus(targets[b], targets[a]));
    return screen > 0 ? length(minus(taken[b], taken[a])) / screen : 0;
}

// A distance in raw units as pixels, by the scale of the readings taken so
// far, or of the calibration in use before the second reading.
double pixels_of(Vec raw, const Point targets[], const Point taken[], int n, const ConfigData& prior)
{
    if (n >= 2) {
        double s = scale_between(targets, taken, 0, 1);
        if (n >= 3)
            s = (s + scale_between(targets, taken, 1, 2)) / 2;
        return s > 0 ? length(raw) / s : length(raw);
    }
    const double w = std::abs(static_cast<double>(targets[1].x) - targets[0].x);
    const double h = std::abs(static_cast<double>(targets[3].y) - targets[0].y);
    const double sx = std::abs(static_cast<double>(prior.MaximumX) - prior.MinimumX) / (w > 0 ? w : 1);
    const double sy = std::abs(static_cast<double>(prior.MaximumY) - prior.MinimumY) / (h > 0 ? h : 1);
    return std::hypot(sx > 0 ? raw.x / sx : raw.x, sy > 0 ? raw.y / sy : raw.y);
}

// Where the exact affine map of readings 0..2 onto targets 0..2 puts p.
// False when the three readings lie in one line.
bool through_three(const Point targets[], const Point taken[], Point p, double* x, double* y)
{
    const Vec r1 = minus(taken[1], taken[0]), r2 = minus(taken[2], taken[0]);
    const double det = cross(r1, r2);
    if (det == 0)
        return false;
    // p - r0 = a*r1 + b*r2 in raw units; the same a and b on the targets
    const Vec d = minus(p, taken[0]);
    const double a = cross(d, r2) / det;
    const double b = cross(r1, d) / det;
    const Vec t1 = minus(targets[1], targets[0]), t2 = minus(targets[2], targets[0]);
    *x = targets[0].x + a * t1.x + b * t2.x;
    *y = targets[0].y + a * t1.y + b * t2.y;
    return true;
}

}  // namespace

TouchJudgement judge_touch(const Point targets[CALIBRATION_POINTS], const Point taken[], int n, Point reading,
                           const ConfigData& prior)
{
    if (n <= 0)
        return {TouchVerdict::taken, 0};
    const double from_last = pixels_of(minus(reading, taken[n - 1]), targets, taken, n, prior);
    if (from_last < REPEATED_TAP_PX)
        return {TouchVerdict::repeated, whole_pixels(from_last)};
    if (n == 2) {
        const Vec line = minus(taken[1], taken[0]);
        const double off_raw = std::abs(cross(line, minus(reading, taken[0]))) / length(line);
        const double off = pixels_of({off_raw, 0}, targets, taken, n, prior);
        if (off < MISCLICK_PX)
            return {TouchVerdict::in_line, whole_pixels(off)};
    }
    if (n == 3) {
        double x, y;
        if (!through_three(targets, taken, reading, &x, &y))
            return {TouchVerdict::off_rectangle, INT32_MAX};
        const double off = std::hypot(x - targets[3].x, y - targets[3].y);
        if (off > MISCLICK_PX)
            return {TouchVerdict::off_rectangle, whole_pixels(off)};
        return {TouchVerdict::taken, whole_pixels(off)};
    }
    return {TouchVerdict::taken, 0};
}

int target_after_refusal(int n, TouchVerdict verdict, int shape_refusals)
{
    const bool shape = verdict == TouchVerdict::in_line || verdict == TouchVerdict::off_rectangle;
    return shape && shape_refusals >= 2 ? 0 : n;
}

// ---- the time-out -------------------------------------------------------------

Countdown calibration_countdown(int64_t idle_ms)
{
    const int64_t left = CALIBRATION_TIMEOUT_MS - std::max<int64_t>(idle_ms, 0);
    if (left <= 0)
        return {true, 0, 0};
    if (left > CALIBRATION_COUNTDOWN_MS)
        return {false, 0, static_cast<int>(left - CALIBRATION_COUNTDOWN_MS)};
    const int seconds = static_cast<int>((left + 999) / 1000);
    return {false, seconds, static_cast<int>(left - (seconds - 1) * 1000)};
}

// ---- the results ------------------------------------------------------------

namespace {

// The readings come from a file anyone may write: add in 64 bits so that
// two large ones cannot overflow. The mean of two 32-bit values fits.
int32_t average(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
}

}  // namespace

void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS], ConfigData* data)
{
    const Point* p = calibrationInput;
    int32_t ax = average(p[0].x, p[3].x);  // left targets
    int32_t bx = average(p[1].x, p[2].x);  // right targets
    int32_t ay = average(p[0].y, p[1].y);  // top targets
    int32_t by = average(p[2].y, p[3].y);  // bottom targets

    if (ax > bx) {
        data->Xaxis = 1;
        data->MaximumX = ax;
        data->MinimumX = bx;
    } else {
        data->Xaxis = 0;
        data->MaximumX = bx;
        data->MinimumX = ax;
    }
    if (ay > by) {
        data->Yaxis = 1;
        data->MaximumY = ay;
        data->MinimumY = by;
    } else {
        data->Yaxis = 0;
        data->MaximumY = by;
        data->MinimumY = ay;
    }
}

void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS])
{
    calc_calibration(calibrationInput, &MainConfigData);
}

bool fit_touch_transform(const Point readings[CALIBRATION_POINTS], TouchTransform* t)
{
    // The targets' corners of the square, in target order.
    static constexpr double U[CALIBRATION_POINTS] = {0, 1, 1, 0};
    static constexpr double V[CALIBRATION_POINTS] = {0, 0, 1, 1};
    // Centred on the readings' mean, so that large raw values lose nothing.
    double mx = 0, my = 0;
    for (int i = 0; i < CALIBRATION_POINTS; ++i) {
        mx += readings[i].x;
        my += readings[i].y;
    }
    mx /= CALIBRATION_POINTS;
    my /= CALIBRATION_POINTS;
    double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
    for (int i = 0; i < CALIBRATION_POINTS; ++i) {
        const double x = readings[i].x - mx, y = readings[i].y - my;
        sxx += x * x, sxy += x * y, syy += y * y;
        sxu += x * U[i], syu += y * U[i];
        sxv += x * V[i], syv += y * V[i];
    }
    const double det = sxx * syy - sxy * sxy;
    // In line: the determinant vanishes against the spread itself.
    if (!(det > 1e-9 * (sxx + syy) * (sxx + syy)))
        return false;
    t->Ux = (syy * sxu - sxy * syu) / det;
    t->Uy = (sxx * syu - sxy * sxu) / det;
    t->U0 = 0.5 - t->Ux * mx - t->Uy * my;  // the mean of U and of V is 1/2
    t->Vx = (syy * sxv - sxy * syv) / det;
    t->Vy = (sxx * syv - sxy * sxv) / det;
    t->V0 = 0.5 - t->Vx * mx - t->Vy * my;
    return true;
}

bool transform_matches_limits(const TouchTransform& t, const ConfigData& cal, int32_t width, int32_t height)
{
    const ScreenArea area{0, 0, width, height};
    const double det = t.Ux * t.Vy - t.Uy * t.Vx;
    if (det == 0 || !calibration_usable(cal))
        return false;
    // The difference of two affine maps is largest at a corner of the area.
    const double corners[4][2] = {{0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    for (const auto& c : corners) {
        // the raw reading the transform puts on this corner
        const double u = (c[0] - CALIBRATION_INSET) / (width - 2.0 * CALIBRATION_INSET) - t.U0;
        const double v = (c[1] - CALIBRATION_INSET) / (height - 2.0 * CALIBRATION_INSET) - t.V0;
        const double rx = (t.Vy * u - t.Uy * v) / det;
        const double ry = (t.Ux * v - t.Vx * u) / det;
        double x, y;
        limits_point(cal, rx, ry, area, &x, &y);
        if (!(std::hypot(x - c[0], y - c[1]) < 1.0))
            return false;
    }
    return true;
}

void calibration_results(const Point readings[CALIBRATION_POINTS], int32_t width, int32_t height, ConfigData* data,
                         TouchMapData* map)
{
    calc_calibration(readings, data);
    TouchTransform t;
    map->Has_Transform = fit_touch_transform(readings, &t) && !transform_matches_limits(t, *data, width, height);
    map->Transform = map->Has_Transform ? t : TouchTransform{};
    if (map->Has_Transform)
        touch_map_limits_of(*data, map->Limits);
    else
        std::fill(std::begin(map->Limits), std::end(map->Limits), 0);
}
