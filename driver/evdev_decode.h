// Kernel input events (struct input_event) to touch samples: absolute X/Y
// or the first multi-touch slot, BTN_TOUCH as the touch. Pure code: the
// reader of a device feeds it the events it read.
#pragma once

#include "protocol.h"

#include <linux/input.h>

#include <vector>

// The touch as a device reports it at one moment (its state at open).
struct EvdevState {
    bool touched = false;
    int32_t x = 0, y = 0;    // ABS_X, ABS_Y
    bool has_slot0 = false;  // multi-touch slot 0 known
    int32_t slot0_x = 0, slot0_y = 0;
    int32_t slot = 0;  // ABS_MT_SLOT
};

class EvdevDecoder {
public:
    // Appends the samples of each SYN_REPORT that changed the touch or its
    // position. A frame that lifts the touch somewhere else than the last
    // sample (a device's state after dropped events) gives the move there,
    // then the lift, so that the lift happens where the finger left; in
    // such a frame ABS_X/ABS_Y count where slot 0 says nothing.
    // SYN_DROPPED (from a stream that is no device, which cannot be asked
    // for its state) drops everything up to the next SYN_REPORT; the frames
    // after it are taken as they come.
    void feed(const input_event& ev, std::vector<RawSample>& out);
    // Takes st as the device's state, already known to the reader: a touch
    // in progress gives no sample of its own, only its later moves and lift.
    void seed(const EvdevState& st);

private:
    void report(std::vector<RawSample>& out);

    bool touched_ = false;
    int32_t x_ = 0, y_ = 0;
    bool mt_ = false;  // the device speaks multi-touch: slot 0 wins over ABS_X/Y
    int32_t slot_ = 0;
    int32_t mt_x_ = 0, mt_y_ = 0;
    bool dropping_ = false;
    bool changed_ = false;
    bool abs_moved_ = false, mt_moved_ = false;  // in this frame
    bool has_last_ = false;
    RawSample last_{};
};
