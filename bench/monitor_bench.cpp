// monitor_bench: the touch monitor against the plain polling loop it
// replaces (load with fscanf, sleep 100 us, forever), its own 100 us poll
// (where nothing can be watched) and a floor: a loop that does only what
// no monitor can skip, an inotify wake-up, one pread of a file it keeps
// open and the X request. All four run side by side in one process on one
// X server, each on a file of its own; the writes alternate between them,
// so that a busy moment of the machine falls on all alike.
//
//   - CPU time per second of each loop's thread, and its wake-ups (context
//     switches) in the idle second; during a drag at
//     100 touch states a second and at the highest rate the writer
//     reaches (1 ms between states); with a tap every 2 s;
//   - latency from the start and from the end of the write of a touch state
//     to the bell notify and to the replayed click's first press reaching
//     the server, and to the tone's samples reaching the sound device (a
//     null PCM device; the moment is taken as they enter snd_pcm_writei);
//   - with --startup (see below), the programs' time to a mapped window and
//     their memory.
//
// Goals: CPU at most 1/20 of the polling loop's during the drags, at most
// 1/100 with the taps and idle; no wake-up of the monitor while idle; bell
// and click p50 at most 1.5 times the floor's (on a quiet machine 1.0 to
// 1.1), the tone at the sound device at most 1.2 times its floor's; p99 no
// worse than the polling loop's; at most 1% of the events not seen. Each is printed with the
// figure; the ones marked "checked" decide the exit status under --check,
// the others are printed without a verdict, since on a shared machine they
// swing by more than their margin from run to run.
//
// usage: monitor_bench [--rounds R] [--events N] [--check]
//        monitor_bench --startup BINDIR [--rounds R] [--check]
//   --startup  starts vlx_app, vlx_setting and vlx_rightbutton from BINDIR,
//              each on an X server of its own that it is the first client
//              of (Xvfb), and once more on that server; prints the time
//              from the start to its mapped window and its peak resident
//              memory. Goal: at most 30 MB, checked.
//   --check    exit 1 when a checked goal is missed (default: always 0)
// Needs DISPLAY with XKB, XTEST and RECORD (not for --startup). Uses
// settings files in a temporary directory; the fixed path is not touched.

#include "configure.h"
#include "context_switches.h"
#include "monitor_logic.h"
#include "settings_text.h"
#include "thread.h"
#include "tone.h"
#include "x_observer.h"
#include "xerror.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

int64_t now_ns();

// The moments at which samples entered the sound device, oldest first.
class SoundLog {
public:
    void add(int64_t t)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            times_.push_back(t);
        }
        added_.notify_all();
    }
    // The next moment, or -1 after timeout_ms.
    int64_t next(int timeout_ms)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!added_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !times_.empty(); }))
            return -1;
        int64_t t = times_.front();
        times_.pop_front();
        return t;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        times_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::deque<int64_t> times_;
};

SoundLog sound_log;

// The PCM devices of the benchmark: one that takes any samples, and a name
// that none has, so that the bell subjects ring the bell wherever they run.
const char* const sound_device = "vlx_bench_null";
const char* const no_sound_device = "vlx_bench_none";

}  // namespace

// Every snd_pcm_writei of this program's own code passes here first (the
// executable's definition comes before the library's): the moment a
// tone's samples reach the sound device, for the monitor's player thread
// and for the sound floor alike.
extern "C" snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size)
{
    using Writei = snd_pcm_sframes_t (*)(snd_pcm_t*, const void*, snd_pcm_uframes_t);
    static const Writei real = reinterpret_cast<Writei>(dlsym(RTLD_NEXT, "snd_pcm_writei"));
    sound_log.add(now_ns());
    return real(pcm, buffer, size);
}

namespace {

int64_t now_ns()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleep_ns(int64_t ns)
{
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void sleep_ms(int ms)
{
    sleep_ns(ms * 1000000LL);
}

void sleep_until_ns(int64_t t)
{
    int64_t left = t - now_ns();
    if (left > 0)
        sleep_ns(left);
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

double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t k = static_cast<size_t>(std::ceil(p * v.size()));
    return v[std::min(v.size() - 1, k == 0 ? 0 : k - 1)];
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

void act_on(Display* dpy, int screen, const ConfigData& record, const CycleAction& act)
{
    if (act.tone)
        ring_touch_tone(dpy, record.Sound_Tone, record.Sound_Duration);
    if (act.replay)
        replay_double_click(dpy, screen, act.x, act.y, act.button);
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
        act_on(dpy, screen, record, monitor_cycle(history, record, now));
        usleep(100);
    }
    stop_ignoring_x_errors(dpy);
    XCloseDisplay(dpy);
}

// ---- the floor ----------------------------------------------------------------

// The PCM device as the monitor's player opens it, or null.
snd_pcm_t* open_sound(const char* device)
{
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return nullptr;
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, tone_rate, 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// What every monitor must do per touch state and nothing more: sleep in
// inotify, one pread of the file kept open (no lock, no second read),
// parse, the change test, the X request; with sound, the tone's samples
// (made for the tone, or once) to the device it holds open, in the same
// thread, instead of the bell.
void floor_loop_on(const char* path, const std::atomic<bool>* stop, const char* device, bool samples_once)
{
    Display* dpy = XOpenDisplay(nullptr);
    int in = inotify_init1(IN_CLOEXEC);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (!dpy || in < 0 || fd < 0 || inotify_add_watch(in, path, IN_MODIFY) < 0) {
        fprintf(stderr, "monitor_bench: the floor cannot watch %s\n", path);
        exit(1);
    }
    snd_pcm_t* pcm = device ? open_sound(device) : nullptr;
    if (device && !pcm) {
        fprintf(stderr, "monitor_bench: the floor cannot open the sound device %s\n", device);
        exit(1);
    }
    ignore_x_errors(dpy);
    int screen = DefaultScreen(dpy);
    TouchHistory history = initial_history();
    ConfigData record = DefaultConfigData;
    // the samples of the last tone, made again only for another tone
    std::vector<int16_t> samples;
    int32_t made_tone = -1, made_duration = -1;
    while (!stop->load(std::memory_order_relaxed)) {
        pollfd p{in, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        if (read(in, events, sizeof events) <= 0)
            continue;
        char text[SETTINGS_TEXT_MAX];
        ssize_t n = pread(fd, text, sizeof text, 0);
        if (n > 0)
            parse_settings(text, size_t(n), &record);
        timeval now;
        gettimeofday(&now, nullptr);
        CycleAction act = monitor_cycle(history, record, now);
        if (pcm && act.tone) {
            if (!samples_once || record.Sound_Tone != made_tone || record.Sound_Duration != made_duration) {
                samples = tone_samples(tone_frequency(record.Sound_Tone), tone_duration(record.Sound_Duration));
                made_tone = record.Sound_Tone;
                made_duration = record.Sound_Duration;
            }
            if (snd_pcm_state(pcm) != SND_PCM_STATE_PREPARED) {
                snd_pcm_drop(pcm);
                snd_pcm_prepare(pcm);
            }
            snd_pcm_writei(pcm, samples.data(), samples.size());
            act.tone = false;
        }
        act_on(dpy, screen, record, act);
    }
    if (pcm)
        snd_pcm_close(pcm);
    close(fd);
    close(in);
    stop_ignoring_x_errors(dpy);
    XCloseDisplay(dpy);
}

void floor_loop(const char* path, const std::atomic<bool>* stop)
{
    floor_loop_on(path, stop, nullptr, false);
}

// The floor that the monitor's tone is measured against makes the samples
// for each tone; the other makes them once, which a thread that wakes for
// each tone cannot match: it shows what the player's wake-up costs.
void floor_sound_loop(const char* path, const std::atomic<bool>* stop)
{
    floor_loop_on(path, stop, sound_device, false);
}

void floor_sound_ready_loop(const char* path, const std::atomic<bool>* stop)
{
    floor_loop_on(path, stop, sound_device, true);
}

// ---- observers --------------------------------------------------------------

// The shared observers, as the measuring below wants them: the time at
// which this process read a bell or a press, on the clock of now_ns.
class Observer {
public:
    Observer() : record_(/*motion=*/false) {}

    bool open()
    {
        if (!bells_.ok())
            return fail(bells_.error());
        if (!record_.ok())
            return fail(record_.error());
        return true;
    }

    // Time at which the next bell notify arrived, or -1 after timeout_ms.
    int64_t next_bell(int timeout_ms)
    {
        std::optional<vlx::Bell> bell = bells_.next(timeout_ms);
        return bell ? ns(bell->seen) : -1;
    }

    // Time of arrival of the next button press, or -1 after timeout_ms.
    int64_t next_press(int timeout_ms)
    {
        int64_t deadline = now_ns() + timeout_ms * 1000000LL;
        for (take_new(); press_times_.empty(); take_new()) {
            int64_t left = (deadline - now_ns()) / 1000000;
            if (left <= 0)
                return -1;
            record_.process(static_cast<int>(left));
        }
        int64_t t = press_times_.front();
        press_times_.erase(press_times_.begin());
        return t;
    }

    // Waits for the rest of a replay (n more button events) and forgets them.
    void drain_buttons(size_t n, int timeout_ms)
    {
        int64_t deadline = now_ns() + timeout_ms * 1000000LL;
        for (take_new(); buttons_seen_ < n && now_ns() < deadline; take_new())
            record_.process(5);
        buttons_seen_ = 0;
        press_times_.clear();
    }

    void drain_bells() { bells_.drain(); }

private:
    static int64_t ns(vlx::ObserveClock::time_point t)
    {
        // steady_clock is CLOCK_MONOTONIC here, the clock of now_ns
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    bool fail(const std::string& why)
    {
        fprintf(stderr, "monitor_bench: %s\n", why.c_str());
        return false;
    }

    void take_new()
    {
        for (const vlx::PointerEvent& e : record_.take()) {
            ++buttons_seen_;
            if (e.type == ButtonPress)
                press_times_.push_back(ns(e.seen));
        }
    }

    vlx::BellObserver bells_;
    vlx::PointerRecorder record_;
    size_t buttons_seen_ = 0;
    std::vector<int64_t> press_times_;
};

// ---- measuring --------------------------------------------------------------

// ---- the subjects -------------------------------------------------------------

struct Subject {
    const char* name;
    std::string path;
    std::function<void()> start, stop;
    std::function<pthread_t()> thread;
    std::function<pid_t()> tid;

    // per round
    std::vector<double> idle_cpu, drag_cpu, fast_cpu, taps_cpu, idle_wakeups;
    // all rounds
    std::vector<double> bell_start, bell_end, click_start, click_end;
    int missed = 0;
};

// A loop of the benchmark's own in a thread, ended through a flag.
struct FlagLoop {
    std::atomic<bool> stop{false};
    std::thread thread;
    std::atomic<pid_t> tid{0};
};

void add_flag_loop(Subject& s, FlagLoop& l, void (*loop)(const char*, const std::atomic<bool>*))
{
    s.start = [&s, &l, loop] {
        l.stop = false;
        l.thread = std::thread([&s, &l, loop] {
            l.tid = gettid();
            loop(s.path.c_str(), &l.stop);
        });
    };
    s.stop = [&l] {
        l.stop = true;
        l.thread.join();
    };
    s.thread = [&l] { return l.thread.native_handle(); };
    s.tid = [&l] { return l.tid.load(); };
}

struct MonitorLoop {
    MonitorOptions opts;
    std::unique_ptr<TouchMonitor> monitor;
    std::thread thread;
    std::atomic<pid_t> tid{0};
};

void add_monitor(Subject& s, MonitorLoop& l, bool poll_only, const char* device)
{
    l.opts.poll_only = poll_only;
    l.opts.sound_device = device;
    s.start = [&s, &l] {
        l.opts.settings_path = s.path.c_str();
        l.monitor = std::make_unique<TouchMonitor>(l.opts);
        if (!l.monitor->connected()) {
            fprintf(stderr, "monitor_bench: the monitor cannot open the display\n");
            exit(1);
        }
        l.thread = std::thread([&l] {
            l.tid = gettid();
            l.monitor->run();
        });
    };
    s.stop = [&l] {
        l.monitor->stop();
        l.thread.join();
        l.monitor.reset();
    };
    s.thread = [&l] { return l.thread.native_handle(); };
    s.tid = [&l] { return l.tid.load(); };
}

struct WriteTimes {
    int64_t start, end;
};

// Writes a touch state the way the stand-in driver does (a whole file
// through the library's save).
WriteTimes write_state(const Subject& s, ConfigData d, int32_t x, int32_t y, int32_t down_up)
{
    d.x = x;
    d.y = y;
    d.down_up = down_up;
    d.button = 1;
    int64_t start = now_ns();
    if (!save_setting_to(s.path.c_str(), d)) {
        perror("monitor_bench: cannot write the settings file");
        exit(1);
    }
    return {start, now_ns()};
}

// CPU milliseconds per second of each subject's thread while drive runs.
std::vector<double> cpu_during(std::vector<Subject*>& subjects, const std::function<void()>& drive)
{
    std::vector<int64_t> cpu0;
    for (Subject* s : subjects)
        cpu0.push_back(thread_cpu_ns(s->thread()));
    int64_t wall0 = now_ns();
    drive();
    double wall_s = (now_ns() - wall0) / 1e9;
    std::vector<double> out;
    for (size_t i = 0; i < subjects.size(); ++i)
        out.push_back((thread_cpu_ns(subjects[i]->thread()) - cpu0[i]) / 1e6 / wall_s);
    return out;
}

// Context switches of the thread tid so far: every sleep that ends is one.
long switches(pid_t tid)
{
    return context_switches_in("/proc/self/task/" + std::to_string(tid) + "/status");
}

// A drag on every file in turn: one state each, then the pause (period:
// a fixed rate; otherwise the pause after each turn). Returns the states
// per second that each file got.
double drag(std::vector<Subject*>& subjects, int64_t pause_ns, bool period, double seconds, int round)
{
    const ConfigData base = DefaultConfigData;
    int64_t t0 = now_ns(), end = t0 + static_cast<int64_t>(seconds * 1e9), next = t0;
    long states = 0;
    for (size_t k = 0; now_ns() < end; ++k) {
        for (size_t j = 0; j < subjects.size(); ++j) {
            Subject* s = subjects[(k + j + round) % subjects.size()];
            write_state(*s, base, 100 + int32_t(k % 600), 200 + int32_t(k % 300), 1);
        }
        ++states;
        if (period) {
            next += pause_ns;
            sleep_until_ns(next);
        } else {
            sleep_ns(pause_ns);
        }
    }
    double rate = states / ((now_ns() - t0) / 1e9);
    for (Subject* s : subjects)
        write_state(*s, base, 100, 200, 0);
    return rate;
}

// A tap (touch, 20 ms, lift) on every file every 2 s.
void taps(std::vector<Subject*>& subjects, int count)
{
    const ConfigData base = DefaultConfigData;
    int64_t next = now_ns();
    for (int k = 0; k < count; ++k) {
        int32_t x = 50 + 37 * k, y = 60 + 29 * k;
        for (Subject* s : subjects)
            write_state(*s, base, x, y, 1);
        sleep_ms(20);
        for (Subject* s : subjects)
            write_state(*s, base, x, y, 0);
        next += 2000000000LL;
        sleep_until_ns(next);
    }
}

const int pace_ms = 10;  // between the states of one gesture

// next: the moment the tone reached the bell or the sound device, or -1.
void tone_event(Subject& s, const std::function<int64_t(int)>& next, int k)
{
    ConfigData tone = DefaultConfigData;
    tone.Sound = 1;
    tone.Sound_Tone = 1000;
    tone.Sound_Duration = 10;
    // points far apart: every state is a change, no two taps pair
    int32_t x = 10 + (k * 97) % 900, y = 10 + (k * 71) % 700;
    write_state(s, tone, x, y, 1);
    sleep_ms(pace_ms);
    WriteTimes w = write_state(s, tone, x, y, 0);
    int64_t rang = next(1000);
    if (rang < 0) {
        ++s.missed;
        return;
    }
    s.bell_start.push_back((rang - w.start) / 1000.0);
    s.bell_end.push_back((rang - w.end) / 1000.0);
}

void click_event(Subject& s, Observer& obs, int k)
{
    ConfigData base = DefaultConfigData;
    int32_t x = 20 + (k * 11) % 900, y = 20 + (k * 17) % 700;
    obs.drain_buttons(0, 0);
    for (int down_up : {1, 0, 1}) {
        write_state(s, base, x, y, down_up);
        sleep_ms(pace_ms);
    }
    WriteTimes w = write_state(s, base, x, y, 0);
    int64_t pressed = obs.next_press(1000);
    if (pressed < 0) {
        ++s.missed;
        return;
    }
    s.click_start.push_back((pressed - w.start) / 1000.0);
    s.click_end.push_back((pressed - w.end) / 1000.0);
    obs.drain_buttons(4, 1000);
}

// One round: idle, the two drags, the taps, then bell and click events,
// each kind alternating between the subjects.
void run_round(std::vector<Subject*>& subjects, std::vector<Subject*>& sound_subjects, Observer& obs, int round,
               int events, double* fast_rate)
{
    const size_t n = subjects.size();
    auto keep = [&](std::vector<double> Subject::*field, const std::vector<double>& v) {
        for (size_t i = 0; i < n; ++i)
            (subjects[i]->*field).push_back(v[i]);
    };
    std::vector<long> before;
    for (Subject* s : subjects)
        before.push_back(switches(s->tid()));
    keep(&Subject::idle_cpu, cpu_during(subjects, [] { sleep_ms(1000); }));
    for (size_t i = 0; i < n; ++i)
        subjects[i]->idle_wakeups.push_back(double(switches(subjects[i]->tid()) - before[i]));
    keep(&Subject::drag_cpu, cpu_during(subjects, [&] { drag(subjects, 10000000, true, 1.0, round); }));
    keep(&Subject::fast_cpu, cpu_during(subjects, [&] { *fast_rate = drag(subjects, 1000000, false, 1.0, round); }));
    keep(&Subject::taps_cpu, cpu_during(subjects, [&] { taps(subjects, 2); }));

    obs.drain_bells();
    auto bell = [&obs](int timeout_ms) { return obs.next_bell(timeout_ms); };
    for (int k = 0; k < events; ++k)
        for (size_t j = 0; j < n; ++j) {
            size_t i = (k + j + round) % n;
            tone_event(*subjects[i], bell, k);
        }
    sound_log.clear();
    auto sound = [](int timeout_ms) { return sound_log.next(timeout_ms); };
    for (int k = 0; k < events; ++k)
        for (size_t j = 0; j < sound_subjects.size(); ++j)
            tone_event(*sound_subjects[(k + j + round) % sound_subjects.size()], sound, k);
    for (int k = 0; k < events; ++k)
        for (size_t j = 0; j < n; ++j) {
            size_t i = (k + j + round) % n;
            click_event(*subjects[i], obs, k);
        }
}

// Median over the rounds of a / b, round by round.
double ratio_of_rounds(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> r;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        r.push_back(b[i] > 0 ? a[i] / b[i] : NAN);
    return median(r);
}

// ---- start-up and memory of the programs ----------------------------------------

struct Xserver {
    pid_t pid = -1;
    std::string display;
};

// A private Xvfb; its display once it answers.
bool start_xvfb(Xserver* x)
{
    int p[2];
    if (pipe(p) != 0)
        return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, p[0]);  // first: it may be fd 3 itself
    posix_spawn_file_actions_adddup2(&fa, p[1], 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>("Xvfb"), const_cast<char*>("-displayfd"), const_cast<char*>("3"),
                    const_cast<char*>("-screen"), const_cast<char*>("0"), const_cast<char*>("1024x768x24"),
                    const_cast<char*>("-nolisten"), const_cast<char*>("tcp"),
                    // without it the server resets as the check below disconnects,
                    // and the first program may meet it resetting
                    const_cast<char*>("-noreset"), nullptr};
    int rc = posix_spawnp(&x->pid, "Xvfb", &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(p[1]);
    if (rc != 0) {
        close(p[0]);
        fprintf(stderr, "monitor_bench: cannot start Xvfb: %s\n", strerror(rc));
        return false;
    }
    std::string number;
    pollfd pf{p[0], POLLIN, 0};
    char c;
    while (poll(&pf, 1, 20000) > 0 && read(p[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(p[0]);
    x->display = ":" + number;
    for (int64_t deadline = now_ns() + 20000000000LL; !number.empty() && now_ns() < deadline; sleep_ms(20))
        if (Display* d = XOpenDisplay(x->display.c_str())) {
            XCloseDisplay(d);
            return true;
        }
    fprintf(stderr, "monitor_bench: Xvfb did not answer\n");
    return false;
}

void end_process(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int64_t deadline = now_ns() + 3000000000LL; now_ns() < deadline; sleep_ms(10))
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// True while a child of the root has the class hint's resource name name.
bool has_window(Display* dpy, const std::string& name)
{
    Window root_ret, parent, *children = nullptr;
    unsigned n = 0;
    bool found = false;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XClassHint hint{};
            if (XGetClassHint(dpy, children[i], &hint)) {
                found = hint.res_name && name == hint.res_name;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        XFree(children);
    }
    return found;
}

int ignore_error(Display*, XErrorEvent*)
{
    return 0;
}  // windows vanish while listed

struct StartFigures {
    double map_ms = NAN;   // from the start of the process to its window's MapNotify
    double peak_mb = NAN;  // VmHWM half a second later
};

double status_mb(pid_t pid, const char* key)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return atof(line.c_str() + strlen(key)) / 1024.0;
    return NAN;
}

// Starts program on display, with HOME in a directory of its own, and
// measures it; ends it again.
StartFigures measure_start(const std::string& program, const std::string& display, const std::string& home)
{
    StartFigures fig;
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return fig;
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    std::vector<std::string> env_text = {"DISPLAY=" + display, "HOME=" + home};
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0 && strncmp(*e, "HOME=", 5) != 0)
            env_text.push_back(*e);
    std::vector<char*> env;
    for (std::string& t : env_text)
        env.push_back(t.data());
    env.push_back(nullptr);
    std::string name = std::filesystem::path(program).filename();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int64_t t0 = now_ns();
    int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) {
        fprintf(stderr, "monitor_bench: cannot start %s: %s\n", program.c_str(), strerror(rc));
        XCloseDisplay(dpy);
        return fig;
    }
    for (int64_t deadline = t0 + 20000000000LL; std::isnan(fig.map_ms) && now_ns() < deadline;) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || ev.xmap.event != root)
                continue;
            XClassHint hint{};
            if (XGetClassHint(dpy, ev.xmap.window, &hint)) {
                if (hint.res_name && name == hint.res_name)
                    fig.map_ms = (now_ns() - t0) / 1e6;
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
        }
        pollfd p{ConnectionNumber(dpy), POLLIN, 0};
        poll(&p, 1, 50);
    }
    sleep_ms(500);
    fig.peak_mb = status_mb(pid, "VmHWM:");
    end_process(pid);
    // The next copy would find this one's window and leave at once.
    for (int64_t deadline = now_ns() + 3000000000LL; has_window(dpy, name) && now_ns() < deadline;)
        sleep_ms(10);
    XCloseDisplay(dpy);
    return fig;
}

int startup_main(const std::string& bindir, int rounds, bool check)
{
    const char* programs[] = {"vlx_app", "vlx_setting", "vlx_rightbutton"};
    const double goal_mb = 30;
    char tmpl[] = "/tmp/vlx-bench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("monitor_bench: mkdtemp");
        return 1;
    }
    XSetErrorHandler(ignore_error);
    const char* gl = getenv("GDK_GL");
    printf("start-up: %d rounds, each program first on an X server of its own, then again; GDK_GL=%s\n", rounds,
           gl ? gl : "(unset)");
    printf("%-16s %14s %14s %14s %14s\n", "", "first, ms", "first, MB", "again, ms", "again, MB");
    bool ok = true;
    for (const char* prog : programs) {
        std::vector<double> first_ms, first_mb, again_ms, again_mb;
        for (int r = 0; r < rounds; ++r) {
            Xserver x;
            if (!start_xvfb(&x)) {
                end_process(x.pid);
                return 1;
            }
            std::string path = bindir + "/" + prog;
            StartFigures a = measure_start(path, x.display, tmpl);
            StartFigures b = measure_start(path, x.display, tmpl);
            end_process(x.pid);
            first_ms.push_back(a.map_ms);
            first_mb.push_back(a.peak_mb);
            again_ms.push_back(b.map_ms);
            again_mb.push_back(b.peak_mb);
        }
        // every round counts, and a round with no figure (no window) misses
        auto within = [&](const std::vector<double>& v) {
            return std::all_of(v.begin(), v.end(), [&](double mb) { return mb <= goal_mb; });
        };
        bool met = within(first_mb) && within(again_mb);
        ok = ok && met;
        printf("%-16s %14.0f %14.1f %14.0f %14.1f   peak resident <= %.0f MB: %s\n", prog, median(first_ms),
               median(first_mb), median(again_ms), median(again_mb), goal_mb, met ? "met" : "MISSED");
    }
    std::filesystem::remove_all(tmpl);
    printf("(medians; ms from the start of the process to its mapped window; MB peak resident, VmHWM)\n");
    return check && !ok ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 0;
    int events = 600;
    bool check = false;
    std::string startup;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = atoi(argv[++i]);
        } else if (a == "--events" && i + 1 < argc) {
            events = atoi(argv[++i]);
        } else if (a == "--startup" && i + 1 < argc) {
            startup = argv[++i];
        } else if (a == "--check") {
            check = true;
        } else {
            fprintf(stderr, "usage: monitor_bench [--rounds R] [--events N] [--check]\n"
                            "       monitor_bench --startup BINDIR [--rounds R] [--check]\n");
            return 2;
        }
    }
    if (!startup.empty())
        return startup_main(startup, rounds > 0 ? rounds : 3, check);
    if (rounds <= 0)
        rounds = 4;
    const int per_round = std::max(1, events / rounds);

    char tmpl[] = "/tmp/vlx-bench.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("monitor_bench: mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;

    Observer obs;
    if (!obs.open())
        return 1;

    // ALSA reads its configuration at the first open: a HOME whose
    // .asoundrc names the benchmark's sound device.
    std::filesystem::create_directories(dir + "/home");
    std::ofstream(dir + "/home/.asoundrc") << "pcm." << sound_device << " {\n  type null\n}\n";
    setenv("HOME", (dir + "/home").c_str(), 1);

    Subject polling{"polling loop"}, monitor{"monitor"}, fallback{"monitor, poll"}, floor_{"floor"};
    Subject monitor_sound{"monitor, sound"}, floor_sound{"floor, sound"}, floor_ready{"floor, ready"};
    FlagLoop polling_loop_state, floor_loop_state, floor_sound_state, floor_ready_state;
    MonitorLoop monitor_state, fallback_state, monitor_sound_state;
    add_flag_loop(polling, polling_loop_state, polling_loop);
    add_monitor(monitor, monitor_state, false, no_sound_device);
    add_monitor(fallback, fallback_state, true, no_sound_device);
    add_flag_loop(floor_, floor_loop_state, floor_loop);
    add_monitor(monitor_sound, monitor_sound_state, false, sound_device);
    add_flag_loop(floor_sound, floor_sound_state, floor_sound_loop);
    add_flag_loop(floor_ready, floor_ready_state, floor_sound_ready_loop);
    std::vector<Subject*> subjects = {&polling, &monitor, &fallback, &floor_};
    std::vector<Subject*> sound_subjects = {&monitor_sound, &floor_sound, &floor_ready};
    char sub = 'a';
    for (Subject* s : {&polling, &monitor, &fallback, &floor_, &monitor_sound, &floor_sound, &floor_ready}) {
        std::filesystem::create_directories(dir + "/" + sub);
        s->path = dir + "/" + sub++ + "/velmorax.conf";
        write_state(*s, DefaultConfigData, 0, 0, 0);
        s->start();
    }
    sleep_ms(300);  // settled: displays open, first cycles done

    printf("monitor benchmark: %d rounds; each: 1 s idle, 1 s drag at 100 states/s, 1 s drag as fast as the writer "
           "goes, two taps 2 s apart, %d bell and %d click events per loop\n",
           rounds, per_round, per_round);
    fflush(stdout);
    std::vector<double> fast_rates;
    for (int r = 0; r < rounds; ++r) {
        double rate = 0;
        run_round(subjects, sound_subjects, obs, r, per_round, &rate);
        fast_rates.push_back(rate);
    }
    for (Subject* s : {&polling, &monitor, &fallback, &floor_, &monitor_sound, &floor_sound, &floor_ready})
        s->stop();
    std::filesystem::remove_all(dir);

    // ---- the table ----
    printf("%-34s", "");
    for (Subject* s : subjects)
        printf(" %14s", s->name);
    printf("\n");
    auto row = [&](const char* what, const std::function<double(Subject&)>& f) {
        printf("%-34s", what);
        for (Subject* s : subjects)
            printf(" %14.3f", f(*s));
        printf("\n");
    };
    char fast_label[64];
    snprintf(fast_label, sizeof fast_label, "drag at %.0f/s CPU, ms per s", median(fast_rates));
    row("idle CPU, ms per s", [](Subject& s) { return median(s.idle_cpu); });
    row("idle wake-ups per s", [](Subject& s) { return median(s.idle_wakeups); });
    row("drag at 100/s CPU, ms per s", [](Subject& s) { return median(s.drag_cpu); });
    row(fast_label, [](Subject& s) { return median(s.fast_cpu); });
    row("tap every 2 s CPU, ms per s", [](Subject& s) { return median(s.taps_cpu); });
    struct Lat {
        const char* what;
        std::vector<double> Subject::*v;
        double q;
    };
    const Lat lats[] = {
        {"bell from start of write, p50 us", &Subject::bell_start, .5},
        {"bell from start of write, p90 us", &Subject::bell_start, .9},
        {"bell from start of write, p99 us", &Subject::bell_start, .99},
        {"bell from end of write, p50 us", &Subject::bell_end, .5},
        {"bell from end of write, p99 us", &Subject::bell_end, .99},
        {"click from start of write, p50 us", &Subject::click_start, .5},
        {"click from start of write, p90 us", &Subject::click_start, .9},
        {"click from start of write, p99 us", &Subject::click_start, .99},
        {"click from end of write, p50 us", &Subject::click_end, .5},
        {"click from end of write, p99 us", &Subject::click_end, .99},
    };
    for (const Lat& l : lats)
        row(l.what, [&](Subject& s) { return percentile(s.*(l.v), l.q); });
    row("events not seen", [](Subject& s) { return double(s.missed); });
    printf("(CPU: medians of the rounds; latency: all events; every loop on its own file, side by side)\n");
    printf("\n%-34s", "");
    for (Subject* s : sound_subjects)
        printf(" %14s", s->name);
    printf("\n");
    auto sound_row = [&](const char* what, const std::function<double(Subject&)>& f) {
        printf("%-34s", what);
        for (Subject* s : sound_subjects)
            printf(" %14.3f", f(*s));
        printf("\n");
    };
    const Lat sound_lats[] = {
        {"tone at the device from start, p50 us", &Subject::bell_start, .5},
        {"tone at the device from start, p90 us", &Subject::bell_start, .9},
        {"tone at the device from start, p99 us", &Subject::bell_start, .99},
        {"tone at the device from end, p50 us", &Subject::bell_end, .5},
    };
    for (const Lat& l : sound_lats)
        sound_row(l.what, [&](Subject& s) { return percentile(s.*(l.v), l.q); });
    sound_row("events not seen", [](Subject& s) { return double(s.missed); });
    printf("(the tone's samples entering snd_pcm_writei of a null device; the floors write them in their own\n"
           "thread, making them for each tone or, ready, once)\n");

    // ---- the goals ----
    struct Goal {
        std::string what;
        double value, limit;
        bool checked;
    };
    auto cpu_ratio = [&](std::vector<double> Subject::*v) { return ratio_of_rounds(monitor.*v, polling.*v); };
    auto p99_ratio = [&](std::vector<double> Subject::*v) {
        return percentile(monitor.*v, .99) / percentile(polling.*v, .99);
    };
    // over all events of all rounds: a round's few events leave its p50
    // several per cent off, more than the goal's margin
    auto p50_ratio = [&](std::vector<double> Subject::*v) {
        return percentile(monitor.*v, .5) / percentile(floor_.*v, .5);
    };
    // Checked are the goals that hold on a busy machine (ten runs in a row
    // beside a load of scripts/bench-load.sh); the others swing by more
    // than their margin from one run to the next. The latency aim is the
    // floor's (1.0 to 1.1 on a quiet machine); the checked limit has room
    // for the noise of a busy one and still fails a monitor that waits
    // before it acts (its 100 us poll, a safety-net wait, a drag's pace).
    // A state that a busy machine lets the next one overwrite before any
    // loop reads it is lost to every loop, the floor and the polling loop
    // too: what is checked is that the monitor loses no more than 1%.
    // The tone at the sound device is printed only: 1.0 to 1.5 times its
    // floor's from run to run here, the wake-up of the player's thread
    // (which keeps a device that blocks away from the monitor) being most
    // of the gap and of the swing.
    const double all_events = 2.0 * per_round * rounds;
    const double most_idle_wakeups = *std::max_element(monitor.idle_wakeups.begin(), monitor.idle_wakeups.end());
    const Goal goals[] = {
        {"idle CPU / polling loop's", cpu_ratio(&Subject::idle_cpu), 0.01, true},
        {"monitor's idle wake-ups, most in a round", most_idle_wakeups, 0, true},
        {"drag at 100/s CPU / polling loop's", cpu_ratio(&Subject::drag_cpu), 0.05, true},
        {"fast drag CPU / polling loop's", cpu_ratio(&Subject::fast_cpu), 0.05, false},
        {"tap every 2 s CPU / polling loop's", cpu_ratio(&Subject::taps_cpu), 0.01, true},
        {"bell p50 from start of write / floor's", p50_ratio(&Subject::bell_start), 1.5, true},
        {"click p50 from start of write / floor's", p50_ratio(&Subject::click_start), 1.5, true},
        {"tone p50 at the sound device / its floor's",
         percentile(monitor_sound.bell_start, .5) / percentile(floor_sound.bell_start, .5), 1.2, false},
        {"tone p50 at the sound device / ready floor's",
         percentile(monitor_sound.bell_start, .5) / percentile(floor_ready.bell_start, .5), 1.2, false},
        {"bell p99 from start of write / polling loop's", p99_ratio(&Subject::bell_start), 1.0, false},
        {"click p99 from start of write / polling loop's", p99_ratio(&Subject::click_start), 1.0, false},
        {"events the monitor did not see, per cent", 100.0 * monitor.missed / all_events, 1.0, true},
        {"tones the monitor did not sound, per cent", 100.0 * monitor_sound.missed / (per_round * rounds), 1.0, true},
    };
    bool ok = true;
    for (const Goal& g : goals) {
        printf("%-48s %9.4f  goal <= %.2f", g.what.c_str(), g.value, g.limit);
        if (g.checked) {
            bool met = g.value <= g.limit;  // NAN is missed
            ok = ok && met;
            printf(": %s\n", met ? "met" : "MISSED");
        } else {
            printf(" (not checked)\n");
        }
    }
    return check && !ok ? 1 : 0;
}
