// Handlers of the right-button applet.
#pragma once

#include <gtk/gtk.h>

#include <string>

// Arms the one-shot right button (arm_right_button); a press that fails
// says why in the applet's tooltip, one that works clears it.
void on_button_clicked(GtkButton* button, gpointer user_data);

// The user removed the applet: ends the process with status 0.
gboolean on_applet_delete_event(GtkWidget* widget, GdkEvent* event, gpointer user_data);

// Sets Right_Button_Once to 1 and x, y to -1 in the settings file, every
// other field as the file holds it, in one locked update (update_setting);
// MainConfigData then holds the record written. A missing file is made
// from the defaults. A file that cannot be read whole (unreadable, caught
// empty or short) is left as it is. Whatever was not written is reported
// on standard error in one line naming the file and the reason. Returns
// what the applet says then: empty when the right button is armed, else
// that it is not, the reason, and what to do when permission was lacking.
std::string arm_right_button();

// What the applet says from its start when it cannot read and write the
// settings file (settings_access_note), or empty.
std::string rightbutton_access_note();
