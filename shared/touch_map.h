// How a touch maps onto the screen beyond the six calibration fields of the
// settings record: the affine transform the calibration fitted (for a panel
// mounted a little rotated or skewed) and the monitor that is the touch
// screen. Kept in a companion of the settings file, so that the settings
// file keeps its twenty numbers and a reader that knows only them still
// works. Pure: no X here.
#pragma once

#include "settings_record.h"

#include <cstring>
#include <string>
#include <vector>

// Raw reading to the target square: u = Ux*rx + Uy*ry + U0, v = Vx*rx +
// Vy*ry + V0, where (0, 0), (1, 0), (1, 1) and (0, 1) are the centres of the
// calibration targets, left-top, right-top, right-bottom, left-bottom. On an
// area of the screen, u = 0 lies CALIBRATION_INSET pixels in from its left
// edge and u = 1 as far in from its right edge; v likewise from the top. So
// the transform does not depend on the area's size, as the six fields do not.
struct TouchTransform {
    double Ux, Uy, U0;
    double Vx, Vy, V0;
    bool operator==(const TouchTransform&) const = default;
};

inline constexpr int TOUCH_MAP_LIMITS = 6;

struct TouchMapData {
    // A transform to use instead of the six fields. Without one, touches
    // map by the six fields, exactly as the settings file alone says.
    bool Has_Transform = false;
    TouchTransform Transform = {};
    // MaximumX, MinimumX, MaximumY, MinimumY, Xaxis and Yaxis as the same
    // calibration wrote them: the transform belongs to these six values,
    // and is not used once the settings file holds others (a calibration
    // saved by a program that knows only the twenty fields, a hand edit).
    int32_t Limits[TOUCH_MAP_LIMITS] = {};
    // The RandR monitor that is the touch screen; empty: the whole screen.
    std::string Monitor;
    bool operator==(const TouchMapData&) const = default;
};

// A rectangle of the screen in pixels, root coordinates: the whole screen,
// or the monitor that is the touch screen.
struct ScreenArea {
    int32_t left = 0, top = 0;
    int32_t width = 0, height = 0;
    bool operator==(const ScreenArea&) const = default;
};

// A monitor of the screen (RandR) by its name.
struct MonitorInfo {
    std::string name;
    ScreenArea area;
};

// Where touches go: the monitor named name when the screen has more than
// one monitor and one of them has that name; otherwise (one monitor, no
// name, a monitor that is gone) the whole width x height screen.
ScreenArea touch_area(const std::vector<MonitorInfo>& monitors, const std::string& name, int32_t width, int32_t height);

// Longest monitor name kept; a longer one is not read.
inline constexpr size_t TOUCH_MAP_MONITOR_MAX = 255;

// The companion file of a settings file: its path without a final ".conf",
// then "-touchmap.conf" ("/etc/velmorax.conf" gives
// "/etc/velmorax-touchmap.conf").
std::string touch_map_path(const std::string& settings_path);

// The six limits of data in the order of Limits.
inline void touch_map_limits_of(const ConfigData& data, int32_t (&limits)[TOUCH_MAP_LIMITS])
{
    limits[0] = data.MaximumX;
    limits[1] = data.MinimumX;
    limits[2] = data.MaximumY;
    limits[3] = data.MinimumY;
    limits[4] = data.Xaxis;
    limits[5] = data.Yaxis;
}

// True when map has a transform and it belongs to the six fields of data.
inline bool transform_applies(const TouchMapData& map, const ConfigData& data)
{
    if (!map.Has_Transform)
        return false;
    int32_t limits[TOUCH_MAP_LIMITS];
    touch_map_limits_of(data, limits);
    return std::memcmp(limits, map.Limits, sizeof limits) == 0;
}

// ---- text ----------------------------------------------------------------
//
// Lines of a keyword and its values; "#" starts a comment line; unknown
// keywords are skipped, so that a later version may add some:
//   monitor NAME                    (the rest of the line)
//   limits MAXX MINX MAXY MINY XAXIS YAXIS
//   transform UX UY U0 VX VY V0     (finite decimal numbers)
// A transform counts only with a limits line; a line whose values do not
// all parse is skipped whole.

// Reads text into a fresh record. Returns how many lines were taken.
int parse_touch_map(const std::string& text, TouchMapData* data);
// The text of data, the numbers exact enough to read back the same.
std::string format_touch_map(const TouchMapData& data);

// ---- the file --------------------------------------------------------------

// At most this much of the file is read; the text needs a few hundred bytes.
inline constexpr size_t TOUCH_MAP_READ_MAX = 64 * 1024;

// Reads the file at path into a fresh *data. A missing file gives the empty
// record (true): all as the settings file alone says. A file that cannot be
// read, or is not a regular file (errno EINVAL), is false with errno set,
// and *data is the empty record too.
bool load_touch_map_from(const char* path, TouchMapData* data);

// Writes data to path in one update under the file's lock, in place, so
// that owner, mode and the file itself stay. A missing file is made with
// mode 0660 and the group of the settings file settings_path (readable and
// writable by the settings group only, as that file); anything but a
// regular file at path is refused (EINVAL). False with errno set when
// nothing was written; the old contents then stay.
bool save_touch_map_to(const char* path, const TouchMapData& data, const char* settings_path);
