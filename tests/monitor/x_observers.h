// What the tests watch on the X server, bells and pointer events (the
// observer library with the test's assertions), and the monitor loop
// running in a thread of the test.
#pragma once

#include "testsupport.h"
#include "thread.h"

#include "x_observer.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vlxtest {

using vlx::Bell;
using vlx::describe;
using vlx::PointerEvent;

// Every bell rung on the display after construction, in order; a test
// fails when it cannot watch.
class BellWatcher {
public:
    BellWatcher();
    bool ok() const { return bells_.ok(); }
    // The next bell, waiting at most timeout_ms.
    std::optional<Bell> next(int timeout_ms = 5000) { return bells_.next(timeout_ms); }

private:
    vlx::BellObserver bells_;
};

// Core pointer events of every client, as they reach the server; a test
// fails when it cannot record.
class PointerRecorder {
public:
    PointerRecorder();
    bool ok() const { return rec_.ok(); }
    // Everything recorded so far (drains the connection first).
    const std::vector<PointerEvent>& events() { return rec_.events(); }
    // Presses and releases only.
    std::vector<PointerEvent> buttons() { return rec_.buttons(); }
    // Waits until at least n presses and releases were recorded.
    bool wait_buttons(size_t n, int timeout_ms = 5000);
    void clear() { rec_.clear(); }

private:
    vlx::PointerRecorder rec_;
};

// The monitor loop on a settings path of the test's choosing, in a thread;
// the constructor returns once it has read its first state (failing the
// test if that takes more than 5 s). Stopped and joined on destruction.
class MonitorThread {
public:
    explicit MonitorThread(const std::string& path, bool poll_only = false);
    ~MonitorThread();

private:
    std::string path_;
    MonitorOptions opts_;
    std::unique_ptr<TouchMonitor> monitor_;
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
