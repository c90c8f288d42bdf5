// The monitor of a user whose inotify instances are all taken by other
// programs: run as a spare uid after a process of that uid has opened
// instances until the kernel refused one more. It still follows the file,
// written in place and replaced by rename; it says once that it polls; and
// idle it wakes about 20 times a second, not thousands.
#include "testsupport.h"

#include "x_observers.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <grp.h>

#include <cerrno>
#include <fstream>

using namespace vlxtest;

namespace {

std::string host()
{
    return std::string(VLX_TESTS_DIR) + "/vlx_monitor_host";
}

// A process of uid that holds all the inotify instances the kernel lets
// that user have; killed at the end.
class InstanceHog {
public:
    explicit InstanceHog(uid_t uid)
    {
        int p[2];
        if (pipe(p) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(p[0]);
            // all the room there is, so that the user's limit stops it first
            rlimit lim{};
            getrlimit(RLIMIT_NOFILE, &lim);
            lim.rlim_cur = lim.rlim_max;
            int err = setrlimit(RLIMIT_NOFILE, &lim) == 0 && setgroups(0, nullptr) == 0 &&
                              setresgid(uid, uid, uid) == 0 && setresuid(uid, uid, uid) == 0
                          ? 0
                          : errno;
            int count = 0;
            while (err == 0) {
                if (inotify_init1(IN_CLOEXEC) < 0)
                    err = errno;
                else
                    ++count;
            }
            int said[2] = {err, count};
            if (write(p[1], said, sizeof said) != sizeof said)
                _exit(1);
            close(p[1]);
            for (;;)
                pause();
        }
        close(p[1]);
        int said[2] = {0, 0};
        if (pid_ > 0 && read(p[0], said, sizeof said) == sizeof said) {
            error_ = said[0];
            count_ = said[1];
        }
        close(p[0]);
    }
    ~InstanceHog()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    int error() const { return error_; }
    int count() const { return count_; }

private:
    pid_t pid_ = -1;
    int error_ = 0, count_ = 0;
};

// Context switches of all the threads of pid so far: each sleep that ends
// is one (voluntary), and so is each wake-up of a poll.
long switches(pid_t pid)
{
    long total = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d)
        return -1;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream f(dir + "/" + e->d_name + "/status");
        std::string line;
        while (std::getline(f, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
    }
    closedir(d);
    return total;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(MonitorNoInotify, FollowsTheFileByItsStatusAndSaysSoOnce)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the monitor runs as a spare uid whose inotify instances are all taken";
    const uid_t uid = 3000000 + static_cast<uid_t>(getpid() % 100000);
    const std::string id = std::to_string(uid);

    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string path = dir / "velmorax.conf";
    ASSERT_TRUE(save_setting_to(path.c_str(), sound_settings(611)));
    ASSERT_EQ(chown(path.c_str(), uid, static_cast<gid_t>(-1)), 0);

    InstanceHog hog(uid);
    // EMFILE from the user's limit, below the descriptors the hog may have
    ASSERT_EQ(hog.error(), EMFILE) << "after " << hog.count() << " instances";
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    ASSERT_LT(rlim_t(hog.count()) + 16, lim.rlim_max) << "the descriptor limit, not the user's, stopped the hog";

    BellWatcher bells;
    ASSERT_TRUE(bells.ok());
    Process app({"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", host(), path});
    ASSERT_TRUE(wait_until([&] { return app.out() == "monitoring\n"; })) << app.out() << app.err();
    const std::string said = "no inotify instance left";
    EXPECT_TRUE(wait_until([&] { return app.err().find(said) != std::string::npos; })) << app.err();

    // written in place, as the driver does
    ASSERT_TRUE(touchsim(path, {"tap", "70", "70"}));
    auto bell = bells.next();
    ASSERT_TRUE(bell) << "a write in place was not seen";
    EXPECT_EQ(bell->pitch, 611);

    // replaced by rename, with a record of another length
    ConfigData d = sound_settings(1612);
    d.x = 1234;
    d.y = 80;
    std::string tmp = path + ".new";
    ASSERT_TRUE(save_setting_to(tmp.c_str(), d));
    ASSERT_EQ(chown(tmp.c_str(), uid, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(rename(tmp.c_str(), path.c_str()), 0);
    bell = bells.next();
    ASSERT_TRUE(bell) << "a replaced file was not seen";
    EXPECT_EQ(bell->pitch, 1612);

    // Idle: a check every 50 ms is about 20 wake-ups a second (the 100 us
    // poll it replaces made thousands). For a second after a change it
    // checks closer, for the next touch: the quietest of a few seconds.
    long idle = -1;
    for (int second = 0; second < 4 && !(idle >= 0 && idle < 60); ++second) {
        const long before = switches(app.pid());
        ASSERT_GE(before, 0);
        usleep(1000000);  // the window counted, not a wait for a state
        idle = switches(app.pid()) - before;
    }
    EXPECT_LT(idle, 60) << idle << " context switches in an idle second";

    ASSERT_TRUE(touchsim(path, {"set", "Sound_Tone", "613", "tap", "90", "90"}));
    bell = bells.next();
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 613);

    // a double tap's states, 60 ms apart, are each seen
    PointerRecorder rec;
    ASSERT_TRUE(rec.ok());
    ASSERT_TRUE(touchsim(path, {"set", "Sound", "0", "doubletap", "120", "130", "3"}));
    ASSERT_TRUE(rec.wait_buttons(4)) << describe(rec.buttons());
    EXPECT_EQ(rec.buttons(), (std::vector<PointerEvent>{{ButtonPress, 3, 120, 130},
                                                        {ButtonRelease, 3, 120, 130},
                                                        {ButtonPress, 3, 120, 130},
                                                        {ButtonRelease, 3, 120, 130}}))
        << describe(rec.buttons());

    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(), 0);
    EXPECT_EQ(count_of(app.err(), said), 1u) << app.err();
}

}  // namespace
