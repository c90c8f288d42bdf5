// Following a file by its name with inotify, for the monitor's file watch
// and the driver's file follow-up alike: a watch on the file that the name
// names now, moved when the name comes to name another, and the reading of
// every event queued.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>

// Places a watch with mask on what path names now, on the inotify
// descriptor fd, and removes old_wd (-1: none) when that is another watch:
// the old file is not the one the name names any more. Returns the watch,
// -1 when path names nothing that can be watched.
int watch_name(int fd, const char* path, uint32_t mask, int old_wd);

// Reads every event queued on the inotify descriptor fd (non-blocking) and
// hands each to on_event.
template <class F> void read_name_events(int fd, F&& on_event)
{
    alignas(inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            on_event(*ev);
        }
        // a read that left room for another event took all there were
        if (size_t(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf)
            break;
    }
}
