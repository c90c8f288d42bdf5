// Numbers in the text one program writes for another (the settings
// companion, the udev rule, the X server's snippet): always in the C
// locale's form, a dot and no grouping, whatever language the writer or
// the reader runs in. Pure code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The shortest text that reads back as exactly v ("0.1", "-2.5e-09").
std::string number_text(double v);
// v to `significant` digits, as printf's "%.*g" gives it in the C locale.
std::string number_text(double v, int significant);

// A whole word of a decimal number in that form (no sign "+", no blanks,
// no "inf" or "nan"): nothing when w is anything else or out of range.
std::optional<double> parse_number(std::string_view w);
std::optional<int32_t> parse_int32(std::string_view w);
