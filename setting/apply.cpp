// Reading the window's files as it opens, and Apply writing them back.
#include "apply.h"

#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "interface.h"
#include "libinput_device.h"
#include "settings_access.h"

#include <gtk/gtk.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

}  // namespace

PortValues load_window_files()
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
    return port_file;
}

TouchMapData& working_touch_map()
{
    return touch_map;
}

PortKeep& kept_port_fields()
{
    return port_kept;
}

void calibration_ended()
{
    calibration_pending = true;
}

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
