// Context switches, voluntary and not, from a /proc status file: each is a
// wake-up, which the benchmarks count for their idle goals.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

inline long context_switches_in(const std::string& status_path)
{
    std::ifstream f(status_path);
    std::string line;
    long n = 0;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += atol(line.c_str() + line.find(':') + 1);
    return n;
}
