/*
 * Sets up and drives what the VM tests run against: driver settings, the driver process, the
 * serial controller's port and udevd. Helpers that start a process return only after its readiness
 * wait and hand the Process to the caller. A wait that runs out is recorded as a test failure
 * without ending the test, so callers still get the object.
 */
#include "vm_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace vmtest {

ConfigData quadruple_settings(int32_t mode)
{
    ConfigData d = DefaultConfigData;
    // The limits lie 100 pixels inside the screen's edges: 400 / 4 = 100, 3696 / 4 = 924 = 1024 -
    // 100, and 2672 / 4 = 668 = 768 - 100.
    d.MinimumX = 400, d.MaximumX = 3696, d.Xaxis = 0;
    d.MinimumY = 400, d.MaximumY = 2672, d.Yaxis = 0;
    d.Button_Emulation = mode;
    return d;
}

std::unique_ptr<vlxtest::Process> start_evdev_driver(const std::string& settings, const std::string& node,
                                                     std::vector<std::string> extra)
{
    std::vector<std::string> argv = {vlxtest::bin_path("vlx_touchd"), "--settings", settings, "--evdev", node};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto p = std::make_unique<vlxtest::Process>(argv);
    const std::string want = "vlx_touchd: reading " + node;
    EXPECT_TRUE(vlxtest::wait_until([&] { return p->err().find(want) != std::string::npos; }, 20000)) << p->err();
    return p;
}

HostController::HostController()
{
    const char* path = getenv("VLX_VM_CONTROLLER");
    if (!path) {
        ADD_FAILURE() << "no VLX_VM_CONTROLLER: run-vm starts the controller with --touchctl";
        // fd_ stays -1, so ok() is false and each cmd() returns false without writing.
        return;
    }
    fd_ = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path << ": " << strerror(errno);
    // the first line is the host's path of its terminal, which is our ttyS1;
    // a controller already used by an earlier test has printed it already
    vlxtest::read_line(fd_, buf_, 200);
}

HostController::~HostController()
{
    if (fd_ >= 0)
        close(fd_);
}

bool HostController::cmd(const std::string& line, int timeout_ms)
{
    const std::string l = line + "\n";
    if (fd_ < 0 || write(fd_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
        return false;
    for (;;) {
        std::string r = vlxtest::read_line(fd_, buf_, timeout_ms);
        // The constructor waits just 200 ms for the path, so it can still arrive here ahead of the
        // answer; each skipped line starts the timeout afresh.
        if (r.rfind("/", 0) == 0 || r.rfind("path ", 0) == 0)
            continue;  // the terminal's path
        if (r != "ok")
            ADD_FAILURE() << "controller: " << line << ": " << (r.empty() ? "no answer" : r);
        return r == "ok";
    }
}

bool udev_is_running()
{
    return access("/run/udev/control", F_OK) == 0;
}

std::unique_ptr<vlxtest::Process> start_udevd()
{
    // Null means that the caller owns no udevd, not that starting one failed.
    if (udev_is_running() || !getenv("VLX_IN_VM"))
        return nullptr;
    auto p = std::make_unique<vlxtest::Process>(std::vector<std::string>{"/lib/systemd/systemd-udevd"});
    EXPECT_TRUE(vlxtest::wait_until(udev_is_running, 20000)) << p->err();
    vlxtest::Process trigger({"udevadm", "trigger", "--action=add", "--subsystem-match=input"});
    EXPECT_EQ(trigger.wait_exit(20000), 0) << trigger.err();
    // The trigger only queues events; settle waits for their handling, and its own 20 s limit ends
    // before the 30 s wait.
    vlxtest::Process settle({"udevadm", "settle", "--timeout=20"});
    EXPECT_EQ(settle.wait_exit(30000), 0) << settle.err();
    return p;
}

unsigned buttons_down(Display* dpy)
{
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
    // The mask also carries modifier keys: Shift with button 1 gives 257, of which 256 is kept.
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

}  // namespace vmtest
