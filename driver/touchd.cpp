// vlx_touchd: the touch driver. Reads a serial touch controller (or a
// kernel input device), moves and clicks the pointer through XTest by the
// button emulation, and reports each touch in the settings file.
//
// It sleeps in epoll_wait() on its input, its X connection, inotify (settings
// file and X server configuration), udev's monitor (kernel touch screens
// that come and go) and a signalfd; the only time-outs are the retries,
// each on a clock of its own: the one-second reopen while a serial line or
// a named device is gone, the grab that failed, and the touches' reports
// that the settings file's lock kept out (the pointer never waits for the
// file).

#include "configure.h"
#include "desktop.h"
#include "device_watch.h"
#include "emulation.h"
#include "evdev_device.h"
#include "file_follow_up.h"
#include "grab_policy.h"
#include "i18n.h"
#include "once_message.h"
#include "protocol.h"
#include "retry_timer.h"
#include "root_trust.h"
#include "serial.h"
#include "settings_access.h"
#include "settings_file_updater.h"
#include "wait_set.h"
#include "x_side.h"
#include "xinput_touch.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int RETRY_MS = 1000;
// A touch's report that the settings file's lock kept out is tried again
// this often, and whenever the lock may have been let go.
constexpr int REPORT_RETRY_MS = 50;

const char* const usage_text =
    N_("usage: vlx_touchd [--protocol NAME] [--evdev PATH|auto] [--device ID] [--mode MODE]\n"
       "                  [--jitter N] [--settings PATH] [--xconfig PATH]\n"
       "  --protocol NAME  the serial controller's protocol (default binary5-low):\n"
       "%s"
       "  --evdev PATH     read a kernel input device instead of the serial port;\n"
       "                   auto: the touch screens udev shows, as they come and go\n"
       "                   (without --evdev: the serial port when the X server\n"
       "                   configuration names one, else as auto)\n"
       "  --device ID      serve only the touch screen whose ID_PATH, ID_SERIAL or\n"
       "                   name is ID (or ID_PATH=..., ID_SERIAL=..., NAME=...);\n"
       "                   implies --evdev auto\n"
       "  --mode MODE      for an input device: grab (this driver alone moves and clicks),\n"
       "                   beside (the X server's driver does; touches only go to the\n"
       "                   settings file), auto (default: beside when the X server has\n"
       "                   the device, grab otherwise)\n"
       "  --jitter N       moves below N pixels are not reported (default 4)\n"
       "  --settings PATH  settings file (default /etc/velmorax.conf)\n"
       "  --xconfig PATH   X server configuration with the serial port and speed\n"
       "                   (default /etc/X11/XF86Config-4)\n");

struct Options {
    Protocol protocol = PROTOCOLS[0].protocol;
    std::string evdev;   // empty: serial when configured, else as auto
    std::string device;  // the kernel touch screen to serve ("": the first seen)
    std::string mode = "auto";
    std::string settings = SETTING_FILE;
    std::string xconfig = XCONFIG_FILE;
    int jitter = 4;
};

void print_usage(FILE* f)
{
    std::string list;
    for (const ProtocolInfo& p : PROTOCOLS)
        list += std::string("                     ") + p.name + ": " + _(p.help) + "\n";
    fprintf(f, _(usage_text), list.c_str());
}

[[noreturn]] void usage(const std::string& why)
{
    fprintf(stderr, "vlx_touchd: %s\n", why.c_str());
    print_usage(stderr);
    exit(2);
}

Options parse_options(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            print_usage(stdout);
            exit(0);
        }
        if (a == "--if-configured")
            continue;  // of older session entries: a driver without a touch screen now waits for one
        if (i + 1 >= argc)
            usage(a.rfind("--", 0) == 0 ? text_printf(_("%s needs a value"), a.c_str())
                                        : text_printf(_("unknown argument '%s'"), a.c_str()));
        std::string v = argv[++i];
        if (a == "--protocol") {
            const ProtocolInfo* p = find_protocol(v);
            if (!p)
                usage(text_printf(_("unknown protocol '%s'"), v.c_str()));
            o.protocol = p->protocol;
        } else if (a == "--evdev") {
            o.evdev = v;
        } else if (a == "--device") {
            if (v.empty())
                usage(_("--device needs an ID_PATH, ID_SERIAL or name"));
            o.device = v;
        } else if (a == "--mode") {
            if (v != "grab" && v != "beside" && v != "auto")
                usage(text_printf(_("unknown mode '%s' (grab, beside or auto)"), v.c_str()));
            o.mode = v;
        } else if (a == "--settings") {
            o.settings = v;
        } else if (a == "--xconfig") {
            o.xconfig = v;
        } else if (a == "--jitter") {
            char* end = nullptr;
            long n = strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || n < 0 || n > 1000)
                usage(text_printf(_("bad --jitter '%s'"), v.c_str()));
            o.jitter = static_cast<int>(n);
        } else {
            usage(text_printf(_("unknown option '%s'"), a.c_str()));
        }
    }
    if (!o.device.empty() && o.evdev.empty())
        o.evdev = "auto";
    if (!o.device.empty() && o.evdev != "auto")
        usage(_("--device chooses among the touch screens of --evdev auto, not a path"));
    return o;
}

int64_t monotonic_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The X server configuration names a touch screen: a port and a speed.
bool names_port(const PortValues& p)
{
    return p.port && !p.port->empty() && p.baud && !p.baud->empty();
}

struct Driver {
    Options opt;
    XSide x;
    EmulationContext ctx;
    Emulation emu;

    // input
    int in_fd = -1;
    unsigned in_generation = 0;  // of in_fd: the next one may get the same number
    bool in_is_evdev = false;
    std::string in_path, in_baud;  // what is (to be) open
    bool retrying = false;
    Decoder decoder{Protocol::binary5_low_first};
    EvdevDecoder evdev;
    std::vector<uint8_t> evdev_partial;  // a stream that is no device
    std::vector<RawSample> samples_;     // of one read, kept for its capacity
    std::unique_ptr<EvdevDevice> device;
    std::optional<GrabPolicy> policy;  // with a device
    std::optional<int> x_device;       // the X server's own device for it
    OnceMessage open_failed, degenerate, no_port, long_config, map_failed, grab_failed, no_screen;
    OnceMessage untrusted, refused;  // run as root: an X server configuration or a device it will not take

    // Kernel touch screens as udev shows them: with --evdev auto, or while
    // the X server configuration names no port.
    std::unique_ptr<DeviceWatch> watch;
    TouchScreens screens;
    bool following = false;
    bool without_udev = false;  // what /dev/input has at start is all there is

    // The touch map beside the settings file.
    std::string map_path;
    std::string map_fault;  // the fault last said of it

    std::unique_ptr<FileFollowUp> files;  // the settings file, the X server configuration, the touch map
    int signal_fd = -1;

    void reload_settings()
    {
        read_settings();
        if (files->unwritten())
            files->unwritten()->apply(ctx.settings);  // what the file is about to get
        update_grab();
    }

    // A file that is there but cannot be read leaves the settings as they
    // were last read; before the first read there are none, and touches
    // move nothing (the defaults' limits would put them anywhere) until it
    // can be read, which each touch tries again.
    bool settings_read = false;
    OnceMessage unreadable;
    void read_settings()
    {
        if (load_setting_from(opt.settings.c_str(), &ctx.settings) || errno == ENOENT) {
            if (unreadable.said)
                fprintf(stderr, _("vlx_touchd: read %s; touches move the pointer again\n"), opt.settings.c_str());
            unreadable.clear();
            settings_read = true;
        } else if (!settings_read) {
            const int err = errno;
            const std::string advice = permission_advice(access_facts(opt.settings.c_str(), ""), err);
            unreadable.say(_("vlx_touchd: cannot read %s: %s; touches move nothing until it can be read\n%s"),
                           opt.settings.c_str(), settings_error(err), advice.empty() ? "" : (advice + "\n").c_str());
        }
    }

    void reload_map()
    {
        TouchMapFault fault;
        if (load_touch_map_from(map_path.c_str(), &ctx.map, &fault)) {
            map_failed.clear();
            // a damaged map is said once, until it is mended or damaged elsewhere
            const std::string said = fault.line ? touch_map_fault_text(map_path, fault) : "";
            if (!said.empty() && said != map_fault)
                fprintf(stderr, _("vlx_touchd: %s; touches map by the six calibration fields of %s\n"), said.c_str(),
                        opt.settings.c_str());
            map_fault = said;
        } else if (errno == EBADMSG || errno == ETIMEDOUT) {
            map_failed.say(_("vlx_touchd: cannot read %s: %s; touches map as before\n"), map_path.c_str(),
                           touch_map_error(errno));
        } else {
            map_failed.say(_("vlx_touchd: cannot read %s: %s; touches map by the settings file alone\n"),
                           map_path.c_str(), settings_error(errno));
        }
        x.update_area(ctx);
        x.keeper.apply_all(ctx.map);
    }

    void close_input()
    {
        if (device) {
            device.reset();
            publish_touch_device(x.dpy, DRIVER_SELECTION, std::nullopt);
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
    bool own_next_touch()
    {
        if (ctx.settings.Right_Button_Once == 1)
            return true;
        return ctx.settings.Calibration_Mode == 1 && selection_claimed(x.dpy, CALIBRATION_SELECTION);
    }

    bool grab_pending() { return device && policy && !device->grabbed() && policy->want_grab(own_next_touch()); }

    // Grabs or lets go of the device as the policy wants, between touches
    // only. A grab that fails is tried again at the next lift and every
    // second.
    void update_grab()
    {
        if (!device || !policy || !policy->between_touches())
            return;
        const bool want = policy->want_grab(own_next_touch());
        if (want && !device->grabbed()) {
            std::vector<RawSample> before;
            const bool took = device->grab(evdev, before);
            const int err = errno;
            for (const RawSample& s : before)
                handle(s, policy->deliver(s));
            errno = err;
            if (took) {
                policy->set_grabbed(true);
                if (grab_failed.said)
                    fprintf(stderr, _("vlx_touchd: grabbed %s now\n"), device->path().c_str());
                else if (policy->mode() == InputMode::beside)
                    fprintf(stderr, _("vlx_touchd: grabbed %s for its next touch (%s)\n"), device->path().c_str(),
                            ctx.settings.Right_Button_Once == 1 ? _("the right button") : _("the calibration"));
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
    void set_up_device()
    {
        x_device = find_x_input_device(x.dpy, device->path());
        InputMode mode = InputMode::grab;
        if (opt.mode == "beside" || (opt.mode == "auto" && x_device))
            mode = InputMode::beside;
        const EvdevState st = device->state();
        evdev.seed(st);
        policy.emplace(mode, st.touched);
        const std::string name = device->name();
        if (mode == InputMode::beside) {
            publish_touch_device(x.dpy, DRIVER_SELECTION,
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

    // The serial port and speed from the X server configuration; a change
    // reopens the line.
    void reload_port()
    {
        if (!opt.evdev.empty())
            return;
        // Run as root, the driver takes no port that others could name (a
        // missing file names none: it is looked at again once it is made).
        std::string where;
        const bool look = geteuid() == 0 && access(opt.xconfig.c_str(), F_OK) == 0;
        if (const char* why = look ? config_refusal(opt.xconfig, &where) : nullptr) {
            untrusted.say(_("vlx_touchd: not taking a port from %s: %s %s; run as root, the driver takes it only from "
                            "a file that root alone can change\n"),
                          opt.xconfig.c_str(), where.c_str(), _(why));
            if (following || in_path.empty())
                follow_screens();
            return;
        }
        untrusted.clear();
        // a path of any length (the stable names under /dev/serial/by-id)
        PortValues p;
        bool cut = false;
        const bool read = load_port_values_from(opt.xconfig.c_str(), &p, &cut);
        if (cut)
            long_config.say(_("vlx_touchd: %s is longer than %zu bytes; only its first lines are read\n"),
                            opt.xconfig.c_str(), XCONFIG_READ_MAX);
        else
            long_config.clear();
        if (!read || !names_port(p)) {
            // a line once named stays (the configuration may be half
            // written); before one, a kernel touch screen is served
            if (!following && !in_path.empty()) {
                no_port.say(_("vlx_touchd: no touch screen port and speed in %s; waiting for them\n"),
                            opt.xconfig.c_str());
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

    void open_input()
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
    void say_reading(int applied)
    {
        if (in_is_evdev)
            fprintf(stderr, _("vlx_touchd: reading %s\n"), in_path.c_str());
        else if (applied == parse_baud(in_baud.c_str()))
            fprintf(stderr, _("vlx_touchd: reading %s at %s baud, protocol %s\n"), in_path.c_str(), in_baud.c_str(),
                    protocol_info(opt.protocol).name);
        else
            fprintf(stderr,
                    _("vlx_touchd: reading %s at %d baud, protocol %s: the line cannot run at the %s baud that %s "
                      "asks for\n"),
                    in_path.c_str(), applied, protocol_info(opt.protocol).name, in_baud.c_str(), opt.xconfig.c_str());
    }

    // The line is gone (or about to be replaced): a touch that is down is
    // lifted, so that no button stays pressed.
    void lost_input(const char* why)
    {
        if (in_fd < 0)
            return;
        perform(emu.abort());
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
    void follow_screens()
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
    void stop_following()
    {
        if (!following)
            return;
        if (in_fd >= 0)
            fprintf(stderr, _("vlx_touchd: let go of %s: %s names a serial port\n"), in_path.c_str(),
                    opt.xconfig.c_str());
        lost_input(nullptr);
        following = false;
        in_is_evdev = false;
        in_path.clear();
        no_screen.clear();
    }

    void read_devices()
    {
        std::vector<DeviceWatch::Change> changes = watch->take();
        if (following)
            note_screens(changes);
    }

    void note_screens(const std::vector<DeviceWatch::Change>& changes)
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
            if (!screen_matches(t, opt.device))
                fprintf(stderr, _("vlx_touchd: touch screen %s left alone: it is not %s\n"), describe_screen(t).c_str(),
                        opt.device.c_str());
            else if (in_fd >= 0)
                fprintf(stderr, _("vlx_touchd: touch screen %s left alone: this driver serves %s, seen first\n"),
                        describe_screen(t).c_str(), in_path.c_str());
        }
    }

    // The screen the choice falls on is opened; one that cannot be is
    // passed over for the next.
    void serve_chosen()
    {
        for (;;) {
            const std::string serving = in_fd >= 0 ? in_path : "";
            const std::optional<TouchScreen> t = screens.choose(serving, opt.device);
            if (t && t->node == serving)
                return;
            if (in_fd >= 0) {
                fprintf(stderr, _("vlx_touchd: %s is gone\n"), in_path.c_str());
                lost_input(nullptr);
            }
            if (!t) {
                const char* then =
                    without_udev ? _("udev does not run, so one plugged in later is not seen") : _("waiting for one");
                if (!opt.device.empty())
                    no_screen.say(_("vlx_touchd: no touch screen %s among the input devices; %s\n"), opt.device.c_str(),
                                  then);
                else if (opt.evdev.empty())
                    no_screen.say(_("vlx_touchd: no touch screen port and speed in %s, and no touch screen among the "
                                    "input devices; %s\n"),
                                  opt.xconfig.c_str(), then);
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

    void read_input()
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
            handle(s, policy ? policy->deliver(s) : Delivery::full);
        if (!ok)
            lost_input(err ? strerror(err) : _("the line hung up"));
        else
            update_grab();
    }

    void handle(const RawSample& s, Delivery delivery)
    {
        if (!settings_read && (read_settings(), !settings_read))
            return;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        ctx.now_ms = int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        if (s.touched && !emu.touched()) {
            x.refresh_area_if_old(ctx);
            // Calibration mode counts only while a calibration is alive;
            // a 1 left by one that died, or kept by another client that
            // owns its selection, is put back to 0.
            ctx.calibration_live = false;
            if (ctx.settings.Calibration_Mode == 1) {
                ctx.calibration_live = selection_claimed(x.dpy, CALIBRATION_SELECTION);
                if (!ctx.calibration_live && reset_stale_calibration_at(x.dpy, opt.settings.c_str())) {
                    fprintf(stderr, _("vlx_touchd: no calibration is running; calibration mode switched off\n"));
                    reload_settings();
                }
            }
        }
        if (!policy) {
            perform(emu.feed(s, ctx));
            return;
        }
        EmulationContext c = ctx;
        // beside libinput, positions are where libinput puts the pointer
        const bool beside = policy->mode() == InputMode::beside;
        if (beside && s.touched && !emu.touched() && x_device)
            libinput = get_libinput_matrix(x.dpy, *x_device);
        if (beside && libinput)
            c.libinput = LibinputMapping{*libinput, device->x_range(), device->y_range(), x.width, x.height};
        // a calibration's touch always needs its release at (0, 0)
        const bool file_only = delivery == Delivery::file_only && !ctx.calibration_live;
        if (file_only) {
            c.settings.Right_Button_Once = 0;  // stays armed for a touch of this driver's
        } else if (beside && c.settings.Button_Emulation != CLICK_ON_TOUCH) {
            c.settings.Button_Emulation = CLICK_ON_RELEASE;  // the touch this driver took must click
        }
        perform(emu.feed(s, c), file_only);
    }

    std::optional<CalibrationMatrix> libinput;  // the device's, as read at the touch's start

    // Carries out the actions; with file_only, the file writes alone.
    void perform(const std::vector<Action>& actions, bool file_only = false)
    {
        if (actions.empty())
            return;
        // The pointer moves as soon as it can: what is queued for the X
        // server goes out before the file is written, and at the end; the
        // calibration must find the file written before the release
        // reaches it, which this order keeps.
        bool unflushed = false;
        for (const Action& a : actions) {
            if (file_only && a.kind != Action::write)
                continue;
            switch (a.kind) {
            case Action::write: {
                if (unflushed)
                    XFlush(x.dpy);
                unflushed = false;
                files->write(a.update, ctx.settings);
                break;
            }
            case Action::motion:
            case Action::press:
            case Action::release:
                x.fake(a);
                unflushed = true;
                break;
            case Action::warn_degenerate:
                degenerate.say(_("vlx_touchd: the calibration has equal limits (X %d..%d, Y %d..%d); "
                                 "touches do not move the pointer until it is calibrated again\n"),
                               ctx.settings.MinimumX, ctx.settings.MaximumX, ctx.settings.MinimumY,
                               ctx.settings.MaximumY);
                break;
            }
        }
        if (unflushed)
            XFlush(x.dpy);
        if (mapping_usable(ctx.settings, ctx.map))
            degenerate.clear();
    }

    void act_on(const FileEvents& e)
    {
        if (e.settings_replaced)
            files->follow_replaced();
        if (e.settings || e.settings_replaced)
            reload_settings();
        if (e.map)
            reload_map();
        if (e.xconfig)
            reload_port();
        // another's write or close: the lock may be free
        if (e.settings || e.settings_replaced || e.settings_closed)
            files->retry(ctx.settings);
    }

    // A touch that is down is lifted before the driver goes; what the lock
    // kept out is written then, waiting for it as any update does (the
    // pointer is given back first).
    void finish()
    {
        perform(emu.abort());
        files->retry(ctx.settings, SettingsFileUpdater::LOCK_WAIT_US);
    }

    // The X server is gone: no pointer to release, but the file still
    // learns of the lift.
    void finish_without_x()
    {
        for (const Action& a : emu.abort())
            if (a.kind == Action::write)
                files->keep(a.update);
        files->retry(ctx.settings, SettingsFileUpdater::LOCK_WAIT_US);
    }
};

Driver* the_driver = nullptr;

int on_x_io_error(Display*)
{
    if (the_driver)
        the_driver->finish_without_x();
    fprintf(stderr, _("vlx_touchd: lost the connection to the X server; ending\n"));
    fflush(stderr);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    find_app_path(argc > 0 ? argv[0] : "");
    bind_translations(App_Path);
    Driver d;
    d.opt = parse_options(argc, argv);
    d.decoder = Decoder(d.opt.protocol);
    d.ctx.jitter = d.opt.jitter;
    d.map_path = touch_map_path(d.opt.settings);
    d.files = std::make_unique<FileFollowUp>(d.opt.settings, d.opt.xconfig, d.map_path);

    // Signals arrive through the wait below, never in the middle of a write.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGHUP);
    // Blocked without a signalfd, SIGTERM would never be seen: no start then.
    d.signal_fd = signalfd(-1, &sigs, SFD_NONBLOCK | SFD_CLOEXEC);
    if (d.signal_fd < 0 || sigprocmask(SIG_BLOCK, &sigs, nullptr) != 0) {
        fprintf(stderr, _("vlx_touchd: cannot take signals through a signalfd: %s\n"), strerror(errno));
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);

    const XSide::Opened opened = d.x.open(DRIVER_SELECTION);
    if (opened != XSide::Opened::yes)
        return opened == XSide::Opened::running ? 0 : 1;
    the_driver = &d;
    XSetIOErrorHandler(on_x_io_error);
    d.x.start();
    d.files->watch(d.opt.evdev.empty());
    d.reload_settings();
    d.reload_map();
    if (d.opt.evdev == "auto") {
        d.follow_screens();
    } else if (!d.opt.evdev.empty()) {
        d.in_is_evdev = true;
        d.in_path = d.opt.evdev;
        d.open_input();
    } else {
        d.reload_port();
    }

    WaitSet waits;
    if (!waits.ok()) {
        fprintf(stderr, _("vlx_touchd: epoll: %s\n"), strerror(errno));
        d.finish();
        return 1;
    }
    if (!waits.set(WaitSet::signals, d.signal_fd) || !waits.set(WaitSet::files, d.files->fd()) ||
        !waits.set(WaitSet::x, ConnectionNumber(d.x.dpy))) {
        d.finish();
        return 1;
    }
    RetryTimer reopen_retry(RETRY_MS), grab_retry(RETRY_MS), report_retry(REPORT_RETRY_MS);
    for (;;) {
        // what a write's settling left for the loop
        bool flush = false;
        while (d.files->deferred_any()) {
            d.act_on(d.files->take_deferred());
            flush = true;
        }
        // events Xlib has taken in during a request of ours
        if (XQLength(d.x.dpy) > 0) {
            d.x.read(d.ctx);
            flush = true;
        }
        // A touch's actions flush themselves; what else went to the X server
        // (a device's publication) goes out before the driver sleeps.
        // The retries that are due, whatever woke the loop: events less
        // than a period apart must not put them off.
        const int64_t now = monotonic_ms();
        if (reopen_retry.due(d.in_fd < 0 && d.retrying, now)) {
            d.open_input();
            flush = true;
        }
        if (grab_retry.due(d.grab_pending(), now)) {
            d.update_grab();
            flush = true;
        }
        if (report_retry.due(d.files->unwritten().has_value(), now))
            d.files->retry(d.ctx.settings);
        if (flush)
            XFlush(d.x.dpy);
        waits.set(WaitSet::input, d.in_fd, d.in_generation);
        waits.set(WaitSet::devices, d.watch ? d.watch->fd() : -1);
        uint32_t ready[WaitSet::slots];
        const int timeout = earlier_timeout(earlier_timeout(reopen_retry.timeout_ms(now), grab_retry.timeout_ms(now)),
                                            report_retry.timeout_ms(now));
        int n = waits.wait(ready, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fprintf(stderr, _("vlx_touchd: epoll_wait: %s\n"), strerror(errno));
            d.finish();
            return 1;
        }
        if (n == 0)
            continue;
        if (ready[WaitSet::signals] & EPOLLIN) {
            signalfd_siginfo si;
            if (read(d.signal_fd, &si, sizeof si) == sizeof si) {
                d.finish();
                XSync(d.x.dpy, False);
                return 0;
            }
        }
        // settings first: a calibration that just began, a one-shot right
        // button just armed, count for the touch that follows
        const unsigned generation = d.in_generation;
        if (ready[WaitSet::files] & EPOLLIN)
            d.act_on(d.files->take());
        if (ready[WaitSet::x])
            d.x.read(d.ctx);
        if (d.in_fd >= 0 && ready[WaitSet::input])
            d.read_input();
        if (ready[WaitSet::devices])
            d.read_devices();
        if ((ready[WaitSet::files] | ready[WaitSet::x]) || generation != d.in_generation)
            XFlush(d.x.dpy);
    }
}
