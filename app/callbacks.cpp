#include "callbacks.h"

#include "configure.h"
#include "desktop.h"
#include "thread.h"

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
