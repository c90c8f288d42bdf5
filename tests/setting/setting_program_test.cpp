// vlx_setting end to end: the real program under Xvfb, driven with xdotool,
// against prepared files at the fixed paths.
#include "testsupport.h"

#include "setting_fixture.h"

#include <X11/Xatom.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

using namespace vlxtest;
using settingtest::find_window;
using settingtest::ReadOnlyFile;
using settingtest::settings_with;
using settingtest::xconfig_text;
using settingtest::xdotool;

namespace {

// find_window goes by class and title together. The program's dialogs share the class, so the
// title is what tells the main window from them.
const char* const kTitle = "Velmorax Setting";
// Compared with the whole standard output, newline included, so a second copy of the line fails
// the test too.
const char* const kRestartLine = "Velmorax Setting : You must restart X to apply Diagnostics setting.\n";
// to the Diagnostics page, into the port menu, one item down
const std::vector<std::string> kNextPort = {"ctrl+Page_Down", "Tab", "Down"};

// Each test starts with neither file present and writes the ones it needs before start(), because
// the program reads them as it opens. Keys go to whichever window has the focus, so start() and
// dismiss() leave it on the main window for the next keys() call.
class SettingProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        unlink(SETTING_FILE);
        unlink(XCONFIG_FILE);
        dpy = open_display();
        ASSERT_NE(dpy, nullptr);
        // the program's windows come and go while they are looked for
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped at its assertion, and then there is no display to
        // close.
        if (dpy)
            XCloseDisplay(dpy);
    }

    // Starts the program and waits until its window is up and focused.
    std::unique_ptr<Process> start(const std::string& program = bin_path("vlx_setting"))
    {
        auto p = std::make_unique<Process>(std::vector<std::string>{program});
        // The wait also ends when the program has exited, so a start that fails is reported with
        // its stderr at once and not after 15 seconds. The window id is stored as a side effect of
        // the lookup.
        bool up =
            wait_until([&] { return (window = find_window(dpy, "vlx_setting", kTitle)) != 0 || !p->running(); }, 15000);
        EXPECT_TRUE(up && window) << "no window; stderr: " << p->err();
        if (window)
            focus(window);
        return p;
    }

    // With --sync xdotool returns once the window has the focus; keys sent earlier could go to
    // another window.
    void focus(Window w) { xdotool({"windowfocus", "--sync", std::to_string(w)}); }

    // The keys of one call are pressed in the order given, as arguments of a single xdotool run.
    void keys(std::vector<std::string> k)
    {
        k.insert(k.begin(), "key");
        xdotool(k);
    }

    // Presses OK on a window that cannot save: the dialog comes up and the
    // program stays. Returns the dialog (0 when it did not come).
    Window ok_not_saved(Process& p)
    {
        keys({"alt+o"});
        Window dialog = 0;
        EXPECT_TRUE(wait_until(
            [&] { return (dialog = find_window(dpy, "vlx_setting", "Velmorax Setting - not saved")) != 0; }, 10000));
        EXPECT_TRUE(p.running()) << "OK ended the program though nothing was saved";
        return dialog;
    }
    // Closes the dialog and gives the focus back to the window.
    void dismiss(Window dialog, const char* title = "Velmorax Setting - not saved")
    {
        // Escape must reach the dialog and not the main window, where it would leave the dialog
        // standing. The main window gets the focus back only after the dialog has gone.
        focus(dialog);
        keys({"Escape"});
        EXPECT_TRUE(wait_until([&] { return !find_window(dpy, "vlx_setting", title); }));
        focus(window);
    }

    // The notice of a window that opened over a file it cannot use, closed
    // again; false when it did not come.
    bool dismiss_open_notice()
    {
        Window notice = 0;
        if (!wait_until([&] { return (notice = find_window(dpy, "vlx_setting", kNoticeTitle)) != 0; }, 10000))
            return false;
        dismiss(notice, kNoticeTitle);
        return true;
    }
    static constexpr const char* kNoticeTitle = "Velmorax Setting - settings file";

    // Apply writes -1 to x and y, while the tests store other values such as 5 and 7, so -1 in
    // both shows that the save has happened. A file that does not parse counts as not yet saved,
    // which makes this fit for polling.
    static bool applied()
    {
        auto d = parse_config_file(SETTING_FILE);
        return d && d->x == -1 && d->y == -1;
    }

    // The test's own connection, separate from the one the program opens.
    Display* dpy = nullptr;
    // The main window found by the latest start(), or 0 when none came up.
    Window window = 0;
};

ConfigData stored_settings()
{
    // Calibration_Mode, x and y differ from the 0, -1 and -1 that Apply writes, so the change can
    // be seen. The duration of 250 lies inside its scale's 100 to 350 and comes back unchanged.
    return settings_with([](ConfigData& d) {
        d.Calibration_Mode = 1, d.x = 5, d.y = 7, d.Sound = 1, d.Sound_Duration = 250, d.DoubleClick_Area = 44;
    });
}

TEST_F(SettingProgram, ApplyWritesTheSettingsAndLeavesAnUnchangedPortAlone)
{
    ConfigData stored = stored_settings();
    write_file(SETTING_FILE, config_text(stored));
    const std::string xconfig = xconfig_text("/dev/ttyS1", "9600");
    write_file(XCONFIG_FILE, xconfig);

    auto p = start();
    // away from COM2 and back again: the same port picked again
    std::vector<std::string> k = kNextPort;
    // Down went from COM2 to COM3 and Up returns to COM2, so Apply finds the port the file already
    // has.
    k.insert(k.end(), {"Up", "alt+a"});
    keys(k);
    ASSERT_TRUE(wait_until(applied));
    ConfigData expect = stored;
    expect.Calibration_Mode = 0, expect.x = -1, expect.y = -1;
    EXPECT_EQ(read_file(SETTING_FILE), config_text(expect));

    keys({"alt+o"});
    EXPECT_EQ(p->wait_exit(10000), 0);
    EXPECT_EQ(read_file(XCONFIG_FILE), xconfig) << "rewritten though nothing differed";
    // No restart is asked for, because the server configuration was not touched.
    EXPECT_EQ(p->out(), "");
}

TEST_F(SettingProgram, AnotherPortRewritesTheServerConfigurationAndAsksOnceForARestart)
{
    write_file(SETTING_FILE, config_text(stored_settings()));
    write_file(XCONFIG_FILE, xconfig_text("/dev/ttyS1", "9600"));

    auto p = start();
    std::vector<std::string> k = kNextPort;  // COM3
    // The first Apply finds COM3 against the file's COM2 and rewrites it. The second Apply and OK
    // then compare with the rewritten file, find no difference and print nothing more.
    k.insert(k.end(), {"alt+a", "alt+a", "alt+o"});
    keys(k);
    EXPECT_EQ(p->wait_exit(10000), 0);
    PortConfigData now{};
    ASSERT_TRUE(load_port_setting_from(XCONFIG_FILE, &now));
    EXPECT_STREQ(now.Port, "/dev/ttyS2");
    EXPECT_STREQ(now.Baud, "9600");
    EXPECT_EQ(p->out(), kRestartLine) << "once, for the one Apply that found a difference";
    EXPECT_TRUE(applied());
}

TEST_F(SettingProgram, CancelAndTheCloseBoxEndWithoutWriting)
{
    const std::string settings = config_text(stored_settings());
    const std::string xconfig = xconfig_text("/dev/ttyS1", "9600");
    const char* ways[] = {"alt+c", "close box"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        // Both files are written afresh for each way of ending, so the second round does not
        // depend on the first.
        write_file(SETTING_FILE, settings);
        write_file(XCONFIG_FILE, xconfig);
        auto p = start();
        keys(kNextPort);  // an edit that must not reach the file
        if (std::string(way) == "alt+c") {
            keys({"alt+c"});
        } else {
            close_window(dpy, window);
        }
        EXPECT_EQ(p->wait_exit(10000), 0);
        EXPECT_EQ(read_file(SETTING_FILE), settings);
        EXPECT_EQ(read_file(XCONFIG_FILE), xconfig);
        EXPECT_EQ(p->out(), "");
    }
}

TEST_F(SettingProgram, SecondCopyEndsAtOnceAndSaysWhy)
{
    auto first = start();
    ASSERT_NE(window, 0u);
    Process second({bin_path("vlx_setting")});
    EXPECT_EQ(second.wait_exit(10000), 0);
    EXPECT_EQ(second.out(), "");
    EXPECT_EQ(second.err(), "vlx_setting: already running on this display\n");
    EXPECT_TRUE(first->running());
    // The same window id as before: the second copy neither replaced the window nor opened one.
    EXPECT_EQ(find_window(dpy, "vlx_setting", kTitle), window);
}

TEST_F(SettingProgram, RightButtonOnStartsTheAppletOnEveryApply)
{
    TempDir app;
    namespace fs = std::filesystem;
    // The program runs from a directory of its own, with its pictures beside it, so that a script
    // can stand in for the applet it starts from there.
    for (const char* f :
         {"vlx_setting", "velmorax_logo.xpm", "velmorax_double_click_1.xpm", "velmorax_double_click_2.xpm"})
        fs::copy_file(bin_path(f), app / f);
    // The script cuts its own file name off its path and adds one line per start to a file next to
    // it, so the number of lines is the number of starts.
    write_file(app / "vlx_rightbutton", "#!/bin/sh\necho started >> \"${0%/*}/started\"\n");
    chmod((app / "vlx_rightbutton").c_str(), 0755);
    write_file(SETTING_FILE, config_text(settings_with([](ConfigData& d) { d.Right_Button = 1; })));

    auto p = start(app / "vlx_setting");
    auto starts = [&] { return read_file(app / "started"); };
    keys({"alt+a"});
    // The first start must be recorded before the second Apply, so that the two can be told apart.
    EXPECT_TRUE(wait_until([&] { return starts() == "started\n"; }));
    keys({"alt+a"});
    EXPECT_TRUE(wait_until([&] { return starts() == "started\nstarted\n"; })) << "got: " << starts();
    keys({"alt+c"});
    EXPECT_EQ(p->wait_exit(10000), 0);
}

TEST_F(SettingProgram, UnwritableSettingsFileGivesTheDialogAndOkStaysOpen)
{
    const std::string settings = config_text(stored_settings());
    write_file(SETTING_FILE, settings);
    // Held by pointer so that the file can be made writable again while the program is still
    // running.
    auto ro = std::make_unique<ReadOnlyFile>(SETTING_FILE);
    ASSERT_TRUE(ro->ok()) << "cannot make the settings file read-only here";

    auto p = start();
    EXPECT_TRUE(dismiss_open_notice()) << "no word that the settings cannot be saved";
    Window dialog = ok_not_saved(*p);
    ASSERT_NE(dialog, 0u);
    // The whole of stderr is compared: the notice at the opening adds no line there, and the
    // failed save adds exactly one.
    EXPECT_EQ(p->err(), "Could not write /etc/velmorax.conf: Read-only file system\n");
    EXPECT_EQ(read_file(SETTING_FILE), settings);

    // once the file can be written, OK saves and ends
    ro.reset();
    dismiss(dialog);
    keys({"alt+o"});
    EXPECT_EQ(p->wait_exit(10000), 0);
    EXPECT_TRUE(applied());
}

TEST_F(SettingProgram, TwoStartedAtTheSameMomentGiveOneWindow)
{
    // Which copy wins depends on timing, so the race is run three times.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        auto a = std::make_unique<Process>(std::vector<std::string>{bin_path("vlx_setting")});
        auto b = std::make_unique<Process>(std::vector<std::string>{bin_path("vlx_setting")});
        // the one that lost ends at once, as a second copy does
        ASSERT_TRUE(wait_until([&] { return !a->running() || !b->running(); }, 15000));
        // Should both have ended, a counts as the loser, and the checks for a window and a running
        // winner then fail.
        Process& lost = a->running() ? *b : *a;
        Process& won = a->running() ? *a : *b;
        EXPECT_EQ(lost.wait_exit(), 0);
        EXPECT_EQ(lost.out(), "");
        EXPECT_EQ(lost.err(), "vlx_setting: already running on this display\n");
        ASSERT_TRUE(wait_until([&] { return find_window(dpy, "vlx_setting", kTitle) != 0; }, 15000));
        int shown = 0;
        for (Window w : root_children_with_class(dpy, "vlx_setting")) {
            XWindowAttributes attr;
            // Only viewable windows count. One that vanishes between the listing and this call
            // makes it return 0 and adds nothing.
            shown += XGetWindowAttributes(dpy, w, &attr) && attr.map_state == IsViewable;
        }
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(won.running());
        // The winner has to be gone before the next round, or both new copies would find the
        // display taken.
        won.terminate();
        EXPECT_TRUE(won.wait_exit(5000).has_value());
    }
}

TEST_F(SettingProgram, ChoosingTheShownPortAndSpeedWritesThem)
{
    write_file(SETTING_FILE, config_text(stored_settings()));
    write_file(XCONFIG_FILE, xconfig_text("", ""));  // nothing stored: COM1 and 14400 shown
    auto p = start();
    // open each menu and take the item it opens on, the one shown
    keys({"ctrl+Page_Down", "Tab", "space"});
    keys({"Return"});
    keys({"Tab", "space"});
    keys({"Return", "alt+a"});
    // The restart line appears only when a rewrite was needed, so it also tells that the file is
    // ready to be read.
    ASSERT_TRUE(wait_until([&] { return p->out() == kRestartLine; })) << p->out() << p->err();
    PortConfigData now{};
    ASSERT_TRUE(load_port_setting_from(XCONFIG_FILE, &now));
    EXPECT_STREQ(now.Port, "/dev/ttyS0");
    EXPECT_STREQ(now.Baud, "14400");
    keys({"alt+c"});
    EXPECT_EQ(p->wait_exit(10000), 0);
}

TEST_F(SettingProgram, OkAfterAFailedReadAtTheStartWritesNothingAndSaysWhy)
{
    // Two numbers where twenty are needed.
    const std::string broken = "830\n240\n";
    write_file(SETTING_FILE, broken);
    auto p = start();
    EXPECT_TRUE(dismiss_open_notice()) << "no word that the stored settings are not shown";
    Window dialog = ok_not_saved(*p);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(read_file(SETTING_FILE), broken);
    EXPECT_NE(p->err().find("Could not write /etc/velmorax.conf: the file does not hold the twenty settings"),
              std::string::npos)
        << p->err();
    dismiss(dialog);
    // Cancel is the way out here, because OK keeps the program open as long as the save fails.
    keys({"alt+c"});
    EXPECT_EQ(p->wait_exit(10000), 0);
    EXPECT_EQ(read_file(SETTING_FILE), broken);
}

}  // namespace
