// The settings window's behaviour: loading the settings into the widgets,
// the controls writing the working copies, Apply, OK, Cancel, the
// calibration button and the double-click test area.
#pragma once

#include "setting_logic.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

// The pictures, loaded once at the realize and kept for the whole run.
extern GdkPixbuf* gdkpixmap_logo;
extern GdkPixbuf* gdkpixmap_rightbutton_1;
extern GdkPixbuf* gdkpixmap_rightbutton_2;

// 0 while the test area shows the first picture, 1 for the second.
extern int button_image;

// ---- Apply ------------------------------------------------------------------

// Apply: one locked update of the settings file writes the fields the
// window owns, with x and y -1, and keeps the live fields as the file has
// them then (take_window_fields); once that is written, the touch map
// beside it, when the calibration or the monitor chooser changed it, the
// pointer follows a Hide_Pointer that this changed and call_rightbutton
// runs (a save that failed acts on nothing: pointer and right-button
// applet stay as the file says); the libinput calibration matrix of a
// touch screen that libinput drives follows what the files hold now
// (apply_libinput_calibration: after a calibration, or when another
// monitor was chosen); and the X server configuration is
// rewritten when port or speed differ from it (then the restart line is
// printed). When the file could not be read whole as the window opened,
// nothing is written over it, unless it is gone by now and is made afresh.
// Each file that was not written is reported on standard error and in a
// dialog that says what was saved and what was not, with what to do when
// permission was lacking; the working copy then keeps the edits for the
// next try. True when everything was written.
bool apply_settings();

// The lines of the last failure dialog, empty if none was shown.
const std::vector<std::string>& last_save_failures();

// How the settings file was read at the realize.
StartLoad start_load();

// ---- handlers -----------------------------------------------------------------

// Loads the settings into the widgets. When the file could not be read
// whole, or cannot be written, a notice says so over the window once it is
// up (open_notice).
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

// The menu items' "activate", connected at the realize: each writes its
// item's value (PORT_CHOICES, SPEED_CHOICES) into MainPortConfigData.
void on_optionmenu_comport_selectchanged_com1(GtkMenuItem* menuitem, gpointer user_data);
void on_optionmenu_comport_selectchanged_com2(GtkMenuItem* menuitem, gpointer user_data);
void on_optionmenu_comport_selectchanged_com3(GtkMenuItem* menuitem, gpointer user_data);
void on_optionmenu_comport_selectchanged_com4(GtkMenuItem* menuitem, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_2400(GtkMenuItem* menuitem, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_9600(GtkMenuItem* menuitem, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_14400(GtkMenuItem* menuitem, gpointer user_data);
void on_optionmenu_baudrate_selectchanged_19200(GtkMenuItem* menuitem, gpointer user_data);

// The monitor chooser's "changed", connected at the realize: the working
// copy of the touch map takes the chosen monitor (none: the whole screen).
void on_combobox_monitor_changed(GtkComboBox* combobox, gpointer user_data);

void on_btn_calibration_clicked(GtkButton* button, gpointer user_data);
void on_btn_ok_clicked(GtkButton* button, gpointer user_data);
void on_btn_apply_clicked(GtkButton* button, gpointer user_data);
void on_btn_cancel_clicked(GtkButton* button, gpointer user_data);

gboolean on_btn_doubleclick_area_press(GtkWidget* widget, GdkEventButton* event, gpointer user_data);
