// vlx_touchd on a real kernel (the test VM), under Xvfb: a uinput touch
// screen read through evdev, with the events lost while the driver was
// held (SYN_DROPPED), a grab that someone else holds, --evdev auto without
// the right to open the devices, and the serial line on a real 8250 UART.
#include "configure.h"
#include "touchd_fixture.h"
#include "vm_fixture.h"
#include "x_observers.h"

#include <fcntl.h>
#include <linux/input.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vlxtest;
using namespace vmtest;

namespace {

// Each test starts the driver on a settings file of its own and watches it from outside: the
// pointer and buttons through the X server, the reported touch through the settings file, and
// messages through the driver's standard error.
class EvdevVm : public ::testing::Test {
protected:
    void SetUp() override
    {
        VLX_REQUIRE_VM();
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        settings_ = dir_ / "velmorax.conf";
    }
    void TearDown() override
    {
        // The driver ends first, so the check below sees the buttons as it left them on exit.
        // TearDown also runs when SetUp stopped early, so dpy_ may still be null.
        driver_.reset();
        if (dpy_) {
            EXPECT_EQ(buttons_down(dpy_), 0u) << "a button was left down";
            XCloseDisplay(dpy_);
        }
    }
    void start(UinputTouch& t, const ConfigData& s, std::vector<std::string> extra = {})
    {
        write_file(settings_, config_text(s));
        driver_ = start_evdev_driver(settings_, t.node(), extra);
    }
    // A file that is missing or caught half written reads as all zeros. The polling in file_has
    // then simply tries again, but a wait for 0, 0, 0 would match such a file.
    ConfigData file() { return parse_config_file(settings_).value_or(ConfigData{}); }
    bool pointer_at(int x, int y)
    {
        return wait_until([&] { return pointer_position(dpy_) == std::make_pair(x, y); }, 10000);
    }
    bool file_has(int x, int y, int down_up)
    {
        return wait_until(
            [&] {
                ConfigData d = file();
                return d.x == x && d.y == y && d.down_up == down_up;
            },
            10000);
    }
    // Waits for at least n button events; a caller that needs the exact list compares it
    // afterwards.
    bool seen(PointerRecorder& rec, size_t n)
    {
        return wait_until(
            [&] {
                XSync(dpy_, False);
                return rec.buttons().size() >= n;
            },
            10000);
    }
    // Holds the driver while the device's buffer overflows many times.
    template <class F> void while_stopped(F f)
    {
        driver_->signal(SIGSTOP);
        f();
        // An ASSERT that fails inside f returns from f alone, so the driver is still continued.
        driver_->signal(SIGCONT);
    }

    // Members are destroyed in reverse order, so the directory outlasts a driver that still uses
    // the settings in it.
    TempDir dir_;
    std::string settings_;
    Display* dpy_ = nullptr;
    std::unique_ptr<Process> driver_;
};

// The finger goes down at 400, 400 on the device, which is 100, 100 on the screen, a quarter of
// each value. It then moves and lifts while the driver is stopped, so the driver must work out the
// lift from the device's state.
TEST_F(EvdevVm, ALiftAmongLostEventsHappensWhereTheFingerLeft)
{
    using PE = PointerEvent;
    struct Case {
        int32_t mode;
        std::vector<PE> buttons;
    };
    // Mode 1 presses where the finger landed and releases where it left. Mode 2 does both where it
    // left, so a stale position would show in either list.
    const Case cases[] = {
        {1, {{ButtonPress, 1, 100, 100}, {ButtonRelease, 1, 700, 500}}},
        {2, {{ButtonPress, 1, 700, 500}, {ButtonRelease, 1, 700, 500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode == 1 ? "Click On Touch" : "Click On Release");
        UinputTouch t;
        start(t, quadruple_settings(c.mode));
        PointerRecorder rec;
        t.down(0, 400, 400);
        ASSERT_TRUE(pointer_at(100, 100)) << driver_->err();
        ASSERT_TRUE(file_has(100, 100, 1));
        while_stopped([&] {
            // The last step, i = 5000, reaches 2800, 2000 on the device, which is 700, 500 on the
            // screen.
            for (int i = 1; i <= 5000; ++i)
                t.move(0, 400 + 2400 * i / 5000, 400 + 1600 * i / 5000);
            t.up(0);
        });
        EXPECT_TRUE(file_has(700, 500, 0)) << read_file(settings_);
        ASSERT_TRUE(seen(rec, c.buttons.size())) << describe(rec.buttons());
        EXPECT_EQ(rec.buttons(), c.buttons) << describe(rec.buttons());
        // Assigning the next driver would start it before the old one ended, so the old one is
        // ended here, while its device still exists.
        driver_.reset();
    }
}

TEST_F(EvdevVm, AfterLostEventsThePointerNeverGoesBackToOlderPlaces)
{
    UinputTouch t;
    start(t, quadruple_settings(0));
    t.down(0, 400, 400);
    ASSERT_TRUE(pointer_at(100, 100)) << driver_->err() << " pointer at " << pointer_position(dpy_).first << ","
                                      << pointer_position(dpy_).second << "\n"
                                      << read_file(settings_);
    // Recording starts after the pointer has reached 100, 100, so the moves that led there are not
    // in the list.
    PointerRecorder rec;
    // a long wander around (700, 500), then the finger at (400, 300):
    // what the device still holds after the drop is older than that
    while_stopped([&] {
        // The kernel drops an absolute value equal to the last one, so x alternates between 2800
        // and 2801 to make every step an event.
        for (int i = 0; i < 5000; ++i)
            t.move(0, 2800 + i % 2, 2000);
        t.move(0, 1600, 1200);
    });
    ASSERT_TRUE(pointer_at(400, 300));
    t.move(0, 3200, 2400);
    ASSERT_TRUE(pointer_at(800, 600));
    XSync(dpy_, False);
    bool arrived = false;
    for (const PointerEvent& e : rec.events()) {
        if (e.type != MotionNotify)
            continue;
        // Any place may come before 400, 300. After it, only 800, 600 is allowed, since another
        // place would be an older one replayed.
        if (e.x == 400 && e.y == 300)
            arrived = true;
        else if (arrived) {
            EXPECT_TRUE(e.x == 800 && e.y == 600)
                << "went back to " << e.x << "," << e.y << ": " << describe(rec.events());
        }
    }
    // Without this check the loop would also pass if 400, 300 was never recorded.
    EXPECT_TRUE(arrived) << describe(rec.events());
    t.up(0);
    EXPECT_TRUE(file_has(800, 600, 0));
}

TEST_F(EvdevVm, AGrabHeldByAnotherIsTakenOnceItIsFree)
{
    UinputTouch t;
    // The grab belongs to the open file, and a copy inherited by the driver would keep it alive
    // after the close below. O_CLOEXEC prevents that.
    int other = open(t.node().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(ioctl(other, EVIOCGRAB, 1), 0);
    start(t, quadruple_settings(1));
    EXPECT_TRUE(wait_until([&] { return driver_->err().find("cannot grab") != std::string::npos; })) << driver_->err();
    close(other);
    EXPECT_TRUE(
        wait_until([&] { return driver_->err().find("grabbed " + t.node() + " now") != std::string::npos; }, 5000))
        << driver_->err();
    // Only one open file can hold the grab, so EBUSY for this second one shows that the driver has
    // it, beyond its own message.
    int probe = open(t.node().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_NE(ioctl(probe, EVIOCGRAB, 1), 0) << "the driver holds the device";
    EXPECT_EQ(errno, EBUSY);
    close(probe);
    // and it reads on: a tap clicks
    PointerRecorder rec;
    t.down(0, 800, 800);
    t.up(0);
    EXPECT_TRUE(seen(rec, 2)) << describe(rec.buttons()) << driver_->err();
}

// The grab is taken with a touch's press still queued: that touch began
// before the grab, so it is only reported, and the grab waits for its lift.
TEST_F(EvdevVm, ATouchQueuedWhenTheGrabIsTakenIsReportedAndTheGrabWaits)
{
    UinputTouch t;
    start(t, quadruple_settings(0), {"--mode", "beside"});
    // Both the press and the request for the right button arrive while the driver is stopped, so
    // it finds them together when it continues.
    while_stopped([&] {
        t.down(0, 2000, 1600);
        ASSERT_TRUE(update_setting_at(settings_.c_str(), [](ConfigData& d) { return d.Right_Button_Once = 1, true; }));
    });
    EXPECT_TRUE(file_has(500, 400, 1)) << read_file(settings_) << driver_->err();
    // The finger is still down here, so no grab may have been reported yet; the message is awaited
    // only after the lift.
    EXPECT_EQ(driver_->err().find("grabbed"), std::string::npos) << driver_->err();
    t.up(0);
    EXPECT_TRUE(file_has(500, 400, 0)) << read_file(settings_);
    EXPECT_TRUE(wait_until(
        [&] { return driver_->err().find("for its next touch (the right button)") != std::string::npos; }, 10000))
        << driver_->err();
}

TEST_F(EvdevVm, AutoTakesTheTouchScreenAndSaysWhatItCouldNotOpen)
{
    UinputTouch::Options keypad;
    keypad.name = "vlx test pad without INPUT_PROP_DIRECT";
    keypad.direct = false;
    UinputTouch pad(keypad);
    UinputTouch touch;
    ASSERT_LT(pad.node(), touch.node()) << "the pad comes first";
    // as root: the pad is passed over
    write_file(settings_, config_text(quadruple_settings(0)));
    driver_ = std::make_unique<Process>(
        std::vector<std::string>{bin_path("vlx_touchd"), "--settings", settings_, "--evdev", "auto"});
    EXPECT_TRUE(wait_until([&] { return driver_->err().find("reading " + touch.node()) != std::string::npos; }, 20000))
        << driver_->err();
    driver_.reset();
    // as a user who may open none of them: said, and it waits
    Process nobody({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", bin_path("vlx_touchd"),
                    "--settings", settings_, "--evdev", "auto"});
    EXPECT_TRUE(wait_until(
        [&] { return nobody.err().find("no touch screen among the input devices; ") != std::string::npos; }, 20000))
        << nobody.err();
    EXPECT_TRUE(nobody.running());
    EXPECT_NE(nobody.err().find("cannot open " + touch.node() + ": Permission denied"), std::string::npos)
        << nobody.err();
}

TEST_F(EvdevVm, ASpeedTheUartCannotRunAtIsSaid)
{
    HostController ctl;
    ASSERT_TRUE(ctl.ok());
    const std::string xconfig = dir_ / "XF86Config-4";
    write_file(settings_, config_text(drivertest::identity_settings(0)));
    struct Case {
        const char* speed;
        bool runs;  // the 8250 of the VM (115200 at most) takes it
    };
    for (const Case& c : {Case{"9600", true}, Case{"19200", true}, Case{"250000", false}, Case{"1000000", false}}) {
        SCOPED_TRACE(c.speed);
        write_file(xconfig, drivertest::xconfig_for("/dev/ttyS1", c.speed));
        // as root: the real UART is a serial line it opens
        auto d = drivertest::start_root_driver(settings_, xconfig, "/dev/ttyS1");
        const std::string said = d->err();
        if (c.runs) {
            EXPECT_NE(said.find(std::string("reading /dev/ttyS1 at ") + c.speed + " baud, protocol binary5-low"),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find("cannot run"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find(std::string("at ") + c.speed + " baud, protocol"), std::string::npos) << said;
            EXPECT_NE(said.find(std::string("the line cannot run at the ") + c.speed + " baud"), std::string::npos)
                << said;
        }
        // either way the line is read at the speed it has
        ASSERT_TRUE(ctl.cmd("tap 300 200"));
        EXPECT_TRUE(pointer_at(300, 200)) << d->err();
        ASSERT_TRUE(ctl.cmd("tap 600 400"));
        EXPECT_TRUE(pointer_at(600, 400)) << d->err();
    }
}

}  // namespace
