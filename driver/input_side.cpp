#include "input_side.h"

#include "desktop.h"
#include "i18n.h"
#include "root_trust.h"
#include "serial.h"
#include "xconfig_file.h"
#include "xinput_touch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The X server configuration names a touch screen: a port and a speed.
bool names_port(const PortValues& p)
{
    return p.port && !p.port->empty() && p.baud && !p.baud->empty();
}

}  // namespace

InputSide::InputSide(const Options& opt, const XSide& x, const ConfigData& settings, Glue& glue)
    : opt_(opt), x_(x), settings_(settings), glue_(glue), decoder(opt.protocol)
{}

void InputSide::start()
{
    if (opt_.evdev == "auto") {
        follow_screens();
    } else if (!opt_.evdev.empty()) {
        in_is_evdev = true;
        in_path = opt_.evdev;
        open_input();
    } else {
        reload_port();
    }
}

void InputSide::close_input()
{
    if (device) {
        device.reset();
        publish_touch_device(x_.dpy, DRIVER_SELECTION, std::nullopt);
    } else if (in_fd >= 0) {
        close(in_fd);
    }
    in_fd = -1;
    ++in_generation;
    policy.reset();
    x_device.reset();
    decoder.reset();
    evdev = EvdevDecoder{};
    evdev_partial.clear();
}

// The next touch must be this driver's: a one-shot right button is
// armed, or a live calibration waits for its raw readings.
bool InputSide::own_next_touch()
{
    if (settings_.Right_Button_Once == 1)
        return true;
    return settings_.Calibration_Mode == 1 && selection_claimed(x_.dpy, CALIBRATION_SELECTION);
}

bool InputSide::grab_pending()
{
    return device && policy && !device->grabbed() && policy->want_grab(own_next_touch());
}

void InputSide::update_grab()
{
    if (!device || !policy || !policy->between_touches())
        return;
    const bool want = policy->want_grab(own_next_touch());
    if (want && !device->grabbed()) {
        std::vector<RawSample> before;
        const bool took = device->grab(evdev, before);
        const int err = errno;
        for (const RawSample& s : before)
            glue_.touch(s, policy->deliver(s));
        errno = err;
        if (took) {
            policy->set_grabbed(true);
            if (grab_failed.said)
                fprintf(stderr, _("vlx_touchd: grabbed %s now\n"), device->path().c_str());
            else if (policy->mode() == InputMode::beside)
                fprintf(stderr, _("vlx_touchd: grabbed %s for its next touch (%s)\n"), device->path().c_str(),
                        settings_.Right_Button_Once == 1 ? _("the right button") : _("the calibration"));
            grab_failed.clear();
        } else if (errno != EINPROGRESS) {
            grab_failed.say(_("vlx_touchd: cannot grab %s (%s); the X server may move the pointer too; "
                              "trying again\n"),
                            device->path().c_str(), strerror(errno));
        }
    } else if (!want && device->grabbed()) {
        device->ungrab();
        policy->set_grabbed(false);
        fprintf(stderr, _("vlx_touchd: let go of %s\n"), device->path().c_str());
    }
}

// Grab or beside, by --mode and whether the X server reads the device.
void InputSide::set_up_device()
{
    x_device = find_x_input_device(x_.dpy, device->path());
    InputMode mode = InputMode::grab;
    if (opt_.mode == "beside" || (opt_.mode == "auto" && x_device))
        mode = InputMode::beside;
    const EvdevState st = device->state();
    evdev.seed(st);
    policy.emplace(mode, st.touched);
    const std::string name = device->name();
    if (mode == InputMode::beside) {
        publish_touch_device(x_.dpy, DRIVER_SELECTION,
                             TouchDeviceInfo{device->path(), name, device->x_range(), device->y_range()});
        fprintf(stderr,
                _("vlx_touchd: reading %s (%s) beside the X server's own driver%s: no grab, the pointer is "
                  "the X server's; touches go to the settings file\n"),
                device->path().c_str(), name.c_str(), x_device ? "" : _(" (which does not list it)"));
    } else {
        fprintf(stderr, _("vlx_touchd: reading %s (%s), grabbed: this driver moves and clicks the pointer\n"),
                device->path().c_str(), name.c_str());
    }
    if (st.touched)
        fprintf(stderr, _("vlx_touchd: %s is touched; that touch is left to its holder\n"), device->path().c_str());
    update_grab();
}

void InputSide::reload_port()
{
    if (!opt_.evdev.empty())
        return;
    // Run as root, the driver takes no port that others could name (a
    // missing file names none: it is looked at again once it is made).
    std::string where;
    const bool look = geteuid() == 0 && access(opt_.xconfig.c_str(), F_OK) == 0;
    if (const char* why = look ? config_refusal(opt_.xconfig, &where) : nullptr) {
        untrusted.say(_("vlx_touchd: not taking a port from %s: %s %s; run as root, the driver takes it only from "
                        "a file that root alone can change\n"),
                      opt_.xconfig.c_str(), where.c_str(), _(why));
        if (following || in_path.empty())
            follow_screens();
        return;
    }
    untrusted.clear();
    // a path of any length (the stable names under /dev/serial/by-id)
    PortValues p;
    bool cut = false;
    const bool read = load_port_values_from(opt_.xconfig.c_str(), &p, &cut);
    if (cut)
        long_config.say(_("vlx_touchd: %s is longer than %zu bytes; only its first lines are read\n"),
                        opt_.xconfig.c_str(), XCONFIG_READ_MAX);
    else
        long_config.clear();
    if (!read || !names_port(p)) {
        // a line once named stays (the configuration may be half
        // written); before one, a kernel touch screen is served
        if (!following && !in_path.empty()) {
            no_port.say(_("vlx_touchd: no touch screen port and speed in %s; waiting for them\n"),
                        opt_.xconfig.c_str());
            return;
        }
        follow_screens();
        return;
    }
    no_port.clear();
    stop_following();
    if (*p.port == in_path && *p.baud == in_baud && (in_fd >= 0 || retrying))
        return;
    // another speed on the line that is open: set on it, not reopened
    int applied = 0;
    if (*p.port == in_path && in_fd >= 0 && !in_is_evdev && set_serial_baud(in_fd, p.baud->c_str(), &applied)) {
        in_baud = *p.baud;
        decoder.reset();
        say_reading(applied);
        return;
    }
    lost_input(nullptr);
    in_path = *p.port;
    in_baud = *p.baud;
    open_failed.clear();
    refused.clear();
    open_input();
}

void InputSide::open_input()
{
    if (in_path.empty())
        return;
    int applied = 0;
    if (in_is_evdev) {
        struct stat st;
        if (stat(in_path.c_str(), &st) == 0 && S_ISCHR(st.st_mode)) {
            device = EvdevDevice::open(in_path, true);
            in_fd = device ? device->fd() : -1;
        } else {
            // a stream of input_event records (a pipe): read as it comes
            in_fd = open(in_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
    } else {
        std::string refusal;
        in_fd = open_serial(in_path.c_str(), in_baud.c_str(), &applied, geteuid() == 0 ? &refusal : nullptr);
        if (!refusal.empty()) {
            // it will not become one: the X server configuration is waited for
            refused.say(_("vlx_touchd: not opening %s: it %s; run as root, the driver opens only a serial line\n"),
                        in_path.c_str(), _(refusal.c_str()));
            retrying = false;
            return;
        }
        refused.clear();
    }
    if (in_fd < 0 && following) {
        fprintf(stderr, _("vlx_touchd: cannot open %s: %s; passed over until it is plugged in again\n"),
                in_path.c_str(), errno == ENOTTY ? _("no direct touch device") : strerror(errno));
        return;
    }
    if (in_fd < 0) {
        retrying = true;
        open_failed.say(_("vlx_touchd: cannot open %s: %s; trying again every second\n"), in_path.c_str(),
                        strerror(errno));
        return;
    }
    retrying = false;
    open_failed.clear();
    if (device)
        set_up_device();
    else
        say_reading(applied);
}

// applied: the speed the line runs at, which a UART may choose
void InputSide::say_reading(int applied)
{
    if (in_is_evdev)
        fprintf(stderr, _("vlx_touchd: reading %s\n"), in_path.c_str());
    else if (applied == parse_baud(in_baud.c_str()))
        fprintf(stderr, _("vlx_touchd: reading %s at %s baud, protocol %s\n"), in_path.c_str(), in_baud.c_str(),
                protocol_info(opt_.protocol).name);
    else
        fprintf(stderr,
                _("vlx_touchd: reading %s at %d baud, protocol %s: the line cannot run at the %s baud that %s "
                  "asks for\n"),
                in_path.c_str(), applied, protocol_info(opt_.protocol).name, in_baud.c_str(), opt_.xconfig.c_str());
}

// The line is gone (or about to be replaced): a touch that is down is
// lifted, so that no button stays pressed.
void InputSide::lost_input(const char* why)
{
    if (in_fd < 0)
        return;
    glue_.lift();
    close_input();
    if (why && following) {
        fprintf(stderr, _("vlx_touchd: lost %s: %s\n"), in_path.c_str(), why);
        screens.set_failed(in_path);
        serve_chosen();
    } else if (why) {
        retrying = true;
        open_failed.say(_("vlx_touchd: lost %s: %s; trying again every second\n"), in_path.c_str(), why);
    }
}

// Serves the kernel touch screens that udev shows, from now on. Without
// udevd, the one found in /dev/input now is all there is.
void InputSide::follow_screens()
{
    if (following)
        return;
    if (!watch && !(watch = DeviceWatch::open()))
        fprintf(stderr, _("vlx_touchd: cannot follow the input devices through udev: %s\n"), strerror(errno));
    following = true;
    in_is_evdev = true;
    screens = TouchScreens{};
    std::vector<DeviceWatch::Change> now;
    if (watch)
        for (const TouchScreen& t : watch->present())
            now.push_back({true, t});
    without_udev = !watch || !watch->udev_running();
    if (without_udev) {
        std::vector<std::string> failures;
        const std::string node = find_touch_device(&failures);
        for (const std::string& f : failures)
            fprintf(stderr, _("vlx_touchd: cannot open %s\n"), f.c_str());
        if (!node.empty()) {
            now.push_back({true, TouchScreen{node, "", "", "", false}});
            fprintf(stderr, _("vlx_touchd: udev does not run: a touch screen plugged in later is not seen\n"));
        }
    }
    note_screens(now);
}

// Back to the serial port: the kernel touch screen is let go.
void InputSide::stop_following()
{
    if (!following)
        return;
    if (in_fd >= 0)
        fprintf(stderr, _("vlx_touchd: let go of %s: %s names a serial port\n"), in_path.c_str(), opt_.xconfig.c_str());
    lost_input(nullptr);
    following = false;
    in_is_evdev = false;
    in_path.clear();
    no_screen.clear();
}

void InputSide::read_devices()
{
    std::vector<DeviceWatch::Change> changes = watch->take();
    if (following)
        note_screens(changes);
}

void InputSide::note_screens(const std::vector<DeviceWatch::Change>& changes)
{
    std::vector<TouchScreen> fresh;
    for (const DeviceWatch::Change& c : changes) {
        if (!c.added) {
            screens.remove(c.screen.node);
            if (in_fd >= 0 && c.screen.node == in_path) {
                // before its read fails: the node may be back already
                fprintf(stderr, _("vlx_touchd: %s is gone\n"), in_path.c_str());
                lost_input(nullptr);
            }
            continue;
        }
        if (!screens.find(c.screen.node))
            fresh.push_back(c.screen);
        screens.add(c.screen);  // a failed one is tried again
    }
    serve_chosen();
    for (const TouchScreen& t : fresh) {
        if (in_fd >= 0 && t.node == in_path)
            continue;
        if (!screen_matches(t, opt_.device))
            fprintf(stderr, _("vlx_touchd: touch screen %s left alone: it is not %s\n"), describe_screen(t).c_str(),
                    opt_.device.c_str());
        else if (in_fd >= 0)
            fprintf(stderr, _("vlx_touchd: touch screen %s left alone: this driver serves %s, seen first\n"),
                    describe_screen(t).c_str(), in_path.c_str());
    }
}

// The screen the choice falls on is opened; one that cannot be is
// passed over for the next.
void InputSide::serve_chosen()
{
    for (;;) {
        const std::string serving = in_fd >= 0 ? in_path : "";
        const std::optional<TouchScreen> t = screens.choose(serving, opt_.device);
        if (t && t->node == serving)
            return;
        if (in_fd >= 0) {
            fprintf(stderr, _("vlx_touchd: %s is gone\n"), in_path.c_str());
            lost_input(nullptr);
        }
        if (!t) {
            const char* then =
                without_udev ? _("udev does not run, so one plugged in later is not seen") : _("waiting for one");
            if (!opt_.device.empty())
                no_screen.say(_("vlx_touchd: no touch screen %s among the input devices; %s\n"), opt_.device.c_str(),
                              then);
            else if (opt_.evdev.empty())
                no_screen.say(_("vlx_touchd: no touch screen port and speed in %s, and no touch screen among the "
                                "input devices; %s\n"),
                              opt_.xconfig.c_str(), then);
            else
                no_screen.say(_("vlx_touchd: no touch screen among the input devices; %s\n"), then);
            return;
        }
        in_path = t->node;
        open_input();
        if (in_fd >= 0) {
            no_screen.clear();
            return;
        }
        screens.set_failed(t->node);
    }
}

void InputSide::read_input()
{
    std::vector<RawSample>& samples = samples_;
    samples.clear();
    bool ok = true;
    int err = 0;
    if (device) {
        ok = device->read(evdev, samples);
        err = errno;
    } else if (in_is_evdev) {
        ok = read_events(in_fd, evdev, samples, evdev_partial);
        err = errno;
    } else {
        // One read per wake-up, acted on before the next: a line that
        // never pauses (a flood) costs the memory and the delay of one
        // read, and the loop sees a signal between two reads.
        uint8_t buf[4096];
        ssize_t n = read(in_fd, buf, sizeof buf);
        if (n > 0) {
            decoder.feed(buf, static_cast<size_t>(n), samples);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            ok = false;
            err = n == 0 ? 0 : errno;
        }
    }
    for (const RawSample& s : samples)
        glue_.touch(s, policy ? policy->deliver(s) : Delivery::full);
    if (!ok)
        lost_input(err ? strerror(err) : _("the line hung up"));
    else
        update_grab();
}
