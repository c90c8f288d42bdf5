// What the tests watch on the X server: bells through XKB BellNotify and
// pointer events through the RECORD extension, each on connections of its
// own; and the monitor loop running in a thread of the test.
#pragma once

#include "testsupport.h"
#include "thread.h"

#include <X11/extensions/record.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vlxtest {

struct Bell {
    int pitch;
    int duration;
    int percent;
};

// Every bell rung on the display after construction, in order.
class BellWatcher {
public:
    BellWatcher();
    ~BellWatcher();
    bool ok() const { return dpy_ != nullptr; }
    // The next bell, waiting at most timeout_ms.
    std::optional<Bell> next(int timeout_ms = 5000);

private:
    Display* dpy_ = nullptr;
    int xkb_event_ = 0;
};

struct PointerEvent {
    int type;    // ButtonPress, ButtonRelease or MotionNotify
    int detail;  // button number for presses and releases
    int x, y;    // root position
    bool operator==(const PointerEvent&) const = default;
};
std::string describe(const std::vector<PointerEvent>& evs);

// Core pointer events of every client, as they reach the server.
class PointerRecorder {
public:
    PointerRecorder();
    ~PointerRecorder();
    bool ok() const { return ctx_ != 0; }
    // Everything recorded so far (drains the connection first).
    const std::vector<PointerEvent>& events();
    // Presses and releases only.
    std::vector<PointerEvent> buttons();
    // Waits until at least n presses and releases were recorded.
    bool wait_buttons(size_t n, int timeout_ms = 5000);
    void clear();

private:
    static void on_data(XPointer self, XRecordInterceptData* data);
    Display* ctrl_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext ctx_ = 0;
    bool started_ = false;
    std::vector<PointerEvent> events_;
};

// The monitor loop on a settings path of the test's choosing, in a thread;
// stopped and joined on destruction.
class MonitorThread {
public:
    explicit MonitorThread(const std::string& path, int safety_wait_ms = 1000, bool poll_only = false);
    ~MonitorThread();

private:
    std::string path_;
    MonitorOptions opts_;
    MonitorStop stop_;
    std::thread thread_;
};

// True once the monitor has loaded what the file at path holds; the cycle
// on that record then runs before any later one.
bool settled(const std::string& path, int timeout_ms = 5000);

// Runs vlx_touchsim with these arguments; true when it ended with status 0.
bool touchsim(const std::string& settings, std::vector<std::string> args);

// A record with the live fields cleared and the tone on.
ConfigData sound_settings(int32_t tone = 1000, int32_t duration = 100);

}  // namespace vlxtest
