#include "thread.h"

#include "i18n.h"
#include "settings_file_reader.h"
#include "tone.h"

#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// Last: it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace {

// The monitor's own connection and its default screen; no other thread
// touches them. One pair per monitor thread: the benchmark runs the
// watching and the polling monitor side by side in one process.
thread_local Display* display = nullptr;
thread_local int screen_number = 0;

// The monitor thread's sound device, while its loop runs; none means the
// keyboard bell.
thread_local TonePlayer* tone_player = nullptr;

// Whether the pointer is hidden through display (XFixes), and whether the
// server can do that at all.
thread_local bool pointer_hidden = false;
thread_local bool can_hide_pointer = false;

// MainConfigData is written by the monitor only, under this lock; the main
// thread reads it through main_config_snapshot.
std::mutex config_mutex;

int drop_error(Display*, xError*, XExtCodes*, int* ret_code)
{
    *ret_code = 0;
    return 1;  // handled: the process-wide handler never sees it
}

// Time-outs and deadlines use the monotonic clock, which no clock change
// moves. The touch history keeps gettimeofday's time of day, as
// monitor_cycle takes it.
int64_t monotonic_us()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t monotonic_ms()
{
    return monotonic_us() / 1000;
}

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

// Sleeps until the settings file may have changed: inotify on the file and
// on its directory, so that a file that is created, replaced or moved into
// place is seen too.
class FileWatch {
public:
    // enabled false: watch nothing (the caller polls).
    FileWatch(const char* path, bool enabled) : path_(path)
    {
        if (!enabled)
            return;
        auto slash = path_.rfind('/');
        if (slash == std::string::npos) {
            dir_ = ".";
            name_ = path_;
        } else {
            dir_ = slash == 0 ? "/" : path_.substr(0, slash);
            name_ = path_.substr(slash + 1);
        }
        enabled_ = true;
        arm();
    }
    ~FileWatch()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // True while at least one watch is in place, so that a change is seen.
    bool watching() const { return fd_ >= 0 && (dir_wd_ >= 0 || file_wd_ >= 0); }

    // (Re)places both watches. The file's watch follows its inode, so it is
    // moved to whatever file now has the name.
    void arm()
    {
        if (!enabled_)
            return;
        if (fd_ < 0)
            fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);  // may fail for now: no instances left
        if (fd_ < 0)
            return;
        if (dir_wd_ < 0)
            dir_wd_ = inotify_add_watch(fd_, dir_.c_str(),
                                        IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF |
                                            IN_MOVE_SELF | IN_ONLYDIR);
        int wd = inotify_add_watch(fd_, path_.c_str(),
                                   IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF);
        if (file_wd_ >= 0 && wd != file_wd_)
            inotify_rm_watch(fd_, file_wd_);  // the old inode is not ours any more
        file_wd_ = wd;
    }

    // Waits until the file may have changed, at most timeout_ms, or until
    // stop_fd (if >= 0) becomes readable. Events are drained before the
    // caller reads the file, so a write that lands after the drain wakes
    // the next wait. A time-out counts as a replacement: whatever the
    // watch may have missed, the next read opens the name again.
    void wait(int timeout_ms, int stop_fd)
    {
        int64_t deadline = monotonic_ms() + timeout_ms;
        for (;;) {
            int64_t left = deadline - monotonic_ms();
            if (left <= 0)
                break;
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            int n = poll(p, 2, static_cast<int>(left));
            if (n < 0 && errno != EINTR)
                break;
            if (p[1].revents)
                return;
            if (n > 0 && drain())
                return;
        }
        // Time-out: a missing watch may be possible again.
        replaced_ = true;
        if (file_wd_ < 0 || dir_wd_ < 0)
            arm();
    }

    // Sleeps ms, or until stop_fd (if >= 0) becomes readable; changes to
    // the file meanwhile stay queued.
    static void pause(int ms, int stop_fd)
    {
        pollfd p{stop_fd, POLLIN, 0};
        poll(&p, 1, ms);
    }

    // Reads all queued events; true if one of them may concern the file.
    // The monitor drains once more while it holds the file's lock, then
    // reads again: the events of the saves it has read (the write, the
    // cut, the close) are then behind it, and do not wake it a second time.
    bool drain()
    {
        alignas(inotify_event) char buf[4096];
        bool relevant = false;
        bool rearm = false;
        for (;;) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            // a read that left room for another event took all there were
            const bool all = size_t(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf;
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                p += sizeof(inotify_event) + ev->len;
                if (ev->mask & IN_Q_OVERFLOW) {
                    relevant = rearm = true;
                } else if (ev->wd == file_wd_) {
                    relevant = true;
                    if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))
                        rearm = true;
                } else if (ev->wd == dir_wd_) {
                    if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                        if (ev->mask & IN_IGNORED)
                            dir_wd_ = -1;
                        relevant = rearm = true;
                    } else if (ev->len > 0 && name_ == ev->name) {
                        relevant = rearm = true;
                    }
                }
            }
            if (all)
                break;
        }
        if (rearm) {
            replaced_ = true;
            arm();
        }
        return relevant;
    }

    // True once if, since the last call, the name may have come to point at
    // another file (or none): created, replaced, moved, removed.
    bool take_replaced()
    {
        bool r = replaced_;
        replaced_ = false;
        return r;
    }

private:
    std::string path_, dir_, name_;
    bool enabled_ = false;
    bool replaced_ = false;
    int fd_ = -1;
    int dir_wd_ = -1;
    int file_wd_ = -1;
};

void publish(const ConfigData& record)
{
    std::lock_guard<std::mutex> lock(config_mutex);
    MainConfigData = record;
}

// The root window's pointer (xsetroot) shows only where no window sets its
// own; XFixes hides the pointer over every window, for as long as display
// stays open, so a monitor that ends for any reason gives it back.
void follow_hide_pointer(const ConfigData& record)
{
    if (!can_hide_pointer)
        return;
    switch (pointer_change(pointer_hidden, record)) {
    case PointerChange::hide:
        XFixesHideCursor(display, DefaultRootWindow(display));
        pointer_hidden = true;
        break;
    case PointerChange::show:
        XFixesShowCursor(display, DefaultRootWindow(display));
        pointer_hidden = false;
        break;
    case PointerChange::none: return;
    }
    XSync(display, False);
}

bool has_hide_cursor(Display* dpy)
{
    int event_base, error_base, major = 4, minor = 0;
    return XFixesQueryExtension(dpy, &event_base, &error_base) && XFixesQueryVersion(dpy, &major, &minor) &&
           major >= 4;  // HideCursor came with version 4
}

}  // namespace

void ignore_x_errors(Display* dpy)
{
    XExtCodes* codes = XAddExtension(dpy);
    if (codes)
        XESetError(dpy, codes->extension, drop_error);
}

void ring_touch_tone(Display* dpy, int32_t tone, int32_t duration)
{
    XKeyboardControl kc{};
    kc.bell_percent = 100;
    kc.bell_pitch = bell_value(tone);
    kc.bell_duration = bell_value(duration);
    XChangeKeyboardControl(dpy, KBBellPercent | KBBellPitch | KBBellDuration, &kc);
    XBell(dpy, 100);
    // XSync, not just a flush: Xlib lets a connection drop its errors only
    // while it waits for a reply, so a rejected request is dealt with here
    // and never reaches the process-wide handler.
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

void Sound(int32_t tone, int32_t duration)
{
    // the bell wherever there is no sound device, so the tone is never lost
    if (!(tone_player && tone_player->play(tone, duration)))
        ring_touch_tone(display, tone, duration);
}

// Kept for callers outside the loop: the loop passes the record it has
// just read to Sound, so that a tone never mixes the pitch of one load
// with the duration of another.
void SoundTone()
{
    // The monitor is the only writer of MainConfigData, so its own reads
    // need no lock.
    Sound(MainConfigData.Sound_Tone, MainConfigData.Sound_Duration);
}

MonitorStop::MonitorStop() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

MonitorStop::~MonitorStop()
{
    if (fd_ >= 0)
        close(fd_);
}

void MonitorStop::request()
{
    flag_.store(true, std::memory_order_release);
    uint64_t one = 1;
    if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) {
        // the flag alone still ends the loop within a cycle
    }
}

bool load_setting_confirmed(const char* path, ConfigData* data)
{
    SettingsFileReader reader(path);
    return reader.load(data, /*confirm=*/true);
}

void run_monitor(const MonitorOptions& opts, MonitorStop* stop)
{
    TouchHistory history = initial_history();

    display = XOpenDisplay(nullptr);
    if (!display) {
        fputs(_("Failure connecting to X Server"), stdout);
        fflush(stdout);
        exit(1);
    }
    ignore_x_errors(display);
    screen_number = DefaultScreen(display);
    can_hide_pointer = has_hide_cursor(display);
    pointer_hidden = false;
    TonePlayer player;
    tone_player = &player;

    // Fields the file does not hold keep the values loaded before.
    ConfigData record;
    {
        std::lock_guard<std::mutex> lock(config_mutex);
        record = MainConfigData;
    }

    FileWatch watch(opts.settings_path, !opts.poll_only);
    SettingsFileReader reader(opts.settings_path);
    const int stop_fd = stop ? stop->fd() : -1;
    int64_t next_arm = 0;

    int64_t last_sample_us = 0;
    bool streaming = false;

    while (!(stop && stop->requested())) {
        const bool watched = !opts.poll_only && watch.watching();
        // Without a watch nothing says when the name points at another
        // file: open it anew each cycle, as a plain poll does.
        if (!watched || watch.take_replaced())
            reader.reopen();
        // The touch is acted on first, from a read outside the lock: the
        // confirming read guards it against a save under way. The lock and
        // the queued events are dealt with after, off the path of the tone.
        reader.open();
        reader.read(&record, /*confirm=*/true);

        timeval now;
        gettimeofday(&now, nullptr);
        CycleAction act = monitor_cycle(history, record, now);
        if (act.tone)
            Sound(record.Sound_Tone, record.Sound_Duration);
        if (act.replay)
            replay_double_click(display, screen_number, act.x, act.y, act.button);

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

        if (act.sample) {
            int64_t t = monotonic_us();
            streaming = streaming || t - last_sample_us < stream_us;
            last_sample_us = t;
        } else {
            streaming = false;
        }
        const bool dragging = act.sample && history.down_up[2] == 1 && history.down_up[3] == 1;

        if (watched) {
            if (dragging || streaming) {
                FileWatch::pause(dragging ? drag_ms : coalesce_ms, stop_fd);
                if (watch.drain())
                    continue;  // it goes on: read its latest state
                streaming = false;
            }
            // Each touch state wakes the thread; between them it sleeps.
            if (!again)
                watch.wait(opts.safety_wait_ms, stop_fd);
        } else {
            usleep(100);
            // nothing to watch yet: try again now and then
            if (!opts.poll_only && monotonic_ms() >= next_arm) {
                watch.arm();
                next_arm = monotonic_ms() + 1000;
            }
        }
    }

    tone_player = nullptr;
    if (pointer_hidden) {
        XFixesShowCursor(display, DefaultRootWindow(display));
        pointer_hidden = false;
    }
    XCloseDisplay(display);
    display = nullptr;
}

void* main_thread(void* stop)
{
    MonitorOptions opts;
    opts.settings_path = SETTING_FILE;
    run_monitor(opts, static_cast<MonitorStop*>(stop));
    return nullptr;
}

ConfigData main_config_snapshot()
{
    std::lock_guard<std::mutex> lock(config_mutex);
    return MainConfigData;
}
