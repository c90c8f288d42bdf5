// How a touch maps onto the screen beyond the six calibration fields of the
// settings record: the affine transform the calibration fitted (for a panel
// mounted a little rotated or skewed) and the monitor that is the touch
// screen. Kept in a companion of the settings file, so that the settings
// file keeps its twenty numbers and a reader that knows only them still
// works. Pure: no X here.
#pragma once

#include "settings_record.h"

#include <array>
#include <cmath>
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

// The libinput calibration matrix kept for one touch screen that libinput
// drives, by the stable identity udev gives it: its ID_PATH (the port it
// is plugged into, so that two identical panels keep one each) or, for a
// device without one, its ID_SERIAL. The name is for people only.
struct DeviceMatrix {
    enum Key { path, serial } key = path;
    std::string id;
    std::array<double, 6> matrix{1, 0, 0, 0, 1, 0};  // the first two rows
    std::string name;
    bool operator==(const DeviceMatrix&) const = default;
};

// Longest identity or name kept; a longer one is not read.
inline constexpr size_t TOUCH_MAP_DEVICE_MAX = 255;
// At most this many devices are kept: the oldest goes first.
inline constexpr size_t TOUCH_MAP_DEVICES_MAX = 16;

// A matrix that may be handed to libinput: finite, no number beyond a
// million (the X server keeps them in single precision), and not one that
// puts the panel onto a line or next to nothing of the screen.
inline bool device_matrix_usable(const std::array<double, 6>& m)
{
    for (double v : m)
        if (!std::isfinite(v) || std::abs(v) > 1e6)
            return false;
    return std::abs(m[0] * m[4] - m[1] * m[3]) >= 1e-6;
}

// An identity as udev gives it and the touch map keeps it: one word of
// printable characters, no quote or backslash.
inline bool device_id_usable(const std::string& id)
{
    if (id.empty() || id.size() > TOUCH_MAP_DEVICE_MAX)
        return false;
    for (unsigned char c : id)
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '\'')
            return false;
    return true;
}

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
    // The libinput matrices kept for the next start of each device.
    std::vector<DeviceMatrix> Devices;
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
//   device path|serial ID M0 M1 M2 M3 M4 M5 NAME
//                                   (once per device, a matrix libinput
//                                   can take; the name, the rest of the
//                                   line, may be empty)
// Each at most once; limits and transform together or not at all. Any
// other text in the file is a fault, and a map with a fault is not used
// at all: touches then map by the six fields of the settings file on the
// whole screen, never pinned to one place by a damaged transform.

// The transform must spread the rectangle of the limits over at least
// this part of the target square (a calibration gives about 1) ...
inline constexpr double TOUCH_MAP_AREA_MIN = 0.1;
// ... and put no corner of it further off the square than this many times
// its size: off the screen by more than the screen itself.
inline constexpr double TOUCH_MAP_CORNER_OFF = 1.0;

// The first thing wrong in a touch map's text: its line (from 1; 0 when
// the text is sound) and why, an English text for the catalogue.
struct TouchMapFault {
    int line = 0;
    const char* reason = nullptr;
};

struct TouchMapRead {
    TouchMapData data;  // the empty record when there is a fault
    int taken = 0;      // lines taken
    TouchMapFault fault;
};

TouchMapRead read_touch_map_text(const std::string& text);
// The same into a fresh record: how many lines were taken, 0 with a fault.
int parse_touch_map(const std::string& text, TouchMapData* data);
// The text of data, the numbers exact enough to read back the same.
std::string format_touch_map(const TouchMapData& data);

// "PATH, line N: REASON", translated.
std::string touch_map_fault_text(const std::string& path, const TouchMapFault& fault);

// ---- the file --------------------------------------------------------------

// At most this much of the file is read; the text needs a few hundred bytes.
inline constexpr size_t TOUCH_MAP_READ_MAX = 64 * 1024;

// The file is the text, then a check line (touch_map_check.h), so that a
// reader that meets a save halfway, or a file left cut by a writer that was
// killed, never takes part of one map and part of another. A file without
// a check line (made by an older version) is read as it is, under the lock.
//
// Reads the file at path into a fresh *data. A missing file gives the empty
// record (true): all as the settings file alone says. A file that cannot be
// read, or is not a regular file (errno EINVAL), is false with errno set,
// and *data is the empty record too. A file read with a fault is true with
// the empty record, and the fault in *fault. A file whose check does not
// hold under the lock (EBADMSG), or that is not one whole map while
// another keeps the lock for long (ETIMEDOUT), is false and leaves *data
// as it was: the map read before stays.
bool load_touch_map_from(const char* path, TouchMapData* data, TouchMapFault* fault = nullptr);

// A clear text for an errno a touch map call left: EBADMSG has a meaning
// of its own here; anything else as settings_error gives it.
const char* touch_map_error(int err);

// Writes data and its check line to path in one update under the file's
// lock, in place, so that owner, mode and the file itself stay (a desktop
// user cannot make a file in /etc, so no rename). A missing file is made with
// mode 0660 and the group of the settings file settings_path (readable and
// writable by the settings group only, as that file); anything but a
// regular file at path is refused (EINVAL). False with errno set when
// nothing was written; the old contents then stay.
bool save_touch_map_to(const char* path, const TouchMapData& data, const char* settings_path);
