// The keep-open reader of the settings file: one descriptor, locked and
// read again at each load.
#include "settings_file_reader.h"

#include "safe_file.h"
#include "settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

SettingsFileReader::SettingsFileReader(std::string path) : path_(std::move(path)) {}

SettingsFileReader::~SettingsFileReader()
{
    reopen();
}

bool SettingsFileReader::hold()
{
    if (!open())
        return false;
    if (!locked_)
        locked_ = wait_for_lock(fd_, LOCK_SH, READ_LOCK_WAIT_US);
    return true;  // with or without the lock, as load_setting_from
}

bool SettingsFileReader::open()
{
    if (fd_ < 0)
        fd_ = open_regular_file(path_.c_str(), O_RDONLY);
    return fd_ >= 0;
}

bool SettingsFileReader::try_hold()
{
    if (!open())
        return false;
    if (!locked_)
        locked_ = wait_for_lock(fd_, LOCK_SH, 0);
    return true;
}

bool SettingsFileReader::read(ConfigData* data, bool confirm)
{
    if (fd_ < 0)
        return false;
    int count = 0;
    ConfigData fresh = *data;
    bool ok = read_settings_fd(fd_, &fresh, &count);
    bool agreed = !confirm || std::memcmp(&fresh, data, sizeof fresh) == 0;
    for (int tries = 1; ok && !agreed && tries < CONFIRM_READ_TRIES; ++tries) {
        // fields the next read misses keep their old values, as in one read
        ConfigData again = *data;
        const int count_before = count;
        ok = read_settings_fd(fd_, &again, &count);
        // a read cut short may have met the file's end before a growing
        // write moved it, halfway through a number
        agreed = count == CONFIG_FIELD_COUNT && count_before == CONFIG_FIELD_COUNT &&
                 std::memcmp(&again, &fresh, sizeof again) == 0;
        fresh = again;
    }
    // What parsed before a failing read counts, as in load_setting_from.
    // Reads that never agreed keep *data: a save is under way, and its own
    // change events bring the caller back once it is done.
    if (!ok || agreed)
        *data = fresh;
    if (!ok) {
        // A descriptor that fails (a file system gone away) is not tried
        // again: the next hold opens the path anew.
        int saved = errno;
        reopen();
        errno = saved;
    }
    return ok;
}

void SettingsFileReader::release()
{
    if (fd_ >= 0 && locked_)
        (void)::flock(fd_, LOCK_UN);
    locked_ = false;
}

bool SettingsFileReader::load(ConfigData* data, bool confirm)
{
    if (!hold())
        return false;
    bool ok = read(data, confirm);
    release();
    return ok;
}

void SettingsFileReader::reopen()
{
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with it
    fd_ = -1;
    locked_ = false;
}
