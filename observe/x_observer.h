// Watches an X server from outside the programs: the keyboard bell through
// XKB BellNotify, and the core pointer events of every client through the
// RECORD extension, each on connections of its own. Shared by the tests,
// the demonstration and the benchmark; it knows no test framework: a
// failure to set up leaves ok() false and a reason in error().
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <chrono>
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

// Core pointer events of every client as they reach the server. The
// constructor returns once recording has started (at most 5 s).
class PointerRecorder {
public:
    // motion: also record MotionNotify, not only presses and releases.
    explicit PointerRecorder(bool motion = true, const char* display = nullptr);
    ~PointerRecorder();
    PointerRecorder(const PointerRecorder&) = delete;
    PointerRecorder& operator=(const PointerRecorder&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // The recording connection's descriptor, for a poll of several sources.
    int fd() const;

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
    static void on_data(XPointer self, XRecordInterceptData* data);
    Display* ctrl_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext ctx_ = 0;
    bool enabled_ = false;  // the context is enabled on data_
    bool started_ = false;
    bool ok_ = false;
    std::vector<PointerEvent> events_;
    std::string error_;
};

// True when a system tray owns its selection on the default screen of dpy.
bool tray_running(Display* dpy);

}  // namespace vlx
