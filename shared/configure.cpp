// The settings globals and the functions bound to files: the settings file
// and the X server configuration. The text itself is made and read in
// settings_text and xconfig_text.
#include "configure.h"
#include "i18n.h"

#include "settings_file_reader.h"
#include "settings_io.h"
#include "settings_text.h"
#include "xconfig_text.h"

#include <fcntl.h>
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

const char* const BaudList[4] = {"2400", "9600", "14400", "19200"};
char App_Path[200] = "";

ConfigData MainConfigData = DefaultConfigData;
ConfigData TempConfigData = {};
PortConfigData MainPortConfigData = {};
PortConfigData TempPortConfigData = {};

namespace {

// Closes fd keeping the errno of an earlier failure; a failing close after
// a good run is a failure of its own.
bool close_keeping(int fd, bool ok)
{
    int saved = errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = saved;
    return ok;
}

bool write_all_at(int fd, const char* text, size_t len, off_t offset)
{
    while (len > 0) {
        ssize_t n = ::pwrite(fd, text, len, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        text += n;
        len -= size_t(n);
        offset += n;
    }
    return true;
}

enum class Growth {
    size_first,  // readers poll the file: never show new bytes within the old size
    size_last,   // nobody reads meanwhile: never show zeros if we die halfway
};

// Replaces the contents of an open file with text: one write at offset 0,
// then a cut to the new length, so that the file is never empty or short
// on the way. A file that must grow gets its disk space first, so that a
// full disk or a size limit shows before any byte of the old text has
// changed. With size_first it also gets its new size then, zeros after the
// old text, so that a reader sees the old text whole; growing only while
// writing would for a moment show new bytes within the old size, a cut text.
bool rewrite_open_file(int fd, const char* text, size_t len, Growth growth)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    // A size limit below the text would stop the write halfway (and raise
    // SIGXFSZ): refuse before any byte changes, also when nothing grows.
    struct rlimit lim;
    if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < len) {
        errno = EFBIG;
        return false;
    }
    const bool grows = off_t(len) > st.st_size;
    if (grows) {
        const int mode = growth == Growth::size_first ? 0 : FALLOC_FL_KEEP_SIZE;
        if (::fallocate(fd, mode, 0, off_t(len)) != 0) {
            bool unsupported = errno == EOPNOTSUPP || errno == ENOSYS;
            if (!unsupported || (growth == Growth::size_first && ::ftruncate(fd, off_t(len)) != 0)) {
                int saved = errno;
                (void)::ftruncate(fd, st.st_size);
                errno = saved;
                return false;
            }
        }
    }
    if (!write_all_at(fd, text, len, 0)) {
        int saved = errno;
        if (grows)
            (void)::ftruncate(fd, st.st_size);
        errno = saved;
        return false;
    }
    // The size is looked at again, not taken from before the write: another
    // writer may have grown the file since. A file already of the new
    // length is not cut: a cut is one more change that wakes every watching
    // reader, and a reader woken by the write would meet it halfway.
    if (::fstat(fd, &st) == 0 && st.st_size == off_t(len))
        return true;
    return ::ftruncate(fd, off_t(len)) == 0;
}

// Our own readers and writers of the settings file take turns through an
// advisory lock: a read overlapping a write in place can return part new,
// part old text (the kernel does not order the two), a number neither
// text holds. The lock is only waited for a little: a process that holds
// it for long (or a writer that never takes it) cannot stall a load or a
// save, which then go ahead without it.
bool take_turn(int fd, int op)
{
    for (int tries = 0; tries < 50; ++tries) {
        if (::flock(fd, op | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        struct timespec pause = {0, 20 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return false;
}

bool read_whole(int fd, std::string* text)
{
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        text->append(buf, size_t(n));
    }
}

ssize_t read_at(int fd, char* buf, size_t size, off_t offset)
{
    for (;;) {
        ssize_t n = ::pread(fd, buf, size, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

constexpr size_t LOAD_CHUNK = 512;

}  // namespace

// ---- settings file -------------------------------------------------------

namespace {

// Opens the settings file without blocking (a FIFO in its place would hold
// open() for ever) and only when it is a regular file.
int open_settings(const char* path, int flags, mode_t mode = 0)
{
    int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ENXIO)  // a FIFO with no reader, a device with no driver
            errno = EINVAL;
        return -1;
    }
    struct stat st;
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        int saved = stated ? EINVAL : errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

// Reads at most SETTINGS_READ_MAX bytes of fd into *data; *count is the
// number of fields read.
bool read_settings_fd(int fd, ConfigData* data, int* count)
{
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

// An update waits this long for another update's hold of the lock; holds
// last a read and a write of a few hundred bytes.
constexpr int UPDATE_LOCK_WAIT_MS = 2000;
// A file caught short is read again this often, 5 ms apart.
constexpr int UPDATE_READ_TRIES = 20;

bool lock_for_update(int fd)
{
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    long pause_us = 20;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        long waited_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited_ms >= UPDATE_LOCK_WAIT_MS) {
            errno = ETIMEDOUT;
            return false;
        }
        struct timespec pause = {0, pause_us * 1000};
        ::nanosleep(&pause, nullptr);
        pause_us = std::min(pause_us * 2, 1000L);
    }
}

void pause_ms(int ms)
{
    struct timespec pause = {0, long(ms) * 1000000};
    ::nanosleep(&pause, nullptr);
}

enum class Opened { file, created, failed };

// Opens the file for an update, or creates it when it is missing; a file
// that another process creates meanwhile is opened, never replaced.
Opened open_for_update(const char* path, int* fd)
{
    for (int tries = 0; tries < 10; ++tries) {
        *fd = open_settings(path, O_RDWR);
        if (*fd >= 0)
            return Opened::file;
        if (errno != ENOENT)
            return Opened::failed;
        *fd = open_settings(path, O_RDWR | O_CREAT | O_EXCL, 0666);
        if (*fd >= 0)
            return Opened::created;
        if (errno != EEXIST)
            return Opened::failed;
    }
    return Opened::failed;
}

}  // namespace

bool load_setting_from(const char* path, ConfigData* data, int* fields)
{
    *fields = 0;
    int fd = open_settings(path, O_RDONLY);
    if (fd < 0)
        return false;
    (void)take_turn(fd, LOCK_SH);
    bool ok = read_settings_fd(fd, data, fields);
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
    int fd = open_settings(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return false;
    (void)take_turn(fd, LOCK_EX);
    bool ok = rewrite_open_file(fd, text, len, Growth::size_first);
    return close_keeping(fd, ok);
}

bool update_setting_at(const char* path, const std::function<bool(ConfigData&)>& change, ConfigData* result)
{
    int fd = -1;
    const Opened opened = open_for_update(path, &fd);
    if (opened == Opened::failed)
        return false;
    if (!lock_for_update(fd))
        return close_keeping(fd, false);

    ConfigData record = DefaultConfigData;
    if (opened == Opened::file) {
        // Another update may have created the file and not yet written it,
        // or an outside writer may be halfway: let go of the lock, so that
        // the first can finish, and read again for a while.
        int count = 0;
        for (int tries = 0;; ++tries) {
            record = DefaultConfigData;
            if (!read_settings_fd(fd, &record, &count))
                return close_keeping(fd, false);
            if (count == CONFIG_FIELD_COUNT)
                break;
            if (tries + 1 >= UPDATE_READ_TRIES) {
                errno = EBADMSG;
                return close_keeping(fd, false);
            }
            (void)::flock(fd, LOCK_UN);
            pause_ms(5);
            if (!lock_for_update(fd))
                return close_keeping(fd, false);
        }
    }

    bool ok = true;
    const ConfigData as_read = record;
    if (!change(record)) {
        record = as_read;
        if (opened == Opened::created)
            (void)::unlink(path);  // made for a change that did not come
    } else {
        char text[SETTINGS_TEXT_MAX];
        size_t len = format_settings(record, text);
        ok = rewrite_open_file(fd, text, len, Growth::size_first);
        if (!ok && opened == Opened::created) {
            // Leave no empty file behind (a full disk, a size limit).
            int saved = errno;
            ::unlink(path);
            errno = saved;
        }
    }
    if (ok && result)
        *result = record;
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

int open_regular_file(const char* path, int flags, mode_t mode)
{
    return open_settings(path, flags, mode);
}

bool lock_file_for_update(int fd)
{
    return lock_for_update(fd);
}

void lock_file_for_reading(int fd)
{
    (void)take_turn(fd, LOCK_SH);
}

bool rewrite_file_in_place(int fd, const char* text, size_t len)
{
    return rewrite_open_file(fd, text, len, Growth::size_first);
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

namespace {

// A writer holds the lock for a read and a write of a few hundred bytes.
constexpr long READER_LOCK_WAIT_NS = 2 * 1000 * 1000;
constexpr long READER_LOCK_PAUSE_NS = 10 * 1000;

long elapsed_ns(const struct timespec& since)
{
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000000000L + (now.tv_nsec - since.tv_nsec);
}

}  // namespace

SettingsFileReader::SettingsFileReader(std::string path) : path_(std::move(path)) {}

SettingsFileReader::~SettingsFileReader()
{
    reopen();
}

bool SettingsFileReader::hold()
{
    if (!open())
        return false;
    if (locked_)
        return true;
    if (::flock(fd_, LOCK_SH | LOCK_NB) == 0)
        return locked_ = true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return true;
    // The writer is usually done within tens of microseconds. The default
    // timer slack (50 us) would make each short pause several times as
    // long, so the thread's slack is lowered while it waits here.
    const int old_slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    (void)::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    do {
        struct timespec pause = {0, READER_LOCK_PAUSE_NS};
        ::nanosleep(&pause, nullptr);
        if (::flock(fd_, LOCK_SH | LOCK_NB) == 0) {
            locked_ = true;
            break;
        }
    } while ((errno == EWOULDBLOCK || errno == EINTR) && elapsed_ns(start) < READER_LOCK_WAIT_NS);
    if (old_slack > 0)
        (void)::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_slack), 0, 0, 0);
    return true;  // with or without the lock, as load_setting_from
}

bool SettingsFileReader::open()
{
    if (fd_ < 0)
        fd_ = open_settings(path_.c_str(), O_RDONLY);
    return fd_ >= 0;
}

bool SettingsFileReader::try_hold()
{
    if (!open())
        return false;
    if (!locked_ && ::flock(fd_, LOCK_SH | LOCK_NB) == 0)
        locked_ = true;
    return true;
}

bool SettingsFileReader::read(ConfigData* data, bool confirm)
{
    if (fd_ < 0)
        return false;
    int count = 0;
    ConfigData fresh = *data;
    bool ok = read_settings_fd(fd_, &fresh, &count);
    for (int tries = 0; ok && confirm && tries < 8 && std::memcmp(&fresh, data, sizeof fresh) != 0; ++tries) {
        // fields the next read misses keep their old values, as in one read
        ConfigData again = *data;
        ok = read_settings_fd(fd_, &again, &count);
        if (std::memcmp(&again, &fresh, sizeof again) == 0)
            break;
        fresh = again;
    }
    *data = fresh;  // what parsed before a failing read counts, as in load_setting_from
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

// ---- X server configuration ----------------------------------------------

namespace {

bool read_file_text(const char* path, std::string* text, struct stat* st)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = (!st || ::fstat(fd, st) == 0) && read_whole(fd, text);
    return close_keeping(fd, ok);
}

std::string directory_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Errors that mean the directory (or the file's owner) does not allow a
// replacement by rename, but the file itself may still be writable.
bool rename_not_allowed(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == EBUSY || err == EXDEV;
}

enum class Replace { done, failed, not_allowed };

Replace replace_by_rename(const std::string& path, const std::string& text, const struct stat& st)
{
    std::string dir = directory_of(path);
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    std::string tmpl = dir + "/." + base + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return rename_not_allowed(errno) ? Replace::not_allowed : Replace::failed;

    Replace result = Replace::failed;
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 || ::fchmod(fd, st.st_mode & 07777) != 0) {
        result = Replace::not_allowed;  // the owner could not be kept
    } else if (write_all_at(fd, text.data(), text.size(), 0) && ::fsync(fd) == 0) {
        if (::close(fd) != 0) {
            fd = -1;
        } else {
            fd = -1;
            if (::rename(tmpl.c_str(), path.c_str()) == 0) {
                int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dfd >= 0) {
                    (void)::fsync(dfd);
                    ::close(dfd);
                }
                return Replace::done;
            }
            if (rename_not_allowed(errno))
                result = Replace::not_allowed;
        }
    }
    int saved = errno;
    if (fd >= 0)
        ::close(fd);
    ::unlink(tmpl.c_str());
    errno = saved;
    return result;
}

}  // namespace

bool load_port_setting_from(const char* path, PortConfigData* data)
{
    std::string text;
    if (!read_file_text(path, &text, nullptr))
        return false;
    read_port_setting(text, data);
    return true;
}

bool save_port_setting_to(const char* path, const PortConfigData& data)
{
    std::string text;
    struct stat st;
    if (!read_file_text(path, &text, &st))
        return false;
    std::string new_text;
    if (!rewrite_xconfig(text, data, &new_text))
        return false;

    // A link is followed, so that it stays a link to the rewritten file.
    std::string target = path;
    char resolved[PATH_MAX];
    if (::realpath(path, resolved))
        target = resolved;

    // A file the user may not write stays as it is, even where the
    // directory would let a rename replace it.
    int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = false;
    switch (replace_by_rename(target, new_text, st)) {
    case Replace::done: ok = true; break;
    case Replace::failed: break;
    case Replace::not_allowed:
        ok = rewrite_open_file(fd, new_text.data(), new_text.size(), Growth::size_last) && ::fsync(fd) == 0;
        break;
    }
    return close_keeping(fd, ok);
}

void load_port_setting(PortConfigData* data)
{
    load_port_setting_from(XCONFIG_FILE, data);
}

bool save_port_setting(PortConfigData data)
{
    return save_port_setting_to(XCONFIG_FILE, data);
}
