// Desktop helpers against a real X server, bare or under twm: finding and
// stopping real GTK programs by name, the root pointer through xsetroot,
// and programs started from directories with hostile names.
#include "testsupport.h"

#include "stub_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

using namespace vlxtest;
namespace fs = std::filesystem;

namespace {

class DesktopX : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("NO_AT_BRIDGE", "1", 1);
        // our own handler stands in for the toolkit's: it must stay in force
        XSetErrorHandler(record_x_error);
        dpy = open_display();
        ASSERT_NE(dpy, nullptr);
    }
    void TearDown() override
    {
        if (dpy)
            XCloseDisplay(dpy);
    }

    // Viewable windows titled title, anywhere in the tree (under twm they
    // are viewable only once twm has reparented and mapped them).
    int count_shown(const std::string& title) { return count_shown_below(DefaultRootWindow(dpy), title); }

    int count_shown_below(Window parent, const std::string& title)
    {
        Window root_ret, parent_ret, *children = nullptr;
        unsigned int n = 0;
        int count = 0;
        if (!XQueryTree(dpy, parent, &root_ret, &parent_ret, &children, &n))
            return 0;
        for (unsigned int i = 0; i < n; ++i) {
            char* name = nullptr;
            XWindowAttributes attr;
            if (XFetchName(dpy, children[i], &name) && name) {
                if (title == name && XGetWindowAttributes(dpy, children[i], &attr) && attr.map_state == IsViewable)
                    ++count;
                XFree(name);
            }
            count += count_shown_below(children[i], title);
        }
        if (children)
            XFree(children);
        return count;
    }

    // Waits until copies windows of the stub run as name show.
    void wait_shown(const std::string& name, int copies)
    {
        ASSERT_TRUE(wait_until([&] { return count_shown("stub " + name) == copies; }, 15000))
            << copies << " windows of " << name << " not shown";
    }

    // An X error on our connection: the handler in force must see it.
    void expect_error_reaches_our_handler()
    {
        Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
        recorded_x_errors = 0;
        XMapWindow(dpy, w);
        XSync(dpy, False);
        EXPECT_EQ(recorded_x_errors, 1);
    }

    Display* dpy = nullptr;
    const std::vector<std::string> env{"NO_AT_BRIDGE=1"};
};

TEST_F(DesktopX, FindWindowFindsAGtkProgramByItsFileName)
{
    EXPECT_EQ(FindWindow("vlx_setting"), 0);
    TempDir dir;
    Process stub({link_stub(dir.path(), "vlx_setting")}, env);
    wait_shown("vlx_setting", 1);
    // GDK's client leader carries the name and stays a child of the root,
    // whatever the window manager does with the shown window
    ASSERT_FALSE(root_children_with_class(dpy, "vlx_setting").empty());

    struct Row {
        const char* name;
        int expected;
    } rows[] = {
        {"vlx_setting", 1}, {"vlx_settin", 0}, {"vlx_setting ", 0}, {"vlx_settings", 0},
        {"VLX_SETTING", 0}, {"", 0},           {"vlx_gtk_stub", 0},  // the file the link points to
        {"vlx_app", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FindWindow(r.name), r.expected) << '"' << r.name << '"';
}

TEST_F(DesktopX, KillWindowEndsEveryCopyCarryingTheNameAndNothingElse)
{
    TempDir dir;
    const std::string rb = link_stub(dir.path(), "vlx_rightbutton");
    Process rb1({rb}, env), rb2({rb}, env);
    Process app({link_stub(dir.path(), "vlx_app")}, env);
    wait_shown("vlx_rightbutton", 2);
    wait_shown("vlx_app", 1);

    XSync(dpy, False);
    recorded_x_errors = 0;
    for (const char* nobody : {"vlx_setting", "vlx_rightbutto", "vlx_rightbutton2", ""})
        KillWindow(nobody);
    EXPECT_EQ(recorded_x_errors, 0) << "an error was reported";
    // a kill is done by the time KillWindow returns: nothing may be missing
    EXPECT_EQ(count_shown("stub vlx_rightbutton"), 2);
    EXPECT_EQ(count_shown("stub vlx_app"), 1);
    EXPECT_TRUE(rb1.running() && rb2.running() && app.running());

    XSync(dpy, False);
    recorded_x_errors = 0;
    KillWindow("vlx_rightbutton");
    EXPECT_EQ(recorded_x_errors, 0) << "errors of the kills leaked out";
    EXPECT_EQ(FindWindow("vlx_rightbutton"), 0);
    EXPECT_EQ(FindWindow("vlx_app"), 1);
    EXPECT_TRUE(rb1.wait_exit().has_value());
    EXPECT_TRUE(rb2.wait_exit().has_value());
    EXPECT_TRUE(app.running());
    EXPECT_EQ(count_shown("stub vlx_app"), 1);
}

TEST_F(DesktopX, TheHandlerInForceBeforeStaysInForceAfter)
{
    TempDir dir;
    Process app({link_stub(dir.path(), "vlx_app")}, env);
    wait_shown("vlx_app", 1);

    struct Row {
        const char* what;
        void (*call)();
    } rows[] = {
        {"FindWindow, a match", [] { FindWindow("vlx_app"); }},
        {"FindWindow, no match", [] { FindWindow("vlx_nobody"); }},
        {"KillWindow, no match", [] { KillWindow("vlx_nobody"); }},
        {"KillWindow, a match", [] { KillWindow("vlx_app"); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        XSetErrorHandler(record_x_error);
        r.call();
        EXPECT_EQ(XSetErrorHandler(record_x_error), &record_x_error);
        // with Xlib's default handler back, this would end the test program
        expect_error_reaches_our_handler();
    }
    EXPECT_TRUE(app.wait_exit().has_value());
}

TEST_F(DesktopX, WindowsVanishingMidwayCauseNoErrors)
{
    pid_t churner = fork();
    ASSERT_GE(churner, 0);
    if (churner == 0) {
        // root children that live for a moment only
        Display* d = XOpenDisplay(nullptr);
        if (!d)
            _exit(1);
        // a steady stream of births and deaths, each sent on its own
        Window w[64] = {};
        for (unsigned i = 0;; i = (i + 1) % 64) {
            if (w[i])
                XDestroyWindow(d, w[i]);
            w[i] = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
            if (i % 8 == 0)
                XSync(d, False);
            else
                XFlush(d);
        }
    }
    ASSERT_TRUE(wait_until([&] {
        Window r, p, *c = nullptr;
        unsigned int n = 0;
        XQueryTree(dpy, DefaultRootWindow(dpy), &r, &p, &c, &n);
        if (c)
            XFree(c);
        return n >= 32;
    }));

    XSync(dpy, False);
    recorded_x_errors = 0;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(FindWindow("vlx_nobody"), 0);
        KillWindow("vlx_nobody");
    }
    XSync(dpy, False);
    EXPECT_EQ(recorded_x_errors, 0);

    kill(churner, SIGKILL);
    waitpid(churner, nullptr, 0);
}

// xsetroot processes still running against our display.
bool xsetroot_running()
{
    const std::string ours = std::string("DISPLAY=") + getenv("DISPLAY");
    for (const auto& e : fs::directory_iterator("/proc")) {
        if (read_file(e.path() / "comm") != "xsetroot\n")
            continue;
        const std::string env = read_file(e.path() / "environ");
        for (size_t pos = 0; pos < env.size(); pos = env.find('\0', pos) + 1) {
            if (env.compare(pos, ours.size() + 1, ours + '\0') == 0)
                return true;
            if (env.find('\0', pos) == std::string::npos)
                break;
        }
    }
    return false;
}

// Pixels of the pointer now shown that are not fully transparent, -1 if
// the server gives no image. Read only once xsetroot has finished: a read
// that races with it can leave this server answering without an image
// until the pointer changes again.
int opaque_pixels()
{
    if (!wait_until([] { return !xsetroot_running(); }))
        return -1;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return -1;
    int event_base, error_base, major = 5, minor = 0;
    int opaque = -1;
    if (XFixesQueryExtension(d, &event_base, &error_base) && XFixesQueryVersion(d, &major, &minor)) {
        if (XFixesCursorImage* img = XFixesGetCursorImage(d)) {
            opaque = 0;
            for (int i = 0; i < img->width * img->height; ++i)
                if ((img->pixels[i] >> 24) & 0xff)
                    ++opaque;
            XFree(img);
        }
    }
    XCloseDisplay(d);
    return opaque;
}

// Puts the pointer over the bare root, where the root's pointer shows.
bool pointer_over_root(Display* dpy)
{
    Window root = DefaultRootWindow(dpy);
    const int points[][2] = {{1010, 750}, {5, 750}, {1010, 5}, {5, 5}, {512, 700}};
    for (const auto& p : points) {
        XWarpPointer(dpy, 0, root, 0, 0, 0, 0, p[0], p[1]);
        Window root_ret, child = 0;
        int rx, ry, wx, wy;
        unsigned int mask;
        XQueryPointer(dpy, root, &root_ret, &child, &rx, &ry, &wx, &wy, &mask);
        if (child == 0)
            return true;
    }
    return false;
}

TEST_F(DesktopX, RootPointerHiddenAndShownAgain)
{
    ASSERT_TRUE(pointer_over_root(dpy));
    ASSERT_GE(opaque_pixels(), 0) << "no cursor image from the server";

    // the installed cursor files, and copies in directories a shell would
    // mangle: xsetroot must get each path whole
    std::vector<std::string> dirs{VLX_BIN_DIR};
    TempDir base;
    for (const auto& name : hostile_dir_names) {
        const std::string dir = base / name;
        fs::create_directory(dir);
        for (const char* f : {"vlx.cur", "vlx.cur.mask"})
            fs::copy_file(bin_path(f), dir + "/" + f);
        dirs.push_back(dir);
    }
    for (const auto& dir : dirs) {
        SCOPED_TRACE(dir);
        setCursorEnable();
        EXPECT_GT(opaque_pixels(), 0) << "pointer not shown";
        get_app_path((dir + "/vlx_app").c_str());
        setCursorDisable();
        EXPECT_EQ(opaque_pixels(), 0) << "pointer still visible";
    }
    setCursorEnable();
    EXPECT_GT(opaque_pixels(), 0);
}

struct RestoreCwd {
    fs::path cwd = fs::current_path();
    ~RestoreCwd()
    {
        fs::current_path(cwd);
        unsetenv("VLX_STUB_MARK");
        unsetenv("VLX_STUB_EXIT");
    }
};

TEST_F(DesktopX, HostileDirectoryNamesRunOnlyTheIntendedProgram)
{
    RestoreCwd restore;
    for (const auto& name : hostile_dir_names) {
        SCOPED_TRACE(name);
        TempDir base;
        const std::string dir = base / name;
        fs::create_directory(dir);
        const std::string program = link_stub(dir, "vlx_app");
        const std::string mark = base / "mark";
        setenv("VLX_STUB_MARK", mark.c_str(), 1);
        setenv("VLX_STUB_EXIT", "1", 1);
        fs::current_path(base.path());  // where a shell would have run touch

        get_app_path(program.c_str());
        call_app();
        EXPECT_TRUE(wait_until([&] { return !read_marks(mark).empty(); }));
        const auto marks = read_marks(mark);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].argv0, program);
        EXPECT_EQ(marks[0].argc, 1);
        EXPECT_TRUE(wait_until([&] { return process_gone(marks[0].pid); }));

        std::set<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(base.path()))
            left.insert(e.path().lexically_relative(base.path()).string());
        EXPECT_EQ(left, (std::set<std::string>{name, name + "/vlx_app", "mark"}));

        fs::current_path(restore.cwd);
    }
}

}  // namespace
