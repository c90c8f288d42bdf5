#include "touchd_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace drivertest {

Controller::Controller(const std::string& protocol, const std::string& link, int speed)
{
    int in[2], out[2];
    // Close-on-exec keeps these ends out of every program started later. A child holding a copy of
    // in[1] would keep the tool from seeing the end of its commands. The copies made on 0 and 1
    // below do not inherit the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string tool = vlxtest::tool_path("vlx_touchctl");
    std::vector<std::string> args = {tool, "--protocol", protocol, "--speed", std::to_string(speed)};
    if (!link.empty())
        args.insert(args.end(), {"--link", link});
    // These pointers lead into the strings of args, which must not change until the spawn is done.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number and may leave pid_ undefined on failure; -1 tells the
    // destructor that there is no child to wait for.
    if (posix_spawn(&pid_, tool.c_str(), &fa, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "cannot start " << tool;
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // With the child's ends closed here, a tool that dies gives end of file on out_ instead of a
    // silent pipe.
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    path_ = vlxtest::read_line(out_, buf_, 5000);
    EXPECT_FALSE(path_.empty()) << "the controller printed no path";
}

Controller::~Controller()
{
    if (in_ >= 0)
        close(in_);  // end of commands: it closes its terminal and ends
    if (pid_ > 0) {
        int status;
        // Up to 500 waits of 10 ms, about 5 s, for the tool to end by itself; after that it is
        // killed and reaped. out_ is closed only afterwards, so that the tool can still write
        // while it ends.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            usleep(10000);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (out_ >= 0)
        close(out_);
}

std::string Controller::answer(const std::string& line, int timeout_ms)
{
    std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
        return "";
    for (;;) {
        std::string r = vlxtest::read_line(out_, buf_, timeout_ms);
        // A path line is news, not the answer: "path /dev/pts/4" makes path_ "/dev/pts/4" and
        // reading goes on, with the full timeout again for the next line.
        if (r.rfind("path ", 0) != 0)
            return r;
        path_ = r.substr(5);
    }
}

bool Controller::cmd(const std::string& line, int timeout_ms)
{
    // Any answer but "ok" fails the test, so a command that is expected to fail has to go through
    // answer().
    const std::string r = answer(line, timeout_ms);
    if (r != "ok")
        ADD_FAILURE() << "controller: " << line << ": " << (r.empty() ? "no answer" : r);
    return r == "ok";
}

std::string xconfig_for(const std::string& port, const std::string& speed)
{
    return "Section \"ServerLayout\"\n"
           "\tIdentifier \"Layout0\"\n"
           "\tInputDevice\t\"VelMorax\" \"SendCoreEvents\"\n"
           "EndSection\n"
           "Section \"InputDevice\"\n"
           "\tIdentifier \"VelMorax\"\n"
           "\tDriver \"velmorax\"\n"
           "\tOption \"Device\" \"" +
           port +
           "\"\n"
           "\tOption \"Speed\" \"" +
           speed +
           "\"\n"
           "EndSection\n";
}

ConfigData identity_settings(int32_t mode)
{
    // The limits are the calibration targets of a 1024 x 768 screen, 100 pixels in from each edge:
    // 1024 - 100 = 924 and 768 - 100 = 668. A reading of 300 gives 100 + (300 - 100) * 824 / 824 =
    // 300. On another screen size readings and pixels would differ.
    ConfigData d = DefaultConfigData;
    d.MinimumX = 100, d.MaximumX = 924, d.Xaxis = 0;
    d.MinimumY = 100, d.MaximumY = 668, d.Yaxis = 0;
    d.Button_Emulation = mode;
    return d;
}

namespace {

std::unique_ptr<vlxtest::Process> start(std::vector<std::string> argv, const std::string& settings,
                                        const std::string& xconfig, const std::string& line,
                                        std::vector<std::string> extra, std::vector<std::string> env)
{
    argv.push_back(vlxtest::bin_path("vlx_touchd"));
    // An empty path leaves its option out, and the driver then uses its own default file.
    if (!settings.empty())
        argv.insert(argv.end(), {"--settings", settings});
    if (!xconfig.empty())
        argv.insert(argv.end(), {"--xconfig", xconfig});
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto p = std::make_unique<vlxtest::Process>(argv, env);
    const std::string want = "vlx_touchd: reading " + line;
    EXPECT_TRUE(vlxtest::wait_until([&] { return p->err().find(want) != std::string::npos; }, 10000)) << p->err();
    return p;
}

}  // namespace

std::unique_ptr<vlxtest::Process> start_driver(const std::string& settings, const std::string& xconfig,
                                               const std::string& line, std::vector<std::string> extra,
                                               std::vector<std::string> env)
{
    // A test run by root still runs the driver as another user: root's
    // files are its own (root maps to its id), yet it is not root.
    std::vector<std::string> prefix;
    // Without --fork, unshare becomes the program it runs, so the process held by the test is the
    // driver itself.
    if (geteuid() == 0)
        prefix = {"unshare", "--user", "--map-user=" + std::to_string(DRIVER_UID),
                  "--map-group=" + std::to_string(DRIVER_UID), "--"};
    return start(prefix, settings, xconfig, line, std::move(extra), std::move(env));
}

std::unique_ptr<vlxtest::Process> start_root_driver(const std::string& settings, const std::string& xconfig,
                                                    const std::string& line)
{
    return start({}, settings, xconfig, line, {}, {});
}

int count(const std::string& s, const std::string& text)
{
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count: "aa" occurs
    // twice in "aaa".
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1))
        ++n;
    return n;
}

}  // namespace drivertest
