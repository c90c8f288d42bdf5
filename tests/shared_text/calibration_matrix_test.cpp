// The libinput calibration matrix from the six calibration fields, or from
// the touch map's transform, onto the whole screen or the touch screen's
// monitor: under it, libinput puts a touch where the driver's own mapping
// does.
#include "testsupport.h"

#include "calibration_matrix.h"
#include "mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// Sends the same raw readings down two paths and compares the pixels: calibration_matrix followed
// by libinput_point, and the driver's own map_raw or map_touch. Plain calibrations come from
// limits. Slanted ones come from Panel, which gives both the raw reading of a pixel and the
// transform that undoes it, and map_of ties that transform to a set of limits. Later tests move a
// finished matrix between screen areas, compare matrices within a tolerance and write them as
// text. calibration_matrix and move_matrix give an empty result for unusable input, which the
// degenerate cases check.
constexpr AxisRange AXIS{0, 4095};

// Takes each maximum before its minimum, X before Y. An axis value of 1 means that the raw reading
// falls from left to right or from top to bottom; the limits are not swapped for it.
ConfigData limits(int32_t maxx, int32_t minx, int32_t maxy, int32_t miny, int32_t xaxis, int32_t yaxis)
{
    ConfigData c = DefaultConfigData;
    c.MaximumX = maxx, c.MinimumX = minx, c.MaximumY = maxy, c.MinimumY = miny;
    c.Xaxis = xaxis, c.Yaxis = yaxis;
    return c;
}

TEST(CalibrationMatrix, LibinputLandsWhereTheDriversMappingDoes)
{
    struct Case {
        const char* what;
        ConfigData cal;
        AxisRange x, y;
        int32_t w, h;
    };
    const Case cases[] = {
        {"straight axes", limits(3700, 400, 3500, 600, 0, 0), {0, 4095}, {0, 4095}, 1024, 768},
        {"both axes falling", limits(3700, 400, 3500, 600, 1, 1), {0, 4095}, {0, 4095}, 1024, 768},
        {"X falling only, wide screen", limits(30000, 2000, 28000, 4000, 1, 0), {0, 32767}, {0, 32767}, 1920, 1080},
        {"axes that do not start at 0", limits(900, 150, 800, 200, 0, 1), {100, 1000}, {-50, 950}, 800, 600},
        {"the serial defaults on a 10-bit device", DefaultConfigData, {0, 1023}, {0, 1023}, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = calibration_matrix(c.cal, c.x, c.y, c.w, c.h);
        ASSERT_TRUE(m);
        // The six fields describe two independent axes, so neither may take a share of the other's
        // reading: both cross terms have to be exactly 0.
        EXPECT_EQ(m->m[1], 0);
        EXPECT_EQ(m->m[3], 0);
        // The readings include the ends of each axis, where a touch can fall off the screen. In
        // the first case raw Y 0 comes to 100 - 600 * 568 / 2900, about -17.5, and both paths must
        // then agree on row 0.
        for (int32_t rx : {c.x.min, c.cal.MinimumX, (c.cal.MinimumX + c.cal.MaximumX) / 2, c.cal.MaximumX, c.x.max})
            for (int32_t ry : {c.y.min, c.cal.MinimumY, c.cal.MaximumY, c.y.max}) {
                const Pixel want = *map_raw(c.cal, rx, ry, c.w, c.h);
                const ScreenPoint got = libinput_point(*m, c.x, c.y, rx, ry, c.w, c.h);
                EXPECT_LE(std::abs(got.x - want.x), 1) << rx << "," << ry;
                EXPECT_LE(std::abs(got.y - want.y), 1) << rx << "," << ry;
            }
        // the targets themselves, 100 pixels in
        const int32_t left = c.cal.Xaxis == 1 ? c.cal.MaximumX : c.cal.MinimumX;
        // On a falling axis the larger raw value belongs to the top or left target. With both axes
        // falling, the target near the top left corner reads 3700, 3500 instead of 400, 600.
        const int32_t top = c.cal.Yaxis == 1 ? c.cal.MaximumY : c.cal.MinimumY;
        const ScreenPoint at = libinput_point(*m, c.x, c.y, left, top, c.w, c.h);
        EXPECT_NEAR(at.x, CALIBRATION_INSET, 1);
        EXPECT_NEAR(at.y, CALIBRATION_INSET, 1);
    }
}

// Each line spoils one input of a set that otherwise works. Equal limits leave no raw distance to
// divide by, and an axis needs a maximum above its minimum.
TEST(CalibrationMatrix, DegenerateInputGivesNoMatrix)
{
    const ConfigData good = limits(3700, 400, 3500, 600, 0, 0);
    EXPECT_FALSE(calibration_matrix(limits(400, 400, 3500, 600, 0, 0), {0, 4095}, {0, 4095}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(limits(3700, 400, 600, 600, 0, 0), {0, 4095}, {0, 4095}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(good, {0, 0}, {0, 4095}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(good, {0, 4095}, {10, 5}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(good, {0, 4095}, {0, 4095}, 0, 768));
    // A height of 200 leaves 200 - 2 * 100 = 0 pixels between the two targets, so there is nothing
    // to scale to.
    EXPECT_FALSE(calibration_matrix(good, {0, 4095}, {0, 4095}, 1024, 200));
}

TEST(CalibrationMatrix, PointAndTextAsLibinputHasThem)
{
    // seen under the real X server: matrix 0.5, the device's middle of
    // 0..4095 on 1024 x 768 at (255, 191); identity at the corners
    const CalibrationMatrix half{{0.5, 0, 0, 0, 0.5, 0}};
    // An axis of 0..4095 counts as 4096 steps, so 2048 is 0.5. The matrix makes that 0.25, and
    // 0.25 * 1023 = 255.75 is cut to 255; for Y, 0.25 * 767 = 191.75 is cut to 191.
    EXPECT_EQ(libinput_point(half, {0, 4095}, {0, 4095}, 2048, 2048, 1024, 768), (ScreenPoint{255, 191}));
    const CalibrationMatrix id;
    EXPECT_EQ(libinput_point(id, {0, 4095}, {0, 4095}, 0, 0, 1024, 768), (ScreenPoint{0, 0}));
    // The largest reading does not reach the last pixel under the identity: 4095 / 4096 * 1023 is
    // about 1022.75, cut to 1022.
    EXPECT_EQ(libinput_point(id, {0, 4095}, {0, 4095}, 4095, 4095, 1024, 768), (ScreenPoint{1022, 766}));
    // off the screen: clamped
    const CalibrationMatrix shifted{{1, 0, 0.5, 0, 1, -0.5}};
    // X comes to 4000 / 4096 + 0.5, about 1.48, and Y to 100 / 4096 - 0.5, about -0.48, so one is
    // held at the last column and the other at row 0.
    EXPECT_EQ(libinput_point(shifted, {0, 4095}, {0, 4095}, 4000, 100, 1024, 768), (ScreenPoint{1023, 0}));
    EXPECT_EQ(matrix_text(id), "1 0 0 0 1 0");
    EXPECT_EQ(matrix_text(CalibrationMatrix{{1.25, 0, -0.125, 0, -1, 1}}), "1.25 0 -0.125 0 -1 1");
}

// A panel mounted a little rotated or skewed, each axis with its own
// scale and offset: a pixel (px, py) of its area reads as
// scale * rotate(px + tan(skew) * py, py) + offset.
struct Panel {
    // Angles are in degrees, sx and sy in raw units per pixel, ox and oy in raw units. A negative
    // scale makes that raw axis fall; a scale of 0 would leave no inverse for transform.
    double deg, skew_deg, sx, sy, ox, oy;
    // the linear part, pixel to raw
    void linear(double (&a)[2][2]) const
    {
        const double r = deg * M_PI / 180, k = std::tan(skew_deg * M_PI / 180);
        // The products of the rotation and the skew written out: the first column is what one
        // pixel in X adds to the two readings, the second what one pixel in Y adds.
        a[0][0] = sx * std::cos(r), a[0][1] = sx * (std::cos(r) * k - std::sin(r));
        a[1][0] = sy * std::sin(r), a[1][1] = sy * (std::sin(r) * k + std::cos(r));
    }
    // Rounds to whole raw units as a device reports them, which at 3.6 units per pixel costs at
    // most about 0.14 pixel. With no angle, scales 3.6 and 4.8 and offsets 300 and 100, pixel
    // (500, 400) reads as (2100, 2020).
    std::pair<int32_t, int32_t> raw(double px, double py) const
    {
        double a[2][2];
        linear(a);
        return {static_cast<int32_t>(std::lround(a[0][0] * px + a[0][1] * py + ox)),
                static_cast<int32_t>(std::lround(a[1][0] * px + a[1][1] * py + oy))};
    }
    // The transform that puts this panel's readings on the target square of
    // a w x h area (pixel = its inverse, then the square's scale).
    TouchTransform transform(int32_t w, int32_t h) const
    {
        double a[2][2];
        linear(a);
        // Rotation and skew keep areas unchanged, so this comes to sx * sy whatever the angles
        // are.
        const double det = a[0][0] * a[1][1] - a[0][1] * a[1][0];
        const double i00 = a[1][1] / det, i01 = -a[0][1] / det, i10 = -a[1][0] / det, i11 = a[0][0] / det;
        // The result is in units of the target square, not in pixels: on a width of 1024, pixel
        // 100 becomes 0 and pixel 924 becomes 1. That is why the inset is taken off before
        // dividing by 824.
        const double sw = w - 2.0 * CALIBRATION_INSET, sh = h - 2.0 * CALIBRATION_INSET;
        return {i00 / sw, i01 / sw, (-(i00 * ox + i01 * oy) - CALIBRATION_INSET) / sw,
                i10 / sh, i11 / sh, (-(i10 * ox + i11 * oy) - CALIBRATION_INSET) / sh};
    }
};

// The limits say which calibration the transform was made with. The driver's fields passed along
// with the map must have the same ones, or the transform is left aside.
TouchMapData map_of(const TouchTransform& t, const ConfigData& belongs_to)
{
    TouchMapData m;
    m.Has_Transform = true;
    m.Transform = t;
    touch_map_limits_of(belongs_to, m.Limits);
    return m;
}

TEST(CalibrationMatrix, ByTheTransformOnItsAreaLibinputLandsWhereTheDriverMaps)
{
    const ConfigData cal = limits(3700, 400, 3500, 600, 0, 0);
    struct Case {
        const char* what;
        Panel panel;
        AxisRange x, y;
        ScreenArea area;
        int32_t w, h;
    };
    const Case cases[] = {
        {"rotated 2 degrees, the whole screen", {2, 0, 3.6, 4.8, 300, 100}, AXIS, AXIS, {0, 0, 1024, 768}, 1024, 768},
        {"rotated -3 degrees, raw X falling", {-3, 0, -3.6, 4.8, 3900, 200}, AXIS, AXIS, {0, 0, 1024, 768}, 1024, 768},
        {"skewed 2 degrees, raw Y falling", {0, 2, 3.6, -4.8, 200, 3900}, AXIS, AXIS, {0, 0, 1024, 768}, 1024, 768},
        {"rotated 1.5 and skewed -1, on the right monitor",
         {1.5, -1, 3.6, 4.8, 300, 100},
         AXIS,
         AXIS,
         {1024, 0, 1024, 768},
         2048,
         768},
        {"rotated -2, on a monitor at an offset, axes not from 0",
         {-2, 0.5, 20, 30, 2000, 1500},
         {-100, 19900},
         {1000, 20999},
         {300, 200, 800, 480},
         1920,
         1080},
        {"straight, on the left monitor", {0, 0, 3.6, 4.8, 300, 100}, AXIS, AXIS, {0, 0, 1024, 768}, 2048, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The transform knows only the size of the area. Its position is added by
        // calibration_matrix and map_touch, so the panel's pixels count from the area's own
        // corner.
        const TouchMapData map = map_of(c.panel.transform(c.area.width, c.area.height), cal);
        auto m = calibration_matrix(cal, map, c.x, c.y, c.area, c.w, c.h);
        ASSERT_TRUE(m);
        // Only m[1] is checked, because a skew alone leaves m[3] at 0: raw Y then does not depend
        // on the X pixel. A new case with equal rotation and skew would cancel out in m[1] as
        // well.
        if (c.panel.deg != 0 || c.panel.skew_deg != 0) {
            EXPECT_NE(m->m[1], 0) << matrix_text(*m);
        }
        double worst = 0;
        for (int i = 0; i <= 6; ++i)
            for (int j = 0; j <= 6; ++j) {
                // 5 pixels in from the area's edges, so that no point is clamped
                const double px = 5 + (c.area.width - 10) * i / 6.0, py = 5 + (c.area.height - 10) * j / 6.0;
                auto [rx, ry] = c.panel.raw(px, py);
                const ScreenPoint got = libinput_point(*m, c.x, c.y, rx, ry, c.w, c.h);
                const Pixel driver = *map_touch(cal, map, rx, ry, c.area);
                // libinput rounds down where the driver rounds to the nearest
                EXPECT_LE(std::abs(got.x - driver.x), 1) << rx << "," << ry;
                EXPECT_LE(std::abs(got.y - driver.y), 1) << rx << "," << ry;
                worst = std::max(worst, std::hypot(got.x - (c.area.left + px), got.y - (c.area.top + py)));
            }
        // Rounding down can cost nearly one pixel on each axis, about 1.41 along the diagonal; the
        // rest of the margin is for the rounding of the raw reading.
        EXPECT_LE(worst, 1.5) << "from the point touched";
    }
}

TEST(CalibrationMatrix, WithoutATransformThatAppliesTheSixFieldsAsAlways)
{
    const ConfigData cal = limits(3700, 400, 3500, 600, 1, 0);
    const ScreenArea whole{0, 0, 1024, 768};
    const auto six = calibration_matrix(cal, AXIS, AXIS, 1024, 768);
    ASSERT_TRUE(six);
    // the numbers the six fields have always given: 824 pixels over 3300
    // raw units, scaled to the device's 4096 and the screen's 1023
    const double per_raw = 824.0 / (400 - 3700);
    // These comparisons are exact, so even a reordering of the arithmetic in calibration_matrix
    // can fail them by the last bit. per_raw is negative, about -0.2497, because X falls here.
    EXPECT_EQ(six->m[0], per_raw * 4096 / 1023);
    EXPECT_EQ(six->m[2], (CALIBRATION_INSET + (0 - 3700) * per_raw) / 1023);
    // A usable transform with the limits of another calibration. If it were applied, the result
    // would have cross terms and differ from the six fields' matrix.
    TouchMapData other_limits = map_of(Panel{2, 0, 3.6, 4.8, 300, 100}.transform(1024, 768), limits(1, 2, 3, 4, 0, 0));
    TouchMapData named = other_limits;
    named.Monitor = "R";
    // None of these maps has a transform for cal, and naming a monitor changes nothing either: the
    // area is what the caller passes in.
    for (const TouchMapData& map : {TouchMapData{}, other_limits, named}) {
        auto m = calibration_matrix(cal, map, AXIS, AXIS, whole, 1024, 768);
        ASSERT_TRUE(m);
        EXPECT_EQ(*m, *six) << matrix_text(*m);
    }
    // onto a monitor: the six fields' targets 100 pixels in from its edges
    const ScreenArea right{1024, 0, 1024, 768};
    auto m = calibration_matrix(cal, TouchMapData{}, AXIS, AXIS, right, 2048, 768);
    ASSERT_TRUE(m);
    for (int32_t rx : {0, 400, 2000, 3700, 4095})
        for (int32_t ry : {0, 600, 3500, 4095}) {
            const Pixel want = *map_touch(cal, TouchMapData{}, rx, ry, right);
            const ScreenPoint got = libinput_point(*m, AXIS, AXIS, rx, ry, 2048, 768);
            // A value on the area's first or last column may be one the driver has clamped to the
            // monitor, while libinput clamps only at the edges of the whole screen, so such points
            // are not compared in X.
            if (want.x > right.left && want.x < right.left + right.width - 1) {
                EXPECT_LE(std::abs(got.x - want.x), 1) << rx;
            }
            EXPECT_LE(std::abs(got.y - want.y), 1) << ry;
        }
    // X falls, so raw 3700 is the left target: 1024 + 100 = 1124.
    EXPECT_EQ(libinput_point(*m, AXIS, AXIS, 3700, 600, 2048, 768), (ScreenPoint{1124, 100}));
}

TEST(CalibrationMatrix, DegenerateInputsGiveNoMatrix)
{
    const ConfigData cal = limits(3700, 400, 3500, 600, 0, 0);
    const TouchMapData good = map_of(Panel{2, 0, 3.6, 4.8, 300, 100}.transform(1024, 768), cal);
    auto with = [&](TouchTransform t) { return map_of(t, cal); };
    const ScreenArea whole{0, 0, 1024, 768};
    struct Case {
        const char* what;
        ConfigData c;
        TouchMapData map;
        AxisRange x;
        ScreenArea area;
        int32_t w;
    };
    // The first two transforms have a determinant of 0; for the line it is 1e-3 * 4e-3 - 2e-3 *
    // 2e-3. They must give no matrix rather than fall back to the six fields, which are good in
    // those rows.
    const Case cases[] = {
        {"a transform of zeros", cal, with({0, 0, 0.5, 0, 0, 0.5}), AXIS, whole, 1024},
        {"a transform onto a line", cal, with({1e-3, 2e-3, 0, 2e-3, 4e-3, 0}), AXIS, whole, 1024},
        {"a transform beyond what the X server keeps", cal, with({1e300, 0, 0, 0, 1e300, 0}), AXIS, whole, 1024},
        {"an area no wider than the insets", cal, good, AXIS, {0, 0, 200, 768}, 1024},
        {"an empty area", cal, good, AXIS, {0, 0, 0, 0}, 1024},
        {"a screen one pixel wide", cal, good, AXIS, whole, 1},
        {"an axis of no range", cal, good, {5, 5}, whole, 1024},
        {"equal limits and no transform", limits(400, 400, 3500, 600, 0, 0), TouchMapData{}, AXIS, whole, 1024},
        {"equal limits, a monitor, no transform",
         limits(3700, 400, 600, 600, 0, 0),
         TouchMapData{},
         AXIS,
         {1024, 0, 1024, 768},
         2048},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(calibration_matrix(c.c, c.map, c.x, AXIS, c.area, c.w, 768)) << c.what;
    // equal limits with a transform that belongs to them: the transform counts
    const ConfigData equal = limits(400, 400, 3500, 600, 0, 0);
    // The six fields alone would have no X scale here, as 400 - 400 is 0, but the transform does
    // not need them for its arithmetic.
    EXPECT_TRUE(calibration_matrix(equal, map_of(good.Transform, equal), AXIS, AXIS, whole, 1024, 768));
}

TEST(MoveMatrix, ACalibrationForOneAreaFillsAnother)
{
    const ScreenArea whole{0, 0, 2048, 768}, right{1024, 0, 1024, 768}, left{0, 0, 1024, 768};
    // no calibration at all: the whole device onto the right monitor
    auto m = move_matrix(CalibrationMatrix{}, whole, right, 2048, 768);
    ASSERT_TRUE(m);
    EXPECT_EQ(libinput_point(*m, AXIS, AXIS, 0, 0, 2048, 768), (ScreenPoint{1024, 0}));
    // The middle of the device is 0.5 * 2047 = 1023.5 on the whole screen. Half of that is 511.75,
    // and with 1024 added it is 1535.75, cut to 1535.
    EXPECT_EQ(libinput_point(*m, AXIS, AXIS, 2048, 2048, 2048, 768), (ScreenPoint{1535, 383}));
    EXPECT_EQ(libinput_point(*m, AXIS, AXIS, 4095, 4095, 2048, 768), (ScreenPoint{2047, 766}));
    // a rotated calibration for the left monitor, moved to the right one:
    // every touch lands 1024 pixels further right
    const ConfigData cal = limits(3700, 400, 3500, 600, 0, 0);
    const Panel panel{2, 1, 3.6, 4.8, 300, 100};
    auto on_left = calibration_matrix(cal, map_of(panel.transform(1024, 768), cal), AXIS, AXIS, left, 2048, 768);
    ASSERT_TRUE(on_left);
    auto moved = move_matrix(*on_left, left, right, 2048, 768);
    ASSERT_TRUE(moved);
    for (auto [px, py] : {std::pair{10, 10}, std::pair{500, 400}, std::pair{1000, 750}}) {
        auto [rx, ry] = panel.raw(px, py);
        const ScreenPoint a = libinput_point(*on_left, AXIS, AXIS, rx, ry, 2048, 768);
        const ScreenPoint b = libinput_point(*moved, AXIS, AXIS, rx, ry, 2048, 768);
        EXPECT_NEAR(b.x, a.x + 1024, 1);
        // Both areas have the same top and height, so the Y row must come out unchanged, without a
        // tolerance.
        EXPECT_EQ(b.y, a.y);
    }
    // and back
    EXPECT_TRUE(same_matrix(*move_matrix(*moved, right, left, 2048, 768), *on_left));
    EXPECT_FALSE(move_matrix(CalibrationMatrix{}, ScreenArea{}, right, 2048, 768));
    EXPECT_FALSE(move_matrix(CalibrationMatrix{}, whole, ScreenArea{0, 0, 0, 768}, 2048, 768));
    // A screen one pixel high has a span of 1 - 1 = 0 to divide by.
    EXPECT_FALSE(move_matrix(CalibrationMatrix{}, whole, right, 2048, 1));
}

TEST(SameMatrix, AsTheXPropertyAndTheKeptRuleKeepIt)
{
    const CalibrationMatrix m{{0.9981234567, -0.0348765432, 0.0123456789, 0.0349012345, 1.3312345678, -0.456789012}};
    CalibrationMatrix as_float = m, as_text = m, off = m;
    for (double& v : as_float.m)
        v = static_cast<float>(v);
    std::istringstream in(matrix_text(m));
    for (double& v : as_text.m)
        in >> v;
    // The tolerance has to lie between two bounds: above the loss from six significant digits,
    // about 0.0000046 where 1.3312345678 becomes 1.33123, and below this shift.
    off.m[2] += 1e-3;  // two pixels on a 2048 screen
    EXPECT_TRUE(same_matrix(m, as_float));
    EXPECT_TRUE(same_matrix(m, as_text)) << matrix_text(m);
    EXPECT_FALSE(same_matrix(m, off));
    EXPECT_FALSE(same_matrix(m, CalibrationMatrix{}));
}

TEST(MatrixText, IsWrittenInTheCLocaleInAGermanSessionToo)
{
    vlxtest::GermanLocale german;
    if (!german.ok())
        GTEST_SKIP() << "no German locale: the locales package is needed (scripts/deps.sh)";
    const CalibrationMatrix m{{-5.9966123, -2.9301234e-05, 1.2764234, 0.0349012345, 1.3312345678, -0.456789012}};
    const std::string text = matrix_text(m);
    EXPECT_EQ(text, "-5.99661 -2.93012e-05 1.27642 0.0349012 1.33123 -0.456789");
    // read back as libinput and the X server read it, in the C locale
    CalibrationMatrix back;
    std::istringstream in(text);
    // A new stream takes the global C++ locale, in which a decimal comma would end the first
    // number at its point.
    in.imbue(std::locale::classic());
    for (double& v : back.m)
        in >> v;
    // The stream still counts as good after the last number ends the text, and turns false if
    // fewer than six could be read.
    EXPECT_TRUE(in && same_matrix(back, m)) << text;
}

}  // namespace
