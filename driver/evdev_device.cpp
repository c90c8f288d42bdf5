#include "evdev_device.h"

#include "axis_resync.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::unique_ptr<EvdevDevice> EvdevDevice::open(const std::string& path, bool check)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    libevdev* dev = nullptr;
    int rc = libevdev_new_from_fd(fd, &dev);
    if (rc < 0) {
        close(fd);
        // EINVAL is reported as ENOTTY, which find_touch_device takes for "not a touch device" and
        // leaves out of its failures. errno is set after close, which could change it.
        errno = -rc == EINVAL ? ENOTTY : -rc;
        return nullptr;
    }
    if (check && !(libevdev_has_property(dev, INPUT_PROP_DIRECT) && libevdev_has_event_code(dev, EV_ABS, ABS_X) &&
                   libevdev_has_event_code(dev, EV_ABS, ABS_Y) && libevdev_has_event_code(dev, EV_KEY, BTN_TOUCH))) {
        libevdev_free(dev);
        close(fd);
        errno = ENOTTY;
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it. Once the fields are set,
    // the destructor owns the descriptor and the handle.
    std::unique_ptr<EvdevDevice> d(new EvdevDevice);
    d->fd_ = fd;
    d->dev_ = dev;
    d->path_ = path;
    return d;
}

EvdevDevice::~EvdevDevice()
{
    // libevdev_free does not close the descriptor it was given, hence the separate close.
    libevdev_free(dev_);  // closing the descriptor also ends a grab
    close(fd_);
}

std::string EvdevDevice::name() const
{
    const char* n = libevdev_get_name(dev_);
    return n ? n : "";
}

EvdevState EvdevDevice::state() const
{
    // These values come from libevdev's own copy of the state, which moves on as events are taken
    // with libevdev_next_event; they do not look ahead to events still queued.
    EvdevState st;
    st.touched = libevdev_get_event_value(dev_, EV_KEY, BTN_TOUCH) != 0;
    st.x = libevdev_get_event_value(dev_, EV_ABS, ABS_X);
    st.y = libevdev_get_event_value(dev_, EV_ABS, ABS_Y);
    if (libevdev_get_num_slots(dev_) > 0 && libevdev_has_event_code(dev_, EV_ABS, ABS_MT_POSITION_X)) {
        st.has_slot0 = true;
        st.slot0_x = libevdev_get_slot_value(dev_, 0, ABS_MT_POSITION_X);
        st.slot0_y = libevdev_get_slot_value(dev_, 0, ABS_MT_POSITION_Y);
        st.slot = libevdev_get_current_slot(dev_);
    }
    return st;
}

namespace {

AxisRange range(libevdev* dev, unsigned mt_code, unsigned code)
{
    const input_absinfo* a = libevdev_get_abs_info(dev, mt_code);
    // The multi-touch axis counts only when the device has slots. Otherwise the plain axis is
    // used, and a device with neither gets a default AxisRange.
    if (!a || libevdev_get_num_slots(dev) <= 0)
        a = libevdev_get_abs_info(dev, code);
    return a ? AxisRange{a->minimum, a->maximum} : AxisRange{};
}

}  // namespace

AxisRange EvdevDevice::x_range() const
{
    return range(dev_, ABS_MT_POSITION_X, ABS_X);
}

AxisRange EvdevDevice::y_range() const
{
    return range(dev_, ABS_MT_POSITION_Y, ABS_Y);
}

bool EvdevDevice::read(EvdevDecoder& dec, std::vector<RawSample>& out)
{
    for (;;) {
        input_event ev;
        int rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_NORMAL, &ev);
        // The SYN_DROPPED itself is not fed to dec, which would otherwise go into its dropping
        // mode and discard the state frame that follows.
        if (rc == LIBEVDEV_READ_STATUS_SYNC) {
            // ev is the SYN_DROPPED; what follows is the state now
            while ((rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_SYNC, &ev)) == LIBEVDEV_READ_STATUS_SYNC)
                dec.feed(ev, out);
            // In sync mode -EAGAIN means that the difference has been handed over in full. New
            // events may be queued by now, so normal reading goes on instead of returning.
            if (rc == -EAGAIN)
                continue;
        }
        if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
            dec.feed(ev, out);
            continue;
        }
        if (rc == -EAGAIN)
            return true;
        if (rc == -EINTR)
            continue;
        errno = -rc;
        return false;
    }
}

bool EvdevDevice::grab(EvdevDecoder& dec, std::vector<RawSample>& out)
{
    if (grabbed_)
        return true;
    int rc = libevdev_grab(dev_, LIBEVDEV_GRAB);
    if (rc < 0) {
        errno = -rc;
        return false;
    }
    // A touch that began before the grab took hold has had its press seen
    // by the other readers, which would never see its release: let go and
    // wait for the lift. Its press is in the queue, so the queue is read
    // (the kernel's key state is not asked: EVIOCGKEY drops the queued key
    // events, that press with them).
    const size_t first = out.size();
    if (!read(dec, out)) {
        // The ungrab may overwrite errno, so the reason read failed is kept across it.
        const int err = errno;
        libevdev_grab(dev_, LIBEVDEV_UNGRAB);
        errno = err;
        return false;
    }
    // A quick tap can begin and end within the queue and leave BTN_TOUCH at 0, so the samples just
    // read are checked as well. Those before first were in out already and say nothing about this
    // grab.
    bool touched = libevdev_get_event_value(dev_, EV_KEY, BTN_TOUCH) != 0;
    for (size_t i = first; i < out.size(); ++i)
        touched = touched || out[i].touched;
    if (touched) {
        // Letting go gives the other readers the rest of the touch. grabbed_ stays false, so a
        // later call tries the whole sequence again.
        libevdev_grab(dev_, LIBEVDEV_UNGRAB);
        errno = EINPROGRESS;
        return false;
    }
    grabbed_ = true;
    return true;
}

void EvdevDevice::ungrab()
{
    if (!grabbed_)
        return;
    libevdev_grab(dev_, LIBEVDEV_UNGRAB);
    grabbed_ = false;
    resync_others();
}

namespace {

AxisNow axis_now(libevdev* dev, unsigned code, int32_t value)
{
    const input_absinfo* a = libevdev_get_abs_info(dev, code);
    return a ? AxisNow{value, a->minimum, a->maximum, a->fuzz} : AxisNow{value, value, value, 0};
}

}  // namespace

// The other readers missed the grabbed touches' axis values: they get the
// kernel's values now. Where the device cannot be written (no write
// access), they place a touch that repeats an axis value by the last
// value they saw.
void EvdevDevice::resync_others()
{
    DeviceAxesNow now;
    now.x = axis_now(dev_, ABS_X, libevdev_get_event_value(dev_, EV_ABS, ABS_X));
    now.y = axis_now(dev_, ABS_Y, libevdev_get_event_value(dev_, EV_ABS, ABS_Y));
    if (libevdev_has_event_code(dev_, EV_ABS, ABS_MT_POSITION_X) &&
        libevdev_has_event_code(dev_, EV_ABS, ABS_MT_POSITION_Y)) {
        for (int s = 0; s < libevdev_get_num_slots(dev_); ++s) {
            now.slot_x.push_back(
                axis_now(dev_, ABS_MT_POSITION_X, libevdev_get_slot_value(dev_, s, ABS_MT_POSITION_X)));
            now.slot_y.push_back(
                axis_now(dev_, ABS_MT_POSITION_Y, libevdev_get_slot_value(dev_, s, ABS_MT_POSITION_Y)));
        }
        now.slot = libevdev_get_current_slot(dev_);
    }
    const std::vector<input_event> events = resync_events(now);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    const size_t size = events.size() * sizeof(input_event);
    if (write(fd, events.data(), size) != static_cast<ssize_t>(size)) {
        // what did not go in is the known limit again, no worse
    }
    close(fd);
}

bool read_events(int fd, EvdevDecoder& dec, std::vector<RawSample>& out, std::vector<uint8_t>& partial)
{
    uint8_t buf[64 * sizeof(input_event)];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (n == 0) {
            errno = 0;
            return false;
        }
        // A pipe may cut a record in two.
        partial.insert(partial.end(), buf, buf + n);
        // Rounds down to whole records. With 24-byte records, 60 bytes give whole = 48, and the
        // other 12 stay in partial, which the caller must pass again on the next call.
        size_t whole = partial.size() / sizeof(input_event) * sizeof(input_event);
        for (size_t off = 0; off < whole; off += sizeof(input_event)) {
            input_event ev;
            // Copied out, since a byte offset in the vector need not be aligned for an
            // input_event.
            memcpy(&ev, partial.data() + off, sizeof ev);
            dec.feed(ev, out);
        }
        partial.erase(partial.begin(), partial.begin() + static_cast<long>(whole));
    }
}

std::string find_touch_device(std::vector<std::string>* failures)
{
    DIR* d = opendir("/dev/input");
    if (!d) {
        if (failures && errno != ENOENT)  // none at all is no failure
            failures->push_back(std::string("/dev/input: ") + strerror(errno));
        return "";
    }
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
        const std::string path = "/dev/input/" + n;
        // The opened device is a temporary and is closed again at once; only its path is returned,
        // so the caller has to open it anew.
        if (EvdevDevice::open(path, true))
            return path;
        if (errno != ENOTTY && failures)
            failures->push_back(path + ": " + strerror(errno));
    }
    return "";
}
