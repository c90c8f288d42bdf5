// The driver's follow-up of its files: inotify watches of the settings
// file, of the X server configuration and of the touch map beside the
// settings file, and the touches' reports, written through a descriptor
// kept open, or kept while the settings file's lock keeps them out.
//
// The driver's own writes must not wake it to read back what the update
// has just returned, but every other writer's change must: the events
// queued by the end of a write, while the lock is still held, are of this
// write or of changes before the lock that the update has read, and are
// taken then (settling). One reading of the queue cannot tell an event of
// ours from another's, since inotify merges identical events that are not
// read yet.
#pragma once

#include "emulation.h"
#include "once_message.h"
#include "settings_file_updater.h"

#include <optional>
#include <string>

// What the file watches have seen.
struct FileEvents {
    bool settings = false;           // the settings file changed
    bool settings_replaced = false;  // its name may point at another file now
    bool xconfig = false;            // the X server configuration changed
    bool settings_closed = false;    // a reader closed it: its lock is gone
    bool map = false;                // the touch map beside the settings file changed
    bool any() const { return settings || settings_replaced || xconfig || map || settings_closed; }
};

class FileFollowUp {
public:
    FileFollowUp(std::string settings, std::string xconfig, std::string map);
    FileFollowUp(const FileFollowUp&) = delete;
    FileFollowUp& operator=(const FileFollowUp&) = delete;

    // Watches the settings file and the touch map, and with xconfig the X
    // server configuration too. Without inotify (said on standard error)
    // nothing is followed.
    void watch(bool xconfig);
    // The inotify descriptor (-1: none).
    int fd() const { return fd_; }
    // Reads every queued event.
    FileEvents take();
    // What a write's settling saw and left for the loop; cleared.
    FileEvents take_deferred();
    bool deferred_any() const { return deferred_.any(); }
    // The settings file's name may point at another file now: the reports
    // and the watch go to the file it names.
    void follow_replaced();

    // A touch's report, after those the lock kept out. With one kept, the
    // lock was busy a moment ago: this one only tries, without a wait.
    // settings gets the file as it is after the write, or what it is about
    // to get when the report is kept.
    void write(const FileUpdate& u, ConfigData& settings);
    // The kept reports, once the lock may be free.
    void retry(ConfigData& settings, long wait_us = 0);
    // Keeps u for the next write, after those kept already.
    void keep(const FileUpdate& u) { unwritten_ = unwritten_ ? merged(*unwritten_, u) : u; }
    // The reports the lock kept out, as one.
    const std::optional<FileUpdate>& unwritten() const { return unwritten_; }

private:
    void store(const FileUpdate& u, long wait_us, ConfigData& settings);
    bool settle();
    void watch_settings_file();

    std::string settings_, xconfig_;
    std::string settings_name_, xconfig_name_, map_name_;  // in their directories
    SettingsFileUpdater updater_;
    int fd_ = -1;
    int settings_dir_wd_ = -1, settings_file_wd_ = -1, xconfig_wd_ = -1;
    FileEvents deferred_;                  // seen while settling, for the loop to act on
    std::optional<FileUpdate> unwritten_;  // the reports the lock kept out, as one
    OnceMessage write_failed_, locked_out_;
};
