// A press on the docked right-button applet arms the one-shot right button
// in the settings file and keeps every other field.
#include "testsupport.h"

#include "applet_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <cerrno>
#include <cstring>

using namespace vlxtest;

namespace {

ConfigData armed(ConfigData d)
{
    d.Right_Button_Once = 1;
    d.x = -1;
    d.y = -1;
    return d;
}

// A file where every field differs from the defaults.
ConfigData unusual()
{
    return ConfigData{901, 120, 877, 99, 0, 1, 0, 2, 12, 450, 2000, 150, 1, 0, 1, 120, 340, 0, 1, 3};
}

// The file was written since its time was set back to the epoch.
bool rewritten()
{
    struct stat st;
    return stat(SETTING_FILE, &st) == 0 && st.st_mtime != 0;
}

void set_back_time()
{
    utimbuf t{0, 0};
    utime(SETTING_FILE, &t);
}

using PressTest = AppletFixture<>;

TEST_F(PressTest, ArmsTheRightButtonAndKeepsTheRest)
{
    struct Case {
        const char* what;
        std::optional<ConfigData> before;  // nothing: no settings file
        ConfigData after;
    } cases[] = {
        {"a file with a touch at 120,340", unusual(), armed(unusual())},
        {"no file: the defaults", std::nullopt, armed(DefaultConfigData)},
        {"already armed", armed(unusual()), armed(unusual())},
    };
    Tray tray;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before)
            write_settings(*c.before);
        else
            remove_settings();
        // a fresh applet: without a file it writes what it holds, at first the defaults
        auto app = start_program(bin_path("vlx_rightbutton"));
        Placed icon = wait_docked(dpy, "vlx_rightbutton", 16);
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE("press " + std::to_string(press));
            if (file_exists(SETTING_FILE))
                set_back_time();
            click(icon);
            ASSERT_TRUE(wait_until(rewritten)) << "the press wrote nothing";
            auto now = read_settings();
            ASSERT_TRUE(now);
            EXPECT_EQ(describe(*now), describe(c.after));
        }
        EXPECT_TRUE(app->running());
        EXPECT_EQ(app->err().find(SETTING_FILE), std::string::npos) << app->err();
        app->terminate();
        ASSERT_TRUE(wait_until([&] { return FindWindow("vlx_rightbutton") == 0; }));
    }
}

// Lines of text that mention the settings file.
int lines_naming_the_file(const std::string& text)
{
    int n = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.substr(start, end - start).find(SETTING_FILE) != std::string::npos)
            ++n;
        start = end + 1;
    }
    return n;
}

TEST_F(PressTest, FailedWriteSaysSoInOneLine)
{
    struct Case {
        const char* what;
        int reason;
        bool keeps_contents;
    } cases[] = {
        {"the path is a directory", EISDIR, false},
        {"a read-only file", EROFS, true},
    };
    Tray tray;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool mounted = false;
        if (c.reason == EISDIR) {
            ASSERT_EQ(mkdir(SETTING_FILE, 0755), 0) << strerror(errno);
        } else {
            write_settings(unusual());
            ASSERT_EQ(mount(SETTING_FILE, SETTING_FILE, nullptr, MS_BIND, nullptr), 0) << strerror(errno);
            mounted = true;
            ASSERT_EQ(mount(nullptr, SETTING_FILE, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                << strerror(errno);
        }
        auto app = start_program(bin_path("vlx_rightbutton"));
        Placed icon = wait_docked(dpy, "vlx_rightbutton", 16);
        click(icon);
        EXPECT_TRUE(wait_until([&] { return lines_naming_the_file(app->err()) > 0; })) << app->err();
        click(icon);
        EXPECT_TRUE(wait_until([&] { return lines_naming_the_file(app->err()) == 2; })) << app->err();
        std::string err = app->err();
        EXPECT_NE(err.find(std::string(SETTING_FILE) + ": " + strerror(c.reason) + "\n"), std::string::npos) << err;
        EXPECT_TRUE(app->running());
        if (c.keeps_contents) {
            auto now = read_settings();
            ASSERT_TRUE(now);
            EXPECT_EQ(describe(*now), describe(unusual()));
        }
        app->terminate();
        ASSERT_TRUE(wait_until([&] { return FindWindow("vlx_rightbutton") == 0; }));
        if (mounted)
            umount(SETTING_FILE);
        rmdir(SETTING_FILE);
        remove_settings();
    }
}

}  // namespace
