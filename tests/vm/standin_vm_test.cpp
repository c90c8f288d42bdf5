// The package as a kiosk integrator lives with it, on a real kernel (the
// test VM) under the real Xorg with libinput and udevd: the .deb built from
// this tree installed with dpkg, a member of the settings group whose
// session is the installed autostart entries, a panel turned 2 degrees
// calibrated through the installed settings window; then an X restart, a
// replug and a fresh start of udev (a reboot), each followed by a 5 x 5
// grid through libinput within 2 pixels. /etc/udev/rules.d and
// /etc/X11/xorg.conf.d stay as the package found them all along.
#include "testsupport.h"

#include "calibration_matrix.h"
#include "panel_model.h"
#include "setting_fixture.h"
#include "udev_fixture.h"
#include "vm_fixture.h"
#include "window_calibration.h"
#include "xinput_touch.h"

#include <glob.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace vlxtest;
using namespace vmtest;

namespace {

constexpr AxisRange AXIS{0, 4095};
constexpr const char* USER = "kiosk";
constexpr const char* WATCHED[] = {"/etc/udev/rules.d", "/etc/X11/xorg.conf.d"};

struct Outcome {
    std::optional<int> status;
    std::string text;
};

Outcome run(std::vector<std::string> argv, int timeout_ms = 60000)
{
    Process p(std::move(argv));
    Outcome o;
    o.status = p.wait_exit(timeout_ms);
    o.text = p.out() + p.err();
    return o;
}

std::vector<std::string> matches(const std::string& pattern)
{
    std::vector<std::string> found;
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i)
            found.emplace_back(g.gl_pathv[i]);
    globfree(&g);
    return found;
}

// What a directory holds: each entry with its type, mode, owner and link
// target, and each file's SHA-256.
std::string snapshot(const std::string& dir)
{
    return run({"bash", "-c",
                "cd \"$1\" 2>/dev/null || { echo \"no $1\"; exit; }; export LC_ALL=C; "
                "find . -printf '%p %y %m %u:%g %l\\n' | sort; find . -type f -exec sha256sum {} + | sort -k2",
                "snapshot", dir})
        .text;
}

// The words of a desktop entry's Exec line (the package's have no quotes
// and no field codes).
std::vector<std::string> exec_of(const std::string& entry)
{
    std::istringstream in(read_file(entry));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Exec=", 0) == 0) {
            std::istringstream words(line.substr(5));
            std::vector<std::string> argv;
            for (std::string w; words >> w;)
                argv.push_back(w);
            return argv;
        }
    return {};
}

// How far the touches of a grid landed from their points.
struct Landing {
    double largest = 0, mean = 0;
    int touches = 0, missed = 0;
};

class StandIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLX_REQUIRE_VM();
        if (geteuid() != 0)
            GTEST_SKIP() << "installs the package: needs root in the test VM";
        setenv("DISPLAY", ":7", 1);
        read_panel_parts({"rotate", "2", "scale", "3.6", "4.8", "offset", "300", "100", "noise", "1", "seed", "3"}, 0,
                         &panel_);
    }
    void TearDown() override
    {
        stop_x();
        touch_.reset();
        udevd_.reset();
    }

    // The package built by install_package_build, as dpkg installs it.
    void install()
    {
        const auto debs = matches(std::string(VLX_PACKAGE_DIR) + "/velmorax-desktop_*.deb");
        ASSERT_EQ(debs.size(), 1u) << "no single package in " << VLX_PACKAGE_DIR << " (install_package_build)";
        // man-db's index is not rebuilt: minutes in an emulated machine
        unlink("/var/lib/man-db/auto-update");
        const Outcome dpkg = run({"dpkg", "-i", debs[0]}, 120000);
        ASSERT_EQ(dpkg.status, 0) << dpkg.text;
        // a desktop user of the touch screen: the settings group, and input
        // for the kernel's touch screen
        const Outcome add = run({"useradd", "-m", "-U", "-G", "velmorax,input", USER});
        ASSERT_EQ(add.status, 0) << add.text;
        const passwd* pw = getpwnam(USER);
        ASSERT_NE(pw, nullptr);
        runtime_dir_ = "/run/user/" + std::to_string(pw->pw_uid);
        ASSERT_EQ(mkdir(runtime_dir_.c_str(), 0700), 0);
        ASSERT_EQ(chown(runtime_dir_.c_str(), pw->pw_uid, pw->pw_gid), 0);
    }

    // udevd as at boot: the input devices that are there get their events
    // again.
    void start_udev()
    {
        udevd_ = std::make_unique<Process>(std::vector<std::string>{"/lib/systemd/systemd-udevd"});
        ASSERT_TRUE(wait_until([] { return access("/run/udev/control", F_OK) == 0; }, 20000)) << udevd_->err();
        EXPECT_EQ(run({"udevadm", "trigger", "--action=add", "--subsystem-match=input"}).status, 0);
        EXPECT_EQ(run({"udevadm", "settle", "--timeout=30"}).status, 0);
    }

    void start_x()
    {
        xorg_ = std::make_unique<Process>(
            std::vector<std::string>{"Xorg", ":7", "-config", VLX_VM_DIR "/xorg-dummy.conf", "-noreset", "-nolisten",
                                     "tcp", "-novtswitch", "-sharevts", "-logfile", xlog_ / "Xorg.log"});
        ASSERT_TRUE(wait_until([&] { return (dpy_ = XOpenDisplay(nullptr)) != nullptr || !xorg_->running(); }, 90000))
            << read_file(xlog_ / "Xorg.log");
        ASSERT_NE(dpy_, nullptr) << read_file(xlog_ / "Xorg.log");
    }

    // The session ends with the X server: its programs lose their display.
    void stop_x()
    {
        if (dpy_)
            XCloseDisplay(dpy_);
        dpy_ = nullptr;
        xorg_.reset();
        for (auto& p : session_)
            p->wait_exit(10000);
        session_.clear();
        driver_ = nullptr;
    }

    std::vector<std::string> as_the_user(std::vector<std::string> argv)
    {
        std::vector<std::string> cmd = {"setpriv",
                                        std::string("--reuid=") + USER,
                                        std::string("--regid=") + USER,
                                        "--init-groups",
                                        "--",
                                        "env",
                                        "-i",
                                        std::string("HOME=/home/") + USER,
                                        std::string("USER=") + USER,
                                        std::string("LOGNAME=") + USER,
                                        "DISPLAY=:7",
                                        "XDG_RUNTIME_DIR=" + runtime_dir_,
                                        "PATH=/usr/local/bin:/usr/bin:/bin",
                                        "LANG=C.UTF-8"};
        cmd.insert(cmd.end(), argv.begin(), argv.end());
        return cmd;
    }

    // The user's session: what the installed autostart entries start, as
    // the user; the driver among them reads the touch screen.
    void start_session()
    {
        const auto entries = matches("/etc/xdg/autostart/velmorax-*.desktop");
        ASSERT_FALSE(entries.empty()) << "the package installs no autostart entry";
        for (const auto& e : entries) {
            const auto argv = exec_of(e);
            ASSERT_FALSE(argv.empty()) << e << " has no Exec";
            session_.push_back(std::make_unique<Process>(as_the_user(argv)));
            if (argv[0].ends_with("/vlx_touchd"))
                driver_ = session_.back().get();
        }
        ASSERT_NE(driver_, nullptr) << "no autostart entry starts the driver";
        const std::string want = "vlx_touchd: reading " + touch_->node();
        ASSERT_TRUE(
            wait_until([&] { return driver_->err().find(want) != std::string::npos || !driver_->running(); }, 30000) &&
            driver_->running())
            << "the session's driver does not read the touch screen " << touch_->node() << " ("
            << (driver_->running() ? "it runs" : "it ended") << "): " << driver_->err();
    }

    // The X server's device for the touch screen, once libinput has given
    // it its matrix property.
    void x_device()
    {
        xdev_.reset();
        ASSERT_TRUE(wait_until(
            [&] {
                if (!xdev_)
                    xdev_ = find_x_input_device(dpy_, touch_->node());
                return xdev_ && get_libinput_matrix(dpy_, *xdev_).has_value();
            },
            30000))
            << "the X server did not add " << touch_->node() << " through libinput";
    }
    CalibrationMatrix device_matrix()
    {
        return xdev_ ? get_libinput_matrix(dpy_, *xdev_).value_or(CalibrationMatrix{}) : CalibrationMatrix{};
    }

    // The calibration as the user makes it: the settings window from its
    // menu entry, "Calibration", the four targets touched through the
    // panel, Alt+A, and the window closed with Alt+C.
    void calibrate()
    {
        const auto argv = exec_of("/usr/share/applications/velmorax-setting.desktop");
        ASSERT_FALSE(argv.empty());
        Process setting(as_the_user(argv));
        Window w = 0;
        ASSERT_NO_FATAL_FAILURE(
            touch_the_calibration(dpy_, setting, *driver_, *touch_, panel_, AXIS.max, 1024, 768, &w));
        const int32_t before = file().MinimumX;
        ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w), "key", "alt+a"}));
        ASSERT_TRUE(wait_until([&] { return file().MinimumX != before; }, 10000)) << read_file(SETTING_FILE);
        // Apply's failures go to standard error beside its dialog
        ASSERT_TRUE(settingtest::xdotool({"windowfocus", "--sync", std::to_string(w), "key", "alt+c"}));
        EXPECT_EQ(setting.wait_exit(10000), 0) << "the window stays after Apply: " << setting.err();
        EXPECT_EQ(setting.err().find("Could not"), std::string::npos) << setting.err();
    }

    ConfigData file() { return parse_config_file(SETTING_FILE).value_or(ConfigData{}); }

    // Touches the screen point (x, y) through the panel: where libinput put
    // the pointer, once the driver has written that same place into the
    // settings file, or nothing.
    std::optional<std::pair<int, int>> touch_at(double x, double y)
    {
        auto [rx, ry] = panel_.read(x, y, AXIS.max);
        const auto before = pointer_position(dpy_);
        touch_->down(0, rx, ry);
        std::pair<int, int> at{-1, -1};
        const bool landed = wait_until(
            [&] {
                at = pointer_position(dpy_);
                const ConfigData d = file();
                return at != before && d.down_up == 1 && std::abs(d.x - at.first) <= 1 &&
                       std::abs(d.y - at.second) <= 1;
            },
            10000);
        touch_->up(0);
        EXPECT_TRUE(wait_until([&] { return file().down_up == 0; }, 10000)) << read_file(SETTING_FILE);
        if (!landed)
            return std::nullopt;
        return at;
    }

    // After `when`: the device has the matrix of the calibration again, and
    // a 5 x 5 grid 20 pixels in from the screen's edges lands within 2 px.
    void grid(const char* when)
    {
        SCOPED_TRACE(when);
        const bool has = wait_until([&] { return same_matrix(device_matrix(), kept_); }, 20000);
        EXPECT_TRUE(has) << "the device's matrix " << matrix_text(device_matrix()) << ", the calibration's "
                         << matrix_text(kept_);
        Landing l;
        double sum = 0;
        for (int j = 0; j < 5 && !l.missed; ++j)
            for (int i = 0; i < 5 && !l.missed; ++i) {
                const double x = 20 + (1024 - 41) * i / 4.0, y = 20 + (768 - 41) * j / 4.0;
                ++l.touches;
                const auto at = touch_at(x, y);
                if (!at) {
                    // the driver lost the screen: the rest, each waited for as long, miss too
                    l.missed = 25 - l.touches + 1;
                    l.touches = 25;
                    break;
                }
                const double e = std::hypot(at->first - x, at->second - y);
                l.largest = std::max(l.largest, e);
                sum += e;
            }
        l.mean = l.touches > l.missed ? sum / (l.touches - l.missed) : 0;
        printf("%s: 25 touches through libinput, largest / mean error %.2f / %.2f px, %d missed\n", when, l.largest,
               l.mean, l.missed);
        fflush(stdout);
        EXPECT_EQ(l.missed, 0);
        EXPECT_LE(l.largest, 2.0);
    }

    void same_as_before(const char* when)
    {
        for (size_t i = 0; i < std::size(WATCHED); ++i)
            EXPECT_EQ(snapshot(WATCHED[i]), before_[i]) << WATCHED[i] << " changed " << when;
    }

    TempDir xlog_;
    std::unique_ptr<Process> udevd_, xorg_;
    Display* dpy_ = nullptr;
    std::vector<std::unique_ptr<Process>> session_;
    Process* driver_ = nullptr;
    std::unique_ptr<UinputTouch> touch_;
    std::optional<int> xdev_;
    PanelModel panel_;
    CalibrationMatrix kept_;
    std::string runtime_dir_;
    std::string before_[std::size(WATCHED)];
};

TEST_F(StandIn, AGroupMembersCalibrationSurvivesAnXRestartAReplugAndAFreshStartOfUdev)
{
    const auto start = std::chrono::steady_clock::now();
    const auto step = [&](const char* what) {
        printf("%s at %.1f s\n", what, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        fflush(stdout);
    };
    for (size_t i = 0; i < std::size(WATCHED); ++i)
        before_[i] = snapshot(WATCHED[i]);
    ASSERT_NO_FATAL_FAILURE(install());
    step("installed");
    ASSERT_NO_FATAL_FAILURE(start_udev());
    // the port's identity that a USB screen has from udev
    ASSERT_TRUE(give_test_identities());
    touch_ = std::make_unique<UinputTouch>();
    ASSERT_EQ(run({"udevadm", "settle", "--timeout=30"}).status, 0);
    ASSERT_NO_FATAL_FAILURE(start_x());
    ASSERT_NO_FATAL_FAILURE(x_device());
    step("X and udevd started");
    ASSERT_NO_FATAL_FAILURE(start_session());

    ASSERT_NO_FATAL_FAILURE(calibrate());
    ASSERT_TRUE(wait_until([&] { return !same_matrix(device_matrix(), CalibrationMatrix{}); }, 10000))
        << "Apply gave the device no matrix";
    kept_ = device_matrix();
    EXPECT_NE(kept_.m[1], 0) << matrix_text(kept_) << ": the panel is turned, the matrix is not";
    grid("after Apply");
    same_as_before("by the install and the calibration");

    stop_x();
    ASSERT_NO_FATAL_FAILURE(start_x());
    ASSERT_NO_FATAL_FAILURE(x_device());
    ASSERT_NO_FATAL_FAILURE(start_session());
    grid("after an X restart");

    // Replugged at another node: another input device takes the old one
    // while the screen is out.
    const std::string node = touch_->node();
    const size_t said = driver_->err().size();
    touch_.reset();
    ASSERT_TRUE(wait_until([&] { return !find_x_input_device(dpy_, node); }, 30000)) << "the X server kept " << node;
    UinputTouch other({.name = "vlx test other device", .direct = false});
    touch_ = std::make_unique<UinputTouch>();
    ASSERT_NE(touch_->node(), node);
    ASSERT_NO_FATAL_FAILURE(x_device());
    EXPECT_TRUE(wait_until(
        [&] { return driver_->err().find("vlx_touchd: reading " + touch_->node(), said) != std::string::npos; }, 30000))
        << "the driver does not follow the screen to " << touch_->node() << ": " << driver_->err().substr(said);
    grid("after a replug");

    // A reboot: the session and X end, udev's database starts empty (the
    // rule that stands for the screen's port stays), the device is there
    // before udevd, whose rules see it at its start.
    stop_x();
    touch_.reset();
    udevd_.reset();
    run({"find", "/run/udev", "-mindepth", "1", "-maxdepth", "1", "!", "-name", "rules.d", "-exec", "rm", "-rf", "{}",
         "+"});
    touch_ = std::make_unique<UinputTouch>();
    ASSERT_NO_FATAL_FAILURE(start_udev());
    ASSERT_NO_FATAL_FAILURE(start_x());
    ASSERT_NO_FATAL_FAILURE(x_device());
    // before the session, as under a login screen
    EXPECT_TRUE(wait_until([&] { return same_matrix(device_matrix(), kept_); }, 10000))
        << "before the session the device's matrix is " << matrix_text(device_matrix()) << ", not the calibration's "
        << matrix_text(kept_) << "; udev gives it: " << run({"udevadm", "info", touch_->node()}).text;
    ASSERT_NO_FATAL_FAILURE(start_session());
    grid("after a fresh start of udev");
    same_as_before("by the restarts and the replug");
    step("done");
}

}  // namespace
