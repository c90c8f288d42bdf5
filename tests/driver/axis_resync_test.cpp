// The events that bring a device's other readers its axis values after a
// grab, put through the kernel's filter of absolute values as it stands
// after the grabbed touch (drivers/input/input.c): what passes must leave a
// reader with the kernel's values, on the right slots.
#include "axis_resync.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The kernel's filter and a reader behind it that missed everything since
// it saw slot reader_slot.
struct KernelAndReader {
    std::map<int, int32_t> abs;                      // ABS_X, ABS_Y
    std::map<std::pair<int, int>, int32_t> mt;       // (slot, code)
    int slot = 0, flushed_slot = 0;                  // staged, and as the readers had it last
    int reader_slot = 0;                             // the reader's idea of the slot
    std::map<std::pair<int, int>, int32_t> seen_mt;  // what the reader got
    std::map<int, int32_t> seen_abs;
    std::map<int, int32_t> fuzz;

    static int32_t defuzz(int32_t v, int32_t old, int32_t f)
    {
        if (f) {
            if (v > old - f / 2 && v < old + f / 2)
                return old;
            if (v > old - f && v < old + f)
                return (old * 3 + v) / 4;
            if (v > old - f * 2 && v < old + f * 2)
                return (old + v) / 2;
        }
        return v;
    }
    void feed(const input_event& e)
    {
        if (e.type != EV_ABS)
            return;
        if (e.code == ABS_MT_SLOT) {
            slot = e.value;
            return;
        }
        const bool is_mt = e.code == ABS_MT_POSITION_X || e.code == ABS_MT_POSITION_Y;
        int32_t& old = is_mt ? mt[{slot, e.code}] : abs[e.code];
        const int32_t v = defuzz(e.value, old, fuzz[e.code]);
        if (v == old)
            return;
        old = v;
        if (is_mt && slot != flushed_slot)
            flushed_slot = reader_slot = slot;
        if (is_mt)
            seen_mt[{reader_slot, e.code}] = v;
        else
            seen_abs[e.code] = v;
    }
};

TEST(AxisResync, TheReaderEndsWithTheKernelsValuesOnEverySlot)
{
    struct Case {
        const char* what;
        int32_t fuzz, max;
        int slots, current, reader_slot;
    };
    const Case cases[] = {
        {"single touch, no fuzz", 0, 4095, 0, 0, 0},
        {"values at the top of the range, with fuzz", 8, 4095, 0, 0, 0},
        {"slots, the reader one slot behind", 4, 4095, 4, 1, 3},
        {"one slot", 0, 4095, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceAxesNow now;
        KernelAndReader k;
        auto axis = [&](int32_t v) { return AxisNow{v, 0, c.max, c.fuzz}; };
        now.x = axis(c.max), now.y = axis(1234);
        k.abs[ABS_X] = c.max, k.abs[ABS_Y] = 1234;
        for (int s = 0; s < c.slots; ++s) {
            now.slot_x.push_back(axis(c.max - s));
            now.slot_y.push_back(axis(100 * s));
            k.mt[{s, ABS_MT_POSITION_X}] = c.max - s;
            k.mt[{s, ABS_MT_POSITION_Y}] = 100 * s;
        }
        now.slot = k.slot = k.flushed_slot = c.current;
        k.reader_slot = c.reader_slot;
        for (int code : {ABS_X, ABS_Y, ABS_MT_POSITION_X, ABS_MT_POSITION_Y})
            k.fuzz[code] = c.fuzz;
        const std::vector<input_event> events = resync_events(now);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().type, EV_SYN);
        for (const input_event& e : events) {
            if (e.type == EV_ABS && e.code != ABS_MT_SLOT) {
                EXPECT_GE(e.value, 0);
                EXPECT_LE(e.value, c.max);
            }
            k.feed(e);
        }
        EXPECT_EQ(k.seen_abs[ABS_X], c.max);
        EXPECT_EQ(k.seen_abs[ABS_Y], 1234);
        for (int s = 0; s < c.slots; ++s) {
            EXPECT_EQ(k.seen_mt[std::make_pair(s, int(ABS_MT_POSITION_X))], c.max - s) << s;
            EXPECT_EQ(k.seen_mt[std::make_pair(s, int(ABS_MT_POSITION_Y))], 100 * s) << s;
        }
        EXPECT_EQ(k.flushed_slot, c.current);
        EXPECT_EQ(k.reader_slot, c.current);
    }
}

}  // namespace
