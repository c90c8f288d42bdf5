// The program directory, kept in App_Path.
#include "app_dir.h"

#include "configure.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// App_Path as a string; bounded even if something filled all 200 bytes.
std::string app_dir()
{
    return std::string(App_Path, strnlen(App_Path, sizeof App_Path));
}

}  // namespace

std::string app_file(const char* name)
{
    return app_dir() + (name ? name : "");
}

void get_app_path(const char* input)
{
    if (!input)
        input = "";
    const char* slash = strrchr(input, '/');
    size_t keep = slash ? static_cast<size_t>(slash - input) + 1 : 0;
    // A directory that does not fit is not cut to some other directory:
    // App_Path stays empty, as for a bare program name.
    if (keep >= sizeof App_Path)
        keep = 0;
    memset(App_Path, 0, sizeof App_Path);
    memcpy(App_Path, input, keep);
}

void find_app_path(const char* argv0)
{
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0 && exe[0] == '/') {
        exe[n] = '\0';
        // the directory part only: a replaced executable reads
        // "<path> (deleted)", which changes nothing before the last slash
        const size_t keep = static_cast<size_t>(strrchr(exe, '/') - exe) + 1;
        if (keep < sizeof App_Path) {
            memset(App_Path, 0, sizeof App_Path);
            memcpy(App_Path, exe, keep);
            return;
        }
    }
    get_app_path(argv0);
}
