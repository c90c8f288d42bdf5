// The touch screen's entries in the text of an X server configuration:
// reading its port and speed, and the complete new text of a save.
//
// Lines are recognised by plain, case-sensitive substring tests on their
// raw text, never by parsing the format. A section opens at a line with
// "Section" and "\"InputDevice\"" (a device section) or "Section" and
// "\"ServerLayout\"" (a layout section), neither holding "EndSection", and
// closes at its first line holding "EndSection". One that is not closed
// ends just before the next such opening line, or at the end of the text.
// The touch screen's device section is a device section with a line
// holding "Identifier" and "\"VelMorax\"" after its opening line.
#pragma once

#include "configure.h"

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view XCONFIG_MARKER = "##VELMORAX\n";
inline constexpr std::string_view XCONFIG_LAYOUT_ENTRY = "\tInputDevice\t\"VelMorax\" \"SendCoreEvents\"\n";

// The text cut into lines, each with its line feed; a last line without
// one is a line too. Empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// Takes Port and Baud from the first touch screen device section only: a
// line holding "\"Device\"" gives Port the first quoted text after that
// option name, then a "\"Speed\"" on the rest of that line gives Baud;
// reading stops after two values were found. Values are taken as find_data
// takes them. A field whose option is not there keeps its contents.
// Returns true if a touch screen device section was found.
bool read_port_setting(std::string_view text, PortConfigData* data);

// Lines a save leaves out: every line of every touch screen device
// section, wherever it stands; the touch screen's entry (a line holding
// "InputDevice" and "\"VelMorax\"") inside every layout section; and every
// marker line. A line holding the identifier outside any device section is
// not the touch screen's section and stays.
std::vector<bool> marked_lines(const std::vector<std::string_view>& lines);

// Line i is the marker, or the marker without its line feed as the last line.
bool is_marker_line(const std::vector<std::string_view>& lines, size_t i);

// Whether a value can stand between the quotes of an option and be read
// back: no double quote, no control character, no "EndSection". At most
// 20 bytes are looked at.
bool port_value_ok(const char* value, size_t size);

// The complete new text of a save: every line that is not marked, byte for
// byte; the layout entry before the closing line of every layout section
// that is closed; and a new device section of six lines at the end, on a
// line of its own. False (errno EINVAL) if Port or Baud cannot be written.
bool rewrite_xconfig(std::string_view text, const PortConfigData& data, std::string* out);
