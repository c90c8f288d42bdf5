#include "touch_map.h"

#include "configure.h"
#include "i18n.h"
#include "number_text.h"
#include "safe_file.h"
#include "touch_map_check.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

std::string touch_map_path(const std::string& settings_path)
{
    const std::string suffix = ".conf";
    std::string stem = settings_path;
    // The strict comparison needs something before the suffix: "a.conf" gives "a-touchmap.conf",
    // but a bare ".conf" is not cut and gives ".conf-touchmap.conf".
    if (stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
        stem.erase(stem.size() - suffix.size());
    return stem + "-touchmap.conf";
}

ScreenArea touch_area(const std::vector<MonitorInfo>& monitors, const std::string& name, int32_t width, int32_t height)
{
    // A monitor with the right name but no width or height is passed over, so the result falls
    // back to the whole screen instead of an empty area.
    if (monitors.size() > 1 && !name.empty())
        for (const MonitorInfo& m : monitors)
            if (m.name == name && m.area.width > 0 && m.area.height > 0)
                return m.area;
    return {0, 0, width, height};
}

// ---- text ----------------------------------------------------------------

namespace {

bool is_blank(char c)
{
    // No line feed here, since std::getline has already taken it off; the carriage return counts
    // as blank, so lines ending in CR LF read the same.
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        size_t end = at;
        while (end < line.size() && !is_blank(line[end]))
            ++end;
        // After trailing blanks both indices stand at the end of the line, and this test keeps an
        // empty word out; callers rely on that when they look at a word's first character.
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Whole words only, and, for the transform, finite numbers, read and
// written in the C locale's form: the settings window runs in the user's.
bool parse_int(const std::string& w, int32_t* v)
{
    const auto n = parse_int32(w);
    if (n)
        *v = *n;
    return n.has_value();
}

bool parse_double(const std::string& w, double* v)
{
    const auto n = parse_number(w);
    if (n)
        *v = *n;
    return n.has_value();
}

// The rest of the line after the keyword, without blanks at either end: a
// name of printable characters, not too long.
bool parse_name(const std::string& line, size_t keyword_end, std::string* name)
{
    size_t a = keyword_end;
    while (a < line.size() && is_blank(line[a]))
        ++a;
    size_t b = line.size();
    while (b > a && is_blank(line[b - 1]))
        --b;
    if (b == a || b - a > TOUCH_MAP_MONITOR_MAX)
        return false;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as negative and so as
    // control characters where char is signed.
    for (size_t i = a; i < b; ++i)
        if (static_cast<unsigned char>(line[i]) < 0x20 || line[i] == 0x7F)
            return false;
    *name = line.substr(a, b - a);
    return true;
}

// Where the rest of the line begins after its first n words.
size_t after_words(const std::string& line, size_t n)
{
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        while (at < line.size() && is_blank(line[at]))
            ++at;
        while (at < line.size() && !is_blank(line[at]))
            ++at;
    }
    return at;
}

// device path|serial ID M0..M5 NAME: the fault, or nothing.
const char* parse_device(const std::string& line, const std::vector<std::string>& w, DeviceMatrix* d)
{
    bool ok = w.size() >= 9 && (w[1] == "path" || w[1] == "serial") && device_id_usable(w[2]);
    for (int i = 0; ok && i < 6; ++i)
        ok = parse_double(w[3 + i], &d->matrix[i]);
    if (ok && w.size() > 9)
        ok = parse_name(line, after_words(line, 9), &d->name);
    if (!ok)
        return N_("the device line is not path or serial, an identity, six finite decimal numbers and a name");
    if (!device_matrix_usable(d->matrix))
        return N_("the device's matrix is not one libinput can take: a number beyond a million, or nearly singular");
    d->key = w[1] == "path" ? DeviceMatrix::path : DeviceMatrix::serial;
    d->id = w[2];
    return nullptr;
}

}  // namespace

namespace {

// A transform the driver can map by: the rectangle of the six limits (the
// raw readings at the targets) goes over a good part of the target square
// and no corner of it further off the square than the square is wide.
const char* transform_fault(const TouchTransform& t, const int32_t (&limits)[TOUCH_MAP_LIMITS])
{
    for (int32_t rx : {limits[1], limits[0]})
        for (int32_t ry : {limits[3], limits[2]}) {
            const double u = t.Ux * rx + t.Uy * ry + t.U0, v = t.Vx * rx + t.Vy * ry + t.V0;
            if (!(u >= -TOUCH_MAP_CORNER_OFF && u <= 1 + TOUCH_MAP_CORNER_OFF && v >= -TOUCH_MAP_CORNER_OFF &&
                  v <= 1 + TOUCH_MAP_CORNER_OFF))
                return N_("the transform puts a corner of the panel off the screen by more than the screen");
        }
    // the corners are near the square: every product below is finite
    const double det = t.Ux * t.Vy - t.Uy * t.Vx;
    const double area = std::abs(det) * (double(limits[0]) - limits[1]) * (double(limits[2]) - limits[3]);
    if (!(std::abs(area) >= TOUCH_MAP_AREA_MIN))
        return N_("the transform puts the panel onto a line or a point of the screen");
    return nullptr;
}

}  // namespace

TouchMapRead read_touch_map_text(const std::string& text)
{
    TouchMapRead r;
    TouchMapData& data = r.data;
    int limits_line = 0, transform_line = 0, monitor_line = 0;
    auto refuse = [&](int line, const char* reason) {
        if (!r.fault.line)
            r.fault = {line, reason};
    };
    if (text.empty())
        refuse(1, N_("the file is empty: even the lines of a map with nothing to say are gone"));
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        const bool cut = nl == std::string::npos;
        const std::string line = text.substr(at, cut ? std::string::npos : nl - at);
        at = cut ? text.size() : nl + 1;
        ++number;
        std::vector<std::string> w = words_of(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        const bool known = w[0] == "monitor" || w[0] == "limits" || w[0] == "transform" || w[0] == "device";
        if (known && cut) {
            refuse(number, N_("the file ends inside this line"));
            continue;
        }
        if (w[0] == "monitor") {
            if (monitor_line)
                refuse(number, N_("a second monitor line"));
            monitor_line = number;
            if (parse_name(line, line.find("monitor") + 7, &data.Monitor))
                ++r.taken;
            else
                refuse(number, N_("the monitor's name is empty, too long or holds a control character"));
        } else if (w[0] == "limits") {
            if (limits_line)
                refuse(number, N_("a second limits line"));
            limits_line = number;
            int32_t v[TOUCH_MAP_LIMITS];
            bool ok = w.size() == 1 + TOUCH_MAP_LIMITS;
            for (int i = 0; ok && i < TOUCH_MAP_LIMITS; ++i)
                ok = parse_int(w[1 + i], &v[i]);
            if (!ok) {
                refuse(number, N_("the limits are not six whole numbers"));
            } else if (v[0] == v[1] || v[2] == v[3] || (v[4] != 0 && v[4] != 1) || (v[5] != 0 && v[5] != 1)) {
                refuse(number, N_("the limits are no calibration: a pair of them is equal, or an axis is not 0 or 1"));
            } else {
                std::memcpy(data.Limits, v, sizeof v);
                ++r.taken;
            }
        } else if (w[0] == "transform") {
            if (transform_line)
                refuse(number, N_("a second transform line"));
            transform_line = number;
            double v[6];
            bool ok = w.size() == 7;
            for (int i = 0; ok && i < 6; ++i)
                ok = parse_double(w[1 + i], &v[i]);
            if (ok) {
                data.Transform = {v[0], v[1], v[2], v[3], v[4], v[5]};
                ++r.taken;
            } else {
                refuse(number, N_("the transform is not six finite decimal numbers"));
            }
        } else if (w[0] == "device") {
            DeviceMatrix d;
            if (const char* why = parse_device(line, w, &d)) {
                refuse(number, why);
            } else {
                for (const DeviceMatrix& o : data.Devices)
                    if (o.key == d.key && o.id == d.id)
                        refuse(number, N_("a second line for this device"));
                data.Devices.push_back(d);
                ++r.taken;
            }
        }
    }
    if (data.Devices.size() > TOUCH_MAP_DEVICES_MAX)  // the newest are kept
        data.Devices.erase(data.Devices.begin(),
                           data.Devices.end() - static_cast<std::ptrdiff_t>(TOUCH_MAP_DEVICES_MAX));
    if (!r.fault.line && limits_line && !transform_line)
        refuse(limits_line, N_("limits without a transform line"));
    if (!r.fault.line && transform_line && !limits_line)
        refuse(transform_line, N_("a transform without its limits line"));
    if (!r.fault.line && transform_line)
        if (const char* why = transform_fault(data.Transform, data.Limits))
            refuse(transform_line, why);
    data.Has_Transform = limits_line && transform_line;
    // a map with a fault is not used at all: touches map by the six fields
    if (r.fault.line)
        data = TouchMapData{};
    return r;
}

int parse_touch_map(const std::string& text, TouchMapData* data)
{
    TouchMapRead r = read_touch_map_text(text);
    *data = std::move(r.data);
    return r.fault.line ? 0 : r.taken;
}

std::string touch_map_fault_text(const std::string& path, const TouchMapFault& fault)
{
    return text_printf(_("%s, line %d: %s"), path.c_str(), fault.line, fault.reason ? _(fault.reason) : "");
}

std::string format_touch_map(const TouchMapData& data)
{
    std::string text = "# How touches map onto the screen beside the six calibration fields\n"
                       "# of the settings file; written by the settings window.\n";
    if (!data.Monitor.empty())
        text += "monitor " + data.Monitor + "\n";
    if (data.Has_Transform) {
        text += "limits";
        for (int32_t v : data.Limits)
            text += " " + std::to_string(v);  // an integer: no locale in it
        const TouchTransform& t = data.Transform;
        text += "\ntransform";
        for (double v : {t.Ux, t.Uy, t.U0, t.Vx, t.Vy, t.V0})
            text += " " + number_text(v);
        text += "\n";
    }
    for (const DeviceMatrix& d : data.Devices) {
        text += std::string("device ") + (d.key == DeviceMatrix::path ? "path " : "serial ") + d.id;
        for (double v : d.matrix)
            text += " " + number_text(v);
        text += (d.name.empty() ? "" : " " + d.name) + "\n";
    }
    return text;
}

// ---- the file --------------------------------------------------------------

namespace {

// At most TOUCH_MAP_READ_MAX bytes of fd, from its start, into *text.
bool read_map_file(int fd, std::string* text)
{
    text->clear();
    char buf[4096];
    while (text->size() < TOUCH_MAP_READ_MAX) {
        ssize_t n = ::pread(fd, buf, std::min(sizeof buf, TOUCH_MAP_READ_MAX - text->size()), off_t(text->size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        text->append(buf, size_t(n));
    }
    return true;
}

// Reads without the lock of a file whose check does not hold, before the
// lock is waited for: a save under way is usually done by the next one.
constexpr int UNLOCKED_READ_TRIES = 20;

}  // namespace

bool load_touch_map_from(const char* path, TouchMapData* data, TouchMapFault* fault)
{
    if (fault)
        *fault = {};
    int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0) {
        *data = TouchMapData{};
        return errno == ENOENT;
    }
    // Without the lock a save may be under way: only a text whose check
    // holds is one writer's whole map. A map of an older version has no
    // check to tell, so only a read under the lock takes it.
    bool locked = lock_file_for_reading(fd);
    std::string file_text, text;
    TouchMapCheck check = TouchMapCheck::torn;
    bool ok = true;
    for (int tries = 1;; ++tries) {
        ok = read_map_file(fd, &file_text);
        if (!ok)
            break;
        check = find_checked_touch_map(file_text, &text);
        if (check == TouchMapCheck::whole || locked)
            break;
        if (check == TouchMapCheck::unchecked || tries >= UNLOCKED_READ_TRIES) {
            locked = lock_file_for_reading_patiently(fd);
            if (!locked)
                break;
        } else {
            sched_yield();
        }
    }
    if (!ok) {
        *data = TouchMapData{};
        return close_keeping(fd, false);
    }
    if (check == TouchMapCheck::whole || (locked && check == TouchMapCheck::unchecked)) {
        TouchMapRead r = read_touch_map_text(text);
        *data = std::move(r.data);
        if (fault)
            *fault = r.fault;
        return close_keeping(fd, true);
    }
    // the map read before stays
    errno = locked ? EBADMSG : ETIMEDOUT;
    return close_keeping(fd, false);
}

bool save_touch_map_to(const char* path, const TouchMapData& data, const char* settings_path)
{
    const std::string text = with_touch_map_check(format_touch_map(data));
    int fd = -1;
    bool created = false;
    for (int tries = 0; fd < 0 && tries < 10; ++tries) {
        fd = open_regular_file(path, O_RDWR);
        if (fd >= 0 || errno != ENOENT)
            break;
        // A file another program makes meanwhile is opened, never replaced.
        fd = open_regular_file(path, O_RDWR | O_CREAT | O_EXCL, 0660);
        if (fd >= 0)
            created = true;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0)
        return false;
    if (created) {
        // The settings group reads and writes it, nobody else: the umask
        // does not decide that, and the group is the settings file's.
        struct stat st;
        if (::stat(settings_path, &st) == 0 && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
            // a creator outside that group keeps its own
        }
        (void)::fchmod(fd, 0660);
    }
    bool ok = lock_file_for_update(fd) && rewrite_file_in_place(fd, text.data(), text.size());
    if (!ok && created) {
        int saved = errno;
        ::unlink(path);  // leave no empty file behind
        errno = saved;
    }
    return close_keeping(fd, ok);
}

const char* touch_map_error(int err)
{
    if (err == EBADMSG)
        return _("its check line does not hold for the text before it (cut short, half written or edited by hand; the "
                 "map read before stays)");
    return settings_error(err);
}
