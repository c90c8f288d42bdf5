/*
 * Turns a press of the applet's button into a settings update and the outcome into tooltip text.
 * The click handler passes on whatever the arming function returns, so one call both shows a
 * failure and clears an earlier one. A separate note covers access problems before any press.
 */
#include "callbacks.h"

#include "applet-widget.h"
#include "configure.h"
#include "i18n.h"
#include "settings_access.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

std::string arm_right_button()
{
    // One hold of the lock from the read to the write: a touch state the
    // driver writes meanwhile is neither lost nor undone.
    ConfigData saved;
    const bool ok = update_setting(
        [](ConfigData& d) {
            d.Right_Button_Once = 1;
            d.x = -1;
            d.y = -1;
            return true;
        },
        &saved);
    if (ok) {
        // Copied only after success, so a failed update leaves the copy in memory as it was.
        MainConfigData = saved;
        return "";
    }
    // Taken first, because the translation, formatting and printing below may change errno before
    // the second message uses it.
    const int err = errno;
    std::fprintf(stderr, "%s\n",
                 text_printf(_("vlx_rightbutton: cannot write %s: %s"), SETTING_FILE, settings_error(err)).c_str());
    std::fflush(stderr);
    return with_advice(std::string(_("The right button was not armed.")) + "\n" +
                           text_printf(_("Could not write %s: %s"), SETTING_FILE, settings_error(err)),
                       permission_advice(access_facts(SETTING_FILE, App_Path), err));
}

std::string rightbutton_access_note()
{
    const std::string note = settings_access_note(SETTING_FILE, App_Path, true);
    // An empty note stays empty, so the heading never appears without a reason under it.
    return note.empty() ? note : std::string(_("A press cannot arm the right button.")) + "\n" + note;
}

void on_button_clicked(GtkButton* button, gpointer)
{
    applet_widget_set_tooltip(GTK_WIDGET(button), arm_right_button().c_str());
}

gboolean on_applet_delete_event(GtkWidget*, GdkEvent*, gpointer)
{
    // Does not return, so the handler needs no gboolean result.
    std::exit(0);
}
