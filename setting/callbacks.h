// The settings window's toolkit handlers: the settings shown in the
// widgets, the controls writing the working copies, Apply, OK, Cancel, the
// calibration button and the double-click test area. What Apply does is
// apply.h.
#pragma once

#include <gtk/gtk.h>

// The pictures, loaded once at the realize and kept for the whole run.
extern GdkPixbuf* gdkpixmap_logo;
extern GdkPixbuf* gdkpixmap_rightbutton_1;
extern GdkPixbuf* gdkpixmap_rightbutton_2;

// 0 while the test area shows the first picture, 1 for the second.
extern int button_image;

// ---- handlers -----------------------------------------------------------------

// Reads the window's files (load_window_files) and shows what they hold
// in the widgets.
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
