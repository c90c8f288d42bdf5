// Every setting by its name, for the command line: the twenty fields of
// the settings record and the touch map's monitor and transform, each with
// how it is read, what values it takes and how it is set. One table; the
// parsing and checking are plain functions over plain records. No display.
#pragma once

#include "settings_record.h"
#include "touch_map.h"

#include <cstdint>
#include <string>
#include <vector>

enum class KeyKind {
    number,     // a whole number from lower to upper
    choice,     // one of names[0] .. names[upper], stored as its index
    fixed,      // only lower: the value the window writes (Calibration_Mode)
    live,       // kept by the driver and the right-button applet: read only
    monitor,    // the touch map's monitor
    transform,  // the touch map's transform
};

struct SettingKey {
    const char* name;
    int32_t ConfigData::*field;  // nullptr for the touch map's keys
    KeyKind kind;
    int32_t lower = 0, upper = 0;
    const char* const* names = nullptr;  // of a choice, as the window shows them
};

// The table, in the order of the settings file, then the touch map's keys.
const std::vector<SettingKey>& setting_keys();

// The key named name (exactly), or nullptr.
const SettingKey* find_setting_key(const std::string& name);

// The value as --get prints it: the number, the window's name of a choice
// (English, so that a script reads the same in every language; a stored
// number that is no choice is printed as the number), the monitor's name
// (empty: the whole screen), the transform's six numbers in the C locale,
// or "none" when no transform is in effect (none stored, or one that
// belongs to other limits than data's).
std::string setting_value_text(const SettingKey& key, const ConfigData& data, const TouchMapData& map);

// What a key allows, for the refusal line, e.g. "a whole number from 100 to
// 2000"; translated.
std::string allowed_text(const SettingKey& key);

// One KEY=VALUE, checked on its own.
struct SettingChange {
    const SettingKey* key = nullptr;
    int32_t number = 0;
    std::string monitor;
    bool has_transform = false;
    TouchTransform transform = {};
};

// Parses and checks each of args (KEY=VALUE) as the window checks what it
// offers. True with *changes when all are allowed; otherwise false with
// *refusal, the line saying what is wrong and what is allowed, for the
// first that is not (a key given twice is refused too).
bool parse_setting_changes(const std::vector<std::string>& args, std::vector<SettingChange>* changes,
                           std::string* refusal);

// True when changes touch the settings file's record / the touch map.
bool changes_record(const std::vector<SettingChange>& changes);
bool changes_touch_map(const std::vector<SettingChange>& changes);

// Applies changes to the records as the file and the map hold them now. A
// transform given is stored with the limits of data after the change (it
// belongs to them); a transform not given stays as it is.
void apply_setting_changes(const std::vector<SettingChange>& changes, ConfigData& data, TouchMapData& map);

// The checks that need the whole result: each pair of limits apart (else
// no touch maps), and a transform given that the touch map can keep with
// those limits. Empty when sound, else the refusal line.
std::string check_setting_result(const std::vector<SettingChange>& changes, const ConfigData& data,
                                 const TouchMapData& map);

// The monitor names --set Monitor takes when the screen's monitors are
// known: empty (the whole screen), a monitor of the screen, or the stored
// one (the window keeps it as a choice even when it is not connected).
// Empty when name is one, else the refusal line.
std::string check_monitor(const std::string& name, const std::vector<std::string>& monitors, const std::string& stored);
