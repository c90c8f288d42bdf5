// Small helpers shared by the tests: polling, child processes, files, X.
#pragma once

// gtest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "configure.h"
#include "desktop.h"

#include <X11/Xlib.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlxtest {

// Polls pred every few milliseconds until it holds or timeout_ms passes.
bool wait_until(const std::function<bool()>& pred, int timeout_ms = 5000);

// The next line from fd, without its newline, or "" when none is complete
// within timeout_ms or fd ends. buf keeps what was read past the line.
std::string read_line(int fd, std::string& buf, int timeout_ms);

// Path of a built program: bin ("vlx_app"), tools ("vlx_touchsim").
std::string bin_path(const std::string& name);
std::string tool_path(const std::string& name);

// A child process with its standard output and error captured in files.
// The destructor ends it (SIGTERM, then SIGKILL) if it still runs.
class Process {
public:
    explicit Process(std::vector<std::string> argv, std::vector<std::string> extra_env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status (or 128 + signal), or nothing if still running then.
    std::optional<int> wait_exit(int timeout_ms = 5000);
    void signal(int sig);
    void terminate();
    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string dir_;
};

// A fresh temporary directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A locale whose decimal point is a comma, de_DE.UTF-8: made once by
// localedef into a directory of the test's own, which LOCPATH (set here
// for this process) names, so that nothing of the machine changes. That
// directory, or empty where the locale sources are missing (the locales
// package, scripts/deps.sh). A child takes it with LOCPATH=<directory>.
std::string german_locale_dir();

// This process in German (german_locale_dir, LC_ALL) while it lives, as a
// program in a German session runs after gtk_init; the locale before it
// comes back at the end. ok(): the locale could be taken.
class GermanLocale {
public:
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    bool ok() const { return ok_; }

private:
    std::string before_;
    bool ok_ = false;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool file_exists(const std::string& path);

// Twenty fields as the settings file holds them, one per line.
std::string config_text(const ConfigData& data);
// The record read from a settings file of the plain one-per-line form.
std::optional<ConfigData> parse_config_file(const std::string& path);

// Starts vlx_app from App_Path in the background, as call_rightbutton
// starts its applet (spawn_background). No program of the system does
// this; the tests use it to see how a sibling is started.
void call_app();

// X: a connection to $DISPLAY (fails the test if none).
Display* open_display();
// The pointer's position on the root window of the default screen.
std::pair<int, int> pointer_position(Display* dpy);
// Asks w to close as a window manager's close box does (WM_DELETE_WINDOW).
void close_window(Display* dpy, Window w);
// The colour the root window shows at (x, y) as 0xRRGGBB, or ~0UL when it
// cannot be read.
unsigned long root_pixel(Display* dpy, int x, int y);

// Children of the root window whose class hint has res_name; windows that
// vanish meanwhile are skipped.
std::vector<Window> root_children_with_class(Display* dpy, const std::string& res_name);

}  // namespace vlxtest
