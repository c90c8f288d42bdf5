// vlx_setting: the settings window of the touch screen.
#include "command_line.h"
#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "interface.h"
#include "support.h"

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <cstdlib>

int main(int argc, char* argv[])
{
    // No window here draws with GL, and probing for it loads a software GL
    // driver of some 60 MB; a GDK_GL the user set stays.
    setenv("GDK_GL", "disable", 0);

    find_app_path(argv[0]);
    // the catalogues are found from the program's own directory
    bind_translations(App_Path);
    // with options, a command and no window
    if (const int status = run_command_line(argc, argv); status >= 0)
        return status;

    // one window only: a second start leaves the first alone and says why
    if (another_copy_shows("vlx_setting"))
        return 0;
    // a connection of its own, taken before the toolkit's: it lives as long
    // as the program, so the claim ends with the process, however that ends
    Display* instance = XOpenDisplay(nullptr);
    if (instance && !claim_only_copy(instance, "_VLX_SETTING"))
        return 0;

    // gtk_init sets the locale from the environment before it starts
    gtk_init(&argc, &argv);
    use_theme_png_marks();

    GtkWidget* window = create_wnd_main();
    gtk_widget_show(window);  // realizes it: the settings go in before it is mapped
    gtk_main();
    return 0;
}
