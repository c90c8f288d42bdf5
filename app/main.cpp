// vlx_app: the touch applet. Its button opens the settings program; its
// monitor thread follows the touch screen.
#include "applet-widget.h"
#include "callbacks.h"
#include "configure.h"
#include "interface.h"
#include "thread.h"

#include <gdk/gdkx.h>
#include <pthread.h>

int main(int argc, char* argv[])
{
    if (FindWindow("vlx_app") == 1)
        return 0;
    find_app_path(argc > 0 ? argv[0] : "");

    applet_widget_init("Velmorax Application", "1.0.0", argc, argv, nullptr, 0, nullptr);
    // Two copies started at the same moment both find no window yet: the
    // selection is taken atomically. It lives on the toolkit's connection,
    // so a copy whose client is killed gives it up at that very moment.
    Display* dpy = gdk_x11_get_default_xdisplay();
    if (!claim_selection(dpy, "_VLX_APP"))
        return 0;
    // a calibration that died left the touch screen in calibration mode
    reset_stale_calibration_at(dpy, SETTING_FILE);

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
