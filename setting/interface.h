// The settings window: every widget, its place and layout, and the handlers
// connected while it is built.
#pragma once

#include <gtk/gtk.h>

// The widgets that the handlers use. Every other widget of the window lives
// only inside create_wnd_main.
extern GtkWidget* wnd_main;
extern GtkWidget* radio_emulation_notuse;
extern GtkWidget* radio_emulation_touch;
extern GtkWidget* radio_emulation_release;
extern GtkWidget* hscale_doubleclick_area;
extern GtkWidget* hscale_doubleclick_speed;
extern GtkWidget* hscale_sound_tone;
extern GtkWidget* hscale_sound_duration;
extern GtkWidget* checkbutton_sound;
extern GtkWidget* checkbutton_hidepointer;
extern GtkWidget* checkbutton_rightbutton;
extern GtkWidget* optionmenu_comport;    // a GtkComboBoxText
extern GtkWidget* optionmenu_baudrate;   // a GtkComboBoxText
extern GtkWidget* label_driverversion;
extern GtkWidget* pixmap_logo;              // a GtkImage
extern GtkWidget* pixmap_doubleclick_area;  // a GtkImage
extern GtkWidget* btn_doubleclick_area;

// The menu items: their positions in their option menu.
extern int optionmenu_comport_menu_item_com1;
extern int optionmenu_comport_menu_item_com2;
extern int optionmenu_comport_menu_item_com3;
extern int optionmenu_comport_menu_item_com4;
extern int optionmenu_baudrate_menu_item_2400;
extern int optionmenu_baudrate_menu_item_9600;
extern int optionmenu_baudrate_menu_item_14400;
extern int optionmenu_baudrate_menu_item_19200;

// Builds the window "Velmorax Setting" with all its widgets and the twelve
// construction-time handlers, and returns it, not yet shown. The widgets
// above then point into it.
GtkWidget* create_wnd_main();
