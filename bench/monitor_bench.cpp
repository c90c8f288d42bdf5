// monitor_bench: the touch monitor against the plain polling loop it
// replaces (load with fscanf, sleep 100 us, forever), side by side in one
// run on one X server:
//   - CPU time per second of the loop's thread while nothing happens;
//   - latency from a completed write of a touch state to the bell notify
//     and to the replayed click's first press reaching the server.
// The two run at the same time, each on a file of its own, and the events
// alternate between them, so that a busy moment of the machine falls on
// both alike. Prints the figures and whether the targets hold: idle CPU at
// most 1/100 of the polling loop's, latency no worse at p50 and p99.
//
// usage: monitor_bench [--idle-seconds S] [--events N] [--fallback] [--check]
//   --fallback  also measure the monitor's 100 us poll (nothing to watch)
//   --check  exit 1 when a target is missed (default: always 0)
// Needs DISPLAY with XKB, XTEST and RECORD. Uses a settings file in a
// temporary directory; the fixed path is not touched.

#include "configure.h"
#include "monitor_logic.h"
#include "thread.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <pthread.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleep_ms(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

int64_t thread_cpu_ns(pthread_t t)
{
    clockid_t cid;
    if (pthread_getcpuclockid(t, &cid) != 0)
        return 0;
    timespec ts;
    clock_gettime(cid, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---- the loop being replaced ------------------------------------------------

void fscanf_load(const char* path, ConfigData* data)
{
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    int32_t* field = &data->MaximumX;
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i)
        if (fscanf(f, "%d", &field[i]) != 1) {
            // as the original: a failed conversion stops every later one
        }
    fclose(f);
}

void polling_loop(const char* path, const std::atomic<bool>* stop)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    ignore_x_errors(dpy);
    int screen = DefaultScreen(dpy);
    TouchHistory history = initial_history();
    ConfigData record = DefaultConfigData;
    while (!stop->load(std::memory_order_relaxed)) {
        fscanf_load(path, &record);
        timeval now;
        gettimeofday(&now, nullptr);
        CycleAction act = monitor_cycle(history, record, now);
        if (act.tone)
            ring_touch_tone(dpy, record.Sound_Tone, record.Sound_Duration);
        if (act.replay)
            replay_double_click(dpy, screen, act.x, act.y, act.button);
        usleep(100);
    }
    XCloseDisplay(dpy);
}

// ---- a loop under test ------------------------------------------------------

struct Loop {
    const char* name;
    std::function<void()> start;
    std::function<void()> stop;
    std::function<pthread_t()> thread;
};

// ---- observers --------------------------------------------------------------

class Observer {
public:
    bool open()
    {
        bells_ = XOpenDisplay(nullptr);
        ctrl_ = XOpenDisplay(nullptr);
        data_ = XOpenDisplay(nullptr);
        if (!bells_ || !ctrl_ || !data_)
            return fail("cannot open the display");
        int op, err, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(bells_, &op, &xkb_event_, &err, &major, &minor))
            return fail("no XKB");
        XkbSelectEvents(bells_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        XSync(bells_, False);
        if (!XRecordQueryVersion(ctrl_, &major, &minor))
            return fail("no RECORD");
        XRecordRange* range = XRecordAllocRange();
        range->device_events.first = ButtonPress;
        range->device_events.last = ButtonRelease;
        XRecordClientSpec clients = XRecordAllClients;
        ctx_ = XRecordCreateContext(ctrl_, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(ctrl_, False);
        if (!ctx_ || !XRecordEnableContextAsync(data_, ctx_, on_data, reinterpret_cast<XPointer>(this)))
            return fail("cannot record");
        int64_t deadline = now_ns() + 5000000000LL;
        while (!started_ && now_ns() < deadline)
            pump_record(10);
        return started_ || fail("recording did not start");
    }

    ~Observer()
    {
        if (ctx_) {
            XRecordDisableContext(ctrl_, ctx_);
            XRecordFreeContext(ctrl_, ctx_);
            XSync(ctrl_, False);
        }
        for (Display* d : {bells_, ctrl_, data_})
            if (d)
                XCloseDisplay(d);
    }

    // Time at which the next bell notify arrived, or -1 after timeout_ms.
    int64_t next_bell(int timeout_ms)
    {
        int64_t deadline = now_ns() + timeout_ms * 1000000LL;
        for (;;) {
            while (XPending(bells_)) {
                XEvent ev;
                XNextEvent(bells_, &ev);
                if (ev.type == xkb_event_ &&
                    reinterpret_cast<XkbAnyEvent*>(&ev)->xkb_type == XkbBellNotify)
                    return now_ns();
            }
            int64_t left = (deadline - now_ns()) / 1000000;
            if (left <= 0)
                return -1;
            pollfd p{ConnectionNumber(bells_), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        }
    }

    // Time of arrival of the next button press, or -1 after timeout_ms.
    int64_t next_press(int timeout_ms)
    {
        int64_t deadline = now_ns() + timeout_ms * 1000000LL;
        while (press_times_.empty()) {
            int64_t left = (deadline - now_ns()) / 1000000;
            if (left <= 0)
                return -1;
            pump_record(static_cast<int>(left));
        }
        int64_t t = press_times_.front();
        press_times_.erase(press_times_.begin());
        return t;
    }

    // Waits for the rest of a replay (n more button events) and forgets them.
    void drain_buttons(size_t n, int timeout_ms)
    {
        int64_t deadline = now_ns() + timeout_ms * 1000000LL;
        while (buttons_seen_ < n && now_ns() < deadline)
            pump_record(5);
        buttons_seen_ = 0;
        press_times_.clear();
    }

    void drain_bells()
    {
        XSync(bells_, False);
        while (XPending(bells_)) {
            XEvent ev;
            XNextEvent(bells_, &ev);
        }
    }

private:
    bool fail(const char* why)
    {
        fprintf(stderr, "monitor_bench: %s\n", why);
        return false;
    }

    void pump_record(int timeout_ms)
    {
        XRecordProcessReplies(data_);
        if (!started_ || press_times_.empty()) {
            pollfd p{ConnectionNumber(data_), POLLIN, 0};
            if (poll(&p, 1, timeout_ms) > 0)
                XRecordProcessReplies(data_);
        }
    }

    static void on_data(XPointer self, XRecordInterceptData* d)
    {
        auto* o = reinterpret_cast<Observer*>(self);
        if (d->category == XRecordStartOfData) {
            o->started_ = true;
        } else if (d->category == XRecordFromServer) {
            int type = reinterpret_cast<const xEvent*>(d->data)->u.u.type & 0x7f;
            ++o->buttons_seen_;
            if (type == ButtonPress)
                o->press_times_.push_back(now_ns());
        }
        XRecordFreeData(d);
    }

    Display* bells_ = nullptr;
    Display* ctrl_ = nullptr;
    Display* data_ = nullptr;
    int xkb_event_ = 0;
    XRecordContext ctx_ = 0;
    bool started_ = false;
    size_t buttons_seen_ = 0;
    std::vector<int64_t> press_times_;
};

// ---- measuring --------------------------------------------------------------

struct Figures {
    double idle_cpu_ms_per_s = 0;
    std::vector<double> tone_us, click_us;
    int tone_missed = 0, click_missed = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(std::ceil(p * v.size()));
    return v[std::min(v.size() - 1, k == 0 ? 0 : k - 1)];
}

// Writes a touch state; returns the time the write was complete.
int64_t write_state(const std::string& path, ConfigData d, int32_t x, int32_t y, int32_t down_up)
{
    d.x = x;
    d.y = y;
    d.down_up = down_up;
    d.button = 1;
    if (!save_setting_to(path.c_str(), d)) {
        perror("monitor_bench: cannot write the settings file");
        exit(1);
    }
    return now_ns();
}

struct Subject {
    Loop* loop;
    std::string path;
    Figures fig;
};

const int pace_ms = 10;  // between the states of one gesture

void tone_event(Subject& s, Observer& obs, int k)
{
    ConfigData tone = DefaultConfigData;
    tone.Sound = 1;
    tone.Sound_Tone = 1000;
    tone.Sound_Duration = 10;
    // points far apart: every state is a change, no two taps pair
    int32_t x = 10 + (k * 97) % 900, y = 10 + (k * 71) % 700;
    write_state(s.path, tone, x, y, 1);
    sleep_ms(pace_ms);
    int64_t written = write_state(s.path, tone, x, y, 0);
    int64_t rang = obs.next_bell(1000);
    if (rang < 0)
        ++s.fig.tone_missed;
    else
        s.fig.tone_us.push_back((rang - written) / 1000.0);
}

void click_event(Subject& s, Observer& obs, int k)
{
    ConfigData base = DefaultConfigData;
    int32_t x = 20 + (k * 11) % 900, y = 20 + (k * 17) % 700;
    obs.drain_buttons(0, 0);
    for (int down_up : {1, 0, 1}) {
        write_state(s.path, base, x, y, down_up);
        sleep_ms(pace_ms);
    }
    int64_t written = write_state(s.path, base, x, y, 0);
    int64_t pressed = obs.next_press(1000);
    if (pressed < 0) {
        ++s.fig.click_missed;
    } else {
        s.fig.click_us.push_back((pressed - written) / 1000.0);
        obs.drain_buttons(4, 1000);
    }
}

// Runs the loops side by side, each on a file of its own: first idle, then
// events that alternate between them, so that a busy moment of the machine
// falls on all alike.
void run_pass(std::vector<Subject*> subjects, Observer& obs, double idle_s, int events)
{
    for (Subject* s : subjects) {
        write_state(s->path, DefaultConfigData, 0, 0, 0);
        s->loop->start();
    }
    sleep_ms(300);  // settled: displays open, first cycles done
    std::vector<int64_t> cpu0;
    for (Subject* s : subjects)
        cpu0.push_back(thread_cpu_ns(s->loop->thread()));
    int64_t wall0 = now_ns();
    sleep_ms(static_cast<int>(idle_s * 1000));
    int64_t wall = now_ns() - wall0;
    for (size_t i = 0; i < subjects.size(); ++i)
        subjects[i]->fig.idle_cpu_ms_per_s =
            (thread_cpu_ns(subjects[i]->loop->thread()) - cpu0[i]) / 1e6 / (wall / 1e9);

    obs.drain_bells();
    size_t n = subjects.size();
    for (int k = 0; k < events; ++k)
        for (size_t j = 0; j < n; ++j)
            tone_event(*subjects[(k + j) % n], obs, k);
    for (int k = 0; k < events; ++k)
        for (size_t j = 0; j < n; ++j)
            click_event(*subjects[(k + j) % n], obs, k);
    for (Subject* s : subjects)
        s->loop->stop();
}

}  // namespace

int main(int argc, char** argv)
{
    double idle_s = 5;
    int events = 500;
    bool check = false;
    bool fallback = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--idle-seconds" && i + 1 < argc) {
            idle_s = atof(argv[++i]);
        } else if (a == "--events" && i + 1 < argc) {
            events = atoi(argv[++i]);
        } else if (a == "--fallback") {
            fallback = true;
        } else if (a == "--check") {
            check = true;
        } else {
            fprintf(stderr, "usage: monitor_bench [--idle-seconds S] [--events N] [--fallback] [--check]\n");
            return 2;
        }
    }
    if (idle_s < 5 || events < 200)
        fprintf(stderr, "monitor_bench: note: below 5 s idle or 200 events the figures are rough\n");

    char tmpl[] = "/tmp/vlx-bench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("monitor_bench: mkdtemp");
        return 1;
    }
    std::string dir = tmpl;
    const std::string poll_path = dir + "/a/velmorax.conf";
    const std::string monitor_path = dir + "/b/velmorax.conf";

    Observer obs;
    if (!obs.open())
        return 1;

    std::atomic<bool> poll_stop{false};
    std::thread poll_thread;
    Loop polling{"polling loop",
                 [&] {
                     poll_stop = false;
                     poll_thread = std::thread(polling_loop, poll_path.c_str(), &poll_stop);
                 },
                 [&] {
                     poll_stop = true;
                     poll_thread.join();
                 },
                 [&] { return poll_thread.native_handle(); }};

    MonitorOptions opts;
    opts.settings_path = monitor_path.c_str();
    MonitorStop* stop = nullptr;
    std::thread monitor_thread;
    Loop monitor{"monitor",
                 [&] {
                     stop = new MonitorStop;
                     monitor_thread = std::thread([&] { run_monitor(opts, stop); });
                 },
                 [&] {
                     stop->request();
                     monitor_thread.join();
                     delete stop;
                 },
                 [&] { return monitor_thread.native_handle(); }};

    printf("monitor benchmark: %.1f s idle, %d events of each kind per loop\n", idle_s, events);
    fflush(stdout);
    Subject p{&polling, poll_path, {}};
    Subject m{&monitor, monitor_path, {}};
    Subject fb_subject{&monitor, monitor_path, {}};
    std::filesystem::create_directories(dir + "/a");
    std::filesystem::create_directories(dir + "/b");
    run_pass({&p, &m}, obs, idle_s, events);
    if (fallback) {
        opts.poll_only = true;
        run_pass({&fb_subject}, obs, idle_s, events);
    }
    Figures& f = fb_subject.fig;
    std::filesystem::remove_all(dir);

    struct Row {
        const char* what;
        double poll, mon, fb;
        bool target;  // the monitor must not be worse here
    };
    auto lat = [](const Figures& x, bool tone, double q) { return percentile(tone ? x.tone_us : x.click_us, q); };
    const Row rows[] = {
        {"idle CPU, ms per s", p.fig.idle_cpu_ms_per_s, m.fig.idle_cpu_ms_per_s, f.idle_cpu_ms_per_s, false},
        {"write -> bell, p50 us", lat(p.fig, true, .5), lat(m.fig, true, .5), lat(f, true, .5), true},
        {"write -> bell, p90 us", lat(p.fig, true, .9), lat(m.fig, true, .9), lat(f, true, .9), false},
        {"write -> bell, p99 us", lat(p.fig, true, .99), lat(m.fig, true, .99), lat(f, true, .99), true},
        {"write -> click, p50 us", lat(p.fig, false, .5), lat(m.fig, false, .5), lat(f, false, .5), true},
        {"write -> click, p90 us", lat(p.fig, false, .9), lat(m.fig, false, .9), lat(f, false, .9), false},
        {"write -> click, p99 us", lat(p.fig, false, .99), lat(m.fig, false, .99), lat(f, false, .99), true},
    };
    printf("%-24s %14s %14s%s\n", "", polling.name, monitor.name, fallback ? "   monitor, polling" : "");
    for (const Row& r : rows) {
        printf("%-24s %14.3f %14.3f", r.what, r.poll, r.mon);
        if (fallback)
            printf(" %18.3f", r.fb);
        printf("\n");
    }
    printf("%-24s %7d + %-6d %7d + %-6d", "missed (tone + click)", p.fig.tone_missed, p.fig.click_missed, m.fig.tone_missed,
           m.fig.click_missed);
    if (fallback)
        printf(" %10d + %-6d", f.tone_missed, f.click_missed);
    printf("\n");

    double ratio = p.fig.idle_cpu_ms_per_s > 0 ? m.fig.idle_cpu_ms_per_s / p.fig.idle_cpu_ms_per_s : NAN;
    bool cpu_ok = ratio <= 0.01;
    bool lat_ok = true;
    for (const Row& r : rows)
        lat_ok = lat_ok && (!r.target || r.mon <= r.poll);
    bool missed_ok = m.fig.tone_missed + m.fig.click_missed == 0;
    printf("idle CPU ratio %.6f (target <= 0.01): %s\n", ratio, cpu_ok ? "met" : "MISSED");
    printf("latency no worse at p50 and p99: %s\n", lat_ok ? "met" : "MISSED");
    printf("every event seen by the monitor: %s\n", missed_ok ? "yes" : "NO");
    return check && !(cpu_ok && lat_ok && missed_ok) ? 1 : 0;
}
