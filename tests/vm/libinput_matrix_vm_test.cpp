// The calibration's transform and the touch screen's monitor as libinput's
// calibration matrix, on a real kernel (the test VM) under the real Xorg
// with libinput and udevd: a panel mounted a little rotated, calibrated in
// the settings window, then touched through libinput on a grid of points,
// with the six fields' matrix beside it; and two monitors, where the
// calibration and the touches after Apply stay on the chosen one and the
// matrix follows the monitor chooser. All in one boot.
#include "testsupport.h"

#include "calibration_matrix.h"
#include "device_matrix.h"
#include "libinput_device.h"
#include "mapping.h"
#include "monitors_x.h"
#include "panel_model.h"
#include "setting/apply.h"
#include "setting/callbacks.h"
#include "setting/interface.h"
#include "setting_fixture.h"
#include "touch_map.h"
#include "udev_fixture.h"
#include "vm_fixture.h"
#include "window_calibration.h"
#include "x_touch_device.h"
#include "xinput_touch.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace vlxtest;
using namespace vmtest;

namespace {

constexpr AxisRange AXIS{0, 4095};
const std::string TOUCH_MAP = touch_map_path(SETTING_FILE);

size_t occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool run(std::vector<std::string> argv)
{
    Process p(std::move(argv));
    return p.wait_exit(20000) == 0;
}

void pump()
{
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

// How far the touches of a grid landed from their points.
struct Landing {
    double largest = 0, mean = 0;
    int touches = 0, missed = 0;
    int min_x = 1 << 30;  // the leftmost pixel reached
};

class MatrixVm : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLX_REQUIRE_VM();
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        ASSERT_TRUE(give_test_identities());
        touch_ = std::make_unique<UinputTouch>();
        xdev_ = x_touch_device_added(dpy_, touch_->node());
        ASSERT_TRUE(xdev_) << "the X server did not add " << touch_->node() << " through libinput";
        write_file(SETTING_FILE, config_text(DefaultConfigData));
        unlink(TOUCH_MAP.c_str());
    }
    void TearDown() override
    {
        driver_.reset();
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
        remove_package_rule();
    }

    ConfigData file() { return parse_config_file(SETTING_FILE).value_or(ConfigData{}); }
    // When the settings file was last written.
    std::pair<time_t, long> written_at()
    {
        struct stat st {};
        stat(SETTING_FILE, &st);
        return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
    std::pair<int, int> pointer() { return pointer_position(dpy_); }
    CalibrationMatrix device_matrix() { return get_libinput_matrix(dpy_, *xdev_).value_or(CalibrationMatrix{}); }
    bool device_has(const CalibrationMatrix& m)
    {
        return wait_until([&] { return same_matrix(device_matrix(), m); }, 10000);
    }
    // What the touch map keeps for the test's touch screen.
    std::optional<CalibrationMatrix> kept()
    {
        TouchMapData map;
        if (!load_touch_map_from(TOUCH_MAP.c_str(), &map))
            return std::nullopt;
        return kept_matrix(map, {TEST_PANEL_PATH, "", ""});
    }
    bool kept_is(const CalibrationMatrix& m)
    {
        const auto k = kept();
        return k && same_matrix(*k, m);
    }
    // The touch screen unplugged and plugged in again: the X server's new
    // device, as libinput has added it (its matrix not touched here).
    void replug()
    {
        const std::string node = touch_->node();
        touch_.reset();
        ASSERT_TRUE(x_touch_device_dropped(dpy_, node)) << "the X server kept " << node;
        touch_ = std::make_unique<UinputTouch>();
        ASSERT_TRUE(wait_until([&] { return (xdev_ = find_x_input_device(dpy_, touch_->node())).has_value(); }, 30000));
        ASSERT_TRUE(wait_until([&] { return get_libinput_matrix(dpy_, *xdev_).has_value(); }, 10000));
    }

    // The driver started on the touch screen, then the settings window's
    // calibration: "Calibration" clicked, the four targets of area touched
    // through the panel, Alt+A, and the window closed with Alt+C. Unless
    // same, Apply is awaited as the new limits in the settings file.
    void calibrate(const ScreenArea& area, bool same = false)
    {
        driver_ = start_evdev_driver(SETTING_FILE, touch_->node());
        Process setting({bin_path("vlx_setting")});
        Window w = 0;
        ASSERT_NO_FATAL_FAILURE(
            touch_the_calibration(dpy_, setting, *driver_, *touch_, panel_, AXIS.max, area.width, area.height, &w));
        const int32_t before = file().MinimumX;
        const auto written = written_at();
        ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w), "key", "alt+a"}));
        if (!same)
            ASSERT_TRUE(wait_until([&] { return file().MinimumX != before; }, 10000)) << read_file(SETTING_FILE);
        else
            ASSERT_TRUE(wait_until([&] { return written_at() != written; }, 10000)) << "no Apply";
        ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w), "key", "alt+c"}));
        EXPECT_EQ(setting.wait_exit(10000), 0);
    }

    // Touches the screen point (x, y) of area through the panel: where
    // libinput put the pointer, once the driver has written that same
    // place into the settings file, or nothing.
    std::optional<std::pair<int, int>> touch_at(const ScreenArea& area, double x, double y)
    {
        auto [rx, ry] = panel_.read(x - area.left, y - area.top, AXIS.max);
        const auto before = pointer();
        touch_->down(0, rx, ry);
        std::pair<int, int> at{-1, -1};
        const bool landed = wait_until(
            [&] {
                at = pointer();
                const ConfigData d = file();
                return at != before && d.down_up == 1 && std::abs(d.x - at.first) <= 1 &&
                       std::abs(d.y - at.second) <= 1;
            },
            10000);
        touch_->up(0);
        EXPECT_TRUE(wait_until([&] { return file().down_up == 0; }, 10000)) << read_file(SETTING_FILE);
        if (!landed)
            return std::nullopt;
        return at;
    }

    // A 5 x 5 grid over area, 20 pixels in from its edges.
    Landing touch_grid(const ScreenArea& area)
    {
        Landing l;
        double sum = 0;
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) {
                const double x = area.left + 20 + (area.width - 41) * i / 4.0;
                const double y = area.top + 20 + (area.height - 41) * j / 4.0;
                ++l.touches;
                const auto at = touch_at(area, x, y);
                if (!at) {
                    ++l.missed;
                    continue;
                }
                const double e = std::hypot(at->first - x, at->second - y);
                l.largest = std::max(l.largest, e);
                l.min_x = std::min(l.min_x, at->first);
                sum += e;
            }
        l.mean = l.touches > l.missed ? sum / (l.touches - l.missed) : 0;
        return l;
    }

    Display* dpy_ = nullptr;
    std::unique_ptr<UinputTouch> touch_;
    std::optional<int> xdev_;
    std::unique_ptr<Process> driver_;
    PanelModel panel_;
};

TEST_F(MatrixVm, APanelMountedAskewIsCorrectedByTheMatrixWithinTwoPixels)
{
    // 3.6 and 4.8 raw units a pixel, turned 2 degrees, each reading up to
    // a raw unit off
    const std::vector<std::string> askew = {"rotate", "2",   "scale", "3.6", "4.8",  "offset",
                                            "300",    "100", "noise", "1",   "seed", "3"};
    read_panel_parts(askew, 0, &panel_);
    const ScreenArea screen{0, 0, 1024, 768};
    calibrate(screen);
    if (HasFatalFailure())
        return;

    const ConfigData cal = file();
    TouchMapData map;
    ASSERT_TRUE(load_touch_map_from(TOUCH_MAP.c_str(), &map));
    ASSERT_TRUE(transform_applies(map, cal)) << read_file(TOUCH_MAP) << "the panel is rotated: a transform is kept";
    const auto want = calibration_matrix(cal, map, AXIS, AXIS, screen, 1024, 768);
    ASSERT_TRUE(want);
    EXPECT_NE(want->m[1], 0) << matrix_text(*want);
    EXPECT_TRUE(device_has(*want)) << matrix_text(device_matrix()) << " for " << matrix_text(*want);
    EXPECT_TRUE(kept_is(*want)) << read_file(TOUCH_MAP);
    EXPECT_EQ(velmorax_files("/etc/udev/rules.d"), std::vector<std::string>{});
    EXPECT_EQ(velmorax_files("/etc/X11/xorg.conf.d"), std::vector<std::string>{});

    const Landing affine = touch_grid(screen);
    // the same touches under the matrix of the six fields alone
    const auto six = calibration_matrix(cal, AXIS, AXIS, 1024, 768);
    ASSERT_TRUE(six);
    ASSERT_TRUE(set_libinput_matrix(dpy_, *xdev_, *six));
    ASSERT_TRUE(device_has(*six));
    const Landing old = touch_grid(screen);
    printf("rotated 2 degrees, 25 touches through libinput: largest / mean error %.2f / %.2f px by the matrix "
           "of the transform, %.2f / %.2f px by the six fields' matrix\n",
           affine.largest, affine.mean, old.largest, old.mean);
    EXPECT_EQ(affine.missed, 0);
    EXPECT_EQ(old.missed, 0);
    EXPECT_LE(affine.largest, 2.0);
    EXPECT_GT(old.largest, 10.0) << "the six fields cannot correct a rotation";

    // The next session: a driver that starts gives the device the kept
    // matrix, and so does the running driver when the device comes again.
    driver_.reset();
    ASSERT_TRUE(set_libinput_matrix(dpy_, *xdev_, CalibrationMatrix{}));
    driver_ = start_evdev_driver(SETTING_FILE, touch_->node());
    EXPECT_TRUE(device_has(*want)) << matrix_text(device_matrix()) << driver_->err();
    replug();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(device_has(*want)) << matrix_text(device_matrix()) << driver_->err();
    // the driver reads the device again before it is touched
    const std::string reading = "vlx_touchd: reading " + touch_->node();
    ASSERT_TRUE(wait_until([&] { return occurrences(driver_->err(), reading) >= 2; }, 20000)) << driver_->err();
    const Landing again = touch_grid(screen);
    printf("after a new driver and a replug: largest / mean error %.2f / %.2f px\n", again.largest, again.mean);
    EXPECT_EQ(again.missed, 0);
    EXPECT_LE(again.largest, 2.0);

    // A recalibration with the very same readings says so and applies it.
    ASSERT_TRUE(set_libinput_matrix(dpy_, *xdev_, CalibrationMatrix{}));
    driver_.reset();
    unlink(TOUCH_MAP.c_str());  // nor does the driver know it now
    write_file(SETTING_FILE, config_text(cal));
    TouchMapData same = map;
    same.Devices.clear();
    ASSERT_TRUE(save_touch_map_to(TOUCH_MAP.c_str(), same, SETTING_FILE));
    read_panel_parts(askew, 0, &panel_);  // the same readings again
    calibrate(screen, true);
    if (HasFatalFailure())
        return;
    int32_t limits[TOUCH_MAP_LIMITS], stored[TOUCH_MAP_LIMITS];
    touch_map_limits_of(file(), limits);
    touch_map_limits_of(cal, stored);
    ASSERT_TRUE(std::equal(limits, limits + TOUCH_MAP_LIMITS, stored)) << "the same readings, the same calibration";
    EXPECT_TRUE(device_has(*want)) << matrix_text(device_matrix());
    EXPECT_TRUE(wait_until([&] { return kept_is(*want); }, 10000)) << read_file(TOUCH_MAP);
}

TEST_F(MatrixVm, TheUdevRuleGivesTheKeptMatrixToTheTouchScreenAndToNothingElse)
{
    // kept for the touch screen, and, as a group member may write it, for
    // the keyboard's identity and with a line meant for udev
    const CalibrationMatrix m{{0.9, 0.02, 0.03, -0.01, 0.8, 0.1}};
    TouchMapData map;
    ASSERT_TRUE(keep_matrix(map, {TEST_PANEL_PATH, "", "vlx test touchscreen\" RUN+=\"/bin/true"}, m));
    ASSERT_TRUE(keep_matrix(map, {TEST_KEYBOARD_PATH, "", "vlx test keyboard"}, m));
    write_file(TOUCH_MAP, format_touch_map(map) + "LIBINPUT_CALIBRATION_MATRIX=0 0 0 0 0 0\nRUN+=\"/bin/true\"\n");
    ASSERT_TRUE(install_package_rule());
    UinputKeyboard keyboard;
    ASSERT_FALSE(keyboard.node().empty());

    // no driver: what udev gives, libinput takes as the device comes
    replug();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(device_has(m)) << matrix_text(device_matrix());
    // as at udevd's start
    const std::string panel = udev_properties_after_trigger(touch_->node());
    const std::string keys = udev_properties_after_trigger(keyboard.node());
    EXPECT_NE(panel.find("ID_PATH=" + std::string(TEST_PANEL_PATH) + "\n"), std::string::npos) << panel;
    EXPECT_NE(panel.find("\nLIBINPUT_CALIBRATION_MATRIX=0.9 0.02 0.03 -0.01 0.8 0.1\n"), std::string::npos) << panel;
    EXPECT_EQ(panel.find("RUN"), std::string::npos) << panel;
    EXPECT_NE(keys.find("ID_PATH=" + std::string(TEST_KEYBOARD_PATH) + "\n"), std::string::npos) << keys;
    EXPECT_EQ(keys.find("LIBINPUT_CALIBRATION_MATRIX"), std::string::npos) << keys;

    // a touch map with nothing usable for it: nothing at all
    write_file(TOUCH_MAP, std::string("device path ") + TEST_PANEL_PATH + " nan 0 0 0 1 0\n");
    const std::string none = udev_properties_after_trigger(touch_->node());
    EXPECT_EQ(none.find("LIBINPUT_CALIBRATION_MATRIX"), std::string::npos) << none;
}

TEST_F(MatrixVm, OnTwoMonitorsTheTouchesStayOnTheChosenOneAndTheMatrixFollowsTheChooser)
{
    // a 2048 x 768 screen, L and R over it, and a second output under R,
    // as the X server keeps the pointer on the outputs it drives
    ASSERT_TRUE(run({"xrandr", "--fb", "2048x768"}));
    ASSERT_TRUE(run({"xrandr", "--setmonitor", "L", "1024/271x768/203+0+0", "none"}));
    ASSERT_TRUE(run({"xrandr", "--setmonitor", "R", "1024/271x768/203+1024+0", "none"}));
    ASSERT_TRUE(run({"xrandr", "--addmode", "DUMMY1", "1024x768"}));
    ASSERT_TRUE(run({"xrandr", "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1024x0"}));
    struct Restore {
        ~Restore()
        {
            run({"xrandr", "--output", "DUMMY1", "--off"});
            run({"xrandr", "--delmonitor", "L"});
            run({"xrandr", "--delmonitor", "R"});
            run({"xrandr", "--fb", "1024x768"});
        }
    } restore;
    const ScreenArea whole{0, 0, 2048, 768}, right{1024, 0, 1024, 768};
    ASSERT_EQ(touch_area_of(dpy_, DefaultScreen(dpy_), "R"), right);

    // R is the touch screen, chosen before; its panel turned a little
    TouchMapData chosen;
    chosen.Monitor = "R";
    ASSERT_TRUE(save_touch_map_to(TOUCH_MAP.c_str(), chosen, SETTING_FILE));
    read_panel_parts({"rotate", "-1.5", "skew", "1", "scale", "3.6", "4.8", "offset", "300", "150", "noise", "1"}, 0,
                     &panel_);
    calibrate(right);
    if (HasFatalFailure())
        return;

    const ConfigData cal = file();
    TouchMapData map;
    ASSERT_TRUE(load_touch_map_from(TOUCH_MAP.c_str(), &map));
    EXPECT_EQ(map.Monitor, "R");
    ASSERT_TRUE(transform_applies(map, cal)) << read_file(TOUCH_MAP);
    const auto on_right = calibration_matrix(cal, map, AXIS, AXIS, right, 2048, 768);
    ASSERT_TRUE(on_right);
    EXPECT_TRUE(device_has(*on_right)) << matrix_text(device_matrix()) << " for " << matrix_text(*on_right);
    EXPECT_TRUE(kept_is(*on_right)) << read_file(TOUCH_MAP);

    const Landing grid = touch_grid(right);
    printf("two monitors, 25 touches on R through libinput: largest / mean error %.2f / %.2f px, leftmost x %d\n",
           grid.largest, grid.mean, grid.min_x);
    EXPECT_EQ(grid.missed, 0);
    EXPECT_LE(grid.largest, 2.0);
    EXPECT_GE(grid.min_x, right.left) << "a touch landed on L";

    // The chooser changed without a new calibration: Apply in the window
    // (in this process) gives the device the matrix for the whole screen,
    // and R's again.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    get_app_path(bin_path("vlx_setting").c_str());
    create_wnd_main();
    gtk_widget_show(wnd_main);
    pump();
    struct Step {
        const char* monitor;
        ScreenArea area;
    };
    for (const Step& step : {Step{"", whole}, Step{"R", right}}) {
        SCOPED_TRACE(std::string("monitor '") + step.monitor + "'");
        ASSERT_TRUE(gtk_combo_box_set_active_id(GTK_COMBO_BOX(combobox_monitor), step.monitor));
        pump();
        EXPECT_TRUE(apply_settings()) << (last_save_failures().empty() ? "" : last_save_failures()[0]);
        TouchMapData now;
        ASSERT_TRUE(load_touch_map_from(TOUCH_MAP.c_str(), &now));
        EXPECT_EQ(now.Monitor, step.monitor);
        const auto m = calibration_matrix(cal, now, AXIS, AXIS, step.area, 2048, 768);
        ASSERT_TRUE(m);
        EXPECT_TRUE(device_has(*m)) << matrix_text(device_matrix()) << " for " << matrix_text(*m);
        EXPECT_TRUE(kept_is(*m)) << read_file(TOUCH_MAP);
        // the middle of the panel: where the driver itself maps it now
        auto [rx, ry] = PanelModel(panel_).read(512, 384, AXIS.max);
        const Pixel want = *map_touch(cal, now, rx, ry, step.area);
        const auto at = touch_at(right, 1024 + 512, 384);
        ASSERT_TRUE(at);
        EXPECT_LE(std::hypot(at->first - want.x, at->second - want.y), 2.0)
            << at->first << "," << at->second << " for " << want.x << "," << want.y;
    }
    gtk_widget_destroy(wnd_main);
    wnd_main = nullptr;
    pump();
}

}  // namespace
