// The libinput calibration matrices kept in the touch map, given to the X
// server's libinput devices: every device whose stable identity has one
// gets it when the driver starts, when the X server adds or enables the
// device (a replug, a restart of the server under a new driver), and when
// the touch map changes. So a calibration stays without any file outside
// the touch map, and without any right beyond the settings group.
#pragma once

#include "touch_map.h"

#include <X11/Xlib.h>

class LibinputKeeper {
public:
    // Asks the X server for its device hierarchy events (XInput 2). False
    // when it has no XInput 2: nothing is then kept.
    bool start(Display* dpy);
    // Gives every device its kept matrix where it has another.
    void apply_all(const TouchMapData& map);
    // True when ev was a hierarchy event, taken: devices added or enabled
    // get their kept matrices.
    bool handle(XEvent& ev, const TouchMapData& map);

private:
    void apply(int device, const TouchMapData& map);
    Display* dpy_ = nullptr;
    int opcode_ = -1;
};
