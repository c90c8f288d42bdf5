/*
 * Keeps the touch, the axes and slot 0 as running values and turns them into samples one kernel
 * frame at a time. feed stores each event and marks what moved, and the SYN_REPORT that closes a
 * changed frame makes report compare the result with the last sample. seed fills the same fields
 * from a known state, so that the next frame is judged against it.
 */
#include "evdev_decode.h"

void EvdevDecoder::report(std::vector<RawSample>& out)
{
    // A device's state after dropped events ends a slot without its last
    // position: the pointer axes then have where the finger left.
    if (mt_ && !touched_ && abs_moved_ && !mt_moved_)
        mt_x_ = x_, mt_y_ = y_;
    changed_ = abs_moved_ = mt_moved_ = false;
    const RawSample s{touched_, mt_ ? mt_x_ : x_, mt_ ? mt_y_ : y_};
    if (has_last_ && last_ == s)
        return;
    const bool was_touched = has_last_ && last_.touched;
    // With the last sample touched at (100, 50), a frame lifting at (120, 50) appends a touched
    // (120, 50) and then the lift there.
    if (!s.touched && was_touched && (s.x != last_.x || s.y != last_.y))
        out.push_back({true, s.x, s.y});
    has_last_ = true;
    last_ = s;
    if (s.touched || was_touched)  // a lift of nothing is no sample
        out.push_back(s);
}

void EvdevDecoder::feed(const input_event& ev, std::vector<RawSample>& out)
{
    if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
        dropping_ = true;
        return;
    }
    if (dropping_) {
        // The SYN_REPORT that ends the gap is swallowed too, as its frame is incomplete.
        if (ev.type == EV_SYN && ev.code == SYN_REPORT)
            dropping_ = false;
        return;
    }
    switch (ev.type) {
    case EV_KEY:
        if (ev.code == BTN_TOUCH) {
            touched_ = ev.value != 0;
            changed_ = true;
        }
        break;
    case EV_ABS:
        switch (ev.code) {
        case ABS_X: x_ = ev.value, changed_ = abs_moved_ = true; break;
        case ABS_Y: y_ = ev.value, changed_ = abs_moved_ = true; break;
        case ABS_MT_SLOT: slot_ = ev.value, mt_ = true; break;
        case ABS_MT_POSITION_X:
            mt_ = true;
            // Another finger's position is not kept, but it has still switched the decoder to slot
            // 0's fields.
            if (slot_ == 0)
                mt_x_ = ev.value, changed_ = mt_moved_ = true;
            break;
        case ABS_MT_POSITION_Y:
            mt_ = true;
            if (slot_ == 0)
                mt_y_ = ev.value, changed_ = mt_moved_ = true;
            break;
        }
        break;
    case EV_SYN:
        if (ev.code == SYN_REPORT && changed_)
            report(out);
        break;
    }
}

void EvdevDecoder::seed(const EvdevState& st)
{
    touched_ = st.touched;
    x_ = st.x, y_ = st.y;
    slot_ = st.slot;
    if (st.has_slot0) {
        mt_ = true;
        mt_x_ = st.slot0_x, mt_y_ = st.slot0_y;
    }
    dropping_ = changed_ = abs_moved_ = mt_moved_ = false;
    has_last_ = true;
    last_ = {touched_, mt_ ? mt_x_ : x_, mt_ ? mt_y_ : y_};
}
