// The calibration inside the real vlx_setting: its "Calibration" button,
// the stand-in touch driver, and what OK and Cancel do with the results.
#include "setting_fixture.h"
#include "testsupport.h"

#include <X11/Xutil.h>
#include <signal.h>

#include <memory>

using namespace vlxtest;

namespace {

// Where the "Calibration" button lies in the settings window.
constexpr int BUTTON_X = 237, BUTTON_Y = 428;

// Starts from the defaults, so fields not named here keep their default values. Both axis flags
// are the opposite of what the four touches below give, so a calibration that left them alone
// would show.
ConfigData stored_settings()
{
    ConfigData d = DefaultConfigData;
    d.MaximumX = 700, d.MinimumX = 300, d.MaximumY = 800, d.MinimumY = 200;
    d.Xaxis = 0, d.Yaxis = 1;
    d.DoubleClick_Area = 44, d.Sound_Tone = 1234, d.Sound_Duration = 250;
    return d;
}

// An empty optional never equals an int, so a poll such as file_mode() == 1 simply goes on while
// the file cannot be parsed.
std::optional<int> file_mode()
{
    auto d = parse_config_file(SETTING_FILE);
    return d ? std::optional<int>(d->Calibration_Mode) : std::nullopt;
}

// True only for exit status 0. The child lives no longer than this call, so it suits short tools
// such as xdotool and not the program under test.
bool run(std::vector<std::string> argv)
{
    Process p(std::move(argv));
    return p.wait_exit(10000) == 0;
}

class CalibrationProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
    }
    // Runs even when SetUp failed at its assertion, hence the null check. The program goes first,
    // while the test's own X connection is still open.
    void TearDown() override
    {
        program_.reset();
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    // Starts the settings window on the stored settings and focuses it.
    void open_window()
    {
        // The file has to be in place before the program starts, since these are the settings its
        // window is to work on.
        write_file(SETTING_FILE, config_text(stored_settings()));
        program_ = std::make_unique<Process>(std::vector<std::string>{bin_path("vlx_setting")});
        ASSERT_TRUE(wait_until([&] { return settings_window() != 0; }, 15000)) << program_->err();
        focus();
    }

    // xdotool key without a window types into whatever has the focus, so this must come before the
    // Alt keys. The window id is looked up afresh on each call.
    void focus() { ASSERT_TRUE(run({"xdotool", "windowfocus", "--sync", std::to_string(settings_window())})); }

    // Several root children may carry the class, so the first viewable one is taken. 0 means there
    // is none yet, which open_window() polls on.
    Window settings_window()
    {
        for (Window w : root_children_with_class(dpy_, "vlx_setting")) {
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy_, w, &a) && a.map_state == IsViewable)
                return w;
        }
        return 0;
    }

    // Clicks "Calibration" and waits until the driver is in calibration mode.
    void calibrate()
    {
        ASSERT_TRUE(
            settingtest::click_until(dpy_, settings_window(), BUTTON_X, BUTTON_Y, [] { return file_mode() == 1; }))
            << program_->out() << program_->err();
    }

    void touch(int rx, int ry)
    {
        ASSERT_TRUE(run(
            {tool_path("vlx_touchsim"), "--settings", SETTING_FILE, "raw", std::to_string(rx), std::to_string(ry)}));
    }

    // Searches everything printed since the start, so a text that was already there is found at
    // once.
    bool wait_out(const std::string& text)
    {
        return wait_until([&] { return program_->out().find(text) != std::string::npos; });
    }

    Display* dpy_ = nullptr;
    std::unique_ptr<Process> program_;
};

TEST_F(CalibrationProgram, OkWritesTheNewLimitsCancelDiscardsThem)
{
    struct Case {
        const char* what;
        bool escape;      // leave the calibration with Escape instead of four touches
        const char* key;  // then, in the settings window
        const char* out;  // the calibration's lines
        ConfigData file;  // what the settings file then holds, bar x, y and the live fields
    };
    // The limits are means of two readings each: left (800 + 810) / 2 = 805, right (260 + 250) / 2
    // = 255, bottom (850 + 860) / 2 = 855, top (250 + 240) / 2 = 245. X falls from left to right
    // and Y rises downwards, which gives the flags 1 and 0.
    ConfigData calibrated = stored_settings();
    calibrated.MaximumX = 805, calibrated.MinimumX = 255, calibrated.MaximumY = 855, calibrated.MinimumY = 245;
    calibrated.Xaxis = 1, calibrated.Yaxis = 0;
    const char* const four_touches = "Calibration Start\n"
                                     "screen width : 1024, height : 768\n"
                                     "Press 0, X : 800, Y : 250 \n"
                                     "Press 1, X : 260, Y : 240 \n"
                                     "Press 2, X : 250, Y : 850 \n"
                                     "Press 3, X : 810, Y : 860 \n"
                                     "Calibration End\n";
    const char* const cancelled = "Calibration Start\n"
                                  "screen width : 1024, height : 768\n"
                                  "Calibration Cancelled\n";
    const Case cases[] = {
        {"four touches, OK", false, "alt+o", four_touches, calibrated},
        {"four touches, Cancel", false, "alt+c", four_touches, stored_settings()},
        {"Escape, OK", true, "alt+o", cancelled, stored_settings()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_window();
        calibrate();
        if (c.escape) {
            ASSERT_TRUE(run({"xdotool", "key", "Escape"}));
        } else {
            const int readings[4][2] = {{800, 250}, {260, 240}, {250, 850}, {810, 860}};
            for (int i = 0; i < 4; ++i) {
                touch(readings[i][0], readings[i][1]);
                // Each touch has to be acknowledged before the next is sent, or two readings could
                // run into each other.
                ASSERT_TRUE(wait_out("Press " + std::to_string(i) + ",")) << program_->out();
            }
        }
        ASSERT_TRUE(wait_until([&] { return program_->out() == c.out; })) << program_->out();
        // Looked at before OK or Cancel is pressed: calibration mode must be over, yet the new
        // limits may exist only inside the program.
        auto between = parse_config_file(SETTING_FILE);
        ASSERT_TRUE(between);
        EXPECT_EQ(between->Calibration_Mode, 0);
        EXPECT_EQ(between->MaximumX, 700) << "the calibration wrote its results itself";

        focus();
        ASSERT_TRUE(run({"xdotool", "key", c.key}));
        EXPECT_EQ(program_->wait_exit(10000), 0) << program_->err();
        auto after = parse_config_file(SETTING_FILE);
        ASSERT_TRUE(after);
        ConfigData expected = c.file;
        // The driver writes these four fields during the touches, so they are taken from the file
        // itself and drop out of the comparison.
        expected.x = after->x, expected.y = after->y;
        expected.down_up = after->down_up, expected.button = after->button;
        EXPECT_EQ(config_text(*after), config_text(expected));
        // Assigning a new Process in the next turn would start it before the old object was
        // destroyed, so the old one is dropped here.
        program_.reset();
    }
}

TEST_F(CalibrationProgram, TerminatedDuringTheCalibrationLeavesCalibrationMode)
{
    open_window();
    calibrate();
    program_->signal(SIGTERM);
    EXPECT_EQ(program_->wait_exit(), 128 + SIGTERM);
    // No touch was made, so even the live fields are unchanged and the whole text can be compared.
    EXPECT_EQ(read_file(SETTING_FILE), config_text(stored_settings()));
}

}  // namespace
