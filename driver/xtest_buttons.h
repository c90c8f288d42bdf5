// The buttons this client's XTest device holds down. A driver that was
// killed between a press and its release leaves the X server's XTest
// pointer holding the button: nothing ends that press but a release.
#pragma once

#include <X11/Xlib.h>

#include <vector>

// The buttons 1..n whose bits are set in an XI2 button state mask of
// mask_len bytes (bit b: button b), in rising order.
std::vector<int> held_buttons(const unsigned char* mask, int mask_len, int n);

// Releases every button that the XTest pointer of the client's own master
// pointer holds; nothing where the server has no XI2. Returns the buttons
// released.
std::vector<int> release_xtest_buttons(Display* dpy);
