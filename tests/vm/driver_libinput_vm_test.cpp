// vlx_touchd beside the X server's own driver, on a real kernel (the test
// VM) under the real Xorg with libinput and udevd: libinput moves the
// pointer and the driver reports the touches in the settings file; the
// one-shot right button is a short grab of one touch; the calibration
// matrix; a driver started in the middle of a touch leaves no button down.
#include "calibration_matrix.h"
#include "device_matrix.h"
#include "libinput_device.h"
#include "mapping.h"
#include "setting_fixture.h"
#include "touch_map.h"
#include "udev_fixture.h"
#include "vm_fixture.h"
#include "x_observers.h"
#include "x_touch_device.h"
#include "xinput_touch.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <tuple>

using namespace vlxtest;
using namespace vmtest;

namespace {

constexpr AxisRange AXIS{0, 4095};
// Button_Emulation
constexpr int32_t NOT_USE = 0, CLICK_ON_TOUCH = 1, CLICK_ON_RELEASE = 2;

class LibinputVm : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLX_REQUIRE_VM();
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        settings_ = dir_ / "velmorax.conf";
        ASSERT_TRUE(give_test_identities());
        touch_ = std::make_unique<UinputTouch>();
        // udev tags it, and the X server adds it through libinput
        xdev_ = x_touch_device_added(dpy_, touch_->node());
        ASSERT_TRUE(xdev_) << "the X server did not add " << touch_->node() << " through libinput";
        // a window that takes pointer events, as a desktop has: the server
        // turns touches into pointer presses only for such a window
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1024, 768, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(dpy_, window_);
        XSync(dpy_, False);
    }
    void TearDown() override
    {
        driver_.reset();
        // the next test's device may get the same node: the X server must
        // have dropped this one first
        const std::string node = touch_ ? touch_->node() : "";
        touch_.reset();
        if (dpy_ && !node.empty()) {
            EXPECT_TRUE(x_touch_device_dropped(dpy_, node)) << "the X server kept " << node;
        }
        if (dpy_) {
            XSync(dpy_, False);
            EXPECT_EQ(buttons_down(dpy_), 0u) << "a button was left down";
            XCloseDisplay(dpy_);
        }
    }
    // The touch screen unplugged and plugged in again: the X server drops
    // it and adds it anew through libinput.
    void replug()
    {
        const std::string node = touch_->node();
        touch_.reset();
        ASSERT_TRUE(x_touch_device_dropped(dpy_, node)) << "the X server kept it";
        touch_ = std::make_unique<UinputTouch>();
        ASSERT_TRUE(wait_until([&] { return (xdev_ = find_x_input_device(dpy_, touch_->node())).has_value(); }, 30000));
    }
    CalibrationMatrix device_matrix() { return get_libinput_matrix(dpy_, *xdev_).value_or(CalibrationMatrix{}); }

    void start(const ConfigData& s, std::vector<std::string> extra = {})
    {
        write_file(settings_, config_text(s));
        driver_ = start_evdev_driver(settings_, touch_->node(), extra);
    }
    ConfigData file() { return parse_config_file(settings_).value_or(ConfigData{}); }
    std::pair<int, int> pointer() { return pointer_position(dpy_); }
    bool near(std::pair<int, int> a, int x, int y) { return std::abs(a.first - x) <= 1 && std::abs(a.second - y) <= 1; }
    bool pointer_near(int x, int y)
    {
        return wait_until([&] { return near(pointer(), x, y); }, 10000);
    }
    bool file_near(int x, int y, int down_up)
    {
        return wait_until(
            [&] {
                ConfigData d = file();
                return d.down_up == down_up && near({d.x, d.y}, x, y);
            },
            10000);
    }
    // Whether some process holds the device: a grab of our own fails.
    bool held()
    {
        int fd = open(touch_->node().c_str(), O_RDONLY | O_CLOEXEC);
        bool busy = ioctl(fd, EVIOCGRAB, 1) != 0 && errno == EBUSY;
        close(fd);  // ends our grab, if we got it
        return busy;
    }
    bool no_buttons()
    {
        return wait_until([&] { return buttons_down(dpy_) == 0; }, 5000);
    }
    // The presses and releases that the test window has received since the
    // last call.
    std::vector<PointerEvent> window_buttons()
    {
        XSync(dpy_, False);
        std::vector<PointerEvent> out;
        while (XPending(dpy_)) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if ((e.type == ButtonPress || e.type == ButtonRelease) && e.xbutton.window == window_)
                out.push_back({e.type, static_cast<int>(e.xbutton.button), e.xbutton.x_root, e.xbutton.y_root});
        }
        return out;
    }

    TempDir dir_;
    std::string settings_;
    Display* dpy_ = nullptr;
    std::unique_ptr<UinputTouch> touch_;
    std::optional<int> xdev_;
    Window window_ = 0;
    std::unique_ptr<Process> driver_;
};

TEST_F(LibinputVm, BesideLibinputByDefaultTheFileFollowsThePointerThatLibinputMoves)
{
    start(quadruple_settings(1));
    EXPECT_NE(driver_->err().find("beside the X server's own driver"), std::string::npos) << driver_->err();
    EXPECT_FALSE(held());
    for (auto [rx, ry] : {std::pair{2048, 2048}, std::pair{400, 3000}}) {
        const ScreenPoint want = libinput_point(CalibrationMatrix{}, AXIS, AXIS, rx, ry, 1024, 768);
        touch_->down(0, rx, ry);
        ASSERT_TRUE(pointer_near(want.x, want.y)) << pointer().first << "," << pointer().second;
        EXPECT_TRUE(file_near(want.x, want.y, 1)) << read_file(settings_);
        touch_->up(0);
        EXPECT_TRUE(file_near(want.x, want.y, 0)) << read_file(settings_);
        EXPECT_TRUE(no_buttons());
    }
}

TEST_F(LibinputVm, UnderTheCalibrationMatrixLibinputLandsWhereTheSixFieldsMap)
{
    const ConfigData cal = quadruple_settings(0);
    auto m = calibration_matrix(cal, AXIS, AXIS, 1024, 768);
    ASSERT_TRUE(m);
    ASSERT_TRUE(set_libinput_matrix(dpy_, *xdev_, *m));
    EXPECT_EQ(get_libinput_matrix(dpy_, *xdev_).value_or(CalibrationMatrix{}).m[0], static_cast<float>(m->m[0]));
    start(cal);
    for (auto [rx, ry] : {std::pair{400, 400}, std::pair{2000, 1600}, std::pair{3696, 2672}}) {
        const Pixel want = *map_raw(cal, rx, ry, 1024, 768);
        touch_->down(0, rx, ry);
        EXPECT_TRUE(pointer_near(want.x, want.y))
            << rx << "," << ry << " went to " << pointer().first << "," << pointer().second;
        EXPECT_TRUE(file_near(want.x, want.y, 1)) << read_file(settings_);
        touch_->up(0);
        EXPECT_TRUE(file_near(want.x, want.y, 0));
    }
}

TEST_F(LibinputVm, TheToneFollowsTouchesThatLibinputDrives)
{
    ConfigData s = sound_settings(880, 100);
    s.MinimumX = 400, s.MaximumX = 3696, s.MinimumY = 400, s.MaximumY = 2672;
    start(s);
    MonitorThread monitor(settings_);
    ASSERT_TRUE(settled(settings_));
    BellWatcher bells;
    // each state seen by the monitor before the next is written: it reads
    // the latest state, and an emulated CPU is slow
    auto tap = [&](int rx) {
        touch_->down(0, rx, 2048);
        ASSERT_TRUE(file_near(rx * 1023 / 4096, 383, 1)) << read_file(settings_);
        ASSERT_TRUE(settled(settings_));
        touch_->up(0);
        ASSERT_TRUE(file_near(rx * 1023 / 4096, 383, 0)) << read_file(settings_);
        ASSERT_TRUE(settled(settings_));
    };
    // a single tap: its tone
    tap(800);
    auto bell = bells.next(10000);
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 880);
}

// Two taps at one spot are one double click for the application, whoever
// clicks them: libinput beside the driver, or the driver alone, whose
// second tap clicks where the first did.
TEST_F(LibinputVm, ADoubleTapIsOneDoubleClickAtOnePoint)
{
    struct Case {
        const char* mode;
        int32_t emulation;
        int second_dx;  // raw: 4 per pixel
    };
    for (const Case c : {Case{"beside", CLICK_ON_RELEASE, 0}, Case{"grab", CLICK_ON_RELEASE, 40},
                         Case{"grab", CLICK_ON_TOUCH, 40}, Case{"grab", NOT_USE, 40}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.emulation));
        ConfigData s = quadruple_settings(c.emulation);
        s.DoubleClick_Speed = 5000;  // an emulated CPU takes its time between the taps
        start(s, {"--mode", c.mode});
        MonitorThread monitor(settings_);
        ASSERT_TRUE(settled(settings_));
        window_buttons();
        // each state seen by the monitor before the next is written
        auto tap = [&](int rx, int ry) {
            touch_->down(0, rx, ry);
            ASSERT_TRUE(wait_until([&] { return file().down_up == 1; }, 10000)) << read_file(settings_);
            ASSERT_TRUE(settled(settings_));
            touch_->up(0);
            ASSERT_TRUE(wait_until([&] { return file().down_up == 0; }, 10000)) << read_file(settings_);
            ASSERT_TRUE(settled(settings_));
        };
        tap(2000, 1600);
        const std::pair<int, int> first{file().x, file().y};
        tap(2000 + c.second_dx, 1600);
        // a tap far off: once the monitor has seen it, the double tap's
        // cycle is over, and so is any replay
        tap(400, 400);
        const size_t far_clicks = c.emulation == NOT_USE && std::string(c.mode) == "grab" ? 0 : 2;
        std::vector<PointerEvent> got;
        wait_until(
            [&] {
                for (const PointerEvent& e : window_buttons())
                    got.push_back(e);
                return got.size() >= 4 + far_clicks;
            },
            10000);
        for (const PointerEvent& e : window_buttons())
            got.push_back(e);
        std::vector<PointerEvent> at_first;
        for (const PointerEvent& e : got)
            if (std::abs(e.x - first.first) <= 30 && std::abs(e.y - first.second) <= 30)
                at_first.push_back(e);
        using PE = PointerEvent;
        const int x = first.first, y = first.second;
        EXPECT_EQ(
            at_first,
            (std::vector<PE>{
                {ButtonPress, 1, x, y}, {ButtonRelease, 1, x, y}, {ButtonPress, 1, x, y}, {ButtonRelease, 1, x, y}}))
            << describe(got);
        EXPECT_EQ(got.size() - at_first.size(), far_clicks) << describe(got);
        driver_.reset();
    }
}

TEST_F(LibinputVm, AnArmedRightButtonIsOneButton3ClickThroughAShortGrab)
{
    start(quadruple_settings(0));
    ASSERT_TRUE(update_setting_at(settings_.c_str(), [](ConfigData& d) { return d.Right_Button_Once = 1, true; }));
    EXPECT_TRUE(wait_until(
        [&] { return driver_->err().find("for its next touch (the right button)") != std::string::npos; }, 10000))
        << driver_->err();
    PointerRecorder rec;
    touch_->down(0, 2000, 1600);
    touch_->up(0);
    EXPECT_TRUE(wait_until([&] { return file().Right_Button_Once == 0; }, 10000)) << read_file(settings_);
    EXPECT_TRUE(wait_until([&] { return driver_->err().find("let go of") != std::string::npos; }, 10000))
        << driver_->err();
    EXPECT_FALSE(held());
    XSync(dpy_, False);
    using PE = PointerEvent;
    EXPECT_TRUE(wait_until([&] { return rec.buttons().size() >= 2; }));
    // where libinput would have put the touch
    const ScreenPoint at = libinput_point(CalibrationMatrix{}, AXIS, AXIS, 2000, 1600, 1024, 768);
    EXPECT_EQ(rec.buttons(), (std::vector<PE>{{ButtonPress, 3, at.x, at.y}, {ButtonRelease, 3, at.x, at.y}}))
        << describe(rec.buttons());
    EXPECT_EQ(file().button, 3);
    EXPECT_TRUE(no_buttons());
    // the next touch is libinput's again, button 1 in the file
    touch_->down(0, 2048, 2048);
    EXPECT_TRUE(pointer_near(511, 383));
    touch_->up(0);
    EXPECT_TRUE(wait_until([&] { return file().down_up == 0 && file().button == 1; }));
    XSync(dpy_, False);
    int presses = 0;
    for (const PointerEvent& e : rec.buttons())
        presses += e.type == ButtonPress && e.detail == 3;
    EXPECT_EQ(presses, 1) << "one right click only: " << describe(rec.buttons());
}

TEST_F(LibinputVm, StartedInTheMiddleOfATouchNoButtonIsLeftDown)
{
    for (const char* mode : {"grab", "beside"}) {
        SCOPED_TRACE(mode);
        touch_->down(0, 1000, 1000);
        ASSERT_TRUE(wait_until([&] { return buttons_down(dpy_) != 0; }, 10000)) << "libinput pressed button 1";
        start(quadruple_settings(1), {"--mode", mode});
        touch_->move(0, 1200, 1200);
        touch_->up(0);
        EXPECT_TRUE(no_buttons()) << "libinput saw the release";
        // then the driver's own touches, as its mode has them
        PointerRecorder rec;
        touch_->down(0, 2000, 1600);
        // grab: the six fields' mapping; beside: libinput's
        const ScreenPoint li = libinput_point(CalibrationMatrix{}, AXIS, AXIS, 2000, 1600, 1024, 768);
        const bool grab = std::string(mode) == "grab";
        ASSERT_TRUE(file_near(grab ? 500 : li.x, grab ? 400 : li.y, 1)) << read_file(settings_) << driver_->err();
        touch_->up(0);
        EXPECT_TRUE(no_buttons());
        EXPECT_EQ(held(), std::string(mode) == "grab");
        driver_.reset();
    }
}

// A driver killed with a button of its XTest device down: the next one
// releases it as it starts, before any touch of its own.
TEST_F(LibinputVm, ADriverThatStartsReleasesWhatAKilledOneLeftPressed)
{
    struct Case {
        const char* mode;
        bool right_once;
        unsigned mask;
    };
    for (const Case c : {Case{"grab", false, Button1Mask}, Case{"beside", true, Button3Mask}}) {
        SCOPED_TRACE(c.mode);
        ConfigData s = quadruple_settings(CLICK_ON_TOUCH);
        s.Right_Button_Once = c.right_once;
        start(s, {"--mode", c.mode});
        ASSERT_TRUE(wait_until([&] { return driver_->err().find("grabbed") != std::string::npos; }, 10000))
            << driver_->err();
        touch_->down(0, 2000, 1600);
        ASSERT_TRUE(wait_until([&] { return buttons_down(dpy_) == c.mask; }, 10000)) << buttons_down(dpy_);
        driver_->signal(SIGKILL);
        ASSERT_TRUE(driver_->wait_exit(5000));
        touch_->up(0);
        EXPECT_EQ(buttons_down(dpy_), c.mask) << "nobody released it";
        start(s, {"--mode", c.mode});
        EXPECT_TRUE(no_buttons()) << driver_->err();
        driver_.reset();
    }
}

// The one-shot right button's touch is the driver's alone: libinput does
// not see it, and the next touch at the same raw point brings the kernel
// no new axis value. It still lands where that point maps.
TEST_F(LibinputVm, ATouchAfterARightClickLandsWhereItsRawPointMaps)
{
    start(quadruple_settings(CLICK_ON_RELEASE));
    const ScreenPoint before = libinput_point(CalibrationMatrix{}, AXIS, AXIS, 400, 400, 1024, 768);
    touch_->down(0, 400, 400);
    ASSERT_TRUE(pointer_near(before.x, before.y));
    touch_->up(0);
    ASSERT_TRUE(file_near(before.x, before.y, 0));
    ASSERT_TRUE(update_setting_at(settings_.c_str(), [](ConfigData& d) { return d.Right_Button_Once = 1, true; }));
    ASSERT_TRUE(wait_until(
        [&] { return driver_->err().find("for its next touch (the right button)") != std::string::npos; }, 10000))
        << driver_->err();
    touch_->down(0, 2000, 1600);
    touch_->up(0);
    ASSERT_TRUE(wait_until([&] { return driver_->err().find("let go of") != std::string::npos; }, 10000))
        << driver_->err();
    window_buttons();
    // the same raw point again, and another raw point on one axis only
    const ScreenPoint at = libinput_point(CalibrationMatrix{}, AXIS, AXIS, 2000, 1600, 1024, 768);
    const ScreenPoint beside_it = libinput_point(CalibrationMatrix{}, AXIS, AXIS, 2000, 3000, 1024, 768);
    for (auto [rx, ry, want] : {std::tuple{2000, 1600, at}, std::tuple{2000, 3000, beside_it}}) {
        touch_->down(0, rx, ry);
        touch_->up(0);
        std::vector<PointerEvent> got;
        ASSERT_TRUE(wait_until(
            [&] {
                for (const PointerEvent& e : window_buttons())
                    got.push_back(e);
                return got.size() >= 2;
            },
            10000));
        EXPECT_LE(std::abs(got[0].x - want.x), 2) << rx << "," << ry << ": " << describe(got);
        EXPECT_LE(std::abs(got[0].y - want.y), 2) << rx << "," << ry << ": " << describe(got);
    }
}

// A panel whose X readings fall from left to right and whose Y readings
// rise from top to bottom, each with its own scale and offset.
std::pair<int, int> panel(int px, int py)
{
    return {4000 - 3 * px, 300 + 4 * py};
}

TEST_F(LibinputVm, ACalibrationEndsInTheMatrixAtApplyAndIsKeptForTheNextStart)
{
    ConfigData stored = DefaultConfigData;  // the serial controller's limits: far from this panel
    settings_ = SETTING_FILE;               // the settings window's own path
    const std::string map_file = touch_map_path(SETTING_FILE);
    write_file(SETTING_FILE, config_text(stored));
    unlink(map_file.c_str());
    driver_ = start_evdev_driver(SETTING_FILE, touch_->node());
    ASSERT_NE(driver_->err().find("beside"), std::string::npos) << driver_->err();

    XUnmapWindow(dpy_, window_);  // the settings window is to be seen and clicked
    Process setting({bin_path("vlx_setting")});
    Window w = 0;
    ASSERT_TRUE(
        wait_until([&] { return (w = settingtest::find_window(dpy_, "vlx_setting", "Velmorax Setting")) != 0; }, 30000))
        << setting.err();
    ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w)}));
    ASSERT_TRUE(settingtest::click_until(
        dpy_, w, 237, 428, [&] { return parse_config_file(SETTING_FILE).value_or(stored).Calibration_Mode == 1; }))
        << setting.out() << setting.err();
    ASSERT_TRUE(wait_until(
        [&] { return driver_->err().find("for its next touch (the calibration)") != std::string::npos; }, 10000))
        << driver_->err();
    PointerRecorder rec;
    const int targets[4][2] = {{100, 100}, {924, 100}, {924, 668}, {100, 668}};
    for (int i = 0; i < 4; ++i) {
        auto [rx, ry] = panel(targets[i][0], targets[i][1]);
        touch_->down(0, rx, ry);
        touch_->up(0);
        const std::string line = "Press " + std::to_string(i) + ", X : " + std::to_string(rx);
        ASSERT_TRUE(wait_until([&] { return setting.out().find(line) != std::string::npos; }, 15000))
            << setting.out() << driver_->err() << describe(rec.buttons());
    }
    ASSERT_TRUE(wait_until([&] { return setting.out().find("Calibration End") != std::string::npos; }, 10000));
    ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w), "key", "alt+a"}));
    ASSERT_TRUE(wait_until([&] { return parse_config_file(SETTING_FILE).value_or(stored).MinimumX != 240; }, 10000))
        << read_file(SETTING_FILE);
    const ConfigData cal = *parse_config_file(SETTING_FILE);
    const auto want = calibration_matrix(cal, AXIS, AXIS, 1024, 768);
    ASSERT_TRUE(want);
    // set on the device at Apply
    ASSERT_TRUE(wait_until(
        [&] { return same_matrix(get_libinput_matrix(dpy_, *xdev_).value_or(CalibrationMatrix{}), *want); }, 10000))
        << setting.err();
    // and kept in the touch map for the device's identity, right after the
    // matrix is set; nothing written where only root may write
    const DeviceIdentity panel_id{TEST_PANEL_PATH, "", ""};
    EXPECT_TRUE(wait_until([&] {
        TouchMapData map;
        const auto kept = load_touch_map_from(map_file.c_str(), &map) ? kept_matrix(map, panel_id) : std::nullopt;
        return kept && same_matrix(*kept, *want);
    })) << read_file(map_file)
        << setting.err();
    EXPECT_EQ(velmorax_files("/etc/udev/rules.d"), std::vector<std::string>{});
    EXPECT_EQ(velmorax_files("/etc/X11/xorg.conf.d"), std::vector<std::string>{});
    // libinput now puts each target's touch on the target, also at the
    // raw points of the grabbed touches
    for (const auto& t : targets) {
        auto [rx, ry] = panel(t[0], t[1]);
        touch_->down(0, rx, ry);
        EXPECT_TRUE(wait_until([&] {
            return std::abs(pointer().first - t[0]) <= 2 && std::abs(pointer().second - t[1]) <= 2;
        })) << t[0]
            << "," << t[1] << " went to " << pointer().first << "," << pointer().second;
        touch_->up(0);
        EXPECT_TRUE(file_near(pointer().first, pointer().second, 0)) << read_file(SETTING_FILE);
    }
    ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w), "key", "alt+c"}));
    EXPECT_EQ(setting.wait_exit(10000), 0);

    // the next start: the same touch screen plugged in again gets the
    // matrix from the driver, which knows the touch map
    ASSERT_NO_FATAL_FAILURE(replug());
    EXPECT_TRUE(wait_until([&] { return same_matrix(device_matrix(), *want); }, 10000))
        << matrix_text(device_matrix()) << driver_->err();
    unlink(map_file.c_str());
}

TEST_F(LibinputVm, ACalibrationAppliedInAGermanSessionIsReadBackByLibinput)
{
    // a panel a little askew: every number of its matrix has a fraction
    const ConfigData cal = quadruple_settings(0);
    TouchMapData map;
    map.Has_Transform = true;
    map.Transform = {1 / 3296.0, 2.5e-5, -400 / 3296.0, -1.5e-5, 1 / 2272.0, -400 / 2272.0};
    touch_map_limits_of(cal, map.Limits);
    start(cal);
    ASSERT_TRUE(wait_until([&] { return published_touch_device(dpy_, "_VLX_TOUCHD").has_value(); })) << driver_->err();
    const auto want = calibration_matrix(cal, map, AXIS, AXIS, ScreenArea{0, 0, 1024, 768}, 1024, 768);
    ASSERT_TRUE(want);
    // the path the package's udev helper reads
    const std::string touch_map = touch_map_path(SETTING_FILE);
    {
        // Apply's writers in this process, as the window runs after gtk_init
        GermanLocale german;
        ASSERT_TRUE(german.ok()) << "no German locale: the locales package is needed (scripts/deps.sh)";
        ASSERT_TRUE(save_touch_map_to(touch_map.c_str(), map, settings_.c_str()));
        std::vector<std::string> failures, not_kept;
        StoredMapping after{cal, map};
        apply_libinput_calibration(true, {}, after, failures, not_kept, touch_map);
        EXPECT_TRUE(failures.empty() && not_kept.empty()) << read_file(touch_map);
    }
    const std::string numbers = matrix_text(*want);
    ASSERT_EQ(numbers.find(','), std::string::npos) << numbers;
    EXPECT_EQ(read_file(touch_map).find(','), std::string::npos) << read_file(touch_map);
    TouchMapData back;
    ASSERT_TRUE(load_touch_map_from(touch_map.c_str(), &back));
    EXPECT_EQ(back.Transform, map.Transform) << read_file(touch_map);
    const auto kept = kept_matrix(back, {TEST_PANEL_PATH, "", ""});
    EXPECT_TRUE(kept && same_matrix(*kept, *want)) << read_file(touch_map);

    // the device plugged in again, with no driver to set it: libinput
    // takes the matrix from the package's udev rule
    driver_.reset();
    ASSERT_TRUE(set_libinput_matrix(dpy_, *xdev_, CalibrationMatrix{}));
    ASSERT_TRUE(install_package_rule());
    ASSERT_NO_FATAL_FAILURE(replug());
    EXPECT_TRUE(wait_until([&] { return same_matrix(device_matrix(), *want); }, 10000))
        << matrix_text(device_matrix()) << " for " << numbers;
    remove_package_rule();
    unlink(touch_map.c_str());
}

TEST_F(LibinputVm, WhereTheCalibrationCannotBeKeptItStillAppliesAndApplySaysWhatWasNotKept)
{
    start(quadruple_settings(0));
    ASSERT_TRUE(wait_until([&] { return published_touch_device(dpy_, "_VLX_TOUCHD").has_value(); })) << driver_->err();
    const auto want = calibration_matrix(quadruple_settings(0), AXIS, AXIS, 1024, 768);
    ASSERT_TRUE(want);
    std::vector<std::string> failures, not_kept;
    StoredMapping after{quadruple_settings(0), {}};
    apply_libinput_calibration(true, {}, after, failures, not_kept, "/nonexistent/touchmap.conf");
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_EQ(not_kept.size(), 1u);
    EXPECT_EQ(not_kept[0],
              "Could not keep the calibration of " + touch_->node() +
                  " (vlx test touchscreen) for the next start: Could not write /nonexistent/touchmap.conf: "
                  "No such file or directory");
    EXPECT_TRUE(same_matrix(get_libinput_matrix(dpy_, *xdev_).value_or(CalibrationMatrix{}), *want));
    EXPECT_TRUE(after.map.Devices.empty());

    // and where it can: the device by its identity, its name beside it
    const std::string map_file = dir_ / "touchmap.conf";
    not_kept.clear();
    apply_libinput_calibration(true, {}, after, failures, not_kept, map_file);
    EXPECT_TRUE(failures.empty() && not_kept.empty()) << read_file(map_file);
    TouchMapData map;
    ASSERT_TRUE(load_touch_map_from(map_file.c_str(), &map));
    EXPECT_EQ(map, after.map);
    ASSERT_EQ(map.Devices.size(), 1u);
    EXPECT_EQ(map.Devices[0].id, TEST_PANEL_PATH);
    EXPECT_EQ(map.Devices[0].name, "vlx test touchscreen");
    EXPECT_TRUE(same_matrix(CalibrationMatrix{map.Devices[0].matrix}, *want));
}

}  // namespace
