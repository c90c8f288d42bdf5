// A reader that keeps the settings file open, for a caller that reads it
// again and again (the touch monitor): a load is a lock and a pread, not
// an open, a lock, a read and a close.
#pragma once

#include "settings_record.h"

#include <string>

// Reads the file at one path like load_setting_from: the shared lock of
// the library's writers, at most SETTINGS_READ_MAX bytes, fields that do
// not parse keep their values, a path that is not a regular file is not
// read. The descriptor stays open between loads; it follows the inode, so
// when the name may point at another file now (replaced, removed,
// created), the caller says so with reopen(). One thread at a time.
class SettingsFileReader {
public:
    explicit SettingsFileReader(std::string path);
    ~SettingsFileReader();
    SettingsFileReader(const SettingsFileReader&) = delete;
    SettingsFileReader& operator=(const SettingsFileReader&) = delete;

    // Opens the file if it is not open, and takes the shared lock. A lock
    // held by a writer is waited for at most about 2 ms, without the timer
    // slack's oversleeping; after that the read goes ahead without it.
    // False when the file cannot be opened (then read() fails too).
    bool hold();

    // Opens the file if it is not open, without the lock: for a read that
    // confirms itself. False when the file cannot be opened.
    bool open();

    // hold without any wait: a lock that a writer holds is left to it, and
    // the read goes ahead without it. For a caller that is woken by the
    // writer's own change events and so reads again once the save is done.
    bool try_hold();

    // Reads the record into *data under the hold. With confirm, a read
    // that changes *data is read again until two reads in a row agree (a
    // few tries at most), against a writer outside the lock that rewrites
    // the file in place; reads that never agree leave *data as it was.
    // True if the file could be read.
    bool read(ConfigData* data, bool confirm);

    // Lets go of the lock; the file stays open.
    void release();

    // hold, read, release.
    bool load(ConfigData* data, bool confirm);

    // Closes the file; the next hold opens the path again.
    void reopen();

    bool is_open() const { return fd_ >= 0; }
    // True while hold or try_hold has the lock.
    bool locked() const { return locked_; }

private:
    std::string path_;
    int fd_ = -1;
    bool locked_ = false;
};
