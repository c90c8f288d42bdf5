/*
 * Stores and looks up calibration matrices in a touch map under a key taken from the device's
 * identity. Storing and looking up both take the key from device_key, so a device finds its entry
 * again only while its identity yields the same key. The udev output is the looked-up matrix
 * written as one property line.
 */
#include "device_matrix.h"

#include <algorithm>
#include <charconv>

std::optional<DeviceMatrix> device_key(const DeviceIdentity& dev)
{
    DeviceMatrix d;
    if (device_id_usable(dev.path)) {
        d.key = DeviceMatrix::path, d.id = dev.path;
    } else if (device_id_usable(dev.serial)) {
        d.key = DeviceMatrix::serial, d.id = dev.serial;
    } else {
        return std::nullopt;
    }
    return d;
}

std::optional<CalibrationMatrix> kept_matrix(const TouchMapData& map, const DeviceIdentity& dev)
{
    const auto key = device_key(dev);
    if (!key)
        return std::nullopt;
    // Kind and id must both match: an entry kept under a serial is not found once the device has a
    // usable path.
    for (const DeviceMatrix& d : map.Devices)
        if (d.key == key->key && d.id == key->id && device_matrix_usable(d.matrix))
            return CalibrationMatrix{d.matrix};
    return std::nullopt;
}

bool keep_matrix(TouchMapData& map, const DeviceIdentity& dev, const CalibrationMatrix& m)
{
    auto d = device_key(dev);
    if (!d || !device_matrix_usable(m.m))
        return false;
    d->matrix = m.m;
    for (char c : dev.name.substr(0, TOUCH_MAP_DEVICE_MAX))
        d->name += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    while (!d->name.empty() && d->name.back() == ' ')
        d->name.pop_back();
    while (!d->name.empty() && d->name.front() == ' ')
        d->name.erase(0, 1);
    // The old entry goes first, so the new one lands at the end and the front stays the oldest,
    // which is dropped when the list is too long.
    std::erase_if(map.Devices, [&](const DeviceMatrix& o) { return o.key == d->key && o.id == d->id; });
    map.Devices.push_back(*d);
    if (map.Devices.size() > TOUCH_MAP_DEVICES_MAX)
        map.Devices.erase(map.Devices.begin());
    return true;
}

std::string udev_matrix_output(const TouchMapData& map, const DeviceIdentity& dev)
{
    const auto m = kept_matrix(map, dev);
    if (!m)
        return "";
    std::string out = "LIBINPUT_CALIBRATION_MATRIX=";
    for (size_t i = 0; i < m->m.size(); ++i) {
        char buf[32];
        // Negative zero compares equal to 0, so it is written as "0", not "-0".
        const double v = m->m[i] == 0 ? 0.0 : m->m[i];
        auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 9);
        out += (i ? " " : "") + std::string(buf, r.ptr);
    }
    return out + "\n";
}
