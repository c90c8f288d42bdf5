// The monitor's sleep between touch states: inotify on the settings file and
// on its directory, so that a file that is created, replaced or moved into
// place is seen too.
#pragma once

#include <string>

class FileWatch {
public:
    // enabled false: watch nothing (the caller polls).
    FileWatch(const char* path, bool enabled);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // True while at least one watch is in place, so that a change is seen.
    bool watching() const { return fd_ >= 0 && (dir_wd_ >= 0 || file_wd_ >= 0); }

    // (Re)places both watches. The file's watch follows its inode, so it is
    // moved to whatever file now has the name.
    void arm();

    // Waits until the file may have changed, at most timeout_ms, or until
    // stop_fd (if >= 0) becomes readable. Events are drained before the
    // caller reads the file, so a write that lands after the drain wakes
    // the next wait. A time-out counts as a replacement: whatever the
    // watch may have missed, the next read opens the name again.
    void wait(int timeout_ms, int stop_fd);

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

private:
    std::string path_, dir_, name_;
    bool enabled_ = false;
    bool replaced_ = false;
    int fd_ = -1;
    int dir_wd_ = -1;
    int file_wd_ = -1;
};
