// Watches an X server from outside the programs: the keyboard bell through
// XKB BellNotify, the core pointer events of every client and the clients'
// XFixes pointer hiding through the RECORD extension, each on connections of
// its own. Shared by the tests,
// the demonstration and the benchmark; it knows no test framework: a
// failure to set up leaves ok() false and a reason in error().
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlx {

using ObserveClock = std::chrono::steady_clock;

struct Bell {
    int pitch;
    int duration;
    int percent;
    Time time;                      // server time of the bell
    ObserveClock::time_point seen;  // when this process read it
};

// Every bell rung on the display after construction, in order.
class BellObserver {
public:
    // display: as for XOpenDisplay (nullptr: DISPLAY).
    explicit BellObserver(const char* display = nullptr);
    ~BellObserver();
    BellObserver(const BellObserver&) = delete;
    BellObserver& operator=(const BellObserver&) = delete;

    bool ok() const { return dpy_ != nullptr; }
    const std::string& error() const { return error_; }
    // The connection's descriptor, for a poll of several sources.
    int fd() const;

    // The next bell, waiting at most timeout_ms for it (0: only what has
    // already arrived). Nothing on time-out or when !ok().
    std::optional<Bell> next(int timeout_ms);
    // Forgets every bell that has reached this connection.
    void drain();

private:
    Display* dpy_ = nullptr;
    int xkb_event_ = 0;
    std::string error_;
};

struct PointerEvent {
    int type;    // ButtonPress, ButtonRelease or MotionNotify
    int detail;  // button number for presses and releases, else 0
    int x, y;    // root position
    // when this process read it; not compared
    ObserveClock::time_point seen{};
    bool operator==(const PointerEvent& o) const
    {
        return type == o.type && detail == o.detail && x == o.x && y == o.y;
    }
};

// "press 1 at 10,20; release 1 at 10,20; " and so on.
std::string describe(const std::vector<PointerEvent>& events);

// One RECORD context over every client: its control and data connections,
// set up and torn down in the order the server needs.
class RecordSession {
public:
    // Fills the range (ctrl is there for extension queries); false with a
    // reason when the display lacks what it needs.
    using Fill = std::function<bool(Display* ctrl, XRecordRange* range, std::string& why)>;
    // Every datum but the start of data, which the session takes itself.
    using Handler = std::function<void(const XRecordInterceptData& datum)>;

    // Returns once recording has started (at most 5 s).
    RecordSession(const char* display, int datum_flags, const Fill& fill, Handler handler);
    ~RecordSession();
    RecordSession(const RecordSession&) = delete;
    RecordSession& operator=(const RecordSession&) = delete;

    bool ok() const { return started_; }
    const std::string& error() const { return error_; }
    int fd() const;
    // Hands what has arrived to the handler; with timeout_ms, waits that
    // long at most for data when until() is not yet true.
    void process(int timeout_ms = 0, const std::function<bool()>& until = {});

private:
    static void on_data(XPointer self, XRecordInterceptData* data);
    Display* ctrl_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext ctx_ = 0;
    bool enabled_ = false;  // the context is enabled on data_
    bool started_ = false;
    Handler handler_;
    std::string error_;
};

// Core pointer events of every client as they reach the server. The
// constructor returns once recording has started (at most 5 s).
class PointerRecorder {
public:
    // motion: also record MotionNotify, not only presses and releases.
    explicit PointerRecorder(bool motion = true, const char* display = nullptr);

    bool ok() const { return session_.ok(); }
    const std::string& error() const { return session_.error(); }
    // The recording connection's descriptor, for a poll of several sources.
    int fd() const { return session_.fd(); }

    // Reads what has arrived, waiting at most timeout_ms when nothing new
    // is there yet (0: no wait). True when new events were recorded.
    bool process(int timeout_ms = 0);
    // Everything recorded and not cleared (reads what has arrived first).
    const std::vector<PointerEvent>& events();
    // Presses and releases only, likewise.
    std::vector<PointerEvent> buttons();
    // Everything recorded since the last take() or clear(), then forgets it.
    std::vector<PointerEvent> take();
    void clear();

private:
    void on_datum(const XRecordInterceptData& datum);
    std::vector<PointerEvent> events_;
    RecordSession session_;  // last: its handler writes the members above
};

// Whether some client hides the pointer through XFixes. The server reports
// no pointer hidden that way (XFixesGetCursorImage still gives the image it
// would show, and Xvfb draws no pointer), so this records every client's
// HideCursor and ShowCursor requests and every client's end, and applies
// the server's rule: the pointer is hidden while some live client has hidden
// it more often than it has shown it.
class CursorHideRecorder {
public:
    explicit CursorHideRecorder(const char* display = nullptr);

    bool ok() const { return session_.ok(); }
    const std::string& error() const { return session_.error(); }

    bool hidden();
    // Waits at most timeout_ms for hidden() to become want.
    bool wait_hidden(bool want, int timeout_ms = 5000);
    // How many live clients hid the pointer at some time.
    size_t hiders();

private:
    void on_datum(const XRecordInterceptData& datum);
    int opcode_ = 0;
    std::map<XID, int> hides_;  // client -> hides not yet shown again
    RecordSession session_;
};

// True when a system tray owns its selection on the default screen of dpy.
bool tray_running(Display* dpy);

}  // namespace vlx
