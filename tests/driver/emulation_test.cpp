// The button emulation as a state machine: a table of touches per mode, one
// for the one-shot right button, one for calibration mode. Actions read as
// "M x,y" motion, "P b"/"R b" press/release, "W x,y,down,button" a write
// ("W -,-,..." leaves the position, "+clear" clears Right_Button_Once,
// "+cal" the lift of a calibration touch),
// "!" the warning about a calibration that gives no position.
#include "emulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Raw readings equal pixels: the limits sit on the targets of 1024 x 768.
EmulationContext context(int32_t mode, int32_t right_once = 0, bool calibrating = false)
{
    EmulationContext c;
    c.settings.MinimumX = 100, c.settings.MaximumX = 924, c.settings.Xaxis = 0;
    c.settings.MinimumY = 100, c.settings.MaximumY = 668, c.settings.Yaxis = 0;
    c.settings.Button_Emulation = mode;
    c.settings.Right_Button_Once = right_once;
    c.settings.Calibration_Mode = calibrating ? 1 : 0;
    c.calibration_live = calibrating;
    c.width = 1024, c.height = 768;
    c.jitter = 4;
    return c;
}

std::string describe(const std::vector<Action>& acts)
{
    std::string s;
    for (const Action& a : acts) {
        if (!s.empty())
            s += " ";
        switch (a.kind) {
        case Action::write:
            s += "W " +
                 (a.update.has_position ? std::to_string(a.update.x) + "," + std::to_string(a.update.y)
                                        : std::string("-,-")) +
                 "," + std::to_string(a.update.down_up) + "," + std::to_string(a.update.button) +
                 (a.update.clear_right_once ? "+clear" : "") + (a.update.calibration_lift ? "+cal" : "");
            break;
        case Action::motion: s += "M " + std::to_string(a.x) + "," + std::to_string(a.y); break;
        case Action::press: s += "P " + std::to_string(a.button); break;
        case Action::release: s += "R " + std::to_string(a.button); break;
        case Action::warn_degenerate: s += "!"; break;
        }
    }
    return s;
}

struct Step {
    RawSample sample;
    const char* actions;
};
struct Gesture {
    const char* what;
    std::vector<Step> steps;
};

RawSample down(int x, int y)
{
    return {true, x, y};
}
RawSample up(int x = 0, int y = 0)
{
    return {false, x, y};
}

void run_table(const EmulationContext& ctx, const std::vector<Gesture>& table)
{
    for (const Gesture& g : table) {
        Emulation e;
        for (size_t i = 0; i < g.steps.size(); ++i)
            EXPECT_EQ(describe(e.feed(g.steps[i].sample, ctx)), g.steps[i].actions) << g.what << ", step " << i;
    }
}

TEST(Emulation, NotUseMovesOnly)
{
    run_table(context(NOT_USE),
              {
                  {"tap", {{down(300, 200), "M 300,200 W 300,200,1,1"}, {up(300, 200), "W 300,200,0,1"}}},
                  {"drag",
                   {{down(300, 200), "M 300,200 W 300,200,1,1"},
                    {down(310, 200), "M 310,200 W 310,200,1,1"},
                    {down(310, 260), "M 310,260 W 310,260,1,1"},
                    {up(310, 260), "W 310,260,0,1"}}},
                  {"jitter below the threshold is no move",
                   {{down(300, 200), "M 300,200 W 300,200,1,1"},
                    {down(303, 197), ""},
                    {down(300, 200), ""},
                    {down(304, 200), "M 304,200 W 304,200,1,1"},
                    {up(380, 380), "W 304,200,0,1"}}},
                  {"a lift with nothing down, twice", {{up(1, 1), ""}, {up(1, 1), ""}}},
                  {"a lift reports where the touch was, not the lift packet's reading",
                   {{down(500, 500), "M 500,500 W 500,500,1,1"}, {up(0, 0), "W 500,500,0,1"}}},
              });
}

TEST(Emulation, ClickOnTouchDrags)
{
    run_table(context(CLICK_ON_TOUCH),
              {
                  {"tap", {{down(300, 200), "M 300,200 P 1 W 300,200,1,1"}, {up(), "M 300,200 R 1 W 300,200,0,1"}}},
                  {"drag",
                   {{down(300, 200), "M 300,200 P 1 W 300,200,1,1"},
                    {down(400, 300), "M 400,300 W 400,300,1,1"},
                    {up(), "M 400,300 R 1 W 400,300,0,1"}}},
                  {"double tap: the second tap clicks where the first did",
                   {{down(300, 200), "M 300,200 P 1 W 300,200,1,1"},
                    {up(), "M 300,200 R 1 W 300,200,0,1"},
                    {down(302, 201), "M 300,200 P 1 W 300,200,1,1"},
                    {up(), "M 300,200 R 1 W 300,200,0,1"}}},
              });
}

// The second tap of a double tap (within DoubleClick_Speed and
// DoubleClick_Area of the first, 300 ms and 30 px here) clicks at the
// first tap's point while it stays in that area; anything else clicks
// where it is.
TEST(Emulation, TheSecondTapOfADoubleTapClicksAtTheFirstOnesPoint)
{
    struct Timed {
        int64_t ms;
        RawSample sample;
        const char* actions;
    };
    struct Case {
        const char* what;
        int32_t mode;
        std::vector<Timed> steps;
    };
    const Case cases[] = {
        {"click on release, 30 px and 300 ms away: at one point",
         CLICK_ON_RELEASE,
         {{0, down(300, 200), "M 300,200 W 300,200,1,1"},
          {50, up(), "M 300,200 P 1 R 1 W 300,200,0,1"},
          {300, down(330, 170), "M 300,200 W 300,200,1,1"},
          {350, down(310, 210), ""},
          {360, up(), "M 300,200 P 1 R 1 W 300,200,0,1"}}},
        {"a third tap is a tap of its own",
         CLICK_ON_TOUCH,
         {{0, down(300, 200), "M 300,200 P 1 W 300,200,1,1"},
          {50, up(), "M 300,200 R 1 W 300,200,0,1"},
          {100, down(305, 200), "M 300,200 P 1 W 300,200,1,1"},
          {150, up(), "M 300,200 R 1 W 300,200,0,1"},
          {200, down(310, 200), "M 310,200 P 1 W 310,200,1,1"}}},
        {"31 px away",
         CLICK_ON_RELEASE,
         {{0, down(300, 200), "M 300,200 W 300,200,1,1"},
          {50, up(), "M 300,200 P 1 R 1 W 300,200,0,1"},
          {100, down(331, 200), "M 331,200 W 331,200,1,1"}}},
        {"301 ms after the first touch",
         CLICK_ON_RELEASE,
         {{0, down(300, 200), "M 300,200 W 300,200,1,1"},
          {50, up(), "M 300,200 P 1 R 1 W 300,200,0,1"},
          {301, down(305, 200), "M 305,200 W 305,200,1,1"}}},
        {"the first touch was a drag",
         CLICK_ON_RELEASE,
         {{0, down(300, 200), "M 300,200 W 300,200,1,1"},
          {20, down(320, 200), "M 320,200 W 320,200,1,1"},
          {50, up(), "M 320,200 P 1 R 1 W 320,200,0,1"},
          {100, down(322, 200), "M 322,200 W 322,200,1,1"}}},
        {"the second touch leaves the area: a drag from the first point",
         CLICK_ON_TOUCH,
         {{0, down(300, 200), "M 300,200 P 1 W 300,200,1,1"},
          {50, up(), "M 300,200 R 1 W 300,200,0,1"},
          {100, down(305, 200), "M 300,200 P 1 W 300,200,1,1"},
          {150, down(340, 200), "M 340,200 W 340,200,1,1"},
          {200, up(), "M 340,200 R 1 W 340,200,0,1"}}},
        {"not use clicks nothing, and the monitor replays at the first point",
         NOT_USE,
         {{0, down(300, 200), "M 300,200 W 300,200,1,1"},
          {50, up(), "W 300,200,0,1"},
          {100, down(305, 200), "M 305,200 W 305,200,1,1"}}},
    };
    for (const Case& c : cases) {
        EmulationContext ctx = context(c.mode);
        Emulation e;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            ctx.now_ms = c.steps[i].ms;
            EXPECT_EQ(describe(e.feed(c.steps[i].sample, ctx)), c.steps[i].actions) << c.what << ", step " << i;
        }
    }
}

TEST(Emulation, ClickOnReleaseClicksAtTheLiftPoint)
{
    run_table(context(CLICK_ON_RELEASE),
              {
                  {"tap", {{down(300, 200), "M 300,200 W 300,200,1,1"}, {up(), "M 300,200 P 1 R 1 W 300,200,0,1"}}},
                  {"drag",
                   {{down(300, 200), "M 300,200 W 300,200,1,1"},
                    {down(600, 400), "M 600,400 W 600,400,1,1"},
                    {up(), "M 600,400 P 1 R 1 W 600,400,0,1"}}},
              });
}

// Beside libinput the file gets the place where libinput puts the touch
// under the device's matrix, rotation terms included, on the whole X
// screen: not the driver's own mapping, and not clamped to the touch
// screen's monitor, so that the tone and the double tap follow the pointer.
TEST(Emulation, BesideLibinputTheFileFollowsLibinputsFullMatrix)
{
    constexpr AxisRange AXIS{0, 4095};
    EmulationContext c = context(NOT_USE);
    c.left = 1024, c.top = 0, c.width = 1024, c.height = 768;  // the monitor R of a 2048 x 768 screen
    c.map.Monitor = "R";
    c.map.Has_Transform = true;
    c.map.Transform = {2.4e-4, -8e-6, -0.05, 9e-6, 3.2e-4, -0.12};  // a panel turned a little
    touch_map_limits_of(c.settings, c.map.Limits);
    const auto on_right = calibration_matrix(c.settings, c.map, AXIS, AXIS, {1024, 0, 1024, 768}, 2048, 768);
    ASSERT_TRUE(on_right);
    const CalibrationMatrix matrices[] = {*on_right, CalibrationMatrix{}};  // made for it, and none
    for (const CalibrationMatrix& m : matrices)
        for (auto [rx, ry] : {std::pair{300, 500}, std::pair{2000, 1800}, std::pair{3900, 3100}}) {
            c.libinput = LibinputMapping{m, AXIS, AXIS, 2048, 768};
            const ScreenPoint li = libinput_point(m, AXIS, AXIS, rx, ry, 2048, 768);
            Emulation e;
            const std::vector<Action> acts = e.feed(down(rx, ry), c);
            ASSERT_EQ(acts.size(), 2u) << describe(acts);
            EXPECT_EQ(acts[1].update.x, li.x) << matrix_text(m);
            EXPECT_EQ(acts[1].update.y, li.y) << matrix_text(m);
            // under the matrix made for it, that is where the driver maps it
            if (&m == &matrices[0]) {
                const Pixel own = *map_touch(c.settings, c.map, rx, ry, {1024, 0, 1024, 768});
                EXPECT_LE(std::abs(li.x - own.x), 1);
                EXPECT_LE(std::abs(li.y - own.y), 1);
            }
        }
}

TEST(Emulation, OtherModeValuesAreNotUse)
{
    run_table(context(7), {{"tap", {{down(300, 200), "M 300,200 W 300,200,1,1"}, {up(), "W 300,200,0,1"}}}});
}

TEST(Emulation, RightButtonOnceIsTheNextTouchAndIsClearedWithItsClick)
{
    struct Case {
        int32_t mode;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {CLICK_ON_TOUCH,
         {{down(300, 200), "M 300,200 P 3 W 300,200,1,3"}, {up(), "M 300,200 R 3 W 300,200,0,3+clear"}}},
        {CLICK_ON_RELEASE,
         {{down(300, 200), "M 300,200 W 300,200,1,3"}, {up(), "M 300,200 P 3 R 3 W 300,200,0,3+clear"}}},
    };
    for (const Case& c : cases) {
        EmulationContext ctx = context(c.mode, 1);
        Emulation e;
        for (const Step& s : c.steps)
            EXPECT_EQ(describe(e.feed(s.sample, ctx)), s.actions) << "mode " << c.mode;
        // the file now says 0, and the next touch is a left one
        ctx.settings.Right_Button_Once = 0;
        EXPECT_NE(describe(e.feed(down(300, 200), ctx)).find(",1,1"), std::string::npos) << "mode " << c.mode;
    }

    // The button is fixed when the touch begins: arming it mid-touch counts for the next one.
    EmulationContext ctx = context(CLICK_ON_TOUCH);
    Emulation e;
    EXPECT_EQ(describe(e.feed(down(300, 200), ctx)), "M 300,200 P 1 W 300,200,1,1");
    ctx.settings.Right_Button_Once = 1;
    EXPECT_EQ(describe(e.feed(up(), ctx)), "M 300,200 R 1 W 300,200,0,1");
    EXPECT_EQ(describe(e.feed(down(300, 200), ctx)), "M 300,200 P 3 W 300,200,1,3");

    // A touch that clicks nothing (Not Use, or another value) is a left one
    // and leaves the right button armed for the next touch that clicks.
    for (int32_t none : {int32_t(NOT_USE), 7}) {
        EmulationContext armed = context(none, 1);
        Emulation n;
        EXPECT_EQ(describe(n.feed(down(300, 200), armed)), "M 300,200 W 300,200,1,1") << "mode " << none;
        EXPECT_EQ(describe(n.feed(up(), armed)), "W 300,200,0,1") << "mode " << none;
        armed.settings.Button_Emulation = CLICK_ON_RELEASE;
        EXPECT_EQ(describe(n.feed(down(310, 200), armed)), "M 310,200 W 310,200,1,3");
        EXPECT_EQ(describe(n.feed(up(), armed)), "M 310,200 P 3 R 3 W 310,200,0,3+clear");
    }

    // A touch cut short before its click keeps the right button armed.
    Emulation r;
    EmulationContext rel = context(CLICK_ON_RELEASE, 1);
    r.feed(down(300, 200), rel);
    EXPECT_EQ(describe(r.abort()), "W 300,200,0,3");
}

TEST(Emulation, CalibrationWritesTheRawReadingThenReleasesAtTheOrigin)
{
    run_table(
        context(CLICK_ON_TOUCH, 1, true),
        {
            {"touch: raw reading first, then the release at (0, 0); moves and the lift click nothing",
             {{down(805, 245), "W 805,245,1,1 M 0,0 P 1 R 1"}, {down(900, 300), ""}, {up(), "W 805,245,0,1+cal"}}},
            {"raw readings outside the screen are written as they are",
             {{down(5000, -3), "W 5000,-3,1,1 M 0,0 P 1 R 1"}, {up(), "W 5000,-3,0,1+cal"}}},
        });
    // Calibration_Mode 1 without a live calibration is an ordinary touch.
    EmulationContext stale = context(CLICK_ON_TOUCH);
    stale.settings.Calibration_Mode = 1;
    run_table(stale, {{"stale", {{down(300, 200), "M 300,200 P 1 W 300,200,1,1"}}}});
}

TEST(Emulation, EqualLimitsLeaveThePointerAndWarnOnce)
{
    EmulationContext ctx = context(CLICK_ON_TOUCH);
    ctx.settings.MaximumX = ctx.settings.MinimumX = 500;
    Emulation e;
    EXPECT_EQ(describe(e.feed(down(300, 200), ctx)), "! W -,-,1,1");
    EXPECT_EQ(describe(e.feed(down(400, 200), ctx)), "");
    EXPECT_EQ(describe(e.feed(up(), ctx)), "W -,-,0,1");
    EXPECT_EQ(describe(e.feed(down(300, 200), ctx)), "W -,-,1,1") << "said once";
    EXPECT_EQ(describe(e.feed(up(), ctx)), "W -,-,0,1");
    // calibrated again, then broken again: said again
    EmulationContext good = context(CLICK_ON_TOUCH);
    e.feed(down(300, 200), good);
    e.feed(up(), good);
    EXPECT_EQ(describe(e.feed(down(300, 200), ctx)), "! W -,-,1,1");
}

TEST(Emulation, AbortLiftsATouchWithoutAClick)
{
    struct Case {
        int32_t mode;
        const char* abort;
    };
    const Case cases[] = {
        {NOT_USE, "W 300,200,0,1"},
        {CLICK_ON_TOUCH, "M 300,200 R 1 W 300,200,0,1"},
        {CLICK_ON_RELEASE, "W 300,200,0,1"},
    };
    for (const Case& c : cases) {
        Emulation e;
        e.feed(down(300, 200), context(c.mode));
        EXPECT_EQ(describe(e.abort()), c.abort) << "mode " << c.mode;
        EXPECT_EQ(describe(e.abort()), "") << "twice";
        EXPECT_FALSE(e.touched());
    }
}

TEST(Emulation, FileUpdateChangesOnlyItsFields)
{
    ConfigData d = DefaultConfigData;
    d.Right_Button_Once = 1, d.Sound = 1, d.x = 7, d.y = 8;
    FileUpdate{false, 0, 0, 1, 3, false}.apply(d);
    EXPECT_EQ(d.x, 7);
    EXPECT_EQ(d.down_up, 1);
    EXPECT_EQ(d.button, 3);
    EXPECT_EQ(d.Right_Button_Once, 1);
    FileUpdate{true, 10, 20, 0, 3, true}.apply(d);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 20);
    EXPECT_EQ(d.Right_Button_Once, 0);
    EXPECT_EQ(d.Sound, 1);
    // a calibration touch's lift keeps its raw reading only while the file
    // is in calibration mode
    d.Calibration_Mode = 1;
    FileUpdate{true, 805, 245, 0, 1, false, true}.apply(d);
    EXPECT_EQ(d.x, 805);
    EXPECT_EQ(d.y, 245);
    d.Calibration_Mode = 0;
    FileUpdate{true, 805, 245, 0, 1, false, true}.apply(d);
    EXPECT_EQ(d.x, -1);
    EXPECT_EQ(d.y, -1);
    EXPECT_EQ(d.down_up, 0);
}

// The touches kept while the file is locked are written as one: the same
// record as the writes one after another, on records in and out of
// calibration mode and with the one-shot right button armed or not.
TEST(Emulation, AMergedUpdateWritesWhatBothInTurnWould)
{
    const FileUpdate updates[] = {
        {true, 10, 20, 1, 1, false},          // a touch
        {false, 0, 0, 1, 3, false},           // no position
        {true, 30, 40, 0, 3, true},           // a right button's lift
        {true, 805, 245, 0, 1, false, true},  // a calibration touch's lift
        {false, 0, 0, 0, 1, true},
    };
    for (int calibrating : {0, 1})
        for (int right_once : {0, 1})
            for (const FileUpdate& a : updates)
                for (const FileUpdate& b : updates) {
                    ConfigData base = DefaultConfigData;
                    base.x = 7, base.y = 8, base.Sound = 1;
                    base.Calibration_Mode = calibrating, base.Right_Button_Once = right_once;
                    ConfigData in_turn = base, at_once = base;
                    a.apply(in_turn);
                    b.apply(in_turn);
                    merged(a, b).apply(at_once);
                    EXPECT_EQ(std::memcmp(&in_turn, &at_once, sizeof in_turn), 0)
                        << "calibrating " << calibrating << " right once " << right_once << ": " << at_once.x << ","
                        << at_once.y << " down " << at_once.down_up << " button " << at_once.button;
                }
}

}  // namespace
