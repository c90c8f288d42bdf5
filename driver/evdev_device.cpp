#include "evdev_device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

bool test_bit(const unsigned long* bits, int bit)
{
    constexpr int W = 8 * sizeof(unsigned long);
    return (bits[bit / W] >> (bit % W)) & 1;
}

bool is_touch_device(int fd)
{
    constexpr int W = 8 * sizeof(unsigned long);
    unsigned long props[INPUT_PROP_CNT / W + 1] = {};
    unsigned long abs[ABS_CNT / W + 1] = {};
    unsigned long keys[KEY_CNT / W + 1] = {};
    if (ioctl(fd, EVIOCGPROP(sizeof props), props) < 0 || ioctl(fd, EVIOCGBIT(EV_ABS, sizeof abs), abs) < 0 ||
        ioctl(fd, EVIOCGBIT(EV_KEY, sizeof keys), keys) < 0)
        return false;
    return test_bit(props, INPUT_PROP_DIRECT) && test_bit(abs, ABS_X) && test_bit(abs, ABS_Y) &&
           test_bit(keys, BTN_TOUCH);
}

// The device's state now, for the frames that were dropped.
bool query_state(int fd, EvdevState& st)
{
    constexpr int W = 8 * sizeof(unsigned long);
    unsigned long keys[KEY_CNT / W + 1] = {};
    input_absinfo ax{}, ay{}, slot{};
    if (ioctl(fd, EVIOCGKEY(sizeof keys), keys) < 0 || ioctl(fd, EVIOCGABS(ABS_X), &ax) < 0 ||
        ioctl(fd, EVIOCGABS(ABS_Y), &ay) < 0)
        return false;
    st.touched = test_bit(keys, BTN_TOUCH);
    st.x = ax.value, st.y = ay.value;
    if (ioctl(fd, EVIOCGABS(ABS_MT_SLOT), &slot) == 0) {
        st.slot = slot.value;
        // EVIOCGMTSLOTS: a code, then one value per slot
        int32_t req[2 + 1] = {};
        req[0] = ABS_MT_POSITION_X;
        bool okx = ioctl(fd, EVIOCGMTSLOTS(sizeof req), req) == 0;
        int32_t x = req[1];
        req[0] = ABS_MT_POSITION_Y;
        bool oky = ioctl(fd, EVIOCGMTSLOTS(sizeof req), req) == 0;
        if (okx && oky) {
            st.has_slot0 = true;
            st.slot0_x = x, st.slot0_y = req[1];
        }
    }
    return true;
}

}  // namespace

bool read_events(int fd, EvdevDecoder& dec, std::vector<RawSample>& out, std::vector<uint8_t>& partial)
{
    uint8_t buf[64 * sizeof(input_event)];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        // A device hands out whole records; a pipe may cut one in two.
        partial.insert(partial.end(), buf, buf + n);
        size_t whole = partial.size() / sizeof(input_event) * sizeof(input_event);
        for (size_t off = 0; off < whole; off += sizeof(input_event)) {
            input_event ev;
            memcpy(&ev, partial.data() + off, sizeof ev);
            if (auto s = dec.feed(ev))
                out.push_back(*s);
            if (dec.needs_resync()) {
                EvdevState st;
                if (query_state(fd, st)) {
                    if (auto r = dec.resync(st))
                        out.push_back(*r);
                } else {
                    dec.give_up_resync();
                }
            }
        }
        partial.erase(partial.begin(), partial.begin() + static_cast<long>(whole));
    }
}

int open_evdev(const char* path, bool check)
{
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (check && !is_touch_device(fd)) {
        close(fd);
        errno = ENOTTY;
        return -1;
    }
    return fd;
}

std::string find_touch_device()
{
    DIR* d = opendir("/dev/input");
    if (!d)
        return "";
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (strncmp(e->d_name, "event", 5) == 0)
            names.push_back(e->d_name);
    closedir(d);
    // event2 before event10
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& n : names) {
        std::string path = "/dev/input/" + n;
        int fd = open_evdev(path.c_str(), true);
        if (fd >= 0) {
            close(fd);
            return path;
        }
    }
    return "";
}

bool grab_evdev(int fd)
{
    return ioctl(fd, EVIOCGRAB, 1) == 0;
}
