// Helpers for building the settings window: the placeholder picture that the
// window's two picture widgets start with.
#pragma once

#include <gtk/gtk.h>

// The placeholder: one transparent pixel.
extern const char* dummy_pixmap_xpm[];

// A new picture widget. With no file name (the window's only use) it shows
// the placeholder; with one, the XPM file of that name in App_Path, or the
// placeholder when that cannot be read. widget is kept for the callers'
// sake; GTK 3 pictures need no colour map.
GtkWidget* create_pixmap(GtkWidget* widget, const gchar* filename);

// A picture widget showing the placeholder. Ends the program through the
// toolkit's log ("Couldn't create replacement pixmap.") if even that one
// pixel cannot be made.
GtkWidget* create_dummy_pixmap(GtkWidget* widget);

// Under GTK's own theme, draws the marks of check and radio buttons from the
// theme's PNG forms of them instead of its SVG forms: the same pictures,
// without loading an SVG renderer (some 8 MB) for three small marks. Any
// other theme, and CSS of the user's, keeps its own marks.
void use_theme_png_marks();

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
