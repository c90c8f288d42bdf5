// Prints the settings file's text for the compiled-in defaults, or with
// --touch-map the file of a touch map that holds nothing, its check line
// included: the settings file maker is made from them when building, so
// that the installed files are the programs' own.
#include "settings_text.h"
#include "touch_map.h"
#include "touch_map_check.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    const bool map = argc == 2 && std::strcmp(argv[1], "--touch-map") == 0;
    if (argc > 1 && !map) {
        std::fputs("usage: vlx_default_settings [--touch-map]\n", stderr);
        return 2;
    }
    const std::string text =
        map ? with_touch_map_check(format_touch_map(TouchMapData{})) : settings_text(DefaultConfigData);
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
