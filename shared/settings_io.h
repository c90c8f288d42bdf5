// The settings file's safe handling of a file, for the files kept beside
// it: the same checks, lock and in-place rewrite. Pure: no X here.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Opens path without blocking (a FIFO in its place would hold open() for
// ever) and only when it is a regular file; anything else is -1 with errno
// EINVAL.
int open_regular_file(const char* path, int flags, mode_t mode = 0);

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

// Replaces the contents of the open file with text: one write at offset 0,
// then a cut to the new length, so that the file is never empty or short on
// the way; a size limit below the text is refused (EFBIG) before any byte
// changes.
bool rewrite_file_in_place(int fd, const char* text, size_t len);

// Closes fd keeping the errno of an earlier failure (ok false); a failing
// close after a good run is a failure of its own. Returns ok, or false
// when the close failed.
bool close_keeping(int fd, bool ok);
