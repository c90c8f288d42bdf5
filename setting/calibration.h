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
// ends, with the new limits and axis directions in MainConfigData and the
// transform that goes with them in *map (none when the six fields say all
// there is). The targets are shown on the monitor that map names when the
// screen has more than one monitor, else on the whole screen. Ends the
// process with status 1 when the display cannot be opened. Escape, or no
// touch for CALIBRATION_TIMEOUT_MS, cancels and leaves MainConfigData and
// *map as they were. A touch that cannot belong to its target (judge_touch)
// is not taken: the target is asked again with a line that says why. The
// connection owns CALIBRATION_SELECTION from before the switch into
// calibration mode to the end; another calibration owning it, or a settings
// file that cannot be updated, cancels at once (the reason on standard
// error). Both switches change Calibration_Mode alone, through
// update_setting. The settings file is back out of calibration mode whenever
// this returns, and also when any asynchronous signal whose default action
// ends the process, or a lost X connection, ends it meanwhile. A fault
// (SIGSEGV and its kind) ends the process at once, leaving the mode to the
// reset of a calibration whose selection has no owner. True when it ended
// with the four touches taken, whether or not their results are new.
bool DoCalibration(TouchMapData* map);

// The same with the whole screen, and the transform thrown away.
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
