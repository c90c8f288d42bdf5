// Theme icons, drawn sharp: the freedesktop icon theme (hicolor and the
// user's theme) plus the icon directories beside the programs, a picture
// taken from the installed size that needs the least scaling and never
// scaled up while a larger one exists.
#pragma once

#include <gtk/gtk.h>

// True when the icon theme has icon_name.
bool theme_icon_exists(const char* icon_name);

// A new surface of icon_name, edge toolkit pixels square on a screen of the
// given scale (so edge * scale pixels of the picture, the surface's device
// scale set to match), for window; nullptr when the theme has no such icon
// or it cannot be read. Loads no SVG renderer while a PNG of the size or
// larger is installed.
cairo_surface_t* load_theme_icon(const char* icon_name, int edge, int scale, GdkWindow* window);

// The icon's pictures at 16, 32, 48 and 64 pixels, for a window manager's
// use (gtk_window_set_icon_list); empty when the theme has no such icon.
GList* theme_icon_list(const char* icon_name);
