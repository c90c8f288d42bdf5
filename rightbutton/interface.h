// Building the right-button applet.
#pragma once

#include <gtk/gtk.h>

extern GdkPixbuf* gdkpixmap_rightbutton_on;  // the button's picture, kept for the process
extern GtkWidget* pixmap_rightbutton;        // the image widget showing it

// The applet widget named name with its button, not yet shown.
GtkWidget* create_applet_widget(const char* name);
