/*
 * Runs tray hosts for the applet tests and finds, waits for and clicks the applets' windows by
 * asking the X server. A lookup walks the window tree from the root, matches the instance part of
 * each window's class hint, and returns a Placed in root coordinates. The wait functions repeat
 * such a lookup until the window is ready, and the resulting Placed can go to click or apart. A
 * window can vanish between two requests, so the lookups first install an error handler that
 * applies to the whole process and stays installed. The last functions handle the settings file
 * and start programs.
 */
#include "applet_fixture.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>

namespace vlxtest {

namespace {

// windows come and go under our feet while we look
int ignore_errors(Display*, XErrorEvent*)
{
    // Xlib ignores this value. What matters is that the handler returns at all: the default one
    // ends the process, while here the failed call just reports failure to its caller.
    return 0;
}

struct ClassOf {
    std::string name, cls;
};

std::optional<ClassOf> class_of(Display* dpy, Window w)
{
    XClassHint hint{};
    if (!XGetClassHint(dpy, w, &hint))
        return std::nullopt;
    // The strings belong to Xlib's allocation, so they are copied before being freed below. A
    // missing half becomes an empty string.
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
    // A failed query and a window without children both give an empty vector, so callers need no
    // separate check.
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n) && kids)
        out.assign(kids, kids + n);
    if (kids)
        XFree(kids);
    return out;
}

std::optional<Placed> placed(Display* dpy, Window w)
{
    XWindowAttributes a;
    // IsViewable also requires every ancestor to be mapped, so a mapped window inside an unmapped
    // panel gives nothing.
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable)
        return std::nullopt;
    int x = 0, y = 0;
    Window child;
    // The attributes give x and y relative to the parent, which for a docked icon is some window
    // of the tray. Translating the window's own origin gives root coordinates, which click needs.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return Placed{w, x, y, a.width, a.height};
}

// Calls f(window, top) for every window below top, top included.
void walk(Display* dpy, Window w, Window top, const std::function<void(Window, Window)>& f)
{
    // The parent is visited before its children, and top is handed down unchanged.
    f(w, top);
    for (Window c : children(dpy, w))
        walk(dpy, c, top, f);
}

}  // namespace

Window tray_owner(Display* dpy)
{
    return XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_SYSTEM_TRAY_S0", False));
}

const char* tray_name(TrayKind kind)
{
    switch (kind) {
    case TrayKind::trayer: return "trayer";
    case TrayKind::tint2: return "tint2";
    case TrayKind::lxpanel: return "lxpanel";
    }
    return "?";
}

namespace {

// The command line of a tray, its configuration written into HOME (the
// sandbox's) first.
std::vector<std::string> tray_command(TrayKind kind, int height)
{
    const std::string h = std::to_string(height);
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "/tmp";
    switch (kind) {
    case TrayKind::trayer:
        // a panel of fixed width with icons from its left end: an icon stays
        // where it docked, so a click finds it
        return {"trayer", "--edge",   "bottom", "--align",       "left",  "--widthtype",       "pixel", "--width",
                "300",    "--height", h,        "--SetDockType", "false", "--SetPartialStrut", "false"};
    case TrayKind::tint2: {
        // a dark, solid panel: a picture drawn on a face of its own shows
        const std::string rc = home + "/tint2rc-" + h;
        write_file(rc, "rounded = 0\nborder_width = 0\nbackground_color = #203040 100\n"
                       "border_color = #000000 0\npanel_items = S\npanel_size = 300 " +
                           h +
                           "\npanel_margin = 0 0\npanel_padding = 2 0 2\npanel_background_id = 1\n"
                           "panel_position = bottom left horizontal\npanel_layer = top\npanel_dock = 0\n"
                           "strut_policy = none\nsystray_padding = 0 0 4\nsystray_background_id = 0\n"
                           "systray_sort = ascending\nsystray_icon_size = 0\nsystray_icon_asb = 100 0 0\n");
        return {"tint2", "-c", rc};
    }
    case TrayKind::lxpanel: {
        const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : home + "/.config";
        const std::string profile = "vlx-" + h;
        Process mk({"mkdir", "-p", config + "/lxpanel/" + profile + "/panels"});
        // The directory has to exist before the panel file is written into it, hence the wait for
        // mkdir.
        mk.wait_exit(5000);
        write_file(config + "/lxpanel/" + profile + "/panels/panel",
                   "Global {\n  edge=bottom\n  align=left\n  margin=0\n  widthtype=pixel\n  width=300\n"
                   "  height=" +
                       h +
                       "\n  transparent=0\n  setdocktype=0\n  setpartialstrut=0\n  autohide=0\n"
                       "  iconsize=" +
                       h + "\n}\nPlugin {\n  type=tray\n  Config {\n  }\n}\n");
        return {"lxpanel", "--profile", profile};
    }
    }
    return {};
}

}  // namespace

Tray::Tray(int panel_height) : Tray(TrayKind::trayer, panel_height) {}

Tray::Tray(TrayKind kind, int panel_height) : kind_(kind)
{
    proc_ = std::make_unique<Process>(tray_command(kind, panel_height));
    Display* dpy = open_display();
    // Starting the process does not mean the tray is ready, so this polls for up to 10 seconds
    // until the selection has an owner. Any owner counts, which is why the destructor waits for
    // the selection to become free. A failure here does not stop the test; up() tells the caller.
    up_ = dpy && wait_until([&] { return tray_owner(dpy) != None; }, 10000);
    if (dpy)
        XCloseDisplay(dpy);
    if (!up_)
        ADD_FAILURE() << tray_name(kind) << " did not take the tray selection: " << proc_->err();
}

Tray::~Tray()
{
    proc_->terminate();
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy) {
        // Without this wait, the next Tray could take the old owner for its own and report itself
        // up too early.
        wait_until([&] { return tray_owner(dpy) == None; }, 5000);
        XCloseDisplay(dpy);
    }
}

namespace {

// The top-level windows of the trays' panels, by their class.
bool is_tray_panel(const ClassOf& c)
{
    return c.cls == "trayer" || c.cls == "Tint2" || c.cls == "lxpanel";
}

}  // namespace

std::optional<Placed> docked_icon(Display* dpy, const std::string& name)
{
    XSetErrorHandler(ignore_errors);
    std::optional<Placed> found;
    // a panel is a child of the root, or of a window manager's frame
    std::function<void(Window, bool)> look = [&](Window w, bool in_panel) {
        // Ends the remaining recursion once a viewable match is found.
        if (found)
            return;
        auto c = class_of(dpy, w);
        // in_panel comes from the ancestors, so the panel window itself cannot match. A match that
        // is not viewable leaves found empty, and the search goes on with its siblings.
        if (in_panel && c && c->name == name) {
            found = placed(dpy, w);
            return;
        }
        bool panel = in_panel || (c && is_tray_panel(*c));
        for (Window child : children(dpy, w))
            look(child, panel);
    };
    look(DefaultRootWindow(dpy), false);
    return found;
}

std::optional<Placed> own_window(Display* dpy, const std::string& name)
{
    XSetErrorHandler(ignore_errors);
    for (Window top : children(dpy, DefaultRootWindow(dpy))) {
        auto tc = class_of(dpy, top);
        if (tc && tc->name == name) {
            if (auto p = placed(dpy, top))
                return p;
            // The named window is there but not viewable, so its subtree is skipped and the next
            // top-level window is tried.
            continue;
        }
        if (tc && is_tray_panel(*tc))
            continue;
        // a window manager's frame: the window is inside it, and no panel
        std::optional<Placed> found;
        bool panel = false;
        // The whole subtree is walked even after a match, because the panel's class may turn up
        // later than the name. If a panel is found anywhere in the frame, the match may be a
        // docked icon and the frame is dropped.
        walk(dpy, top, top, [&](Window w, Window) {
            auto c = class_of(dpy, w);
            panel = panel || (c && is_tray_panel(*c));
            if (!found && w != top && c && c->name == name)
                found = placed(dpy, w);
        });
        if (panel)
            continue;
        if (found)
            return found;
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

// Some pixel of w is dark: the applet has drawn its picture, so it has
// also seen that it is mapped and takes clicks.
static bool painted(Display* dpy, const Placed& p)
{
    // Fails when the window has gone or is no longer viewable. That relies on the handler
    // installed by docked_icon or own_window, which the callers run first.
    XImage* img = XGetImage(dpy, p.win, 0, 0, p.width, p.height, AllPlanes, ZPixmap);
    if (!img)
        return false;
    bool dark = false;
    for (int y = 0; y < p.height && !dark; ++y)
        for (int x = 0; x < p.width && !dark; ++x) {
            unsigned long px = XGetPixel(img, x, y);
            // All three channels must be below 0x60: 0x5f5f5f counts as dark, 0x600000 does not
            // because of its red. The shifts assume pixels packed as 8 bits each of red, green and
            // blue.
            dark = ((px >> 16) & 0xff) < 0x60 && ((px >> 8) & 0xff) < 0x60 && (px & 0xff) < 0x60;
        }
    XDestroyImage(img);
    return dark;
}

Placed wait_docked(Display* dpy, const std::string& name, int min_size, int timeout_ms)
{
    std::optional<Placed> p, last;
    auto last_change = std::chrono::steady_clock::now();
    // drawn, and in the same place for a while: a tray may still move its
    // icons about while it lays them out, and a click would miss
    auto big_enough = [&] {
        p = docked_icon(dpy, name);
        if (!p || p->width < min_size || p->height < min_size || !painted(dpy, *p))
            return false;
        auto now = std::chrono::steady_clock::now();
        // The first sighting always lands here, since last is empty, so success takes at least two
        // looks. Each move or resize restarts the clock: a change seen at 100 ms means success no
        // earlier than 250 ms.
        if (!last || last->x != p->x || last->y != p->y || last->width != p->width || last->height != p->height) {
            last = p;
            last_change = now;
            return false;
        }
        return now - last_change >= std::chrono::milliseconds(150);
    };
    if (!wait_until(big_enough, timeout_ms)) {
        ADD_FAILURE() << "not docked and drawn: " << where(dpy, name) << " size " << (p ? p->width : 0) << "x"
                      << (p ? p->height : 0);
        // After a timeout the last icon seen is still returned, even if too small or not drawn.
        // With none seen, win is None.
        return p ? *p : Placed{None, 0, 0, 0, 0};
    }
    return *p;
}

Placed wait_own_window(Display* dpy, const std::string& name, int timeout_ms)
{
    std::optional<Placed> p;
    if (!wait_until([&] { return (p = own_window(dpy, name)).has_value() && painted(dpy, *p); }, timeout_ms)) {
        ADD_FAILURE() << "no own window: " << where(dpy, name);
        return Placed{None, 0, 0, 0, 0};
    }
    return *p;
}

Placed wait_managed_window(Display* dpy, const std::string& name, int timeout_ms)
{
    XSetErrorHandler(ignore_errors);
    std::optional<Placed> p, last;
    auto last_change = std::chrono::steady_clock::now();
    auto find = [&] {
        std::optional<Placed> found;
        // Unlike own_window, this does not leave out tray panels, so a docked icon of the same
        // name would match too.
        for (Window top : children(dpy, DefaultRootWindow(dpy)))
            walk(dpy, top, top, [&](Window w, Window) {
                auto c = class_of(dpy, w);
                if (!found && c && c->name == name)
                    found = placed(dpy, w);
            });
        return found;
    };
    // a window manager may move the window after it is mapped
    auto settled = [&] {
        p = find();
        if (!p)
            return false;
        auto now = std::chrono::steady_clock::now();
        // Only the position is compared here; a change of size alone does not restart the 300 ms.
        if (!last || last->x != p->x || last->y != p->y) {
            last = p;
            last_change = now;
            return false;
        }
        return now - last_change >= std::chrono::milliseconds(300);
    };
    if (!wait_until(settled, timeout_ms)) {
        ADD_FAILURE() << "no managed window of " << name;
        return Placed{None, 0, 0, 0, 0};
    }
    return *p;
}

bool apart(const Placed& a, const Placed& b)
{
    // Edges that touch count as apart: with a.x 0, a.width 26 and b.x 26, the first test is 26 <=
    // 26.
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

void click(const Placed& p)
{
    // The click goes to a point on the screen, not to p.win, so whatever window is on top there
    // receives it. The middle is rounded down: x 10 and width 25 give 22.
    Process xdo(
        {"xdotool", "mousemove", std::to_string(p.x + p.width / 2), std::to_string(p.y + p.height / 2), "click", "1"});
    EXPECT_EQ(xdo.wait_exit(5000), 0) << xdo.err();
}

bool pointer_hidden(Display*)
{
    // a fresh connection and a window of our own put under the pointer: it
    // inherits the root's pointer, and mapping it makes the server show
    // that pointer anew (a still pointer was seen to keep a stale image)
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    Window root = DefaultRootWindow(dpy), child;
    int x = 0, y = 0, wx, wy;
    unsigned int mask;
    XQueryPointer(dpy, root, &root, &child, &x, &y, &wx, &wy, &mask);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    // The window reaches two pixels to each side of the pointer: at x 100 it covers 98 to 102, so
    // the moves below stay inside it. InputOnly draws nothing, and override_redirect keeps a
    // window manager from placing it elsewhere.
    Window probe =
        XCreateWindow(dpy, root, x - 2, y - 2, 5, 5, 0, 0, InputOnly, CopyFromParent, CWOverrideRedirect, &a);
    XMapRaised(dpy, probe);
    // and a real move inside it, through the server's input path
    XTestFakeMotionEvent(dpy, -1, x + 1, y, CurrentTime);
    // The second move puts the pointer back where it was.
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    // The server must have handled the mapping and both moves before the cursor image is read.
    XSync(dpy, False);
    bool hidden = false;
    if (XFixesCursorImage* img = XFixesGetCursorImage(dpy)) {
        hidden = true;
        // The top byte of each pixel is its alpha, and a single non-zero one means the pointer
        // shows. If no image can be fetched, the answer stays false.
        for (int i = 0; i < img->width * img->height; ++i)
            if ((img->pixels[i] >> 24) & 0xff)
                hidden = false;
        XFree(img);
    }
    XDestroyWindow(dpy, probe);
    XCloseDisplay(dpy);
    return hidden;
}

void write_settings(const ConfigData& data)
{
    write_file(SETTING_FILE, config_text(data));
}
void remove_settings()
{
    unlink(SETTING_FILE);
}
std::optional<ConfigData> read_settings()
{
    return parse_config_file(SETTING_FILE);
}

std::string describe(const ConfigData& d)
{
    std::string s = config_text(d);
    // Puts the whole record on one line, so that it reads well in a test message.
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
