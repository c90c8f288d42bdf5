// vlx_app: the touch applet. Its button opens the settings program; its
// monitor thread follows the touch screen.
#include "applet-widget.h"
#include "callbacks.h"
#include "configure.h"
#include "interface.h"
#include "thread.h"

#include <pthread.h>

int main(int argc, char* argv[])
{
    if (FindWindow("vlx_app") == 1)
        return 0;
    get_app_path(argc > 0 ? argv[0] : "");

    applet_widget_init("Velmorax Application", "1.0.0", argc, argv, nullptr, 0, nullptr);
    GtkWidget* applet = create_applet_widget("Velmorax Application");
    gtk_widget_show(applet);

    call_rightbutton();
    load_setting(&MainConfigData);
    set_hidecursor();

    pthread_t monitor;
    pthread_create(&monitor, nullptr, main_thread, nullptr);

    applet_widget_gtk_main();
    unset_hidecursor();
    return 0;
}
