// Kernel input events (struct input_event) to touch samples: absolute X/Y
// or the first multi-touch slot, BTN_TOUCH as the touch. Pure code: the
// reader of a device feeds it what read() returned.
#pragma once

#include "protocol.h"

#include <linux/input.h>

#include <optional>

// The device's state as its ioctls report it, to pick up after events
// were dropped.
struct EvdevState {
    bool touched = false;
    int32_t x = 0, y = 0;    // ABS_X, ABS_Y
    bool has_slot0 = false;  // multi-touch slot 0 known
    int32_t slot0_x = 0, slot0_y = 0;
    int32_t slot = 0;  // ABS_MT_SLOT
};

class EvdevDecoder {
public:
    // A sample at each SYN_REPORT that changed the touch or its position.
    // After SYN_DROPPED everything up to the next SYN_REPORT is discarded
    // and needs_resync() says so until resync() is called.
    std::optional<RawSample> feed(const input_event& ev);
    bool needs_resync() const { return resync_; }
    // Takes the device's state as true and reports it as one sample if it
    // differs from what was reported last.
    std::optional<RawSample> resync(const EvdevState& st);
    // Drops the wait for a resync where the state cannot be asked for (a
    // pipe): the next frames are then taken as they come.
    void give_up_resync() { resync_ = false; }

private:
    std::optional<RawSample> report();

    bool touched_ = false;
    int32_t x_ = 0, y_ = 0;
    bool mt_ = false;  // the device speaks multi-touch: slot 0 wins over ABS_X/Y
    int32_t slot_ = 0;
    int32_t mt_x_ = 0, mt_y_ = 0;
    bool dropping_ = false;
    bool resync_ = false;
    bool changed_ = false;
    std::optional<RawSample> last_;
};
