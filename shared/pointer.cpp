// The root window's pointer, set through xsetroot.
#include "pointer.h"

#include "app_dir.h"

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// Runs xsetroot and gives it a short while to finish. Pointer changes made
// one right after the other (hide, then show at the end of a quick
// calibration) must reach the server in that order; two xsetroot processes
// started side by side may finish either way round. One that takes longer
// is left to finish on its own and reaped then.
void run_xsetroot(const char* const argv[])
{
    GPid pid = 0;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                       &pid, nullptr))
        return;
    for (int waited_ms = 0; waited_ms < 2000; ++waited_ms) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return;
        usleep(1000);
    }
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

}  // namespace

void setCursorEnable()
{
    const char* const argv[] = {"xsetroot", "-cursor_name", "X_cursor", nullptr};
    run_xsetroot(argv);
}

void setCursorDisable()
{
    const std::string cursor = app_file("vlx.cur");
    const std::string mask = app_file("vlx.cur.mask");
    const char* const argv[] = {"xsetroot", "-cursor", cursor.c_str(), mask.c_str(), nullptr};
    run_xsetroot(argv);
}
