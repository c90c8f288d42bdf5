// Running a piece of a test in a forked child: as another user, or under a
// file size limit, without changing the test process itself.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vlxtest {

inline constexpr uid_t NOBODY = 65534;

// The exit status of fn run in a child, or 128 + signal.
inline int in_child(const std::function<int()>& fn)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline bool become_nobody()
{
    return setgid(NOBODY) == 0 && setuid(NOBODY) == 0;
}

// Writes beyond bytes then fail with EFBIG instead of raising SIGXFSZ.
inline void limit_file_size(rlim_t bytes)
{
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &lim);
}

// 0 if ok, else errno (never 0 then).
inline int status_of(bool ok, int err)
{
    return ok ? 0 : (err ? err : 255);
}

}  // namespace vlxtest
