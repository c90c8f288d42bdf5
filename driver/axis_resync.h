// After a grab the other readers of a device (libinput in the X server)
// have missed the axis values of the grabbed touches, and the kernel sends
// an axis value only when it changes: a later touch at the same raw X or Y
// would land by the value they saw last. Writing each axis value to the
// device through a detour brings them the values the kernel has now. Pure
// code: the events to write.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <vector>

struct AxisNow {
    int32_t value = 0;
    int32_t minimum = 0, maximum = 0;
    int32_t fuzz = 0;
};

struct DeviceAxesNow {
    AxisNow x, y;  // ABS_X, ABS_Y
    // Multi-touch slots (type B), empty where the device has none: each
    // slot's ABS_MT_POSITION_X and _Y, and the slot the kernel is at.
    std::vector<AxisNow> slot_x, slot_y;
    int32_t slot = 0;
};

// The events, ending in SYN_REPORT. Each value is preceded by one far
// enough from it that the kernel's fuzz filter passes both; the slots
// start after the current one and end at it, so that every slot's values
// go out behind a slot event that the kernel does not swallow.
std::vector<input_event> resync_events(const DeviceAxesNow& now);
