#include "callbacks.h"

#include "configure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool arm_right_button()
{
    load_setting(&MainConfigData);
    MainConfigData.Right_Button_Once = 1;
    MainConfigData.x = -1;
    MainConfigData.y = -1;
    if (save_setting(MainConfigData))
        return true;
    int err = errno;
    std::fprintf(stderr, "vlx_rightbutton: cannot write %s: %s\n", SETTING_FILE, std::strerror(err));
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
