// X errors: the one handler of the guards and the ignored connections.
#include "xerror.h"

#include <mutex>
#include <vector>

namespace {

// A connection whose errors are dropped: under a guard (which counts them)
// or ignored (counter null).
struct Claim {
    Display* dpy;
    unsigned long* errors;
};

std::mutex claims_mutex;
std::vector<Claim> claims;  // in the order they came
// The handler catch_window_errors stands in front of. Kept once the last
// claim is gone: a toolkit that saved ours may put it back later.
XErrorHandler passed_on = nullptr;

void claim(Display* dpy, unsigned long* errors)
{
    std::lock_guard<std::mutex> lock(claims_mutex);
    if (claims.empty()) {
        XErrorHandler before = XSetErrorHandler(catch_window_errors);
        if (before != catch_window_errors)
            passed_on = before;
    }
    claims.push_back({dpy, errors});
}

void release(Display* dpy, unsigned long* errors)
{
    std::lock_guard<std::mutex> lock(claims_mutex);
    for (auto it = claims.rbegin(); it != claims.rend(); ++it)
        if (it->dpy == dpy && it->errors == errors) {
            claims.erase(std::next(it).base());
            break;
        }
    if (claims.empty())
        XSetErrorHandler(passed_on);
}

}  // namespace

int catch_window_errors(Display* dpy, XErrorEvent* ev)
{
    XErrorHandler next;
    {
        std::lock_guard<std::mutex> lock(claims_mutex);
        bool dropped = false;
        for (const Claim& c : claims)
            if (c.dpy == dpy) {
                dropped = true;
                if (c.errors)
                    ++*c.errors;
            }
        if (dropped)
            return 0;
        next = passed_on;
    }
    // outside the lock: that handler may end the process, or make requests
    return next ? next(dpy, ev) : 0;
}

XErrorGuard::XErrorGuard(Display* dpy) : dpy_(dpy)
{
    claim(dpy_, &errors_);
}

XErrorGuard::~XErrorGuard()
{
    XSync(dpy_, False);
    release(dpy_, &errors_);
}

bool XErrorGuard::failed()
{
    XSync(dpy_, False);
    std::lock_guard<std::mutex> lock(claims_mutex);
    return errors_ != 0;
}

void ignore_x_errors(Display* dpy)
{
    claim(dpy, nullptr);
}

void stop_ignoring_x_errors(Display* dpy)
{
    release(dpy, nullptr);
}
