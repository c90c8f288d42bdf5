// vlx_touchd with the real settings window at the fixed paths: a whole
// calibration whose touches come from the stand-in controller over a serial
// line, a new port chosen on the Diagnostics page, and a port path longer
// than the window's record holds.
#include "setting_fixture.h"
#include "touchd_fixture.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

using namespace vlxtest;
using namespace drivertest;
using settingtest::click_until;
using settingtest::find_window;
using settingtest::xconfig_text;
using settingtest::xdotool;

namespace {

// The settings window offers only COM1..COM4 (/dev/ttyS0..3) and this
// machine has at most /dev/ttyS0, with nothing behind it. So, in the
// sandbox's own mount namespace, /dev becomes a tmpfs holding the nodes the
// programs use, bound from the real /dev, and each controller's terminal is
// bound onto a ttyS name: the window stores that name, and the driver opens
// it and reads the controller's bytes through it.
class SerialPorts {
public:
    SerialPorts()
    {
        if (mount("/dev", saved_.path().c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return;
        const bool made = mount("tmpfs", "/dev", "tmpfs", MS_NOSUID, "mode=755") == 0;
        if (made) {
            mounted_ = true;
            ok_ = true;
            for (const char* n : {"null", "zero", "full", "random", "urandom", "tty"})
                ok_ = ok_ && bind(saved_ / n, std::string("/dev/") + n, false);
            for (const char* n : {"pts", "shm"})
                ok_ = ok_ && bind(saved_ / n, std::string("/dev/") + n, true);
            ok_ = ok_ && symlink("pts/ptmx", "/dev/ptmx") == 0 && symlink("/proc/self/fd", "/dev/fd") == 0 &&
                  symlink("/proc/self/fd/0", "/dev/stdin") == 0 && symlink("/proc/self/fd/1", "/dev/stdout") == 0 &&
                  symlink("/proc/self/fd/2", "/dev/stderr") == 0;
        }
        umount2(saved_.path().c_str(), MNT_DETACH);  // the binds above keep what they need
    }
    ~SerialPorts()
    {
        if (mounted_)
            umount2("/dev", MNT_DETACH);
    }
    SerialPorts(const SerialPorts&) = delete;
    SerialPorts& operator=(const SerialPorts&) = delete;
    bool ok() const { return ok_; }

    // The controller's terminal under the name port.
    bool attach(const Controller& ctl, const std::string& port) { return bind(ctl.path(), port, false); }

private:
    static bool bind(const std::string& from, const std::string& to, bool dir)
    {
        const bool made = dir ? mkdir(to.c_str(), 0755) == 0 : close(open(to.c_str(), O_CREAT | O_WRONLY, 0644)) == 0;
        return made && mount(from.c_str(), to.c_str(), nullptr, MS_BIND | (dir ? MS_REC : 0), nullptr) == 0;
    }
    TempDir saved_;
    bool mounted_ = false, ok_ = false;
};

// Where the "Calibration" button lies in the settings window.
constexpr int BUTTON_X = 237, BUTTON_Y = 428;
const char* const kTitle = "Velmorax Setting";

// A panel whose X readings fall from left to right and whose Y readings
// rise from top to bottom, each with its own scale and offset.
struct Raw {
    int x, y;
};
Raw panel(int px, int py)
{
    return {4000 - 3 * px, 300 + 4 * py};
}

class TouchdSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        ports_ = std::make_unique<SerialPorts>();
        ASSERT_TRUE(ports_->ok()) << "cannot make the serial ports in this namespace";
    }
    void TearDown() override
    {
        setting_.reset();
        driver_.reset();
        ctls_.clear();
        ports_.reset();
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    // A stand-in controller on port.
    Controller& controller(const std::string& port)
    {
        ctls_.push_back(std::make_unique<Controller>());
        EXPECT_TRUE(ports_->attach(*ctls_.back(), port)) << port;
        return *ctls_.back();
    }

    // The settings window on the files as they are, focused.
    void open_window()
    {
        setting_ = std::make_unique<Process>(std::vector<std::string>{bin_path("vlx_setting")});
        ASSERT_TRUE(wait_until([&] { return (window_ = find_window(dpy_, "vlx_setting", kTitle)) != 0; }, 15000))
            << setting_->err();
        focus();
    }
    void focus() { ASSERT_TRUE(xdotool({"windowfocus", "--sync", std::to_string(window_)})); }

    std::pair<int, int> pointer() { return pointer_position(dpy_); }
    bool pointer_near(int x, int y, int tolerance)
    {
        return wait_until([&] {
            auto [px, py] = pointer();
            return std::abs(px - x) <= tolerance && std::abs(py - y) <= tolerance;
        });
    }
    bool said(const std::string& text)
    {
        return wait_until([&] { return setting_->out().find(text) != std::string::npos; }, 10000);
    }
    static ConfigData file() { return parse_config_file(SETTING_FILE).value_or(ConfigData{}); }

    Display* dpy_ = nullptr;
    std::unique_ptr<SerialPorts> ports_;
    std::vector<std::unique_ptr<Controller>> ctls_;
    std::unique_ptr<Process> driver_, setting_;
    Window window_ = 0;
};

TEST_F(TouchdSetting, ACalibrationFromTheSerialLineMakesTouchesLandOnTheTargets)
{
    ConfigData stored = DefaultConfigData;
    stored.MinimumX = 300, stored.MaximumX = 700, stored.Xaxis = 0;  // far from this panel
    stored.MinimumY = 200, stored.MaximumY = 800, stored.Yaxis = 1;
    stored.Button_Emulation = 0;  // the checks' touches must click nothing in the window
    write_file(SETTING_FILE, config_text(stored));
    Controller& ctl = controller("/dev/ttyS0");
    write_file(XCONFIG_FILE, xconfig_text("/dev/ttyS0", "9600"));
    driver_ = start_driver("", "", "/dev/ttyS0 at 9600");
    ASSERT_TRUE(ctl.cmd("wait-open"));

    open_window();
    ASSERT_TRUE(click_until(dpy_, window_, BUTTON_X, BUTTON_Y, [] { return file().Calibration_Mode == 1; }))
        << setting_->out() << setting_->err();

    // the targets in the calibration's order, each touched a little off
    const int targets[4][2] = {{100, 100}, {924, 100}, {924, 668}, {100, 668}};
    const int off[4][2] = {{2, -3}, {-1, 2}, {3, 1}, {-2, -1}};
    for (int i = 0; i < 4; ++i) {
        Raw r = panel(targets[i][0], targets[i][1]);
        r.x += off[i][0], r.y += off[i][1];
        const std::string at = std::to_string(r.x) + " " + std::to_string(r.y);
        // the last touch is held until the calibration has ended, as a
        // finger is on a busy machine
        ASSERT_TRUE(ctl.play(i < 3 ? "tap " + at : "down " + at));
        const std::string line =
            "Press " + std::to_string(i) + ", X : " + std::to_string(r.x) + ", Y : " + std::to_string(r.y);
        ASSERT_TRUE(said(line)) << setting_->out() << driver_->err();
    }
    ASSERT_TRUE(said("Calibration End")) << setting_->out();
    ASSERT_TRUE(wait_until([] { return file().Calibration_Mode == 0; })) << read_file(SETTING_FILE);
    ASSERT_TRUE(ctl.play("up"));
    // the last touch was lifted after the calibration ended: no position,
    // so that it is not taken for a touch at its raw reading
    EXPECT_TRUE(wait_until([] { return file().down_up == 0; }));
    EXPECT_EQ(file().x, -1);
    EXPECT_EQ(file().y, -1);

    focus();
    ASSERT_TRUE(xdotool({"key", "alt+a"}));
    ASSERT_TRUE(wait_until([] { return file().x == -1 && file().MinimumX != 300; })) << read_file(SETTING_FILE);
    ConfigData f = file();
    EXPECT_EQ(f.Xaxis, 1);
    EXPECT_EQ(f.Yaxis, 0);
    EXPECT_NEAR(f.MaximumX, panel(100, 0).x, 3);
    EXPECT_NEAR(f.MinimumX, panel(924, 0).x, 3);
    EXPECT_NEAR(f.MinimumY, panel(0, 100).y, 3);
    EXPECT_NEAR(f.MaximumY, panel(0, 668).y, 3);

    // the targets again, and the middle of the screen, now through the limits
    const int checks[5][2] = {{100, 100}, {924, 100}, {924, 668}, {100, 668}, {512, 384}};
    for (const auto& c : checks) {
        SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]));
        const Raw r = panel(c[0], c[1]);
        ASSERT_TRUE(ctl.play("tap " + std::to_string(r.x) + " " + std::to_string(r.y)));
        EXPECT_TRUE(pointer_near(c[0], c[1], 2)) << pointer().first << "," << pointer().second;
    }
    focus();
    ASSERT_TRUE(xdotool({"key", "alt+c"}));
    EXPECT_EQ(setting_->wait_exit(10000), 0) << setting_->err();
}

TEST_F(TouchdSetting, APortAppliedOnTheDiagnosticsPageIsReadAtOnce)
{
    ConfigData stored = DefaultConfigData;
    stored.MinimumX = 100, stored.MaximumX = 924, stored.Xaxis = 0;  // raw readings are pixels
    stored.MinimumY = 100, stored.MaximumY = 668, stored.Yaxis = 0;
    write_file(SETTING_FILE, config_text(stored));
    Controller& com2 = controller("/dev/ttyS1");
    Controller& com3 = controller("/dev/ttyS2");
    write_file(XCONFIG_FILE, xconfig_text("/dev/ttyS1", "9600"));
    driver_ = start_driver("", "", "/dev/ttyS1 at 9600");
    ASSERT_TRUE(com2.cmd("wait-open"));
    ASSERT_TRUE(com2.play("tap 300 300"));
    ASSERT_TRUE(pointer_near(300, 300, 0));

    open_window();
    // to the Diagnostics page, into the port menu, one item down: COM3
    ASSERT_TRUE(xdotool({"key", "ctrl+Page_Down", "Tab", "Down", "alt+a"}));
    ASSERT_TRUE(wait_until([] {
        PortConfigData p{};
        return load_port_setting_from(XCONFIG_FILE, &p) && std::string(p.Port) == "/dev/ttyS2";
    })) << read_file(XCONFIG_FILE);
    ASSERT_TRUE(com3.cmd("wait-open")) << driver_->err();
    EXPECT_TRUE(wait_until([&] { return driver_->err().find("reading /dev/ttyS2 at 9600") != std::string::npos; }))
        << driver_->err();
    ASSERT_TRUE(com3.play("tap 700 200"));
    EXPECT_TRUE(pointer_near(700, 200, 0)) << pointer().first << "," << pointer().second;
    // the old line is no longer read: its bytes stay where they were written
    ASSERT_TRUE(com2.cmd("tap 400 500"));
    EXPECT_NE(com2.answer("sync 300"), "ok");
    ASSERT_TRUE(com3.play("tap 710 210"));
    EXPECT_TRUE(pointer_near(710, 210, 0)) << pointer().first << "," << pointer().second;

    focus();
    ASSERT_TRUE(xdotool({"key", "alt+c"}));
    EXPECT_EQ(setting_->wait_exit(10000), 0) << setting_->err();
}

// A stable name of a USB adapter is longer than the window's record: the
// window shows it and leaves it as the file has it, also when Apply
// rewrites the file for a new speed, and says so; the driver reads it.
TEST_F(TouchdSetting, ALongPortPathIsShownAndKeptWhole)
{
    const std::string by_id = "/dev/serial/by-id/usb-Velmorax_Touch_Controller_0001-if00-port0";
    ASSERT_EQ(system("mkdir -p /dev/serial/by-id"), 0);
    write_file(SETTING_FILE, config_text(DefaultConfigData));
    Controller& ctl = controller(by_id);
    write_file(XCONFIG_FILE, xconfig_text(by_id, "9600"));
    driver_ = start_driver("", "", by_id + " at 9600");
    ASSERT_TRUE(ctl.cmd("wait-open"));

    open_window();
    EXPECT_TRUE(wait_until([&] { return setting_->err().find("The port " + by_id) != std::string::npos; }))
        << setting_->err();
    // to the Diagnostics page, past the port menu to the speed menu, one
    // item down: 14400
    ASSERT_TRUE(xdotool({"key", "ctrl+Page_Down", "Tab", "Tab", "Down", "alt+a"}));
    ASSERT_TRUE(wait_until([] { return read_file(XCONFIG_FILE).find("\"14400\"") != std::string::npos; }))
        << read_file(XCONFIG_FILE);
    PortValues now;
    ASSERT_TRUE(load_port_values_from(XCONFIG_FILE, &now));
    EXPECT_EQ(now.port, by_id) << read_file(XCONFIG_FILE);
    EXPECT_EQ(now.baud, "14400");
    EXPECT_TRUE(wait_until([&] { return driver_->err().find(by_id + " at 14400") != std::string::npos; }))
        << driver_->err();

    // a port chosen in its place replaces it
    focus();
    ASSERT_TRUE(xdotool({"key", "shift+Tab", "Down", "alt+a"}));
    ASSERT_TRUE(wait_until([] {
        PortValues v;
        return load_port_values_from(XCONFIG_FILE, &v) && v.port == "/dev/ttyS0";
    })) << read_file(XCONFIG_FILE);

    focus();
    ASSERT_TRUE(xdotool({"key", "alt+c"}));
    EXPECT_EQ(setting_->wait_exit(10000), 0) << setting_->err();
}

}  // namespace
