// Raw readings to pixels: the limits land on the calibration targets, the
// line goes on beyond them and is clamped to the screen.
#include "mapping.h"

#include <gtest/gtest.h>

namespace {

// The arguments go maximum before minimum and X before Y, so cal(900, 100, 700, 100, 0, 0) means
// raw X from 100 to 900 and raw Y from 100 to 700. Fields not set here keep their defaults.
ConfigData cal(int32_t maxx, int32_t minx, int32_t maxy, int32_t miny, int32_t xaxis, int32_t yaxis)
{
    ConfigData d = DefaultConfigData;
    d.MaximumX = maxx, d.MinimumX = minx, d.MaximumY = maxy, d.MinimumY = miny;
    d.Xaxis = xaxis, d.Yaxis = yaxis;
    return d;
}

TEST(Mapping, Table)
{
    // On 1024 x 768 the targets lie 100 pixels in from the edges, so X covers 824 pixels in 800
    // raw steps: raw 50 gives 100 - 50 * 824 / 800 = 48.5, rounded to 49. Y covers 568 pixels in
    // 600 steps: raw 25 gives 100 - 75 * 568 / 600 = 29.
    const ConfigData rising = cal(900, 100, 700, 100, 0, 0);   // raw grows left to right, top to bottom
    const ConfigData falling = cal(900, 100, 700, 100, 1, 1);  // raw falls left to right, top to bottom
    const ConfigData defaults = DefaultConfigData;             // Xaxis 1, Yaxis 0
    struct Case {
        const char* what;
        ConfigData c;
        int32_t rx, ry, w, h;
        std::optional<Pixel> expected;
    };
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
        // Reading an empty optional is undefined, so the pixels are compared when both sides have
        // one; a difference in presence is already reported by the check above.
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
    // MinimumX is 900 here, and with Xaxis 0 the minimum reading belongs to the left target, so
    // raw 900 gives pixel 100 although it is the larger reading. The span 100 - 900 is negative
    // and has to stay signed for this to work.
    EXPECT_EQ(*got, (Pixel{100, 100}));
}

}  // namespace
