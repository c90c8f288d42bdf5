// Helpers of the tests that build the settings window in their own process:
// its widgets by name, and the main loop run until it is idle.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace settingtest {

// w and every widget inside it, internal children included, w first.
void find_all(GtkWidget* w, std::vector<GtkWidget*>& out);

// The widget of the main window (wnd_main) with that name; fails the test
// and gives nullptr when there is none.
GtkWidget* widget_named(const char* name);

// Syncs with the X server, then handles every pending event.
void pump();

}  // namespace settingtest
