// The stale-calibration reset: a calibration that died left the touch
// screen in calibration mode; only a live calibration of ours keeps it.
#pragma once

#include <X11/Xlib.h>

// When Calibration_Mode is 1 in the settings file at path and no live
// calibration has claimed its selection (an owner that is not one of ours
// does not count: selection_claimed), sets it to 0 through
// update_setting_at.
// The owner is looked up with the file unlocked, before the reset and again
// after it; a calibration claims its selection before it writes the mode, so
// one that started meanwhile gets its mode back. True when it reset the mode
// and it stays reset.
bool reset_stale_calibration_at(Display* dpy, const char* path);
