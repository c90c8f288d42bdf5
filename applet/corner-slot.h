// The corner slots of the applets' own windows: side by side at the bottom
// right of the screen, one applet in each. A slot is held by owning its
// selection (_VELMORAX_APPLET_SLOT<n>) with the applet's window, so the X
// server frees it when the window goes, however the applet ends.
#pragma once

#include <X11/Xlib.h>

inline constexpr int CORNER_SLOTS = 16;

// Takes the first free slot for window w, a window of dpy's client, and
// returns its number; 0 when all are taken (the windows then share the
// first). Two clients that claim at the same moment never get one slot:
// the look and the take are one step, under a grab of the server.
int claim_corner_slot(Display* dpy, Window w);
