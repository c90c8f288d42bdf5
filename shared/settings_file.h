// The settings file: its load, its save and its update under one hold of
// its lock, on the fixed path or on one of the caller's choosing. Pure: no
// X here.
#pragma once

#include "safe_file.h"
#include "settings_record.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>

// The group the package gives the settings file. A settings file that a
// program of the system makes (a save or an update of a missing file) is
// made as the package makes it, whatever the umask: mode 0660, and this
// group where it exists and the program may give it. It appears whole or
// not at all: made without a name beside it, then linked into place.
inline constexpr const char* SETTINGS_GROUP = "velmorax";

// Reads the settings file into *data. A file that cannot be opened leaves
// *data unchanged; fields from the first number that does not parse onward
// keep their values. A file whose lock another keeps is read without it,
// and taken only when two reads in a row agree (else *data stays, and
// load_setting_from fails with ETIMEDOUT).
void load_setting(ConfigData* data);

// Writes all twenty fields to the settings file. Returns false when nothing
// could be written, with errno telling why; the old contents then stay.
bool save_setting(ConfigData data);

// The same two on a file of the caller's choosing. A path that is not a
// regular file (a FIFO, a directory, a device) is neither read nor written:
// false with errno EINVAL. At most SETTINGS_READ_MAX bytes are read.
bool load_setting_from(const char* path, ConfigData* data);
bool save_setting_to(const char* path, const ConfigData& data);

// load_setting_from that also tells how many fields the file gave, from the
// first on (CONFIG_FIELD_COUNT when it was read whole; 0 when not read).
bool load_setting_from(const char* path, ConfigData* data, int* fields);

// How much of the settings file a load reads: twenty numbers need at most
// 240 bytes, the rest is room for blanks a hand edit may leave. A longer
// file costs no more than this to read.
inline constexpr size_t SETTINGS_READ_MAX = 64 * 1024;

// Loads the settings file at path, lets change edit the record, and saves
// it, all under one exclusive hold of the file's lock, so that no update
// of another program of the system comes between the load and the save.
// change returns false to write nothing.
//
// The lock is waited for as long as another update may hold it (about 2 s
// at most); without it nothing is written (ETIMEDOUT). A missing file is
// created from DefaultConfigData with change applied; a file that could not
// be written whole, or whose change declined, is then removed again. A file that does not hold all
// twenty numbers (caught empty or short, or broken) is read again for a
// short while; if it still does not, nothing is written (EBADMSG): a failed
// read never turns into a write of defaults. Returns false with errno set
// when nothing was written. On success *result, if given, holds the record
// as saved, or as read when change declined.
bool update_setting_at(const char* path, const std::function<bool(ConfigData&)>& change, ConfigData* result = nullptr);
bool update_setting(const std::function<bool(ConfigData&)>& change, ConfigData* result = nullptr);

// A clear text for an errno left by the settings calls: EBADMSG and EINVAL
// have meanings of their own here; anything else as strerror gives it.
const char* settings_error(int err);

// ---- shared with the keep-open reader and updater ------------------------

// Reads of a file that is not locked, at most, until two in a row agree.
inline constexpr int CONFIRM_READ_TRIES = 20;

// Reads at most SETTINGS_READ_MAX bytes of fd into *data; *count is the
// number of fields read. *size, if given, is the file's size when the read
// saw its end, else -1.
bool read_settings_fd(int fd, ConfigData* data, int* count, off_t* size = nullptr);

enum class Opened { file, created, failed };

// Opens the settings file at path for reading and writing, or makes it
// holding the defaults when it is missing, locked; a file that another
// process makes meanwhile is opened, never replaced.
Opened open_for_update(const char* path, int* fd);

// The update itself, on fd under its exclusive lock: reads the record
// (again for a while when it is caught short, letting go of the lock in
// between), lets change edit it and writes it back in place. created: fd
// is a file made just now with the defaults, locked since, which is
// removed again when the change is not written. The lock may be lost on a
// failure; it is taken again within lock_wait_us.
bool update_locked(int fd, const char* path, bool created, const std::function<bool(ConfigData&)>& change,
                   ConfigData* result, const rlim_t* size_limit = nullptr, long lock_wait_us = UPDATE_LOCK_WAIT_US);
