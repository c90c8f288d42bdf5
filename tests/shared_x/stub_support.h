// Helpers of the desktop helper tests: the GTK stub under a program's name,
// the lines it leaves in its mark file, and an X error recorder.
#pragma once

#include "testsupport.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vlxtest {

// Directory names that a shell would split, expand or run.
inline const std::vector<std::string> hostile_dir_names = {
    "with  blanks",
    "it's",
    "say \"hi\"",
    "$(touch injected)",
    "`touch injected`",
    "; touch injected &",
    "a\nb | touch injected",
    "*?[x]~ ${HOME} \\",
};

inline std::string stub_program()
{
    return std::string(VLX_TESTS_DIR) + "/vlx_gtk_stub";
}

// dir/name runs the stub; GDK then calls it name.
inline std::string link_stub(const std::string& dir, const std::string& name)
{
    std::string path = dir + "/" + name;
    std::filesystem::create_symlink(stub_program(), path);
    return path;
}

struct StubMark {
    std::string argv0;
    int argc = 0;
    pid_t pid = 0;
};

inline std::vector<StubMark> read_marks(const std::string& path)
{
    std::vector<StubMark> marks;
    // lines are "argv0\targc\tpid\n"; argv0 may hold anything but a tab
    const std::string text = read_file(path);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t t1 = text.find('\t', pos);
        size_t t2 = t1 == std::string::npos ? t1 : text.find('\t', t1 + 1);
        size_t end = t2 == std::string::npos ? t2 : text.find('\n', t2 + 1);
        if (end == std::string::npos)
            break;
        StubMark m;
        m.argv0 = text.substr(pos, t1 - pos);
        m.argc = std::atoi(text.substr(t1 + 1, t2 - t1 - 1).c_str());
        m.pid = std::atoi(text.substr(t2 + 1, end - t2 - 1).c_str());
        marks.push_back(m);
        pos = end + 1;
    }
    return marks;
}

// Gone, or a zombie waiting for whoever adopted it.
inline bool process_gone(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return true;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// Children of this process, in any state.
inline std::vector<pid_t> own_children()
{
    std::vector<pid_t> kids;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat = read_file(e.path() / "stat");
        size_t paren = stat.rfind(')');
        if (paren == std::string::npos)
            continue;
        std::istringstream rest(stat.substr(paren + 2));
        char state;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == getpid())
            kids.push_back(std::stoi(name));
    }
    return kids;
}

// Stands in for a toolkit's own X error handler: counts instead of exiting.
inline std::atomic<int> recorded_x_errors{0};
inline int record_x_error(Display*, XErrorEvent*)
{
    ++recorded_x_errors;
    return 0;
}

}  // namespace vlxtest
