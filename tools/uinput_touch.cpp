/*
 * Creates a virtual multi-touch screen through one /dev/uinput descriptor and plays fingers on it
 * as frames of input events. The constructor declares keys and axes, creates the device and then
 * looks up its event node; the device lasts until the destructor. The finger calls share the
 * current slot, the count of fingers and the last tracking id, so each down() needs its own up()
 * for BTN_TOUCH to be released at the right time.
 */
#include "uinput_touch.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + strerror(errno));
}

void set_abs(int fd, int code, int max)
{
    uinput_abs_setup a{};
    a.code = static_cast<uint16_t>(code);
    a.absinfo.minimum = 0;
    a.absinfo.maximum = max;
    // For position axes the resolution is in units per millimetre, so 0..4095 stands for about 410
    // mm.
    a.absinfo.resolution = 10;
    if (ioctl(fd, UI_SET_ABSBIT, code) < 0 || ioctl(fd, UI_ABS_SETUP, &a) < 0)
        fail("uinput: abs axis " + std::to_string(code));
}

// The sysfs name of the new device gives its event node: .../eventN.
std::string find_node(int fd)
{
    char sys[64] = {};
    if (ioctl(fd, UI_GET_SYSNAME(sizeof sys - 1), sys) < 0)
        return "";
    const std::string dir = std::string("/sys/devices/virtual/input/") + sys;
    // Up to 300 tries 10 ms apart, about 3 s. The sysfs entry can show up before the node in
    // /dev/input, so both are checked.
    for (int i = 0; i < 300; ++i) {  // udev-less machines: devtmpfs makes the node
        if (DIR* d = opendir(dir.c_str())) {
            std::string node;
            while (dirent* e = readdir(d))
                if (strncmp(e->d_name, "event", 5) == 0)
                    node = std::string("/dev/input/") + e->d_name;
            closedir(d);
            if (!node.empty() && access(node.c_str(), F_OK) == 0)
                return node;
        }
        timespec ts{0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
    return "";
}

}  // namespace

UinputTouch::UinputTouch(const Options& o)
{
    fd_ = open("/dev/uinput", O_WRONLY | O_CLOEXEC);
    if (fd_ < 0)
        fail("cannot open /dev/uinput");
    try {
        // The kernel takes capabilities only before UI_DEV_CREATE, so all of them are set first.
        if (ioctl(fd_, UI_SET_EVBIT, EV_KEY) < 0 || ioctl(fd_, UI_SET_KEYBIT, BTN_TOUCH) < 0 ||
            ioctl(fd_, UI_SET_EVBIT, EV_ABS) < 0)
            fail("uinput: keys");
        if (o.direct && ioctl(fd_, UI_SET_PROPBIT, INPUT_PROP_DIRECT) < 0)
            fail("uinput: INPUT_PROP_DIRECT");
        set_abs(fd_, ABS_X, o.max);
        set_abs(fd_, ABS_Y, o.max);
        // The axis maximum is the last slot's index: 4 slots are 0..3.
        set_abs(fd_, ABS_MT_SLOT, o.slots - 1);
        set_abs(fd_, ABS_MT_TRACKING_ID, 65535);
        set_abs(fd_, ABS_MT_POSITION_X, o.max);
        set_abs(fd_, ABS_MT_POSITION_Y, o.max);
        uinput_setup s{};
        s.id.bustype = BUS_USB;
        s.id.vendor = 0x1d6b;
        s.id.product = 0x7a01;
        strncpy(s.name, o.name.c_str(), UINPUT_MAX_NAME_SIZE - 1);
        if (ioctl(fd_, UI_DEV_SETUP, &s) < 0 || ioctl(fd_, UI_DEV_CREATE) < 0)
            fail("uinput: create");
        node_ = find_node(fd_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        close(fd_);
        throw;
    }
}

UinputTouch::~UinputTouch()
{
    ioctl(fd_, UI_DEV_DESTROY);
    close(fd_);
    // gone only once its node is: a device made next may take the same name
    for (int i = 0; i < 300 && !node_.empty() && access(node_.c_str(), F_OK) == 0; ++i) {
        timespec ts{0, 10 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

void UinputTouch::emit(int type, int code, int value)
{
    input_event e{};
    e.type = static_cast<uint16_t>(type);
    e.code = static_cast<uint16_t>(code);
    e.value = value;
    if (write(fd_, &e, sizeof e) != static_cast<ssize_t>(sizeof e))
        fail("uinput: write");
}

void UinputTouch::select(int slot)
{
    // The kernel remembers the slot, so it is sent only on a change; slot_ starts at -1, so the
    // first call sends it even for slot 0.
    if (slot != slot_)
        emit(EV_ABS, ABS_MT_SLOT, slot);
    slot_ = slot;
}

void UinputTouch::down(int slot, int x, int y)
{
    select(slot);
    // A new id marks a new contact. The mask wraps 65536 to 0, which keeps ids within the declared
    // axis and off -1, the mark of a lifted finger.
    emit(EV_ABS, ABS_MT_TRACKING_ID, ++tracking_ & 0xffff);
    emit(EV_ABS, ABS_MT_POSITION_X, x);
    emit(EV_ABS, ABS_MT_POSITION_Y, y);
    if (fingers_++ == 0) {
        emit(EV_KEY, BTN_TOUCH, 1);
        emit(EV_ABS, ABS_X, x);
        emit(EV_ABS, ABS_Y, y);
    }
    emit(EV_SYN, SYN_REPORT, 0);
}

void UinputTouch::move(int slot, int x, int y)
{
    select(slot);
    emit(EV_ABS, ABS_MT_POSITION_X, x);
    emit(EV_ABS, ABS_MT_POSITION_Y, y);
    if (slot == 0) {  // the pointer-emulating axes follow the first finger
        emit(EV_ABS, ABS_X, x);
        emit(EV_ABS, ABS_Y, y);
    }
    emit(EV_SYN, SYN_REPORT, 0);
}

void UinputTouch::up(int slot)
{
    select(slot);
    emit(EV_ABS, ABS_MT_TRACKING_ID, -1);
    // Only the last finger releases BTN_TOUCH, and an up() with no finger down does not take the
    // count below zero.
    if (fingers_ > 0 && --fingers_ == 0)
        emit(EV_KEY, BTN_TOUCH, 0);
    emit(EV_SYN, SYN_REPORT, 0);
}

void UinputTouch::tap(int x, int y)
{
    down(0, x, y);
    up(0);
}
