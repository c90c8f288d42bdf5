/*
 * Picks a source size in one pass over an unordered list.
 */
#include "icon_size.h"

int icon_source_size(const std::vector<int>& sizes, int want)
{
    int smallest_fit = 0, largest = 0;
    bool scalable = false;
    for (int s : sizes) {
        if (s == -1)
            scalable = true;
        if (s <= 0)
            continue;
        if (s >= want && (smallest_fit == 0 || s < smallest_fit))
            smallest_fit = s;
        if (s > largest)
            largest = s;
    }
    // With sizes 48, 16, 32 and want 24, smallest_fit ends at 32.
    if (smallest_fit)
        return smallest_fit;
    if (scalable)
        return 0;
    return largest ? largest : -1;
}
