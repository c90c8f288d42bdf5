// A press on the docked right-button applet arms the one-shot right button
// in the settings file and keeps every other field.
#include "testsupport.h"

#include "applet_fixture.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace vlxtest;

namespace {

// Builds the settings expected after a press: the flag set and the stored touch position cleared
// to -1. From unusual(), with its touch at 120,340, x and y both become -1 while the other fields
// stay. Applying it to settings already armed changes nothing.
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
    // Means something only after set_back_time() or when the file has just been created, since any
    // other file already has a nonzero time. A missing file counts as not rewritten.
    struct stat st;
    return stat(SETTING_FILE, &st) == 0 && st.st_mtime != 0;
}

void set_back_time()
{
    // Both access and modification time go to 0, so even a write of identical bytes shows up as a
    // new time. The result of utime is ignored; with no file there is nothing to set back.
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
        // No driver runs here to take the flag, so the second press finds the file already armed
        // and must leave the same contents as the first.
        for (int press = 1; press <= 2; ++press) {
            SCOPED_TRACE("press " + std::to_string(press));
            // In the case without a file the first press has no time to set back: the file it
            // creates carries the current time, which rewritten() accepts. By the second press the
            // file exists and is set back like the others.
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
        // The next case starts the same program, and a second copy exits while the first is still
        // on the display, so its window must be gone first.
        ASSERT_TRUE(wait_until([&] { return FindWindow("vlx_rightbutton") == 0; }));
    }
}

// Lines of text that mention the settings file.
int lines_naming_the_file(const std::string& text)
{
    // A line that names the file twice still counts once. A last line without a newline is counted
    // too: end becomes text.size(), and start then moves past it and ends the loop.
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
            // A read-only flag can be put on a mount, not on a single file, so the file is first
            // bound onto itself and that mount is then remounted read-only. Writes then fail with
            // EROFS even for root, whom file modes would not stop.
            ASSERT_EQ(mount(SETTING_FILE, SETTING_FILE, nullptr, MS_BIND, nullptr), 0) << strerror(errno);
            mounted = true;
            ASSERT_EQ(mount(nullptr, SETTING_FILE, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
                << strerror(errno);
        }
        auto app = start_program(bin_path("vlx_rightbutton"));
        Placed icon = wait_docked(dpy, "vlx_rightbutton", 16);
        click(icon);
        // The first message must be there before the second click, so that the count of 2 below
        // stands for one line from each press.
        EXPECT_TRUE(wait_until([&] { return lines_naming_the_file(app->err()) > 0; })) << app->err();
        click(icon);
        EXPECT_TRUE(wait_until([&] { return lines_naming_the_file(app->err()) == 2; })) << app->err();
        std::string err = app->err();
        // The newline directly after the reason checks that the message ends there.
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
        // Takes away the directory of the first case; on a regular file rmdir fails and
        // remove_settings() does the work. The unmount has to come before, because a mount point
        // cannot be removed.
        rmdir(SETTING_FILE);
        remove_settings();
    }
}

// Stands in for the touch driver: rewrites the live fields continuously
// through the locked update, counting its own updates in button, and takes
// each armed one-shot right button as the driver does.
class TouchWriter {
public:
    TouchWriter() : thread_([this] { run(); }) {}
    ~TouchWriter() { stop(); }
    void stop()
    {
        // Runs twice when a test stops the writer itself and the destructor follows; joinable() is
        // false the second time. After the join the counters no longer change.
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    int presses_taken() const { return taken_; }
    int updates() const { return updates_; }
    // updates of the writer that some other write undid
    int undone() const { return undone_; }
    int failed() const { return failed_; }

private:
    void run()
    {
        int32_t count = 0;
        while (!done_) {
            bool ok = update_setting_at(SETTING_FILE, [&](ConfigData& d) {
                // The first update is exempt because button still holds the value from the file.
                // Later, button must equal the count this thread last wrote: if a press put back
                // an older copy, say 41 after 42 was written, the update is counted as undone.
                if (count > 0 && d.button != count)
                    ++undone_;
                if (d.Right_Button_Once == 1) {
                    ++taken_;
                    d.Right_Button_Once = 0;
                }
                // The first update writes button 1, x 101, y 201 and down_up 1. x stays within 100
                // to 599 and y within 200 to 499.
                ++count;
                d.button = count;
                d.x = 100 + count % 500;
                d.y = 200 + count % 300;
                d.down_up = count % 2;
                return true;
            });
            if (ok)
                ++updates_;
            else
                ++failed_;
            // 20 microseconds, short enough that presses keep meeting an update in progress or
            // about to start.
            struct timespec pause = {0, 20 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    std::atomic<bool> done_{false};
    std::atomic<int> taken_{0}, updates_{0}, undone_{0}, failed_{0};
    // Declared last so that the atomics are initialized before the thread starts using them.
    std::thread thread_;
};

TEST_F(PressTest, EveryPressLandsWhileTheDriverWrites)
{
    const int presses = 60;
    write_settings(unusual());
    Tray tray;
    auto app = start_program(bin_path("vlx_rightbutton"));
    Placed icon = wait_docked(dpy, "vlx_rightbutton", 16);
    TouchWriter driver;
    // Presses begin once the writer is well under way, so that they compete with its updates from
    // the first one on.
    ASSERT_TRUE(wait_until([&] { return driver.updates() > 100; }));
    int lost = 0;
    for (int press = 1; press <= presses; ++press) {
        // The flag holds one press, so a second click before the driver took the first would merge
        // with it. Each click therefore waits for the taken count to rise, and one not seen within
        // 3000 ms is counted as lost without ending the test.
        const int before = driver.presses_taken();
        click(icon);
        if (!wait_until([&] { return driver.presses_taken() > before; }, 3000))
            ++lost;
    }
    // Stopped before the checks, so that the counters and the file hold still while they are
    // compared.
    driver.stop();
    EXPECT_EQ(lost, 0) << "presses the driver never saw, of " << presses;
    EXPECT_EQ(driver.presses_taken(), presses);
    EXPECT_EQ(driver.undone(), 0) << "driver updates undone by a press, of " << driver.updates();
    EXPECT_EQ(driver.failed(), 0);
    // the fields nobody of the two writes are as they were
    auto now = read_settings();
    ASSERT_TRUE(now);
    ConfigData want = unusual();
    now->x = want.x;
    now->y = want.y;
    now->down_up = want.down_up;
    now->button = want.button;
    now->Right_Button_Once = want.Right_Button_Once;
    EXPECT_EQ(describe(*now), describe(want));
    EXPECT_EQ(app->err(), "");
    app->terminate();
}

TEST_F(PressTest, AFileThatCannotBeReadWholeIsLeftAsItIs)
{
    struct Case {
        const char* what;
        std::string text;
        mode_t mode;
        bool without_file_rights;  // run without the power to ignore file modes
        const char* reason;
    } cases[] = {
        {"an empty file", "", 0644, false, settings_error(EBADMSG)},
        {"a short file", "901\n120\n877\n", 0644, false, settings_error(EBADMSG)},
        {"a number cut off", "901\n120\n877\n99\n0\n1\n0\n2\n12\n450\n2000\n150\n1\n0\n1\n120\n340\nx\n", 0644, false,
         settings_error(EBADMSG)},
        {"a file it may write but not read", config_text(unusual()), 0222, true, strerror(EACCES)},
    };
    Tray tray;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(SETTING_FILE, c.text);
        ASSERT_EQ(chmod(SETTING_FILE, c.mode), 0);
        std::unique_ptr<Process> app;
        // Root reads a file of mode 0222 regardless, through the two capabilities dropped here.
        // Without them the read is refused with EACCES while the mode still allows writing.
        if (c.without_file_rights)
            app = std::make_unique<Process>(
                std::vector<std::string>{"setpriv", "--bounding-set=-dac_override,-dac_read_search",
                                         "--inh-caps=-dac_override,-dac_read_search", bin_path("vlx_rightbutton")});
        else
            app = start_program(bin_path("vlx_rightbutton"));
        Placed icon = wait_docked(dpy, "vlx_rightbutton", 16);
        // Set back once the applet has docked, so that the time judges the press and not what
        // happened at its start.
        set_back_time();
        click(icon);
        const std::string line = std::string("vlx_rightbutton: cannot write ") + SETTING_FILE + ": " + c.reason + "\n";
        EXPECT_TRUE(wait_until([&] { return app->err().find(line) != std::string::npos; })) << app->err();
        // Checked after the error line has appeared, when the press has been answered. The time
        // check below adds to this one: it also catches a rewrite with the same bytes.
        EXPECT_EQ(read_file(SETTING_FILE), c.text);
        EXPECT_FALSE(rewritten());
        EXPECT_TRUE(app->running());
        app->terminate();
        ASSERT_TRUE(wait_until([&] { return FindWindow("vlx_rightbutton") == 0; }));
        remove_settings();
    }
}

}  // namespace
