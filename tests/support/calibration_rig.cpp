/*
 * Runs a whole touch calibration on real processes and measures how far touches land from their
 * points. A controller process takes commands over a pipe, the driver vlx_touchd reads the
 * terminal whose path the controller names, and the settings window is worked with xdotool. The
 * controller has to be up first, because its path goes into the driver's XF86Config. Commands are
 * paired with answers by order on one pipe pair, so they must be sent one after the other.
 * run_accuracy takes each panel through set_panel, restart_driver, calibrate and two grids, and
 * print_accuracy makes the table. A failure of the rig stays in error_, and ok() is false from
 * then on.
 */
#include "calibration_rig.h"

#include "calibration_math.h"
#include "configure.h"
#include "touch_map.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

extern char** environ;

namespace {

// Where the "Calibration" button lies in the settings window.
constexpr int CALIBRATION_BUTTON_X = 237, CALIBRATION_BUTTON_Y = 428;
// The line's speed: the fastest the settings window offers.
const char* const SPEED = "19200";

// Milliseconds on the monotonic clock, so that deadlines do not shift when the system time is set.
long now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// Tests pred about every 5 ms until it holds or the time is up. The test comes before the look at
// the clock, so pred runs at least once even with a timeout of 0. The limit is not enforced inside
// pred: one that blocks delays the return.
bool wait_for(const std::function<bool()>& pred, int timeout_ms)
{
    const long end = now_ms() + timeout_ms;
    for (;;) {
        if (pred())
            return true;
        if (now_ms() >= end)
            return false;
        timespec pause{0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

// A file that cannot be opened reads as empty, so a caller can poll for text in it without first
// checking that it exists.
std::string file_text(const std::string& path)
{
    std::ifstream f(path);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

// Starts argv[0], which must be a path: posix_spawn does not search PATH. Returns -1 when the
// start fails; otherwise the caller owns the child and must wait for it. The pointers in av borrow
// from argv, which outlives the call.
pid_t spawn(const std::vector<std::string>& argv, posix_spawn_file_actions_t* fa)
{
    std::vector<char*> av;
    for (const std::string& a : argv)
        av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, av[0], fa, nullptr, av.data(), environ) != 0)
        return -1;
    return pid;
}

// Runs a tool by its bare name out of /usr/bin and waits for it to end. True only for a normal
// exit with status 0, so a tool that could not start or died of a signal counts as failed. Its
// output is dropped, while its stderr stays that of the test.
bool run(const std::vector<std::string>& argv)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> full = argv;
    full[0] = "/usr/bin/" + full[0];
    pid_t pid = spawn(full, &fa);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The Speed written here and the --speed given to the controller both come from SPEED, which keeps
// the two ends of the line in step.
std::string xconfig_for(const std::string& port)
{
    return std::string("Section \"ServerLayout\"\n"
                       "\tIdentifier \"Layout0\"\n"
                       "\tInputDevice\t\"VelMorax\" \"SendCoreEvents\"\n"
                       "EndSection\n"
                       "Section \"InputDevice\"\n"
                       "\tIdentifier \"VelMorax\"\n"
                       "\tDriver \"velmorax\"\n"
                       "\tOption \"Device\" \"") +
           port + "\"\n\tOption \"Speed\" \"" + SPEED + "\"\nEndSection\n";
}

// A viewable child of the root window whose class hint names vlx_setting.
Window settings_window(Display* dpy)
{
    Window root, parent, *children = nullptr, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n))
        return 0;
    // Looks at direct children of the root, so a window that a window manager has put inside a
    // frame would not be found. The first match ends the loop; 0 means none yet, which calibrate
    // takes as a reason to go on polling.
    for (unsigned int i = 0; i < n && !found; ++i) {
        XClassHint hint{};
        XWindowAttributes a;
        if (XGetClassHint(dpy, children[i], &hint)) {
            // The class hint can be there before the window is mapped, and a click needs it on the
            // screen, hence the check for IsViewable.
            if (hint.res_name && strcmp(hint.res_name, "vlx_setting") == 0 &&
                XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            // XGetClassHint allocates both strings for the caller, so they are freed for windows
            // that do not match as well.
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Loads the settings anew at each call, so that wait_for can notice when the settings window has
// changed them.
int calibration_mode()
{
    ConfigData d = DefaultConfigData;
    load_setting(&d);
    return d.Calibration_Mode;
}

}  // namespace

// ---- child processes --------------------------------------------------------

RigProcess::RigProcess(const std::vector<std::string>& argv, const std::string& out, const std::string& err)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child gets an empty stdin, and its output files are cut to nothing first, so text of an
    // earlier process under the same name is gone.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed start leaves pid_ at -1, which running() reports as not running and stop() passes
    // over.
    pid_ = spawn(argv, &fa);
    posix_spawn_file_actions_destroy(&fa);
}

RigProcess::~RigProcess()
{
    stop();
}

// Also collects the child once it has ended. pid_ then goes to -1, so that stop() cannot signal a
// process that was later given the same number.
bool RigProcess::running()
{
    if (pid_ <= 0)
        return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// Asks with SIGTERM and allows 5 seconds before SIGKILL. In the first case running() has already
// collected the child inside wait_for; after SIGKILL it is collected here, with a wait that blocks
// until it is gone.
void RigProcess::stop()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    if (!wait_for([&] { return !running(); }, 5000)) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

// ---- the rig ------------------------------------------------------------------

CalibrationRig::CalibrationRig(const std::string& bin_dir, const std::string& tools_dir)
    : bin_(bin_dir), tools_(tools_dir)
{
    // mkdtemp writes the name it chose over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/vlx-rig.XXXXXX";
    if (!mkdtemp(tmpl)) {
        error_ = "no temporary directory";
        return;
    }
    dir_ = tmpl;
    if (!save_setting(DefaultConfigData)) {
        error_ = std::string("cannot write ") + SETTING_FILE + ": " + strerror(errno);
        return;
    }
    // A touch map left beside the settings file would go with other settings than the defaults
    // just written.
    unlink(touch_map_path(SETTING_FILE).c_str());

    int in[2], out[2];
    // Close-on-exec keeps the rig's pipe ends out of the processes it starts. A driver holding a
    // copy of in[1] would keep the controller from seeing the end of its commands when the
    // destructor closes ctl_in_. The dup2 actions below give the controller its two ends without
    // that flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        error_ = "pipe";
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    ctl_pid_ = spawn({tools_ + "/vlx_touchctl", "--speed", SPEED}, &fa);
    posix_spawn_file_actions_destroy(&fa);
    // The controller has its own copies now. With out[1] left open here, read_line would wait out
    // its time instead of seeing the end of the pipe when the controller dies.
    close(in[0]);
    close(out[1]);
    ctl_in_ = in[1];
    ctl_out_ = out[0];
    // The controller's first line, before any command, is the path of its terminal. An empty
    // string covers both a controller that ended and one that stayed silent for 5 seconds.
    ctl_path_ = read_line(5000);
    if (ctl_pid_ <= 0 || ctl_path_.empty()) {
        error_ = "the stand-in controller did not start";
        return;
    }
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the driver starts.
    std::ofstream(dir_ + "/XF86Config") << xconfig_for(ctl_path_);
    start_driver();
}

// Takes the chain down from the reader's end: first the driver, then the controller, which gets 3
// seconds after its input closes before SIGKILL. The directory goes last, since the driver's log
// lies in it. This also has to work after a constructor that returned early, hence the checks on
// the descriptors, the pid and dir_.
CalibrationRig::~CalibrationRig()
{
    delete driver_;
    if (ctl_in_ >= 0)
        close(ctl_in_);  // the controller ends at the end of its commands
    if (ctl_pid_ > 0 && !wait_for([&] { return waitpid(ctl_pid_, nullptr, WNOHANG) == ctl_pid_; }, 3000)) {
        kill(ctl_pid_, SIGKILL);
        waitpid(ctl_pid_, nullptr, 0);
    }
    if (ctl_out_ >= 0)
        close(ctl_out_);
    // With an error_code remove_all reports a failure instead of throwing, and an exception
    // leaving a destructor would end the test program.
    std::error_code ec;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ec);
}

// Returns one line without its newline and keeps what follows in ctl_buf_. When one read brings
// "path /dev/pts/7" and "ok" together, this call returns the path line and the next returns "ok"
// without touching the pipe. An empty result means time-out, end of the pipe or an error, and an
// empty line looks the same.
std::string CalibrationRig::read_line(int timeout_ms)
{
    // One deadline for the whole call: a line that arrives in pieces does not get the full time
    // again for each piece.
    const long end = now_ms() + timeout_ms;
    for (;;) {
        size_t nl = ctl_buf_.find('\n');
        if (nl != std::string::npos) {
            std::string l = ctl_buf_.substr(0, nl);
            ctl_buf_.erase(0, nl + 1);
            return l;
        }
        const long left = end - now_ms();
        pollfd p{ctl_out_, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            return "";
        char b[256];
        ssize_t n = read(ctl_out_, b, sizeof b);
        if (n <= 0)
            return "";
        ctl_buf_.append(b, static_cast<size_t>(n));
    }
}

// Sends one line and reads one line back. An answer of several lines leaves the rest to the
// caller, as restart_driver does after "path"; a line left unread would be taken as the answer to
// the next command. An empty string means that no answer came within 15 seconds.
std::string CalibrationRig::command(const std::string& line)
{
    const std::string l = line + "\n";
    if (ctl_in_ < 0 || write(ctl_in_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
        return "no controller";
    return read_line(15000);
}

bool CalibrationRig::start_driver()
{
    // A new number for each start gives each driver its own log, so the wait below cannot be met
    // by what an earlier driver wrote. calibrate counts on the same runs_.
    const std::string log = dir_ + "/vlx_touchd-" + std::to_string(++runs_) + ".log";
    std::vector<std::string> argv = {bin_ + "/vlx_touchd", "--settings", SETTING_FILE, "--xconfig",
                                     dir_ + "/XF86Config"};
    // run as root, a driver opens no pseudo-terminal: a user namespace
    // makes it another user, whose own the rig's root files stay
    if (geteuid() == 0)
        argv.insert(argv.begin(), {"/usr/bin/unshare", "--user", "--map-user=4243", "--map-group=4243", "--"});
    // unshare without --fork turns into the program it runs, so the pid kept by RigProcess is the
    // driver's own and stop() signals the driver itself.
    driver_ = new RigProcess(argv, "/dev/null", log);
    // Two signs are needed before a touch may be sent: the driver's log says it is reading, and
    // the controller answers "ok" to wait-open. On failure driver_ stays set, and the destructor
    // or the next restart ends it.
    if (!wait_for([&] { return file_text(log).find("reading ") != std::string::npos; }, 10000) ||
        command("wait-open") != "ok") {
        error_ = "vlx_touchd did not read the line: " + file_text(log);
        return false;
    }
    return true;
}

bool CalibrationRig::restart_driver(bool old_model)
{
    // Deleting the RigProcess waits until the old driver is gone, so it can neither read the new
    // terminal nor see the touch map disappear.
    delete driver_;
    // The returns below can come before a new driver exists, and the destructor would then delete
    // the old pointer a second time.
    driver_ = nullptr;
    if (old_model)
        unlink(touch_map_path(SETTING_FILE).c_str());
    // The driver held the line exclusively, and the controller holds its
    // end open: a new terminal for the new driver.
    std::string answer = command("hangup 0");
    // rfind from position 0 is a test for the prefix. "path /dev/pts/7" gives "/dev/pts/7", and
    // the "ok" that closes the answer follows on a line of its own.
    if (answer.rfind("path ", 0) == 0) {
        ctl_path_ = answer.substr(5);
        answer = read_line(5000);
    }
    if (answer != "ok") {
        error_ = "controller: no new terminal: " + answer;
        return false;
    }
    // The path may have changed, so the driver's configuration has to be written again before the
    // start.
    std::ofstream(dir_ + "/XF86Config") << xconfig_for(ctl_path_);
    return start_driver();
}

// A default PanelSpec is sent as "panel rotate 0 skew 0 scale 4 5.33 offset 200 300 noise 2 seed
// 1". The controller keeps the panel until the next such command; the driver is not told.
bool CalibrationRig::set_panel(const PanelSpec& p)
{
    std::ostringstream c;
    c << "panel rotate " << p.rotate_deg << " skew " << p.skew_deg << " scale " << p.sx << " " << p.sy << " offset "
      << p.ox << " " << p.oy << " noise " << p.noise << " seed " << p.seed;
    const std::string answer = command(c.str());
    if (answer != "ok")
        error_ = "controller: " + answer;
    return answer == "ok";
}

bool CalibrationRig::calibrate(const ScreenArea& area, const std::function<bool(int target)>& before_touch)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        error_ = "no display";
        return false;
    }
    // The progress of the calibration is read from this file by searching for text, so it must not
    // hold the output of an earlier run.
    const std::string out = dir_ + "/vlx_setting-" + std::to_string(++runs_) + ".out";
    // A local object, so that the early returns below also end the settings window.
    RigProcess window({bin_ + "/vlx_setting"}, out, dir_ + "/vlx_setting.err");
    // Closes the display, so it has to be the last thing done on a failing path. The window's
    // output is read at that moment and goes into the message.
    auto fail = [&](const std::string& why) {
        error_ = why + "; the settings window said:\n" + file_text(out) + file_text(dir_ + "/vlx_setting.err");
        XCloseDisplay(dpy);
        return false;
    };
    Window win = 0;
    if (!wait_for([&] { return (win = settings_window(dpy)) != 0; }, 15000))
        return fail("the settings window did not show");
    Window child;
    int bx, by;
    // The button's place is given within the window, while xdotool moves the pointer in root
    // coordinates.
    XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), CALIBRATION_BUTTON_X, CALIBRATION_BUTTON_Y, &bx, &by,
                          &child);
    // A click that xdotool sent without error may still have missed the button. What proves the
    // start is the settings file, where the window sets Calibration_Mode to 1.
    if (!run({"xdotool", "windowfocus", "--sync", std::to_string(win)}) ||
        !run({"xdotool", "mousemove", std::to_string(bx), std::to_string(by), "click", "1"}) ||
        !wait_for([] { return calibration_mode() == 1; }, 10000))
        return fail("the calibration did not start");

    const int inset = CALIBRATION_INSET;
    // Clockwise from the top left, the order in which the results are worked out from "Press 0" to
    // "Press 3". On a 1024 x 768 screen an inset of 50 would put target 2 at (974, 718).
    const int targets[4][2] = {{area.left + inset, area.top + inset},
                               {area.left + area.width - inset, area.top + inset},
                               {area.left + area.width - inset, area.top + area.height - inset},
                               {area.left + inset, area.top + area.height - inset}};
    for (int i = 0; i < 4; ++i) {
        if (before_touch && !wait_for([&] { return before_touch(i); }, 5000))
            return fail("target " + std::to_string(i) + " was not as it should be");
        const std::string touch = "touch " + std::to_string(targets[i][0]) + " " + std::to_string(targets[i][1]);
        if (command(touch) != "ok" || command("sync") != "ok")
            return fail("the controller did not touch");
        // The next target is touched only after the window has reported this one, so that reading
        // i belongs to target i.
        if (!wait_for([&] { return file_text(out).find("Press " + std::to_string(i) + ",") != std::string::npos; },
                      5000))
            return fail("touch " + std::to_string(i) + " was not taken");
    }
    if (!wait_for([&] { return file_text(out).find("Calibration End") != std::string::npos; }, 5000))
        return fail("the calibration did not end");
    // Apply writes what the four readings give; once the files hold it,
    // Cancel closes the window
    Point readings[CALIBRATION_POINTS];
    const std::string text = file_text(out);
    for (int i = 0; i < CALIBRATION_POINTS; ++i) {
        const size_t at = text.rfind("Press " + std::to_string(i) + ",");
        // The index is skipped by %*d and not counted, so 2 means that both coordinates were read.
        // "Press 2, X : 812, Y : 640" gives readings[2] = {812, 640}. The search runs from the end
        // and so takes the last report of an index.
        if (at == std::string::npos ||
            sscanf(text.c_str() + at, "Press %*d, X : %d, Y : %d", &readings[i].x, &readings[i].y) != 2)
            return fail("no reading of touch " + std::to_string(i));
    }
    // The results are worked out here as well, from the readings the window printed, to know what
    // the files must hold once Apply has taken effect.
    ConfigData expected = DefaultConfigData;
    TouchMapData map;
    calibration_results(readings, area.width, area.height, &expected, &map);
    auto applied = [&] {
        ConfigData d = DefaultConfigData;
        TouchMapData m;
        load_setting(&d);
        // Compares the first six int32_t of ConfigData as raw memory, which relies on the
        // calibration's fields standing there in a row. Fields after them may differ from
        // expected.
        if (memcmp(&d, &expected, 6 * sizeof(int32_t)) != 0)
            return false;
        // Without a transform the six fields are the whole result. With one, the touch map must
        // also load and belong to the settings just read, since the two files may not change at
        // the same moment.
        return !map.Has_Transform ||
               (load_touch_map_from(touch_map_path(SETTING_FILE).c_str(), &m) && transform_applies(m, d));
    };
    // xdotool sends keys to the window with the focus, so the focus is set again after the
    // calibration.
    if (!run({"xdotool", "windowfocus", "--sync", std::to_string(win)}) || !run({"xdotool", "key", "alt+a"}) ||
        !wait_for(applied, 10000))
        return fail("Apply did not write the results");
    if (!run({"xdotool", "key", "alt+c"}) || !wait_for([&] { return !window.running(); }, 10000))
        return fail("the settings window did not close");
    XCloseDisplay(dpy);
    return true;
}

// landed is written only after the controller has answered both commands with "ok". It then holds
// the last position seen, which on a time-out is still park.
bool CalibrationRig::touch_point(int x, int y, Pixel park, Pixel* landed)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    auto pointer = [&] {
        Window r, c;
        int wx, wy;
        unsigned int mask;
        XQueryPointer(dpy, DefaultRootWindow(dpy), &r, &c, &landed->x, &landed->y, &wx, &wy, &mask);
        // Movement means any difference from park, so a touch that lands exactly on park counts as
        // not moved. Callers choose a park point away from the points they touch.
        return landed->x != park.x || landed->y != park.y;
    };
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), park.x, park.y, CurrentTime);
    // Waits until the server has handled the move to park; otherwise the polling could take the
    // pointer's old place for the touch.
    XSync(dpy, False);
    const bool moved = command("touch " + std::to_string(x) + " " + std::to_string(y)) == "ok" &&
                       command("sync") == "ok" && wait_for(pointer, 2000);
    XCloseDisplay(dpy);
    return moved;
}

GridErrors CalibrationRig::touch_grid(const ScreenArea& area)
{
    GridErrors e;
    // far from every point of the grid
    const Pixel park{area.left + 137, area.top + 101};
    double sum = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            // Multiplying before dividing keeps rounding from adding up, so the last point is
            // exactly 20 pixels in. For a width of 1024 from 0 the columns are 20, 266, 512, 758
            // and 1004.
            const int gx = area.left + 20 + i * (area.width - 40) / 4;
            const int gy = area.top + 20 + j * (area.height - 40) / 4;
            Pixel at;
            ++e.touches;
            // A missed touch has no distance. It is counted, but stays out of largest and sum, and
            // the mean is taken over the landed touches.
            if (!touch_point(gx, gy, park, &at)) {
                ++e.missed;
                continue;
            }
            const double d = std::hypot(at.x - gx, at.y - gy);
            e.largest = std::max(e.largest, d);
            sum += d;
            // The right and bottom edges are exclusive: with a width of 1024 from 0, x = 1023 is
            // inside and 1024 outside.
            if (at.x < area.left || at.x >= area.left + area.width || at.y < area.top || at.y >= area.top + area.height)
                ++e.outside;
        }
    const int landed = e.touches - e.missed;
    e.mean = landed > 0 ? sum / landed : 0;
    return e;
}

std::vector<PanelSpec> accuracy_panels()
{
    std::vector<PanelSpec> panels;
    auto add = [&](std::string name, double rotate, double skew, double sx = 4, double ox = 200) {
        PanelSpec p;
        p.name = std::move(name);
        p.rotate_deg = rotate, p.skew_deg = skew, p.sx = sx, p.ox = ox;
        // Taken before the push, so the six panels get the seeds 1 to 6: noise that differs
        // between panels and is asked for alike in every run.
        p.seed = static_cast<unsigned>(panels.size() + 1);
        panels.push_back(p);
    };
    add("straight", 0, 0);
    add("rotated 1 degree", 1, 0);
    add("rotated 2 degrees", 2, 0);
    add("rotated 3 degrees", 3, 0);
    add("skewed 2 degrees", 0, 2);
    add("rotated -2, skewed 1.5, raw X falling", -2, 1.5, -4, 4300);
    return panels;
}

// Asks for all 25 touches, so a row whose grid was never run cannot pass with its largest error of
// 0. An error of exactly ACCURACY_GOAL_PX still passes; old_model has no say.
bool AccuracyRow::meets_goal() const
{
    return calibrated && affine.missed == 0 && affine.touches == 25 && affine.largest <= ACCURACY_GOAL_PX;
}

std::vector<AccuracyRow> run_accuracy(CalibrationRig& rig, const std::vector<PanelSpec>& panels, std::string* error)
{
    std::vector<AccuracyRow> rows;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        *error = "no display";
        return rows;
    }
    const ScreenArea screen{0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy))};
    XCloseDisplay(dpy);
    for (const PanelSpec& p : panels) {
        AccuracyRow row;
        row.panel = p;
        // The order matters: the panel is set first, then the driver restarts without the touch
        // map of the panel before, and only then is the calibration made. The first step to fail
        // skips the rest.
        if (!rig.ok() || !rig.set_panel(p) || !rig.restart_driver(true) || !rig.calibrate(screen)) {
            *error = rig.error();
            // The failed panel stays in the table with calibrated false, which print_accuracy
            // shows as "not calibrated".
            rows.push_back(row);
            break;
        }
        row.calibrated = true;
        TouchMapData map;
        row.transform = load_touch_map_from(touch_map_path(SETTING_FILE).c_str(), &map) && map.Has_Transform;
        // There is no restart between Apply and this grid: it measures the driver that was already
        // running during the calibration.
        row.affine = rig.touch_grid(screen);
        // Removes the touch map but leaves the settings file, so the second grid measures the same
        // calibration by its six fields alone.
        if (!rig.restart_driver(true)) {
            *error = rig.error();
            rows.push_back(row);
            break;
        }
        row.old_model = rig.touch_grid(screen);
        rows.push_back(row);
    }
    return rows;
}

void print_accuracy(const std::vector<AccuracyRow>& rows, FILE* out)
{
    fprintf(out,
            "| panel | old model: largest / mean error, px | affine fit: largest / mean error, px | "
            "transform kept | goal: affine largest <= %.0f px |\n",
            ACCURACY_GOAL_PX);
    fprintf(out, "|---|---|---|---|---|\n");
    for (const AccuracyRow& r : rows) {
        if (!r.calibrated) {
            fprintf(out, "| %s | not calibrated | | | missed |\n", r.panel.name.c_str());
            continue;
        }
        // Two decimals, with the misses added only when there are some: a largest error of 1.414,
        // a mean of 0.8 and 2 misses give "1.41 / 0.80 (2 missed)". The temporary string behind
        // c_str() lives until snprintf has returned.
        auto cell = [](const GridErrors& e) {
            char buf[80];
            snprintf(buf, sizeof buf, "%.2f / %.2f%s", e.largest, e.mean,
                     e.missed ? (" (" + std::to_string(e.missed) + " missed)").c_str() : "");
            return std::string(buf);
        };
        fprintf(out, "| %s | %s | %s | %s | %s |\n", r.panel.name.c_str(), cell(r.old_model).c_str(),
                cell(r.affine).c_str(), r.transform ? "yes" : "no (six fields)", r.meets_goal() ? "met" : "MISSED");
    }
}
