// Helpers for building the settings window: the placeholder picture that the
// window's two picture widgets start with, and the theme's marks of its
// check and radio buttons.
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
