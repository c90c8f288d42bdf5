// The settings globals and the functions bound to files: the settings file
// and the X server configuration. The text itself is made and read in
// settings_text and xconfig_text.
#include "configure.h"
#include "i18n.h"

#include "safe_file.h"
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

// ---- settings file -------------------------------------------------------

namespace {

// Reads of a file that is not locked, at most, until two in a row agree.
constexpr int CONFIRM_READ_TRIES = 20;

constexpr size_t LOAD_CHUNK = 512;

// Reads at most SETTINGS_READ_MAX bytes of fd into *data; *count is the
// number of fields read. *size, if given, is the file's size when the read
// saw its end, else -1.
bool read_settings_fd(int fd, ConfigData* data, int* count, off_t* size = nullptr)
{
    if (size)
        *size = -1;
    SettingsReader reader;
    char buf[LOAD_CHUNK];
    bool ok = true;
    // The file is usually read whole by the first read; once twenty
    // numbers are in, the end of the file need not be seen.
    for (off_t offset = 0; !reader.done() && size_t(offset) < SETTINGS_READ_MAX;) {
        size_t want = std::min(sizeof buf, SETTINGS_READ_MAX - size_t(offset));
        ssize_t n = read_at(fd, buf, want, offset);
        if (n < 0)
            ok = false;
        if (n >= 0 && size_t(n) < want && size)
            *size = offset + n;
        if (n <= 0)
            break;
        reader.feed(buf, size_t(n));
        offset += n;
    }
    int saved = errno;
    *count = reader.finish(data);
    errno = saved;
    return ok;
}

// A file caught short is read again this often, 5 ms apart.
constexpr int UPDATE_READ_TRIES = 20;

void pause_ms(int ms)
{
    struct timespec pause = {0, long(ms) * 1000000};
    ::nanosleep(&pause, nullptr);
}

// The settings group's id, if the group exists.
bool settings_group(gid_t* gid)
{
    std::vector<char> buf(4096);
    struct group gr, *found = nullptr;
    int err;
    while ((err = ::getgrnam_r(SETTINGS_GROUP, &gr, buf.data(), buf.size(), &found)) == ERANGE &&
           buf.size() < (1u << 20))
        buf.resize(buf.size() * 2);
    if (err != 0 || !found)
        return false;
    *gid = found->gr_gid;
    return true;
}

// A settings file that a program makes gets what the package gives it,
// whatever the process's umask, before any byte is in it: mode 0660 and
// the settings group where it exists (a creator outside that group keeps
// its own), so that nobody outside the group reads the live touches.
void make_file_as_the_package_does(int fd)
{
    gid_t gid;
    if (settings_group(&gid) && ::fchown(fd, static_cast<uid_t>(-1), gid) != 0) {
        // not a member: the creator's own group stays
    }
    (void)::fchmod(fd, 0660);
}

enum class Opened { file, created, failed };

// Opens the file with flags (O_RDWR or O_WRONLY), or makes it holding
// initial when it is missing, locked; a file that another process makes
// meanwhile is opened, never replaced.
Opened open_or_create(const char* path, int flags, const ConfigData& initial, int* fd)
{
    // Made whole or not at all: a killed program must not leave an empty
    // file, which every later update would refuse.
    char text[SETTINGS_TEXT_MAX];
    const size_t len = format_settings(initial, text);
    for (int tries = 0; tries < 10; ++tries) {
        *fd = open_regular_file(path, flags);
        if (*fd >= 0)
            return Opened::file;
        if (errno != ENOENT)
            return Opened::failed;
        if (make_whole_file(path, text, len, make_file_as_the_package_does, fd))
            return Opened::created;
        if (errno != EEXIST)
            return Opened::failed;
    }
    return Opened::failed;
}

Opened open_for_update(const char* path, int* fd)
{
    return open_or_create(path, O_RDWR, DefaultConfigData, fd);
}

// The update itself, on fd under its exclusive lock: reads the record
// (again for a while when it is caught short, letting go of the lock in
// between), lets change edit it and writes it back in place. created: fd
// is a file made just now with the defaults, locked since, which is
// removed again when the change is not written. The lock may be lost on a
// failure; it is taken again within lock_wait_us.
bool update_locked(int fd, const char* path, bool created, const std::function<bool(ConfigData&)>& change,
                   ConfigData* result, const rlim_t* size_limit = nullptr, long lock_wait_us = UPDATE_LOCK_WAIT_US)
{
    ConfigData record = DefaultConfigData;
    off_t size = -1;
    if (!created) {
        // Another update may have created the file and not yet written it,
        // or an outside writer may be halfway: let go of the lock, so that
        // the first can finish, and read again for a while.
        int count = 0;
        for (int tries = 0;; ++tries) {
            record = DefaultConfigData;
            if (!read_settings_fd(fd, &record, &count, &size))
                return false;
            if (count == CONFIG_FIELD_COUNT)
                break;
            if (tries + 1 >= UPDATE_READ_TRIES) {
                errno = EBADMSG;
                return false;
            }
            (void)::flock(fd, LOCK_UN);
            pause_ms(5);
            if (!wait_for_lock(fd, LOCK_EX, lock_wait_us))
                return false;
        }
    }

    bool ok = true;
    const ConfigData as_read = record;
    if (!change(record)) {
        record = as_read;
        if (created)
            (void)::unlink(path);  // made for a change that did not come
    } else {
        char text[SETTINGS_TEXT_MAX];
        size_t len = format_settings(record, text);
        ok = rewrite_open_file(fd, text, len, Growth::size_first, size, size_limit);
        if (!ok && created) {
            // Leave no empty file behind (a full disk, a size limit).
            int saved = errno;
            ::unlink(path);
            errno = saved;
        }
    }
    if (ok && result)
        *result = record;
    return ok;
}

}  // namespace

bool load_setting_from(const char* path, ConfigData* data, int* fields)
{
    *fields = 0;
    int fd = open_regular_file(path, O_RDONLY);
    if (fd < 0)
        return false;
    if (wait_for_lock(fd, LOCK_SH, READ_LOCK_WAIT_US))
        return close_keeping(fd, read_settings_fd(fd, data, fields));
    // without the lock a save may be under way: a read that met it halfway
    // holds numbers of neither record, and never agrees with the next one
    ConfigData read = *data;
    int count = 0;
    bool ok = read_settings_fd(fd, &read, &count);
    bool agreed = false;
    for (int tries = 1; ok && !agreed && tries < CONFIRM_READ_TRIES; ++tries) {
        ConfigData again = *data;
        int again_count = 0;
        ok = read_settings_fd(fd, &again, &again_count);
        // a read cut short may have met the file's end before a growing
        // write moved it, halfway through a number
        agreed = ok && again_count == CONFIG_FIELD_COUNT && count == CONFIG_FIELD_COUNT &&
                 std::memcmp(&again, &read, sizeof again) == 0;
        read = again;
        count = again_count;
    }
    if (agreed) {
        *data = read;
        *fields = count;
    } else if (ok) {
        errno = ETIMEDOUT;
        ok = false;
    }
    return close_keeping(fd, ok);
}

bool load_setting_from(const char* path, ConfigData* data)
{
    int fields = 0;
    return load_setting_from(path, data, &fields);
}

bool save_setting_to(const char* path, const ConfigData& data)
{
    char text[SETTINGS_TEXT_MAX];
    size_t len = format_settings(data, text);
    // No O_TRUNC: readers poll this file, and must never see it empty.
    int fd = -1;
    const Opened opened = open_or_create(path, O_WRONLY, data, &fd);
    if (opened == Opened::failed)
        return false;
    if (opened == Opened::created)
        return close_keeping(fd, true);                   // made with this text
    (void)wait_for_lock(fd, LOCK_EX, READ_LOCK_WAIT_US);  // or without it
    bool ok = rewrite_open_file(fd, text, len, Growth::size_first);
    return close_keeping(fd, ok);
}

bool update_setting_at(const char* path, const std::function<bool(ConfigData&)>& change, ConfigData* result)
{
    int fd = -1;
    const Opened opened = open_for_update(path, &fd);
    if (opened == Opened::failed)
        return false;
    if (!wait_for_lock(fd, LOCK_EX, UPDATE_LOCK_WAIT_US))
        return close_keeping(fd, false);
    bool ok = update_locked(fd, path, opened == Opened::created, change, result);
    // The lock goes with the descriptor.
    return close_keeping(fd, ok);
}

bool update_setting(const std::function<bool(ConfigData&)>& change, ConfigData* result)
{
    return update_setting_at(SETTING_FILE, change, result);
}

const char* settings_error(int err)
{
    switch (err) {
    case EBADMSG: return _("the file does not hold the twenty settings (left as it is)");
    case EINVAL: return _("not a regular file");
    case ETIMEDOUT: return _("another program kept the file locked");
    default: return std::strerror(err);
    }
}

void load_setting(ConfigData* data)
{
    load_setting_from(SETTING_FILE, data);
}

bool save_setting(ConfigData data)
{
    return save_setting_to(SETTING_FILE, data);
}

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
