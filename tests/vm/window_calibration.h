// The settings window's calibration as a user works it on the VM's kernel
// touch screen: "Calibration" pressed until calibration mode shows, the
// driver's grab for it awaited, the four targets touched through a panel
// model, and the end awaited. What follows (Apply, Close) is the caller's.
#pragma once

#include "testsupport.h"

#include "panel_model.h"
#include "setting_fixture.h"
#include "settings_text.h"
#include "uinput_touch.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <string>

namespace vmtest {

// Touches the targets of a width x height area; *window gets the window.
inline void touch_the_calibration(Display* dpy, vlxtest::Process& setting, vlxtest::Process& driver, UinputTouch& touch,
                                  PanelModel& panel, int raw_max, int width, int height, Window* window)
{
    auto mode = [] { return vlxtest::parse_config_file(SETTING_FILE).value_or(ConfigData{}).Calibration_Mode; };
    Window w = 0;
    ASSERT_TRUE(vlxtest::wait_until(
        [&] { return (w = settingtest::find_window(dpy, "vlx_setting", "Velmorax Setting")) != 0; }, 30000))
        << setting.err();
    *window = w;
    ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w)}));
    ASSERT_TRUE(settingtest::click_until(dpy, w, 237, 428, [&] { return mode() == 1; }))
        << setting.out() << setting.err();
    ASSERT_TRUE(vlxtest::wait_until(
        [&] { return driver.err().find("for its next touch (the calibration)") != std::string::npos; }, 10000))
        << driver.err();
    const int in = CALIBRATION_INSET;
    const int targets[4][2] = {{in, in}, {width - in, in}, {width - in, height - in}, {in, height - in}};
    for (int i = 0; i < 4; ++i) {
        auto [rx, ry] = panel.read(targets[i][0], targets[i][1], raw_max);
        touch.down(0, rx, ry);
        touch.up(0);
        const std::string line = "Press " + std::to_string(i) + ", X : " + std::to_string(rx);
        ASSERT_TRUE(vlxtest::wait_until([&] { return setting.out().find(line) != std::string::npos; }, 15000))
            << setting.out() << driver.err();
    }
    ASSERT_TRUE(vlxtest::wait_until([&] { return setting.out().find("Calibration End") != std::string::npos; }, 10000));
}

}  // namespace vmtest
