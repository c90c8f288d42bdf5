// The safe handling of a file that other programs read and write while it
// changes: opened only when it is a regular file, locked in turns, rewritten
// in place, replaced by a rename, or made whole and linked into place. The
// settings file, the files kept beside it and the X server configuration
// are all changed this way. Pure: no X here.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

// Opens path without blocking (a FIFO in its place would hold open() for
// ever) and only when it is a regular file; anything else is -1 with errno
// EINVAL.
int open_regular_file(const char* path, int flags, mode_t mode = 0);

// How long each kind of caller waits for the lock (the keep-open reader's
// try_hold not at all). A hold lasts a read and a write of a few hundred
// bytes. A load, a plain save and the reader's hold wait only a little: a
// process that holds the lock for long (or a writer that never takes it)
// cannot stall them, and they go ahead without it, a load taking only a
// record that two reads in a row agree on. An update never writes without
// it, and waits as long as another update may hold it.
inline constexpr long READ_LOCK_WAIT_US = 2000;
inline constexpr long UPDATE_LOCK_WAIT_US = 2000 * 1000;

// Takes the flock op (LOCK_SH or LOCK_EX) on fd, trying again while
// another holds it, for at most wait_us (0: one try). True with the lock;
// false with errno ETIMEDOUT when the wait ran out, or flock's own error.
bool wait_for_lock(int fd, int op, long wait_us);

// The exclusive lock of an update, waited for as long as another update may
// hold it (about 2 s at most); false with errno ETIMEDOUT after that.
bool lock_file_for_update(int fd);

// The shared lock of a reader, waited for only a little; a reader goes ahead
// without it when a writer holds it for long. True with the lock.
bool lock_file_for_reading(int fd);

// The shared lock, waited for as long as an update may hold it (about 2 s
// at most): for a reader that cannot go ahead without it. False with errno
// ETIMEDOUT after that.
bool lock_file_for_reading_patiently(int fd);

// pread that goes on after a signal.
ssize_t read_at(int fd, char* buf, size_t size, off_t offset);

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
                       const rlim_t* size_limit = nullptr);

// Replaces the contents of the open file with text: one write at offset 0,
// then a cut to the new length, so that the file is never empty or short on
// the way; a size limit below the text is refused (EFBIG) before any byte
// changes.
bool rewrite_file_in_place(int fd, const char* text, size_t len);

// Closes fd keeping the errno of an earlier failure (ok false); a failing
// close after a good run is a failure of its own. Returns ok, or false
// when the close failed.
bool close_keeping(int fd, bool ok);

// Makes the file at path holding text, whole or not at all. The file is
// made without a name in path's directory (or under a temporary one where
// the file system has no such files or there is no /proc to link one by),
// gets what prepare gives it (its group, its mode) before any byte is in
// it, then the exclusive lock and its text, and is then linked into place.
// A link never replaces a file that another process made meanwhile:
// EEXIST then. *fd is the file, locked.
bool make_whole_file(const char* path, const char* text, size_t len, void (*prepare)(int fd), int* fd);

enum class Replace { done, failed, not_allowed };

// Puts text at path through a temporary file of a unique name beside it,
// synced, and a rename; the directory is synced. keep: the file's owner
// and mode to keep; without it the new file is the process's own, with
// mode. not_allowed when the directory (or the file's owner) does not
// allow a replacement by rename, though the file itself may still be
// writable. Nothing is left behind; errno tells why on failure.
Replace replace_by_rename(const std::string& path, const std::string& text, const struct stat* keep,
                          mode_t mode = 0644);

// Puts text at path through a temporary file of a unique name beside it
// and a rename, a new file of the process with mode; the directory is
// synced. False with errno set; nothing is left behind.
bool replace_file_text(const std::string& path, const std::string& text, mode_t mode = 0644);
