/*
 * Works out each axis separately with shared helpers: fit_window picks a size, then a frame
 * position from it, and frame_fits tests a frame by the same centring rule, so a computed frame
 * that fits its area passes even with slack 0.
 */
#include "window_fit.h"

#include <algorithm>
#include <cstdlib>

namespace {

// size within [minimum, room], the minimum winning when room is smaller
int cut(int natural, int minimum, int room)
{
    return std::max(minimum, std::min(natural, room));
}

// where a span of length outer starts when centred in [start, start+room)
int centre(int start, int room, int outer)
{
    return outer >= room ? start : start + (room - outer) / 2;
}

bool axis_fits(int area_start, int area_len, int start, int len, int slack)
{
    if (start < area_start || start + len > area_start + area_len)
        return false;
    // len is at most area_len here; start 0, area 1000 and len 801 centre at 99, the odd pixel
    // going to the far side.
    return std::abs(start - centre(area_start, area_len, len)) <= slack;
}

}  // namespace

WindowFit fit_window(FitRect area, int natural_width, int natural_height, int min_width, int min_height, FitFrame frame)
{
    WindowFit fit{};
    fit.width = cut(natural_width, min_width, area.width - frame.left - frame.right);
    fit.height = cut(natural_height, min_height, area.height - frame.top - frame.bottom);
    // Needs the final width: 990 inside borders of 5 and 5 fills an area of 1000, so the frame
    // starts at area.x.
    fit.frame_x = centre(area.x, area.width, fit.width + frame.left + frame.right);
    fit.frame_y = centre(area.y, area.height, fit.height + frame.top + frame.bottom);
    return fit;
}

bool frame_fits(FitRect area, FitRect frame, int slack)
{
    return axis_fits(area.x, area.width, frame.x, frame.width, slack) &&
           axis_fits(area.y, area.height, frame.y, frame.height, slack);
}
