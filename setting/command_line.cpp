// The command line: read the files, check, one locked update, act.
#include "command_line.h"

#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "libinput_device.h"
#include "monitors_x.h"
#include "setting_keys.h"
#include "setting_logic.h"
#include "settings_access.h"

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Messages go to stderr, which leaves stdout to the values and the help, so a script can capture a
// value without them.
void say(const std::string& line)
{
    fprintf(stderr, "%s\n", line.c_str());
}

// The settings file and the touch map as they are now; false (said) when
// one that is needed could not be read.
bool read_files(ConfigData* data, TouchMapData* map, bool map_needed)
{
    int err = 0;
    *data = DefaultConfigData;
    // Only a failed load ends the command; with any other outcome it goes on with the data, which
    // was set to the defaults beforehand.
    if (load_whole_setting(SETTING_FILE, data, &err) == StartLoad::failed) {
        say(with_advice(read_failure_text(SETTING_FILE, err),
                        permission_advice(access_facts(SETTING_FILE, App_Path), err)));
        return false;
    }
    const std::string map_path = touch_map_path(SETTING_FILE);
    TouchMapFault fault;
    // A map that cannot be read is passed over in silence when no wanted key needs it, and the
    // function still returns true.
    if (!load_touch_map_from(map_path.c_str(), map, &fault)) {
        if (map_needed) {
            say(text_printf(_("Could not read %s: %s"), map_path.c_str(), touch_map_error(errno)));
            return false;
        }
    } else if (fault.line) {
        // as the window and the driver do: a damaged map is not used
        say(touch_map_fault_text(map_path, fault));
    }
    return true;
}

// Looks up every key before any file is read, so one unknown name refuses the whole command and
// prints no values.
int get_settings(const Args& keys)
{
    std::vector<const SettingKey*> wanted;
    for (const std::string& name : keys) {
        const SettingKey* k = find_setting_key(name);
        if (!k) {
            std::string refusal;
            std::vector<SettingChange> unused;
            // Run only for its refusal text, so that the wording comes from the same parser as for
            // --set; the parsed changes are dropped.
            parse_setting_changes({name}, &unused, &refusal);
            say(refusal);
            return COMMAND_REFUSED;
        }
        wanted.push_back(k);
    }
    // Noted before the list is filled, since afterwards it no longer tells whether keys were
    // named. It also picks the output form below.
    const bool all = wanted.empty();
    if (all)
        for (const SettingKey& k : setting_keys())
            wanted.push_back(&k);
    // A key without a record field takes its value from the touch map. Asking only for record keys
    // therefore works even when the map is unreadable.
    bool map_needed = false;
    for (const SettingKey* k : wanted)
        map_needed = map_needed || !k->field;
    ConfigData data;
    TouchMapData map;
    if (!read_files(&data, &map, map_needed))
        return COMMAND_ERROR;
    // Named keys are printed in the order given, and one named twice is printed twice.
    for (const SettingKey* k : wanted) {
        const std::string value = setting_value_text(*k, data, map);
        if (all)
            printf("%s=%s\n", k->name, value.c_str());
        else
            printf("%s\n", value.c_str());
    }
    // Output is buffered, so a full disk or a closed pipe may show only at this flush; it then
    // gives status 2.
    return fflush(stdout) == 0 ? COMMAND_OK : COMMAND_ERROR;
}

// After the files are written, what Apply does with a display: the
// pointer follows a Hide_Pointer that changed, the right-button applet
// follows Right_Button, the libinput matrix follows the calibration and
// the monitor. Returns the lines of what could not be done.
std::vector<std::string> act_as_apply(bool record_saved, const StoredMapping& before, StoredMapping& after)
{
    std::vector<std::string> failures, not_kept;
    // Opened only to learn whether there is a display, and closed at once. Without one there is
    // nothing to act on, and the empty list counts as success.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return {};
    XCloseDisplay(dpy);
    // When only the touch map changed, the pointer and the applet are left alone.
    if (record_saved) {
        if (after.settings.Hide_Pointer != before.settings.Hide_Pointer) {
            if (after.settings.Hide_Pointer == 1)
                setCursorDisable();
            else
                setCursorEnable();
        }
        call_rightbutton();
    }
    apply_libinput_calibration(false, before, after, failures, not_kept, touch_map_path(SETTING_FILE));
    // Both kinds of message end up in one list, as the caller prints them alike.
    failures.insert(failures.end(), not_kept.begin(), not_kept.end());
    return failures;
}

// The monitor names the screen offers, when there is a display.
bool screen_monitors(std::vector<std::string>* names)
{
    // False means that there is no display, which is not the same as a display with no monitors:
    // the caller then skips the check of the name.
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    for (const MonitorInfo& m : list_monitors(dpy, DefaultScreen(dpy)))
        names->push_back(m.name);
    XCloseDisplay(dpy);
    return true;
}

// Checks in stages: the pairs alone, then the monitor against the screen, then the combined result
// under the lock. Each refusal comes before the first write, so with one good and one bad pair
// neither is stored.
int set_settings(const Args& pairs)
{
    if (pairs.empty()) {
        say(_("--set needs at least one KEY=VALUE"));
        return COMMAND_REFUSED;
    }
    std::vector<SettingChange> changes;
    std::string refusal;
    if (!parse_setting_changes(pairs, &changes, &refusal)) {
        say(refusal);
        return COMMAND_REFUSED;
    }
    const std::string map_path = touch_map_path(SETTING_FILE);
    StoredMapping before, after;
    TouchMapFault fault;
    // The map is loaded in any case, but a failure matters only if a change touches it. Otherwise
    // both copies stay equal and the map is not written below.
    if (!load_touch_map_from(map_path.c_str(), &before.map, &fault) && changes_touch_map(changes)) {
        say(text_printf(_("Could not read %s: %s"), map_path.c_str(), touch_map_error(errno)));
        return COMMAND_ERROR;
    }
    after.map = before.map;
    for (const SettingChange& c : changes) {
        std::vector<std::string> monitors;
        // The screen is asked before the lock is taken, so the lock is not held while waiting for
        // the X server.
        if (c.key->kind == KeyKind::monitor && screen_monitors(&monitors)) {
            refusal = check_monitor(c.monitor, monitors, before.map.Monitor);
            if (!refusal.empty()) {
                say(refusal);
                return COMMAND_REFUSED;
            }
        }
    }

    // One hold of the lock from the read to the write, as Apply: the live
    // fields another program writes meanwhile stay as they are.
    bool record_saved = false;
    // The changes go into a copy, and d is assigned only once the combined result has passed.
    // Returning false leaves the record unwritten, either for a refusal or because only map keys
    // changed; refusal and record_saved carry the outcome out.
    const bool saved = update_setting([&](ConfigData& d) {
        before.settings = d;
        ConfigData changed = d;
        after.map = before.map;
        apply_setting_changes(changes, changed, after.map);
        after.settings = changed;
        refusal = check_setting_result(changes, changed, after.map);
        if (!refusal.empty() || !changes_record(changes))
            return false;
        d = changed;
        record_saved = true;
        return true;
    });
    if (!saved) {
        // Copied at once, as the calls that build the message may change errno.
        const int err = errno;
        say(with_advice(save_failure_text(SETTING_FILE, err),
                        permission_advice(access_facts(SETTING_FILE, App_Path), err)));
        return COMMAND_ERROR;
    }
    if (!refusal.empty()) {
        say(refusal);
        return COMMAND_REFUSED;
    }
    // The map is written after the record and only if it differs, so setting a value it already
    // has leaves its file alone.
    if (!(after.map == before.map) && !save_touch_map_to(map_path.c_str(), after.map, SETTING_FILE)) {
        const int err = errno;
        if (record_saved)
            say(_("The settings were saved, but not the calibration's transform and monitor."));
        say(save_failure_text(map_path.c_str(), err));
        // The new map did not reach its file, so the device is given the old one, while a saved
        // record is still acted on. The result is ignored because the status is already 2.
        after.map = before.map;
        act_as_apply(record_saved, before, after);
        return COMMAND_ERROR;
    }
    const std::vector<std::string> failures = act_as_apply(record_saved, before, after);
    for (const std::string& line : failures)
        say(line);
    // A failure to act also gives status 2, although the files are written by then.
    return failures.empty() ? COMMAND_OK : COMMAND_ERROR;
}

// Declared ahead because the table names show_help, and show_help in turn prints the table.
int show_help(const Args&);

// The commands: name, what follows it, what it does, the function.
struct Command {
    const char* name;
    const char* arguments;
    // Marked with N_ in the table and translated only when printed, since the table is built
    // without a translation lookup.
    const char* help;
    int (*run)(const Args&);
};

// Serves both the dispatch and the help, so a command added here is found and listed at once.
const Command COMMANDS[] = {
    {"--get", "[KEY...]", N_("print the value of each KEY, or every setting as KEY=VALUE"), get_settings},
    {"--set", "KEY=VALUE...", N_("check every KEY=VALUE, then write them all, or nothing"), set_settings},
    {"--help", "", N_("print this help"), show_help},
};

int show_help(const Args&)
{
    printf("%s\n", _("Usage: vlx_setting [COMMAND]   (without a command, the settings window opens)"));
    // Short texts are padded and long ones are not cut: KEY=VALUE... has 12 characters and fills a
    // column of 14.
    for (const Command& c : COMMANDS)
        printf("  %-8s %-14s %s\n", c.name, c.arguments, _(c.help));
    printf("%s\n", _("Exit status: 0 done, 1 a key or value refused (nothing written), 2 a file could not be read "
                     "or written."));
    return COMMAND_OK;
}

}  // namespace

int run_command_line(int argc, char* argv[])
{
    if (argc < 2)
        return -1;
    // Only an exact match of the first argument counts. The command gets what follows it: --get
    // Sound passes one string, and --get alone passes none, which asks for every setting.
    for (const Command& c : COMMANDS)
        if (strcmp(argv[1], c.name) == 0)
            return c.run(Args(argv + 2, argv + argc));
    return -1;
}
