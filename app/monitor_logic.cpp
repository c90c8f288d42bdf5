/*
 * A window of four touch samples slides by one whenever x, y or down_up changes, and the tone and
 * the double-tap replay are judged on it. The caller owns the window: it seeds it with
 * start_history, then hands the same one to monitor_cycle each time. Entry 3 is both the newest
 * sample and the reference for the next change test.
 */
#include "monitor_logic.h"

#include <algorithm>

TouchHistory initial_history()
{
    TouchHistory h{};
    h.x[0] = h.y[0] = h.down_up[0] = h.button[0] = -1;
    h.time[0].tv_sec = -1;
    return h;
}

namespace {

// Entries 0 to 2 hold -1 (time -1 s): the newest sample pairs only with
// what follows.
void forget_older(TouchHistory& h)
{
    // A down_up of -1 is neither touch nor lift, so DoubleClick_test fails until three more
    // samples have pushed these entries out.
    for (int i = 0; i < 3; ++i) {
        h.x[i] = h.y[i] = h.down_up[i] = h.button[i] = -1;
        h.time[i].tv_sec = -1;
    }
}

}  // namespace

TouchHistory start_history(const ConfigData& first, timeval now)
{
    TouchHistory h{};
    forget_older(h);
    h.x[3] = first.x;
    h.y[3] = first.y;
    h.down_up[3] = first.down_up;
    h.button[3] = first.button;
    h.time[3] = now;
    return h;
}

int32_t Check_interval(timeval a, timeval b)
{
    if (b.tv_sec == a.tv_sec)
        return static_cast<int32_t>(b.tv_usec - a.tv_usec);
    // From 10 s 900000 us to 11 s 100000 us this gives 1000000 + 100000 - 900000 = 200000.
    if (b.tv_sec > a.tv_sec && b.tv_sec - 1 == a.tv_sec)
        return static_cast<int32_t>(1000000 + b.tv_usec - a.tv_usec);
    return 2000000;
}

int64_t Check_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    int64_t dx = static_cast<int64_t>(x1) - x2;
    int64_t dy = static_cast<int64_t>(y1) - y2;
    return std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
}

int DoubleClick_test(const int32_t x[4], const int32_t y[4], const int32_t down_up[4], const int32_t button[4],
                     const timeval time[4], const ConfigData& settings)
{
    if (button[0] != button[1] || button[1] != button[2] || button[2] != button[3])
        return 0;
    // 64-bit: a hand-edited speed must not overflow into a pass.
    if (Check_interval(time[0], time[3]) > static_cast<int64_t>(settings.DoubleClick_Speed) * 1000)
        return 0;
    // Movement while held is a sample too: touch, move, lift, touch reads 1, 1, 0, 1 and fails.
    if (down_up[0] != 1 || down_up[1] != 0 || down_up[2] != 1 || down_up[3] != 0)
        return 0;
    for (int i = 1; i < 4; ++i)
        if (Check_distance(x[0], y[0], x[i], y[i]) > settings.DoubleClick_Area)
            return 0;
    return 1;
}

bool replay_needed(const ConfigData& record, bool driver_beside)
{
    const bool taps_click = record.Button_Emulation == 1 || record.Button_Emulation == 2;
    return !driver_beside && !taps_click;
}

bool replayable_button(int32_t button)
{
    return button >= 1 && button <= 3;
}

CycleAction monitor_cycle(TouchHistory& h, const ConfigData& rec, timeval now)
{
    CycleAction act;
    // The button is not compared: a record that differs only there takes no sample, and entry 3
    // keeps the old button.
    if (rec.x == h.x[3] && rec.y == h.y[3] && rec.down_up == h.down_up[3])
        return act;

    // Upwards, so that each entry is copied before it is overwritten.
    for (int i = 0; i < 3; ++i) {
        h.x[i] = h.x[i + 1];
        h.y[i] = h.y[i + 1];
        h.down_up[i] = h.down_up[i + 1];
        h.button[i] = h.button[i + 1];
        h.time[i] = h.time[i + 1];
    }
    h.x[3] = rec.x;
    h.y[3] = rec.y;
    h.down_up[3] = rec.down_up;
    h.button[3] = rec.button;
    h.time[3] = now;
    act.sample = true;

    // The lift sounds, not the touch; read again unchanged, it has already returned above.
    act.tone = rec.down_up == 0 && rec.Calibration_Mode == 0 && rec.x != -1 && rec.y != -1 && rec.Sound == 1;

    // The test demands one button throughout, so checking entry 0 covers all four.
    if (replayable_button(h.button[0]) && DoubleClick_test(h.x, h.y, h.down_up, h.button, h.time, rec)) {
        act.replay = true;
        act.x = h.x[0];
        act.y = h.y[0];
        act.button = h.button[0];
        // entry 3 stays: the next change test compares against it
        forget_older(h);
    }
    return act;
}

int32_t bell_value(int32_t v)
{
    return std::clamp<int32_t>(v, -1, 32767);
}

PointerChange pointer_change(bool hidden, const ConfigData& rec)
{
    bool want = rec.Hide_Pointer == 1;
    // The caller must update hidden after acting, or the next cycle gets the same change again.
    if (want == hidden)
        return PointerChange::none;
    return want ? PointerChange::hide : PointerChange::show;
}
