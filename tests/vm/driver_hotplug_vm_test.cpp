// vlx_touchd following kernel touch screens through udev's monitor, on a
// real kernel with udevd (the test VM): started with none, a screen that
// comes later, one that comes back at another node, a second one, and one
// chosen by its name.
#include "configure.h"
#include "touchd_fixture.h"
#include "vm_fixture.h"
#include "x_observers.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vlxtest;
using namespace vmtest;

namespace {

// Each test gets its own settings file, X configuration and X connection, while one udevd serves
// the whole suite. The tests follow the driver through its standard error and through the settings
// file it writes.
class HotplugVm : public ::testing::Test {
protected:
    // The suite owns this process through a raw pointer, so TearDownTestSuite has to delete it.
    // This runs before SetUp has checked for the VM, and deleting a null pointer there does no
    // harm.
    static void SetUpTestSuite() { udevd_ = start_udevd().release(); }
    static void TearDownTestSuite()
    {
        delete udevd_;
        udevd_ = nullptr;
    }
    void SetUp() override
    {
        VLX_REQUIRE_VM();
        ASSERT_TRUE(udev_is_running()) << "no udevd";
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        settings_ = dir_ / "velmorax.conf";
        xconfig_ = dir_ / "XF86Config-4";
        write_file(settings_, config_text(quadruple_settings(0)));
        write_file(xconfig_, "");  // no serial port
    }
    void TearDown() override
    {
        // The driver ends before the buttons are checked, so a button it leaves pressed is
        // counted. dpy_ is still null when SetUp stopped early.
        driver_.reset();
        if (dpy_) {
            EXPECT_EQ(buttons_down(dpy_), 0u) << "a button was left down";
            XCloseDisplay(dpy_);
        }
    }
    // As a session starts it: no option but the files.
    void start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {bin_path("vlx_touchd"), "--settings", settings_, "--xconfig", xconfig_};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // The new process starts before the assignment destroys the old one, so a test that starts
        // a second driver resets driver_ first. The captured output begins afresh with each start.
        driver_ = std::make_unique<Process>(argv);
    }
    bool said(const std::string& what, int timeout_ms = 20000)
    {
        // The search covers all output since the start, so a message printed earlier matches at
        // once. To wait for a repeated message, use count().
        return wait_until([&] { return driver_->err().find(what) != std::string::npos; }, timeout_ms);
    }
    size_t count(const std::string& what)
    {
        const std::string e = driver_->err();
        size_t n = 0;
        for (size_t at = e.find(what); at != std::string::npos; at = e.find(what, at + 1))
            ++n;
        return n;
    }
    // A tap at pixel (x, y) reaches the settings file.
    bool tap_reaches_file(UinputTouch& t, int x, int y)
    {
        // The settings take four raw units per pixel: pixel (200, 150) is tapped at raw (800,
        // 600). Waiting for down_up == 0 makes sure the lift has been written too.
        t.tap(4 * x, 4 * y);
        return wait_until(
            [&] {
                ConfigData d = parse_config_file(settings_).value_or(ConfigData{});
                return d.x == x && d.y == y && d.down_up == 0;
            },
            10000);
    }
    static UinputTouch::Options named(const char* name)
    {
        UinputTouch::Options o;
        o.name = name;
        return o;
    }

    static Process* udevd_;
    TempDir dir_;
    std::string settings_, xconfig_;
    Display* dpy_ = nullptr;
    std::unique_ptr<Process> driver_;
};

Process* HotplugVm::udevd_ = nullptr;

// Tries the grab itself, since the kernel gives a device to one holder at a time. A node that
// cannot be opened counts as not free.
bool grab_is_free(const std::string& node)
{
    int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ioctl(fd, EVIOCGRAB, 1) == 0;
    // Closing the descriptor also ends the grab just taken, so the probe does not keep the screen
    // from others.
    close(fd);
    return free;
}

TEST_F(HotplugVm, StartedWithNoScreenItWaitsAndTakesOneThatComesLaterOrComesBackElsewhere)
{
    start();
    ASSERT_TRUE(said("no touch screen among the input devices; waiting for one")) << driver_->err();
    EXPECT_TRUE(driver_->running()) << driver_->err();
    // Counting newlines counts lines: waiting must not repeat its message.
    EXPECT_EQ(count("\n"), 1u) << "one line: " << driver_->err();
    std::string first;
    {
        UinputTouch t;
        first = t.node();
        ASSERT_TRUE(said("reading " + first)) << driver_->err();
        EXPECT_TRUE(tap_reaches_file(t, 200, 150)) << read_file(settings_) << driver_->err();
    }
    // The message from the start is still in the output, so only a second one shows that the
    // unplugging was noticed.
    ASSERT_TRUE(wait_until([&] { return count("waiting for one") == 2; }, 20000)) << driver_->err();
    // the same screen back at another node: the first free one is taken by
    // another device first
    UinputTouch::Options pad;
    pad.name = "vlx test pad without INPUT_PROP_DIRECT";
    pad.direct = false;
    UinputTouch filler(pad);
    UinputTouch again;
    // Were the node the same, the earlier "reading" line would satisfy the next check without the
    // screen having been taken again.
    ASSERT_NE(again.node(), first);
    ASSERT_TRUE(said("reading " + again.node())) << driver_->err();
    EXPECT_TRUE(tap_reaches_file(again, 300, 250)) << read_file(settings_) << driver_->err();
    EXPECT_TRUE(driver_->running());
}

// The X server configuration names the serial port: it is served instead.
TEST_F(HotplugVm, AKernelScreenServesWhileNoSerialPortIsNamed)
{
    HostController ctl;
    ASSERT_TRUE(ctl.ok());
    UinputTouch t;
    start();
    ASSERT_TRUE(said("reading " + t.node())) << driver_->err();
    // the stand-in controller's readings are pixels
    write_file(settings_, config_text(drivertest::identity_settings(0)));
    // Written after the identity settings, so they are in place when the serial line is taken up.
    // Under the quadruple settings a tap at 300 200 would land near pixel (75, 50).
    write_file(xconfig_, drivertest::xconfig_for("/dev/ttyS1", "9600"));
    ASSERT_TRUE(said("reading /dev/ttyS1 at 9600 baud")) << driver_->err();
    ASSERT_TRUE(ctl.cmd("tap 300 200"));
    EXPECT_TRUE(wait_until([&] { return pointer_position(dpy_) == std::make_pair(300, 200); }, 10000))
        << driver_->err();
    // the kernel screen is let go
    EXPECT_TRUE(said("let go of " + t.node() + ": " + xconfig_ + " names a serial port")) << driver_->err();
    // The message alone does not prove the release, so the device is asked as well.
    EXPECT_TRUE(wait_until([&] { return grab_is_free(t.node()); }, 10000));
}

TEST_F(HotplugVm, ASecondScreenIsLeftAloneUntilTheFirstGoes)
{
    // Held by pointer so that the test can unplug it midway. B is made only once A is being read,
    // which settles which of the two is served first.
    auto a = std::make_unique<UinputTouch>(named("vlx test screen A"));
    start();
    ASSERT_TRUE(said("reading " + a->node())) << driver_->err();
    UinputTouch b(named("vlx test screen B"));
    ASSERT_TRUE(said("touch screen " + b.node() + " (vlx test screen B) left alone: this driver serves " + a->node()))
        << driver_->err();
    // B's tap moves nothing; A's, after it, does
    PointerRecorder rec;
    // B taps first: once A's later tap has reached the file, a served tap of B should have shown
    // among the recorded events.
    b.tap(4 * 500, 4 * 400);
    EXPECT_TRUE(tap_reaches_file(*a, 200, 150)) << read_file(settings_) << driver_->err();
    XSync(dpy_, False);
    for (const PointerEvent& e : rec.events())
        EXPECT_FALSE(e.x == 500 && e.y == 400) << "B's tap was served: " << describe(rec.events());
    // A goes: B is served
    a.reset();
    // B was plugged in all along, so the driver has to return to a screen it had passed over, with
    // no new arrival to prompt it.
    ASSERT_TRUE(said("reading " + b.node())) << driver_->err();
    EXPECT_TRUE(tap_reaches_file(b, 500, 400)) << read_file(settings_) << driver_->err();
}

TEST_F(HotplugVm, DeviceServesTheScreenOfThatNameAlone)
{
    UinputTouch a(named("vlx test screen A"));
    UinputTouch b(named("vlx test screen B"));
    // A bare name and the NAME= form choose the same screen, and the driver's message quotes
    // whichever form was given.
    for (const char* id : {"vlx test screen B", "NAME=vlx test screen B"}) {
        SCOPED_TRACE(id);
        start({"--device", id});
        ASSERT_TRUE(said("reading " + b.node())) << driver_->err();
        EXPECT_TRUE(said("touch screen " + a.node() + " (vlx test screen A) left alone: it is not " + id))
            << driver_->err();
        PointerRecorder rec;
        a.tap(4 * 500, 4 * 400);
        EXPECT_TRUE(tap_reaches_file(b, 200, 150)) << read_file(settings_) << driver_->err();
        XSync(dpy_, False);
        for (const PointerEvent& e : rec.events())
            EXPECT_FALSE(e.x == 500 && e.y == 400) << "A's tap was served: " << describe(rec.events());
        // Ends this driver before the next round starts one, or two would run side by side on the
        // same screen.
        driver_.reset();
    }
    // one that is not there is waited for
    start({"--device", "ID_PATH=vlx test screen B"});
    // B is plugged in, but its name is given here as an ID_PATH, so it must not match.
    EXPECT_TRUE(said("no touch screen ID_PATH=vlx test screen B among the input devices; waiting for one"))
        << driver_->err();
    // Checked after the waiting message, when the driver has already looked through the devices
    // present.
    EXPECT_EQ(driver_->err().find("reading"), std::string::npos) << driver_->err();
}

}  // namespace
