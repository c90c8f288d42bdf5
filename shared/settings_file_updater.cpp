// The keep-open updater of the settings file: one descriptor, locked,
// read and written again at each update, opened anew when the path has
// come to name another file.
#include "settings_file_updater.h"

#include "safe_file.h"
#include "settings_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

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
