// Fixtures of the settings program's tests: the two files at their fixed
// paths, a file made read-only, and the program's windows.
#pragma once

#include "testsupport.h"

#include <X11/Xlib.h>

#include <functional>
#include <string>

namespace settingtest {

// An X server configuration with a server layout and the touch screen's
// device section; an empty port or speed leaves its option out.
std::string xconfig_text(const std::string& port, const std::string& baud);

// The defaults with the given changes, as the settings file should start.
ConfigData settings_with(void (*change)(ConfigData&));

// Makes path read-only (a read-only bind mount of the file over itself)
// while it lives: writes then fail with EROFS and the contents stay
// readable. Needs the sandbox's mount namespace.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(std::string path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool ok() const { return ok_; }

private:
    std::string path_;
    bool ok_ = false;
};

// A viewable child of the root whose class hint has res_name and whose
// title is title, or 0.
Window find_window(Display* dpy, const std::string& res_name, const std::string& title);

// Runs xdotool with args and waits for it; true when it exited 0.
bool xdotool(std::vector<std::string> args);

// Clicks the point (x, y) of window w, looked up again each round, until
// done() holds (at most rounds times, 3 s each): a window just mapped on a
// busy machine may still move into place or miss its first click.
bool click_until(Display* dpy, Window w, int x, int y, const std::function<bool()>& done, int rounds = 5);

}  // namespace settingtest
