// The applet layer with a real tray host: docking, the own window when
// there is no tray, a tray that restarts, the tray's icon size, and the
// class hint by which the programs find and stop each other.
#include "testsupport.h"

#include "applet_fixture.h"

#include <X11/Xutil.h>

using namespace vlxtest;

namespace {

const char* const PROGRAMS[] = {"vlx_app", "vlx_rightbutton"};

class TrayTest : public AppletFixture<::testing::TestWithParam<const char*>> {
protected:
    void TearDown() override
    {
        // vlx_app may have started a right-button applet of its own
        KillWindow("vlx_rightbutton");
        AppletFixture::TearDown();
    }
    std::string name() const { return GetParam(); }
    std::unique_ptr<Process> start() { return start_program(bin_path(name())); }

    // The X client keeps a root child with the program's name as resource
    // name in its class hint, whatever host the applet is in.
    void expect_found_by_name()
    {
        EXPECT_FALSE(root_children_with_class(dpy, name()).empty());
        EXPECT_EQ(FindWindow(name().c_str()), 1);
    }
};

TEST_P(TrayTest, DocksWithItsPictureAndStaysFindable)
{
    Tray tray;
    auto app = start();
    // a plug shown without its children docks one pixel wide
    Placed icon = wait_docked(dpy, name(), 16);
    EXPECT_GE(icon.width, 16);
    EXPECT_GE(icon.height, 16);
    EXPECT_FALSE(own_window(dpy, name()));
    expect_found_by_name();
    EXPECT_TRUE(app->running());
}

TEST_P(TrayTest, WithoutTrayOwnWindowUntilOneStarts)
{
    auto app = start();
    Placed win = wait_own_window(dpy, name());
    // on the screen, in a corner, not in the way
    EXPECT_GE(win.width, 16);
    EXPECT_GE(win.x, 1024 / 2);
    EXPECT_GE(win.y, 768 / 2);
    EXPECT_LE(win.x + win.width, 1024);
    EXPECT_LE(win.y + win.height, 768);
    expect_found_by_name();

    Tray tray;
    wait_docked(dpy, name());
    EXPECT_TRUE(wait_until([&] { return !own_window(dpy, name()); }));
    expect_found_by_name();
}

TEST_P(TrayTest, TrayRestartDocksAgain)
{
    auto app = start();
    // each restart: docked, then the tray gone while docked
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        {
            Tray tray;
            Placed icon = wait_docked(dpy, name(), 16);
            EXPECT_GE(icon.width, 16);
        }
        // the applet lives on, reachable in its own window
        wait_own_window(dpy, name());
        ASSERT_TRUE(app->running());
        expect_found_by_name();
    }
}

TEST_P(TrayTest, SecondCopyExitsAtOnceAndShowsNothing)
{
    Tray tray;
    auto first = start();
    wait_docked(dpy, name());
    size_t leaders = root_children_with_class(dpy, name()).size();

    auto second = start();
    EXPECT_EQ(second->wait_exit(5000), 0);
    EXPECT_EQ(second->out(), "");
    EXPECT_EQ(second->err(), name() + ": already running on this display\n");
    EXPECT_TRUE(first->running());
    EXPECT_EQ(root_children_with_class(dpy, name()).size(), leaders);
    EXPECT_TRUE(docked_icon(dpy, name()));
}

TEST_P(TrayTest, KillWindowEndsIt)
{
    struct Case {
        bool with_tray;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.with_tray ? "docked" : "own window");
        std::unique_ptr<Tray> tray;
        if (c.with_tray)
            tray = std::make_unique<Tray>();
        auto app = start();
        if (c.with_tray)
            wait_docked(dpy, name());
        else
            wait_own_window(dpy, name());
        KillWindow(name().c_str());
        EXPECT_TRUE(app->wait_exit(5000).has_value());
        EXPECT_TRUE(wait_until([&] { return root_children_with_class(dpy, name()).empty(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, TrayTest, ::testing::ValuesIn(PROGRAMS),
                         [](const auto& p) { return std::string(p.param); });

// How many rows of the docked icon the dark outline of the right-button
// picture spans (the tray's background is lighter).
int picture_rows(Display* dpy, const Placed& icon)
{
    XImage* img = XGetImage(dpy, icon.win, 0, 0, icon.width, icon.height, AllPlanes, ZPixmap);
    if (!img)
        return -1;
    int first = -1, last = -1;
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            if (((p >> 16) & 0xff) < 0xa0 && ((p >> 8) & 0xff) < 0xa0 && (p & 0xff) < 0xa0) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
    XDestroyImage(img);
    return first < 0 ? 0 : last - first + 1;
}

TEST(TrayIconSize, PictureFollowsTheTray)
{
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    remove_settings();
    auto app = start_program(bin_path("vlx_rightbutton"));
    struct Case {
        int panel;
    } cases[] = {{20}, {26}, {40}};
    for (const Case& c : cases) {
        SCOPED_TRACE("panel " + std::to_string(c.panel));
        Tray tray(c.panel);
        Placed icon = wait_docked(dpy, "vlx_rightbutton", 8);
        EXPECT_LE(icon.height, c.panel);
        EXPECT_GE(icon.height, c.panel - 4);
        // drawn flat, the picture fills the whole icon, uncut
        int rows = -1;
        wait_until([&] {
            auto now = docked_icon(dpy, "vlx_rightbutton");
            if (now)
                icon = *now;
            rows = now ? picture_rows(dpy, icon) : -1;
            return rows >= icon.height - 2 && rows <= icon.height;
        });
        EXPECT_GE(rows, icon.height - 2) << "icon " << icon.width << "x" << icon.height;
        EXPECT_LE(rows, icon.height) << "icon " << icon.width << "x" << icon.height;
    }
    XCloseDisplay(dpy);
}

TEST(OwnWindow, ClosingItIsRemovingTheApplet)
{
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    remove_settings();
    auto app = start_program(bin_path("vlx_rightbutton"));
    Placed win = wait_own_window(dpy, "vlx_rightbutton");
    close_window(dpy, win.win);
    EXPECT_EQ(app->wait_exit(5000), 0);
    EXPECT_FALSE(file_exists(SETTING_FILE));
    XCloseDisplay(dpy);
}

TEST(OwnWindow, TwoAppletsSitSideBySide)
{
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    ConfigData d = DefaultConfigData;
    d.Right_Button = 1;
    write_settings(d);
    auto app = start_program(bin_path("vlx_app"));
    Placed a = wait_own_window(dpy, "vlx_app");
    Placed b = wait_own_window(dpy, "vlx_rightbutton");
    EXPECT_TRUE(apart(a, b)) << a.x << "," << a.y << " " << b.x << "," << b.y;
    KillWindow("vlx_rightbutton");
    XCloseDisplay(dpy);
}

}  // namespace
