// call_rightbutton against a real X server with the settings file at its
// fixed path (inside the sandbox): the right-button applet runs exactly when
// Right_Button is 1.
#include "testsupport.h"

#include "stub_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

using namespace vlxtest;
namespace fs = std::filesystem;

namespace {

// The table runs twice, from a plainly named directory and from one whose name a shell would act
// on. After each call the test compares the values held, the applet's window and the lines in the
// stub's mark file.
TEST(CallRightbutton, StartsOrStopsTheAppletAsTheSettingsSay)
{
    // the fixed path is only ours inside the sandbox
    const char* home = getenv("HOME");
    if (!home || std::string(home).find("vlx-sandbox") == std::string::npos)
        GTEST_SKIP() << "not inside the test sandbox";

    setenv("NO_AT_BRIDGE", "1", 1);
    TempDir base;
    const std::string mark = base / "mark";
    setenv("VLX_STUB_MARK", mark.c_str(), 1);
    const fs::path cwd = fs::current_path();
    fs::current_path(base.path());  // where a shell would have run touch

    // The order matters: a row that runs follows a state without an applet, so exactly one new
    // mark line can be expected. The last row stops the applet, which gives the second directory
    // the same start.
    struct Row {
        std::optional<int> in_file;  // none: no settings file
        int held;                    // MainConfigData.Right_Button before the call
        bool runs;
    } rows[] = {
        {1, 0, true},
        {0, 1, false},
        {1, 0, true},
        {2, 1, false},
        {-1, 1, false},
        {std::nullopt, 1, true},  // unreadable file: the values held decide
        {std::nullopt, 0, false},
    };
    for (const std::string name : {"plain", "it's $(touch injected) `touch injected`"}) {
        const std::string dir = base / name;
        fs::create_directory(dir);
        const std::string program = link_stub(dir, "vlx_rightbutton");
        get_app_path((dir + "/vlx_setting").c_str());

        int n = 0;
        for (const auto& r : rows) {
            SCOPED_TRACE(name + ", row " + std::to_string(n));
            ConfigData held = DefaultConfigData;
            held.Right_Button = r.held;
            MainConfigData = held;
            ConfigData file = DefaultConfigData;
            if (r.in_file) {
                file.Right_Button = *r.in_file;
                // The tone differs by row, for example 2003 in row 3, so a value from another
                // row's file cannot pass.
                file.Sound_Tone = 2000 + n;  // shows that the whole file was read
                write_file(SETTING_FILE, config_text(file));
            } else {
                std::remove(SETTING_FILE);
            }
            const size_t started = read_marks(mark).size();

            call_rightbutton();

            // With a file, the whole record must come from it: 1 held and 0 in the file ends as 0.
            // Without one, the held record must stay unchanged.
            const ConfigData expected = r.in_file ? file : held;
            EXPECT_EQ(config_text(MainConfigData), config_text(expected));
            if (r.runs) {
                EXPECT_TRUE(wait_until([&] { return FindWindow("vlx_rightbutton") == 1; }, 15000));
                const auto marks = read_marks(mark);
                ASSERT_EQ(marks.size(), started + 1);
                EXPECT_EQ(marks.back().argv0, program);
                EXPECT_EQ(marks.back().argc, 1);
            } else {
                // There is no wait here, so the window must be gone when the call returns; only
                // the processes get time to end.
                EXPECT_EQ(FindWindow("vlx_rightbutton"), 0);
                EXPECT_EQ(read_marks(mark).size(), started);
                for (const auto& m : read_marks(mark))
                    EXPECT_TRUE(wait_until([&] { return process_gone(m.pid); })) << m.pid;
            }
            ++n;
        }
    }
    std::set<std::string> left;
    // A shell acting on the name would have left "injected" in the current directory, which is
    // base.
    for (const auto& e : fs::recursive_directory_iterator(base.path()))
        left.insert(e.path().lexically_relative(base.path()).string());
    const std::string hostile = "it's $(touch injected) `touch injected`";
    EXPECT_EQ(left,
              (std::set<std::string>{"mark", "plain", "plain/vlx_rightbutton", hostile, hostile + "/vlx_rightbutton"}));
    // After a pass nothing runs here; this ends an applet that a failed row left behind.
    KillWindow("vlx_rightbutton");
    fs::current_path(cwd);
    unsetenv("VLX_STUB_MARK");
}

}  // namespace
