// The monitor loop against a real X server, driven by the stand-in touch
// driver: the tone as the server's BellNotify and keyboard control report
// it, the double-click as RECORD sees it reach the server, and the wake-up
// when the file is created, replaced or lives in a missing directory.
#include "testsupport.h"

#include "x_observers.h"

#include <X11/Xproto.h>
#include <sys/stat.h>

#include <cstdio>

using namespace vlxtest;

namespace {

struct Fixture {
    TempDir dir;
    std::string path = dir / "velmorax.conf";
    explicit Fixture(const ConfigData& start) { EXPECT_TRUE(save_setting_to(path.c_str(), start)); }
};

XKeyboardState keyboard_state()
{
    Display* d = open_display();
    XKeyboardState ks{};
    XGetKeyboardControl(d, &ks);
    XCloseDisplay(d);
    return ks;
}

std::vector<PointerEvent> double_click(int x, int y, int button)
{
    return {{ButtonPress, button, x, y},
            {ButtonRelease, button, x, y},
            {ButtonPress, button, x, y},
            {ButtonRelease, button, x, y}};
}

TEST(MonitorX, ToneCarriesPitchAndDurationAndStays)
{
    struct {
        int32_t tone, duration;  // in the file
        int pitch, length;       // as the server reports them
    } rows[] = {
        {440, 150, 440, 150},
        {2000, 350, 2000, 350},
        {100, 100, 100, 100},
        // hand-edited values beyond what the server takes: brought into range,
        // and the monitor goes on
        {70000, 120, 32767, 120},
        {300, 2147483647, 300, 32767},
        {40000, 40000, 32767, 32767},
    };
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    Fixture f(sound_settings());
    MonitorThread monitor(f.path);
    int x = 100;
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.tone) + " Hz, " + std::to_string(r.duration) + " ms");
        ASSERT_TRUE(touchsim(f.path, {"set", "Sound_Tone", std::to_string(r.tone), "set", "Sound_Duration",
                                      std::to_string(r.duration), "tap", std::to_string(x += 40), "200"}));
        auto bell = bells.next();
        ASSERT_TRUE(bell) << "no bell";
        EXPECT_EQ(bell->pitch, r.pitch);
        EXPECT_EQ(bell->duration, r.length);
        EXPECT_EQ(bell->percent, 100);
        // the settings stay in force on the display after the tone
        XKeyboardState ks = keyboard_state();
        EXPECT_EQ(int(ks.bell_pitch), r.pitch);
        EXPECT_EQ(int(ks.bell_duration), r.length);
        EXPECT_EQ(ks.bell_percent, 100);
    }
}

TEST(MonitorX, NoToneWhenSilentOrCalibratingOrWithoutPosition)
{
    // Silence is shown by the order of bells: the silent gestures come
    // first, and the first bell to arrive is the marker's.
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    Fixture f(sound_settings(500, 100));
    MonitorThread monitor(f.path);
    const std::vector<std::vector<std::string>> steps = {
        {"set", "Sound", "2"},
        {"down", "10", "10"},
        {"up"},
        {"set", "Sound", "1"},
        {"set", "Calibration_Mode", "1"},
        {"down", "20", "20"},
        {"up"},
        {"set", "Calibration_Mode", "0"},
        {"down", "30", "30"},
        {"set", "x", "-1"},
        {"set", "y", "-1"},
        {"up"},
        {"set", "Sound_Tone", "777"},
        {"down", "40", "40"},
        {"up"},
    };
    // one state at a time, each seen by the monitor before the next
    for (const auto& step : steps) {
        ASSERT_TRUE(touchsim(f.path, step));
        ASSERT_TRUE(settled(f.path)) << step[0];
    }
    auto bell = bells.next();
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 777);
}

// What the file holds when the monitor starts is where its history starts:
// the lift with a position that the driver leaves after every touch rings
// nothing at start-up, and a touch held across the start still rings at
// its lift.
TEST(MonitorX, NoToneAtStartUpForTheStateFound)
{
    struct {
        const char* what;
        int32_t x, y, down_up;
        std::vector<std::string> then;  // before the marker
        int bells;                      // of these, before the marker's
    } rows[] = {
        {"a lift with a position", 150, 160, 0, {}, 0},
        {"a lift without one", -1, -1, 0, {}, 0},
        {"a touch held across the start", 170, 180, 1, {"up"}, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        BellWatcher bells;
        ASSERT_TRUE(bells.ok());
        ConfigData d = sound_settings(500, 50);
        d.x = r.x;
        d.y = r.y;
        d.down_up = r.down_up;
        d.button = 1;
        Fixture f(d);
        MonitorThread monitor(f.path);
        ASSERT_TRUE(settled(f.path));
        if (!r.then.empty()) {
            ASSERT_TRUE(touchsim(f.path, r.then));
        }
        ASSERT_TRUE(touchsim(f.path, {"set", "Sound_Tone", "778", "tap", "300", "300"}));
        for (int i = 0; i < r.bells; ++i) {
            auto bell = bells.next();
            ASSERT_TRUE(bell);
            EXPECT_EQ(bell->pitch, 500);
        }
        auto bell = bells.next();
        ASSERT_TRUE(bell);
        EXPECT_EQ(bell->pitch, 778) << "a tone at start-up";
    }
}

// A drag is read at a slower pace than its states come; its lift is still
// heard, once, and only after the drag.
TEST(MonitorX, DragEndsWithOneToneAtItsLift)
{
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    Fixture f(sound_settings(600, 50));
    MonitorThread monitor(f.path);
    std::vector<std::string> drag = {"down", "100", "300"};
    for (int i = 1; i <= 40; ++i)  // 200 states a second for 200 ms
        drag.insert(drag.end(), {"wait", "5", "down", std::to_string(100 + 10 * i), "300"});
    drag.push_back("up");
    ASSERT_TRUE(touchsim(f.path, drag));
    auto bell = bells.next();
    ASSERT_TRUE(bell) << "no tone at the lift";
    EXPECT_EQ(bell->pitch, 600);
    EXPECT_FALSE(bells.next(300)) << "a second tone";
}

struct Gesture {
    const char* name;
    std::vector<std::string> script;
    std::vector<PointerEvent> expect;  // before the marker's double click
};

TEST(MonitorX, DoubleClickReachesTheServer)
{
    const Gesture gestures[] = {
        {"a double tap", {"doubletap", "200", "150"}, double_click(200, 150, 1)},
        {"a double tap with button 3", {"doubletap", "300", "250", "3"}, double_click(300, 250, 3)},
        {"a double tap whose second tap is a little off replays at the first",
         {"tap", "400", "300", "wait", "40", "tap", "410", "290"},
         double_click(400, 300, 1)},
        {"slow taps", {"tap", "500", "300", "wait", "400", "tap", "500", "300"}, {}},
        {"taps wider apart than the area", {"tap", "500", "300", "wait", "40", "tap", "531", "300"}, {}},
        {"a touch that moves before the lift",
         {"tap", "600", "300", "wait", "40", "down", "600", "300", "wait", "10", "down", "620", "300", "wait", "10",
          "up"},
         {}},
        {"a drag, then a double tap",
         {"down", "100", "500",  "wait", "5",   "down", "130", "500", "wait", "5",   "down",      "160", "500",
          "wait", "5",   "down", "190",  "500", "wait", "5",   "up",  "wait", "100", "doubletap", "400", "500"},
         double_click(400, 500, 1)},
        {"three quick taps",
         {"tap", "700", "400", "wait", "40", "tap", "700", "400", "wait", "40", "tap", "700", "400"},
         double_click(700, 400, 1)},
        {"a button the server does not have", {"doubletap", "250", "250", "77"}, {}},
    };
    PointerRecorder rec;
    ASSERT_TRUE(rec.ok());
    Fixture f(DefaultConfigData);
    MonitorThread monitor(f.path);
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.name);
        rec.clear();
        auto script = g.script;
        // the marker: a double click at a point of its own, after the gesture
        script.insert(script.end(), {"wait", "400", "doubletap", "900", "700", "2"});
        ASSERT_TRUE(touchsim(f.path, script));
        auto want = g.expect;
        auto marker = double_click(900, 700, 2);
        want.insert(want.end(), marker.begin(), marker.end());
        ASSERT_TRUE(rec.wait_buttons(want.size())) << describe(rec.buttons());
        EXPECT_EQ(rec.buttons(), want) << describe(rec.buttons());
        // every replayed button event was preceded by a move to its point
        const auto& all = rec.events();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].type != MotionNotify) {
                EXPECT_TRUE(i > 0 && all[i - 1].type == MotionNotify && all[i - 1].x == all[i].x &&
                            all[i - 1].y == all[i].y)
                    << describe(all);
            }
        }
    }
}

// A file written under a temporary name and renamed into place.
void replace(const std::string& path, const ConfigData& d)
{
    std::string tmp = path + ".new";
    ASSERT_TRUE(save_setting_to(tmp.c_str(), d));
    ASSERT_EQ(rename(tmp.c_str(), path.c_str()), 0);
}

TEST(MonitorX, WakesWhenTheFileIsCreatedReplacedOrRecreated)
{
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    TempDir dir;
    std::string path = dir / "velmorax.conf";
    MonitorThread monitor(path);  // no file yet

    ConfigData d = sound_settings(601);
    d.x = d.y = 10;
    d.down_up = 0;
    ASSERT_TRUE(save_setting_to(path.c_str(), d));
    auto bell = bells.next();
    ASSERT_TRUE(bell) << "a created file was not seen";
    EXPECT_EQ(bell->pitch, 601);

    for (int round = 0; round < 2; ++round) {
        d.Sound_Tone = 602 + round;
        d.x = 20 + round;
        d.down_up = 1;
        replace(path, d);
        d.down_up = 0;
        replace(path, d);
        bell = bells.next();
        ASSERT_TRUE(bell) << "a replaced file was not seen, round " << round;
        EXPECT_EQ(bell->pitch, 602 + round);
    }

    ASSERT_EQ(unlink(path.c_str()), 0);
    d.Sound_Tone = 604;
    d.x = 30;
    ASSERT_TRUE(save_setting_to(path.c_str(), d));
    bell = bells.next();
    ASSERT_TRUE(bell) << "a recreated file was not seen";
    EXPECT_EQ(bell->pitch, 604);

    // after all that, writes in place still wake it
    ASSERT_TRUE(touchsim(path, {"set", "Sound_Tone", "605", "tap", "40", "40"}));
    bell = bells.next();
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 605);
}

TEST(MonitorX, DirectoryThatAppearsLaterIsStillFollowed)
{
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    TempDir dir;
    std::string sub = dir / "etc";
    std::string path = sub + "/velmorax.conf";
    MonitorThread monitor(path);  // nothing to watch: it polls
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    ASSERT_TRUE(touchsim(path, {"set", "Sound", "1", "set", "Sound_Tone", "606", "tap", "50", "50"}));
    auto bell = bells.next();
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 606);
}

TEST(MonitorX, PollingFallbackFollowsTheFile)
{
    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    Fixture f(sound_settings(607));
    MonitorThread monitor(f.path, /*poll_only=*/true);
    ASSERT_TRUE(touchsim(f.path, {"tap", "60", "60"}));
    auto bell = bells.next();
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 607);
}

TEST(MonitorX, SnapshotFollowsTheMonitorWithoutRacing)
{
    // The main thread reads the record while the monitor reloads it; under
    // ThreadSanitizer any unguarded access shows here.
    Fixture f(DefaultConfigData);
    MonitorThread monitor(f.path);
    Process writer({tool_path("vlx_touchsim"), "--settings", f.path, "tap", "1", "1", "tap", "2", "2", "tap", "3", "3",
                    "set", "Hide_Pointer", "1"});
    bool seen = wait_until([&] { return main_config_snapshot().Hide_Pointer == 1; }, 10000);
    EXPECT_TRUE(seen);
    EXPECT_EQ(writer.wait_exit(), 0);
    ConfigData s = main_config_snapshot();
    EXPECT_EQ(s.x, 3);
    EXPECT_EQ(s.down_up, 0);
}

}  // namespace
