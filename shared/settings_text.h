// The text of the settings file: twenty integers, read the way the
// programs have always read them and written one per line.
#pragma once

#include "settings_record.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the fields in order the way a "%d" conversion does: white space
// (blank, tab, line feed, carriage return, vertical tab, form feed) is
// skipped, then an optional sign and decimal digits are taken; a number
// ends at the first character that is not a digit. The first conversion
// that fails (end of the text, or a character that cannot start a number,
// or a sign with no digit after it) ends the reading: that field and every
// later one keep their values. Anything after the twentieth number is
// never looked at.
//
// A number outside the signed 32-bit range takes all of its digits and
// stores the nearest limit, INT32_MAX or INT32_MIN; reading goes on after
// it.
//
// The text may come in pieces of any size; the result does not depend on
// where it is cut.
class SettingsReader {
public:
    void feed(const char* text, size_t len);
    // True when more text cannot change the result.
    bool done() const { return state_ == State::done; }
    // Ends the text and stores the fields read into *data, leaving the
    // others as they were. Returns how many fields were read.
    int finish(ConfigData* data);

private:
    enum class State { blanks, sign, digits, done };
    void store();

    State state_ = State::blanks;
    int count_ = 0;
    bool negative_ = false;
    uint64_t magnitude_ = 0;
    int32_t fields_[CONFIG_FIELD_COUNT] = {};
};

// The reader above over one whole text. Returns how many fields were read.
int parse_settings(const char* text, size_t len, ConfigData* data);

// Longest text format_settings makes: twenty of "-2147483648\n".
inline constexpr size_t SETTINGS_TEXT_MAX = CONFIG_FIELD_COUNT * 12;

// The file's text: each field in plain decimal (a minus sign for negative
// values, no plus sign, no leading zeros, no padding) and a line feed,
// nothing else. Writes into out, which holds SETTINGS_TEXT_MAX bytes, and
// returns the length (no terminating zero).
size_t format_settings(const ConfigData& data, char* out);
std::string settings_text(const ConfigData& data);
