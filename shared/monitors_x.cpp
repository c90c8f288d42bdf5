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

SizeMM area_size_mm(Display* dpy, int screen, const ScreenArea& area)
{
    int event_base, error_base, major = 0, minor = 0;
    if (XRRQueryExtension(dpy, &event_base, &error_base) && XRRQueryVersion(dpy, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int n = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(dpy, RootWindow(dpy, screen), True, &n);
        SizeMM found;
        for (int i = 0; monitors && i < n; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            if (m.x == area.left && m.y == area.top && m.width == area.width && m.height == area.height &&
                m.mwidth > 0 && m.mheight > 0)
                found = {m.mwidth, m.mheight};
        }
        if (monitors)
            XRRFreeMonitors(monitors);
        if (found.width > 0)
            return found;
    }
    const int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
    if (w <= 0 || h <= 0)
        return {};
    return {static_cast<int32_t>(int64_t(DisplayWidthMM(dpy, screen)) * area.width / w),
            static_cast<int32_t>(int64_t(DisplayHeightMM(dpy, screen)) * area.height / h)};
}
