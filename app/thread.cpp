#include "thread.h"

#include "clock.h"
#include "desktop.h"
#include "file_watch.h"
#include "i18n.h"
#include "settings_file_reader.h"
#include "tone_player.h"
#include "xerror.h"
#include "xinput_touch.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// MainConfigData is written by the monitor only, under this lock; the main
// thread reads it through main_config_snapshot.
std::mutex config_mutex;

// A drag (a touch that moves while it is held) needs no state but its
// last: the driver moves the pointer, and a touch that moved is no tap. So
// while one goes on the monitor reads the file at most once per drag_ms and
// takes the latest state, instead of waking for every one; the lift that
// ends it is heard at most that late. Taps and double taps (touch, lift)
// are read one state at a time, at once.
const int drag_ms = 40;
// Any other states that follow each other this closely are a stream from a
// writer gone wild: read once per coalesce_ms while it lasts.
const int64_t stream_us = 2000;
const int coalesce_ms = 8;

void publish(const ConfigData& record)
{
    std::lock_guard<std::mutex> lock(config_mutex);
    MainConfigData = record;
}

bool has_hide_cursor(Display* dpy)
{
    int event_base, error_base, major = 4, minor = 0;
    return XFixesQueryExtension(dpy, &event_base, &error_base) && XFixesQueryVersion(dpy, &major, &minor) &&
           major >= 4;  // HideCursor came with version 4
}

// Once per process, as the first monitor finds no inotify instance.
void say_poll_once(const FileWatch& watch)
{
    static std::atomic<bool> said{false};
    const int err = watch.instance_error();
    if (err == 0 || said.exchange(true))
        return;
    std::fprintf(stderr, _("vlx_app: no inotify instance left (%s); the settings file is checked every %d ms\n"),
                 std::strerror(err), FileWatch::poll_ms);
}

}  // namespace

void ring_touch_tone(Display* dpy, int32_t tone, int32_t duration)
{
    XKeyboardControl kc{};
    kc.bell_percent = 100;
    kc.bell_pitch = bell_value(tone);
    kc.bell_duration = bell_value(duration);
    XChangeKeyboardControl(dpy, KBBellPercent | KBBellPitch | KBBellDuration, &kc);
    XBell(dpy, 100);
    // XSync, not just a flush: a rejected request is answered here, while
    // its error is sure to be dropped (ignore_x_errors).
    XSync(dpy, False);
}

void replay_double_click(Display* dpy, int screen, int32_t x, int32_t y, int32_t button)
{
    for (int i = 0; i < 2; ++i) {
        XTestFakeMotionEvent(dpy, screen, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, button, True, CurrentTime);
        XTestFakeMotionEvent(dpy, screen, x, y, CurrentTime);
        XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    }
    XSync(dpy, False);  // sent at once; a button the server lacks fails here
}

TouchMonitor::TouchMonitor(const MonitorOptions& opts)
    : opts_(opts), display_(XOpenDisplay(nullptr)), stop_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!display_)
        return;
    ignore_x_errors(display_);
    screen_number_ = DefaultScreen(display_);
    can_hide_pointer_ = has_hide_cursor(display_);
}

TouchMonitor::~TouchMonitor()
{
    if (display_) {
        stop_ignoring_x_errors(display_);
        XCloseDisplay(display_);
    }
    if (stop_fd_ >= 0)
        close(stop_fd_);
}

void TouchMonitor::stop()
{
    stop_requested_.store(true, std::memory_order_release);
    uint64_t one = 1;
    if (stop_fd_ >= 0 && write(stop_fd_, &one, sizeof one) < 0) {
        // the flag alone still ends the loop within a cycle
    }
}

void TouchMonitor::Sound(int32_t tone, int32_t duration)
{
    // the bell wherever there is no sound device, so the tone is never lost
    if (!(tone_player_ && tone_player_->play(tone, duration)))
        SoundTone(tone, duration);
}

void TouchMonitor::SoundTone(int32_t tone, int32_t duration)
{
    ring_touch_tone(display_, tone, duration);
}

// The root window's pointer (xsetroot) shows only where no window sets its
// own; XFixes hides the pointer over every window, for as long as display_
// stays open, so a monitor that ends for any reason gives it back.
void TouchMonitor::follow_hide_pointer(const ConfigData& record)
{
    if (!can_hide_pointer_)
        return;
    switch (pointer_change(pointer_hidden_, record)) {
    case PointerChange::hide:
        XFixesHideCursor(display_, DefaultRootWindow(display_));
        pointer_hidden_ = true;
        break;
    case PointerChange::show:
        XFixesShowCursor(display_, DefaultRootWindow(display_));
        pointer_hidden_ = false;
        break;
    case PointerChange::none: return;
    }
    XSync(display_, False);
}

void TouchMonitor::run()
{
    if (!display_)
        return;
    TouchHistory history = initial_history();
    TonePlayer player(opts_.sound_device);
    tone_player_ = &player;

    // Fields the file does not hold keep the values loaded before.
    ConfigData record;
    {
        std::lock_guard<std::mutex> lock(config_mutex);
        record = MainConfigData;
    }

    FileWatch watch(opts_.settings_path, !opts_.poll_only);
    SettingsFileReader reader(opts_.settings_path);
    say_poll_once(watch);

    int64_t last_sample_us = 0;
    bool streaming = false;

    while (!stop_requested_.load(std::memory_order_acquire)) {
        const bool watched = watch.watching();
        // Without a watch nothing says when the name points at another
        // file: open it anew at each change the status poll finds.
        if (!watched || watch.take_replaced())
            reader.reopen();
        // The touch is acted on first, from a read outside the lock: the
        // confirming read guards it against a save under way. The lock and
        // the queued events are dealt with after, off the path of the tone.
        reader.open();
        reader.read(&record, /*confirm=*/true);

        timeval now;
        gettimeofday(&now, nullptr);
        CycleAction act;
        if (started_.load(std::memory_order_relaxed))
            act = monitor_cycle(history, record, now);
        else
            history = start_history(record, now);  // what the file held before we came
        if (act.tone)
            Sound(record.Sound_Tone, record.Sound_Duration);
        if (act.replay && replay_needed(record, published_touch_device(display_, DRIVER_SELECTION).has_value()))
            replay_double_click(display_, screen_number_, act.x, act.y, act.button);

        // A lock held by a writer is not waited for: that save's own change
        // events (the cut, the close) wake the loop again. With the lock no
        // save is under way: the events so far are all of saves done, and
        // must not wake the loop again; one that landed after the read
        // above is read at once instead.
        bool again = false;
        if (watched && reader.try_hold() && reader.locked()) {
            watch.drain();
            ConfigData latest = record;
            if (watch.take_replaced()) {
                reader.reopen();
                again = true;
            } else if (reader.read(&latest, /*confirm=*/false)) {
                again = std::memcmp(&latest, &record, sizeof latest) != 0;
            }
        }
        reader.release();
        publish(record);
        follow_hide_pointer(record);
        started_.store(true, std::memory_order_release);

        if (act.sample) {
            int64_t t = monotonic_us();
            streaming = streaming || t - last_sample_us < stream_us;
            last_sample_us = t;
        } else {
            streaming = false;
        }
        const bool dragging = act.sample && history.down_up[2] == 1 && history.down_up[3] == 1;

        if (watched && (dragging || streaming)) {
            FileWatch::pause(dragging ? drag_ms : coalesce_ms, stop_fd_);
            if (watch.drain())
                continue;  // it goes on: read its latest state
            streaming = false;
        }
        // Each touch state wakes the thread; between them it sleeps.
        if (!again)
            watch.wait(stop_fd_);
        say_poll_once(watch);
    }

    tone_player_ = nullptr;
    if (pointer_hidden_) {
        XFixesShowCursor(display_, DefaultRootWindow(display_));
        XSync(display_, False);
        pointer_hidden_ = false;
    }
}

void* main_thread(void* monitor)
{
    static_cast<TouchMonitor*>(monitor)->run();
    return nullptr;
}

ConfigData main_config_snapshot()
{
    std::lock_guard<std::mutex> lock(config_mutex);
    return MainConfigData;
}
