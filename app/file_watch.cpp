#include "file_watch.h"

#include "clock.h"
#include "file_path.h"
#include "name_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

FileWatch::FileWatch(const char* path, bool enabled) : path_(path)
{
    if (!enabled) {
        seen_ = stamp();
        return;
    }
    dir_ = directory_of(path_);
    name_ = name_of(path_);
    enabled_ = true;
    arm();
    if (!watching())
        seen_ = stamp();
}

FileWatch::~FileWatch()
{
    if (fd_ >= 0)
        close(fd_);
}

void FileWatch::arm()
{
    if (!enabled_)
        return;
    if (fd_ < 0) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        instance_error_ = fd_ < 0 ? errno : 0;  // EMFILE: none left for now
    }
    if (fd_ < 0)
        return;
    // Both again each time: a directory moved away takes its watch along.
    dir_wd_ = watch_name(
        fd_, dir_.c_str(),
        IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR, dir_wd_);
    file_wd_ = watch_name(fd_, path_.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF,
                          file_wd_);
}

void FileWatch::wait(int stop_fd)
{
    while (watching()) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        int n = poll(p, 2, -1);
        if (n < 0 && errno != EINTR)
            break;  // the status poll below still follows the file
        if (p[1].revents)
            return;
        if (n > 0 && drain())
            return;
    }
    poll_status(stop_fd);
}

FileWatch::Stamp FileWatch::stamp() const
{
    struct stat st;
    if (stat(path_.c_str(), &st) != 0)
        return {};
    return {true,
            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
            st.st_size,
            st.st_dev,
            st.st_ino};
}

namespace {

int64_t coarse_realtime_ns()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

void FileWatch::poll_status(int stop_fd)
{
    for (;;) {
        // A gesture's states come tens of ms apart: closer checks while
        // one may go on, so that a double tap is not lost.
        const bool lively = monotonic_ms() - last_change_ms_ < lively_ms;
        pollfd p{stop_fd, POLLIN, 0};
        if (poll(&p, 1, lively ? lively_poll_ms : poll_ms) > 0)
            return;
        if (enabled_ && monotonic_ms() >= next_arm_ms_) {
            next_arm_ms_ = monotonic_ms() + 1000;
            arm();
            if (watching()) {
                replaced_ = true;  // whatever happened before the watch
                return;
            }
        }
        // File times are taken from this clock: a change time not before
        // its present tick may be shared by a write still to come.
        const int64_t tick = coarse_realtime_ns();
        Stamp now = stamp();
        const bool changed = !(now == seen_);
        if (changed || recheck_) {
            recheck_ = now.exists && now.ctime_ns >= tick;
            if (changed)
                last_change_ms_ = monotonic_ms();
            seen_ = now;
            replaced_ = true;
            return;
        }
    }
}

void FileWatch::pause(int ms, int stop_fd)
{
    pollfd p{stop_fd, POLLIN, 0};
    poll(&p, 1, ms);
}

bool FileWatch::drain()
{
    bool relevant = false;
    bool rearm = false;
    read_name_events(fd_, [&](const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            relevant = rearm = true;
        } else if (ev.wd == file_wd_) {
            relevant = true;
            // IN_ATTRIB: also the link count of a file that a rename
            // replaced, which only the directory's watch sees otherwise
            if (ev.mask & (IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                rearm = true;
        } else if (ev.wd == dir_wd_) {
            if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                if (ev.mask & IN_IGNORED)
                    dir_wd_ = -1;
                relevant = rearm = true;
            } else if (ev.len > 0 && name_ == ev.name) {
                relevant = rearm = true;
            }
        }
    });
    if (rearm) {
        replaced_ = true;
        arm();
    }
    return relevant;
}

bool FileWatch::take_replaced()
{
    bool r = replaced_;
    replaced_ = false;
    return r;
}
