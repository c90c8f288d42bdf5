// The stable identity that udev gives a kernel input device (its database,
// as udevd filled it), through libudev.
#pragma once

#include "device_matrix.h"

#include <optional>
#include <string>

// The identity of the character device at node (/dev/input/eventN), or
// nothing when it is no such device or udev knows nothing of it.
std::optional<DeviceIdentity> udev_identity(const std::string& node);
