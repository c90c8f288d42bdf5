// An applet's own window under a window manager that places new windows
// at random (twm with RandomPlacement): it still lands at the bottom right,
// since it asks for that position as the user's.
#include "testsupport.h"

#include "applet_fixture.h"

using namespace vlxtest;

namespace {

class OwnWindowUnderWm : public AppletFixture<::testing::TestWithParam<const char*>> {};

TEST_P(OwnWindowUnderWm, LandsAtTheBottomRight)
{
    const std::string name = GetParam();
    auto app = start_program(bin_path(name));
    Placed win = wait_managed_window(dpy, name);
    // inside the screen, its corner within the frame's border of the screen's
    EXPECT_LE(win.x + win.width, 1024);
    EXPECT_LE(win.y + win.height, 768);
    EXPECT_GE(win.x + win.width, 1024 - 8) << "x " << win.x;
    EXPECT_GE(win.y + win.height, 768 - 8) << "y " << win.y;
    KillWindow(name.c_str());
    EXPECT_TRUE(app->wait_exit(5000).has_value());
}

INSTANTIATE_TEST_SUITE_P(Applets, OwnWindowUnderWm, ::testing::Values("vlx_app", "vlx_rightbutton"));

}  // namespace

namespace {

// The window manager's frame around w (w itself when it has none), border
// included, in root coordinates.
Placed frame_of(Display* dpy, Window w)
{
    Window root = DefaultRootWindow(dpy), parent = None, r, *kids = nullptr;
    unsigned int n = 0;
    Window top = w;
    while (XQueryTree(dpy, top, &r, &parent, &kids, &n)) {
        if (kids)
            XFree(kids);
        kids = nullptr;
        if (parent == root || parent == None)
            break;
        top = parent;
    }
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(dpy, top, &r, &x, &y, &width, &height, &border, &depth);
    return {top, x, y, static_cast<int>(width + 2 * border), static_cast<int>(height + 2 * border)};
}

// Two applets that find no tray at the same moment each take a corner slot
// of their own: started together, round after round, their frames never
// overlap.
TEST(OwnWindowsUnderWm, TwoStartedTogetherNeverOverlap)
{
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    // vlx_app would stop a right-button applet that the settings do not ask for
    ConfigData d = DefaultConfigData;
    d.Right_Button = 1;
    write_settings(d);
    int overlaps = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto app = start_program(bin_path("vlx_app"));
        auto right = start_program(bin_path("vlx_rightbutton"));
        Placed a = frame_of(dpy, wait_managed_window(dpy, "vlx_app").win);
        Placed b = frame_of(dpy, wait_managed_window(dpy, "vlx_rightbutton").win);
        const bool apart = vlxtest::apart(a, b);
        overlaps += !apart;
        EXPECT_TRUE(apart) << a.width << "x" << a.height << "+" << a.x << "+" << a.y << " and " << b.width << "x"
                           << b.height << "+" << b.x << "+" << b.y;
        KillWindow("vlx_rightbutton");
        KillWindow("vlx_app");
        EXPECT_TRUE(app->wait_exit(5000).has_value());
        EXPECT_TRUE(wait_until([&] {
            return root_children_with_class(dpy, "vlx_app").empty() &&
                   root_children_with_class(dpy, "vlx_rightbutton").empty();
        }));
    }
    EXPECT_EQ(overlaps, 0);
    XCloseDisplay(dpy);
}

}  // namespace
