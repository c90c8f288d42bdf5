// Handlers and pointer hiding of the touch applet.
#pragma once

#include <gtk/gtk.h>

#include <string>

// Starts the settings program from App_Path in the background.
void on_button_clicked(GtkButton* button, gpointer user_data);

// A quit signal (SIGTERM, SIGINT, SIGHUP): ends the applet, whose widget is
// the user data, once; later ones are taken and do nothing.
gboolean on_quit_signal(gpointer applet);

// Hide the pointer / restore it, when Hide_Pointer is 1 in the settings
// the applet holds now.
void set_hidecursor();
void unset_hidecursor();

// Starts App_Path "vlx_setting" without arguments, never waited for.
// False if it could not be started.
bool start_setting_program();

// What the applet says from its start when it cannot read the settings
// file (settings_access_note; its monitor then follows the defaults), or
// empty. A note is also one line on standard error.
std::string app_access_note();
