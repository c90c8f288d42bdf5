// vlx_rightbutton: the right-button applet. Its button makes the touch
// screen report the next touch as a right-button click.
#include "applet-widget.h"
#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "interface.h"
#include "version.h"

#include <gdk/gdkx.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    // No window here draws with GL, and probing for it loads a software GL
    // driver of some 60 MB; a GDK_GL the user set stays.
    setenv("GDK_GL", "disable", 0);

    if (another_copy_shows("vlx_rightbutton"))
        return 0;
    find_app_path(argc > 0 ? argv[0] : "");
    bind_translations(App_Path);

    applet_widget_init("Velmorax Rightbutton", VLX_VERSION, argc, argv, nullptr, 0, nullptr);
    if (!claim_only_copy(gdk_x11_get_default_xdisplay(), "_VLX_RIGHTBUTTON"))
        return 0;

    GtkWidget* applet = create_applet_widget(N_("Velmorax Rightbutton"));
    gtk_widget_show(applet);

    applet_widget_gtk_main();
    return 0;
}
