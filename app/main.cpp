// vlx_app: the touch applet. Its button opens the settings program; its
// monitor thread follows the touch screen.
#include "applet-widget.h"
#include "callbacks.h"
#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "interface.h"
#include "thread.h"
#include "version.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    // No window here draws with GL, and probing for it loads a software GL
    // driver of some 60 MB; a GDK_GL the user set stays.
    setenv("GDK_GL", "disable", 0);

    if (another_copy_shows("vlx_app"))
        return 0;
    find_app_path(argc > 0 ? argv[0] : "");
    bind_translations(App_Path);

    applet_widget_init("Velmorax Application", VLX_VERSION, argc, argv, nullptr, 0, nullptr);
    // On the toolkit's connection, so a copy whose client is killed gives
    // the selection up at that very moment.
    Display* dpy = gdk_x11_get_default_xdisplay();
    if (!claim_only_copy(dpy, "_VLX_APP"))
        return 0;
    // a calibration that died left the touch screen in calibration mode;
    // only a calibration of ours keeps it there
    reset_stale_calibration_at(dpy, SETTING_FILE);

    GtkWidget* applet = create_applet_widget(N_("Velmorax Application"));
    gtk_widget_show(applet);
    // a session that ends by signal ends the loop as a close does, so the
    // pointer is given back below
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(sig, on_quit_signal, applet);

    call_rightbutton();
    load_setting(&MainConfigData);
    set_hidecursor();

    // The monitor's own connection, opened here: a monitor that cannot
    // have one ends the program from main, the pointer given back.
    TouchMonitor monitor;
    if (!monitor.connected()) {
        fputs(_("Failure connecting to X Server"), stdout);
        fflush(stdout);
        unset_hidecursor();
        return 1;
    }

    // the signals are the main loop's: the monitor's waits are not broken
    sigset_t quit_signals, old_mask;
    sigemptyset(&quit_signals);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&quit_signals, sig);
    pthread_sigmask(SIG_BLOCK, &quit_signals, &old_mask);
    pthread_t monitor_thread;
    bool monitoring = pthread_create(&monitor_thread, nullptr, main_thread, &monitor) == 0;
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);

    applet_widget_gtk_main();
    if (monitoring) {
        // the monitor shows the pointer it hid over every window; then
        // Hide_Pointer is the one it loaded last
        monitor.stop();
        pthread_join(monitor_thread, nullptr);
    }
    unset_hidecursor();
    return 0;
}
