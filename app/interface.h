// Building the touch applet.
#pragma once

#include <gtk/gtk.h>

// The applet widget named name, holding a button with the small logo from
// App_Path; not yet shown.
GtkWidget* create_applet_widget(const char* name);
