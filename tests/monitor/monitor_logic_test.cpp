// The decision of one monitor cycle, without display or file: sequences of
// freshly loaded touch states at given times against the expected sample,
// tone and replay of each cycle.
#include "testsupport.h"

#include "monitor_logic.h"

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace {

// Splits microseconds into whole seconds and a remainder below 1000000: 1000900000 becomes 1000 s
// and 900000 us. The input must not be negative, since % would then leave a negative tv_usec.
timeval at(int64_t us)
{
    return timeval{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
}

// The default area of 30 pixels and speed of 300 ms are what the scenarios' limits are built on: a
// tap 31 pixels off or 301 ms late is meant to fail. Changing a default here shifts the expected
// result of every scenario that calls settings() bare.
ConfigData settings(int32_t sound = 1, int32_t calibration = 0, int32_t area = 30, int32_t speed = 300)
{
    // Fields not named here keep the program's defaults; the touch state is filled in later, step
    // by step.
    ConfigData d = DefaultConfigData;
    d.Sound = sound;
    d.Calibration_Mode = calibration;
    d.DoubleClick_Area = area;
    d.DoubleClick_Speed = speed;
    return d;
}

// One state as the monitor would load it, with the outcome wanted from that cycle. An empty expect
// means that the cycle does nothing at all.
struct Step {
    int32_t x, y, down_up, button;
    // Counted from the base, not from the step before: steps at 20 * ms and 80 * ms lie 60 ms
    // apart.
    int64_t t_us;        // after the scenario's base time
    // Letters must stand in the order s, t, r, because run_scenario builds its string that way and
    // compares it whole; "rs" could never match.
    std::string expect;  // s: sample, t: tone, r: replay
};

// One gesture under one set of settings. As an aggregate it is filled by position, so a scenario
// that lists replays must also spell out base_us, even when it is the default.
struct Scenario {
    const char* name;
    ConfigData settings;
    std::vector<Step> steps;
    // A whole second, so steps less than 1000 ms on stay within it. A base of 1000900000 starts
    // 100 ms before the next second instead: a lift at 250 ms falls at 1001.15 s, and the 250 ms
    // must be computed across the boundary.
    int64_t base_us = 1000000000;  // 1000 s
    // where the replays must land: x, y, button of each, in order
    std::vector<std::array<int32_t, 3>> replays = {};
};

// Microseconds in one millisecond, the unit of t_us. It is 64-bit, so the products in the tables
// are too.
const int64_t ms = 1000;

// Time and distance are both judged from the first touch. The slow taps have gaps of 20, 260 and
// 21 ms, each under 300, yet fail because first touch to last lift is 301 ms. In the exact-area
// case the x values 130 and 70 are 60 apart but each only 30 from the first 100, so they pass.
// Speed 2000 pairs at any gap because Check_interval stops at 2000000 us, which equals 2000 *
// 1000; with 1999 the limit is 1999000 and the same gap fails.
const Scenario scenarios[] = {
    {"a change of button alone takes no sample",
     settings(),
     {{10, 10, 1, 1, 0, "s"}, {10, 10, 1, 3, 50 * ms, ""}, {10, 10, 0, 3, 90 * ms, "st"}}},
    {"equal samples count once",
     settings(),
     {{10, 10, 1, 1, 0, "s"}, {10, 10, 1, 1, 10 * ms, ""}, {10, 10, 0, 1, 20 * ms, "st"}, {10, 10, 0, 1, 30 * ms, ""}}},
    {"from the initial history (the plain polling loop's start), all zero is no change",
     settings(),
     {{0, 0, 0, 0, 0, ""}}},
    {"from the initial history, a lift with a position found first is a sample that rings",
     settings(),
     {{5, 6, 0, 1, 0, "st"}}},
    {"a lift at 0, 0 that differs only in down_up is a sample",
     settings(),
     {{0, 0, 1, 1, 0, "s"}, {0, 0, 0, 1, 10 * ms, "st"}}},
    {"no position (-1) written by another program: sample, no tone",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 10 * ms, "st"},
      {-1, -1, 0, 1, 2000 * ms, "s"},
      {-1, 50, 0, 1, 3000 * ms, "s"},
      {50, -1, 0, 1, 4000 * ms, "s"}}},
    {"Sound 2 gives no tone", settings(2), {{10, 10, 1, 1, 0, "s"}, {10, 10, 0, 1, 10 * ms, "s"}}},
    {"Sound 0 gives no tone", settings(0), {{10, 10, 1, 1, 0, "s"}, {10, 10, 0, 1, 10 * ms, "s"}}},
    {"calibration mode: no tone, the double tap still replays",
     settings(1, 1),
     {{400, 300, 1, 1, 0, "s"},
      {400, 300, 0, 1, 20 * ms, "s"},
      {400, 300, 1, 1, 80 * ms, "s"},
      {400, 300, 0, 1, 100 * ms, "sr"}},
     1000000000,
     {{400, 300, 1}}},
    {"double tap: the last lift rings, then replays at the first touch",
     settings(),
     {{100, 100, 1, 3, 0, "s"},
      {105, 98, 0, 3, 20 * ms, "st"},
      {103, 104, 1, 3, 80 * ms, "s"},
      {101, 101, 0, 3, 100 * ms, "str"}},
     1000000000,
     {{100, 100, 3}}},
    {"two taps with different buttons do not pair",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 3, 80 * ms, "s"},
      {100, 100, 0, 3, 100 * ms, "st"}}},
    {"a moved position while still touched breaks the pattern",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 60 * ms, "s"},
      {110, 100, 1, 1, 70 * ms, "s"},
      {110, 100, 0, 1, 90 * ms, "st"}}},
    {"slow taps do not pair",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 280 * ms, "s"},
      {100, 100, 0, 1, 301 * ms, "st"}}},
    {"a double tap across a second boundary is timed as one",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 250 * ms, "str"}},
     1000900000,
     {{100, 100, 1}}},
    {"a slow double tap across a second boundary fails",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 350 * ms, "st"}},
     1000900000},
    {"two seconds apart with speed 1999 never pair",
     settings(1, 0, 30, 1999),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 2500 * ms, "st"}}},
    {"two seconds apart with speed 2000 pair",
     settings(1, 0, 30, 2000),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 2500 * ms, "str"}},
     1000000000,
     {{100, 100, 1}}},
    {"any time apart with speed 2000 pairs",
     settings(1, 0, 30, 2000),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 90000 * ms, "str"}},
     1000000000,
     {{100, 100, 1}}},
    {"an interval of exactly the speed passes",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 300 * ms, "str"}},
     1000000000,
     {{100, 100, 1}}},
    {"an interval one microsecond over the speed fails",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 300 * ms + 1, "st"}}},
    {"a distance of exactly the area passes on each axis",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {130, 100, 0, 1, 20 * ms, "st"},
      {70, 130, 1, 1, 80 * ms, "s"},
      {100, 70, 0, 1, 100 * ms, "str"}},
     1000000000,
     {{100, 100, 1}}},
    {"taps one pixel wider than the area do not pair (x)",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {131, 100, 1, 1, 80 * ms, "s"},
      {131, 100, 0, 1, 100 * ms, "st"}}},
    {"taps one pixel wider than the area do not pair (y)",
     settings(),
     {{100, 100, 1, 1, 0, "s"},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 69, 0, 1, 100 * ms, "st"}}},
    {"three quick taps give one replay",
     settings(),
     {{50, 50, 1, 1, 0, "s"},
      {50, 50, 0, 1, 20 * ms, "st"},
      {50, 50, 1, 1, 80 * ms, "s"},
      {50, 50, 0, 1, 100 * ms, "str"},
      {50, 50, 1, 1, 160 * ms, "s"},
      {50, 50, 0, 1, 180 * ms, "st"}},
     1000000000,
     {{50, 50, 1}}},
    {"four quick taps give two replays",
     settings(),
     {{50, 50, 1, 1, 0, "s"},
      {50, 50, 0, 1, 20 * ms, "st"},
      {50, 50, 1, 1, 80 * ms, "s"},
      {50, 50, 0, 1, 100 * ms, "str"},
      {52, 50, 1, 1, 160 * ms, "s"},
      {52, 50, 0, 1, 180 * ms, "st"},
      {52, 50, 1, 1, 240 * ms, "s"},
      {52, 50, 0, 1, 260 * ms, "str"}},
     1000000000,
     {{50, 50, 1}, {52, 50, 1}}},
};

// The monitor's start: the first step is its first read, where the history
// starts (start_history); the later ones are cycles.
const Scenario startups[] = {
    {"a file of 0, 0, 0", settings(), {{0, 0, 0, 0, 0, ""}, {0, 0, 0, 0, 10 * ms, ""}}},
    {"a lift with a position, as the driver leaves every touch, rings nothing; the next tap does",
     settings(),
     {{5, 6, 0, 1, 0, ""}, {5, 6, 0, 1, 10 * ms, ""}, {5, 6, 1, 1, 500 * ms, "s"}, {5, 6, 0, 1, 520 * ms, "st"}}},
    {"no position", settings(), {{-1, -1, 0, 0, 0, ""}, {30, 40, 1, 1, 500 * ms, "s"}}},
    {"a touch held across the start rings at its lift", settings(), {{5, 6, 1, 1, 0, ""}, {5, 6, 0, 1, 10 * ms, "st"}}},
    {"a double tap right after the start-up lift pairs only with what follows",
     settings(),
     {{100, 100, 0, 1, 0, ""},
      {100, 100, 1, 1, 10 * ms, "s"},
      {100, 100, 0, 1, 30 * ms, "st"},
      {100, 100, 1, 1, 90 * ms, "s"},
      {100, 100, 0, 1, 110 * ms, "str"}},
     1000000000,
     {{100, 100, 1}}},
    {"a touch held across the start pairs with a quick tap after its lift",
     settings(),
     {{100, 100, 1, 1, 0, ""},
      {100, 100, 0, 1, 20 * ms, "st"},
      {100, 100, 1, 1, 80 * ms, "s"},
      {100, 100, 0, 1, 100 * ms, "str"}},
     1000000000,
     {{100, 100, 1}}},
};

// Plays the steps in order through one history, so each cycle's result depends on those before it.
// With from_start the first step only seeds the history through start_history; otherwise it is
// already a cycle against initial_history.
void run_scenario(const Scenario& sc, bool from_start)
{
    SCOPED_TRACE(sc.name);
    TouchHistory h = initial_history();
    size_t replay_no = 0;
    for (size_t i = 0; i < sc.steps.size(); ++i) {
        const Step& st = sc.steps[i];
        SCOPED_TRACE("cycle " + std::to_string(i));
        // Rebuilt for each step from the settings plus the step's touch state, as a fresh load of
        // the file would give it.
        ConfigData rec = sc.settings;
        rec.x = st.x;
        rec.y = st.y;
        rec.down_up = st.down_up;
        rec.button = st.button;
        // Stays untouched on the seeding step, so its string comes out empty; that is why each
        // first step in startups expects "".
        CycleAction a;
        if (i == 0 && from_start) {
            // The time is handed over as well, because a touch held across the start can be the
            // first of the four samples of a double tap and is then timed from here.
            h = start_history(rec, at(sc.base_us + st.t_us));
            EXPECT_EQ(h.x[3], st.x);
            EXPECT_EQ(h.down_up[3], st.down_up);
        } else {
            // The history is updated in place, and the next step relies on it.
            a = monitor_cycle(h, rec, at(sc.base_us + st.t_us));
        }
        std::string got = std::string(a.sample ? "s" : "") + (a.tone ? "t" : "") + (a.replay ? "r" : "");
        EXPECT_EQ(got, st.expect);
        if (a.replay) {
            // Guards the index below. On failure it leaves only this function, so the caller's
            // remaining scenarios still run.
            ASSERT_LT(replay_no, sc.replays.size());
            // The target is the first touch's point, not the last lift's: taps beginning at 100,
            // 100 and ending at 101, 101 must replay at 100, 100.
            std::array<int32_t, 3> where = {a.x, a.y, a.button};
            EXPECT_EQ(where, sc.replays[replay_no]);
            ++replay_no;
        }
        // the newest sample always stays for the next change test
        if (a.sample) {
            // Index 3 is the newest sample. This holds on a replaying cycle too, where the older
            // three are cleared.
            EXPECT_EQ(h.x[3], st.x);
            EXPECT_EQ(h.down_up[3], st.down_up);
            EXPECT_EQ(h.button[3], st.button);
        }
    }
    // Catches a table entry that lists more replays than its steps produced.
    EXPECT_EQ(replay_no, sc.replays.size());
}

TEST(MonitorCycle, Scenarios)
{
    for (const Scenario& sc : scenarios)
        run_scenario(sc, false);
}

TEST(MonitorCycle, TheFirstStateReadIsWhereTheHistoryStarts)
{
    for (const Scenario& sc : startups)
        run_scenario(sc, true);
}

// The live state is written by any member of the settings file's group:
// only the three pointer buttons are replayed. Any other button's double
// tap takes its samples and rings as usual, and leaves the history alone.
TEST(MonitorCycle, OnlyButtonsOneToThreeAreReplayed)
{
    // The value 257 has a low byte of 1 and would pass for button 1 if it were narrowed to a byte
    // before the range check.
    struct Row {
        int32_t button;
        bool replayed;
    } rows[] = {
        {1, true},  {2, true},   {3, true},    {0, false},   {4, false},         {5, false},
        {8, false}, {-1, false}, {256, false}, {257, false}, {INT32_MAX, false}, {INT32_MIN, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("button " + std::to_string(r.button));
        TouchHistory h = initial_history();
        const ConfigData base = settings();
        // Two complete taps, 100 ms from first touch to last lift, well inside the default 300 ms,
        // so the button alone decides the replay.
        const struct {
            int32_t down_up;
            int64_t t;
        } taps[] = {{1, 0}, {0, 20 * ms}, {1, 80 * ms}, {0, 100 * ms}};
        std::string got;
        // Declared outside the loop so that the fourth cycle's action, the only one that can
        // replay, is still there for the checks below.
        CycleAction last;
        for (const auto& tap : taps) {
            ConfigData rec = base;
            rec.x = 100;
            rec.y = 100;
            rec.down_up = tap.down_up;
            rec.button = r.button;
            last = monitor_cycle(h, rec, at(1000000000 + tap.t));
            got += std::string(last.sample ? "s" : "") + (last.tone ? "t" : "") + (last.replay ? "r" : "") + " ";
        }
        EXPECT_EQ(got, r.replayed ? "s st s str " : "s st s st ");
        if (r.replayed) {
            EXPECT_EQ((std::array<int32_t, 3>{last.x, last.y, last.button}),
                      (std::array<int32_t, 3>{100, 100, r.button}));
            // A -1 in the oldest slot shows that the replay cleared the used samples.
            EXPECT_EQ(h.button[0], -1);
        } else {
            // nothing cleared: the four samples stay as taken
            EXPECT_EQ((std::array<int32_t, 4>{h.down_up[0], h.down_up[1], h.down_up[2], h.down_up[3]}),
                      (std::array<int32_t, 4>{1, 0, 1, 0}));
            EXPECT_EQ((std::array<int32_t, 4>{h.button[0], h.button[1], h.button[2], h.button[3]}),
                      (std::array<int32_t, 4>{r.button, r.button, r.button, r.button}));
        }
    }
}

// The newest slots hold zeros, so a first read of all zeros is no change. The oldest slot holds
// -1, which no down_up of a real touch or lift equals.
TEST(MonitorCycle, InitialHistoryStandsForAllZero)
{
    TouchHistory h = initial_history();
    EXPECT_EQ((std::array<int32_t, 4>{h.x[0], h.y[0], h.down_up[0], h.button[0]}),
              (std::array<int32_t, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(h.time[0].tv_sec, -1);
    for (int i = 1; i < 4; ++i) {
        // The OR of the values is 0 only if each of them is 0.
        EXPECT_EQ(h.x[i] | h.y[i] | h.down_up[i] | h.button[i], 0);
        EXPECT_EQ(h.time[i].tv_sec | h.time[i].tv_usec, 0);
    }
}

// Keeping the newest lift prevents an unchanged file from counting as a new sample, while clearing
// the other three stops a third quick tap from pairing with the second.
TEST(MonitorCycle, ReplayClearsAllButTheNewestSample)
{
    TouchHistory h = initial_history();
    ConfigData rec = settings();
    int64_t t = 5000000;
    // Touch, lift, touch, lift at 30 ms steps: 90 ms from first to last, so the fourth cycle
    // replays and clears.
    for (int du : {1, 0, 1, 0}) {
        rec.x = rec.y = 200;
        rec.down_up = du;
        rec.button = 2;
        t += 30 * ms;
        monitor_cycle(h, rec, at(t));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ((std::array<int32_t, 4>{h.x[i], h.y[i], h.down_up[i], h.button[i]}),
                  (std::array<int32_t, 4>{-1, -1, -1, -1}));
        EXPECT_EQ(h.time[i].tv_sec, -1);
    }
    EXPECT_EQ((std::array<int32_t, 4>{h.x[3], h.y[3], h.down_up[3], h.button[3]}),
              (std::array<int32_t, 4>{200, 200, 0, 2}));
}

// Within one second the result is the plain difference and may be negative; into the next second
// it is 1000000 - 200000 + 100000 = 900000 for the fourth row. Anything else, including a clock
// set back by a second, gives the fixed 2000000.
TEST(CheckInterval, Table)
{
    struct {
        timeval a, b;
        int32_t expect;
    } rows[] = {
        {{10, 100}, {10, 900}, 800},
        {{10, 0}, {10, 0}, 0},
        {{10, 900}, {10, 100}, -800},  // same second, earlier
        {{10, 999999}, {11, 0}, 1},    // across one boundary
        {{10, 200000}, {11, 100000}, 900000},
        {{10, 0}, {11, 999999}, 1999999},
        {{10, 0}, {12, 0}, 2000000},  // two or more apart
        {{10, 999999}, {12, 0}, 2000000},
        {{11, 0}, {10, 500000}, 2000000},         // b's second earlier
        {{-1, 0}, {1000, 0}, 2000000},            // the initial stamp
        {{LONG_MIN, 0}, {LONG_MAX, 0}, 2000000},  // no overflow in the second test
    };
    for (const auto& r : rows)
        EXPECT_EQ(Check_interval(r.a, r.b), r.expect)
            << r.a.tv_sec << "." << r.a.tv_usec << " -> " << r.b.tv_sec << "." << r.b.tv_usec;
}

// The distance is the larger of the two axis differences, not the diagonal: 3 and 4 give 4. The
// result is 64-bit because the full int32 span, 4294967295, does not fit the inputs' type.
TEST(CheckDistance, Table)
{
    struct {
        int32_t x1, y1, x2, y2;
        int64_t expect;
    } rows[] = {
        {0, 0, 0, 0, 0},
        {10, 10, 13, 14, 4},
        {10, 10, 7, 6, 4},
        {10, 10, 40, 10, 30},
        {-1, -1, 100, 5, 101},
        {INT32_MIN, 0, INT32_MAX, 0, 4294967295LL},
        {0, INT32_MAX, 0, INT32_MIN, 4294967295LL},
    };
    for (const auto& r : rows)
        EXPECT_EQ(Check_distance(r.x1, r.y1, r.x2, r.y2), r.expect)
            << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
}

TEST(DoubleClickTest, HandEditedLimitsDoNotOverflow)
{
    // speed * 1000 does not fit 32 bits; a far-apart tap must still pass the
    // time test, and a huge negative area must fail the distance test.
    int32_t x[4] = {5, 5, 5, 5}, y[4] = {5, 5, 5, 5}, du[4] = {1, 0, 1, 0}, b[4] = {1, 1, 1, 1};
    // First to last is nine seconds, which Check_interval reports as 2000000. Speed 4294968 gives
    // 4294968000, or 704 if wrapped to 32 bits, and the tap would then wrongly fail. Speed -5
    // makes the limit negative, so it fails.
    timeval t[4] = {{100, 0}, {100, 1}, {100, 2}, {109, 0}};
    struct {
        int32_t area, speed;
        int expect;
    } rows[] = {
        {30, INT32_MAX, 1}, {30, 4294968, 1},  // 4294968000 wraps to a small number in 32 bits
        {30, -5, 0},        {INT32_MIN, INT32_MAX, 0}, {INT32_MAX, INT32_MAX, 1},
    };
    for (const auto& r : rows) {
        ConfigData s = settings(1, 0, r.area, r.speed);
        EXPECT_EQ(DoubleClick_test(x, y, du, b, t, s), r.expect) << r.area << " " << r.speed;
    }
}

// Values are clamped to -1 through 32767, the top of a signed 16-bit number. The lower end is -1
// rather than 0 because X keyboard control takes -1 as a request for the default.
TEST(BellValue, BroughtIntoTheProtocolsRange)
{
    struct {
        int32_t in, out;
    } rows[] = {
        {1000, 1000},       {0, 0},   {-1, -1},        {32767, 32767}, {32768, 32767}, {70000, 32767},
        {INT32_MAX, 32767}, {-2, -1}, {INT32_MIN, -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(bell_value(r.in), r.out) << r.in;
}

// The result depends on the present state as well as the setting: a pointer already as wanted
// gives none, so repeated loads of the same file ask for nothing.
TEST(PointerChange, FollowsHidePointerExactlyOne)
{
    struct {
        bool hidden;
        int32_t setting;
        PointerChange expect;
    } rows[] = {
        {false, 1, PointerChange::hide},
        {true, 1, PointerChange::none},
        {true, 0, PointerChange::show},
        {false, 0, PointerChange::none},
        // only 1 is on: anything else, from a hand-edited file, shows it
        {true, 2, PointerChange::show},
        {true, -1, PointerChange::show},
        {false, 2, PointerChange::none},
        {false, INT32_MIN, PointerChange::none},
    };
    for (const auto& r : rows) {
        ConfigData rec = DefaultConfigData;
        rec.Hide_Pointer = r.setting;
        EXPECT_EQ(pointer_change(r.hidden, rec), r.expect) << r.hidden << " " << r.setting;
    }
}

}  // namespace

// A double tap is replayed only where its taps clicked nothing themselves.
TEST(ReplayNeeded, OnlyWhereTheTapsClickedNothing)
{
    // Both conditions must allow the replay: emulation 0 replays by itself, but not with beside
    // set, and values 1 and 2 rule it out even without beside.
    struct Case {
        int32_t emulation;
        bool beside;
        bool replay;
    };
    for (const Case c : {Case{0, false, true}, Case{3, false, true}, Case{1, false, false}, Case{2, false, false},
                         Case{0, true, false}, Case{2, true, false}}) {
        ConfigData d = DefaultConfigData;
        d.Button_Emulation = c.emulation;
        EXPECT_EQ(replay_needed(d, c.beside), c.replay) << c.emulation << " " << c.beside;
    }
}
