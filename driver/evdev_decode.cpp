#include "evdev_decode.h"

std::optional<RawSample> EvdevDecoder::report()
{
    changed_ = false;
    RawSample s{touched_, mt_ ? mt_x_ : x_, mt_ ? mt_y_ : y_};
    if (last_ && *last_ == s)
        return std::nullopt;
    if (!s.touched && (!last_ || !last_->touched))
        return last_ = s, std::nullopt;  // a lift of nothing
    last_ = s;
    return s;
}

std::optional<RawSample> EvdevDecoder::feed(const input_event& ev)
{
    if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
        dropping_ = true;
        return std::nullopt;
    }
    if (dropping_) {
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
            dropping_ = false;
            resync_ = true;
        }
        return std::nullopt;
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
        case ABS_X: x_ = ev.value, changed_ = true; break;
        case ABS_Y: y_ = ev.value, changed_ = true; break;
        case ABS_MT_SLOT: slot_ = ev.value, mt_ = true; break;
        case ABS_MT_POSITION_X:
            mt_ = true;
            if (slot_ == 0)
                mt_x_ = ev.value, changed_ = true;
            break;
        case ABS_MT_POSITION_Y:
            mt_ = true;
            if (slot_ == 0)
                mt_y_ = ev.value, changed_ = true;
            break;
        }
        break;
    case EV_SYN:
        if (ev.code == SYN_REPORT && changed_)
            return report();
        break;
    }
    return std::nullopt;
}

std::optional<RawSample> EvdevDecoder::resync(const EvdevState& st)
{
    resync_ = false;
    touched_ = st.touched;
    x_ = st.x, y_ = st.y;
    slot_ = st.slot;
    if (st.has_slot0) {
        mt_ = true;
        mt_x_ = st.slot0_x, mt_y_ = st.slot0_y;
    }
    return report();
}
