#include "calibration_math.h"

#include "configure.h"
#include "mapping.h"

#include <algorithm>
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

CalibrationScreen calibration_screen(const RECT& area, int32_t width_mm, int32_t height_mm)
{
    CalibrationScreen s{area, {}, UNKNOWN_PX_PER_MM};
    calibration_targets(area, s.targets);
    const double across = width_mm > 0 ? double(area.right - area.left) / width_mm : 0;
    const double down = height_mm > 0 ? double(area.bottom - area.top) / height_mm : 0;
    if (across > 0 && down > 0)
        s.px_per_mm = (across + down) / 2;
    else if (across > 0 || down > 0)
        s.px_per_mm = across + down;
    return s;
}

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

double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y;
}

double cross(Vec a, Vec b)
{
    return a.x * b.y - a.y * b.x;
}

// Raw units per pixel between two targets, as their readings show it.
double scale_between(const Point targets[], const Point taken[], int a, int b)
{
    const double screen = length(minus(targets[b], targets[a]));
    return screen > 0 ? length(minus(taken[b], taken[a])) / screen : 0;
}

// The size 2^k of the smallest range 0..2^k-1 that holds v: 1024 for a
// 10-bit panel's readings, 4096 for a 12-bit one's.
double bit_range(int32_t v)
{
    const double a = std::abs(static_cast<double>(v));
    double r = 1;
    while (r <= a)
        r *= 2;
    return r;
}

// Raw units a pixel along X and Y before the second reading, which has no
// reading to measure against. The limits in use say it when they come from
// this panel; on a first calibration they are the defaults, made for a
// panel of another range (on a 12-bit panel they make a distance some five
// times what it is, and a finger's width a fifth of one). So the scale is at least what the panel's range gives
// when the panel spans an eighth of it across the screen: the range is
// the smallest 0..2^k-1 that holds the first reading, and an eighth keeps
// a real second touch, which lies the width of the targets away, clear of
// a finger's width even on a panel that uses little of its range.
void first_scale(const CalibrationScreen& s, Point first, const ConfigData& prior, double* sx, double* sy)
{
    const double w = std::abs(static_cast<double>(s.targets[1].x) - s.targets[0].x);
    const double h = std::abs(static_cast<double>(s.targets[3].y) - s.targets[0].y);
    const double range = std::max(bit_range(first.x), bit_range(first.y)) / 8;
    const double aw = std::max(1, s.area.right - s.area.left), ah = std::max(1, s.area.bottom - s.area.top);
    *sx = std::max(std::abs(static_cast<double>(prior.MaximumX) - prior.MinimumX) / (w > 0 ? w : 1), range / aw);
    *sy = std::max(std::abs(static_cast<double>(prior.MaximumY) - prior.MinimumY) / (h > 0 ? h : 1), range / ah);
}

// Raw units a pixel from the readings taken: they span the screen.
double readings_scale(const CalibrationScreen& s, const Point taken[], int n)
{
    double k = scale_between(s.targets, taken, 0, 1);
    if (n >= 3)
        k = (k + scale_between(s.targets, taken, 1, 2)) / 2;
    return k;
}

// A raw distance in millimetres of the screen.
double mm_of(const CalibrationScreen& s, Vec raw, const Point taken[], int n, const ConfigData& prior)
{
    double sx, sy;
    if (n >= 2)
        sx = sy = readings_scale(s, taken, n);
    else
        first_scale(s, taken[0], prior, &sx, &sy);
    return std::hypot(sx > 0 ? raw.x / sx : raw.x, sy > 0 ? raw.y / sy : raw.y) / s.px_per_mm;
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

// The third reading against the first two: how far along their line from
// the second, and off it, in pixels by their scale. Along is positive
// beyond the second, off always on the screen's side of the top targets,
// as the panel may mirror either axis.
void against_first_two(const CalibrationScreen& s, const Point taken[], Point p, double* along, double* off)
{
    const Vec line = minus(taken[1], taken[0]);
    const double raw_len = length(line), px_len = length(minus(s.targets[1], s.targets[0]));
    const double k = raw_len / px_len;  // raw units a pixel
    const Vec d = minus(p, taken[1]);
    *along = dot(line, d) / raw_len / k;
    *off = std::abs(cross(line, d)) / raw_len / k;
}

// The judgement with the touch placed at (x, y): how far from target n. The
// readings before may place it a little off the screen, as the scale of
// one axis stands for both until the third: up to a quarter of the screen
// off, it is taken at the nearest edge; further off, the readings before
// cannot be right, and no figure is given.
TouchJudgement placed(const CalibrationScreen& s, TouchVerdict v, int n, double x, double y)
{
    const double w = s.area.right - s.area.left, h = s.area.bottom - s.area.top;
    if (!(x >= s.area.left - w / 4 && x <= s.area.right + w / 4 && y >= s.area.top - h / 4 &&
          y <= s.area.bottom + h / 4))
        return {v, -1, -1, -1};
    x = std::clamp<double>(x, s.area.left, s.area.right);
    y = std::clamp<double>(y, s.area.top, s.area.bottom);
    const double px = std::hypot(x - s.targets[n].x, y - s.targets[n].y);
    return {v, -1, static_cast<int32_t>(std::lround(px)), static_cast<int32_t>(std::lround(px / s.px_per_mm))};
}

}  // namespace

TouchJudgement judge_touch(const CalibrationScreen& s, const Point taken[], int n, Point reading,
                           const ConfigData& prior)
{
    if (n <= 0)
        return {TouchVerdict::taken, -1, 0, 0};
    // the same place as an earlier touch: the nearest one
    int nearest = -1;
    double nearest_mm = 0;
    for (int k = 0; k < n; ++k) {
        const double mm = mm_of(s, minus(reading, taken[k]), taken, n, prior);
        if (nearest < 0 || mm < nearest_mm)
            nearest = k, nearest_mm = mm;
    }
    if (nearest_mm < FINGER_MM) {
        TouchJudgement j = placed(s, TouchVerdict::repeated, n, s.targets[nearest].x, s.targets[nearest].y);
        j.earlier = nearest;
        return j;
    }
    if (n == 2) {
        double along, off;
        against_first_two(s, taken, reading, &along, &off);
        // on the screen: from target 1 along the top, and off it toward target 2
        const Vec top = minus(s.targets[1], s.targets[0]), side = minus(s.targets[2], s.targets[1]);
        const double top_len = length(top), side_len = length(side);
        const double x = s.targets[1].x + top.x / top_len * along + side.x / side_len * off;
        const double y = s.targets[1].y + top.y / top_len * along + side.y / side_len * off;
        if (off < MISCLICK_PX)
            return placed(s, TouchVerdict::in_line, n, x, y);
        if (std::abs(along) > top_len / 2)
            return placed(s, TouchVerdict::wrong_side, n, x, y);
    }
    if (n == 3) {
        double x, y;
        if (!through_three(s.targets, taken, reading, &x, &y))
            return {TouchVerdict::off_rectangle, -1, -1, -1};
        const bool fits = std::hypot(x - s.targets[3].x, y - s.targets[3].y) <= MISCLICK_PX;
        return placed(s, fits ? TouchVerdict::taken : TouchVerdict::off_rectangle, n, x, y);
    }
    return {TouchVerdict::taken, -1, 0, 0};
}

int target_after_refusal(int n, TouchVerdict verdict, int shape_refusals)
{
    const bool shape = verdict == TouchVerdict::in_line || verdict == TouchVerdict::wrong_side ||
                       verdict == TouchVerdict::off_rectangle;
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
