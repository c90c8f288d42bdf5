// The right-button applet as a user outside the settings file's group: it
// says from its start that a press cannot arm the right button, and what
// to do; a press that fails shows why at once; once the user may, a press
// arms it and the tooltip goes. The applet itself, built in this process,
// and the program.
#include "testsupport.h"

#include "applet-widget.h"
#include "applet_fixture.h"
#include "as_user.h"
#include "callbacks.h"
#include "interface.h"
#include "tooltip.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace vlxtest;

namespace {

const std::string cannot_arm = std::string("A press cannot arm the right button.\n"
                                           "Could not read /etc/velmorax.conf: Permission denied\n\n") +
                               JOIN_THE_GROUP;
const std::string not_armed = std::string("The right button was not armed.\n"
                                          "Could not write /etc/velmorax.conf: Permission denied\n\n") +
                              JOIN_THE_GROUP;

GtkWidget* button_of(GtkWidget* applet)
{
    return gtk_bin_get_child(GTK_BIN(applet));
}

using RightButtonAccess = GroupSettingsFixture;

TEST_F(RightButtonAccess, TheAppletSaysWhyAPressFailsAndStopsOnceItWorks)
{
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    get_app_path(bin_path("vlx_rightbutton").c_str());
    const std::string before = read_file(SETTING_FILE);
    GtkWidget* applet = nullptr;
    {
        AsUser outside(NOBODY_UID, NOGROUP_GID, {NOGROUP_GID});
        ASSERT_TRUE(outside.ok());
        applet = create_applet_widget("Velmorax Rightbutton");
        gtk_widget_show(applet);
        EXPECT_EQ(tooltip_of(applet), cannot_arm) << "nothing said from the start";

        ASSERT_TRUE(wait_until([&] {
            pump_gtk();
            return gtk_widget_get_mapped(button_of(applet));
        }));
        // the pointer rests on the button: the note from the start shows
        const Placed button = on_screen(button_of(applet));
        Process onto({"xdotool", "mousemove", std::to_string(button.x), std::to_string(button.y)});
        EXPECT_EQ(onto.wait_exit(), 0);
        EXPECT_TRUE(wait_until([&] {
            pump_gtk();
            return shown_tooltip() == cannot_arm;
        })) << shown_tooltip().value_or("(no tooltip)");
        // a press there: the tooltip shows its answer, the pointer still on the button
        Process press({"xdotool", "click", "1"});
        EXPECT_EQ(press.wait_exit(), 0);
        EXPECT_TRUE(wait_until([&] {
            pump_gtk();
            return shown_tooltip() == not_armed;
        })) << shown_tooltip().value_or("(no tooltip)");
        EXPECT_EQ(tooltip_of(applet), not_armed);
    }
    EXPECT_EQ(read_file(SETTING_FILE), before);
    // away, so that the tooltip goes and the next press is the button's
    Process away({"xdotool", "mousemove", "0", "0"});
    EXPECT_EQ(away.wait_exit(), 0);
    EXPECT_TRUE(wait_until([] {
        pump_gtk();
        return !shown_tooltip();
    }));
    {
        // joined, and logged in again
        AsUser member(NOBODY_UID, NOGROUP_GID, {NOGROUP_GID, SETTINGS_GID});
        ASSERT_TRUE(member.ok());
        click(on_screen(button_of(applet)));
        EXPECT_TRUE(wait_until([] {
            pump_gtk();
            auto now = read_settings();
            return now && now->Right_Button_Once == 1;
        }));
        pump_gtk();
        EXPECT_EQ(tooltip_of(applet), "") << "the file works now: nothing to say";
    }
    gtk_widget_destroy(applet);
    pump_gtk();
}

TEST_F(RightButtonAccess, TheProgramTellsTheUserInItsTooltip)
{
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const std::string before = read_file(SETTING_FILE);
    Process app(as_user_outside(bin_path("vlx_rightbutton")));
    Placed icon = wait_own_window(dpy, "vlx_rightbutton");
    EXPECT_FALSE(tooltip_window_shown(dpy, "vlx_rightbutton"));
    click(icon);
    EXPECT_TRUE(wait_until([&] { return tooltip_window_shown(dpy, "vlx_rightbutton"); })) << "the press showed nothing";
    EXPECT_TRUE(wait_until([&] {
        return app.err().find("vlx_rightbutton: cannot write /etc/velmorax.conf: Permission denied\n") !=
               std::string::npos;
    })) << app.err();
    EXPECT_EQ(read_file(SETTING_FILE), before);
    EXPECT_TRUE(app.running());
    app.terminate();
}

}  // namespace
