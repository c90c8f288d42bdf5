/*
 * Reads the active monitors from RandR and hands them, with the screen's full size, to touch_area.
 */
#include "monitors_x.h"

#include <X11/extensions/Xrandr.h>

std::vector<MonitorInfo> list_monitors(Display* dpy, int screen)
{
    std::vector<MonitorInfo> found;
    int event_base, error_base, major = 0, minor = 0;
    // The monitor list needs RandR 1.5: 1.4 is turned away, 1.5 and 2.0 pass.
    if (!XRRQueryExtension(dpy, &event_base, &error_base) || !XRRQueryVersion(dpy, &major, &minor) ||
        (major == 1 && minor < 5) || major < 1)
        return found;
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &n);
    for (int i = 0; monitors && i < n; ++i) {
        // The string Xlib returns is the caller's to free, after the list has its copy; a monitor
        // without a name is kept under an empty one.
        char* name = monitors[i].name != None ? XGetAtomName(dpy, monitors[i].name) : nullptr;
        found.push_back({name ? name : "", {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height}});
        if (name)
            XFree(name);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return found;
}

ScreenArea touch_area_of(Display* dpy, int screen, const std::string& name)
{
    return touch_area(list_monitors(dpy, screen), name, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen));
}
