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
extern GtkWidget* optionmenu_comport;  // an option menu, see below
extern GtkWidget* optionmenu_baudrate;
extern GtkWidget* label_driverversion;
extern GtkWidget* pixmap_logo;              // a GtkImage
extern GtkWidget* pixmap_doubleclick_area;  // a GtkImage
extern GtkWidget* btn_doubleclick_area;
// The touch screen's monitor (a GtkComboBoxText), in a row of the
// Diagnostics page that is shown only when the screen has several.
extern GtkWidget* combobox_monitor;

// The menu items (GtkMenuItem) of the two option menus.
extern GtkWidget* optionmenu_comport_menu_item_com1;
extern GtkWidget* optionmenu_comport_menu_item_com2;
extern GtkWidget* optionmenu_comport_menu_item_com3;
extern GtkWidget* optionmenu_comport_menu_item_com4;
extern GtkWidget* optionmenu_baudrate_menu_item_2400;
extern GtkWidget* optionmenu_baudrate_menu_item_9600;
extern GtkWidget* optionmenu_baudrate_menu_item_14400;
extern GtkWidget* optionmenu_baudrate_menu_item_19200;

// An option menu is a button that shows the text of its chosen item and
// pops up a menu of its items. Choosing an item, also the one shown,
// activates it ("activate") and makes it the shown one; Up and Down on the
// focused button choose the item above or below. The menu opens with the
// shown item selected, so Return chooses it again.

// Shows item (0 to 3) without activating it: nothing is chosen.
void option_menu_show(GtkWidget* option_menu, int item);
// The item shown, and the text on the button.
int option_menu_shown(GtkWidget* option_menu);
const char* option_menu_text(GtkWidget* option_menu);
// The menu of the option menu.
GtkWidget* option_menu_menu(GtkWidget* option_menu);

// Builds the window "Velmorax Setting" with all its widgets and the twelve
// construction-time handlers, and returns it, not yet shown. The widgets
// above then point into it.
GtkWidget* create_wnd_main();
