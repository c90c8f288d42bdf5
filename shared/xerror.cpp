// X errors: the handler of the guard.
#include "xerror.h"

#include <atomic>

namespace {
std::atomic<unsigned long> window_errors{0};
}  // namespace

int catch_window_errors(Display*, XErrorEvent*)
{
    window_errors.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

unsigned long window_errors_caught()
{
    return window_errors.load(std::memory_order_relaxed);
}
