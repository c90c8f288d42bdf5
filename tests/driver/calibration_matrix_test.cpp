// The libinput calibration matrix from the six calibration fields: under
// it, libinput puts a touch where the driver's own mapping does.
#include "calibration_matrix.h"
#include "mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The maximum comes before the minimum on each axis, which is easy to swap by mistake. The fields
// not named here keep their defaults.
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
    // The rows vary what the formula depends on: the direction of each axis, the size of the
    // screen, and an axis whose minimum is not 0 and has to be subtracted before scaling.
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
        // m[1] and m[3] carry the other axis into X and Y. The six fields describe no rotation or
        // skew, so both must be exactly 0.
        EXPECT_EQ(m->m[1], 0);
        EXPECT_EQ(m->m[3], 0);
        // The ends of the device's range lie outside the limits in most rows, so the mapping is
        // also compared beyond the targets and where it is clamped to the screen.
        for (int32_t rx : {c.x.min, c.cal.MinimumX, (c.cal.MinimumX + c.cal.MaximumX) / 2, c.cal.MaximumX, c.x.max})
            for (int32_t ry : {c.y.min, c.cal.MinimumY, c.cal.MaximumY, c.y.max}) {
                const Pixel want = *map_raw(c.cal, rx, ry, c.w, c.h);
                const ScreenPoint got = libinput_point(*m, c.x, c.y, rx, ry, c.w, c.h);
                // One pixel of difference is allowed because the two round differently: 499.6
                // becomes 499 for libinput and 500 for the driver.
                EXPECT_LE(std::abs(got.x - want.x), 1) << rx << "," << ry;
                EXPECT_LE(std::abs(got.y - want.y), 1) << rx << "," << ry;
            }
        // the targets themselves, 100 pixels in
        const int32_t left = c.cal.Xaxis == 1 ? c.cal.MaximumX : c.cal.MinimumX;
        const int32_t top = c.cal.Yaxis == 1 ? c.cal.MaximumY : c.cal.MinimumY;
        const ScreenPoint at = libinput_point(*m, c.x, c.y, left, top, c.w, c.h);
        EXPECT_NEAR(at.x, CALIBRATION_INSET, 1);
        EXPECT_NEAR(at.y, CALIBRATION_INSET, 1);
    }
}

TEST(CalibrationMatrix, DegenerateInputGivesNoMatrix)
{
    // The valid base: the calls that use it below spoil one argument each, so a refusal can be put
    // down to that argument.
    const ConfigData good = limits(3700, 400, 3500, 600, 0, 0);
    EXPECT_FALSE(calibration_matrix(limits(400, 400, 3500, 600, 0, 0), {0, 4095}, {0, 4095}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(limits(3700, 400, 600, 600, 0, 0), {0, 4095}, {0, 4095}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(good, {0, 0}, {0, 4095}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(good, {0, 4095}, {10, 5}, 1024, 768));
    EXPECT_FALSE(calibration_matrix(good, {0, 4095}, {0, 4095}, 0, 768));
    // A height of 200 less two insets of 100 leaves no distance between the targets, so there is
    // nothing to scale by.
    EXPECT_FALSE(calibration_matrix(good, {0, 4095}, {0, 4095}, 1024, 200));
}

TEST(CalibrationMatrix, PointAndTextAsLibinputHasThem)
{
    // seen under the real X server: matrix 0.5, the device's middle of
    // 0..4095 on 1024 x 768 at (255, 191); identity at the corners
    const CalibrationMatrix half{{0.5, 0, 0, 0, 0.5, 0}};
    // The reading is divided by 4096 and the result multiplied by the screen size less one, then
    // rounded down: 2048 / 4096 * 0.5 * 1023 = 255.75 gives 255, and with 767 it is 191.75, giving
    // 191.
    EXPECT_EQ(libinput_point(half, {0, 4095}, {0, 4095}, 2048, 2048, 1024, 768), (ScreenPoint{255, 191}));
    const CalibrationMatrix id;
    EXPECT_EQ(libinput_point(id, {0, 4095}, {0, 4095}, 0, 0, 1024, 768), (ScreenPoint{0, 0}));
    // The last reading does not reach the last pixel: 4095 / 4096 * 1023 is 1022.75, rounded down
    // to 1022.
    EXPECT_EQ(libinput_point(id, {0, 4095}, {0, 4095}, 4095, 4095, 1024, 768), (ScreenPoint{1022, 766}));
    // off the screen: clamped
    const CalibrationMatrix shifted{{1, 0, 0.5, 0, 1, -0.5}};
    // X comes to (4000 / 4096 + 0.5) * 1023, about 1510, and is held at 1023; Y is negative and is
    // held at 0.
    EXPECT_EQ(libinput_point(shifted, {0, 4095}, {0, 4095}, 4000, 100, 1024, 768), (ScreenPoint{1023, 0}));
    EXPECT_EQ(matrix_text(id), "1 0 0 0 1 0");
    EXPECT_EQ(matrix_text(CalibrationMatrix{{1.25, 0, -0.125, 0, -1, 1}}), "1.25 0 -0.125 0 -1 1");
}

}  // namespace
