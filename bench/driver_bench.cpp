// The touch driver's figures: from the last byte of a packet written into
// the terminal to the pointer motion the X server delivers (seen through
// RECORD) and to the settings file's write (seen through inotify), at p50
// and p99; and the driver's CPU time while nothing happens. Runs vlx_touchd
// on a pseudo-terminal of its own, with files in a temporary directory.
#include "configure.h"
#include "protocol.h"

#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <X11/Xproto.h>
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

bool motion_seen = false;

void on_record(XPointer, XRecordInterceptData* d)
{
    if (d->category == XRecordFromServer && d->data_len * 4 >= sizeof(xEvent)) {
        auto* ev = reinterpret_cast<const xEvent*>(d->data);
        if ((ev->u.u.type & 0x7f) == MotionNotify)
            motion_seen = true;
    }
    XRecordFreeData(d);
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

double pct(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

}  // namespace

int main(int argc, char** argv)
{
    int events = 300;
    double idle_s = 5;
    std::string driver = std::string(VLX_BIN_DIR) + "/vlx_touchd";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--events"))
            events = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "--idle-seconds"))
            idle_s = atof(argv[i + 1]);
    }
    char dir[] = "/tmp/vlx-drvbench.XXXXXX";
    if (!mkdtemp(dir))
        return 1;
    const std::string settings = std::string(dir) + "/velmorax.conf", xconfig = std::string(dir) + "/XF86Config-4";
    ConfigData s = DefaultConfigData;
    s.MinimumX = 100, s.MaximumX = 924, s.Xaxis = 0, s.MinimumY = 100, s.MaximumY = 668, s.Yaxis = 0;
    save_setting_to(settings.c_str(), s);

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    const std::string tty = ptsname(master);
    int slave = open(tty.c_str(), O_RDWR | O_NOCTTY);
    std::ofstream(xconfig) << "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"" << tty
                           << "\"\n\tOption \"Speed\" \"19200\"\nEndSection\n";

    Display* ctrl = XOpenDisplay(nullptr);
    Display* data = XOpenDisplay(nullptr);
    if (!ctrl || !data) {
        fprintf(stderr, "driver_bench: no display\n");
        return 1;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = MotionNotify;
    range->device_events.last = MotionNotify;
    XRecordClientSpec all = XRecordAllClients;
    XRecordContext ctx = XRecordCreateContext(ctrl, 0, &all, 1, &range, 1);
    XFree(range);
    XSync(ctrl, False);
    XRecordEnableContextAsync(data, ctx, on_record, nullptr);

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
    for (int i = 0; i < 5000; ++i) {
        int excl = 0;
        if (ioctl(slave, TIOCGEXCL, &excl) == 0 && excl)
            break;
        usleep(1000);
    }

    std::vector<double> to_motion, to_file;
    char buf[4096];
    for (int i = 0; i < events; ++i) {
        // every packet a move: two positions far apart, taken in turn
        std::vector<uint8_t> p = encode_sample(Protocol::binary5_low_first, {true, i % 2 ? 300 : 600, 400});
        (void)!write(master, p.data(), p.size() - 1);
        usleep(2000);
        while (read(in, buf, sizeof buf) > 0) {
        }
        motion_seen = false;
        const double t0 = now_us();
        (void)!write(master, &p.back(), 1);
        double tm = 0, tf = 0;
        while ((!tm || !tf) && now_us() - t0 < 1e6) {
            pollfd fds[2] = {{ConnectionNumber(data), POLLIN, 0}, {in, POLLIN, 0}};
            poll(fds, 2, 0);
            if (!tm) {
                // the server sends recorded data on when it next serves a
                // client: a round trip on the other connection (tens of
                // microseconds here) bounds how late it is seen
                XSync(ctrl, False);
                XPending(data);
                XRecordProcessReplies(data);
                if (motion_seen)
                    tm = now_us() - t0;
            }
            if (!tf && read(in, buf, sizeof buf) > 0)
                tf = now_us() - t0;
        }
        if (tm)
            to_motion.push_back(tm);
        if (tf)
            to_file.push_back(tf);
    }
    std::vector<uint8_t> lift = encode_sample(Protocol::binary5_low_first, {false, 0, 0});
    (void)!write(master, lift.data(), lift.size());
    usleep(200000);
    const double c0 = cpu_ms(pid);
    usleep(static_cast<useconds_t>(idle_s * 1e6));
    const double idle = (cpu_ms(pid) - c0) / idle_s;

    printf("vlx_touchd, %d packets at 19200 baud, %.0f s idle\n", events, idle_s);
    printf("  last byte -> X motion   p50 %6.0f us   p99 %6.0f us   (%zu seen)\n", pct(to_motion, 0.5),
           pct(to_motion, 0.99), to_motion.size());
    printf("  last byte -> file write p50 %6.0f us   p99 %6.0f us   (%zu seen)\n", pct(to_file, 0.5),
           pct(to_file, 0.99), to_file.size());
    printf("  idle CPU                %.3f ms per s\n", idle);

    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    fflush(stdout);
    // the recording connection is left to the exit: closing it waits on
    // the context's end of data
    XRecordDisableContext(ctrl, ctx);
    XRecordFreeContext(ctrl, ctx);
    XCloseDisplay(ctrl);
    close(slave);
    close(master);
    unlink(settings.c_str());
    unlink(xconfig.c_str());
    rmdir(dir);
    return 0;
}
