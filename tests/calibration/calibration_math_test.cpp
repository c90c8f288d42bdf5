#include "testsupport.h"

#include "calibration_math.h"
#include "mapping.h"

#include <climits>
#include <cmath>

namespace {

// One raw reading per target. The order carries meaning: the first and last are the left edge, the
// first two the top, so swapping entries changes which readings are averaged together.
struct Readings {
    Point p[CALIBRATION_POINTS];
};

// Filled by position, so the order matters: for X and then Y, the direction, the maximum, the
// minimum. A direction of 1 means the raw value falls from left to right or from top to bottom.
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
    // In the first case the left edge averages (800 + 810) / 2 = 805 and the right (260 + 250) / 2
    // = 255. Left is larger, so Xaxis is 1 and the limits are 805 and 255. The top averages 245
    // and the bottom 855, so Yaxis is 0. Halves are cut towards zero, and two readings of
    // INT32_MAX need a sum wider than 32 bits.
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

// Covers the form without a target argument, which writes to the global MainConfigData.
TEST(CalcCalibration, ChangesOnlyTheSixFieldsOfTheWorkingCopy)
{
    // every field distinct, so that a write to a wrong one shows
    ConfigData before;
    // Walks the settings as an array, which holds only while MaximumX is the first field and the
    // CONFIG_FIELD_COUNT fields are int32_t lying side by side.
    int32_t* f = &before.MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        f[i] = 1000 + i;
    MainConfigData = before;
    const Point in[CALIBRATION_POINTS] = {{800, 250}, {260, 240}, {250, 850}, {810, 860}};
    calc_calibration(in);

    // Starting from the values set before the call, rather than from the defaults, makes a stray
    // write to another field show up as a difference in the text.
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
    // The rectangle is left, top, right, bottom, so the last case has its targets at 1024 + 100 =
    // 1124 and 2048 - 100 = 1948. Its centre is (1024 + 2048) / 2 = 1536, not half the width, and
    // the baseline lies 100 left of the centre and 50 above it: 1436, 334.
    const Case cases[] = {
        {{0, 0, 1024, 768}, {{100, 100}, {924, 100}, {924, 668}, {100, 668}}, {512, 384}, {412, 334}},
        {{0, 0, 1280, 1024}, {{100, 100}, {1180, 100}, {1180, 924}, {100, 924}}, {640, 512}, {540, 462}},
        // odd sizes: the centre truncates
        {{0, 0, 801, 601}, {{100, 100}, {701, 100}, {701, 501}, {100, 501}}, {400, 300}, {300, 250}},
        // a monitor right of another: everything on it
        {{1024, 0, 2048, 768}, {{1124, 100}, {1948, 100}, {1948, 668}, {1124, 668}}, {1536, 384}, {1436, 334}},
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

// ---- a panel model: screen pixels to raw readings ---------------------------

// Rotated by deg about the screen's origin, skewed by skew_deg (x leans with
// y), each axis with its own scale (negative: the reading falls) and offset.
struct Panel {
    double deg = 0, skew_deg = 0, sx = 4, sy = 5, ox = 0, oy = 0;
    // The skew comes first, then the rotation, then scale and offset; another order gives other
    // readings. With a skew of 3 degrees a point at y = 668 moves right by tan 3 * 668, about 35
    // pixels, before anything else. Rounding to whole raw units is the model's only loss.
    Point raw(double px, double py) const
    {
        const double r = deg * M_PI / 180, k = std::tan(skew_deg * M_PI / 180);
        const double qx = px + k * py, qy = py;
        const double x = std::cos(r) * qx - std::sin(r) * qy, y = std::sin(r) * qx + std::cos(r) * qy;
        return {static_cast<int32_t>(std::lround(sx * x + ox)), static_cast<int32_t>(std::lround(sy * y + oy))};
    }
};

// What calibration_targets gives for a 1024 x 768 screen, written out so that the tests below do
// not depend on it.
const Point TARGETS_1024[CALIBRATION_POINTS] = {{100, 100}, {924, 100}, {924, 668}, {100, 668}};

// 1024 x 768 on 256 x 192 mm: 4 pixels a millimetre, a finger 36 pixels.
const CalibrationScreen SCREEN_1024 = calibration_screen({0, 0, 1024, 768}, 256, 192);

// Gives the readings of a user who hits each target exactly; out[i] belongs to target i.
void readings_of(const Panel& p, Point out[CALIBRATION_POINTS])
{
    for (int i = 0; i < CALIBRATION_POINTS; ++i)
        out[i] = p.raw(TARGETS_1024[i].x, TARGETS_1024[i].y);
}

TEST(CalibrationScreen, PixelsAMillimetreFromWhatTheServerKnows)
{
    struct Case {
        RECT area;
        int32_t width_mm, height_mm;
        double px_per_mm;
    };
    const Case cases[] = {
        {{0, 0, 1024, 768}, 256, 192, 4},
        {{0, 0, 800, 480}, 160, 96, 5},  // a 7-inch panel
        {{1024, 0, 1824, 480}, 160, 0, 5},
        {{0, 0, 800, 480}, 0, 0, UNKNOWN_PX_PER_MM},
        {{0, 0, 800, 480}, -3, 0, UNKNOWN_PX_PER_MM},
    };
    for (const Case& c : cases) {
        const CalibrationScreen s = calibration_screen(c.area, c.width_mm, c.height_mm);
        EXPECT_DOUBLE_EQ(s.px_per_mm, c.px_per_mm) << c.width_mm << " x " << c.height_mm;
        EXPECT_EQ(s.targets[2].x, c.area.right - CALIBRATION_INSET);
    }
}

struct Verdict {
    TouchVerdict verdict;
    int earlier;
    int32_t pixels, mm;
};

void expect_judgement(const TouchJudgement& j, const Verdict& v)
{
    EXPECT_EQ(static_cast<int>(j.verdict), static_cast<int>(v.verdict));
    EXPECT_EQ(j.earlier, v.earlier);
    EXPECT_EQ(j.pixels, v.pixels);
    EXPECT_EQ(j.mm, v.mm);
}

TEST(JudgeTouch, RepeatedTapsAndTouchesOffTheRectangleAreRefused)
{
    const Panel panel{0, 0, -4, 5, 4000, 300};  // raw X falls left to right
    Point r[CALIBRATION_POINTS];
    readings_of(panel, r);  // (3600, 800), (304, 800), (304, 3640), (3600, 3640)
    ConfigData same_limits = DefaultConfigData;
    same_limits.MaximumX = same_limits.MinimumX = 500;
    struct Case {
        const char* what;
        int n;
        Point reading;
        ConfigData prior;
        Verdict expected;
    };
    const Point p = r[0];
    using V = TouchVerdict;
    const Case cases[] = {
        {"the first touch is always taken", 0, {1, 1}, DefaultConfigData, {V::taken, -1, 0, 0}},
        // a repeat lay on the earlier touch's target: that far from this one
        {"second: 3 and 2 raw units from the first",
         1,
         {p.x + 3, p.y - 2},
         DefaultConfigData,
         {V::repeated, 0, 824, 206}},
        // before the second reading the defaults' 590 raw units span 824
        // pixels: a finger's 36 pixels are 26 raw units
        {"second: 20 raw units away is a repeat by the defaults",
         1,
         {p.x + 20, p.y},
         DefaultConfigData,
         {V::repeated, 0, 824, 206}},
        {"second: 30 raw units away is another touch by the defaults",
         1,
         {p.x + 30, p.y},
         DefaultConfigData,
         {V::taken, -1, 0, 0}},
        // equal limits say nothing: an eighth of 0..4095 over 1024 pixels
        {"second: equal limits, 17 raw units is a repeat by the range",
         1,
         {p.x + 17, p.y},
         same_limits,
         {V::repeated, 0, 824, 206}},
        {"second: equal limits, 19 raw units is not", 1, {p.x + 19, p.y}, same_limits, {V::taken, -1, 0, 0}},
        {"second at its target", 1, r[1], DefaultConfigData, {V::taken, -1, 0, 0}},
        // from the third on the readings give the scale: 4 raw units a pixel
        {"third: 28 raw units from the second is 7 pixels",
         2,
         {r[1].x, r[1].y + 28},
         DefaultConfigData,
         {V::repeated, 1, 568, 142}},
        {"third: back at the first target",
         2,
         {r[0].x - 20, r[0].y + 12},
         DefaultConfigData,
         {V::repeated, 0, 1001, 250}},
        // 50 raw units below the line: the scale of the first two readings,
        // along X, makes that 13 pixels (10 along Y)
        {"third: the middle of the top edge, in line",
         2,
         panel.raw(512, 110),
         DefaultConfigData,
         {V::in_line, -1, 692, 173}},
        // the third slipped to the fourth's place: a triangle, but the
        // wrong one; Y's larger scale puts it below the screen, at its edge
        {"third: at the left-bottom target", 2, r[3], DefaultConfigData, {V::wrong_side, -1, 830, 208}},
        {"third: left of the middle", 2, panel.raw(500, 668), DefaultConfigData, {V::wrong_side, -1, 436, 109}},
        {"third: right of the middle", 2, panel.raw(530, 668), DefaultConfigData, {V::taken, -1, 0, 0}},
        {"third at its target", 2, r[2], DefaultConfigData, {V::taken, -1, 0, 0}},
        {"fourth: a repeat of the third", 3, {r[2].x + 8, r[2].y - 8}, DefaultConfigData, {V::repeated, 2, 824, 206}},
        {"fourth: back at the second target", 3, r[1], DefaultConfigData, {V::repeated, 1, 1001, 250}},
        {"fourth at its target", 3, r[3], DefaultConfigData, {V::taken, -1, 0, 0}},
        {"fourth 40 pixels below its target", 3, panel.raw(100, 708), DefaultConfigData, {V::taken, -1, 40, 10}},
        {"fourth 50 pixels below its target",
         3,
         panel.raw(100, 718),
         DefaultConfigData,
         {V::off_rectangle, -1, 50, 13}},
        {"fourth at the screen's middle", 3, panel.raw(512, 384), DefaultConfigData, {V::off_rectangle, -1, 500, 125}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_judgement(judge_touch(SCREEN_1024, r, c.n, c.reading, c.prior), c.expected);
    }
}

// A first calibration: the defaults in use, whatever the panel. A second
// tap at the first target, 3 and 2 pixels off, is the same touch; the
// second target is the second.
TEST(JudgeTouch, ARepeatAtTheFirstTargetIsCaughtWithTheDefaultLimits)
{
    struct Case {
        const char* what;
        Panel panel;
    };
    const Case cases[] = {
        {"a panel the defaults fit", {0, 0, 0.716, 1.136, 168, 101}},
        {"12 bits", {0, 0, -4, 5, 4000, 300}},
        {"12 bits, both axes rising", {0, 0, 3.6, 4.8, 100, 100}},
        {"16 bits", {0, 0, -64, 80, 65000, 300}},
        {"16 bits, rotated", {2, 0, 60, -75, 300, 63000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Point r[CALIBRATION_POINTS];
        readings_of(c.panel, r);
        const Point again = c.panel.raw(TARGETS_1024[0].x + 3, TARGETS_1024[0].y + 2);
        const TouchJudgement j = judge_touch(SCREEN_1024, r, 1, again, DefaultConfigData);
        expect_judgement(j, {TouchVerdict::repeated, 0, 824, 206});
        expect_judgement(judge_touch(SCREEN_1024, r, 1, r[1], DefaultConfigData), {TouchVerdict::taken, -1, 0, 0});
    }
}

// Readings of which the second slipped to near the first (the third is now
// refused, but the readings may come from anywhere) place the fourth far
// off the screen: no figure, rather than hundreds of thousands of pixels.
TEST(JudgeTouch, AFigureIsGivenOnlyWhereItCanBeTrue)
{
    const Panel panel{0, 0, -4, 5, 4000, 300};
    Point r[CALIBRATION_POINTS];
    readings_of(panel, r);
    const Point taken[CALIBRATION_POINTS] = {r[0], panel.raw(160, 130), r[2], {}};
    for (const Point at : {r[3], panel.raw(300, 600)}) {
        const TouchJudgement j = judge_touch(SCREEN_1024, taken, 3, at, DefaultConfigData);
        expect_judgement(j, {TouchVerdict::off_rectangle, -1, -1, -1});
    }
    // the readings in one line place nothing
    const Point in_line[CALIBRATION_POINTS] = {{100, 100}, {900, 100}, {1700, 100}, {}};
    expect_judgement(judge_touch(SCREEN_1024, in_line, 3, {100, 700}, DefaultConfigData),
                     {TouchVerdict::off_rectangle, -1, -1, -1});
}

TEST(JudgeTouch, PanelsRotatedOrSkewedFormTheRectangle)
{
    const Panel panels[] = {
        {0, 0, 4, 5, 100, 200},  {1, 0, 4, 5, 300, 100}, {2, 0, -4, 5, 4500, 200},       {3, 0, 4, -5, 300, 4200},
        {-3, 0, 4, 5, 300, 500}, {0, 3, 4, 5, 100, 100}, {2, 2, -3.5, -4.5, 4000, 4000}, {0, 0, 0.7, 1.1, 200, 215},
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE("rotated " + std::to_string(panel.deg) + ", skewed " + std::to_string(panel.skew_deg));
        Point r[CALIBRATION_POINTS];
        readings_of(panel, r);
        for (int n = 0; n < CALIBRATION_POINTS; ++n) {
            TouchJudgement j = judge_touch(SCREEN_1024, r, n, r[n], DefaultConfigData);
            EXPECT_EQ(static_cast<int>(j.verdict), static_cast<int>(TouchVerdict::taken)) << "touch " << n;
            EXPECT_LE(j.pixels, 1) << "touch " << n;
        }
    }
}

TEST(JudgeTouch, ASecondRefusalOfTheShapeStartsAgain)
{
    struct Case {
        int n;
        TouchVerdict verdict;
        int shape_refusals;
        int next;
    };
    const Case cases[] = {
        {1, TouchVerdict::repeated, 1, 1},      {1, TouchVerdict::repeated, 5, 1},
        {3, TouchVerdict::repeated, 2, 3},      {2, TouchVerdict::in_line, 1, 2},
        {2, TouchVerdict::in_line, 2, 0},       {3, TouchVerdict::off_rectangle, 1, 3},
        {3, TouchVerdict::off_rectangle, 2, 0}, {3, TouchVerdict::off_rectangle, 3, 0},
        {2, TouchVerdict::wrong_side, 1, 2},    {2, TouchVerdict::wrong_side, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(target_after_refusal(c.n, c.verdict, c.shape_refusals), c.next)
            << "target " << c.n << ", " << c.shape_refusals << " of the shape";
}

TEST(CalibrationCountdown, TwentySecondsTheLastFiveCounted)
{
    struct Case {
        int64_t idle_ms;
        Countdown expected;
    };
    // wait_ms is the time until the display next changes: up to 15 s nothing is shown, then it
    // ticks once a second. At 15001 ms, 4999 remain, which rounds up to 5 seconds with 999 ms
    // until the 4. A negative idle time counts as zero, so the wait never exceeds 15000.
    const Case cases[] = {
        {-5, {false, 0, 15000}},   {0, {false, 0, 15000}},   {14999, {false, 0, 1}},
        {15000, {false, 5, 1000}}, {15001, {false, 5, 999}}, {16000, {false, 4, 1000}},
        {19999, {false, 1, 1}},    {20000, {true, 0, 0}},    {3600000, {true, 0, 0}},
    };
    for (const Case& c : cases) {
        Countdown got = calibration_countdown(c.idle_ms);
        EXPECT_EQ(got.expired, c.expected.expired) << c.idle_ms;
        EXPECT_EQ(got.seconds, c.expected.seconds) << c.idle_ms;
        EXPECT_EQ(got.wait_ms, c.expected.wait_ms) << c.idle_ms;
    }
}

// ---- the affine fit ---------------------------------------------------------

// Largest distance, over a 5 x 5 grid of the screen, between a point and
// where the calibration from the panel's four readings maps its reading.
double largest_error(const Panel& panel, const ConfigData& cal, const TouchMapData& map)
{
    double worst = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            // The grid runs from 20 to 1003 across and 20 to 747 down, 20 pixels inside each edge.
            // It therefore reaches beyond the targets, where errors of the calibration are
            // extrapolated and largest.
            const double px = 20 + i * (1024 - 41) / 4.0, py = 20 + j * (768 - 41) / 4.0;
            const Point r = panel.raw(px, py);
            auto got = map_touch(cal, map, r.x, r.y, {0, 0, 1024, 768});
            // A touch that maps to nothing fails the test here; it adds nothing to the distance,
            // so the returned value alone would not show it.
            EXPECT_TRUE(got);
            if (got)
                worst = std::max(worst, std::hypot(got->x - px, got->y - py));
        }
    return worst;
}

TEST(AffineFit, RotatedAndSkewedPanelsMapOntoTheScreen)
{
    struct Case {
        Panel panel;
        bool transform;         // kept beside the six fields
        double old_model_over;  // the six fields alone are off by more than this
    };
    // A negative last value means the old model is not checked. One degree of rotation already
    // shifts a grid corner by about 8.6 pixels along Y (492 * sin 1) and 6.3 along X, some 11
    // together, which averaged edges cannot express.
    const Case cases[] = {
        {{0, 0, 4, 5, 100, 200}, false, -1},       {{0, 0, -4, -5, 4200, 4000}, false, -1},
        {{1, 0, 4, 5, 300, 100}, true, 8},         {{2, 0, -4, 5, 4500, 200}, true, 16},
        {{3, 0, 4, -5, 300, 4200}, true, 25},      {{0, 3, 4, 5, 100, 100}, true, 15},
        {{-2, 1.5, 3.5, 4.5, 900, 800}, true, 15}, {{0, 0, 0.7, 1.1, 200, 215}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rotated " + std::to_string(c.panel.deg) + ", skewed " + std::to_string(c.panel.skew_deg));
        Point r[CALIBRATION_POINTS];
        readings_of(c.panel, r);
        // Two copies of the same defaults: cal goes through the full calibration, old through the
        // six-field calculation alone, so any difference between them comes from the fit.
        ConfigData cal = DefaultConfigData, old = DefaultConfigData;
        TouchMapData map;
        // Set beforehand to prove that storing a result leaves the chosen monitor's name alone.
        map.Monitor = "R";
        calibration_results(r, 1024, 768, &cal, &map);
        calc_calibration(r, &old);
        EXPECT_EQ(vlxtest::config_text(cal), vlxtest::config_text(old)) << "the six fields as they have always been";
        EXPECT_EQ(map.Has_Transform, c.transform);
        EXPECT_EQ(map.Monitor, "R");
        EXPECT_EQ(transform_applies(map, cal), c.transform);
        EXPECT_LE(largest_error(c.panel, cal, map), 1.0);
        if (c.old_model_over >= 0) {
            // An empty map carries no transform, so the same six fields are used by themselves.
            EXPECT_GT(largest_error(c.panel, cal, TouchMapData{}), c.old_model_over);
        }
        if (!c.transform) {
            // then the result is the six fields exactly: no transform to differ
            EXPECT_EQ(map.Transform, TouchTransform{});
        }
    }
}

TEST(AffineFit, TheTransformIsTheLeastSquaresFit)
{
    // An axis-aligned panel whose fourth reading is 40 raw units off: the
    // fit spreads the error over the four targets, a quarter at each.
    const Point r[CALIBRATION_POINTS] = {{100, 100}, {924, 100}, {924, 668}, {140, 668}};
    TouchTransform t;
    ASSERT_TRUE(fit_touch_transform(r, &t));
    // Raw units equal pixels here, so the 40 units are 40 pixels. An affine map has three free
    // values per axis against four targets, which leaves one pattern of error, alternating in sign
    // from corner to corner. It comes to about 9.99 at the first two targets and 10.50 at the last
    // two, so the tolerance of 0.5 is only just enough.
    for (int i = 0; i < CALIBRATION_POINTS; ++i) {
        double x, y;
        transform_point(t, r[i].x, r[i].y, {0, 0, 1024, 768}, &x, &y);
        EXPECT_NEAR(std::hypot(x - TARGETS_1024[i].x, y - TARGETS_1024[i].y), 10.0, 0.5) << "target " << i;
    }
}

TEST(AffineFit, ReadingsInOneLineFitNothing)
{
    // Points on one line say nothing about the direction across it, so no single map fits best.
    // The cases are one point four times, a diagonal, a level line, and a diagonal between the
    // extremes of int32_t, where the products must not overflow into a false answer.
    const Readings cases[] = {
        {{{500, 500}, {500, 500}, {500, 500}, {500, 500}}},
        {{{100, 100}, {200, 200}, {300, 300}, {400, 400}}},
        {{{100, 700}, {900, 700}, {900, 700}, {100, 700}}},
        {{{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}}},
    };
    for (const Readings& c : cases) {
        TouchTransform t;
        EXPECT_FALSE(fit_touch_transform(c.p, &t));
        ConfigData cal = DefaultConfigData;
        TouchMapData map;
        // The full calibration must accept such readings too and leave the map without a
        // transform, so that only the six fields count.
        calibration_results(c.p, 1024, 768, &cal, &map);
        EXPECT_FALSE(map.Has_Transform);
    }
}

}  // namespace
