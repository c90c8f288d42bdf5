// Feeds arbitrary text to the touch map's reader, as the driver reads a
// file that any member of the settings group may write: whatever it holds,
// the text it gives back reads the same again, and mapping a touch by it
// stays on the screen; and the check line is found only where it holds.
#include "mapping.h"
#include "touch_map.h"
#include "touch_map_check.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // a whole map is the file's beginning, its check line right after it
    std::string checked;
    if (find_checked_touch_map(text, &checked) == TouchMapCheck::whole) {
        const std::string sealed = with_touch_map_check(checked);
        if (text.compare(0, sealed.size(), sealed) != 0)
            abort();
    }
    TouchMapData map;
    parse_touch_map(text, &map);
    TouchMapData again;
    parse_touch_map(format_touch_map(map), &again);
    if (!(again == map))
        abort();
    ConfigData cal = DefaultConfigData;
    touch_map_limits_of(cal, map.Limits);  // so that the transform applies
    const ScreenArea area{1024, 0, 1024, 768};
    const int32_t raw[] = {0, 1, 4095, 16383, -2147483647 - 1, 2147483647};
    for (int32_t rx : raw)
        for (int32_t ry : raw) {
            auto px = map_touch(cal, map, rx, ry, area);
            if (px && (px->x < area.left || px->x >= area.left + area.width || px->y < 0 || px->y >= area.height))
                abort();
        }
    return 0;
}
