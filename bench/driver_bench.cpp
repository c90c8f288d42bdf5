// The touch driver's figures: from the last byte of a packet written into
// the terminal to the pointer motion the X server delivers and to the
// settings file's write (seen through inotify), at p50 and p99, beside a
// bare relay measured in the same run; and the driver's wake-ups and CPU
// time while nothing happens. Runs vlx_touchd on a pseudo-terminal of its
// own, with files in a temporary directory.
//
// What --check decides is a ratio to the relay or a count, never an
// absolute time: on a shared machine the load sets those, for the relay
// as much as for the driver.
#include "configure.h"
#include "protocol.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

double now_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double cpu_ms(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), {});
    size_t p = s.rfind(')');
    if (p == std::string::npos)
        return 0;
    std::vector<std::string> w;
    size_t i = p + 2;
    while (i < s.size()) {
        size_t j = s.find(' ', i);
        w.push_back(s.substr(i, j - i));
        if (j == std::string::npos)
            break;
        i = j + 1;
    }
    // fields 14 and 15 (utime, stime) are 12 and 13 after the name
    return (atof(w[11].c_str()) + atof(w[12].c_str())) * 1000.0 / sysconf(_SC_CLK_TCK);
}

// p99 of the driver over p99 of the relay; the room is for the noise of
// the worst one per cent, which a busy moment of the machine sets
constexpr double P99_RATIO_LIMIT = 2.0;
// wake-ups per second while nothing happens: the driver sleeps in poll()
constexpr double IDLE_WAKEUPS_LIMIT = 1.0;

// context switches so far, voluntary and not: each is a wake-up
long context_switches(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    long n = 0;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            n += atol(line.c_str() + line.find(':') + 1);
    return n;
}

double load_average()
{
    double l = 0;
    return getloadavg(&l, 1) == 1 ? l : 0;
}

double pct(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

// The bare minimum of a driver, for comparison: it reads the terminal and
// moves the pointer, nothing else (no mapping, no file, no settings). What
// it shows is the cost of the road itself: the terminal's hand-over, the
// wake-ups, the X server.
[[noreturn]] void relay(const std::string& tty)
{
    int fd = open(tty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t;
    if (fd < 0 || tcgetattr(fd, &t) != 0)
        _exit(1);
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1, t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
    ioctl(fd, TIOCEXCL);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        _exit(1);
    Decoder dec(Protocol::binary5_low_first);
    std::vector<RawSample> samples;
    uint8_t buf[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, -1);
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0 && !(n < 0 && errno == EAGAIN))
            _exit(0);
        samples.clear();
        if (n > 0)
            dec.feed(buf, static_cast<size_t>(n), samples);
        for (const RawSample& r : samples)
            XTestFakeMotionEvent(dpy, DefaultScreen(dpy), r.x, r.y, CurrentTime);
        if (!samples.empty())
            XFlush(dpy);
    }
}

struct Line {
    int master = -1, slave = -1;
    std::string tty;
    bool open()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || !ptsname(master))
            return false;
        tty = ptsname(master);
        slave = ::open(tty.c_str(), O_RDWR | O_NOCTTY);  // kept, to see when the reader has it
        return slave >= 0;
    }
    bool taken() const
    {
        int excl = 0;
        return ioctl(slave, TIOCGEXCL, &excl) == 0 && excl;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // p99 of 300 would rest on its three worst packets, where one pause of
    // a shared machine decides; 1000 take about 6 s.
    int events = 1000;
    double idle_s = 5;
    std::string driver = std::string(VLX_BIN_DIR) + "/vlx_touchd";
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--check")) {
            check = true;
        } else if (!strcmp(argv[i], "--events") && i + 1 < argc) {
            events = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--idle-seconds") && i + 1 < argc) {
            idle_s = atof(argv[++i]);
        } else {
            fprintf(stderr, "usage: driver_bench [--events N] [--idle-seconds S] [--check]\n");
            return 2;
        }
    }
    if (events < 1 || !(idle_s > 0)) {
        fprintf(stderr, "driver_bench: --events and --idle-seconds must be above 0\n");
        return 2;
    }
    char dir[] = "/tmp/vlx-drvbench.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string settings = std::string(dir) + "/velmorax.conf", xconfig = std::string(dir) + "/XF86Config-4";
    ConfigData s = DefaultConfigData;
    s.MinimumX = 100, s.MaximumX = 924, s.Xaxis = 0, s.MinimumY = 100, s.MaximumY = 668, s.Yaxis = 0;
    save_setting_to(settings.c_str(), s);

    Line line, bare;
    if (!line.open() || !bare.open()) {
        fprintf(stderr, "driver_bench: no pseudo-terminal\n");
        return 1;
    }
    const std::string& tty = line.tty;
    std::ofstream(xconfig) << "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"" << tty
                           << "\"\n\tOption \"Speed\" \"19200\"\nEndSection\n";

    // The motion as a client gets it: the root window's motion events,
    // which the server sends on by itself as soon as it has moved the
    // pointer (no round trip of ours in between).
    Display* obs = XOpenDisplay(nullptr);
    if (!obs) {
        fprintf(stderr, "driver_bench: no display\n");
        return 1;
    }
    XSelectInput(obs, DefaultRootWindow(obs), PointerMotionMask);
    XSync(obs, False);

    int in = inotify_init1(IN_NONBLOCK);
    inotify_add_watch(in, dir, IN_CLOSE_WRITE);

    pid_t pid;
    std::vector<std::string> args = {driver, "--settings", settings, "--xconfig", xconfig, "--jitter", "1"};
    std::vector<char*> av;
    for (auto& a : args)
        av.push_back(a.data());
    av.push_back(nullptr);
    if (posix_spawn(&pid, driver.c_str(), nullptr, nullptr, av.data(), environ) != 0) {
        fprintf(stderr, "driver_bench: cannot start %s\n", driver.c_str());
        return 1;
    }
    pid_t relay_pid = fork();
    if (relay_pid == 0)
        relay(bare.tty);
    for (int i = 0; i < 5000 && !(line.taken() && bare.taken()); ++i)
        usleep(1000);

    // Packets go to the driver and to the relay in turn, each a move far
    // from the last position, so that a busy moment of the machine falls
    // on both alike.
    std::vector<double> to_motion, to_file, bare_motion;
    char buf[4096];
    double driver_cpu = 0;
    for (int i = 0; i < 2 * events; ++i) {
        const bool to_driver = i % 2 == 0;
        static const int xs[4] = {300, 610, 600, 310};
        const int x = xs[i % 4];
        std::vector<uint8_t> p = encode_sample(Protocol::binary5_low_first, {true, x, 400});
        const int master = to_driver ? line.master : bare.master;
        (void)!write(master, p.data(), p.size() - 1);
        usleep(2000);
        while (read(in, buf, sizeof buf) > 0) {
        }
        while (XPending(obs)) {
            XEvent ev;
            XNextEvent(obs, &ev);
        }
        const double c0 = to_driver ? cpu_ms(pid) : 0;
        const double t0 = now_us();
        (void)!write(master, &p.back(), 1);
        double tm = 0, tf = to_driver ? 0 : -1;
        // asleep until each arrives, as a client would be
        while ((!tm || !tf) && now_us() - t0 < 1e6) {
            pollfd fds[2] = {{ConnectionNumber(obs), POLLIN, 0}, {in, POLLIN, 0}};
            if (poll(fds, 2, 1000) <= 0)
                continue;
            const double t = now_us() - t0;
            if (fds[0].revents & POLLIN) {
                while (XPending(obs)) {
                    XEvent ev;
                    XNextEvent(obs, &ev);
                    if (!tm && ev.type == MotionNotify && ev.xmotion.x_root == x)
                        tm = t;
                }
            }
            if (!tf && (fds[1].revents & POLLIN) && read(in, buf, sizeof buf) > 0)
                tf = t;
        }
        if (!to_driver) {
            if (tm)
                bare_motion.push_back(tm);
            continue;
        }
        usleep(1000);  // its own write's wake-up counts to the packet
        driver_cpu += cpu_ms(pid) - c0;
        if (tm)
            to_motion.push_back(tm);
        if (tf > 0)
            to_file.push_back(tf);
    }
    const double cpu_per_packet = driver_cpu / events;
    kill(relay_pid, SIGTERM);
    waitpid(relay_pid, nullptr, 0);
    std::vector<uint8_t> lift = encode_sample(Protocol::binary5_low_first, {false, 0, 0});
    (void)!write(line.master, lift.data(), lift.size());
    usleep(200000);
    const double c0 = cpu_ms(pid);
    const long w0 = context_switches(pid);
    usleep(static_cast<useconds_t>(idle_s * 1e6));
    const double idle = (cpu_ms(pid) - c0) / idle_s;
    const double idle_wakeups = (context_switches(pid) - w0) / idle_s;

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(obs);
    for (const Line* l : {&line, &bare}) {
        close(l->slave);
        close(l->master);
    }
    unlink(settings.c_str());
    unlink(xconfig.c_str());
    rmdir(dir);

    const bool all_seen =
        to_motion.size() == static_cast<size_t>(events) && to_file.size() == static_cast<size_t>(events);
    const double bare_p99 = pct(bare_motion, 0.99);
    const double motion_ratio = pct(to_motion, 0.99) / bare_p99, file_ratio = pct(to_file, 0.99) / bare_p99;
    const bool lat_ok = all_seen && motion_ratio <= P99_RATIO_LIMIT && file_ratio <= P99_RATIO_LIMIT;  // NAN is missed
    const bool idle_ok = idle_wakeups <= IDLE_WAKEUPS_LIMIT;
    printf("vlx_touchd, %d packets at 19200 baud, %.0f s idle, load average %.1f on %ld cores\n", events, idle_s,
           load_average(), sysconf(_SC_NPROCESSORS_ONLN));
    printf("%-26s %8s %8s %8s %8s %6s\n", "", "p50 us", "p90 us", "p99 us", "max us", "seen");
    for (const auto& [what, v] :
         {std::pair<const char*, const std::vector<double>&>{"last byte -> X motion", to_motion},
          {"last byte -> file write", to_file},
          {"bare relay: -> X motion", bare_motion}})
        printf("%-26s %8.0f %8.0f %8.0f %8.0f %6zu\n", what, pct(v, 0.5), pct(v, 0.9), pct(v, 0.99), pct(v, 1.0),
               v.size());
    printf("%-26s %8.3f ms\n", "driver CPU per packet", cpu_per_packet);
    printf("%-26s %8.3f ms per s, %.2f wake-ups per s\n", "idle CPU", idle, idle_wakeups);
    // the goals, printed as the monitor's benchmark prints them
    struct Goal {
        const char* what;
        double value, limit;
    };
    const Goal goals[] = {
        {"p99 to X motion / bare relay's p99", motion_ratio, P99_RATIO_LIMIT},
        {"p99 to file write / bare relay's p99", file_ratio, P99_RATIO_LIMIT},
        {"packets not seen", double(2 * events - to_motion.size() - to_file.size()), 0},
        {"idle wake-ups per s", idle_wakeups, IDLE_WAKEUPS_LIMIT},
    };
    for (const Goal& g : goals)
        printf("%-48s %9.4f  goal <= %.2f: %s\n", g.what, g.value, g.limit, g.value <= g.limit ? "met" : "MISSED");
    fflush(stdout);
    return check && !(lat_ok && idle_ok) ? 1 : 0;
}
