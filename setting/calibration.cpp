#include "calibration.h"

#include "configure.h"
#include "desktop.h"
#include "i18n.h"
#include "monitors_x.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

const char* const CALIBRATION_MESSAGE[CALIBRATION_POINTS] = {
    N_("Touch center of left-top circle"),
    N_("Touch center of right-top circle"),
    N_("Touch center of right-bottom circle"),
    N_("Touch center of left-bottom circle"),
};

namespace {

// ButtonPress, ButtonRelease, Exposure, StructureNotify. Keys arrive
// through the keyboard grab, not through this mask.
constexpr long CALIBRATION_EVENTS = ButtonPressMask | ButtonReleaseMask | ExposureMask | StructureNotifyMask;
static_assert(CALIBRATION_EVENTS == 0x2800C);

constexpr unsigned long CALIBRATION_ATTRIBUTES = CWBackPixel | CWBorderPixel | CWBackingStore | CWOverrideRedirect;
static_assert(CALIBRATION_ATTRIBUTES == 0x24A);

// The calibration's own connection, apart from the toolkit's.
Display* display = nullptr;

// The font set the prompts are drawn in, made on first use for the
// connection; none when it could not be made.
XFontSet prompt_fonts = nullptr;
bool prompt_fonts_tried = false;

// A prompt may be translated: drawn as UTF-8 in a font set of the locale's
// fonts, or, where none can be made, byte by byte in the GC's font.
void draw_prompt(Window win, GC gc, Point baseline, const char* text)
{
    if (!prompt_fonts_tried) {
        prompt_fonts_tried = true;
        char** missing = nullptr;
        int count = 0;
        char* fallback = nullptr;
        prompt_fonts =
            XCreateFontSet(display, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*,*", &missing, &count, &fallback);
        if (missing)
            XFreeStringList(missing);
    }
    const int length = static_cast<int>(strlen(text));
    if (prompt_fonts)
        Xutf8DrawString(display, win, prompt_fonts, gc, baseline.x, baseline.y, text, length);
    else
        XDrawString(display, win, gc, baseline.x, baseline.y, text, length);
}

void free_prompt_fonts()
{
    if (prompt_fonts)
        XFreeFontSet(display, prompt_fonts);
    prompt_fonts = nullptr;
    prompt_fonts_tried = false;
}

// ---- leaving calibration mode whatever happens -------------------------

// True from the write that puts the driver into calibration mode until the
// one that takes it out again.
volatile sig_atomic_t in_calibration_mode = false;

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    // the settings window prints too: keep the lines in the order they happen
    fflush(stdout);
}

// Switches the driver's mode through one locked update that changes
// Calibration_Mode alone: what the driver or another program writes at the
// same moment stays.
bool set_calibration_mode(int mode)
{
    bool ok = update_setting([mode](ConfigData& d) {
        d.Calibration_Mode = mode;
        return true;
    });
    if (!ok) {
        int err = errno;
        fprintf(stderr, "%s\n", text_printf(_("Could not write %s: %s"), SETTING_FILE, settings_error(err)).c_str());
        fflush(stderr);
    }
    return ok;
}

void leave_calibration_mode()
{
    if (!in_calibration_mode)
        return;
    in_calibration_mode = false;
    set_calibration_mode(0);
}

// Every asynchronous signal whose default action ends the process becomes a
// byte on this pipe and is handled in the event loop, where the settings
// file can be written safely. A fault (SIGSEGV and its kind) keeps its
// default action: nothing that writes a file is safe in its handler, and a
// handler that hung would keep the keyboard grab and the full-screen window.
// The process ends at once, and with its connection go the grab, the window
// and the selection the calibration owns; whoever then finds no owner resets
// the stale mode, as after SIGKILL, which cannot be caught at all.
int signal_pipe[2] = {-1, -1};
constexpr int FIXED_SIGNALS[] = {
    SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
    SIGPIPE,   SIGABRT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
constexpr int FIXED_COUNT = sizeof FIXED_SIGNALS / sizeof FIXED_SIGNALS[0];
// The fixed ones and the real-time signals, SIGRTMIN to SIGRTMAX.
constexpr int MAX_GUARDED = FIXED_COUNT + 64;
int guarded_signals[MAX_GUARDED];
int guarded_count = 0;
struct sigaction old_actions[MAX_GUARDED];
bool guarded[MAX_GUARDED];
XIOErrorHandler old_io_handler = nullptr;

void on_signal(int sig)
{
    int saved = errno;
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t n = write(signal_pipe[1], &b, 1);
    (void)n;  // a full pipe already holds a signal to act on
    errno = saved;
}

// Xlib ends the process when this returns; take the driver out of
// calibration mode and bring the pointer back first.
int on_io_error(Display* dpy)
{
    leave_calibration_mode();
    setCursorEnable();
    if (old_io_handler)
        old_io_handler(dpy);
    exit(1);
}

void install_guards()
{
    old_io_handler = XSetIOErrorHandler(on_io_error);
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signal_pipe[0] = signal_pipe[1] = -1;
        return;
    }
    guarded_count = 0;
    for (int sig : FIXED_SIGNALS)
        guarded_signals[guarded_count++] = sig;
    for (int sig = SIGRTMIN; sig <= SIGRTMAX && guarded_count < MAX_GUARDED; ++sig)
        guarded_signals[guarded_count++] = sig;
    for (int i = 0; i < guarded_count; ++i) {
        const int sig = guarded_signals[i];
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        guarded[i] = false;
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN)
            continue;  // e.g. nohup: the signal was never going to end us
        guarded[i] = sigaction(sig, &sa, &old_actions[i]) == 0;
    }
}

// A signal that came in and has not been acted on yet, or 0.
int pending_signal()
{
    unsigned char b;
    if (signal_pipe[0] >= 0 && read(signal_pipe[0], &b, 1) == 1)
        return b;
    return 0;
}

// Puts the previous handlers back and returns a signal that came in
// meanwhile and still has to be delivered, or 0.
int remove_guards()
{
    for (int i = 0; i < guarded_count; ++i)
        if (guarded[i])
            sigaction(guarded_signals[i], &old_actions[i], nullptr);
    int sig = pending_signal();
    for (int& fd : signal_pipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    XSetIOErrorHandler(old_io_handler);
    return sig;
}

enum class Wait { event, signal, timeout };

// The next event on display; or a signal that comes first (*sig set); or
// nothing within timeout_ms.
Wait next_event(XEvent* event, int* sig, int timeout_ms)
{
    for (;;) {
        if ((*sig = pending_signal()) != 0)
            return Wait::signal;
        if (XPending(display)) {
            XNextEvent(display, event);
            return Wait::event;
        }
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
        if (poll(fds, signal_pipe[0] >= 0 ? 2 : 1, timeout_ms) == 0)
            return Wait::timeout;
    }
}

int64_t now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Escape has to reach us whatever window has the focus. Another client may
// hold the keyboard a moment longer: retry briefly, but give up on other
// failures.
bool grab_keyboard(Window win)
{
    for (int i = 0; i < 100; ++i) {
        int r = XGrabKeyboard(display, win, False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (r == GrabSuccess)
            return true;
        if (r != AlreadyGrabbed)
            return false;
        timespec pause{0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// Escape, or the window gone from the screen: another client destroyed or
// unmapped it, and with it went the keyboard grab, so Escape would not come.
bool is_cancel(XEvent* event, Window win)
{
    if (event->type == KeyPress)
        return XLookupKeysym(&event->xkey, 0) == XK_Escape;
    if (event->type == DestroyNotify)
        return event->xdestroywindow.window == win;
    if (event->type == UnmapNotify)
        return event->xunmap.window == win;
    return false;
}

void draw_line(Window win, GC gc, Point baseline, const std::string& text)
{
    XSetForeground(display, gc, 0);
    draw_prompt(win, gc, baseline, text.c_str());
}

// What the window shows: target n with its prompt, and under it why the
// last touch was not taken and the countdown, each when there is one.
struct Shown {
    int target = 0;
    std::string reason;
    int countdown = 0;  // seconds, 0: none
};

void show_target(Window win, GC gc, const Point targets[], Point center, const Shown& screen)
{
    XClearWindow(display, win);
    draw_cross(win, gc, targets[screen.target]);
    draw_text(win, gc, center.x, center.y, _(CALIBRATION_MESSAGE[screen.target]));
    if (!screen.reason.empty())
        draw_line(win, gc, reason_baseline(center), screen.reason);
    if (screen.countdown > 0)
        draw_line(win, gc, countdown_baseline(center),
                  text_printf(_("No touch: the calibration ends in %d s"), screen.countdown));
    XFlush(display);
}

// Why a reading was not taken: a line on standard output, and the shorter
// one the window shows under the prompt, in plain words and with a figure
// only where the readings place the touch on the screen.
std::string refusal(const TouchJudgement& j, int n, Point reading)
{
    const char* verdict = "";
    switch (j.verdict) {
    case TouchVerdict::repeated:
        say("Calibration Point repeated, X : %d, Y : %d, the place of touch %d\n", reading.x, reading.y, j.earlier);
        return j.earlier == n - 1 ? _("Touch this circle: that touch was on the last one again")
                                  : _("Touch this circle: that touch was on an earlier one again");
    case TouchVerdict::in_line: verdict = "in line"; break;
    case TouchVerdict::wrong_side: verdict = "on the wrong side"; break;
    case TouchVerdict::off_rectangle: verdict = "off"; break;
    case TouchVerdict::taken: return "";
    }
    if (j.mm < 0) {
        say("Calibration Point %s, X : %d, Y : %d, off the screen by the touches before\n", verdict, reading.x,
            reading.y);
        return _("Touch the circle: that touch does not fit the ones before");
    }
    say("Calibration Point %s, X : %d, Y : %d, %d mm from target %d\n", verdict, reading.x, reading.y, j.mm, n);
    return text_printf(_("Touch the circle: that touch was %d mm away"), j.mm);
}

}  // namespace

Window create_window(RECT* rect)
{
    int intScreenNum = DefaultScreen(display);
    int intDisplayWidth = DisplayWidth(display, intScreenNum);
    int intDisplayHeight = DisplayHeight(display, intScreenNum);
    say("screen width : %d, height : %d\n", intDisplayWidth, intDisplayHeight);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0xFFFFFF;
    attributes.border_pixel = 0xFFFFFF;
    attributes.backing_store = NotUseful;
    attributes.override_redirect = True;  // no window manager frames or moves it
    // On the default screen, whose size was just taken and where the touch
    // driver's positions lie.
    Window win = XCreateWindow(display, RootWindow(display, intScreenNum), 0, 0, intDisplayWidth, intDisplayHeight, 0,
                               CopyFromParent, InputOutput, CopyFromParent, CALIBRATION_ATTRIBUTES, &attributes);
    XRaiseWindow(display, win);
    XMapWindow(display, win);
    XFlush(display);

    *rect = {0, 0, intDisplayWidth, intDisplayHeight};
    return win;
}

void draw_cross(Window win, GC gc, Point point)
{
    XDrawArc(display, win, gc, point.x - 25, point.y - 25, 50, 50, 0, 23040);
    XFillArc(display, win, gc, point.x - 7, point.y - 7, 15, 15, 0, 23040);
}

void draw_text(Window win, GC gc, int x, int y, const char* message)
{
    XSetForeground(display, gc, 0);
    draw_prompt(win, gc, prompt_baseline({x, y}), message);
}

void DoCalibration()
{
    TouchMapData whole_screen;
    DoCalibration(&whole_screen);
}

bool DoCalibration(TouchMapData* map)
{
    RECT rect;
    Window win;
    GC gc;
    Point CalibrationDrawPoint[CALIBRATION_POINTS];
    Point CalibrationInputPoint[CALIBRATION_POINTS];
    Point ScreenCenter;
    int PressCount;
    bool done = false;
    int intMouseX, intMouseY;
    XEvent event;

    say("Calibration Start\n");
    display = XOpenDisplay(nullptr);
    if (!display) {
        say("%s", _("Failure connecting to X Server"));
        exit(1);
    }
    install_guards();

    win = create_window(&rect);
    // The targets on the touch screen's monitor; the window covers the
    // whole screen, where the driver's release at (0, 0) finds it.
    const ScreenArea area = touch_area_of(display, DefaultScreen(display), map->Monitor);
    const RECT on = {area.left, area.top, area.left + area.width, area.top + area.height};
    if (area.left != 0 || area.top != 0 || area.width != rect.right || area.height != rect.bottom)
        say("monitor %s: %dx%d+%d+%d\n", map->Monitor.c_str(), area.width, area.height, area.left, area.top);
    const SizeMM size = area_size_mm(display, DefaultScreen(display), area);
    const CalibrationScreen screen = calibration_screen(on, size.width, size.height);
    std::copy(std::begin(screen.targets), std::end(screen.targets), CalibrationDrawPoint);
    ScreenCenter = screen_center(on);
    setCursorDisable();
    XSelectInput(display, win, CALIBRATION_EVENTS);
    gc = XCreateGC(display, win, 0, nullptr);
    Shown shown;
    show_target(win, gc, CalibrationDrawPoint, ScreenCenter, shown);
    grab_keyboard(win);

    // Into calibration mode, owning the selection first: whoever finds mode
    // 1 and no owner takes it for a calibration that died. A missing file is
    // made from the defaults, the working copy of a window that found none.
    enum { FINISHED, CANCELLED, SIGNALLED } outcome = FINISHED;
    int sig = 0;
    if (!claim_selection(display, CALIBRATION_SELECTION)) {
        fprintf(stderr, "%s\n", _("Another calibration is running"));
        fflush(stderr);
        outcome = CANCELLED;
    } else {
        in_calibration_mode = true;  // before the write: a signal meanwhile still undoes it
        if (!set_calibration_mode(1)) {
            in_calibration_mode = false;
            outcome = CANCELLED;
        }
    }
    TempConfigData = MainConfigData;

    PressCount = 0;
    int shape_refusals = 0;  // at the target shown
    int64_t last_touch = now_ms();
    while (!done && outcome == FINISHED) {
        const Countdown left = calibration_countdown(now_ms() - last_touch);
        if (left.expired) {
            say("No touch for %d s\n", CALIBRATION_TIMEOUT_MS / 1000);
            outcome = CANCELLED;
            break;
        }
        if (left.seconds != shown.countdown) {
            shown.countdown = left.seconds;
            show_target(win, gc, CalibrationDrawPoint, ScreenCenter, shown);
        }
        const Wait got = next_event(&event, &sig, left.wait_ms);
        if (got == Wait::signal) {
            outcome = SIGNALLED;
            break;
        }
        if (got == Wait::timeout)
            continue;
        if (is_cancel(&event, win)) {
            outcome = CANCELLED;
            break;
        }
        if (event.type != ButtonRelease)
            continue;
        last_touch = now_ms();  // someone is there
        shown.countdown = 0;
        // The touch driver reports a touch as a release at (0, 0).
        if (event.xbutton.x != 0 || event.xbutton.y != 0) {
            say("Calibration Point error\n");
            show_target(win, gc, CalibrationDrawPoint, ScreenCenter, shown);
            continue;
        }
        load_setting(&TempConfigData);
        intMouseX = TempConfigData.x;
        intMouseY = TempConfigData.y;
        const Point reading = {intMouseX, intMouseY};
        const TouchJudgement j = judge_touch(screen, CalibrationInputPoint, PressCount, reading, MainConfigData);
        if (j.verdict != TouchVerdict::taken) {
            shown.reason = refusal(j, PressCount, reading);
            if (j.verdict != TouchVerdict::repeated)
                ++shape_refusals;
            const int next = target_after_refusal(PressCount, j.verdict, shape_refusals);
            if (next != PressCount) {
                say("Calibration Restart\n");
                shown.reason = _("The touches do not fit together: once more from the first circle");
                PressCount = next;
                shape_refusals = 0;
            }
            shown.target = PressCount;
            show_target(win, gc, CalibrationDrawPoint, ScreenCenter, shown);
            continue;
        }
        say("Press %d, X : %d, Y : %d \n", PressCount, intMouseX, intMouseY);
        CalibrationInputPoint[PressCount] = reading;
        ++PressCount;
        shape_refusals = 0;
        if (PressCount == CALIBRATION_POINTS) {
            done = true;
        } else {
            shown = Shown{PressCount};
            show_target(win, gc, CalibrationDrawPoint, ScreenCenter, shown);
        }
    }

    // The file first when a signal ends us: the X server may be what is
    // going away.
    if (outcome == SIGNALLED)
        leave_calibration_mode();
    setCursorEnable();
    free_prompt_fonts();
    XCloseDisplay(display);  // with it the window, its grab and the GC
    display = nullptr;
    leave_calibration_mode();
    int late = remove_guards();
    if (sig == 0)
        sig = late;
    if (sig != 0)
        raise(sig);  // delivered as it would have been without us
    if (outcome == SIGNALLED)
        return false;  // a handler of the program's own took it and let us live
    if (outcome == CANCELLED) {
        say("Calibration Cancelled\n");
        return false;
    }
    calibration_results(CalibrationInputPoint, area.width, area.height, &MainConfigData, map);
    say("Calibration End\n");
    return true;
}
