/*
 * Turns KEY=VALUE arguments into checked changes of the settings record and the touch map, and
 * gives stored values back as text. One constant table drives it: an entry holds a key's kind, its
 * range and the record field it sets, or a null field for a key of the touch map.
 * parse_setting_changes checks each argument on its own, apply_setting_changes writes the
 * resulting list into both records, and check_setting_result then judges those records, since
 * limits and a transform can each be allowed alone and still not fit together.
 */
#include "setting_keys.h"

#include "i18n.h"
#include "number_text.h"

#include <algorithm>
#include <set>

namespace {

// The window's three radio buttons, by the value each stores.
const char* const EMULATION_NAMES[] = {"Not Use", "Click On Touch", "Click On Release"};

// The calibration's raw readings: what the serial formats carry.
constexpr int32_t RAW_MAX = 65535;

using C = ConfigData;

// The ranges are the window's: its scales' lower and upper ends, its check
// boxes' 0 and 1, its radio buttons' three choices.
const std::vector<SettingKey> KEYS = {
    {"MaximumX", &C::MaximumX, KeyKind::number, 0, RAW_MAX},
    {"MinimumX", &C::MinimumX, KeyKind::number, 0, RAW_MAX},
    {"MaximumY", &C::MaximumY, KeyKind::number, 0, RAW_MAX},
    {"MinimumY", &C::MinimumY, KeyKind::number, 0, RAW_MAX},
    {"Xaxis", &C::Xaxis, KeyKind::number, 0, 1},
    {"Yaxis", &C::Yaxis, KeyKind::number, 0, 1},
    {"Calibration_Mode", &C::Calibration_Mode, KeyKind::fixed, 0, 0},
    {"Button_Emulation", &C::Button_Emulation, KeyKind::choice, 0, 2, EMULATION_NAMES},
    {"DoubleClick_Area", &C::DoubleClick_Area, KeyKind::number, 10, 200},
    {"DoubleClick_Speed", &C::DoubleClick_Speed, KeyKind::number, 100, 900},
    {"Sound_Tone", &C::Sound_Tone, KeyKind::number, 100, 2000},
    {"Sound_Duration", &C::Sound_Duration, KeyKind::number, 100, 350},
    {"Sound", &C::Sound, KeyKind::number, 0, 1},
    {"Hide_Pointer", &C::Hide_Pointer, KeyKind::number, 0, 1},
    {"Right_Button", &C::Right_Button, KeyKind::number, 0, 1},
    {"x", &C::x, KeyKind::live},
    {"y", &C::y, KeyKind::live},
    {"Right_Button_Once", &C::Right_Button_Once, KeyKind::live},
    {"down_up", &C::down_up, KeyKind::live},
    {"button", &C::button, KeyKind::live},
    {"Monitor", nullptr, KeyKind::monitor},
    {"Transform", nullptr, KeyKind::transform},
};

std::string key_names()
{
    std::string names;
    for (const SettingKey& k : KEYS)
        names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names;
}

std::string refused(const std::string& key, const std::string& value, const SettingKey& k)
{
    return text_printf(_("%s=%s is not allowed: %s"), key.c_str(), value.c_str(), allowed_text(k).c_str());
}

// A monitor name the touch map keeps as it is given.
bool monitor_name_usable(const std::string& name)
{
    // The empty name stands for the whole screen and needs no trial below.
    if (name.empty())
        return true;
    TouchMapData map;
    map.Monitor = name;
    // The name is written as touch map text and read back: it is usable when the reader finds no
    // fault and returns it unchanged. The file format's own rules thus decide, with no second copy
    // of them here to keep in step.
    const TouchMapRead read = read_touch_map_text(format_touch_map(map));
    return read.fault.line == 0 && read.data.Monitor == name;
}

// Reads exactly six numbers parted by one or more spaces; *t is written after all of them have
// parsed. In "1 0 0 0 1 0" the last number starts at 10, no space follows, and its end is the
// text's length, 11.
bool parse_transform(const std::string& value, TouchTransform* t)
{
    double v[6];
    size_t at = 0;
    for (double& n : v) {
        while (at < value.size() && value[at] == ' ')
            ++at;
        const size_t end = std::min(value.find(' ', at), value.size());
        const auto parsed = parse_number(std::string_view(value).substr(at, end - at));
        // at equals end when the text ran out, so "1 0 0" fails at its fourth number.
        if (at == end || !parsed)
            return false;
        n = *parsed;
        at = end;
    }
    // Trailing spaces are fine, a seventh number or other text is not.
    if (value.find_first_not_of(' ', at) != std::string::npos)
        return false;
    *t = {v[0], v[1], v[2], v[3], v[4], v[5]};
    return true;
}

// Checks value by the key's kind and fills the one member of *c that the kind uses. On false *c
// may already be partly filled, as with a refused monitor name, so the caller must drop it.
bool parse_value(const SettingKey& k, const std::string& value, SettingChange* c)
{
    switch (k.kind) {
    case KeyKind::number:
    case KeyKind::fixed: {
        // Both ends of the range are allowed. A fixed key has lower and upper equal, which leaves
        // one value.
        const auto n = parse_int32(value);
        if (!n || *n < k.lower || *n > k.upper)
            return false;
        c->number = *n;
        return true;
    }
    case KeyKind::choice:
        // The name must match exactly, capitals included; what is stored is its index, so "Click
        // On Touch" becomes 1.
        for (int32_t i = k.lower; i <= k.upper; ++i)
            if (value == k.names[i]) {
                c->number = i;
                return true;
            }
        return false;
    case KeyKind::monitor: c->monitor = value; return monitor_name_usable(value);
    case KeyKind::transform:
        // has_transform stays false here, which tells apply_setting_changes to clear the stored
        // transform.
        if (value == "none")
            return true;
        c->has_transform = parse_transform(value, &c->transform);
        return c->has_transform;
    case KeyKind::live: return false;
    }
    return false;
}

}  // namespace

const std::vector<SettingKey>& setting_keys()
{
    return KEYS;
}

// The pointer leads into the table itself, so it stays valid while the program runs, and
// check_setting_result can tell the entry's position from it.
const SettingKey* find_setting_key(const std::string& name)
{
    for (const SettingKey& k : KEYS)
        if (name == k.name)
            return &k;
    return nullptr;
}

std::string setting_value_text(const SettingKey& key, const ConfigData& data, const TouchMapData& map)
{
    // The two touch map kinds must return before the field is read below: their field is null, and
    // reading through it is undefined.
    if (key.kind == KeyKind::monitor)
        return map.Monitor;
    if (key.kind == KeyKind::transform) {
        if (!transform_applies(map, data))
            return "none";
        const TouchTransform& t = map.Transform;
        std::string text;
        for (double v : {t.Ux, t.Uy, t.U0, t.Vx, t.Vy, t.V0})
            text += (text.empty() ? "" : " ") + number_text(v);
        return text;
    }
    const int32_t v = data.*key.field;
    // The range test also guards the array: a stored 7 has no name to index and is printed as "7".
    if (key.kind == KeyKind::choice && v >= key.lower && v <= key.upper)
        return key.names[v];
    return std::to_string(v);
}

std::string allowed_text(const SettingKey& key)
{
    switch (key.kind) {
    case KeyKind::number:
        if (key.lower == 0 && key.upper == 1)
            return _("0 or 1");
        return text_printf(_("a whole number from %d to %d"), key.lower, key.upper);
    case KeyKind::fixed: return _("0 (the calibration sets 1 while it is on the screen)");
    case KeyKind::choice: {
        std::string names;
        for (int32_t i = key.lower; i <= key.upper; ++i)
            names += (names.empty() ? "\"" : ", \"") + std::string(key.names[i]) + "\"";
        return text_printf(_("one of %s"), names.c_str());
    }
    case KeyKind::live: return _("nothing: it is only read");
    case KeyKind::monitor:
        return text_printf(_("a monitor's name of at most %zu printable characters, without blanks at either end, or "
                             "nothing for the whole screen"),
                           TOUCH_MAP_MONITOR_MAX);
    case KeyKind::transform: return _("none, or six decimal numbers UX UY U0 VX VY V0 with a point");
    }
    return {};
}

// Stops at the first argument refused and leaves *changes alone then; the list is handed over
// after the last one passes. No record is touched here.
bool parse_setting_changes(const std::vector<std::string>& args, std::vector<SettingChange>* changes,
                           std::string* refusal)
{
    std::vector<SettingChange> out;
    std::set<std::string> given;
    for (const std::string& arg : args) {
        // The split is at the first '=', so a value may contain more of them. Without any, the
        // whole argument is the key, and an unknown name is reported before a missing value.
        const size_t eq = arg.find('=');
        const std::string key = arg.substr(0, eq);
        const SettingKey* k = find_setting_key(key);
        if (!k) {
            *refusal = text_printf(_("There is no setting %s; the settings are %s"), key.c_str(), key_names().c_str());
            return false;
        }
        if (eq == std::string::npos) {
            *refusal = text_printf(_("%s has no value: write %s=VALUE, where VALUE is %s"), key.c_str(), key.c_str(),
                                   allowed_text(*k).c_str());
            return false;
        }
        // insert reports false in second when the key is already in the set.
        if (!given.insert(key).second) {
            *refusal = text_printf(_("%s is given twice"), key.c_str());
            return false;
        }
        // Tested before parse_value, which would refuse a live key as well, so that the user reads
        // why instead of a complaint about the value.
        if (k->kind == KeyKind::live) {
            *refusal = text_printf(_("%s is kept by the touch driver and the right-button applet: it is only read"),
                                   key.c_str());
            return false;
        }
        SettingChange c;
        c.key = k;
        if (!parse_value(*k, arg.substr(eq + 1), &c)) {
            *refusal = refused(key, arg.substr(eq + 1), *k);
            return false;
        }
        out.push_back(std::move(c));
    }
    *changes = std::move(out);
    return true;
}

// A non-null field marks a key of the settings record. This and changes_touch_map can both be true
// for one list, and both are false for an empty one.
bool changes_record(const std::vector<SettingChange>& changes)
{
    return std::any_of(changes.begin(), changes.end(), [](const SettingChange& c) { return c.key->field; });
}

bool changes_touch_map(const std::vector<SettingChange>& changes)
{
    return std::any_of(changes.begin(), changes.end(), [](const SettingChange& c) { return !c.key->field; });
}

void apply_setting_changes(const std::vector<SettingChange>& changes, ConfigData& data, TouchMapData& map)
{
    // All record fields go in before any transform, because the transform is stored with the
    // limits found in data. With "Transform=... MaximumX=4000" it thus gets the limit 4000
    // although that argument comes later.
    for (const SettingChange& c : changes)
        if (c.key->field)
            data.*c.key->field = c.number;
    for (const SettingChange& c : changes) {
        if (c.key->kind == KeyKind::monitor)
            map.Monitor = c.monitor;
        if (c.key->kind == KeyKind::transform) {
            map.Has_Transform = c.has_transform;
            // "none" resets the six numbers, and the limits below go to 0, so nothing of the old
            // transform remains in the map.
            map.Transform = c.has_transform ? c.transform : TouchTransform{};
            if (c.has_transform)
                touch_map_limits_of(data, map.Limits);
            else
                std::fill(std::begin(map.Limits), std::end(map.Limits), 0);
        }
    }
}

// Expects data and map as they are after apply_setting_changes; changes serves to tell which
// checks concern this command.
std::string check_setting_result(const std::vector<SettingChange>& changes, const ConfigData& data,
                                 const TouchMapData& map)
{
    // the calibration never stores a pair of equal limits: no touch maps by
    // them (a file that holds such a pair already is no reason to refuse
    // another setting)
    const bool limits_given = std::any_of(changes.begin(), changes.end(), [](const SettingChange& c) {
        // The distance from the table's start is the entry's index: 0 to 3 are the four limits,
        // Xaxis is 4. The limits must therefore stay the first four entries, and key must point
        // into this table.
        return c.key - KEYS.data() < 4;  // MaximumX to MinimumY
    });
    // Reversed pairs are refused along with equal ones. Giving one limit checks both pairs, the
    // other values coming from the stored record.
    if (limits_given && (data.MaximumX <= data.MinimumX || data.MaximumY <= data.MinimumY))
        return text_printf(_("MaximumX must be above MinimumX and MaximumY above MinimumY: %d, %d, %d and %d map no "
                             "touch"),
                           data.MaximumX, data.MinimumX, data.MaximumY, data.MinimumY);
    for (const SettingChange& c : changes) {
        if (c.key->kind != KeyKind::transform || !c.has_transform)
            continue;
        // The same trial as for a monitor name: the whole map is written as text and read back,
        // and a fault's line other than 0 means the touch map could not keep it.
        const TouchMapRead read = read_touch_map_text(format_touch_map(map));
        if (read.fault.line)
            return text_printf(_("Transform is not allowed with the limits %d %d %d %d: %s"), data.MaximumX,
                               data.MinimumX, data.MaximumY, data.MinimumY, _(read.fault.reason));
    }
    return {};
}

std::string check_monitor(const std::string& name, const std::vector<std::string>& monitors, const std::string& stored)
{
    // With an empty list of monitors, just the empty name and the stored one pass.
    if (name.empty() || name == stored || std::find(monitors.begin(), monitors.end(), name) != monitors.end())
        return {};
    std::string names;
    for (const std::string& m : monitors)
        names += (names.empty() ? "" : ", ") + m;
    return text_printf(_("Monitor=%s is not allowed: the screen's monitors are %s; nothing is the whole screen"),
                       name.c_str(), names.c_str());
}
