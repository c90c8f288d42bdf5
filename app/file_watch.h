// The monitor's sleep between touch states: inotify on the settings file and
// on its directory, so that a file that is created, replaced or moved into
// place is seen too. Where nothing can be watched (no inotify instance
// left, no directory yet) it polls the file's status every 50 ms instead.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

class FileWatch {
public:
    // enabled false: watch nothing, only poll the file's status.
    FileWatch(const char* path, bool enabled);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // True while at least one watch is in place, so that a change is seen.
    bool watching() const { return fd_ >= 0 && (dir_wd_ >= 0 || file_wd_ >= 0); }

    // The errno of the last inotify instance that could not be had (EMFILE:
    // the user's instances are all taken), or 0.
    int instance_error() const { return instance_error_; }

    // (Re)places both watches. Each follows an inode, so it is moved to
    // whatever file or directory now has the name.
    void arm();

    // Waits until the file may have changed, or until stop_fd (if >= 0)
    // becomes readable. With a watch in place it waits for its events, with
    // no time-out: the watches see writes, replacements and removals.
    // Events are drained before the caller reads the file, so a write that
    // lands after the drain wakes the next wait. Without one it compares
    // the file's status every poll_ms and tries once a second to place the
    // watches again; a change found so counts as a replacement. For a
    // second after a change it checks every lively_poll_ms.
    void wait(int stop_fd);

    // Sleeps ms, or until stop_fd (if >= 0) becomes readable; changes to
    // the file meanwhile stay queued.
    static void pause(int ms, int stop_fd);

    // Reads all queued events; true if one of them may concern the file.
    // The monitor drains once more while it holds the file's lock, then
    // reads again: the events of the saves it has read (the write, the
    // cut, the close) are then behind it, and do not wake it a second time.
    bool drain();

    // True once if, since the last call, the name may have come to point at
    // another file (or none): created, replaced, moved, removed.
    bool take_replaced();

    static constexpr int poll_ms = 50;
    static constexpr int lively_poll_ms = 5;
    static constexpr int lively_ms = 1000;

private:
    // What a change of the file changes: its modification and change
    // times to the nanosecond, its size, and which file the name names.
    struct Stamp {
        bool exists = false;
        int64_t mtime_ns = 0, ctime_ns = 0;
        off_t size = 0;
        dev_t dev = 0;
        ino_t ino = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp() const;
    void poll_status(int stop_fd);

    std::string path_, dir_, name_;
    bool enabled_ = false;
    bool replaced_ = false;
    int fd_ = -1;
    int dir_wd_ = -1;
    int file_wd_ = -1;
    int instance_error_ = 0;
    int64_t next_arm_ms_ = 0;
    Stamp seen_;
    // The last change time found is in the file clock's present tick: the
    // next poll reads once more, as another write within that tick may
    // leave the status as it was.
    bool recheck_ = false;
    int64_t last_change_ms_ = -lively_ms;
};
