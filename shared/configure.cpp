// The settings globals and the functions bound to files: the settings file
// and the X server configuration. The text itself is made and read in
// settings_text and xconfig_text.
#include "configure.h"
#include "file_path.h"
#include "i18n.h"

#include "settings_file_reader.h"
#include "settings_file_updater.h"
#include "settings_io.h"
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

bool close_keeping(int fd, bool ok)
{
    int saved = errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = saved;
    return ok;
}

namespace {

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
// known_size, when not -1, is the size the caller has just seen under the
// lock: a text of that length is then written without asking again.
// size_limit, when given, is the process's file size limit as the caller
// looked it up.
bool rewrite_open_file(int fd, const char* text, size_t len, Growth growth, off_t known_size = -1,
                       const rlim_t* size_limit = nullptr)
{
    struct stat st;
    if (known_size >= 0)
        st.st_size = known_size;
    else if (::fstat(fd, &st) != 0)
        return false;
    // A size limit below the text would stop the write halfway (and raise
    // SIGXFSZ): refuse before any byte changes, also when nothing grows.
    struct rlimit lim = {RLIM_INFINITY, RLIM_INFINITY};
    if (size_limit)
        lim.rlim_cur = *size_limit;
    else
        (void)::getrlimit(RLIMIT_FSIZE, &lim);
    if (lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < len) {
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
                if (::ftruncate(fd, st.st_size) != 0) {
                    // the failure to report is the first one
                }
                errno = saved;
                return false;
            }
        }
    }
    if (!write_all_at(fd, text, len, 0)) {
        int saved = errno;
        if (grows)
            if (::ftruncate(fd, st.st_size) != 0) {
                // the failure to report is the write's
            }
        errno = saved;
        return false;
    }
    // The size is looked at again, not taken from before the write: another
    // writer may have grown the file since. A file already of the new
    // length is not cut: a cut is one more change that wakes every watching
    // reader, and a reader woken by the write would meet it halfway.
    if (known_size == off_t(len))
        return true;
    if (::fstat(fd, &st) == 0 && st.st_size == off_t(len))
        return true;
    return ::ftruncate(fd, off_t(len)) == 0;
}

// Our own readers and writers of the settings file take turns through an
// advisory lock: a read overlapping a write in place can return part new,
// part old text (the kernel does not order the two), a number neither
// text holds.
//
// The one way to wait for it: tries again while another holds it, for at
// most wait_us. A writer is usually done within tens of microseconds, and
// one that writes again and again lets go only for a moment between two
// holds, so the first 2 ms are tried every 10 us; a longer wait backs off
// to a try every millisecond. On a busy machine that gives the waiter few
// turns, the time runs out after few tries, so at least 50 are made. The
// default timer slack (50 us) would make each short pause several times
// as long, so the thread's slack is lowered while it waits. True with the
// lock; false with errno ETIMEDOUT when the wait ran out, or flock's own
// error.
bool wait_for_lock(int fd, int op, long wait_us)
{
    if (::flock(fd, op | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return false;
    if (wait_us <= 0) {
        errno = ETIMEDOUT;
        return false;
    }
    const int old_slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    (void)::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    struct timespec start;
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    long pause_us = 10;
    bool locked = false;
    int err = ETIMEDOUT;
    for (int tries = 0;; ++tries) {
        struct timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long waited_us = (now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000;
        if (waited_us >= wait_us && tries >= 50)
            break;
        if (waited_us >= 2000)
            pause_us = std::min(pause_us * 2, 1000L);
        struct timespec pause = {0, std::clamp(wait_us - waited_us, 1L, pause_us) * 1000};
        ::nanosleep(&pause, nullptr);
        if (::flock(fd, op | LOCK_NB) == 0) {
            locked = true;
            break;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            err = errno;
            break;
        }
    }
    if (old_slack > 0)
        (void)::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(old_slack), 0, 0, 0);
    if (!locked)
        errno = err;
    return locked;
}

// How long each kind of caller waits for the lock (the keep-open reader's
// try_hold not at all). A hold lasts a read and a write of a few hundred
// bytes. A load, a plain save and the reader's hold wait only a little: a
// process that holds the lock for long (or a writer that never takes it)
// cannot stall them, and they go ahead without it, a load taking only a
// record that two reads in a row agree on. An update never writes without
// it, and waits as long as another update may hold it.
constexpr long READ_LOCK_WAIT_US = 2000;
constexpr long UPDATE_LOCK_WAIT_US = SettingsFileUpdater::LOCK_WAIT_US;

// Reads of a file that is not locked, at most, until two in a row agree.
constexpr int CONFIRM_READ_TRIES = 20;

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

// Links the file open as fd, made in path's directory, to path; a link
// never replaces a file that another process made meanwhile (EEXIST).
// tmp_name: the file's temporary name, or empty for a file of no name.
bool link_into_place(int fd, const std::string& tmp_name, const char* path)
{
    if (!tmp_name.empty())
        return ::link(tmp_name.c_str(), path) == 0;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0;
}

// One way of make_whole_file: a file of no name, or one of a temporary
// name (named), made in dir and linked to path.
bool make_and_link(const char* path, const std::string& dir, bool named, const char* text, size_t len, int* fd)
{
    std::string tmp_name;
    if (named) {
        tmp_name = dir + "/.velmorax.conf.XXXXXX";
        *fd = ::mkostemp(tmp_name.data(), O_CLOEXEC);
    } else {
        *fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (*fd < 0)
        return false;
    make_file_as_the_package_does(*fd);
    const bool linked = ::flock(*fd, LOCK_EX | LOCK_NB) == 0 &&
                        rewrite_open_file(*fd, text, len, Growth::size_last, 0) && ::fsync(*fd) == 0 &&
                        link_into_place(*fd, tmp_name, path);
    int saved = errno;
    if (named)
        ::unlink(tmp_name.c_str());
    if (!linked) {
        ::close(*fd);
        *fd = -1;
    }
    errno = saved;
    return linked;
}

// Makes the settings file at path holding initial's text, whole or not at
// all: a killed program must not leave an empty file, which every later
// update would refuse. The file is made without a name in the same
// directory (or under a temporary one where the file system has no such
// files or there is no /proc to link one by), gets the package's group and
// mode, the exclusive lock and its text, and is then linked into place.
// *fd is the file, locked; EEXIST when another process made it meanwhile.
bool make_whole_file(const char* path, const ConfigData& initial, int* fd)
{
    const std::string dir = directory_of(path);
    char text[SETTINGS_TEXT_MAX];
    const size_t len = format_settings(initial, text);
    if (make_and_link(path, dir, false, text, len, fd))
        return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return false;
    return make_and_link(path, dir, true, text, len, fd);
}

// Opens the file with flags (O_RDWR or O_WRONLY), or makes it holding
// initial when it is missing, locked; a file that another process makes
// meanwhile is opened, never replaced.
Opened open_or_create(const char* path, int flags, const ConfigData& initial, int* fd)
{
    for (int tries = 0; tries < 10; ++tries) {
        *fd = open_settings(path, flags);
        if (*fd >= 0)
            return Opened::file;
        if (errno != ENOENT)
            return Opened::failed;
        if (make_whole_file(path, initial, fd))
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
    int fd = open_settings(path, O_RDONLY);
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

int open_regular_file(const char* path, int flags, mode_t mode)
{
    return open_settings(path, flags, mode);
}

bool lock_file_for_update(int fd)
{
    return wait_for_lock(fd, LOCK_EX, UPDATE_LOCK_WAIT_US);
}

bool lock_file_for_reading(int fd)
{
    return wait_for_lock(fd, LOCK_SH, READ_LOCK_WAIT_US);  // or without it
}

bool lock_file_for_reading_patiently(int fd)
{
    return wait_for_lock(fd, LOCK_SH, UPDATE_LOCK_WAIT_US);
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
        fd_ = open_settings(path_.c_str(), O_RDONLY);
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

// ---- X server configuration ----------------------------------------------

namespace {

// Reads at most max bytes of the file at path into *text; *longer tells
// whether there was more.
bool read_file_text(const char* path, size_t max, std::string* text, bool* longer, struct stat* st)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = !st || ::fstat(fd, st) == 0;
    char buf[8192];
    *longer = false;
    while (ok) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        const size_t room = max - text->size();
        text->append(buf, std::min(size_t(n), room));
        if (size_t(n) > room) {
            *longer = true;
            break;
        }
    }
    return close_keeping(fd, ok);
}

// Errors that mean the directory (or the file's owner) does not allow a
// replacement by rename, but the file itself may still be writable.
bool rename_not_allowed(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == EBUSY || err == EXDEV;
}

enum class Replace { done, failed, not_allowed };

// keep: the file's owner and mode to keep; without it the new file is
// the process's own, with mode.
Replace replace_by_rename(const std::string& path, const std::string& text, const struct stat* keep, mode_t mode = 0644)
{
    std::string dir = directory_of(path);
    std::string tmpl = dir + "/." + name_of(path) + ".XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return rename_not_allowed(errno) ? Replace::not_allowed : Replace::failed;

    Replace result = Replace::failed;
    if (keep ? ::fchown(fd, keep->st_uid, keep->st_gid) != 0 || ::fchmod(fd, keep->st_mode & 07777) != 0
             : ::fchmod(fd, mode) != 0) {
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

bool replace_file_text(const std::string& path, const std::string& text, mode_t mode)
{
    return replace_by_rename(path, text, nullptr, mode) == Replace::done;
}

namespace {

// The text the port and speed are read from: the lines within the first
// XCONFIG_READ_MAX bytes; *cut tells whether the file went on.
bool read_xconfig_text(const char* path, std::string* text, bool* cut)
{
    if (!read_file_text(path, XCONFIG_READ_MAX, text, cut, nullptr))
        return false;
    if (*cut) {
        // whole lines only: a line cut short could read as another entry
        size_t nl = text->rfind('\n');
        text->resize(nl == std::string::npos ? 0 : nl + 1);
    }
    return true;
}

}  // namespace

bool load_port_values_from(const char* path, PortValues* values, bool* cut)
{
    std::string text;
    bool longer = false;
    if (!read_xconfig_text(path, &text, &longer))
        return false;
    if (cut)
        *cut = longer;
    read_port_values(text, values);
    return true;
}

bool load_port_setting_from(const char* path, PortConfigData* data)
{
    PortValues values;
    if (!load_port_values_from(path, &values))
        return false;
    take_port_values(values, data);
    return true;
}

bool save_port_setting_to(const char* path, const PortConfigData& data)
{
    return save_port_values_to(path, std::string_view(data.Port, strnlen(data.Port, sizeof data.Port)),
                               std::string_view(data.Baud, strnlen(data.Baud, sizeof data.Baud)));
}

bool save_port_values_to(const char* path, std::string_view port, std::string_view baud)
{
    std::string text;
    struct stat st;
    bool longer = false;
    if (!read_file_text(path, XCONFIG_READ_MAX, &text, &longer, &st))
        return false;
    if (longer) {
        errno = EFBIG;
        return false;
    }
    std::string new_text;
    if (!rewrite_xconfig(text, port, baud, &new_text))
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
    switch (replace_by_rename(target, new_text, &st)) {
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
