// The settings globals and the functions bound to files: the settings file
// and the X server configuration. The text itself is made and read in
// settings_text and xconfig_text.
#include "configure.h"
#include "i18n.h"

#include "safe_file.h"
#include "settings_file.h"
#include "settings_file_reader.h"
#include "settings_file_updater.h"
#include "settings_text.h"
#include "xconfig_text.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

const char* const BaudList[4] = {"2400", "9600", "14400", "19200"};
char App_Path[200] = "";

ConfigData MainConfigData = DefaultConfigData;
ConfigData TempConfigData = {};
PortConfigData MainPortConfigData = {};
PortConfigData TempPortConfigData = {};

// ---- keep-open reader ----------------------------------------------------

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

// ---- keep-open updater ---------------------------------------------------

SettingsFileUpdater::SettingsFileUpdater(std::string path) : path_(std::move(path)) {}

SettingsFileUpdater::~SettingsFileUpdater()
{
    reopen();
}

void SettingsFileUpdater::reopen()
{
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with it
    fd_ = -1;
}

bool SettingsFileUpdater::names_this_file() const
{
    struct stat st;
    return ::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

bool SettingsFileUpdater::update(const std::function<bool(ConfigData&)>& change, ConfigData* result,
                                 const std::function<bool()>& settle, long lock_wait_us)
{
    // A path replaced again and again while we update is given up on after
    // a few rounds; each round that found it replaced wrote nothing that
    // counts.
    for (int round = 0; round < 4; ++round) {
        bool created = false;
        if (fd_ < 0) {
            const Opened opened = open_for_update(path_.c_str(), &fd_);
            if (opened == Opened::failed)
                return false;
            created = opened == Opened::created;
            struct stat st;
            if (::fstat(fd_, &st) != 0) {
                int saved = errno;
                reopen();
                errno = saved;
                return false;
            }
            dev_ = st.st_dev;
            ino_ = st.st_ino;
            struct rlimit lim;
            size_limit_ = ::getrlimit(RLIMIT_FSIZE, &lim) == 0 ? lim.rlim_cur : RLIM_INFINITY;
        }
        if (!wait_for_lock(fd_, LOCK_EX, lock_wait_us))
            return false;
        if (!settle && !created && !names_this_file()) {
            reopen();
            continue;
        }
        bool changed = false;
        const bool ok = update_locked(
            fd_, path_.c_str(), created, [&](ConfigData& d) { return changed = change(d); }, result, &size_limit_,
            lock_wait_us);
        const bool replaced = ok && settle && settle();
        int saved = errno;
        (void)::flock(fd_, LOCK_UN);
        if (created && !(ok && changed))
            reopen();  // the file made for it is gone again
        errno = saved;
        if (!ok)
            return false;
        if (!replaced)
            return true;
        reopen();
    }
    errno = ESTALE;
    return false;
}
