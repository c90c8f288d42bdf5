#include "testsupport.h"

#include "calibration_math.h"

#include <climits>

namespace {

struct Readings {
    Point p[CALIBRATION_POINTS];
};

struct Expected {
    int32_t Xaxis, MaximumX, MinimumX, Yaxis, MaximumY, MinimumY;
};

TEST(CalcCalibration, ReadingsGiveLimitsAndDirections)
{
    struct Case {
        const char* what;
        Readings in;
        Expected out;
    };
    const Case cases[] = {
        {"raw X falls left to right, raw Y rises top to bottom",
         {{{800, 250}, {260, 240}, {250, 850}, {810, 860}}},
         {1, 805, 255, 0, 855, 245}},
        {"both axes the other way round",
         {{{250, 850}, {810, 860}, {800, 250}, {260, 240}}},
         {0, 805, 255, 1, 855, 245}},
        {"805 and 806 average to 805", {{{805, 0}, {0, 0}, {0, 0}, {806, 0}}}, {1, 805, 0, 0, 0, 0}},
        {"a sum of -3 averages to -1, not -2", {{{-1, -1}, {-4, -2}, {0, 0}, {-2, 0}}}, {1, -1, -2, 0, 0, -1}},
        {"equal averages: direction 0, equal limits",
         {{{500, 300}, {499, 301}, {501, 301}, {500, 299}}},
         {0, 500, 500, 0, 300, 300}},
        {"extreme readings do not overflow the sum",
         {{{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MIN}, {INT32_MIN, INT32_MAX}, {INT32_MAX, INT32_MAX}}},
         {1, INT32_MAX, INT32_MIN, 0, INT32_MAX, INT32_MIN}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigData d = DefaultConfigData;
        calc_calibration(c.in.p, &d);
        EXPECT_EQ(d.Xaxis, c.out.Xaxis);
        EXPECT_EQ(d.MaximumX, c.out.MaximumX);
        EXPECT_EQ(d.MinimumX, c.out.MinimumX);
        EXPECT_EQ(d.Yaxis, c.out.Yaxis);
        EXPECT_EQ(d.MaximumY, c.out.MaximumY);
        EXPECT_EQ(d.MinimumY, c.out.MinimumY);
    }
}

TEST(CalcCalibration, ChangesOnlyTheSixFieldsOfTheWorkingCopy)
{
    // every field distinct, so that a write to a wrong one shows
    ConfigData before;
    int32_t* f = &before.MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        f[i] = 1000 + i;
    MainConfigData = before;
    const Point in[CALIBRATION_POINTS] = {{800, 250}, {260, 240}, {250, 850}, {810, 860}};
    calc_calibration(in);

    ConfigData expected = before;
    expected.MaximumX = 805;
    expected.MinimumX = 255;
    expected.MaximumY = 855;
    expected.MinimumY = 245;
    expected.Xaxis = 1;
    expected.Yaxis = 0;
    EXPECT_EQ(vlxtest::config_text(MainConfigData), vlxtest::config_text(expected));
}

TEST(CalibrationLayout, TargetsCentreAndPromptBaseline)
{
    struct Case {
        RECT screen;
        Point targets[CALIBRATION_POINTS];
        Point center;
        Point baseline;
    };
    const Case cases[] = {
        {{0, 0, 1024, 768}, {{100, 100}, {924, 100}, {924, 668}, {100, 668}}, {512, 384}, {412, 334}},
        {{0, 0, 1280, 1024}, {{100, 100}, {1180, 100}, {1180, 924}, {100, 924}}, {640, 512}, {540, 462}},
        // odd sizes: the centre truncates
        {{0, 0, 801, 601}, {{100, 100}, {701, 100}, {701, 501}, {100, 501}}, {400, 300}, {300, 250}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.right) + "x" + std::to_string(c.screen.bottom));
        Point t[CALIBRATION_POINTS];
        calibration_targets(c.screen, t);
        for (int i = 0; i < CALIBRATION_POINTS; ++i) {
            EXPECT_EQ(t[i].x, c.targets[i].x) << "target " << i;
            EXPECT_EQ(t[i].y, c.targets[i].y) << "target " << i;
        }
        Point center = screen_center(c.screen);
        EXPECT_EQ(center.x, c.center.x);
        EXPECT_EQ(center.y, c.center.y);
        // every prompt is placed from the centre
        Point b = prompt_baseline(center);
        EXPECT_EQ(b.x, c.baseline.x);
        EXPECT_EQ(b.y, c.baseline.y);
    }
}

}  // namespace
