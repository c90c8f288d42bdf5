// The size and place of the settings window for a work area and a frame:
// plain maths, no display.
#include "testsupport.h"

#include "window_fit.h"

namespace {

// Each row gives the outer frame's position but the window's own size without the frame, so the
// frame's borders come off the area before the size is cut and again when the remaining room is
// halved.
TEST(WindowFit, NaturalSizeWhereItFitsCutToTheAreaWhereNotCentredAlways)
{
    struct Row {
        const char* what;
        FitRect area;
        int natural_w, natural_h, min_w, min_h;
        FitFrame frame;
        WindowFit want;
    };
    // In titled the first two numbers take 4 pixels from the width, the last two 30 from the
    // height.
    const FitFrame none{0, 0, 0, 0}, titled{2, 2, 27, 3};
    // Worked from the second row: 1280 - 335 - 4 leaves 941, half is 470; 800 - 513 - 30 leaves
    // 257, half is 128. With the minimum of 320x260 the room is negative, and the position stays
    // at the area's origin.
    const Row rows[] = {
        {"fits: natural, centred", {0, 0, 1280, 800}, 335, 513, 300, 200, none, {472, 143, 335, 513}},
        {"frame counted in the centring", {0, 0, 1280, 800}, 335, 513, 300, 200, titled, {470, 128, 335, 513}},
        {"too tall: cut to the area less the frame", {0, 0, 800, 480}, 335, 513, 300, 200, titled, {230, 0, 335, 450}},
        {"too wide and too tall", {0, 0, 300, 240}, 335, 513, 200, 150, none, {0, 0, 300, 240}},
        {"never below the minimum: top-left kept in the area",
         {0, 0, 300, 240},
         335,
         513,
         320,
         260,
         titled,
         {0, 0, 320, 260}},
        {"work area off the origin (a panel, a second monitor)",
         {1024, 30, 800, 450},
         335,
         513,
         300,
         200,
         titled,
         {1254, 30, 335, 420}},
        {"odd room rounds down", {0, 0, 101, 101}, 50, 50, 10, 10, none, {25, 25, 50, 50}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        WindowFit got = fit_window(r.area, r.natural_w, r.natural_h, r.min_w, r.min_h, r.frame);
        EXPECT_EQ(got.frame_x, r.want.frame_x);
        EXPECT_EQ(got.frame_y, r.want.frame_y);
        EXPECT_EQ(got.width, r.want.width);
        EXPECT_EQ(got.height, r.want.height);
    }
}

TEST(WindowFit, FrameFitsOnlyWhollyInsideAndCentred)
{
    struct Row {
        const char* what;
        FitRect area, frame;
        bool fits;
    };
    // The slack row sits at 232 where exact centring gives 230, just within the 2 pixels passed
    // below. The row with bottom at 11 + 480 = 491 fails against a height of 480.
    const Row rows[] = {
        {"centred", {0, 0, 800, 480}, {230, 0, 339, 480}, true},
        {"within the slack", {0, 0, 800, 480}, {232, 10, 339, 458}, true},
        {"off centre", {0, 0, 800, 480}, {0, 0, 339, 480}, false},
        {"title bar above the screen", {0, 0, 800, 480}, {230, -288, 339, 800}, false},
        {"bottom below the screen", {0, 0, 800, 480}, {230, 11, 339, 480}, false},
        {"larger than the area", {0, 0, 300, 240}, {0, 0, 320, 260}, false},
        {"centred in an area off the origin", {1024, 30, 800, 450}, {1254, 30, 339, 450}, true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(frame_fits(r.area, r.frame, 2), r.fits) << r.what;
}

}  // namespace
