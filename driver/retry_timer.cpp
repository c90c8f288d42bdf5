/*
 * Keeps one deadline, at_, set when the want begins, moved on by each try and cleared when the
 * want ends.
 */
#include "retry_timer.h"

#include <algorithm>

bool RetryTimer::due(bool wanted, int64_t now_ms)
{
    if (!wanted) {
        at_.reset();
        return false;
    }
    if (!at_) {
        at_ = now_ms + period_ms_;
        return false;
    }
    if (now_ms < *at_)
        return false;
    // Counted from now, so a late turn causes no burst: with a period of 1000, a deadline of 6000
    // met at 6200 moves to 7200.
    at_ = now_ms + period_ms_;
    return true;
}

int RetryTimer::timeout_ms(int64_t now_ms) const
{
    if (!at_)
        return -1;
    // a clock that went back (none does) still wakes within a period
    return static_cast<int>(std::clamp<int64_t>(*at_ - now_ms, 0, period_ms_));
}

int earlier_timeout(int a, int b)
{
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}
