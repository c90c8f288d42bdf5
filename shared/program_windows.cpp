// Finding and stopping the sibling programs through their windows.
#include "program_windows.h"

#include "xerror.h"

#include <X11/Xmu/WinUtil.h>
#include <X11/Xutil.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// A connection of our own to the display the environment names.
class Connection {
public:
    Connection() : dpy_(XOpenDisplay(nullptr)) {}
    ~Connection()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return dpy_; }

private:
    Display* dpy_;
};

// Children of the default screen's root window, bottom to top.
std::vector<Window> root_children(Display* dpy)
{
    Window root_ret = 0, parent_ret = 0, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> list;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent_ret, &children, &n) != 0 && children)
        list.assign(children, children + n);
    if (children)
        XFree(children);
    return list;
}

// The resource name of win's class hint; none when it has no hint or the
// window is gone (errors must be trapped by the caller).
std::optional<std::string> res_name_of(Display* dpy, Window win)
{
    XClassHint hint{};
    if (XGetClassHint(dpy, win, &hint) == 0)
        return std::nullopt;
    std::optional<std::string> name;
    if (hint.res_name)
        name = hint.res_name;
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

}  // namespace

int FindWindow(const char* app_name)
{
    Connection conn;
    Display* dpy = conn.get();
    if (!dpy || !app_name)
        return 0;
    XSync(dpy, False);
    int found = 0;
    {
        // a child may be destroyed between the query and reading its hint
        XErrorGuard guard(dpy);
        for (Window w : root_children(dpy)) {
            if (res_name_of(dpy, w) == app_name) {
                found = 1;
                break;
            }
        }
    }
    return found;
}

void KillWindow(const char* app_name)
{
    Connection conn;
    Display* dpy = conn.get();
    if (!dpy || !app_name)
        return;
    XSync(dpy, False);
    XErrorGuard guard(dpy);
    std::vector<Window> list = root_children(dpy);
    for (Window& w : list)
        w = res_name_of(dpy, w) == app_name ? XmuClientWindow(dpy, w) : 0;
    for (Window w : list)
        if (w != 0)
            XKillClient(dpy, w);
}
