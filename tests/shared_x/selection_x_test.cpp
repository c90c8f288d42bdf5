// Selections that stand for a running program, against a real X server:
// one owner at a time even when claims race, ownership gone with the
// connection, an owner of ours told from another client's, and the stale
// calibration mode reset unless a calibration of ours owns its selection,
// with the settings file unlocked whenever the reset waits for the server.
#include "testsupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vlxtest;

namespace {

// Another client owns "<name>_S0" with a window of its own, whose class
// hint is res_name/res_class (none when res_name is null).
Window own_as_another_client(Display* d, const char* name, const char* res_name = nullptr,
                             const char* res_class = nullptr)
{
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    if (res_name) {
        XClassHint hint{const_cast<char*>(res_name), const_cast<char*>(res_class)};
        XSetClassHint(d, w, &hint);
    }
    const std::string atom = std::string(name) + "_S" + std::to_string(DefaultScreen(d));
    XSetSelectionOwner(d, XInternAtom(d, atom.c_str(), False), w, CurrentTime);
    XSync(d, False);
    return w;
}

TEST(Selection, OneOwnerUntilItsConnectionEnds)
{
    Display* a = open_display();
    Display* b = open_display();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(selection_owned(b, "_VLX_TEST"));
    EXPECT_TRUE(claim_selection(a, "_VLX_TEST"));
    EXPECT_TRUE(selection_owned(b, "_VLX_TEST"));
    EXPECT_FALSE(claim_selection(b, "_VLX_TEST"));
    EXPECT_TRUE(claim_selection(b, "_VLX_OTHER"));
    XCloseDisplay(a);
    EXPECT_TRUE(wait_until([&] { return !selection_owned(b, "_VLX_TEST"); }));
    EXPECT_TRUE(claim_selection(b, "_VLX_TEST"));
    XCloseDisplay(b);
}

TEST(Selection, AnOwnerOfOursIsToldFromAnotherClients)
{
    Display* ours = open_display();
    Display* other = open_display();
    Display* look = open_display();
    ASSERT_TRUE(ours && other && look);
    EXPECT_FALSE(selection_claimed(look, "_VLX_TEST"));
    ASSERT_TRUE(claim_selection(ours, "_VLX_TEST"));
    EXPECT_TRUE(selection_claimed(look, "_VLX_TEST"));
    struct {
        const char* what;
        const char* res_name;
        const char* res_class;
    } others[] = {
        {"a window without a class", nullptr, nullptr},
        {"another program's window", "vlx_setting", "Vlx_setting"},
        {"the selection's name with another class", "_VLX_OTHER", "Other"},
        {"our class under another selection's name", "_VLX_TEST", SELECTION_OWNER_CLASS},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.what);
        own_as_another_client(other, "_VLX_OTHER", o.res_name, o.res_class);
        EXPECT_TRUE(selection_owned(look, "_VLX_OTHER"));
        EXPECT_FALSE(selection_claimed(look, "_VLX_OTHER"));
        EXPECT_FALSE(claim_selection(ours, "_VLX_OTHER"));
    }
    XCloseDisplay(ours);
    XCloseDisplay(other);
    XCloseDisplay(look);
}

// Processes that claim at the same moment: exactly one wins.
TEST(Selection, RacingClaimsHaveOneWinner)
{
    constexpr int racers = 8;
    int go[2], results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < racers; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            Display* dpy = XOpenDisplay(nullptr);
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0)  // all start when the pipe closes
                _exit(2);
            char won = dpy && claim_selection(dpy, "_VLX_RACE") ? '1' : '0';
            if (write(results[1], &won, 1) != 1)
                _exit(3);
            pause();  // keep the connection until killed
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(results[1]);
    usleep(200 * 1000);  // let every racer connect first; the race itself needs no timing
    close(go[1]);
    int winners = 0, answers = 0;
    char c;
    while (answers < racers && read(results[0], &c, 1) == 1) {
        ++answers;
        winners += c == '1';
    }
    for (pid_t pid : pids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    close(results[0]);
    EXPECT_EQ(answers, racers);
    EXPECT_EQ(winners, 1);
}

TEST(Selection, StaleCalibrationModeIsReset)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    Display* dpy = open_display();
    ASSERT_TRUE(dpy);
    auto with_mode = [](int32_t mode) {
        ConfigData d = DefaultConfigData;
        d.Calibration_Mode = mode;
        d.x = 321;
        return d;
    };

    write_file(path, config_text(with_mode(0)));
    EXPECT_FALSE(reset_stale_calibration_at(dpy, path.c_str()));
    EXPECT_EQ(read_file(path), config_text(with_mode(0)));

    write_file(path, config_text(with_mode(1)));
    EXPECT_TRUE(reset_stale_calibration_at(dpy, path.c_str()));
    EXPECT_EQ(read_file(path), config_text(with_mode(0)));  // only the mode changed

    // A live calibration owns its selection: its mode stays.
    Display* calibration = open_display();
    ASSERT_TRUE(claim_selection(calibration, CALIBRATION_SELECTION));
    write_file(path, config_text(with_mode(1)));
    EXPECT_FALSE(reset_stale_calibration_at(dpy, path.c_str()));
    EXPECT_EQ(read_file(path), config_text(with_mode(1)));
    XCloseDisplay(calibration);  // as if it were killed
    EXPECT_TRUE(wait_until([&] { return reset_stale_calibration_at(dpy, path.c_str()); }));
    EXPECT_EQ(read_file(path), config_text(with_mode(0)));

    // Another client's owner is not a calibration: the mode is reset.
    Display* other = open_display();
    own_as_another_client(other, CALIBRATION_SELECTION, "xclip", "Xclip");
    write_file(path, config_text(with_mode(1)));
    EXPECT_TRUE(reset_stale_calibration_at(dpy, path.c_str()));
    EXPECT_EQ(read_file(path), config_text(with_mode(0)));
    XCloseDisplay(other);

    EXPECT_FALSE(reset_stale_calibration_at(dpy, (dir / "missing").c_str()));
    EXPECT_FALSE(file_exists(dir / "missing"));
    XCloseDisplay(dpy);
}

// Binds the local X socket of display :n in the abstract namespace.
int listen_as_display(int n)
{
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    memcpy(a.sun_path + 1, name.data(), name.size());
    const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The X server of $DISPLAY, through its socket file.
int connect_to_server()
{
    const char* display = getenv("DISPLAY");
    const char* colon = display ? strrchr(display, ':') : nullptr;
    if (!colon)
        return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "/tmp/.X11-unix/X%d", atoi(colon + 1));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// One client's connection to the X server through this process. Once
// held, each request stops here until the test has looked at the world
// the waiting client left behind (check) and lets it on.
class HeldConnection {
public:
    explicit HeldConnection(std::function<void()> check) : check_(std::move(check))
    {
        for (int n = 900; n < 1000 && listen_fd_ < 0; ++n)
            if ((listen_fd_ = listen_as_display(n)) >= 0)
                name_ = ":" + std::to_string(n);
        if (listen_fd_ >= 0)
            thread_ = std::thread([this] { run(); });
    }
    ~HeldConnection()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : {listen_fd_, client_, server_})
            if (fd >= 0)
                close(fd);
    }
    const std::string& name() const { return name_; }
    void hold() { held_ = true; }
    int checks() const { return checks_; }

private:
    void run()
    {
        pollfd l{listen_fd_, POLLIN, 0};
        while (!stop_ && poll(&l, 1, 50) == 0) {
        }
        if (stop_ || (client_ = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC)) < 0 ||
            (server_ = connect_to_server()) < 0)
            return;
        char buf[65536];
        while (!stop_) {
            pollfd fds[2] = {{client_, POLLIN, 0}, {server_, POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0)
                continue;
            if (fds[1].revents) {
                ssize_t n = read(server_, buf, sizeof buf);
                if (n <= 0 || write(client_, buf, size_t(n)) != n)
                    return;
            }
            if (fds[0].revents) {
                if (held_) {
                    check_();
                    ++checks_;
                }
                ssize_t n = read(client_, buf, sizeof buf);
                if (n <= 0 || write(server_, buf, size_t(n)) != n)
                    return;
            }
        }
    }

    std::function<void()> check_;
    std::string name_;
    int listen_fd_ = -1, client_ = -1, server_ = -1;
    std::atomic<bool> stop_{false}, held_{false};
    std::atomic<int> checks_{0};
    std::thread thread_;
};

// A settings file nobody holds locked: it can be locked at once.
bool unlocked(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0)
        close(fd);
    return free;
}

// A server that dies while the reset waits for it ends the process through
// an I/O error handler that may write the settings file: the lock must not
// be held then. Every request of the reset waits here while the lock is
// looked at.
TEST(Selection, StaleCalibrationResetAsksTheServerWithTheFileUnlocked)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    ConfigData d = DefaultConfigData;
    d.Calibration_Mode = 1;
    write_file(path, config_text(d));
    std::atomic<int> locked_while_waiting{0};
    HeldConnection held([&] {
        if (!unlocked(path))
            ++locked_while_waiting;
    });
    ASSERT_FALSE(held.name().empty()) << "no free display number to listen at";
    Display* dpy = XOpenDisplay(held.name().c_str());
    ASSERT_TRUE(dpy);
    XSync(dpy, False);
    held.hold();
    EXPECT_TRUE(reset_stale_calibration_at(dpy, path.c_str()));
    EXPECT_GT(held.checks(), 0) << "the reset asked the server nothing";
    EXPECT_EQ(locked_while_waiting, 0);
    d.Calibration_Mode = 0;
    EXPECT_EQ(read_file(path), config_text(d));
    XCloseDisplay(dpy);
}

// A calibration that starts between the reset's look and its write (it
// claims, then writes its 1 just before the reset's 0) gets its mode back.
TEST(Selection, ACalibrationStartingDuringTheResetKeepsItsMode)
{
    TempDir dir;
    const std::string path = dir / "s.conf";
    ConfigData d = DefaultConfigData;
    d.Calibration_Mode = 1;
    write_file(path, config_text(d));
    Display* calibration = open_display();
    ASSERT_TRUE(calibration);
    bool claimed = false;
    HeldConnection held([&] {
        const auto now = parse_config_file(path);
        if (!claimed && now && now->Calibration_Mode == 0)
            claimed = claim_selection(calibration, CALIBRATION_SELECTION);
    });
    ASSERT_FALSE(held.name().empty()) << "no free display number to listen at";
    Display* dpy = XOpenDisplay(held.name().c_str());
    ASSERT_TRUE(dpy);
    XSync(dpy, False);
    held.hold();
    EXPECT_FALSE(reset_stale_calibration_at(dpy, path.c_str()));
    EXPECT_TRUE(claimed) << "the reset asked nothing after its write";
    EXPECT_EQ(read_file(path), config_text(d));
    XCloseDisplay(dpy);
    XCloseDisplay(calibration);
}

}  // namespace
