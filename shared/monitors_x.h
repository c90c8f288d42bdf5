// The monitors of an X screen, as RandR 1.5 lists them (also those made
// with xrandr --setmonitor), for the calibration, the settings window and
// the touch driver alike.
#pragma once

#include "touch_map.h"

#include <X11/Xlib.h>

#include <vector>

// The active monitors of screen, by name and rectangle; empty when the X
// server has no RandR 1.5.
std::vector<MonitorInfo> list_monitors(Display* dpy, int screen);

// The touch screen's area on screen for the monitor named name
// (touch_area over list_monitors).
ScreenArea touch_area_of(Display* dpy, int screen, const std::string& name);

// The size in millimetres of area on screen, as the X server knows it: the
// RandR monitor of that rectangle, else the screen's share of the screen's
// size. 0 where it knows none.
struct SizeMM {
    int32_t width = 0, height = 0;
};
SizeMM area_size_mm(Display* dpy, int screen, const ScreenArea& area);
