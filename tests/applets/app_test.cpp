// vlx_app as a whole: its button starts the settings program, its start-up
// follows Right_Button and Hide_Pointer, and its monitor replays a double
// tap as a double click.
#include "testsupport.h"

#include "applet_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

using namespace vlxtest;

namespace {

class AppTest : public AppletFixture<> {
protected:
    void TearDown() override
    {
        // Both programs are ended before the pointer is looked at, because vlx_app gives the
        // pointer back as it closes and that may still be under way.
        KillWindow("vlx_rightbutton");
        KillWindow("vlx_app");
        // a late xsetroot must not land in the next test
        if (dpy && pointer_hidden(dpy)) {
            setCursorEnable();
            wait_until([&] { return !pointer_hidden(dpy); });
        }
        AppletFixture::TearDown();
    }
    void settings(int right_button, int hide_pointer)
    {
        // The other fields keep their defaults, so a test depends on just the two values it names.
        ConfigData d = DefaultConfigData;
        d.Right_Button = right_button;
        d.Hide_Pointer = hide_pointer;
        write_settings(d);
    }
};

TEST_F(AppTest, ButtonStartsTheSettingsProgramFromADirectoryWithBlanks)
{
    TempDir tmp;
    std::string dir = tmp / "touch screen 'tools' $HOME";
    std::filesystem::create_directory(dir);
    for (const char* f : {"vlx_app", "velmorax_logo_small.xpm", "vlx.cur", "vlx.cur.mask"})
        std::filesystem::copy_file(bin_path(f), dir + "/" + f);
    // stands in for the settings program: notes how it was started
    write_file(dir + "/vlx_setting", "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$(dirname \"$0\")/started\"\n");
    chmod((dir + "/vlx_setting").c_str(), 0755);

    auto app = start_program(dir + "/vlx_app");
    Placed win = wait_own_window(dpy, "vlx_app");
    click(win);
    ASSERT_TRUE(wait_until([&] { return file_exists(dir + "/started"); })) << app->err();
    // The shell creates the file before printf fills it, so the file being there is not enough and
    // the contents get a wait of their own.
    EXPECT_TRUE(wait_until([&] { return read_file(dir + "/started") == dir + "/vlx_setting|0"; }))
        << read_file(dir + "/started");
    EXPECT_TRUE(app->running());
}

TEST_F(AppTest, RightButtonSettingStartsOrStopsTheRightButtonApplet)
{
    // Only the value 1 wants the applet: it is started if absent and left alone if running. Both 0
    // and 2 stop a running one.
    struct Case {
        int right_button;
        bool running_before;
        bool running_after;
    } cases[] = {
        {1, false, true},
        {1, true, true},
        {0, true, false},
        {2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Right_Button " + std::to_string(c.right_button) + (c.running_before ? ", running" : ""));
        std::unique_ptr<Process> rb;
        if (c.running_before) {
            rb = start_program(bin_path("vlx_rightbutton"));
            // The applet must count as running before vlx_app starts, or the row would test a race
            // between two starts instead of a running copy.
            ASSERT_TRUE(wait_until([] { return FindWindow("vlx_rightbutton") == 1; }));
        }
        settings(c.right_button, 0);
        auto app = start_program(bin_path("vlx_app"));
        wait_own_window(dpy, "vlx_app");
        if (c.running_after) {
            EXPECT_TRUE(wait_until([&] { return own_window(dpy, "vlx_rightbutton").has_value(); }));
            if (c.running_before) {
                // the copy it started finds the running one and ends, saying
                // so on the standard error it has from vlx_app
                EXPECT_TRUE(wait_until([&] {
                    return app->err().find("vlx_rightbutton: already running on this display\n") != std::string::npos;
                })) << app->err();
            }
            // one copy: its client leader and its own window
            EXPECT_EQ(root_children_with_class(dpy, "vlx_rightbutton").size(), 2u);
        } else {
            // Both rows that come here start with the applet running, so rb is set. A row that
            // expects false must keep to that.
            EXPECT_TRUE(wait_until([] { return FindWindow("vlx_rightbutton") == 0; }));
            EXPECT_TRUE(rb->wait_exit(5000).has_value());
        }
        // Looks at the very process started before vlx_app: with Right_Button 1 it must be the old
        // copy that survives, not a new one in its place.
        if (rb) {
            EXPECT_EQ(rb->running(), c.running_after);
        }
        KillWindow("vlx_rightbutton");
        KillWindow("vlx_app");
        // The next row needs a clear display: a vlx_app still running would make the next copy end
        // at once as already running.
        ASSERT_TRUE(wait_until([] { return FindWindow("vlx_app") == 0 && FindWindow("vlx_rightbutton") == 0; }));
    }
}

TEST_F(AppTest, HidesThePointerAndGivesItBackWhenClosed)
{
    // the real xsetroot, behind a note of each call: under load Xvfb was
    // seen to keep showing the old pointer image for seconds, so the image
    // alone cannot say when the root's pointer was set
    TempDir shim;
    // The script notes its arguments as one line and then runs the real program by its full path;
    // by bare name it would find itself again, as its directory comes first in PATH.
    write_file(shim / "xsetroot", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
                                  "exec /usr/bin/xsetroot \"$@\"\n");
    chmod((shim / "xsetroot").c_str(), 0755);
    // A std::string must not be built from a null pointer, so an unset PATH gets a plain default.
    std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    Process move({"xdotool", "mousemove", "100", "100"});
    ASSERT_EQ(move.wait_exit(), 0);
    // The pointer has to be visible at the outset, or the check at the end that it came back would
    // prove nothing.
    ASSERT_FALSE(pointer_hidden(dpy));

    const std::string hide = "-cursor " + bin_path("vlx.cur") + " " + bin_path("vlx.cur.mask") + "\n";
    const std::string show = "-cursor_name X_cursor\n";
    settings(0, 1);
    Process app({bin_path("vlx_app")}, {"PATH=" + shim.path() + ":" + path});
    EXPECT_TRUE(wait_until([&] { return read_file(shim / "calls") == hide; })) << read_file(shim / "calls");
    Placed win = wait_own_window(dpy, "vlx_app");
    // Compared again once the window is up: the file must still hold the one hiding call and no
    // second one.
    EXPECT_EQ(read_file(shim / "calls"), hide);
    // Asks the window to close instead of killing the program, so its normal way out runs, which
    // gives the pointer back and ends with code 0.
    close_window(dpy, win.win);
    EXPECT_EQ(app.wait_exit(5000), 0) << app.err();
    // Comparing the whole file checks the order and the number of calls: one to hide, then one to
    // show.
    EXPECT_TRUE(wait_until([&] { return read_file(shim / "calls") == hide + show; })) << read_file(shim / "calls");
    EXPECT_TRUE(wait_until([&] { return !pointer_hidden(dpy); }));
}

TEST_F(AppTest, SecondCopyChangesNothing)
{
    settings(1, 0);
    auto first = start_program(bin_path("vlx_app"));
    wait_own_window(dpy, "vlx_app");
    ASSERT_TRUE(wait_until([&] { return own_window(dpy, "vlx_rightbutton").has_value(); }));

    // what a second copy would act on, if it did
    settings(0, 1);
    // The settings now ask for the opposite of what the first copy did. If the second acted on
    // them before noticing the first, the right-button applet would be gone below.
    auto second = start_program(bin_path("vlx_app"));
    EXPECT_EQ(second->wait_exit(5000), 0);
    EXPECT_EQ(second->out(), "");
    EXPECT_EQ(second->err(), "vlx_app: already running on this display\n");
    EXPECT_EQ(FindWindow("vlx_rightbutton"), 1);
    EXPECT_TRUE(first->running());
}

// ALSA's default device here is a FIFO that nobody reads: opening it for
// the touch tone waits for ever. The applet still ends on SIGTERM, and
// gives the pointer back.
TEST_F(AppTest, ASoundDeviceThatBlocksNeverHoldsItsEnd)
{
    TempDir home;
    const std::string fifo = home / "tone.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // ALSA reads .asoundrc from HOME, which is why the program is started with HOME set to this
    // directory. Opening a FIFO for writing blocks until somebody opens it for reading.
    write_file(home / ".asoundrc", "pcm.!default { type file; slave.pcm null; file \"" + fifo + "\"; format raw }\n");
    settings(0, 1);
    Process app({bin_path("vlx_app")}, {"HOME=" + home.path()});
    wait_own_window(dpy, "vlx_app");
    // SIGTERM goes out only after the pointer is hidden, so that its return afterwards is the work
    // of the program's ending.
    ASSERT_TRUE(wait_until([&] { return pointer_hidden(dpy); }));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(5000), 0) << "still running 5 s after SIGTERM: " << app.err();
    EXPECT_TRUE(wait_until([&] { return !pointer_hidden(dpy); }));
}

// Button presses and releases that reach a window of the test.
class ClickTarget {
public:
    ClickTarget(Display* dpy, int x, int y, int size) : dpy_(dpy)
    {
        XSetWindowAttributes a{};
        // A window manager leaves an override-redirect window alone, so it stays exactly where the
        // test's coordinates expect it.
        a.override_redirect = True;
        a.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        win_ = XCreateWindow(dpy, DefaultRootWindow(dpy), x, y, size, size, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWOverrideRedirect | CWEventMask, &a);
        XMapRaised(dpy, win_);
        // The server has handled the mapping when this returns, so a click sent afterwards by
        // another client finds the window there.
        XSync(dpy, False);
    }
    ~ClickTarget()
    {
        XDestroyWindow(dpy_, win_);
        XSync(dpy_, False);
    }
    // (type, button, root x, root y) of each event so far
    std::vector<std::string> events()
    {
        // Fetches what the server has sent so far. The loop then empties the queue of the whole
        // connection, dropping events of other kinds, and adds the clicks to seen_, so repeated
        // calls return a growing list.
        XSync(dpy_, False);
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == ButtonPress || ev.type == ButtonRelease)
                seen_.push_back(std::string(ev.type == ButtonPress ? "press " : "release ") +
                                std::to_string(ev.xbutton.button) + " at " + std::to_string(ev.xbutton.x_root) + "," +
                                std::to_string(ev.xbutton.y_root));
        }
        return seen_;
    }

private:
    Display* dpy_;
    Window win_;
    std::vector<std::string> seen_;
};

TEST_F(AppTest, DoubleTapBecomesADoubleClick)
{
    if (!file_exists(tool_path("vlx_touchsim")))
        GTEST_SKIP() << "no stand-in touch driver";
    // The window covers 300 to 499 across and 200 to 399 down, so the tap at 400,300 lands in its
    // middle.
    ClickTarget target(dpy, 300, 200, 200);
    settings(0, 0);
    auto app = start_program(bin_path("vlx_app"));
    wait_own_window(dpy, "vlx_app");

    Process tap({tool_path("vlx_touchsim"), "doubletap", "400", "300"});
    EXPECT_EQ(tap.wait_exit(5000), 0) << tap.err();
    std::vector<std::string> want = {"press 1 at 400,300", "release 1 at 400,300", "press 1 at 400,300",
                                     "release 1 at 400,300"};
    EXPECT_TRUE(wait_until([&] { return target.events().size() >= want.size(); }));
    // The wait ends at four events or more, and this compares the full list, so a surplus click
    // seen by now fails the test as well as a wrong order or place.
    EXPECT_EQ(target.events(), want);
}

// A directory of the programs' own: vlx_app with its pictures and cursor
// files, and stand-ins for the siblings it starts that note their start.
std::string program_dir(const TempDir& tmp, const std::string& name, bool with_siblings = true)
{
    const std::string dir = tmp / name;
    // Creates missing parents too, as for lib/velmorax. The name must be new within tmp, because
    // copy_file throws when its target exists.
    std::filesystem::create_directories(dir);
    for (const char* f : {"vlx_app", "velmorax_logo_small.xpm", "vlx.cur", "vlx.cur.mask"})
        std::filesystem::copy_file(bin_path(f), dir + "/" + f);
    if (with_siblings)
        for (const char* f : {"vlx_setting", "vlx_rightbutton"}) {
            write_file(dir + "/" + f, std::string("#!/bin/sh\nprintf '%s|%s' \"$0\" \"$#\" > \"$(dirname \"$0\")/") +
                                          f + ".started\"\n");
            chmod((dir + "/" + f).c_str(), 0755);
        }
    return dir;
}

TEST_F(AppTest, FindsItsSiblingsThroughASymlink)
{
    // as installed: /usr/bin/vlx_app -> /usr/lib/velmorax/vlx_app
    TempDir tmp;
    const std::string lib = program_dir(tmp, "lib/velmorax");
    std::filesystem::create_directories(tmp / "bin");
    // The link's directory holds no siblings, so they are found only if the program follows the
    // link to its real place.
    std::filesystem::create_symlink(lib + "/vlx_app", tmp / "bin/vlx_app");
    // Right_Button 1 makes the start itself look for a sibling; the click further down tests the
    // second one.
    settings(1, 0);

    auto app = start_program(tmp / "bin/vlx_app");
    EXPECT_TRUE(wait_until([&] { return file_exists(lib + "/vlx_rightbutton.started"); }))
        << "the right-button applet beside the executable was not started: " << app->err();
    Placed win = wait_own_window(dpy, "vlx_app");
    click(win);
    EXPECT_TRUE(wait_until([&] { return file_exists(lib + "/vlx_setting.started"); }))
        << "the settings program beside the executable was not started: " << app->err();
    EXPECT_EQ(read_file(lib + "/vlx_setting.started"), lib + "/vlx_setting|0");
    EXPECT_TRUE(app->running());
}

TEST_F(AppTest, AFailedStartOfTheSettingsProgramIsReported)
{
    TempDir tmp;
    const std::string dir = program_dir(tmp, "alone", false);
    // With both values 0 the start needs no sibling, so the missing settings program is met first
    // at the click.
    settings(0, 0);
    auto app = start_program(dir + "/vlx_app");
    Placed win = wait_own_window(dpy, "vlx_app");
    click(win);
    const std::string line = "vlx_app: cannot start " + dir + "/vlx_setting: ";
    EXPECT_TRUE(wait_until([&] { return app->err().find(line) != std::string::npos; })) << app->err();
    // one line, with GLib's reason after the path
    const std::string err = app->err();
    const size_t at = err.find(line);
    // A failed EXPECT lets the test go on, so the line may be absent here, and npos plus the
    // line's length would wrap round.
    if (at != std::string::npos) {
        const std::string rest = err.substr(at + line.size());
        // A reason of 12 characters gives 12 and an empty one gives 0. A missing line feed gives
        // npos, which is above 0 too, hence the second check.
        EXPECT_GT(rest.find('\n'), 0u) << err;
        EXPECT_NE(rest.find('\n'), std::string::npos) << err;
    }
    EXPECT_TRUE(app->running());
}

TEST_F(AppTest, TwoStartedAtTheSameMomentOneRuns)
{
    settings(0, 0);
    for (const char* name : {"vlx_app", "vlx_rightbutton"}) {
        for (int round = 1; round <= 3; ++round) {
            SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round));
            auto a = start_program(bin_path(name));
            auto b = start_program(bin_path(name));
            EXPECT_TRUE(wait_until([&] { return !a->running() || !b->running(); }, 10000)) << "both run";
            // Whichever has ended is taken as the second copy. If both have ended, a is taken and
            // the check that first still runs fails; if neither has, the exit check fails.
            Process* second = !a->running() ? a.get() : b.get();
            Process* first = second == a.get() ? b.get() : a.get();
            // No time is allowed, because this copy has already ended if the wait above succeeded.
            EXPECT_EQ(second->wait_exit(0), 0);
            EXPECT_EQ(second->out(), "");
            EXPECT_EQ(second->err(), std::string(name) + ": already running on this display\n");
            wait_own_window(dpy, name);
            EXPECT_TRUE(first->running());
            // one copy: its client leader and its own window
            EXPECT_EQ(root_children_with_class(dpy, name).size(), 2u);
            KillWindow(name);
            // The next round starts two new copies, which must not meet this one.
            EXPECT_TRUE(first->wait_exit(5000).has_value());
        }
    }
}

// Another client owns "<name>_S0" with a plain window of its own.
Window own_as_another_client(Display* d, const char* name)
{
    // The window is never mapped and carries nothing of the programs' own. It owns the selection
    // until d is closed, so the caller keeps d open for as long as the ownership is needed.
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const std::string atom = std::string(name) + "_S" + std::to_string(DefaultScreen(d));
    XSetSelectionOwner(d, XInternAtom(d, atom.c_str(), False), w, CurrentTime);
    // The ownership has to be in force at the server before the caller starts a program that looks
    // for it.
    XSync(d, False);
    return w;
}

// A client that is none of ours owns the selection that stands for a
// running program: the program does not start, and says why.
TEST_F(AppTest, ASelectionOwnedByAnotherClientIsNamedOnStandardError)
{
    settings(1, 1);  // what vlx_app would act on, if it started
    const std::pair<const char*, const char*> programs[] = {
        {"vlx_app", "_VLX_APP"}, {"vlx_rightbutton", "_VLX_RIGHTBUTTON"}, {"vlx_setting", "_VLX_SETTING"}};
    for (auto [name, selection] : programs) {
        SCOPED_TRACE(name);
        // A connection of its own makes the owner a client apart from dpy, and closing it at the
        // end of the round gives the selection up.
        Display* other = XOpenDisplay(nullptr);
        ASSERT_NE(other, nullptr);
        const Window owner = own_as_another_client(other, selection);
        auto p = start_program(bin_path(name));
        EXPECT_EQ(p->wait_exit(10000), 0);
        char hex[32];
        // The message names the window in hexadecimal, so the id is put in the same form before
        // the whole text is compared.
        snprintf(hex, sizeof hex, "0x%lx", owner);
        EXPECT_EQ(p->err(), std::string(name) + ": not started: another client (window " + hex + ") owns " + selection +
                                "_S0, which stands for a running " + name + "\n");
        EXPECT_EQ(p->out(), "");
        // A foreign owner does not count as a running copy. The two checks after it show that
        // vlx_app ended before acting on Right_Button 1 and Hide_Pointer 1.
        EXPECT_EQ(FindWindow(name), 0);
        EXPECT_EQ(FindWindow("vlx_rightbutton"), 0);
        EXPECT_FALSE(pointer_hidden(dpy));
        XCloseDisplay(other);
    }
}

TEST_F(AppTest, StaleCalibrationModeIsResetAtStart)
{
    enum Owner { nobody, a_calibration, another_client };  // of the calibration's selection
    // Mode 1 survives only while a real calibration holds the selection. With no owner, or with a
    // plain window as owner, it goes from 1 to 0; a mode of 0 stays 0.
    struct Case {
        const char* what;
        Owner owner;
        int32_t mode_before, mode_after;
    } cases[] = {
        {"a calibration that died", nobody, 1, 0},
        {"a live calibration", a_calibration, 1, 1},
        {"another client owning the calibration's selection", another_client, 1, 0},
        {"no calibration", nobody, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigData d = {812, 233, 871, 209, 1, 0, c.mode_before, 1, 25, 400, 880, 200, 0, 0, 0, 15, 16, 0, 1, 1};
        write_settings(d);
        Display* calibration = nullptr;
        if (c.owner != nobody) {
            calibration = XOpenDisplay(nullptr);
            ASSERT_NE(calibration, nullptr);
        }
        // claim_selection takes the selection as a calibration would, while own_as_another_client
        // takes the same one with a bare window; the program must tell the two apart.
        if (c.owner == a_calibration) {
            ASSERT_TRUE(claim_selection(calibration, CALIBRATION_SELECTION));
        }
        if (c.owner == another_client)
            own_as_another_client(calibration, CALIBRATION_SELECTION);
        auto app = start_program(bin_path("vlx_app"));
        // the reset comes before the applet shows itself
        wait_own_window(dpy, "vlx_app");
        // Only this field may differ from what was written, so comparing the full descriptions
        // also catches a reset that disturbs another setting.
        d.Calibration_Mode = c.mode_after;
        auto now = read_settings();
        ASSERT_TRUE(now);
        EXPECT_EQ(describe(*now), describe(d));
        KillWindow("vlx_app");
        EXPECT_TRUE(app->wait_exit(5000).has_value());
        // Closed only after the program has ended, so the selection keeps its owner for the whole
        // run.
        if (calibration)
            XCloseDisplay(calibration);
    }
}

}  // namespace
