// The X server configuration file: the touch screen's port and speed read
// from it, and its entries replaced in it, safely. The text itself is read
// and made in xconfig_text. Pure: no X here.
#pragma once

#include "settings_record.h"
#include "xconfig_text.h"

#include <cstddef>
#include <string_view>

// Reads the touch screen's device path and speed from the X server
// configuration. Fields whose option is not found, and values that do not
// fit their field (a path of 20 characters or more), keep their contents:
// a value is never cut.
void load_port_setting(PortConfigData* data);

// Replaces the touch screen's layout entries and device section. Returns
// false when the file was not rewritten, with errno telling why; the old
// contents then stay intact.
bool save_port_setting(PortConfigData data);

// How much of the X server configuration is read: real ones are a few
// kilobytes, comments and all; a longer file costs no more than this.
inline constexpr size_t XCONFIG_READ_MAX = 1024 * 1024;

// The port and speed of the X server configuration at path at any length
// (read_port_values). Of a file longer than XCONFIG_READ_MAX only the lines
// within the first XCONFIG_READ_MAX bytes are read, and *cut (if given)
// says so. False, with errno, when the file cannot be read.
bool load_port_values_from(const char* path, PortValues* values, bool* cut = nullptr);
bool load_port_setting_from(const char* path, PortConfigData* data);

// Rewrites the file at path (rewrite_xconfig) through a temporary file and
// a rename, or in place where the directory does not allow that, keeping
// its owner and mode. A file longer than XCONFIG_READ_MAX is not rewritten
// (EFBIG): it cannot be read whole to be kept.
bool save_port_values_to(const char* path, std::string_view port, std::string_view baud);

bool save_port_setting_to(const char* path, const PortConfigData& data);
