// Raw readings to pixels: the limits land on the calibration targets, as
// the calibration records them, the line goes on beyond them and is
// clamped to the screen.
#include "mapping.h"

#include "calibration_math.h"

#include <gtest/gtest.h>

namespace {

// Each maximum comes before its minimum: cal(900, 100, 700, 100, 0, 0) spans raw X 100 to 900 and
// raw Y 100 to 700. Swapping a pair still compiles, and mirrors that axis. The fields not passed
// keep their defaults.
ConfigData cal(int32_t maxx, int32_t minx, int32_t maxy, int32_t miny, int32_t xaxis, int32_t yaxis)
{
    ConfigData d = DefaultConfigData;
    d.MaximumX = maxx, d.MinimumX = minx, d.MaximumY = maxy, d.MinimumY = miny;
    d.Xaxis = xaxis, d.Yaxis = yaxis;
    return d;
}

TEST(Mapping, Table)
{
    const ConfigData rising = cal(900, 100, 700, 100, 0, 0);   // raw grows left to right, top to bottom
    const ConfigData falling = cal(900, 100, 700, 100, 1, 1);  // raw falls left to right, top to bottom
    const ConfigData defaults = DefaultConfigData;             // Xaxis 1, Yaxis 0
    struct Case {
        const char* what;
        ConfigData c;
        int32_t rx, ry, w, h;
        std::optional<Pixel> expected;
    };
    // The expected targets lie 100 pixels in from each edge, so on 1024 x 768 they span X 100 to
    // 924 and Y 100 to 668. For rising, X is 100 + (rx - 100) * 824 / 800 and Y is 100 + (ry -
    // 100) * 568 / 600. Raw (50, 25) gives 48.5 and 29, hence 49 after rounding; raw 101 gives
    // 100.95 in Y, which truncation would turn into 100.
    const Case cases[] = {
        {"minimum on the left/top target", rising, 100, 100, 1024, 768, Pixel{100, 100}},
        {"maximum on the right/bottom target", rising, 900, 700, 1024, 768, Pixel{924, 668}},
        {"middle", rising, 500, 400, 1024, 768, Pixel{512, 384}},
        {"falling: maximum on the left/top", falling, 900, 700, 1024, 768, Pixel{100, 100}},
        {"falling: minimum on the right/bottom", falling, 100, 100, 1024, 768, Pixel{924, 668}},
        {"beyond the limits the line goes on", rising, 50, 25, 1024, 768, Pixel{49, 29}},
        {"and is clamped at the screen's start", rising, -2000, -2000, 1024, 768, Pixel{0, 0}},
        {"and at its last pixel", rising, 5000, 5000, 1024, 768, Pixel{1023, 767}},
        {"rounded to the nearest pixel", rising, 101, 101, 1024, 768, Pixel{101, 101}},
        {"default limits, raw X falling", defaults, 830, 215, 1024, 768, Pixel{100, 100}},
        {"default limits, other corner", defaults, 240, 860, 1024, 768, Pixel{924, 668}},
        {"another screen size", rising, 900, 700, 1920, 1080, Pixel{1820, 980}},
        {"equal X limits give nothing", cal(500, 500, 700, 100, 0, 0), 500, 400, 1024, 768, std::nullopt},
        {"equal Y limits give nothing", cal(900, 100, 300, 300, 0, 0), 500, 300, 1024, 768, std::nullopt},
        {"no screen gives nothing", rising, 500, 400, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = map_raw(c.c, c.rx, c.ry, c.w, c.h);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        // A result that is present on one side only has already failed above; this guard keeps the
        // loop from dereferencing an empty optional, so the remaining rows still run.
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.what << ": " << got->x << "," << got->y;
        }
    }
}

TEST(Mapping, MinimumAboveMaximumStillMapsOntoTheTargets)
{
    // Limits written by hand the wrong way round: the direction comes from
    // the axis flag, the line from the two readings.
    auto got = map_raw(cal(100, 900, 100, 700, 0, 0), 900, 700, 1024, 768);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (Pixel{100, 100}));
}

}  // namespace

namespace {

// A transform that puts raw (rx, ry) where the identity of the target
// square does on a 1024 x 768 area: raw readings are pixels, X and Y swapped.
TouchMapData swapped_axes(const ConfigData& belongs_to)
{
    TouchMapData m;
    m.Has_Transform = true;
    // The first three numbers give X and the last three Y, as fractions of the target square: X is
    // (ry - 100) / 824 and Y is (rx - 100) / 568. Raw (100, 924) gives (1, 0), the top right
    // target at pixel (924, 100).
    m.Transform = {0, 1.0 / 824, -100.0 / 824, 1.0 / 568, 0, -100.0 / 568};
    // The limits are recorded with the transform because map_touch compares them with the settings
    // to decide whether the transform still applies.
    touch_map_limits_of(belongs_to, m.Limits);
    return m;
}

// The driver maps the raw reading at each target, as the calibration
// records it, onto that target's centre, for either direction of each axis.
TEST(Mapping, PutsTheCalibrationLimitsOnTheTargets)
{
    // The origin is 0, 0, so right and bottom also serve as the width and height passed to map_raw
    // below.
    const RECT screen = {0, 0, 1024, 768};
    Point targets[CALIBRATION_POINTS];
    calibration_targets(screen, targets);
    for (int xaxis : {0, 1})
        for (int yaxis : {0, 1}) {
            // raw readings at left, right, top and bottom targets
            const int32_t left = xaxis ? 900 : 150, right = xaxis ? 150 : 900;
            const int32_t top = yaxis ? 800 : 120, bottom = yaxis ? 120 : 800;
            // The order must be that of calibration_targets, clockwise from the top left, since
            // reading i is checked against target i.
            const Point readings[CALIBRATION_POINTS] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            ConfigData cal = DefaultConfigData;
            // The axis flags are not set by hand: the defaults fit just one of the four direction
            // pairs, so the calibration has to derive them from the readings.
            calc_calibration(readings, &cal);
            for (int i = 0; i < CALIBRATION_POINTS; ++i) {
                auto px = map_raw(cal, readings[i].x, readings[i].y, screen.right, screen.bottom);
                ASSERT_TRUE(px);
                EXPECT_EQ(px->x, targets[i].x) << "target " << i << " Xaxis " << xaxis;
                EXPECT_EQ(px->y, targets[i].y) << "target " << i << " Yaxis " << yaxis;
            }
        }
}

TEST(MapTouch, TheTransformWhenItBelongsToTheLimitsOntoTheArea)
{
    const ConfigData rising = cal(900, 100, 700, 100, 0, 0);
    // One unit of difference in MaximumX is enough for the limits recorded in the map to no longer
    // match.
    const ConfigData other = cal(901, 100, 700, 100, 0, 0);
    const TouchMapData map = swapped_axes(rising);
    TouchMapData huge = map;
    // Raw (5, 5) yields about 1e301 in X and -5e300 in Y, far outside int32_t, so the clamp has to
    // come before the conversion to an integer.
    huge.Transform = {1e300, 1e300, 0, -1e300, 0, 0};
    const ScreenArea screen{0, 0, 1024, 768}, right{1024, 0, 1024, 768};
    struct Case {
        const char* what;
        ConfigData c;
        TouchMapData m;
        int32_t rx, ry;
        ScreenArea area;
        std::optional<Pixel> expected;
    };
    // A fraction of the target square becomes a pixel within the area, then the area's origin is
    // added. Raw (384, 512) gives 0.5 on both axes, so 100 + 412 = 512 and 100 + 284 = 384; on the
    // right monitor, 924 becomes 1948. Clamping uses the area's own bounds, 1024 to 2047 there.
    const Case cases[] = {
        {"the transform: raw Y is the screen's X", rising, map, 100, 924, screen, Pixel{924, 100}},
        {"its middle", rising, map, 384, 512, screen, Pixel{512, 384}},
        {"limits written since: the six fields", other, map, 100, 100, screen, Pixel{100, 100}},
        {"no transform: the six fields", rising, TouchMapData{}, 900, 700, screen, Pixel{924, 668}},
        {"on the right monitor, by the transform", rising, map, 100, 924, right, Pixel{1948, 100}},
        {"on the right monitor, by the six fields", rising, TouchMapData{}, 100, 100, right, Pixel{1124, 100}},
        {"clamped to the monitor, never the one left of it", rising, TouchMapData{}, -5000, 100, right,
         Pixel{1024, 100}},
        {"and its last pixel", rising, map, 9000, 9000, right, Pixel{2047, 767}},
        {"a transform of huge numbers is clamped too", rising, huge, 5, 5, screen, Pixel{1023, 0}},
        {"equal limits, but a transform that belongs to them", cal(500, 500, 700, 100, 0, 0),
         swapped_axes(cal(500, 500, 700, 100, 0, 0)), 384, 512, screen, Pixel{512, 384}},
        {"no area gives nothing", rising, map, 1, 1, ScreenArea{0, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = map_touch(c.c, c.m, c.rx, c.ry, c.area);
        EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.what;
        if (got && c.expected) {
            EXPECT_EQ(*got, *c.expected) << c.what << ": " << got->x << "," << got->y;
        }
    }
    // Equal X limits leave the six fields without a usable line, so the answer depends on whether
    // the transform was recorded for these very limits.
    EXPECT_TRUE(mapping_usable(cal(500, 500, 700, 100, 0, 0), swapped_axes(cal(500, 500, 700, 100, 0, 0))));
    EXPECT_FALSE(mapping_usable(cal(500, 500, 700, 100, 0, 0), map));
}

TEST(MapTouch, TheMonitorNamedWhenThereAreSeveral)
{
    const std::vector<MonitorInfo> two = {
        {"DUMMY0", {0, 0, 1024, 768}}, {"L", {0, 0, 1024, 768}}, {"R", {1024, 0, 1024, 768}}};
    // The rectangle differs from the screen size passed below, which shows that a lone monitor's
    // own rectangle is ignored even when its name matches.
    const std::vector<MonitorInfo> one = {{"R", {100, 0, 800, 600}}};
    EXPECT_EQ(touch_area(two, "R", 2048, 768), (ScreenArea{1024, 0, 1024, 768}));
    EXPECT_EQ(touch_area(two, "L", 2048, 768), (ScreenArea{0, 0, 1024, 768}));
    EXPECT_EQ(touch_area(two, "", 2048, 768), (ScreenArea{0, 0, 2048, 768})) << "none named: the whole screen";
    // A name that matches no monitor falls back to the whole screen, as an empty name does, so
    // touches still have an area.
    EXPECT_EQ(touch_area(two, "gone", 2048, 768), (ScreenArea{0, 0, 2048, 768}));
    EXPECT_EQ(touch_area(one, "R", 1024, 768), (ScreenArea{0, 0, 1024, 768})) << "one monitor: as always";
    EXPECT_EQ(touch_area({}, "R", 1024, 768), (ScreenArea{0, 0, 1024, 768}));
}

}  // namespace
