// X errors: the handler that ignores them and the guard that puts it in
// force around calls on windows that may vanish under us.
#pragma once

#include <X11/Xlib.h>

// The X error handler used while KillWindow runs: ignores every error.
int catch_window_errors(Display* dpy, XErrorEvent* ev);
// How many errors catch_window_errors has caught in this process.
unsigned long window_errors_caught();

// While alive, every X error of the process is ignored (catch_window_errors).
// On the way out it syncs dpy, so that the errors its requests caused arrive
// while they are still ignored, and then puts back the handler that was in
// force before: a toolkit that traps its own errors keeps its handler.
class XErrorGuard {
public:
    explicit XErrorGuard(Display* dpy)
        : dpy_(dpy), previous_(XSetErrorHandler(catch_window_errors)), before_(window_errors_caught())
    {}
    ~XErrorGuard()
    {
        XSync(dpy_, False);
        XSetErrorHandler(previous_);
    }
    // Whether a request made so far under the guard failed (it syncs dpy).
    // Errors that other threads' guards catch meanwhile count too, which
    // errs on the side of a failure.
    bool failed()
    {
        XSync(dpy_, False);
        return window_errors_caught() != before_;
    }
    XErrorGuard(const XErrorGuard&) = delete;
    XErrorGuard& operator=(const XErrorGuard&) = delete;

private:
    Display* dpy_;
    XErrorHandler previous_;
    unsigned long before_;
};
