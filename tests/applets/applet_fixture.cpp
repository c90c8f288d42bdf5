#include "applet_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

namespace vlxtest {

namespace {

// windows come and go under our feet while we look
int ignore_errors(Display*, XErrorEvent*) { return 0; }

struct ClassOf {
    std::string name, cls;
};

std::optional<ClassOf> class_of(Display* dpy, Window w)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint))
        return std::nullopt;
    ClassOf c{hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
    XFree(hint.res_name);
    XFree(hint.res_class);
    return c;
}

std::vector<Window> children(Display* dpy, Window w)
{
    Window root, parent, *kids = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n) && kids)
        out.assign(kids, kids + n);
    if (kids)
        XFree(kids);
    return out;
}

std::optional<Placed> placed(Display* dpy, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
        return std::nullopt;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return Placed{w, x, y, a.width, a.height};
}

// Calls f(window, top) for every window below top, top included.
void walk(Display* dpy, Window w, Window top, const std::function<void(Window, Window)>& f)
{
    f(w, top);
    for (Window c : children(dpy, w))
        walk(dpy, c, top, f);
}

}  // namespace

Window tray_owner(Display* dpy)
{
    return XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False));
}

Tray::Tray(int panel_height)
{
    proc_ = std::make_unique<Process>(std::vector<std::string>{
        "trayer", "--edge", "bottom", "--align", "center", "--widthtype", "request", "--height",
        std::to_string(panel_height), "--SetDockType", "false", "--SetPartialStrut", "false"});
    Display* dpy = open_display();
    up_ = dpy && wait_until([&] { return tray_owner(dpy) != None; }, 10000);
    if (dpy)
        XCloseDisplay(dpy);
    if (!up_)
        ADD_FAILURE() << "trayer did not take the tray selection: " << proc_->err();
}

Tray::~Tray()
{
    proc_->terminate();
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy) {
        wait_until([&] { return tray_owner(dpy) == None; }, 5000);
        XCloseDisplay(dpy);
    }
}

std::optional<Placed> docked_icon(Display* dpy, const std::string& name)
{
    XSetErrorHandler(ignore_errors);
    std::optional<Placed> found;
    for (Window top : children(dpy, DefaultRootWindow(dpy))) {
        auto tc = class_of(dpy, top);
        if (!tc || tc->cls != "trayer")
            continue;
        walk(dpy, top, top, [&](Window w, Window) {
            if (found || w == top)
                return;
            auto c = class_of(dpy, w);
            if (c && c->name == name)
                found = placed(dpy, w);
        });
    }
    return found;
}

std::optional<Placed> own_window(Display* dpy, const std::string& name)
{
    XSetErrorHandler(ignore_errors);
    for (Window w : children(dpy, DefaultRootWindow(dpy))) {
        auto c = class_of(dpy, w);
        if (c && c->name == name)
            if (auto p = placed(dpy, w))
                return p;
    }
    return std::nullopt;
}

static std::string where(Display* dpy, const std::string& name)
{
    std::ostringstream s;
    s << name << ": docked " << (docked_icon(dpy, name) ? "yes" : "no") << ", own window "
      << (own_window(dpy, name) ? "yes" : "no") << ", tray owner " << tray_owner(dpy);
    return s.str();
}

Placed wait_docked(Display* dpy, const std::string& name, int min_size, int timeout_ms)
{
    std::optional<Placed> p;
    auto big_enough = [&] {
        p = docked_icon(dpy, name);
        return p && p->width >= min_size && p->height >= min_size;
    };
    if (!wait_until(big_enough, timeout_ms)) {
        ADD_FAILURE() << "not docked: " << where(dpy, name) << " size " << (p ? p->width : 0) << "x"
                      << (p ? p->height : 0);
        return p ? *p : Placed{None, 0, 0, 0, 0};
    }
    return *p;
}

Placed wait_own_window(Display* dpy, const std::string& name, int timeout_ms)
{
    std::optional<Placed> p;
    if (!wait_until([&] { return (p = own_window(dpy, name)).has_value(); }, timeout_ms)) {
        ADD_FAILURE() << "no own window: " << where(dpy, name);
        return Placed{None, 0, 0, 0, 0};
    }
    return *p;
}

void click(const Placed& p)
{
    Process xdo({"xdotool", "mousemove", std::to_string(p.x + p.width / 2),
                 std::to_string(p.y + p.height / 2), "click", "1"});
    EXPECT_EQ(xdo.wait_exit(5000), 0) << xdo.err();
}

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

bool pointer_hidden(Display* dpy)
{
    XFixesCursorImage* img = XFixesGetCursorImage(dpy);
    if (!img)
        return false;
    bool hidden = true;
    for (int i = 0; i < img->width * img->height; ++i)
        if ((img->pixels[i] >> 24) & 0xff)
            hidden = false;
    XFree(img);
    return hidden;
}

void write_settings(const ConfigData& data) { write_file(SETTING_FILE, config_text(data)); }
void remove_settings() { unlink(SETTING_FILE); }
std::optional<ConfigData> read_settings() { return parse_config_file(SETTING_FILE); }

std::string describe(const ConfigData& d)
{
    std::string s = config_text(d);
    for (char& c : s)
        if (c == '\n')
            c = ' ';
    return s;
}

std::unique_ptr<Process> start_program(const std::string& path)
{
    return std::make_unique<Process>(std::vector<std::string>{path});
}

}  // namespace vlxtest
