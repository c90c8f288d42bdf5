// The touch applet as a user outside the settings file's group: it does
// not run silently with the defaults, but says so in its tooltip, with
// what to do, and once on standard error. The applet itself, built in this
// process, and the program.
#include "testsupport.h"

#include "applet_fixture.h"
#include "as_user.h"
#include "callbacks.h"
#include "interface.h"
#include "tooltip.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace vlxtest;

namespace {

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

using AppAccess = GroupSettingsFixture;

TEST_F(AppAccess, TheAppletSaysItFollowsTheDefaultsAndWhatToDo)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    get_app_path(bin_path("vlx_app").c_str());
    struct Row {
        const char* what;
        std::vector<gid_t> groups;
        std::string tooltip;
    } rows[] = {
        {"outside the group",
         {NOGROUP_GID},
         std::string("The touch applet cannot read the settings: its touch tone and double click follow the "
                     "built-in defaults.\nCould not read /etc/velmorax.conf: Permission denied\n\n") +
             JOIN_THE_GROUP},
        {"in the group", {NOGROUP_GID, SETTINGS_GID}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        GtkWidget* applet = nullptr;
        {
            AsUser user(NOBODY_UID, NOGROUP_GID, r.groups);
            ASSERT_TRUE(user.ok());
            applet = create_applet_widget("Velmorax Application");
        }
        EXPECT_EQ(tooltip_of(applet), r.tooltip);
        gtk_widget_destroy(applet);
        pump_gtk();
    }
}

TEST_F(AppAccess, TheProgramSaysSoInItsTooltipAndOnceOnStandardError)
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Process app(as_user_outside(bin_path("vlx_app")));
    Placed icon = wait_own_window(dpy, "vlx_app");
    Process onto(
        {"xdotool", "mousemove", std::to_string(icon.x + icon.width / 2), std::to_string(icon.y + icon.height / 2)});
    EXPECT_EQ(onto.wait_exit(), 0);
    EXPECT_TRUE(wait_until([&] { return tooltip_window_shown(dpy, "vlx_app"); })) << "no tooltip";
    EXPECT_EQ(count(app.err(), "vlx_app: cannot read /etc/velmorax.conf: Permission denied\n"), 1u) << app.err();
    EXPECT_TRUE(app.running());
    app.terminate();
}

// Right_Button 1 in a file it cannot read: the applet that runs is left
// running, not stopped by the defaults.
TEST_F(AppAccess, TheProgramActsOnNothingItCouldNotRead)
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    ConfigData d = DefaultConfigData;
    d.Right_Button = 1;
    settings_file_of_the_group(d);
    Process right({bin_path("vlx_rightbutton")});
    wait_own_window(dpy, "vlx_rightbutton");
    Process app(as_user_outside(bin_path("vlx_app")));
    // its window is made after the right button is started or stopped
    wait_own_window(dpy, "vlx_app");
    XSync(dpy, False);
    EXPECT_EQ(FindWindow("vlx_rightbutton"), 1);
    EXPECT_TRUE(right.running()) << right.err();
    app.terminate();
    right.terminate();
}

}  // namespace
