// vlx_app hides the pointer over every window (XFixes) while Hide_Pointer
// is 1, follows the settings file while it runs, and gives the pointer back
// however it ends.
// The server does not report a pointer hidden this way, so the test follows
// the clients' requests (CursorHideRecorder).
#include "testsupport.h"

#include "applet_fixture.h"

#include "x_observer.h"

#include <signal.h>
#include <sys/stat.h>

using namespace vlxtest;

namespace {

class HidePointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy = open_display();
        ASSERT_NE(dpy, nullptr);
        remove_settings();
        // the real xsetroot behind a note of each call: the root's pointer
        // image alone cannot say when it was set (see app_test)
        write_file(shim / "xsetroot", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
                                      "exec /usr/bin/xsetroot \"$@\"\n");
        chmod((shim / "xsetroot").c_str(), 0755);
    }
    void TearDown() override
    {
        KillWindow("vlx_app");
        if (dpy) {
            if (pointer_hidden(dpy)) {
                setCursorEnable();
                wait_until([&] { return !pointer_hidden(dpy); });
            }
            XCloseDisplay(dpy);
        }
    }
    void hide_pointer(int32_t value)
    {
        ConfigData d = DefaultConfigData;
        d.Right_Button = 0;
        d.Hide_Pointer = value;
        write_settings(d);
    }
    std::unique_ptr<Process> start_app()
    {
        std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
        auto app = std::make_unique<Process>(std::vector<std::string>{bin_path("vlx_app")},
                                             std::vector<std::string>{"PATH=" + shim.path() + ":" + path});
        wait_own_window(dpy, "vlx_app");
        return app;
    }
    std::string calls() { return read_file(shim / "calls"); }

    const std::string root_hide = "-cursor " + bin_path("vlx.cur") + " " + bin_path("vlx.cur.mask") + "\n";
    const std::string root_show = "-cursor_name X_cursor\n";
    Display* dpy = nullptr;
    TempDir shim;
};

TEST_F(HidePointerTest, FollowsTheSettingsFileWhileRunning)
{
    vlx::CursorHideRecorder watch;
    ASSERT_TRUE(watch.ok()) << watch.error();
    hide_pointer(0);
    auto app = start_app();
    EXPECT_FALSE(watch.hidden());

    // as an Apply in the settings window writes it, one value after another
    struct {
        int32_t value;
        bool hidden;
    } steps[] = {{1, true}, {0, false}, {1, true}, {2, false}, {-1, false}, {1, true}};
    for (const auto& s : steps) {
        SCOPED_TRACE("Hide_Pointer " + std::to_string(s.value));
        hide_pointer(s.value);
        EXPECT_TRUE(watch.wait_hidden(s.hidden));
    }
    // all by the one connection that lives as long as the applet
    EXPECT_EQ(watch.hiders(), 1u);
    EXPECT_TRUE(app->running());
    // the root's own pointer is left to start, end and Apply
    EXPECT_EQ(calls(), "");
}

TEST_F(HidePointerTest, GivenBackHoweverTheAppletEnds)
{
    struct Case {
        const char* how;
        int sig;  // 0: its window is closed
        int status;
        bool root_restored;  // the root's pointer too (not after SIGKILL)
    } cases[] = {
        {"closed", 0, 0, true},
        {"SIGTERM", SIGTERM, 0, true},
        {"SIGINT", SIGINT, 0, true},
        {"SIGHUP", SIGHUP, 0, true},
        {"SIGKILL", SIGKILL, 128 + SIGKILL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        unlink((shim / "calls").c_str());
        vlx::CursorHideRecorder watch;
        ASSERT_TRUE(watch.ok()) << watch.error();
        hide_pointer(1);
        auto app = start_app();
        ASSERT_TRUE(watch.wait_hidden(true));
        ASSERT_TRUE(wait_until([&] { return calls() == root_hide; })) << calls();

        if (c.sig)
            app->signal(c.sig);
        else
            close_window(dpy, wait_own_window(dpy, "vlx_app").win);
        EXPECT_EQ(app->wait_exit(5000), c.status) << app->err();
        EXPECT_TRUE(watch.wait_hidden(false));
        if (c.root_restored) {
            EXPECT_TRUE(wait_until([&] { return calls() == root_hide + root_show; })) << calls();
            EXPECT_TRUE(wait_until([&] { return !pointer_hidden(dpy); }));
        }
        // the next case starts with the root's pointer shown
        KillWindow("vlx_app");
        if (pointer_hidden(dpy)) {
            setCursorEnable();
            ASSERT_TRUE(wait_until([&] { return !pointer_hidden(dpy); }));
        }
    }
}

}  // namespace
