// Both applets in the trays of the desktops they are used on (trayer,
// tint2, lxpanel), under a window manager: they dock, fill the icon the
// tray gives at two panel heights drawn flat on the tray's own background,
// wait side by side in their own windows while the tray is gone and dock
// again when it is back, and a click on the touch applet opens the
// settings window.
#include "testsupport.h"

#include "applet_fixture.h"

#include <X11/Xutil.h>

#include <cstdlib>
#include <sstream>

using namespace vlxtest;

namespace {

const char* const APPLETS[] = {"vlx_app", "vlx_rightbutton"};

struct Pixel {
    int r, g, b;
};

Pixel pixel_at(Display* dpy, int x, int y)
{
    unsigned long p = root_pixel(dpy, x, y);
    if (p == ~0UL)
        return {-1, -1, -1};
    return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
}

bool near(Pixel a, Pixel b)
{
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

std::string str(Pixel p)
{
    std::ostringstream s;
    s << "rgb(" << p.r << "," << p.g << "," << p.b << ")";
    return s.str();
}

// How many rows of the icon hold something other than the tray's
// background: the picture's height as shown.
int picture_rows(Display* dpy, const Placed& icon, Pixel background)
{
    int first = -1, last = -1;
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), icon.x, icon.y, icon.width, icon.height, AllPlanes, ZPixmap);
    if (!img)
        return -1;
    for (int y = 0; y < icon.height; ++y)
        for (int x = 0; x < icon.width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            Pixel px{static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff), static_cast<int>(p & 0xff)};
            if (!near(px, background)) {
                if (first < 0)
                    first = y;
                last = y;
            }
        }
    XDestroyImage(img);
    return first < 0 ? 0 : last - first + 1;
}

class TrayMatrix : public AppletFixture<::testing::TestWithParam<TrayKind>> {
protected:
    void SetUp() override
    {
        AppletFixture::SetUp();
        // vlx_app starts the right-button applet itself
        ConfigData d = DefaultConfigData;
        d.Right_Button = 1;
        write_settings(d);
    }
    void TearDown() override
    {
        KillWindow("vlx_setting");
        KillWindow("vlx_rightbutton");
        KillWindow("vlx_app");
        AppletFixture::TearDown();
    }
    TrayKind kind() const { return GetParam(); }
};

TEST_P(TrayMatrix, BothDockFlatAndFillTheIconAtTwoPanelHeights)
{
    auto app = start_program(bin_path("vlx_app"));
    for (int height : {24, 40}) {
        SCOPED_TRACE(std::string(tray_name(kind())) + ", panel " + std::to_string(height));
        Tray tray(kind(), height);
        ASSERT_TRUE(tray.up());
        for (const char* name : APPLETS) {
            SCOPED_TRACE(name);
            Placed icon = wait_docked(dpy, name, 8);
            EXPECT_LE(icon.height, height);
            EXPECT_GE(icon.height, height - 8);
            EXPECT_FALSE(own_window(dpy, name));
        }
        // the panel's own background, right of the icons
        Placed last = wait_docked(dpy, APPLETS[1], 8);
        const Pixel panel = pixel_at(dpy, 290, last.y + last.height / 2);
        for (const char* name : APPLETS) {
            SCOPED_TRACE(name);
            Placed icon = wait_docked(dpy, name, 8);
            // the picture fills the icon, with no button face around it: the
            // rounded corner shows the panel itself
            int rows = 0;
            wait_until([&] { return (rows = picture_rows(dpy, icon, panel)) >= icon.height - 3; });
            EXPECT_GE(rows, icon.height - 3) << "icon " << icon.width << "x" << icon.height;
            // No button face or frame: beside the mouse's body (a seventh of
            // the icon on each side) the panel itself shows. trayer's panel
            // has no background of its own for an icon to show.
            if (kind() != TrayKind::trayer && std::string(name) == "vlx_rightbutton") {
                const int x = icon.x + std::max(1, icon.width / 16);
                // a tray that just gave a new size paints its background a
                // moment after the picture
                wait_until([&] {
                    for (int y = icon.y + icon.height / 4; y < icon.y + icon.height * 3 / 4; ++y)
                        if (!near(pixel_at(dpy, x, y), panel))
                            return false;
                    return true;
                });
                for (int y = icon.y + icon.height / 4; y < icon.y + icon.height * 3 / 4; ++y)
                    EXPECT_TRUE(near(pixel_at(dpy, x, y), panel))
                        << str(pixel_at(dpy, x, y)) << " at " << x << "," << y << " on a panel of " << str(panel);
            }
        }
    }
}

TEST_P(TrayMatrix, TrayRestartsLeaveBothSideBySideThenDockAgain)
{
    auto app = start_program(bin_path("vlx_app"));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::string(tray_name(kind())) + ", round " + std::to_string(round));
        {
            Tray tray(kind(), 32);
            for (const char* name : APPLETS)
                wait_docked(dpy, name, 16);
        }
        Placed a = wait_own_window(dpy, APPLETS[0]);
        Placed b = wait_own_window(dpy, APPLETS[1]);
        EXPECT_TRUE(apart(a, b)) << a.x << "," << a.y << " " << a.width << "x" << a.height << " and " << b.x << ","
                                 << b.y << " " << b.width << "x" << b.height;
        ASSERT_TRUE(app->running());
    }
    Tray tray(kind(), 32);
    for (const char* name : APPLETS)
        wait_docked(dpy, name, 16);
}

TEST_P(TrayMatrix, ClickOnTheTouchAppletOpensTheSettingsWindow)
{
    SCOPED_TRACE(tray_name(kind()));
    Tray tray(kind(), 32);
    auto app = start_program(bin_path("vlx_app"));
    // an icon just docked may still move (the tray lays out again as the
    // other icons come) or miss its first click on a busy machine: its
    // place is looked up again for each click
    Placed icon{};
    bool opened = false;
    for (int i = 0; i < 4 && !opened; ++i) {
        icon = wait_docked(dpy, "vlx_app", 16);
        click(icon);
        opened = wait_until([&] { return own_window(dpy, "vlx_setting").has_value(); }, 5000);
    }
    EXPECT_TRUE(opened) << "no settings window after a click on the icon at " << icon.x << "," << icon.y;
}

INSTANTIATE_TEST_SUITE_P(Trays, TrayMatrix, ::testing::Values(TrayKind::trayer, TrayKind::tint2, TrayKind::lxpanel),
                         [](const auto& p) { return std::string(tray_name(p.param)); });

}  // namespace
