// The stand-in touch driver: what each script leaves in the file, scripts
// it refuses, the wait for a calibration mode, and the calibration touch as
// the server sees it.
#include "testsupport.h"

#include "x_observers.h"

using namespace vlxtest;

namespace {

// The record the tests begin with. x and y start at -1, so a script that leaves them alone, such
// as a lone up, can be told from one that writes them.
ConfigData start_record()
{
    ConfigData d = DefaultConfigData;
    d.Sound_Tone = 555;  // a field only others write: it must survive
    d.Calibration_Mode = 1;
    d.x = d.y = -1;
    return d;
}

TEST(Touchsim, ScriptsLeaveTheLiveFieldsAndKeepTheRest)
{
    struct {
        std::vector<std::string> script;
        // How the four live fields must stand at the script's end. A button left out counts as 1,
        // and up clears down_up alone: after down 10 20 3 up, the position and button 3 remain.
        int32_t x, y, down_up, button;
    } rows[] = {
        {{"down", "10", "20"}, 10, 20, 1, 1},
        {{"down", "10", "20", "3"}, 10, 20, 1, 3},
        {{"down", "10", "20", "3", "up"}, 10, 20, 0, 3},
        {{"up"}, -1, -1, 0, 0},
        {{"tap", "7", "8"}, 7, 8, 0, 1},
        {{"doubletap", "-5", "9", "2"}, -5, 9, 0, 2},
        {{"tap", "1", "1", "wait", "1", "down", "2", "2"}, 2, 2, 1, 1},
        {{"set", "x", "44", "set", "down_up", "1"}, 44, -1, 1, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.script));
        TempDir dir;
        std::string path = dir / "s.conf";
        ASSERT_TRUE(save_setting_to(path.c_str(), start_record()));
        ASSERT_TRUE(touchsim(path, r.script));
        auto got = parse_config_file(path);
        ASSERT_TRUE(got);
        // Built from the same start record with just these four replaced, so the text comparison
        // also catches a change to Sound_Tone, Calibration_Mode or another field.
        ConfigData want = start_record();
        want.x = r.x;
        want.y = r.y;
        want.down_up = r.down_up;
        want.button = r.button;
        EXPECT_EQ(config_text(*got), config_text(want));
    }
}

TEST(Touchsim, BadScriptsChangeNothing)
{
    // Among them are a missing coordinate, trailing letters, a number too large for 32 bits, an
    // unknown command or field and a missing value.
    const std::vector<std::vector<std::string>> scripts = {
        {},
        {"down", "10"},
        {"down", "10", "2x"},
        {"down", "1", "99999999999"},
        {"tap", "1", "1", "bogus"},
        {"set", "Nope", "1"},
        {"set", "Sound"},
        {"wait"},
        {"tap", "1", "1", "raw", "1"},  // the error at the end stops the whole script
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(::testing::PrintToString(script));
        TempDir dir;
        std::string path = dir / "s.conf";
        ASSERT_TRUE(save_setting_to(path.c_str(), start_record()));
        std::string before = read_file(path);
        // Started directly, since touchsim() reports a test failure for a nonzero exit and here
        // status 1 is the expected result.
        std::vector<std::string> argv = {tool_path("vlx_touchsim"), "--settings", path};
        argv.insert(argv.end(), script.begin(), script.end());
        Process p(argv);
        EXPECT_EQ(p.wait_exit(), 1);
        EXPECT_NE(p.err().find("usage"), std::string::npos) << p.err();
        // The valid tap ahead of bogus must not have reached the file either, so a script has to
        // be checked whole before its first write.
        EXPECT_EQ(read_file(path), before);
    }
}

TEST(Touchsim, WaitModeReturnsWhenTheModeIsSetAndTwoOnTimeOut)
{
    TempDir dir;
    std::string path = dir / "s.conf";
    ConfigData d = start_record();
    d.Calibration_Mode = 0;
    ASSERT_TRUE(save_setting_to(path.c_str(), d));

    Process late({tool_path("vlx_touchsim"), "--settings", path, "wait-mode", "1", "100"});
    EXPECT_EQ(late.wait_exit(), 2);

    Process now({tool_path("vlx_touchsim"), "--settings", path, "wait-mode", "0"});
    EXPECT_EQ(now.wait_exit(), 0);

    // the mode is switched on while it waits
    Process waiting({tool_path("vlx_touchsim"), "--settings", path, "wait-mode", "1", "20000", "down", "3", "4"});
    // The save below ends the wait whether or not the tool has looked at the file yet, so no delay
    // is needed here.
    EXPECT_TRUE(waiting.running());
    d.Calibration_Mode = 1;
    ASSERT_TRUE(save_setting_to(path.c_str(), d));
    EXPECT_EQ(waiting.wait_exit(), 0);
    auto got = parse_config_file(path);
    ASSERT_TRUE(got);
    // The down after the wait must build on the record just saved; writing back one read earlier
    // would return the mode to 0.
    EXPECT_EQ(got->Calibration_Mode, 1);
    EXPECT_EQ(got->x, 3);
}

TEST(Touchsim, RawWritesTheReadingBeforeTheClickAtTheOrigin)
{
    PointerRecorder rec;
    ASSERT_TRUE(rec.ok());
    TempDir dir;
    std::string path = dir / "s.conf";
    ASSERT_TRUE(save_setting_to(path.c_str(), start_record()));
    ASSERT_TRUE(touchsim(path, {"raw", "812", "233"}));
    ASSERT_TRUE(rec.wait_buttons(2)) << describe(rec.buttons());
    // The click is at 0,0 while the file holds 812,233: the reading goes into the settings, not
    // into the pointer position.
    EXPECT_EQ(rec.buttons(), (std::vector<PointerEvent>{{ButtonPress, 1, 0, 0}, {ButtonRelease, 1, 0, 0}}))
        << describe(rec.buttons());
    auto got = parse_config_file(path);
    ASSERT_TRUE(got);
    EXPECT_EQ((std::array<int32_t, 4>{got->x, got->y, got->down_up, got->Calibration_Mode}),
              (std::array<int32_t, 4>{812, 233, 0, 1}));
}

}  // namespace
