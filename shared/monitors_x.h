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
