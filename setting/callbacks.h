// The settings window's behaviour: loading the settings into the widgets,
// the controls writing the working copies, Apply, OK, Cancel, the
// calibration button and the double-click test area.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The pictures, loaded once at the realize and kept for the whole run.
extern GdkPixbuf* gdkpixmap_logo;
extern GdkPixbuf* gdkpixmap_rightbutton_1;
extern GdkPixbuf* gdkpixmap_rightbutton_2;

// 0 while the test area shows the first picture, 1 for the second.
extern int button_image;

// ---- plain logic, no display needed ---------------------------------------

// The port menu item for a stored device path: its last character as a
// digit 0 to 3, else -1 (the menu keeps "COM1").
int comport_item_for(const char* port);

// The speed menu item: the first BaudList entry found anywhere in baud, else
// -1 (the menu keeps "14400").
int baudrate_item_for(const char* baud);

// What a scale from lower to upper shows for a stored setting: the setting
// brought into the range. The working copy takes the same value, so Apply
// writes what the window shows.
int scale_value_for(int stored, double lower, double upper);

// The line that reports a file that could not be written, e.g.
// "Could not write /etc/velmorax.conf: Permission denied".
std::string save_failure_text(const char* path, int err);

// ---- Apply ------------------------------------------------------------------

// Apply: x and y become -1, the pointer follows a changed Hide_Pointer, the
// working copy goes to the settings file, call_rightbutton, and the X server
// configuration is rewritten when port or speed differ from it (then the
// restart line is printed). Each file that could not be written is
// reported on standard error and in a dialog; the working copy then keeps
// the edits for the next try. True when everything was written.
bool apply_settings();

// The lines of the last failure dialog, empty if none was shown.
const std::vector<std::string>& last_save_failures();

// ---- handlers -----------------------------------------------------------------

void on_wnd_main_realize(GtkWidget* widget, gpointer user_data);
gboolean on_wnd_main_delete_event(GtkWidget* widget, GdkEvent* event, gpointer user_data);

void on_radio_emulation_notuse_toggled(GtkToggleButton* togglebutton, gpointer user_data);
void on_radio_emulation_touch_toggled(GtkToggleButton* togglebutton, gpointer user_data);
void on_radio_emulation_release_toggled(GtkToggleButton* togglebutton, gpointer user_data);
void on_checkbutton_sound_toggled(GtkToggleButton* togglebutton, gpointer user_data);
void on_checkbutton_hidepointer_toggled(GtkToggleButton* togglebutton, gpointer user_data);
void on_checkbutton_rightbutton_toggled(GtkToggleButton* togglebutton, gpointer user_data);

void on_hscale_doubleclick_area_valuechanged(GtkAdjustment* adjustment, gpointer user_data);
void on_hscale_doubleclick_speed_valuechanged(GtkAdjustment* adjustment, gpointer user_data);
void on_hscale_sound_tone_valuechanged(GtkAdjustment* adjustment, gpointer user_data);
void on_hscale_sound_duration_valuechanged(GtkAdjustment* adjustment, gpointer user_data);

// The menu handlers, each called for its own item when it becomes the
// chosen one (through on_optionmenu_comport_changed and
// on_optionmenu_baudrate_changed).
void on_optionmenu_comport_selectchanged_com1(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_comport_selectchanged_com2(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_comport_selectchanged_com3(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_comport_selectchanged_com4(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_2400(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_9600(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_14400(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_19200(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_comport_changed(GtkComboBox* menu, gpointer user_data);
void on_optionmenu_baudrate_changed(GtkComboBox* menu, gpointer user_data);

void on_btn_calibration_clicked(GtkButton* button, gpointer user_data);
void on_btn_ok_clicked(GtkButton* button, gpointer user_data);
void on_btn_apply_clicked(GtkButton* button, gpointer user_data);
void on_btn_cancel_clicked(GtkButton* button, gpointer user_data);

gboolean on_btn_doubleclick_area_press(GtkWidget* widget, GdkEventButton* event, gpointer user_data);
