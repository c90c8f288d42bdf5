// A try again at a fixed period, kept by a deadline of its own: whatever
// else wakes the loop (a busy settings directory, the X server), a try
// that is due is made, and the loop's sleep ends when the next one is.
// Pure code over a monotonic time in milliseconds.
#pragma once

#include <cstdint>
#include <optional>

class RetryTimer {
public:
    explicit RetryTimer(int period_ms) : period_ms_(period_ms) {}

    // Called at every turn of the loop, with whether there is anything to
    // try again. True when a try is due now; the first comes a period after
    // the want began, the next a period after each try. Not wanted, the
    // timer stops.
    bool due(bool wanted, int64_t now_ms);

    // How long the loop may sleep before the next try (-1: none is due).
    int timeout_ms(int64_t now_ms) const;

private:
    int period_ms_;
    std::optional<int64_t> at_;  // of the next try
};

// The earlier of two epoll time-outs (-1: none).
int earlier_timeout(int a, int b);
