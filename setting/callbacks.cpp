// The settings window's toolkit handlers.
#include "callbacks.h"

#include "apply.h"
#include "calibration.h"
#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "interface.h"
#include "monitors_x.h"
#include "version.h"

#include <gdk/gdkx.h>

#include <cstdio>
#include <cstdlib>

// Carries the settings between the stored files, the widgets and the working copies. The realize
// handler has load_window_files read them, puts the values into the widgets and connects the
// scale, menu and monitor handlers only after their values are shown. From then on the controls'
// handlers write straight into MainConfigData, MainPortConfigData or the working touch map, the
// state they share. Apply and OK pass the edits on through apply_settings; Cancel and closing the
// window end the process without it.
GdkPixbuf* gdkpixmap_logo;
GdkPixbuf* gdkpixmap_rightbutton_1;
GdkPixbuf* gdkpixmap_rightbutton_2;
int button_image = 0;

namespace {

// Fills the monitor chooser and shows its row when the screen has more
// than one monitor; a stored monitor that is not there now stays a choice,
// so that the chooser shows what Apply would keep.
void show_monitors()
{
    const TouchMapData& touch_map = working_touch_map();
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const std::vector<MonitorInfo> monitors = list_monitors(dpy, DefaultScreen(dpy));
    // With fewer than two monitors the chooser stays unfilled and its row is not shown here. No
    // entry is selected either, so the stored Monitor is left as it is.
    if (monitors.size() < 2)
        return;
    GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(combobox_monitor);
    gtk_combo_box_text_append(box, "", _("Whole screen"));
    // An empty Monitor names no monitor and so cannot be missing. Otherwise the loop has to meet
    // the stored name: with HDMI-1 stored and only eDP-1 and DP-1 listed this stays false, and
    // HDMI-1 becomes the fourth entry, after the whole screen and the two monitors.
    bool stored_there = touch_map.Monitor.empty();
    for (const MonitorInfo& m : monitors) {
        gtk_combo_box_text_append(box, m.name.c_str(), m.name.c_str());
        stored_there = stored_there || m.name == touch_map.Monitor;
    }
    if (!stored_there) {
        const std::string label = touch_map.Monitor + " " + _("(not connected)");
        // The id is the bare name and only the label carries the remark, so choosing this entry
        // stores the name unchanged.
        gtk_combo_box_text_append(box, touch_map.Monitor.c_str(), label.c_str());
    }
    // Has to follow the appends, since an id can be made active only once its entry exists.
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), touch_map.Monitor.c_str());
    gtk_widget_show(gtk_widget_get_parent(combobox_monitor));
}

// Stored setting into a scale; the working copy takes what the scale shows.
void show_setting(GtkWidget* scale, int32_t& field, GCallback handler)
{
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale));
    // Written directly because the handler that copies the scale into the field is not connected
    // yet. The bounds come from the scale's own adjustment, so a changed range in the interface is
    // followed here.
    field = scale_value_for(field, gtk_adjustment_get_lower(adjustment), gtk_adjustment_get_upper(adjustment));
    gtk_adjustment_set_value(adjustment, field);
    gtk_range_set_adjustment(GTK_RANGE(scale), adjustment);
    // Connected last, so that setting the value above does not call the handler; later moves of
    // the slider do.
    g_signal_connect(adjustment, "value-changed", handler, nullptr);
}

// Gives null when the picture cannot be loaded, and the reason is dropped; a GtkImage given null
// simply shows nothing. The caller owns the reference returned.
GdkPixbuf* load_picture(const char* name)
{
    return gdk_pixbuf_new_from_file(app_file(name).c_str(), nullptr);
}

// A value of the X server configuration the record cannot hold: shown on
// its menu, and said.
void show_kept(GtkWidget* menu, PortField field, const std::string& value)
{
    const std::string why = kept_port_text(field, value, XCONFIG_FILE);
    fprintf(stderr, "%s\n", why.c_str());
    fflush(stderr);
    option_menu_show_text(menu, value.c_str(), why.c_str());
}

// Ends the process from inside a handler: exit does not return, so the main loop is never left the
// usual way and nothing after a call of this runs.
void end_program()
{
    exit(0);
}

}  // namespace

// ---- realize ----------------------------------------------------------------------

void on_wnd_main_realize(GtkWidget* /*widget*/, gpointer /*user_data*/)
{
    // Comes first, since everything below shows what this call loaded. The returned values are
    // kept for the port and speed texts that the record itself cannot hold.
    const PortValues port_file = load_window_files();
    // The mode starts at 0 in each run of the window, whatever was loaded.
    MainConfigData.Calibration_Mode = 0;

    switch (MainConfigData.Button_Emulation) {
    case 0: gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio_emulation_notuse), TRUE); break;
    case 1: gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio_emulation_touch), TRUE); break;
    case 2: gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio_emulation_release), TRUE); break;
    default: break;  // no choice made: the field keeps its value
    }

    show_setting(hscale_doubleclick_area, MainConfigData.DoubleClick_Area,
                 G_CALLBACK(on_hscale_doubleclick_area_valuechanged));
    show_setting(hscale_doubleclick_speed, MainConfigData.DoubleClick_Speed,
                 G_CALLBACK(on_hscale_doubleclick_speed_valuechanged));
    show_setting(hscale_sound_tone, MainConfigData.Sound_Tone, G_CALLBACK(on_hscale_sound_tone_valuechanged));
    show_setting(hscale_sound_duration, MainConfigData.Sound_Duration,
                 G_CALLBACK(on_hscale_sound_duration_valuechanged));

    // Only a stored 1 ticks a box. With another value the box stays as it was built, and the field
    // keeps that value until the box is toggled.
    if (MainConfigData.Hide_Pointer == 1)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_hidepointer), TRUE);
    if (MainConfigData.Right_Button == 1)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_rightbutton), TRUE);
    if (MainConfigData.Sound == 1)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_sound), TRUE);

    // A negative item means that the stored value matches no entry, and the menu is then left
    // alone. The speed below is handled the same way.
    int port_item = comport_item_for(MainPortConfigData.Port);
    if (port_item >= 0)
        option_menu_show(optionmenu_comport, port_item);
    int baud_item = baudrate_item_for(MainPortConfigData.Baud);
    if (baud_item >= 0)
        option_menu_show(optionmenu_baudrate, baud_item);
    // shown as the file has them, never cut
    const PortKeep port_kept = kept_port_fields();
    // The file's text is dereferenced without a check, so a flag may be set only when the file
    // gave a value for that field. This runs after the lookups above, so the file's text has the
    // last word on the menu.
    if (port_kept.port)
        show_kept(optionmenu_comport, PortField::port, *port_file.port);
    if (port_kept.baud)
        show_kept(optionmenu_baudrate, PortField::baud, *port_file.baud);

    // connected only now, so that showing the stored values writes nothing
    const std::pair<GtkWidget*, GCallback> items[] = {
        {optionmenu_comport_menu_item_com1, G_CALLBACK(on_optionmenu_comport_selectchanged_com1)},
        {optionmenu_comport_menu_item_com2, G_CALLBACK(on_optionmenu_comport_selectchanged_com2)},
        {optionmenu_comport_menu_item_com3, G_CALLBACK(on_optionmenu_comport_selectchanged_com3)},
        {optionmenu_comport_menu_item_com4, G_CALLBACK(on_optionmenu_comport_selectchanged_com4)},
        {optionmenu_baudrate_menu_item_2400, G_CALLBACK(on_optionmenu_baudrate_selectchanged_2400)},
        {optionmenu_baudrate_menu_item_9600, G_CALLBACK(on_optionmenu_baudrate_selectchanged_9600)},
        {optionmenu_baudrate_menu_item_14400, G_CALLBACK(on_optionmenu_baudrate_selectchanged_14400)},
        {optionmenu_baudrate_menu_item_19200, G_CALLBACK(on_optionmenu_baudrate_selectchanged_19200)},
    };
    for (const auto& [item, handler] : items)
        g_signal_connect(item, "activate", handler, nullptr);
    show_monitors();
    // Connected after show_monitors, whose selection would otherwise already write to the touch
    // map.
    g_signal_connect(combobox_monitor, "changed", G_CALLBACK(on_combobox_monitor_changed), nullptr);

    gtk_label_set_text(GTK_LABEL(label_driverversion), VLX_VERSION);

    // The three globals hold references of their own beside the one the image takes, so the
    // double-click test can swap its two pictures without loading them again.
    gdkpixmap_logo = load_picture("velmorax_logo.xpm");
    gtk_image_set_from_pixbuf(GTK_IMAGE(pixmap_logo), gdkpixmap_logo);
    gdkpixmap_rightbutton_1 = load_picture("velmorax_double_click_1.xpm");
    gdkpixmap_rightbutton_2 = load_picture("velmorax_double_click_2.xpm");
    gtk_image_set_from_pixbuf(GTK_IMAGE(pixmap_doubleclick_area), gdkpixmap_rightbutton_1);

    g_signal_connect(btn_doubleclick_area, "button-press-event", G_CALLBACK(on_btn_doubleclick_area_press), nullptr);
}

// ---- the controls -------------------------------------------------------------------

void on_radio_emulation_notuse_toggled(GtkToggleButton* togglebutton, gpointer)
{
    // Changing the choice in a radio group toggles two buttons, the one left and the one entered.
    // The check lets only the entered one write: going from touch to release, the touch handler
    // does nothing and the release handler stores 2.
    if (gtk_toggle_button_get_active(togglebutton))
        MainConfigData.Button_Emulation = 0;
}

void on_radio_emulation_touch_toggled(GtkToggleButton* togglebutton, gpointer)
{
    if (gtk_toggle_button_get_active(togglebutton))
        MainConfigData.Button_Emulation = 1;
}

void on_radio_emulation_release_toggled(GtkToggleButton* togglebutton, gpointer)
{
    if (gtk_toggle_button_get_active(togglebutton))
        MainConfigData.Button_Emulation = 2;
}

void on_checkbutton_sound_toggled(GtkToggleButton* togglebutton, gpointer)
{
    // Toggling always leaves a plain 0 or 1 in the field.
    MainConfigData.Sound = gtk_toggle_button_get_active(togglebutton) ? 1 : 0;
}

void on_checkbutton_hidepointer_toggled(GtkToggleButton* togglebutton, gpointer)
{
    MainConfigData.Hide_Pointer = gtk_toggle_button_get_active(togglebutton) ? 1 : 0;
}

void on_checkbutton_rightbutton_toggled(GtkToggleButton* togglebutton, gpointer)
{
    MainConfigData.Right_Button = gtk_toggle_button_get_active(togglebutton) ? 1 : 0;
}

void on_hscale_doubleclick_area_valuechanged(GtkAdjustment* adjustment, gpointer)
{
    // The adjustment holds a double and the cast drops its fraction: 12.9 is stored as 12. The
    // other three scales do the same.
    MainConfigData.DoubleClick_Area = static_cast<int32_t>(gtk_adjustment_get_value(adjustment));
}

void on_hscale_doubleclick_speed_valuechanged(GtkAdjustment* adjustment, gpointer)
{
    MainConfigData.DoubleClick_Speed = static_cast<int32_t>(gtk_adjustment_get_value(adjustment));
}

void on_hscale_sound_tone_valuechanged(GtkAdjustment* adjustment, gpointer)
{
    MainConfigData.Sound_Tone = static_cast<int32_t>(gtk_adjustment_get_value(adjustment));
}

void on_hscale_sound_duration_valuechanged(GtkAdjustment* adjustment, gpointer)
{
    MainConfigData.Sound_Duration = static_cast<int32_t>(gtk_adjustment_get_value(adjustment));
}

// The item's index in PORT_CHOICES is fixed in each of these four handlers, so reordering that
// table means changing them too. Clearing the flag is part of the choice: it ends the keeping of a
// port text from the file in favour of the value just chosen.
void on_optionmenu_comport_selectchanged_com1(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[0].value);
    kept_port_fields().port = false;
}
void on_optionmenu_comport_selectchanged_com2(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[1].value);
    kept_port_fields().port = false;
}
void on_optionmenu_comport_selectchanged_com3(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[2].value);
    kept_port_fields().port = false;
}
void on_optionmenu_comport_selectchanged_com4(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[3].value);
    kept_port_fields().port = false;
}
// The speeds work as the ports do, with the index into SPEED_CHOICES and the baud flag. The two
// flags are separate, so choosing a speed does not give up a kept port.
void on_optionmenu_baudrate_selectchanged_2400(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[0].value);
    kept_port_fields().baud = false;
}
void on_optionmenu_baudrate_selectchanged_9600(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[1].value);
    kept_port_fields().baud = false;
}
void on_optionmenu_baudrate_selectchanged_14400(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[2].value);
    kept_port_fields().baud = false;
}
void on_optionmenu_baudrate_selectchanged_19200(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[3].value);
    kept_port_fields().baud = false;
}

// ---- Apply, OK, Cancel ------------------------------------------------------------

void on_btn_apply_clicked(GtkButton*, gpointer)
{
    // The result is not needed here, because the window stays open either way.
    apply_settings();
}

void on_btn_ok_clicked(GtkButton*, gpointer)
{
    // stay open when something was not written, so the edits are not lost
    if (apply_settings())
        end_program();
}

// Edits since the last Apply exist only in the working copies and go with the process.
void on_btn_cancel_clicked(GtkButton*, gpointer)
{
    end_program();
}

gboolean on_wnd_main_delete_event(GtkWidget*, GdkEvent*, gpointer)
{
    // Closing the window acts as Cancel. The return below is there for the signature only, as the
    // process has ended by then.
    end_program();
    return FALSE;
}

void on_combobox_monitor_changed(GtkComboBox* combobox, gpointer)
{
    // The id is null when no entry is active; std::string must not be assigned a null pointer,
    // hence the test on the next line.
    const char* id = gtk_combo_box_get_active_id(combobox);
    working_touch_map().Monitor = id ? id : "";
}

// Hands DoCalibration the working touch map itself, not a copy, and calls calibration_ended only
// when it returns true.
void on_btn_calibration_clicked(GtkButton*, gpointer)
{
    // a calibration that ends gives the matrix again at Apply, even when
    // its results are the stored ones: the device may have lost it
    if (DoCalibration(&working_touch_map()))
        calibration_ended();
}

// ---- the double-click test area -------------------------------------------------

gboolean on_btn_doubleclick_area_press(GtkWidget*, GdkEventButton* event, gpointer)
{
    // GDK sends the ordinary presses of a double click as well, and only the extra double-press
    // event counts here. What GDK takes for a double click thus decides when the picture changes.
    if (event->type != GDK_2BUTTON_PRESS)
        return FALSE;
    // Flips between 0 and 1, so each double click shows the other picture. FALSE is returned in
    // both cases, so the button still handles the press itself.
    button_image = 1 - button_image;
    gtk_image_set_from_pixbuf(GTK_IMAGE(pixmap_doubleclick_area),
                              button_image == 1 ? gdkpixmap_rightbutton_2 : gdkpixmap_rightbutton_1);
    return FALSE;
}
