// The libinput calibration matrices that the touch map keeps per device:
// which one a device gets by its stable identity, how Apply keeps one, and
// the one line that the udev rule's helper prints. Pure code.
#pragma once

#include "calibration_matrix.h"
#include "touch_map.h"

#include <optional>
#include <string>

// What udev says of an input device.
struct DeviceIdentity {
    std::string path;    // ID_PATH, or empty
    std::string serial;  // ID_SERIAL, or empty
    std::string name;    // the kernel's name, for people
};

// The key a device is kept under: its ID_PATH, else its ID_SERIAL; nothing
// when it has neither that the touch map can hold.
std::optional<DeviceMatrix> device_key(const DeviceIdentity& dev);

// The matrix kept for dev, matched exactly on its key, or nothing.
std::optional<CalibrationMatrix> kept_matrix(const TouchMapData& map, const DeviceIdentity& dev);

// Keeps m for dev in map (in place of what it had, as the newest), the
// name made printable. False, map unchanged, when dev has no key or m is
// not usable.
bool keep_matrix(TouchMapData& map, const DeviceIdentity& dev, const CalibrationMatrix& m);

// The udev rule's helper: a touch map as read and a device's identity give "LIBINPUT_CALIBRATION_MATRIX=M0 M1 M2 M3 M4
// M5\n" (numbers in the C locale's form, each checked), or "" when the map keeps nothing usable for the device.
std::string udev_matrix_output(const TouchMapData& map, const DeviceIdentity& dev);
