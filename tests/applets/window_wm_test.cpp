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
