// The touch screen's entries in the text of an X server configuration:
// reading its port and speed, and the complete new text of a save.
//
// The text is read as the X server reads it. It is cut into tokens: a
// double quote opens a string that ends at the next double quote or at
// the end of the line; a "#" outside a string starts a comment that runs
// to the end of the line; a carriage return ends a line's comment or
// string as a line feed does; a zero byte hides the rest of its line and,
// when no line end came before it on that line, joins the next line on.
// Keywords ("Section", "EndSection", "Identifier", "InputDevice",
// "Option"), section types, option names and identifiers compare as the
// server compares names: without case, ignoring "_", spaces and tabs. So
// `section "Input_Device"` opens a device section and `Identifier
// "velmorax"` names the touch screen, while a comment never does either.
//
// A section runs from a "Section" keyword, with its type as the string
// after it, to its "EndSection" keyword. One that is not closed ends just
// before the next "Section" keyword, or at the end of the text. The touch
// screen's device section is an "InputDevice" section whose first
// Identifier entry names "VelMorax". Its layout entry is an "InputDevice"
// keyword in a "ServerLayout" section followed by the touch screen's name,
// with the option words ("SendCoreEvents", "CorePointer", ...) that follow
// as strings.
#pragma once

#include "settings_record.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view XCONFIG_MARKER = "##VELMORAX\n";
// The layout entry written where a layout had none for the touch screen.
inline constexpr std::string_view XCONFIG_LAYOUT_ENTRY = "\tInputDevice\t\"VelMorax\" \"SendCoreEvents\"\n";

// The text cut into lines, each with its line feed; a last line without
// one is a line too. Empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

// The longest port or speed value read and written: a path of PATH_MAX
// bytes with its terminating zero (the stable names of USB adapters under
// /dev/serial/by-id are far longer than the record's 19 characters).
inline constexpr size_t PORT_VALUE_MAX = 4095;

// The touch screen's port and speed as the X server takes them: from the
// first touch screen device section only, the value of its first Device
// option and of its first Speed option. A value without its closing quote,
// or longer than PORT_VALUE_MAX, is not taken.
struct PortValues {
    std::optional<std::string> port, baud;
};

// Reads them from text; a value that is not there, or not taken, is left
// as *values has it. Returns true if a touch screen device section was
// found.
bool read_port_values(std::string_view text, PortValues* values);

// Copies the values that fit into the record's fields (at most 19
// characters); a field whose value is not there or does not fit keeps its
// contents: a value is never cut.
void take_port_values(const PortValues& values, PortConfigData* data);

// read_port_values into the record. A value that does not fit its field
// (more than 19 characters) is not cut: the field keeps its contents, as
// for an option that is not there. A field whose option is not there keeps
// its contents. Returns true if a touch screen device section was found.
bool read_port_setting(std::string_view text, PortConfigData* data);

// Whether a value can stand between the quotes of an option and be read
// back: at most PORT_VALUE_MAX bytes, no double quote, no control
// character, no "EndSection". The second form looks at most at size bytes
// of a record's field.
bool port_value_ok(std::string_view value);
bool port_value_ok(const char* value, size_t size);

// The complete new text of a save. What goes:
// - every touch screen device section, wherever it stands, from its
//   "Section" to its "EndSection" keyword (and a comment after that on the
//   same line);
// - in every closed layout section, the touch screen's entries;
// - every marker line (a line that is exactly XCONFIG_MARKER, or the
//   marker without its line feed as the last line).
// A line that holds only what goes goes whole; of a line that holds more,
// the rest stays. Every other byte stays as it was, in order.
// What comes:
// - before the "EndSection" of every closed layout section, one layout
//   entry of the touch screen: XCONFIG_LAYOUT_ENTRY, or, where the layout
//   had entries of the touch screen, the same with the option words of
//   the first of them; comments that stood in or after the old entries
//   come on lines of their own just before it;
// - at the end, on a line of its own, the six lines of the new device
//   section. Comments of the old touch screen sections (not marker lines)
//   come after its first line, in their order: a comment alone on its line
//   as that line was, a comment after an entry on a line of its own after
//   a tab. Blank lines and other entries of the old sections go.
// A layout section that is not closed keeps its entries and gets none.
// False (errno EINVAL) if port or baud cannot be written (port_value_ok);
// false (errno EBADMSG) if the new text would not read as the old one in
// all else: a section left open before another one (the X server refuses
// that too), or zero bytes that join lines where taking the old entries
// out would part them.
bool rewrite_xconfig(std::string_view text, std::string_view port, std::string_view baud, std::string* out);
// The same with the record's Port and Baud.
bool rewrite_xconfig(std::string_view text, const PortConfigData& data, std::string* out);

// Takes the first quoted text of input into output (at most 19 characters,
// longer values are cut) and cuts input at the closing quote. 1 if found.
// The configuration's reader above does not call it: it reads the file as
// the server does (read_port_values).
int find_data(char* input, char* output);
