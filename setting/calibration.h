// The four-point calibration of vlx_setting: a full-screen window of its
// own shows one target after the other while the touch driver, switched
// into calibration mode through the settings file, reports raw readings.
#pragma once

#include "calibration_math.h"

#include <X11/Xlib.h>

// The prompt shown with each target, in target order: the English texts,
// shown translated.
extern const char* const CALIBRATION_MESSAGE[CALIBRATION_POINTS];

// Runs the whole calibration on a connection of its own and returns when it
// ends, with the new limits and axis directions in MainConfigData. Ends the
// process with status 1 when the display cannot be opened. Escape cancels
// and leaves MainConfigData as it was. The connection owns
// CALIBRATION_SELECTION from before the switch into calibration mode to the
// end; another calibration owning it, or a settings file that cannot be
// updated, cancels at once (the reason on standard error). Both switches
// change Calibration_Mode alone, through update_setting. The settings file is
// back out of calibration mode whenever this returns, and also when any
// signal whose default action ends the process, or a lost X connection,
// ends it meanwhile.
void DoCalibration();

// Prints the screen size, creates, raises and maps a white full-screen
// override-redirect window on the calibration connection, and fills *rect
// with the screen.
Window create_window(RECT* rect);

// Draws a target centred on point: a circle and a small filled disc.
void draw_cross(Window win, GC gc, Point point);

// Draws message (UTF-8) in black on a baseline that starts at
// prompt_baseline of (x, y).
void draw_text(Window win, GC gc, int x, int y, const char* message);
