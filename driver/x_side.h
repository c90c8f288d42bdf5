// The driver's X side: the connection to the X server, the pointer moved
// and clicked through XTest, the area of the screen touches map onto (the
// whole screen, or the RandR monitor the touch map names) and the X events
// that change it, and the touch map's libinput matrices on the X server's
// devices.
#pragma once

#include "emulation.h"
#include "libinput_keeper.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <ctime>

struct XSide {
    enum class Opened { yes, failed, running };
    // Opens the display and claims selection there; said on standard
    // error when it cannot be opened, has no XTEST or another driver has
    // the selection (running).
    Opened open(const char* selection);
    // Once the I/O error handler is set: gives back the buttons a killed
    // driver left down, follows the screen's size and its monitors, and
    // starts keeping the libinput matrices.
    void start();

    // A motion, press or release through XTest (queued, not flushed).
    void fake(const Action& a);
    // The area of the monitor the touch map names, or of the screen, into
    // ctx. The monitors are asked for only when the map names one.
    void update_area(EmulationContext& ctx);
    // Made with xrandr --setmonitor, monitors change without an event, so
    // a touch looks again when the last look is a while ago.
    void refresh_area_if_old(EmulationContext& ctx);
    // Handles every event the connection has.
    void read(EmulationContext& ctx);

    Display* dpy = nullptr;
    int screen = 0;
    int32_t width = 0, height = 0;
    LibinputKeeper keeper;  // the touch map's libinput matrices on the X server's devices

private:
    int rr_event_base_ = -1;
    timespec area_at_{};
};
