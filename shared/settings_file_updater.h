// An updater that keeps the settings file open, for a caller that updates
// it again and again (the touch driver, at every touch): an update is a
// lock, a read, a write and an unlock of one descriptor, not an open, stats,
// a lock, a read, a write and a close.
#pragma once

#include "safe_file.h"
#include "settings_record.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>

class SettingsFileUpdater {
public:
    explicit SettingsFileUpdater(std::string path);
    ~SettingsFileUpdater();
    SettingsFileUpdater(const SettingsFileUpdater&) = delete;
    SettingsFileUpdater& operator=(const SettingsFileUpdater&) = delete;

    // update_setting_at on the file the path names, with all its promises
    // (the lock, a missing file made, a file not read whole never written,
    // false with errno when nothing was written), but for one: the
    // process's file size limit is looked up when the file is opened, not
    // at each update (a limit lowered from outside meanwhile is not seen).
    // The descriptor stays open between updates, so the file may have been
    // replaced, moved or removed under it since the last one: after taking
    // the lock, the updater makes sure that the path still names its file
    // (one stat) and opens the path again when not. A caller that watches
    // the path itself passes settle instead: it runs under the lock once
    // the file is written, and says whether the path may name another file
    // now (the caller's own watch saw it replaced); the update is then made
    // again on the file the path names now, so change must give the same
    // result twice.
    // lock_wait_us: how long to wait for the lock, at most, each time the
    // update takes it; a caller that must not be held up passes less, and
    // gets false with errno ETIMEDOUT while another holds it.
    static constexpr long LOCK_WAIT_US = UPDATE_LOCK_WAIT_US;
    bool update(const std::function<bool(ConfigData&)>& change, ConfigData* result,
                const std::function<bool()>& settle = {}, long lock_wait_us = LOCK_WAIT_US);

    // The path may name another file now: the next update opens it again.
    void reopen();

    bool is_open() const { return fd_ >= 0; }

private:
    bool names_this_file() const;

    std::string path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    rlim_t size_limit_ = RLIM_INFINITY;
};
