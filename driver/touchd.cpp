// vlx_touchd: the touch driver. Reads a serial touch controller (or a
// kernel input device), moves and clicks the pointer through XTest by the
// button emulation, and reports each touch in the settings file.
//
// This file holds its options, its outline (main) and the glue between its
// rooms: the input side (input_side.h), the X side (x_side.h), the file
// follow-up (file_follow_up.h) and the wait set (wait_set.h). It sleeps in
// epoll_wait() on its input, its X connection, inotify (settings file and X
// server configuration), udev's monitor (kernel touch screens that come and
// go) and a signalfd; the only time-outs are the retries, each on a clock of
// its own: the one-second reopen while a serial line or a named device is
// gone, the grab that failed, and the touches' reports that the settings
// file's lock kept out (the pointer never waits for the file).

#include "app_dir.h"
#include "configure.h"
#include "desktop.h"
#include "emulation.h"
#include "file_follow_up.h"
#include "i18n.h"
#include "input_side.h"
#include "once_message.h"
#include "options.h"
#include "protocol.h"
#include "retry_timer.h"
#include "settings_access.h"
#include "settings_file.h"
#include "settings_file_updater.h"
#include "wait_set.h"
#include "x_side.h"
#include "xinput_touch.h"

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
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

struct Driver final : InputSide::Glue {
    explicit Driver(Options o)
        : opt(std::move(o)), map_path(touch_map_path(opt.settings)), files(opt.settings, opt.xconfig, map_path),
          in(opt, x, ctx.settings, *this)
    {
        ctx.jitter = opt.jitter;
    }

    Options opt;
    XSide x;
    EmulationContext ctx;
    Emulation emu;
    OnceMessage degenerate, map_failed;

    // The touch map beside the settings file.
    std::string map_path;
    std::string map_fault;  // the fault last said of it

    FileFollowUp files;  // the settings file, the X server configuration, the touch map
    InputSide in;
    int signal_fd = -1;

    void touch(const RawSample& s, Delivery delivery) override { handle(s, delivery); }
    void lift() override { perform(emu.abort()); }

    void reload_settings()
    {
        read_settings();
        if (files.unwritten())
            files.unwritten()->apply(ctx.settings);  // what the file is about to get
        in.update_grab();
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
        if (!in.policy) {
            perform(emu.feed(s, ctx));
            return;
        }
        EmulationContext c = ctx;
        // beside libinput, positions are where libinput puts the pointer
        const bool beside = in.policy->mode() == InputMode::beside;
        if (beside && s.touched && !emu.touched() && in.x_device)
            libinput = get_libinput_matrix(x.dpy, *in.x_device);
        if (beside && libinput)
            c.libinput = LibinputMapping{*libinput, in.device->x_range(), in.device->y_range(), x.width, x.height};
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
                files.write(a.update, ctx.settings);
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
            files.follow_replaced();
        if (e.settings || e.settings_replaced)
            reload_settings();
        if (e.map)
            reload_map();
        if (e.xconfig)
            in.reload_port();
        // another's write or close: the lock may be free
        if (e.settings || e.settings_replaced || e.settings_closed)
            files.retry(ctx.settings);
    }

    // Follows the X server, the files and the input from now on.
    void start()
    {
        x.start();
        files.watch(opt.evdev.empty());
        reload_settings();
        reload_map();
        in.start();
    }

    // Sleeps until something is ready or a retry is due, and acts on it,
    // until a signal ends the driver; returns the exit status.
    int run()
    {
        WaitSet waits;
        if (!waits.ok()) {
            fprintf(stderr, _("vlx_touchd: epoll: %s\n"), strerror(errno));
            finish();
            return 1;
        }
        if (!waits.set(WaitSet::signals, signal_fd) || !waits.set(WaitSet::files, files.fd()) ||
            !waits.set(WaitSet::x, ConnectionNumber(x.dpy))) {
            finish();
            return 1;
        }
        for (;;) {
            const int64_t now = catch_up();
            waits.set(WaitSet::input, in.in_fd, in.in_generation);
            waits.set(WaitSet::devices, in.watch ? in.watch->fd() : -1);
            uint32_t ready[WaitSet::slots];
            const int timeout =
                earlier_timeout(earlier_timeout(reopen_retry.timeout_ms(now), grab_retry.timeout_ms(now)),
                                report_retry.timeout_ms(now));
            int n = waits.wait(ready, timeout);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fprintf(stderr, _("vlx_touchd: epoll_wait: %s\n"), strerror(errno));
                finish();
                return 1;
            }
            if (n == 0)
                continue;
            if (signalled(ready)) {
                finish();
                XSync(x.dpy, False);
                return 0;
            }
            act_on_ready(ready);
        }
    }

    RetryTimer reopen_retry{RETRY_MS}, grab_retry{RETRY_MS}, report_retry{REPORT_RETRY_MS};

    // What is pending before the driver sleeps: what a write's settling
    // left, the events Xlib has taken in, the retries that are due. Returns
    // the time the retries were looked at.
    int64_t catch_up()
    {
        bool flush = false;
        while (files.deferred_any()) {
            act_on(files.take_deferred());
            flush = true;
        }
        // events Xlib has taken in during a request of ours
        if (XQLength(x.dpy) > 0) {
            x.read(ctx);
            flush = true;
        }
        // A touch's actions flush themselves; what else went to the X server
        // (a device's publication) goes out before the driver sleeps.
        // The retries that are due, whatever woke the loop: events less
        // than a period apart must not put them off.
        const int64_t now = monotonic_ms();
        if (reopen_retry.due(in.reopen_due(), now)) {
            in.open_input();
            flush = true;
        }
        if (grab_retry.due(in.grab_pending(), now)) {
            in.update_grab();
            flush = true;
        }
        if (report_retry.due(files.unwritten().has_value(), now))
            files.retry(ctx.settings);
        if (flush)
            XFlush(x.dpy);
        return now;
    }

    // True when a signal ends the driver.
    bool signalled(const uint32_t (&ready)[WaitSet::slots])
    {
        if (!(ready[WaitSet::signals] & EPOLLIN))
            return false;
        signalfd_siginfo si;
        return read(signal_fd, &si, sizeof si) == sizeof si;
    }

    void act_on_ready(const uint32_t (&ready)[WaitSet::slots])
    {
        // settings first: a calibration that just began, a one-shot right
        // button just armed, count for the touch that follows
        const unsigned generation = in.in_generation;
        if (ready[WaitSet::files] & EPOLLIN)
            act_on(files.take());
        if (ready[WaitSet::x])
            x.read(ctx);
        if (in.in_fd >= 0 && ready[WaitSet::input])
            in.read_input();
        if (ready[WaitSet::devices])
            in.read_devices();
        if ((ready[WaitSet::files] | ready[WaitSet::x]) || generation != in.in_generation)
            XFlush(x.dpy);
    }

    // A touch that is down is lifted before the driver goes; what the lock
    // kept out is written then, waiting for it as any update does (the
    // pointer is given back first).
    void finish()
    {
        perform(emu.abort());
        files.retry(ctx.settings, SettingsFileUpdater::LOCK_WAIT_US);
    }

    // The X server is gone: no pointer to release, but the file still
    // learns of the lift.
    void finish_without_x()
    {
        for (const Action& a : emu.abort())
            if (a.kind == Action::write)
                files.keep(a.update);
        files.retry(ctx.settings, SettingsFileUpdater::LOCK_WAIT_US);
    }
};

Driver* the_driver = nullptr;

// Signals arrive through the wait set, never in the middle of a write.
// Returns the signalfd, or -1 (said on standard error): blocked without
// one, SIGTERM would never be seen, so the driver does not start then.
int take_signals()
{
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGTERM);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGHUP);
    const int fd = signalfd(-1, &sigs, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0 || sigprocmask(SIG_BLOCK, &sigs, nullptr) != 0) {
        fprintf(stderr, _("vlx_touchd: cannot take signals through a signalfd: %s\n"), strerror(errno));
        return -1;
    }
    signal(SIGPIPE, SIG_IGN);
    return fd;
}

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
    Driver d(parse_options(argc, argv));
    d.signal_fd = take_signals();
    if (d.signal_fd < 0)
        return 1;
    const XSide::Opened opened = d.x.open(DRIVER_SELECTION);
    if (opened != XSide::Opened::yes)
        return opened == XSide::Opened::running ? 0 : 1;
    the_driver = &d;
    XSetIOErrorHandler(on_x_io_error);
    d.start();
    return d.run();
}
