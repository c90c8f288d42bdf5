// The shared settings library as the programs see it: its globals (the
// working and scratch records, the speed list, the program's directory)
// and, through the headers it includes, the settings file
// (settings_file.h) and the X server configuration (xconfig_file.h,
// xconfig_text.h). Pure: no X here (the desktop helpers are in desktop.h).
#pragma once

#include "settings_file.h"
#include "settings_record.h"
#include "xconfig_file.h"
#include "xconfig_text.h"

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// "2400", "9600", "14400", "19200", in the order of the speed menu.
extern const char* const BaudList[4];

// Directory of the running executable with a trailing "/", or empty.
extern char App_Path[200];

extern ConfigData MainConfigData;  // working copy, starts with the defaults
extern ConfigData TempConfigData;  // scratch copy, starts all zero
extern PortConfigData MainPortConfigData;
extern PortConfigData TempPortConfigData;
