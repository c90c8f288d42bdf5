// Who acts on a kernel device's touches, and when the driver may grab it.
#include "grab_policy.h"

#include <gtest/gtest.h>

namespace {

constexpr RawSample down{true, 10, 10};
constexpr RawSample lift{false, 10, 10};

TEST(GrabPolicy, ATouchInProgressAtOpenIsOnlyReportedAndTheGrabWaitsForItsLift)
{
    for (InputMode mode : {InputMode::grab, InputMode::beside}) {
        GrabPolicy p(mode, true);
        EXPECT_FALSE(p.between_touches());
        EXPECT_EQ(p.deliver(down), Delivery::file_only);
        EXPECT_EQ(p.deliver(lift), Delivery::file_only);
        EXPECT_TRUE(p.between_touches());
    }
}

TEST(GrabPolicy, WhatEachTouchGetsByModeAndGrab)
{
    struct Case {
        InputMode mode;
        bool grabbed;
        bool own_next;
        bool want_grab;
        Delivery delivery;
    };
    const Case cases[] = {
        {InputMode::grab, true, false, true, Delivery::full},
        {InputMode::grab, false, false, true, Delivery::full},  // the grab failed: still this driver's
        {InputMode::beside, false, false, false, Delivery::file_only},
        {InputMode::beside, false, true, true, Delivery::file_only},  // the grab for it failed
        {InputMode::beside, true, true, true, Delivery::full},        // the right button's touch
    };
    for (const Case& c : cases) {
        GrabPolicy p(c.mode, false);
        p.set_grabbed(c.grabbed);
        EXPECT_EQ(p.want_grab(c.own_next), c.want_grab);
        EXPECT_TRUE(p.between_touches());
        EXPECT_EQ(p.deliver(down), c.delivery);
        EXPECT_FALSE(p.between_touches());
        // a grab that comes in the middle of a touch changes nothing for it
        p.set_grabbed(!c.grabbed);
        EXPECT_EQ(p.deliver(down), c.delivery);
        EXPECT_EQ(p.deliver(lift), c.delivery);
        EXPECT_TRUE(p.between_touches());
    }
}

}  // namespace
