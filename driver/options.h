// What the driver is told on its command line (parse_options in
// touchd.cpp): the input to read, how, and the files it follows.
#pragma once

#include "configure.h"
#include "protocol.h"

#include <string>

struct Options {
    Protocol protocol = PROTOCOLS[0].protocol;
    std::string evdev;   // empty: serial when configured, else as auto
    std::string device;  // the kernel touch screen to serve ("": the first seen)
    std::string mode = "auto";
    std::string settings = SETTING_FILE;
    std::string xconfig = XCONFIG_FILE;
    int jitter = 4;
};
