// vlx_setting's command line against the files at the fixed paths: what
// --get prints, --set writing all or nothing, and the right-button applet
// following a Right_Button set from the shell.
#include "testsupport.h"

#include "touch_map.h"

#include <unistd.h>

using namespace vlxtest;

namespace {

// What one finished run left behind. A status of -1 means that no exit status came within the
// wait, which keeps it apart from the 0, 1 and 2 that the tests expect.
struct Outcome {
    int status;
    std::string out, err;
};

Outcome vlx_setting(std::vector<std::string> args)
{
    // args is taken by value, so the program's path can be put in front without touching the
    // caller's list.
    args.insert(args.begin(), bin_path("vlx_setting"));
    Process p(args);
    const auto status = p.wait_exit(20000);
    // The output is collected after the wait, so the texts are those of a program that has ended.
    return {status.value_or(-1), p.out(), p.err()};
}

class SettingCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both files go, since a touch map left by an earlier test would change what --get prints
        // for Monitor and Transform. A missing file only makes unlink return an error, which does
        // not matter here.
        unlink(SETTING_FILE);
        unlink(touch_map_path(SETTING_FILE).c_str());
    }
    void TearDown() override
    {
        // A test that fails halfway can leave the applet running, and it would then be found by
        // the next test. The window is closed only if a display can be opened.
        Display* dpy = XOpenDisplay(nullptr);
        if (dpy) {
            KillWindow("vlx_rightbutton");
            XCloseDisplay(dpy);
        }
    }
};

TEST_F(SettingCommand, GetPrintsEachKindAsTheWindowNamesIt)
{
    ConfigData d = DefaultConfigData;
    d.Button_Emulation = 2;
    d.DoubleClick_Speed = 450;
    d.down_up = 1;
    write_file(SETTING_FILE, config_text(d));
    const Outcome r =
        vlx_setting({"--get", "Button_Emulation", "DoubleClick_Speed", "down_up", "Monitor", "Transform"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The lines follow the order of the arguments, not of the file. The empty Monitor still takes
    // its line, so a script can count lines: 2 prints as its name, then 450, 1, a blank line and
    // none.
    EXPECT_EQ(r.out, "Click On Release\n450\n1\n\nnone\n");

    const Outcome all = vlx_setting({"--get"});
    EXPECT_EQ(all.status, 0) << all.err;
    // Without names, --get prints NAME=VALUE lines. The newline on both sides of the searched text
    // makes it match a whole line.
    EXPECT_NE(all.out.find("\nSound_Tone=1000\n"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("\nTransform=none\n"), std::string::npos) << all.out;

    const Outcome unknown = vlx_setting({"--get", "Volume"});
    EXPECT_EQ(unknown.status, 1);
    // A script reading standard output gets nothing for an unknown name; the reason goes to
    // standard error.
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("There is no setting Volume"), std::string::npos) << unknown.err;
}

TEST_F(SettingCommand, SetWritesAllOrNothing)
{
    ConfigData d = DefaultConfigData;
    d.x = 17;  // a live field: the update keeps it
    write_file(SETTING_FILE, config_text(d));
    const std::string before = read_file(SETTING_FILE);

    // a refused value: the good pair before it is not written either
    const Outcome refused = vlx_setting({"--set", "Sound=1", "Sound_Tone=5000"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "Sound_Tone=5000 is not allowed: a whole number from 100 to 2000\n");
    EXPECT_EQ(read_file(SETTING_FILE), before);
    // refused against the file's own values, under the lock
    EXPECT_EQ(vlx_setting({"--set", "Sound=1", "MaximumX=240"}).status, 1);
    EXPECT_EQ(read_file(SETTING_FILE), before);
    // a monitor the screen does not have (Xvfb's one is "screen")
    const Outcome gone = vlx_setting({"--set", "Sound=1", "Monitor=HDMI-1"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_EQ(gone.err,
              "Monitor=HDMI-1 is not allowed: the screen's monitors are screen; nothing is the whole screen\n");
    EXPECT_EQ(read_file(SETTING_FILE), before);
    // Sound=1 came with a refused Monitor, so neither the settings file may change nor a touch map
    // appear.
    EXPECT_FALSE(file_exists(touch_map_path(SETTING_FILE)));

    // One command changes both files: Sound and Button_Emulation in the settings, Monitor and
    // Transform in the touch map.
    const Outcome set = vlx_setting({"--set", "Sound=1", "Button_Emulation=Click On Touch", "Monitor=screen",
                                     "Transform=0.0015 0 -0.25 0 0.0016 -0.3"});
    EXPECT_EQ(set.status, 0) << set.err;
    const auto after = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(after);
    // The expected file starts from d, x = 17 included, so the comparison also shows that no other
    // field moved. The name Click On Touch is stored as 1.
    ConfigData want = d;
    want.Sound = 1;
    want.Button_Emulation = 1;
    EXPECT_EQ(config_text(*after), config_text(want));
    // A second process reads the values, so they must have reached the files.
    const Outcome get = vlx_setting({"--get", "Monitor", "Transform"});
    EXPECT_EQ(get.out, "screen\n0.0015 0 -0.25 0 0.0016 -0.3\n") << get.err;
}

TEST_F(SettingCommand, UnwritableFileIsAnError)
{
    write_file(SETTING_FILE, "1 2 3\n");  // not the twenty numbers: never written over
    const std::string before = read_file(SETTING_FILE);
    // Status 2 is for a file that cannot be used, where a refused key or value gives 1. Reading
    // fails the same way as writing.
    EXPECT_EQ(vlx_setting({"--set", "Sound=1"}).status, 2);
    EXPECT_EQ(vlx_setting({"--get", "Sound"}).status, 2);
    EXPECT_EQ(read_file(SETTING_FILE), before);
}

TEST_F(SettingCommand, RightButtonSetStartsAndStopsTheApplet)
{
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    // Xlib's default error handler ends the process. The applet's window can vanish between being
    // listed and being asked for its class, and that error must not stop the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Outcome on = vlx_setting({"--set", "Right_Button=1"});
    EXPECT_EQ(on.status, 0) << on.err;
    // The command may return before the applet's window exists, so the test polls for it instead
    // of looking once.
    EXPECT_TRUE(wait_until([&] { return !root_children_with_class(dpy, "vlx_rightbutton").empty(); }, 10000))
        << "the right-button applet did not start";
    const Outcome off = vlx_setting({"--set", "Right_Button=0"});
    EXPECT_EQ(off.status, 0) << off.err;
    // An empty list is also what a failed start would give; the wait for the window above is what
    // makes this one mean that the applet stopped.
    EXPECT_TRUE(wait_until([&] { return root_children_with_class(dpy, "vlx_rightbutton").empty(); }, 10000))
        << "the right-button applet did not stop";
    XCloseDisplay(dpy);
}

}  // namespace
