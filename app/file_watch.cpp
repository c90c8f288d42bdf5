#include "file_watch.h"

#include "clock.h"
#include "file_path.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

FileWatch::FileWatch(const char* path, bool enabled) : path_(path)
{
    if (!enabled)
        return;
    dir_ = directory_of(path_);
    name_ = name_of(path_);
    enabled_ = true;
    arm();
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
    if (fd_ < 0)
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);  // may fail for now: no instances left
    if (fd_ < 0)
        return;
    if (dir_wd_ < 0)
        dir_wd_ = inotify_add_watch(fd_, dir_.c_str(),
                                    IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR);
    int wd =
        inotify_add_watch(fd_, path_.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
    if (file_wd_ >= 0 && wd != file_wd_)
        inotify_rm_watch(fd_, file_wd_);  // the old inode is not ours any more
    file_wd_ = wd;
}

void FileWatch::wait(int timeout_ms, int stop_fd)
{
    int64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        int64_t left = deadline - monotonic_ms();
        if (left <= 0)
            break;
        pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        int n = poll(p, 2, static_cast<int>(left));
        if (n < 0 && errno != EINTR)
            break;
        if (p[1].revents)
            return;
        if (n > 0 && drain())
            return;
    }
    // Time-out: a missing watch may be possible again.
    replaced_ = true;
    if (file_wd_ < 0 || dir_wd_ < 0)
        arm();
}

void FileWatch::pause(int ms, int stop_fd)
{
    pollfd p{stop_fd, POLLIN, 0};
    poll(&p, 1, ms);
}

bool FileWatch::drain()
{
    alignas(inotify_event) char buf[4096];
    bool relevant = false;
    bool rearm = false;
    for (;;) {
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        // a read that left room for another event took all there were
        const bool all = size_t(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf;
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            p += sizeof(inotify_event) + ev->len;
            if (ev->mask & IN_Q_OVERFLOW) {
                relevant = rearm = true;
            } else if (ev->wd == file_wd_) {
                relevant = true;
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                    rearm = true;
            } else if (ev->wd == dir_wd_) {
                if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    if (ev->mask & IN_IGNORED)
                        dir_wd_ = -1;
                    relevant = rearm = true;
                } else if (ev->len > 0 && name_ == ev->name) {
                    relevant = rearm = true;
                }
            }
        }
        if (all)
            break;
    }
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
