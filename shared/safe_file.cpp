// The safe handling of a file that other programs read and write while it
// changes: locks, rewrites in place, replacements by rename and files made
// whole, each keeping errno through its cleanup.
#include "safe_file.h"

#include "file_path.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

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

}  // namespace

bool rewrite_open_file(int fd, const char* text, size_t len, Growth growth, off_t known_size, const rlim_t* size_limit)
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

ssize_t read_at(int fd, char* buf, size_t size, off_t offset)
{
    for (;;) {
        ssize_t n = ::pread(fd, buf, size, offset);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

int open_regular_file(const char* path, int flags, mode_t mode)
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

namespace {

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
bool make_and_link(const char* path, const std::string& dir, bool named, const char* text, size_t len,
                   void (*prepare)(int fd), int* fd)
{
    std::string tmp_name;
    if (named) {
        tmp_name = dir + "/." + name_of(path) + ".XXXXXX";
        *fd = ::mkostemp(tmp_name.data(), O_CLOEXEC);
    } else {
        *fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (*fd < 0)
        return false;
    prepare(*fd);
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

}  // namespace

bool make_whole_file(const char* path, const char* text, size_t len, void (*prepare)(int fd), int* fd)
{
    const std::string dir = directory_of(path);
    if (make_and_link(path, dir, false, text, len, prepare, fd))
        return true;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
        return false;
    return make_and_link(path, dir, true, text, len, prepare, fd);
}

namespace {

// Errors that mean the directory (or the file's owner) does not allow a
// replacement by rename, but the file itself may still be writable.
bool rename_not_allowed(int err)
{
    return err == EACCES || err == EPERM || err == EROFS || err == EBUSY || err == EXDEV;
}

}  // namespace

Replace replace_by_rename(const std::string& path, const std::string& text, const struct stat* keep, mode_t mode)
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

bool replace_file_text(const std::string& path, const std::string& text, mode_t mode)
{
    return replace_by_rename(path, text, nullptr, mode) == Replace::done;
}
