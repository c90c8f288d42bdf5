#include "callbacks.h"

#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "settings_access.h"
#include "thread.h"

#include <cerrno>
#include <cstdio>
#include <string>

bool start_setting_program()
{
    // the whole path is one file name, blanks in the directory included
    const std::string path = app_file("vlx_setting");
    const char* const argv[] = {path.c_str(), nullptr};
    return spawn_background(path.c_str(), argv);
}

void on_button_clicked(GtkButton*, gpointer)
{
    start_setting_program();
}

gboolean on_quit_signal(gpointer applet)
{
    // the widget is gone after the first: destroying it ends the main loop
    static bool ending = false;
    if (!ending) {
        ending = true;
        gtk_widget_destroy(GTK_WIDGET(applet));
    }
    return G_SOURCE_CONTINUE;
}

// The monitor thread reloads MainConfigData in every cycle: read a copy.
void set_hidecursor()
{
    if (main_config_snapshot().Hide_Pointer == 1)
        setCursorDisable();
}

void unset_hidecursor()
{
    if (main_config_snapshot().Hide_Pointer == 1)
        setCursorEnable();
}

std::string app_access_note()
{
    const int err = settings_access_error(SETTING_FILE, false);
    if (err == 0)
        return "";
    std::fprintf(stderr, "%s\n",
                 text_printf(_("vlx_app: cannot read %s: %s"), SETTING_FILE, settings_error(err)).c_str());
    std::fflush(stderr);
    return std::string(_("The touch applet cannot read the settings: its touch tone and double click follow the "
                         "built-in defaults.")) +
           "\n" + settings_access_note(SETTING_FILE, App_Path, false);
}
