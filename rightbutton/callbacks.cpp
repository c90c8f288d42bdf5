#include "callbacks.h"

#include "configure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

bool arm_right_button()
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
        MainConfigData = saved;
        return true;
    }
    const int err = errno;
    std::fprintf(stderr, "vlx_rightbutton: cannot write %s: %s\n", SETTING_FILE, settings_error(err));
    return false;
}

void on_button_clicked(GtkButton*, gpointer)
{
    arm_right_button();
}

gboolean on_applet_delete_event(GtkWidget*, GdkEvent*, gpointer)
{
    std::exit(0);
}
