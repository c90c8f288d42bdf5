// What the touch monitor decides in one cycle, as plain functions over plain
// data: no display, no file, no clock. The thread around it loads the record,
// reads the clock and carries out the decision.
#pragma once

#include "settings_record.h"

#include <sys/time.h>

#include <cstdint>

// The last four touch samples, entry 0 the oldest and entry 3 the newest.
struct TouchHistory {
    int32_t x[4];
    int32_t y[4];
    int32_t down_up[4];
    int32_t button[4];
    timeval time[4];
};

// Entry 0 holds -1 (time -1 s), entries 1 to 3 hold zero: before the first
// sample, entry 3 stands for x 0, y 0, down_up 0, button 0.
TouchHistory initial_history();

// The history of a monitor that has just read its first state, first, at
// now: that state is where the history starts, in entry 3, and it is no
// sample: no tone (the lift with a position that the driver leaves after
// every touch is what a start-up finds), nothing to replay. Entries 0 to 2
// hold -1 (time -1 s), as after a replay, so that it pairs only with what
// follows.
TouchHistory start_history(const ConfigData& first, timeval now);

// Microseconds from a to b: the difference within one second, 1,000,000 plus
// the difference of the microseconds across one second boundary, and
// 2,000,000 for anything further apart or for b earlier than a's second.
int32_t Check_interval(timeval a, timeval b);

// The larger of |x1 - x2| and |y1 - y2| (Chebyshev distance), computed
// wide enough that no pair of 32-bit positions overflows.
int64_t Check_distance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// 1 when the four samples are touch, lift, touch, lift with one button,
// at most DoubleClick_Speed ms from the first to the fourth and each at most
// DoubleClick_Area from the first; else 0. Both limits are inclusive.
int DoubleClick_test(const int32_t x[4], const int32_t y[4], const int32_t down_up[4], const int32_t button[4],
                     const timeval time[4], const ConfigData& settings);

// True for the buttons a double tap may be replayed with: 1 to 3. The live
// state comes from a file that every member of its group may write; a
// crafted button would otherwise click any button (scroll wheels, extra
// buttons) in every session that runs the applet.
bool replayable_button(int32_t button);

// Whether a double tap that monitor_cycle found is replayed: only where its
// taps clicked nothing themselves, so that the application gets one double
// click. Beside the X server's own driver (driver_beside: the touch driver
// publishes the device it reads beside it) that driver clicked each tap;
// otherwise the touch driver did, by "Click On Touch" or "Click On
// Release", its second tap at the first one's point.
bool replay_needed(const ConfigData& record, bool driver_beside);

// What one cycle asks of the thread.
struct CycleAction {
    bool sample = false;  // x, y or down_up changed: a sample was taken
    bool tone = false;    // ring the touch tone (before any replay)
    bool replay = false;  // replay a double-click at (x, y) with button
    int32_t x = 0;
    int32_t y = 0;
    int32_t button = 0;
};

// One cycle on the freshly loaded record at time now: the change test, the
// shift, the tone rule, the double-tap test and, after a double tap of a
// replayable button, the clearing of entries 0 to 2. A double tap of any
// other button replays nothing and clears nothing. history is updated in
// place.
CycleAction monitor_cycle(TouchHistory& history, const ConfigData& record, timeval now);

// What the monitor does with the pointer after a cycle: it hides the
// pointer over every window while Hide_Pointer is exactly 1 and shows it
// again when the setting becomes anything else.
enum class PointerChange { none, hide, show };

// The change that makes the pointer follow rec.Hide_Pointer, given whether
// the monitor holds it hidden now.
PointerChange pointer_change(bool hidden, const ConfigData& rec);

// A bell pitch or duration from the settings file, brought into what the
// X protocol accepts: -1 (the server's default) up to 32767. Anything else
// would be a BadValue error.
int32_t bell_value(int32_t v);
