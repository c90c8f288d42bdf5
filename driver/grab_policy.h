// Who acts on the touches of a kernel input device: this driver alone
// (it grabs the device and moves the pointer through XTest), or the X
// server's own driver beside it (no grab; this driver only reports the
// touches in the settings file, and grabs for a single touch when that
// touch must be its own: an armed one-shot right button, a live
// calibration). A grab only ever starts or ends between touches, so that
// the X server never sees a press without its release. Pure code: the
// shell grabs and ungrabs as told and says how it went.
#pragma once

#include "protocol.h"

enum class InputMode {
    grab,    // this driver moves and clicks
    beside,  // the X server's driver moves and clicks
};

// What becomes of a sample.
enum class Delivery {
    full,       // the button emulation's pointer actions and file writes
    file_only,  // the file writes alone: the pointer is someone else's
};

class GrabPolicy {
public:
    // touched: the device's state at open. A touch in progress then is not
    // this driver's (an X server driver may hold its press): it is only
    // reported, and the grab waits for its lift.
    GrabPolicy(InputMode mode, bool touched) : mode_(mode), down_(touched), foreign_(touched) {}

    InputMode mode() const { return mode_; }
    // Whether the device is to be grabbed now. own_next: the next touch
    // must be this driver's (a one-shot right button armed, a calibration
    // running).
    bool want_grab(bool own_next) const { return mode_ == InputMode::grab || own_next; }
    // True when the shell may grab or ungrab now: no touch is down.
    bool between_touches() const { return !down_; }
    // The grab's state, as the shell has it.
    void set_grabbed(bool g) { grabbed_ = g; }

    // What to do with s. A touch's delivery is fixed when it begins.
    Delivery deliver(const RawSample& s);

private:
    InputMode mode_;
    bool down_;
    bool foreign_;
    bool grabbed_ = false;
    Delivery current_ = Delivery::file_only;
};
