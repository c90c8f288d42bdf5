/*
 * Gives the tests their common tools: child processes with captured output, temporary directories,
 * a German locale, settings files as text, and small X queries. Process keeps the output in a
 * directory of its own that its destructor removes, so out() and err() have to be read before
 * that. Its exit status is recorded in running(), which wait_exit, signal and terminate go
 * through.
 */
#include "testsupport.h"

#include "xerror.h"

#include <gtest/gtest.h>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace vlxtest {

// Runs pred at least once, even with a timeout of 0, then about every 5 ms. The steady clock keeps
// the deadline when the system time is set.
bool wait_until(const std::function<bool()>& pred, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The caller keeps buf between calls on the same fd: it holds what arrived after the newline and
// may already contain the next line. An empty result stands for time-out, end of file, an error or
// an empty line.
std::string read_line(int fd, std::string& buf, int timeout_ms)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        size_t nl = buf.find('\n');
        if (nl != std::string::npos) {
            std::string l = buf.substr(0, nl);
            buf.erase(0, nl + 1);
            return l;
        }
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and still adds up: from 10.9 s to 12.1 s it is 2000
        // - 800 = 1200 ms, which leaves 3800 of 5000.
        long left = timeout_ms - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0)
            return "";
        pollfd p{fd, POLLIN, 0};
        // A time-out or an interrupted poll goes round again, and the check of left decides
        // whether the time is really up.
        if (poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char b[256];
        ssize_t n = read(fd, b, sizeof b);
        if (n <= 0)
            return "";
        buf.append(b, static_cast<size_t>(n));
    }
}

std::string bin_path(const std::string& name)
{
    return std::string(VLX_BIN_DIR) + "/" + name;
}
std::string tool_path(const std::string& name)
{
    return std::string(VLX_TOOLS_DIR) + "/" + name;
}

Process::Process(std::vector<std::string> argv, std::vector<std::string> extra_env)
{
    char tmpl[] = "/tmp/vlx-proc.XXXXXX";
    dir_ = mkdtemp(tmpl);

    std::vector<std::string> env_store;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        bool overridden = false;
        // Compares up to and including the '=', so that "LANG=C" replaces LANG but leaves LANGUAGE
        // alone.
        for (const auto& x : extra_env)
            if (kv.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0)
                overridden = true;
        if (!overridden)
            env_store.push_back(kv);
    }
    for (const auto& x : extra_env)
        env_store.push_back(x);

    // These pointers borrow from argv and env_store, so neither may change before the spawn.
    std::vector<char*> args, envs;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env_store)
        envs.push_back(e.data());
    envs.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Unlike posix_spawn this searches PATH for a name without a slash. The error comes back as
    // the return value, not in errno.
    int rc = posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), envs.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        pid_ = -1;
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(rc);
    }
}

Process::~Process()
{
    terminate();
    std::filesystem::remove_all(dir_);
}

// A child can be collected only once, so its status is kept in status_ at that moment. Death by a
// signal is stored as 128 plus its number, as shells do: SIGKILL, 9, gives 137.
bool Process::running()
{
    if (pid_ < 0 || status_)
        return false;
    int st;
    pid_t r = waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

// Empty when the process is still running after the timeout, and at once when it never started.
std::optional<int> Process::wait_exit(int timeout_ms)
{
    wait_until([this] { return !running(); }, timeout_ms);
    return status_;
}

// running() comes first, so that a process already collected, whose number may be in use again,
// gets no signal.
void Process::signal(int sig)
{
    if (running())
        ::kill(pid_, sig);
}

// Allows 2 seconds after SIGTERM before SIGKILL. The status stays readable through wait_exit
// afterwards.
void Process::terminate()
{
    if (!running())
        return;
    ::kill(pid_, SIGTERM);
    if (!wait_exit(2000)) {
        ::kill(pid_, SIGKILL);
        wait_exit(2000);
    }
}

std::string Process::out() const
{
    return read_file(dir_ + "/out");
}
std::string Process::err() const
{
    return read_file(dir_ + "/err");
}

TempDir::TempDir()
{
    char tmpl[] = "/tmp/vlx-test.XXXXXX";
    path_ = mkdtemp(tmpl);
}

TempDir::~TempDir()
{
    std::filesystem::remove_all(path_);
}

// Compiles the locale at the first call and keeps the outcome for the life of the test program; a
// failure is kept too, as an empty string, and not tried again.
std::string german_locale_dir()
{
    static std::unique_ptr<TempDir> dir;
    static bool made = false;
    if (!dir) {
        dir = std::make_unique<TempDir>();
        Process def({"localedef", "-i", "de_DE", "-f", "UTF-8", *dir / "de_DE.UTF-8"});
        auto rc = def.wait_exit(60000);
        // localedef warns about the sources' style with status 1; what counts is a usable locale
        made = rc && (*rc == 0 || *rc == 1) && file_exists(*dir / "de_DE.UTF-8/LC_NUMERIC");
        // glibc looks for locales in LOCPATH. Set in the environment, it also reaches programs
        // started later.
        if (made)
            setenv("LOCPATH", dir->path().c_str(), 1);
    }
    return made ? dir->path() : "";
}

GermanLocale::GermanLocale()
{
    const char* now = setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale may overwrite the string it returned.
    before_ = now ? now : "C";
    ok_ = !german_locale_dir().empty() && setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

GermanLocale::~GermanLocale()
{
    setlocale(LC_ALL, before_.c_str());
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool file_exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Walks ConfigData as an array of int32_t from MaximumX on, so the struct needs CONFIG_FIELD_COUNT
// such fields in a row. parse_config_file relies on the same layout.
std::string config_text(const ConfigData& data)
{
    const int32_t* f = &data.MaximumX;
    std::string s;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        s += std::to_string(f[i]) + "\n";
    return s;
}

// Empty when the file does not open or a field is missing or not a number. Text after the last
// field is ignored.
std::optional<ConfigData> parse_config_file(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    ConfigData d{};
    int32_t* f = &d.MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        if (!(in >> f[i]))
            return std::nullopt;
    return d;
}

void call_app()
{
    const std::string program = app_file("vlx_app");
    const char* const argv[] = {program.c_str(), nullptr};
    spawn_background(program.c_str(), argv);
}

Display* open_display()
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        ADD_FAILURE() << "cannot open display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
    return dpy;
}

std::pair<int, int> pointer_position(Display* dpy)
{
    Window root, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

// Sends what a window manager sends when its close button is pressed, so the program closes the
// window itself and can run its own handling. It does not wait for that.
void close_window(Display* dpy, Window w)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

unsigned long root_pixel(Display* dpy, int x, int y)
{
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img)
        return ~0UL;
    // Masked to 24 bits, so the ~0UL returned on failure cannot be mistaken for a colour.
    unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
}

// Finds windows that are not mapped as well, and returns an empty list when the tree cannot be
// read.
std::vector<Window> root_children_with_class(Display* dpy, const std::string& res_name)
{
    std::vector<Window> found;
    XErrorGuard guard(dpy);  // a child may vanish before its hint is read
    Window root_ret, parent_ret, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent_ret, &children, &n))
        return found;
    for (unsigned int i = 0; i < n; ++i) {
        XClassHint hint{};
        if (XGetClassHint(dpy, children[i], &hint)) {
            if (hint.res_name && res_name == hint.res_name)
                found.push_back(children[i]);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children)
        XFree(children);
    return found;
}

}  // namespace vlxtest
