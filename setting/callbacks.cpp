#include "callbacks.h"

#include "calibration.h"
#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "interface.h"
#include "libinput_device.h"
#include "monitors_x.h"
#include "settings_access.h"
#include "touch_map.h"
#include "version.h"

#include <gdk/gdkx.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

GdkPixbuf* gdkpixmap_logo;
GdkPixbuf* gdkpixmap_rightbutton_1;
GdkPixbuf* gdkpixmap_rightbutton_2;
int button_image = 0;

namespace {

std::vector<std::string> save_failures;
StartLoad loaded_at_start = StartLoad::missing;
int start_error = 0;
// X server configuration values the record cannot hold: kept as the file has them
PortKeep port_kept;
// a calibration ended since the last Apply
bool calibration_pending = false;

// The transform and the monitor beside the settings file: the window's
// working copy, and what the file held when last read or written.
TouchMapData touch_map, stored_touch_map;
const std::string touch_map_file = touch_map_path(SETTING_FILE);

// Fills the monitor chooser and shows its row when the screen has more
// than one monitor; a stored monitor that is not there now stays a choice,
// so that the chooser shows what Apply would keep.
void show_monitors()
{
    Display* dpy = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    const std::vector<MonitorInfo> monitors = list_monitors(dpy, DefaultScreen(dpy));
    if (monitors.size() < 2)
        return;
    GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(combobox_monitor);
    gtk_combo_box_text_append(box, "", _("Whole screen"));
    bool stored_there = touch_map.Monitor.empty();
    for (const MonitorInfo& m : monitors) {
        gtk_combo_box_text_append(box, m.name.c_str(), m.name.c_str());
        stored_there = stored_there || m.name == touch_map.Monitor;
    }
    if (!stored_there) {
        const std::string label = touch_map.Monitor + " " + _("(not connected)");
        gtk_combo_box_text_append(box, touch_map.Monitor.c_str(), label.c_str());
    }
    gtk_combo_box_set_active_id(GTK_COMBO_BOX(box), touch_map.Monitor.c_str());
    gtk_widget_show(gtk_widget_get_parent(combobox_monitor));
}

// Stored setting into a scale; the working copy takes what the scale shows.
void show_setting(GtkWidget* scale, int32_t& field, GCallback handler)
{
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(scale));
    field = scale_value_for(field, gtk_adjustment_get_lower(adjustment), gtk_adjustment_get_upper(adjustment));
    gtk_adjustment_set_value(adjustment, field);
    gtk_range_set_adjustment(GTK_RANGE(scale), adjustment);
    g_signal_connect(adjustment, "value-changed", handler, nullptr);
}

GdkPixbuf* load_picture(const char* name)
{
    return gdk_pixbuf_new_from_file(app_file(name).c_str(), nullptr);
}

void show_message(GtkMessageType type, const char* title, const std::string& headline, const std::string& text)
{
    GtkWidget* dialog = gtk_message_dialog_new(wnd_main ? GTK_WINDOW(wnd_main) : nullptr,
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                               GTK_BUTTONS_CLOSE, "%s", headline.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

void show_save_failures(const std::string& headline, const std::vector<std::string>& lines, const std::string& advice,
                        const char* title = nullptr)
{
    std::string text;
    for (const auto& line : lines) {
        fprintf(stderr, "%s\n", line.c_str());
        text += (text.empty() ? "" : "\n") + line;
    }
    fflush(stderr);
    show_message(GTK_MESSAGE_ERROR, title ? title : _("Velmorax Setting - not saved"), headline,
                 with_advice(text, advice));
}

// Shown once the window is up, so that it comes over the window; not
// when the window is gone by then.
gboolean show_open_notice(gpointer data)
{
    auto* notice = static_cast<Notice*>(data);
    if (wnd_main)
        show_message(GTK_MESSAGE_WARNING, _("Velmorax Setting - settings file"), notice->headline, notice->text);
    delete notice;
    return G_SOURCE_REMOVE;
}

// A damaged touch map, said over the window once it is up.
gboolean show_map_notice(gpointer data)
{
    auto* line = static_cast<std::string*>(data);
    fprintf(stderr, "%s\n", line->c_str());
    fflush(stderr);
    if (wnd_main)
        show_message(GTK_MESSAGE_WARNING, _("Velmorax Setting - touch map"),
                     _("The touch map is damaged and is not used: touches map by the six calibration fields. A new "
                       "calibration writes it again."),
                     *line);
    delete line;
    return G_SOURCE_REMOVE;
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

void end_program()
{
    exit(0);
}

}  // namespace

// ---- realize ----------------------------------------------------------------------

void on_wnd_main_realize(GtkWidget* /*widget*/, gpointer /*user_data*/)
{
    loaded_at_start = load_whole_setting(SETTING_FILE, &MainConfigData, &start_error);
    if (loaded_at_start == StartLoad::failed) {
        fprintf(stderr, "%s\n",
                text_printf(_("Could not read %s: %s; Apply will not write over it"), SETTING_FILE,
                            settings_error(start_error))
                    .c_str());
        fflush(stderr);
    }
    // a window that cannot use the file says so, and does not pass off
    // what it shows as stored
    const int write_err = loaded_at_start == StartLoad::failed ? 0 : settings_access_error(SETTING_FILE, true);
    Notice notice =
        open_notice(SETTING_FILE, loaded_at_start, start_error, write_err, access_facts(SETTING_FILE, App_Path));
    if (!notice.headline.empty())
        g_idle_add(show_open_notice, new Notice(std::move(notice)));
    // load_port_setting, with the values at full length kept aside
    PortValues port_file;
    bool port_cut = false;
    load_port_values_from(XCONFIG_FILE, &port_file, &port_cut);
    take_port_values(port_file, &MainPortConfigData);
    port_kept = port_fields_kept(port_file);
    if (port_cut) {
        fprintf(stderr, "%s\n",
                text_printf(_("%s is longer than %zu bytes: only its first lines were read"), XCONFIG_FILE,
                            XCONFIG_READ_MAX)
                    .c_str());
        fflush(stderr);
    }
    TouchMapFault map_fault;
    if (!load_touch_map_from(touch_map_file.c_str(), &stored_touch_map, &map_fault)) {
        fprintf(stderr, "%s\n",
                text_printf(_("Could not read %s: %s"), touch_map_file.c_str(), touch_map_error(errno)).c_str());
        fflush(stderr);
    } else if (map_fault.line) {
        g_idle_add(show_map_notice, new std::string(touch_map_fault_text(touch_map_file, map_fault)));
    }
    touch_map = stored_touch_map;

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

    if (MainConfigData.Hide_Pointer == 1)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_hidepointer), TRUE);
    if (MainConfigData.Right_Button == 1)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_rightbutton), TRUE);
    if (MainConfigData.Sound == 1)
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkbutton_sound), TRUE);

    int port_item = comport_item_for(MainPortConfigData.Port);
    if (port_item >= 0)
        option_menu_show(optionmenu_comport, port_item);
    int baud_item = baudrate_item_for(MainPortConfigData.Baud);
    if (baud_item >= 0)
        option_menu_show(optionmenu_baudrate, baud_item);
    // shown as the file has them, never cut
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
    g_signal_connect(combobox_monitor, "changed", G_CALLBACK(on_combobox_monitor_changed), nullptr);

    gtk_label_set_text(GTK_LABEL(label_driverversion), VLX_VERSION);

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

void on_optionmenu_comport_selectchanged_com1(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[0].value);
    port_kept.port = false;
}
void on_optionmenu_comport_selectchanged_com2(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[1].value);
    port_kept.port = false;
}
void on_optionmenu_comport_selectchanged_com3(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[2].value);
    port_kept.port = false;
}
void on_optionmenu_comport_selectchanged_com4(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Port, PORT_CHOICES[3].value);
    port_kept.port = false;
}
void on_optionmenu_baudrate_selectchanged_2400(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[0].value);
    port_kept.baud = false;
}
void on_optionmenu_baudrate_selectchanged_9600(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[1].value);
    port_kept.baud = false;
}
void on_optionmenu_baudrate_selectchanged_14400(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[2].value);
    port_kept.baud = false;
}
void on_optionmenu_baudrate_selectchanged_19200(GtkMenuItem*, gpointer)
{
    set_port_field(MainPortConfigData.Baud, SPEED_CHOICES[3].value);
    port_kept.baud = false;
}

// ---- Apply, OK, Cancel ------------------------------------------------------------

bool apply_settings()
{
    std::vector<std::string> failures;

    MainConfigData.x = -1;
    MainConfigData.y = -1;

    // One hold of the lock from the read to the write: what another program
    // writes meanwhile (a right-button press, a touch) is never undone.
    int stored_hide = 0;
    bool declined = false;
    // what the files say before and after, for the libinput matrix
    StoredMapping before, after;
    load_touch_map_from(touch_map_file.c_str(), &before.map);
    bool saved = update_setting([&](ConfigData& d) {
        // A window that could not read the file shows defaults: they must
        // not replace what the file holds. A record that is all defaults
        // (a file made afresh now) loses nothing.
        if (loaded_at_start == StartLoad::failed && memcmp(&d, &DefaultConfigData, sizeof d) != 0) {
            declined = true;
            return false;
        }
        stored_hide = d.Hide_Pointer;
        before.settings = d;
        take_window_fields(MainConfigData, d);
        after.settings = d;
        return true;
    });
    int settings_err = 0;
    if (!saved) {
        settings_err = errno;
        failures.push_back(save_failure_text(SETTING_FILE, settings_err));
    } else if (declined) {
        settings_err = start_error;
        failures.push_back(unread_failure_text(SETTING_FILE, start_error));
    }
    saved = saved && !declined;

    // the transform belongs to the six fields just written; the matrices
    // kept per device are the file's, which this window does not edit
    bool map_saved = true;
    TouchMapData file_map;
    if (load_touch_map_from(touch_map_file.c_str(), &file_map))
        touch_map.Devices = stored_touch_map.Devices = file_map.Devices;
    if (saved && !(touch_map == stored_touch_map)) {
        map_saved = save_touch_map_to(touch_map_file.c_str(), touch_map, SETTING_FILE);
        if (map_saved)
            stored_touch_map = touch_map;
        else
            failures.push_back(save_failure_text(touch_map_file.c_str(), errno));
    }

    // Only what the file now holds is acted on: after a failed save the
    // pointer and the right-button applet stay as the file says, not as
    // the window shows.
    if (saved) {
        if (MainConfigData.Hide_Pointer != stored_hide) {
            if (MainConfigData.Hide_Pointer == 1)
                setCursorDisable();
            else
                setCursorEnable();
        }
        call_rightbutton();
    }

    // A touch screen that libinput moves takes the calibration as its
    // matrix, as the files now hold it: after a touch map that could not be
    // written, the six fields alone, as the driver maps then too. The
    // matrix also follows another monitor without a new calibration.
    std::vector<std::string> not_kept;
    if (saved) {
        load_touch_map_from(touch_map_file.c_str(), &after.map);
        apply_libinput_calibration(calibration_pending, before, after, failures, not_kept, touch_map_file);
        touch_map.Devices = stored_touch_map.Devices = after.map.Devices;
        calibration_pending = false;
    }

    // load_port_setting into TempPortConfigData, compared with the window's
    // record; a value the record cannot hold is written back as the file
    // has it, never cut
    bool port_tried = false;
    bool port_saved = false;
    PortValues port_file;
    load_port_values_from(XCONFIG_FILE, &port_file);
    take_port_values(port_file, &TempPortConfigData);
    const PortRewrite rewrite = port_rewrite(MainPortConfigData, TempPortConfigData, port_file, port_kept);
    if (rewrite.needed) {
        port_tried = true;
        port_saved = save_port_values_to(XCONFIG_FILE, rewrite.port, rewrite.baud);
        if (port_saved) {
            message_box(_("You must restart X to apply Diagnostics setting."), _("Velmorax Setting"), 200, 100);
            fflush(stdout);
        } else {
            failures.push_back(text_printf(_("Could not write %s: %s"), XCONFIG_FILE, strerror(errno)));
        }
    }

    save_failures = failures;
    save_failures.insert(save_failures.end(), not_kept.begin(), not_kept.end());
    if (!failures.empty()) {
        std::string headline = save_failure_headline(saved, port_tried, port_saved);
        if (saved && !map_saved && (!port_tried || port_saved))
            headline = _("The settings were saved, but not the calibration's transform and monitor.");
        show_save_failures(headline, save_failures,
                           permission_advice(access_facts(SETTING_FILE, App_Path), settings_err));
    } else if (!not_kept.empty()) {
        show_save_failures(save_failure_headline(saved, port_tried, port_saved, false), not_kept, "",
                           _("Velmorax Setting - calibration not kept"));
    }
    return save_failures.empty();
}

StartLoad start_load()
{
    return loaded_at_start;
}

const std::vector<std::string>& last_save_failures()
{
    return save_failures;
}

void on_btn_apply_clicked(GtkButton*, gpointer)
{
    apply_settings();
}

void on_btn_ok_clicked(GtkButton*, gpointer)
{
    // stay open when something was not written, so the edits are not lost
    if (apply_settings())
        end_program();
}

void on_btn_cancel_clicked(GtkButton*, gpointer)
{
    end_program();
}

gboolean on_wnd_main_delete_event(GtkWidget*, GdkEvent*, gpointer)
{
    end_program();
    return FALSE;
}

void on_combobox_monitor_changed(GtkComboBox* combobox, gpointer)
{
    const char* id = gtk_combo_box_get_active_id(combobox);
    touch_map.Monitor = id ? id : "";
}

void on_btn_calibration_clicked(GtkButton*, gpointer)
{
    // a calibration that ends gives the matrix again at Apply, even when
    // its results are the stored ones: the device may have lost it
    if (DoCalibration(&touch_map))
        calibration_pending = true;
}

// ---- the double-click test area -------------------------------------------------

gboolean on_btn_doubleclick_area_press(GtkWidget*, GdkEventButton* event, gpointer)
{
    if (event->type != GDK_2BUTTON_PRESS)
        return FALSE;
    button_image = 1 - button_image;
    gtk_image_set_from_pixbuf(GTK_IMAGE(pixmap_doubleclick_area),
                              button_image == 1 ? gdkpixmap_rightbutton_2 : gdkpixmap_rightbutton_1);
    return FALSE;
}
