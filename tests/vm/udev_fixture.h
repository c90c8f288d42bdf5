// udevd's side of the tests on the VM: the stable identity that a real
// touch screen has from its port (ID_PATH), given to the test's uinput
// devices by a rule of the test in /run/udev/rules.d, as a virtual device
// has none; the package's own rule from the build tree; what udev says of
// a device; and a keyboard beside the touch screen.
#pragma once

#include "testsupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace vmtest {

inline constexpr const char* TEST_PANEL_PATH = "platform-vlx-test-touchscreen";
inline constexpr const char* TEST_KEYBOARD_PATH = "platform-vlx-test-keyboard";
inline constexpr const char* IDENTITY_RULE = "/run/udev/rules.d/61-vlx-test-identity.rules";
inline constexpr const char* PACKAGE_RULE = "/run/udev/rules.d/70-velmorax-calibration.rules";

inline bool udev_reload()
{
    return vlxtest::Process({"udevadm", "control", "--reload"}).wait_exit(10000) == 0;
}

// After the rules that set ID_PATH (60-persistent-input.rules), before the
// package's rule; for devices made from now on.
inline bool give_test_identities()
{
    mkdir("/run/udev", 0755);
    mkdir("/run/udev/rules.d", 0755);
    vlxtest::write_file(IDENTITY_RULE, std::string("SUBSYSTEM==\"input\", ATTRS{name}==\"vlx test touchscreen\", "
                                                   "ENV{ID_PATH}=\"") +
                                           TEST_PANEL_PATH +
                                           "\"\n"
                                           "SUBSYSTEM==\"input\", ATTRS{name}==\"vlx test keyboard\", "
                                           "ENV{ID_PATH}=\"" +
                                           TEST_KEYBOARD_PATH + "\"\n");
    return udev_reload();
}

// The package's rule, whose helper is the build tree's.
inline bool install_package_rule()
{
    vlxtest::write_file(PACKAGE_RULE, vlxtest::read_file(VLX_UDEV_RULE));
    return udev_reload();
}

inline void remove_package_rule()
{
    unlink(PACKAGE_RULE);
    udev_reload();
}

// A fresh "add" of the device at node, as at udevd's start, and its
// properties once udev has handled it ("KEY=VALUE" lines).
inline std::string udev_properties_after_trigger(const std::string& node)
{
    vlxtest::Process({"udevadm", "trigger", "--action=add", node}).wait_exit(10000);
    vlxtest::Process({"udevadm", "settle", "--timeout=20"}).wait_exit(30000);
    vlxtest::Process info({"udevadm", "info", "--query=property", "--name=" + node});
    info.wait_exit(10000);
    return info.out();
}

// The files of dir whose name has "velmorax" in it.
inline std::vector<std::string> velmorax_files(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strstr(e->d_name, "velmorax"))
                out.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

// A keyboard through uinput: its event node.
class UinputKeyboard {
public:
    UinputKeyboard()
    {
        fd_ = open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 || ioctl(fd_, UI_SET_EVBIT, EV_KEY) < 0)
            return;
        for (int k = KEY_ESC; k <= KEY_SLASH; ++k)
            ioctl(fd_, UI_SET_KEYBIT, k);
        uinput_setup s{};
        s.id.bustype = BUS_USB;
        s.id.vendor = 0x1234;
        s.id.product = 0x5679;
        strcpy(s.name, "vlx test keyboard");
        char sys[64] = {};
        if (ioctl(fd_, UI_DEV_SETUP, &s) < 0 || ioctl(fd_, UI_DEV_CREATE) < 0 ||
            ioctl(fd_, UI_GET_SYSNAME(sizeof sys - 1), sys) < 0)
            return;
        const std::string dir = std::string("/sys/devices/virtual/input/") + sys;
        vlxtest::wait_until(
            [&] {
                if (DIR* d = opendir(dir.c_str())) {
                    while (dirent* e = readdir(d))
                        if (strncmp(e->d_name, "event", 5) == 0)
                            node_ = std::string("/dev/input/") + e->d_name;
                    closedir(d);
                }
                return !node_.empty() && access(node_.c_str(), F_OK) == 0;
            },
            5000);
    }
    ~UinputKeyboard()
    {
        if (fd_ >= 0) {
            ioctl(fd_, UI_DEV_DESTROY);
            close(fd_);
        }
    }
    UinputKeyboard(const UinputKeyboard&) = delete;
    UinputKeyboard& operator=(const UinputKeyboard&) = delete;
    const std::string& node() const { return node_; }

private:
    int fd_ = -1;
    std::string node_;
};

}  // namespace vmtest
