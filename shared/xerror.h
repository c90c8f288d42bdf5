// X errors, and which connection gets what:
// - The toolkit's connection, in toolkit code (widgets, the tray):
//   GdkErrorTrap (xerror_gdk.h). GDK keeps a handler of its own from
//   gtk_init on, knows its traps by request number, and ends the program on
//   an error nobody trapped.
// - Every other use, whichever connection the Display* is (the toolkit's
//   included, when shared code is handed it): an XErrorGuard around exactly
//   the calls on windows that may vanish under us.
// - A private connection whose every error is to be dropped while it is open
//   (the monitor's: a bell or a button the server refuses): ignore_x_errors
//   after it is opened, stop_ignoring_x_errors before it is closed.
// The last two share one process-wide handler, catch_window_errors, in force
// from the first guard or ignored connection to the last; errors of any
// other connection go on to the handler it stands in front of (GDK's, or
// Xlib's default). Nothing else calls XSetErrorHandler. Since that handler
// is the process's, a program whose other threads use X ignores their
// connections before those threads start, so that it never changes while
// they run (vlx_app's monitor).
#pragma once

#include <X11/Xlib.h>

// The X error handler of the guards: drops (and counts for each guard) the
// errors of a connection under a guard or ignored, and hands every other on.
int catch_window_errors(Display* dpy, XErrorEvent* ev);

// While alive, the errors of dpy are dropped (catch_window_errors). On the
// way out it syncs dpy, so that the errors its requests caused arrive while
// they are still dropped; the handler that was in force before the first
// guard is back once the last one ends, in whatever order they end.
class XErrorGuard {
public:
    explicit XErrorGuard(Display* dpy);
    ~XErrorGuard();
    // Whether a request made on dpy so far under the guard failed (it syncs
    // dpy).
    bool failed();
    XErrorGuard(const XErrorGuard&) = delete;
    XErrorGuard& operator=(const XErrorGuard&) = delete;

private:
    Display* dpy_;
    unsigned long errors_ = 0;  // written by the handler, under its lock
};

// Drops every X error of dpy from now on, from any thread, until
// stop_ignoring_x_errors(dpy), which must come before dpy is closed. Errors
// of dpy are read while Xlib waits for a reply or an event: a request batch
// that ends with XSync has its errors dropped before it returns.
void ignore_x_errors(Display* dpy);
void stop_ignoring_x_errors(Display* dpy);
