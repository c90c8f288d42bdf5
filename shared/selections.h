// Selections that stand for a running program, and the start-up of a
// program that runs once per display.
#pragma once

#include <X11/Xlib.h>

#include <string>

// A program that runs owns a selection on its X connection: unlike a window,
// the claim is atomic, and it ends with the connection, even when the
// process is killed.

// The class of every window that claim_selection makes to own a
// selection: resource name the selection's name ("_VLX_APP"), class this.
// It tells an owner of ours from another client's.
inline constexpr const char* SELECTION_OWNER_CLASS = "Velmorax";

// The selection that name stands for on dpy's default screen:
// "<name>_S<screen>".
std::string selection_name(Display* dpy, const char* name);

// Takes the selection "<name>_S<screen>" of dpy's default screen for this
// connection, under a server grab and only when nobody owns it. True when
// this connection owns it now.
bool claim_selection(Display* dpy, const char* name);

// True when some client owns "<name>_S<screen>" of dpy's default screen.
bool selection_owned(Display* dpy, const char* name);

// True when "<name>_S<screen>" is owned through claim_selection: its owner
// window has the class claim_selection gives it. Any other owner (another
// client's window, or one that went meanwhile) is not ours.
bool selection_claimed(Display* dpy, const char* name);

// Says on standard error that this program ends because another copy runs:
// "<program>: already running on this display". With dpy and the name of
// the selection it could not claim, an owner that is not one of ours is
// named instead: "<program>: not started: another client (window 0x...)
// owns _VLX_APP_S0, which stands for a running <program>".
void say_another_copy_runs(Display* dpy, const char* selection);

// The start-up of a program that runs once per display, in two steps. A
// window of the program (FindWindow) tells a running copy without a
// toolkit: true when there is one, said on standard error.
bool another_copy_shows(const char* program);
// Two copies started at the same moment both find no window yet: this one
// goes on only if it takes selection (claim_selection) on dpy, the
// connection that lives as long as the program. False when another copy
// holds it, said on standard error.
bool claim_only_copy(Display* dpy, const char* selection);

// Owned by a calibration for as long as it runs.
inline constexpr const char* CALIBRATION_SELECTION = "_VLX_CALIBRATION";

// Owned by the driver for as long as it runs; its window carries the touch
// device it reads (publish_touch_device).
inline constexpr const char* DRIVER_SELECTION = "_VLX_TOUCHD";
