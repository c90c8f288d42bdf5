// What the driver's tests on a real kernel share: a touch screen through
// uinput, the driver on it, the stand-in serial controller on the host
// behind /dev/ttyS1, and settings whose raw readings are four times the
// pixels of a 1024 x 768 screen.
#pragma once

#include "testsupport.h"
#include "uinput_touch.h"

#include <memory>
#include <string>
#include <vector>

namespace vmtest {

// Skips the test unless it runs inside the test VM (tests/vm/run-vm).
#define VLX_REQUIRE_VM()                                                                                               \
    do {                                                                                                               \
        if (!getenv("VLX_IN_VM") || access("/dev/uinput", W_OK) != 0)                                                  \
            GTEST_SKIP() << "needs the test VM with /dev/uinput (tests/vm/run-vm)";                                    \
    } while (0)

// MinimumX..MaximumX 400..3696 and Y 400..2672: raw = 4 x pixel.
ConfigData quadruple_settings(int32_t mode);

// vlx_touchd on a settings file of its own, reading --evdev node (and
// extra options); waits until it says it reads node.
std::unique_ptr<vlxtest::Process> start_evdev_driver(const std::string& settings, const std::string& node,
                                                     std::vector<std::string> extra = {});

// The host's stand-in serial controller, through the virtio port that
// run-vm gives (VLX_VM_CONTROLLER); its line is /dev/ttyS1.
class HostController {
public:
    HostController();
    ~HostController();
    bool ok() const { return fd_ >= 0; }
    // Runs one command; true when it answered "ok".
    bool cmd(const std::string& line, int timeout_ms = 15000);

private:
    int fd_ = -1;
    std::string buf_;
};

// udevd runs (its control socket is there).
bool udev_is_running();

// Starts udevd unless one runs (under the real Xorg, with-xorg has), and
// waits until it has seen the input devices there are; nothing when one
// ran already. Ended with the Process.
std::unique_ptr<vlxtest::Process> start_udevd();

// The pointer buttons that the X server holds down now (XQueryPointer's mask).
unsigned buttons_down(Display* dpy);

}  // namespace vmtest
