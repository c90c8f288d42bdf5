// vlx_touchd end to end under Xvfb: the stand-in controller's bytes on a
// pseudo-terminal, the pointer as the server has it (XQueryPointer), the
// button events it delivers (RECORD), and the settings file.
#include "touchd_fixture.h"
#include "x_observers.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vlxtest;
using namespace drivertest;

namespace {

class Touchd : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        settings_ = dir_ / "velmorax.conf";
        xconfig_ = dir_ / "XF86Config-4";
    }
    // Runs even when SetUp failed, hence the null test.
    void TearDown() override
    {
        driver_.reset();
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    void start(const ConfigData& s, const std::string& protocol = "binary5-low")
    {
        // The order matters: the controller must exist before its path can go into the X
        // configuration, and both files must be there before the driver reads them. A failed
        // assertion in here returns from start() only, not from the test that called it.
        write_file(settings_, config_text(s));
        ctl_ = std::make_unique<Controller>(protocol);
        write_file(xconfig_, xconfig_for(ctl_->path()));
        driver_ = start_driver(settings_, xconfig_, ctl_->path(), {"--protocol", protocol});
        ASSERT_TRUE(ctl_->cmd("wait-open"));
    }

    // Changes some settings the way another program would.
    void change(void (*f)(ConfigData&))
    {
        // f is a plain function pointer, so a caller's lambda can capture nothing; a value that
        // varies has to come from static storage.
        ASSERT_TRUE(update_setting_at(settings_.c_str(), [&](ConfigData& d) { return f(d), true; }));
    }

    std::pair<int, int> pointer() { return pointer_position(dpy_); }
    bool pointer_at(int x, int y)
    {
        return wait_until([&] { return pointer() == std::make_pair(x, y); });
    }
    // The recorder's data arrive on their own connection; a round trip on
    // ours makes the server send on what it holds.
    bool seen(PointerRecorder& rec, size_t n)
    {
        // More than n events also pass here; the callers' comparison of the whole list catches a
        // surplus.
        return wait_until([&] {
            XSync(dpy_, False);
            return rec.buttons().size() >= n;
        });
    }
    // Parses the file anew at every call, so polls see the driver's latest write. Take one copy
    // where several fields must belong to the same state.
    ConfigData file() { return parse_config_file(settings_).value_or(ConfigData{}); }

    Display* dpy_ = nullptr;
    TempDir dir_;
    std::string settings_, xconfig_;
    std::unique_ptr<Controller> ctl_;
    std::unique_ptr<Process> driver_;
};

TEST_F(Touchd, EachModeMovesAndClicksAsItsLabelSays)
{
    using PE = PointerEvent;
    const int P = ButtonPress, R = ButtonRelease;
    // end is where the pointer must rest, and buttons is the complete list of expected events: an
    // empty one means that no click may come.
    struct Case {
        const char* what;
        int32_t mode;
        const char* gesture;
        std::pair<int, int> end;
        std::vector<PE> buttons;
    };
    const Case cases[] = {
        {"Not Use: tap", 0, "tap 300 200", {300, 200}, {}},
        {"Not Use: drag", 0, "drag 300 200 600 400", {600, 400}, {}},
        {"Click On Touch: tap", 1, "tap 310 210", {310, 210}, {{P, 1, 310, 210}, {R, 1, 310, 210}}},
        {"Click On Touch: drag", 1, "drag 300 200 600 400", {600, 400}, {{P, 1, 300, 200}, {R, 1, 600, 400}}},
        {"Click On Release: tap", 2, "tap 320 220", {320, 220}, {{P, 1, 320, 220}, {R, 1, 320, 220}}},
        {"Click On Release: drag", 2, "drag 300 200 600 400", {600, 400}, {{P, 1, 600, 400}, {R, 1, 600, 400}}},
    };
    // One driver serves all the cases, so each row also shows that a mode changed in the file
    // takes effect without a restart.
    start(identity_settings(0));
    PointerRecorder rec;
    ASSERT_TRUE(rec.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Static so that the captureless lambda below can read it.
        static int32_t mode;
        mode = c.mode;
        change([](ConfigData& d) { d.Button_Emulation = mode; });
        rec.clear();
        ASSERT_TRUE(ctl_->play(c.gesture));
        EXPECT_TRUE(pointer_at(c.end.first, c.end.second)) << pointer().first << "," << pointer().second;
        // down_up is already 0 from the case before, so x is tested too. This works because
        // neighbouring rows end at different x: 300, 600, 310, 600, 320, 600. Keep that when
        // adding a row.
        EXPECT_TRUE(wait_until([&] { return file().down_up == 0 && file().x == c.end.first; }));
        // The result is not asserted, since the comparison below fails with the full list of
        // events.
        if (!c.buttons.empty())
            seen(rec, c.buttons.size());
        XSync(dpy_, False);
        EXPECT_EQ(rec.buttons(), c.buttons) << describe(rec.buttons());
        ConfigData f = file();
        EXPECT_EQ(f.x, c.end.first);
        EXPECT_EQ(f.y, c.end.second);
        EXPECT_EQ(f.button, 1);
        EXPECT_EQ(f.Button_Emulation, c.mode) << "the driver kept the others' fields";
    }
}

TEST_F(Touchd, RightButtonOnceClicksButtonThreeOnceAndIsCleared)
{
    ConfigData s = identity_settings(2);
    s.Right_Button_Once = 1;
    PointerRecorder rec;
    start(s);
    ASSERT_TRUE(ctl_->play("tap 400 300"));
    EXPECT_TRUE(pointer_at(400, 300)) << pointer().first << "," << pointer().second;
    ASSERT_TRUE(seen(rec, 2)) << describe(rec.events()) << driver_->err() << read_file(settings_);
    // The second tap must not be played before the flag is cleared, or it could not show that the
    // right button lasts for one click.
    EXPECT_TRUE(wait_until([&] { return file().Right_Button_Once == 0; }));
    EXPECT_EQ(file().button, 3);
    ASSERT_TRUE(ctl_->play("tap 450 300"));
    // The recorder is not cleared between the taps: two events from the first and two from the
    // second make four.
    ASSERT_TRUE(seen(rec, 4)) << describe(rec.events()) << " pointer " << pointer().first;
    using PE = PointerEvent;
    EXPECT_EQ(rec.buttons(), (std::vector<PE>{{ButtonPress, 3, 400, 300},
                                              {ButtonRelease, 3, 400, 300},
                                              {ButtonPress, 1, 450, 300},
                                              {ButtonRelease, 1, 450, 300}}))
        << describe(rec.buttons());
    EXPECT_TRUE(wait_until([&] { return file().button == 1; }));
}

TEST_F(Touchd, GarbageMovesNothingAndTheNextPacketIsRead)
{
    for (const char* protocol : {"binary5-low", "binary5-high", "framed10"}) {
        SCOPED_TRACE(protocol);
        // The old driver has to end first: a second copy on the same files steps aside, and
        // start() replaces the controller that the old one reads.
        driver_.reset();
        start(identity_settings(1), protocol);
        ASSERT_TRUE(ctl_->play("tap 500 500"));
        ASSERT_TRUE(pointer_at(500, 500));
        // the pointer moves at the touch; the lift reaches the file after it
        ASSERT_TRUE(wait_until([&] { return file().down_up == 0; })) << read_file(settings_);
        const std::string before = read_file(settings_);
        PointerRecorder rec;
        ASSERT_TRUE(ctl_->play("garbage"));
        XSync(dpy_, False);
        EXPECT_TRUE(rec.events().empty()) << describe(rec.events());
        // The whole text is compared, so a change to any field fails, not just one to the
        // position.
        EXPECT_EQ(read_file(settings_), before);
        ASSERT_TRUE(ctl_->play("tap 200 600"));
        EXPECT_TRUE(pointer_at(200, 600));
        EXPECT_TRUE(seen(rec, 2));
    }
}

TEST_F(Touchd, AnUnpluggedLineIsOpenedAgainAndSaidOnce)
{
    const std::string link = "/tmp/vlxt" + std::to_string(getpid());  // fits the port's 19 characters
    // start() is not used because the controller needs a link. The configuration names the link,
    // which stays the same across the hangup while path() may change.
    write_file(settings_, config_text(identity_settings(0)));
    ctl_ = std::make_unique<Controller>("binary5-low", link);
    write_file(xconfig_, xconfig_for(link));
    driver_ = start_driver(settings_, xconfig_, link);
    ASSERT_TRUE(ctl_->cmd("wait-open"));
    ASSERT_TRUE(ctl_->play("down 300 300"));
    ASSERT_TRUE(wait_until([&] { return file().down_up == 1; }));
    // gone for more than two retries
    ASSERT_TRUE(ctl_->cmd("hangup 2500"));
    // The controller never sent a lift, so the driver must have written this one itself.
    EXPECT_TRUE(wait_until([&] { return file().down_up == 0; })) << "the touch was lifted when the line went";
    ASSERT_TRUE(ctl_->cmd("wait-open"));
    ASSERT_TRUE(ctl_->play("tap 640 480"));
    EXPECT_TRUE(pointer_at(640, 480));
    const std::string err = driver_->err();
    // Two openings, the first and the one after the hangup, with a single loss between them.
    EXPECT_EQ(count(err, "vlx_touchd: reading " + link), 2) << err;
    EXPECT_EQ(count(err, "lost " + link), 1) << err;
    EXPECT_LE(count(err, "cannot open"), 1) << "said once, not at every retry:\n" << err;
}

TEST_F(Touchd, ANewPortInTheXConfigurationIsTakenAtOnce)
{
    start(identity_settings(0));
    Controller other;
    // Rewriting the file is the only notice the driver gets. The speed differs from the first
    // port's 9600, so the message below proves that both values were taken.
    write_file(xconfig_, xconfig_for(other.path(), "19200"));
    ASSERT_TRUE(other.cmd("wait-open"));
    EXPECT_TRUE(
        wait_until([&] { return driver_->err().find("reading " + other.path() + " at 19200") != std::string::npos; }));
    ASSERT_TRUE(other.play("tap 700 100"));
    EXPECT_TRUE(pointer_at(700, 100));
    // a broken configuration keeps the line as it is
    write_file(xconfig_, "Section \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tOption \"Device\" \"/dev/x");
    // The target differs from the last one, so the pointer has to move again for this to pass.
    ASSERT_TRUE(other.play("tap 710 110"));
    EXPECT_TRUE(pointer_at(710, 110));
}

TEST_F(Touchd, CalibrationModeWritesTheRawReadingThenReleasesAtTheOrigin)
{
    ConfigData s = identity_settings(1);
    s.MaximumX = s.MinimumX = 1;  // a calibration needs no usable limits
    start(s);
    // a live calibration: its selection is owned while it runs
    Display* cal = XOpenDisplay(nullptr);
    // Claimed on a connection of its own, because the X server drops a selection when its owner's
    // connection closes. Closing cal below thus stands for a calibration that died.
    ASSERT_TRUE(claim_selection(cal, CALIBRATION_SELECTION));
    change([](ConfigData& d) { d.Calibration_Mode = 1; });
    PointerRecorder rec;
    ASSERT_TRUE(ctl_->play("tap 805 245"));
    ASSERT_TRUE(seen(rec, 2));
    // The click goes to 0, 0 while the file gets the raw 805, 245.
    EXPECT_EQ(rec.buttons(), (std::vector<PointerEvent>{{ButtonPress, 1, 0, 0}, {ButtonRelease, 1, 0, 0}}))
        << describe(rec.buttons());
    ConfigData f = file();
    EXPECT_EQ(f.x, 805);
    EXPECT_EQ(f.y, 245);
    EXPECT_EQ(f.Calibration_Mode, 1);
    XCloseDisplay(cal);

    // the calibration died: its 1 is reset at the next touch, which is an
    // ordinary one again (and here, with equal limits, moves nothing)
    rec.clear();
    ASSERT_TRUE(ctl_->play("tap 300 300"));
    EXPECT_TRUE(wait_until([&] { return file().Calibration_Mode == 0; }));
    XSync(dpy_, False);
    EXPECT_TRUE(rec.buttons().empty()) << describe(rec.buttons());
    EXPECT_TRUE(wait_until([&] { return count(driver_->err(), "equal limits") == 1; })) << driver_->err();
    ASSERT_TRUE(ctl_->play("tap 310 300"));
    EXPECT_EQ(count(driver_->err(), "equal limits"), 1) << "said once";
}

TEST_F(Touchd, TermLiftsATouchThatIsDownAndASecondCopyStepsAside)
{
    start(identity_settings(1));
    Process second({bin_path("vlx_touchd"), "--settings", settings_, "--xconfig", xconfig_});
    EXPECT_EQ(second.wait_exit(5000), 0);
    EXPECT_NE(second.err().find("already running"), std::string::npos) << second.err();

    PointerRecorder rec;
    ASSERT_TRUE(ctl_->play("down 333 222"));
    ASSERT_TRUE(seen(rec, 1));
    driver_->signal(SIGTERM);
    EXPECT_EQ(driver_->wait_exit(5000), 0) << driver_->err();
    ASSERT_TRUE(seen(rec, 2));
    // No "up" was played, so the release can come only from the driver's own ending.
    EXPECT_EQ(rec.buttons(), (std::vector<PointerEvent>{{ButtonPress, 1, 333, 222}, {ButtonRelease, 1, 333, 222}}))
        << describe(rec.buttons());
    EXPECT_EQ(file().down_up, 0);
}

TEST_F(Touchd, EndsCleanlyWhenTheXServerGoes)
{
    // a server of this test's own, to take away
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        // _exit, because exit would run the test program's exit handlers and flush its copied
        // buffers in the child.
        _exit(127);
    }
    // With this end left open, the read below would never see the end of the pipe if Xvfb failed
    // to start.
    close(fds[1]);
    // The server writes the number and its line feed apart: read up to the
    // line feed, or it dies writing into a closed pipe.
    std::string num;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        num += c;
    close(fds[0]);
    ASSERT_FALSE(num.empty());
    const std::string display = ":" + num;

    write_file(settings_, config_text(identity_settings(1)));
    ctl_ = std::make_unique<Controller>();
    write_file(xconfig_, xconfig_for(ctl_->path()));
    // Only the driver gets this display. dpy_ stays on the server the other tests use, so this
    // test looks at the file and the messages, not at the pointer.
    driver_ = start_driver(settings_, xconfig_, ctl_->path(), {}, {"DISPLAY=" + display});
    ASSERT_TRUE(ctl_->cmd("wait-open"));
    ASSERT_TRUE(ctl_->play("down 300 300"));
    ASSERT_TRUE(wait_until([&] { return file().down_up == 1; }));
    kill(xvfb, SIGTERM);
    // Reaps the child, and makes sure that the server is gone before the driver's exit is timed.
    waitpid(xvfb, nullptr, 0);
    EXPECT_EQ(driver_->wait_exit(5000), 0) << driver_->err();
    EXPECT_NE(driver_->err().find("lost the connection to the X server"), std::string::npos) << driver_->err();
    EXPECT_EQ(file().down_up, 0) << "the touch was lifted in the file";
}

}  // namespace
