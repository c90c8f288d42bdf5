// A message of the driver's that is said once, on standard error, until it
// is told that what it said holds no more.
#pragma once

#include <cstdio>

struct OnceMessage {
    bool said = false;
    template <class... A> void say(const char* fmt, A... args)
    {
        if (said)
            return;
        said = true;
        fprintf(stderr, fmt, args...);
    }
    void clear() { said = false; }
};
