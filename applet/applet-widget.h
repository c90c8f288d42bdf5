// The applet layer: a small applet that lives in the desktop's system tray.
//
// The applet widget is a container that the program fills and shows. The
// layer docks it into the tray of its screen (an XEMBED plug handed to the
// owner of _NET_SYSTEM_TRAY_S<screen>). Without a tray it shows the applet
// in a small window of its own, on top in a corner of the screen, and moves
// it into a tray as soon as one appears; a tray that goes away (a panel
// restart) never ends the applet, which waits in its own window until a
// tray is back. Docked, the applet is drawn flat on the tray's background
// (a button in it has no face or frame) and its pictures fill the tray's
// icon size.
//
// "delete_event" on the applet widget is emitted when the user closes the
// applet's own window; unless a handler returns TRUE the applet widget is
// then destroyed, which ends applet_widget_gtk_main.
#pragma once

#include <gtk/gtk.h>

// Initialises GTK with the command line, so the toolkit's own options
// (--display and the like) keep working; options, when given, are parsed
// too and removed. The program name, and with it the resource name of the
// X client's class hint, stays the file name of argv[0]. flags is reserved
// (pass 0). When return_ctx is given it receives the option context, which
// the caller then frees. Like gtk_init, prints the reason and ends the
// process with status 1 when the command line is bad or the display cannot
// be opened. Returns true.
bool applet_widget_init(const char* app_id, const char* app_version, int argc, char** argv, const GOptionEntry* options,
                        unsigned flags, GOptionContext** return_ctx);

// A new, empty applet widget named id (also the title of its own window).
// It is placed when it is shown.
GtkWidget* applet_widget_new(const char* id);

// Puts child into the applet.
void applet_widget_add(GtkWidget* applet, GtkWidget* child);

// Draws every picture in the applet from the icon theme's icon_name
// (hicolor layout, installed with the programs): at the size the tray
// gives, from the installed size that needs no scaling up, sharp at the
// screen's scale; in the applet's own window at 32 pixels. A picture the
// program put in stays where the theme has no such icon. The icon is also
// the one the window manager shows for the applet's windows.
void applet_widget_set_icon_name(GtkWidget* applet, const char* icon_name);

// Sets the text shown when the pointer rests on the applet, docked or in
// its own window; nullptr or "" removes it. applet is the applet widget or
// a widget in it. A tooltip on the screen shows the new text at once, so
// the answer to a press is seen where the pointer is.
void applet_widget_set_tooltip(GtkWidget* applet, const char* text);

// Runs the main loop until the applet widget is destroyed.
void applet_widget_gtk_main();
