/*
 * Keeps the driver's X connection and the cached screen size, and sends actions out as XTest
 * requests. open has to return yes before the rest is called, since they all use dpy, and start
 * has to run before an area is computed, since it fills in width and height. From then on read
 * drains the events, and both it and refresh_area_if_old renew the area in the caller's context
 * through update_area.
 */
#include "x_side.h"

#include "desktop.h"
#include "i18n.h"
#include "monitors_x.h"
#include "xtest_buttons.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>

#include <cstdio>
#include <cstdlib>

XSide::Opened XSide::open(const char* selection)
{
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, _("vlx_touchd: cannot open the X display '%s'\n"), getenv("DISPLAY") ? getenv("DISPLAY") : "");
        return Opened::failed;
    }
    int ev, er, maj, min;
    if (!XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
        fprintf(stderr, _("vlx_touchd: the X server has no XTEST extension\n"));
        return Opened::failed;
    }
    if (!claim_selection(dpy, selection)) {
        fprintf(stderr, _("vlx_touchd: already running on this display\n"));
        return Opened::running;
    }
    return Opened::yes;
}

void XSide::start()
{
    // a driver killed between a press and its release left it down
    for (int b : release_xtest_buttons(dpy))
        fprintf(stderr, _("vlx_touchd: released button %d, which the XTest pointer held\n"), b);
    screen = DefaultScreen(dpy);
    width = DisplayWidth(dpy, screen);
    height = DisplayHeight(dpy, screen);
    XSelectInput(dpy, RootWindow(dpy, screen), StructureNotifyMask);
    // Without RandR the base becomes -1, which makes read pass over its RandR branch;
    // ConfigureNotify on the root window still reports a new size.
    int rr_error_base;
    if (XRRQueryExtension(dpy, &rr_event_base_, &rr_error_base))
        XRRSelectInput(dpy, RootWindow(dpy, screen),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    else
        rr_event_base_ = -1;
    XFlush(dpy);

    keeper.start(dpy);
}

void XSide::fake(const Action& a)
{
    if (a.kind == Action::motion)
        XTestFakeMotionEvent(dpy, screen, a.x, a.y, CurrentTime);
    else if (a.kind == Action::press || a.kind == Action::release)
        XTestFakeButtonEvent(dpy, static_cast<unsigned>(a.button), a.kind == Action::press, CurrentTime);
}

void XSide::update_area(EmulationContext& ctx)
{
    ScreenArea a{0, 0, width, height};
    if (!ctx.map.Monitor.empty())
        a = touch_area(list_monitors(dpy, screen), ctx.map.Monitor, width, height);
    ctx.left = a.left, ctx.top = a.top, ctx.width = a.width, ctx.height = a.height;
    // Stamped on every look, those an event caused too, so an event also puts off the next timed
    // look.
    clock_gettime(CLOCK_MONOTONIC, &area_at_);
}

void XSide::refresh_area_if_old(EmulationContext& ctx)
{
    if (ctx.map.Monitor.empty())
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds are compared: a look at 10.9 s is old at 12.0 s (12 - 10 = 2), one at 10.0 s
    // is not at 11.9 s (11 - 10 = 1).
    if (now.tv_sec - area_at_.tv_sec >= 2)
        update_area(ctx);
}

void XSide::read(EmulationContext& ctx)
{
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (keeper.handle(ev, ctx.map))
            continue;
        // The new size is stored first because update_area reads width and height.
        if (ev.type == ConfigureNotify && ev.xconfigure.window == RootWindow(dpy, screen)) {
            width = ev.xconfigure.width;
            height = ev.xconfigure.height;
            update_area(ctx);
        } else if (rr_event_base_ >= 0 && ev.type >= rr_event_base_ && ev.type <= rr_event_base_ + RRNotify) {
            update_area(ctx);  // monitors plugged, unplugged, moved
        }
    }
}
