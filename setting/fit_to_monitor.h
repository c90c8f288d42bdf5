// Fitting the settings window to its monitor: the size and place it opens
// at under a window manager, and the notebook pages that scroll when the
// whole window does not fit. The maths is window_fit.h; this is the
// toolkit and X side.
#pragma once

#include <gtk/gtk.h>

// Opens window on the monitor it is asked from (the one under the pointer)
// at a size that fits that monitor's work area, frame included, centred in
// it; where the whole window does not fit, its pages scroll (the window
// otherwise keeps the size and layout of its content alone, no room kept
// for a scrollbar). Once the window manager has
// framed it, moves and shrinks it as far as the real frame needs (a few
// tries at most, so that it never fights a window manager). Call it once,
// before the window is shown; it acts when the window is realized, after
// the handlers connected before it.
void fit_to_monitor(GtkWidget* window);

// A scrolled holder for one notebook page: content scrolls up and down
// when the window could not open at its full size (fit_to_monitor says
// which; until then the page scrolls where it must). The
// scrollbars are classic ones, with sliders wide enough for a finger
// (16 pixels), and moving the focus
// scrolls the focused control into view.
GtkWidget* create_scrolled_page(GtkWidget* content, const char* name);
