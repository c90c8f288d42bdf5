#include "grab_policy.h"

Delivery GrabPolicy::deliver(const RawSample& s)
{
    if (s.touched && !down_) {
        down_ = true;
        // Ungrabbed in grab mode (the grab failed): this driver still moves
        // the pointer, as the only one that acts on the touch by intent.
        current_ = grabbed_ || mode_ == InputMode::grab ? Delivery::full : Delivery::file_only;
    }
    Delivery d = foreign_ ? Delivery::file_only : current_;
    if (!s.touched) {
        down_ = false;
        foreign_ = false;
    }
    return d;
}
