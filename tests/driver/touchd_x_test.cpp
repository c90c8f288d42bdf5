// vlx_touchd end to end under Xvfb: the stand-in controller's bytes on a
// pseudo-terminal, the pointer as the server has it (XQueryPointer), the
// button events it delivers (RECORD), and the settings file.
#include "protocol.h"
#include "settings_text.h"
#include "touch_map.h"
#include "touchd_fixture.h"
#include "x_observers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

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
        write_file(settings_, config_text(s));
        ctl_ = std::make_unique<Controller>(protocol);
        write_file(xconfig_, xconfig_for(ctl_->path()));
        driver_ = start_driver(settings_, xconfig_, ctl_->path(), {"--protocol", protocol});
        ASSERT_TRUE(ctl_->cmd("wait-open"));
    }
    // The line through a link of a fixed name, which can go and come back
    // as an unplugged adapter does; returns that name.
    std::string start_on_a_link()
    {
        const std::string link = "/tmp/vlxt" + std::to_string(getpid());
        write_file(settings_, config_text(identity_settings(0)));
        ctl_ = std::make_unique<Controller>("binary5-low", link);
        write_file(xconfig_, xconfig_for(link));
        driver_ = start_driver(settings_, xconfig_, link);
        EXPECT_TRUE(ctl_->cmd("wait-open"));
        return link;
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
        {"Click On Touch: tap", 1, "tap 350 250", {350, 250}, {{P, 1, 350, 250}, {R, 1, 350, 250}}},
        {"Click On Touch: drag", 1, "drag 300 200 600 400", {600, 400}, {{P, 1, 300, 200}, {R, 1, 600, 400}}},
        {"Click On Release: tap", 2, "tap 320 220", {320, 220}, {{P, 1, 320, 220}, {R, 1, 320, 220}}},
        {"Click On Release: drag", 2, "drag 300 200 600 400", {600, 400}, {{P, 1, 600, 400}, {R, 1, 600, 400}}},
    };
    start(identity_settings(0));
    PointerRecorder rec;
    ASSERT_TRUE(rec.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        static int32_t mode;
        mode = c.mode;
        change([](ConfigData& d) { d.Button_Emulation = mode; });
        rec.clear();
        ASSERT_TRUE(ctl_->play(c.gesture));
        EXPECT_TRUE(pointer_at(c.end.first, c.end.second)) << pointer().first << "," << pointer().second;
        EXPECT_TRUE(wait_until([&] { return file().down_up == 0 && file().x == c.end.first; }));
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

// Each move of a drag is reported through the descriptor the driver keeps:
// it opens the settings file for none of them, neither to write nor to
// read its own write back.
TEST_F(Touchd, ReportsADragWithoutOpeningTheFileAgain)
{
    start(identity_settings(0));
    ASSERT_TRUE(ctl_->play("tap 100 100"));
    ASSERT_TRUE(wait_until([&] { return file().down_up == 0; }));
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, settings_.c_str(), IN_OPEN | IN_MODIFY), 0);
    ASSERT_TRUE(ctl_->play("drag 100 100 900 700 40"));
    // no read of ours until the count: the pointer is asked of the server
    ASSERT_TRUE(pointer_at(900, 700));
    int opens = 0, modified = 0;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<inotify_event*>(p);
            opens += (ev->mask & IN_OPEN) != 0;
            modified += (ev->mask & IN_MODIFY) != 0;
            p += sizeof(inotify_event) + ev->len;
        }
    close(in);
    EXPECT_EQ(opens, 0);
    EXPECT_GT(modified, 0) << "the drag reached the file";
    EXPECT_TRUE(wait_until([&] { return file().x == 900 && file().down_up == 0; })) << read_file(settings_);
}

// A reader that keeps the settings file locked (one stopped in the middle
// of a load) does not hold up the pointer: the whole drag reaches it while
// the lock is held, the file is left alone meanwhile, and it gets the last
// state, the lift included, once the lock is let go.
TEST_F(Touchd, ADragReachesThePointerWhileAReaderKeepsTheFileLocked)
{
    start(identity_settings(0));
    ASSERT_TRUE(ctl_->play("tap 100 100"));
    ASSERT_TRUE(wait_until([&] { return file().x == 100 && file().down_up == 0; }));
    PointerRecorder rec;
    ASSERT_TRUE(rec.ok());
    XSync(dpy_, False);
    rec.events();
    rec.clear();
    const std::string before = read_file(settings_);
    int reader = open(settings_.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);
    ASSERT_TRUE(ctl_->cmd("drag 100 100 550 550 10"));
    std::vector<std::pair<int, int>> want, motions;
    for (int i = 0; i <= 10; ++i)  // the touch, then ten moves
        want.emplace_back(100 + 45 * i, 100 + 45 * i);
    const bool all = wait_until([&] {
        XSync(dpy_, False);
        motions.clear();
        for (const PointerEvent& e : rec.events())
            if (e.type == MotionNotify)
                motions.emplace_back(e.x, e.y);
        return motions.size() >= want.size();
    });
    EXPECT_TRUE(all) << motions.size() << " motions while the lock was held: " << describe(rec.events());
    EXPECT_EQ(motions, want) << describe(rec.events());
    EXPECT_TRUE(pointer_at(550, 550));
    EXPECT_EQ(read_file(settings_), before) << "written without the lock";
    close(reader);
    EXPECT_TRUE(wait_until([&] { return file().x == 550 && file().y == 550 && file().down_up == 0; }))
        << read_file(settings_) << driver_->err();
    ASSERT_TRUE(ctl_->play("tap 200 300"));
    EXPECT_TRUE(wait_until([&] { return file().x == 200 && file().down_up == 0; })) << read_file(settings_);
}

// The driver keeps its settings file open and does not read back its own
// writes; every other writer's change still counts for the next touch: one
// that writes in place through a descriptor it never closes, again and
// again while the driver writes a drag, and one that replaces the file.
TEST_F(Touchd, SeesEveryOtherWritersChangeWhileItWritesItsOwn)
{
    start(identity_settings(0));
    PointerRecorder rec;
    ASSERT_TRUE(rec.ok());
    int other = open(settings_.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    // as another driver or a program of the system would: under the lock,
    // the record as read with its own field changed
    auto write_mode = [&](int32_t mode) {
        ASSERT_EQ(flock(other, LOCK_EX), 0);
        char buf[512] = {};
        ssize_t n = pread(other, buf, sizeof buf - 1, 0);
        ConfigData d = DefaultConfigData;
        ASSERT_GT(n, 0);
        ASSERT_EQ(parse_settings(buf, size_t(n), &d), CONFIG_FIELD_COUNT);
        d.Button_Emulation = mode;
        const std::string text = config_text(d);
        ASSERT_EQ(pwrite(other, text.data(), text.size(), 0), ssize_t(text.size()));
        if (size_t(n) > text.size()) {
            ASSERT_EQ(ftruncate(other, off_t(text.size())), 0);
        }
        flock(other, LOCK_UN);
    };
    for (int32_t last : {2, 1}) {
        SCOPED_TRACE("last mode " + std::to_string(last));
        XSync(dpy_, False);
        rec.events();
        rec.clear();
        std::atomic<bool> dragging{true};
        // 0 and 7 are both "Not Use": the drag clicks nothing
        std::thread writer([&] {
            for (int i = 0; dragging.load() || i < 50; ++i) {
                write_mode(i % 2 ? 7 : 0);
                usleep(1000);
            }
            write_mode(last);
        });
        EXPECT_TRUE(ctl_->play("drag 100 100 900 700 40"));
        dragging.store(false);
        writer.join();
        EXPECT_TRUE(wait_until([&] { return file().down_up == 0; }));
        XSync(dpy_, False);
        EXPECT_TRUE(rec.buttons().empty()) << describe(rec.buttons());
        rec.clear();
        ASSERT_TRUE(ctl_->play("tap 500 400"));
        ASSERT_TRUE(seen(rec, 2)) << "mode " << last << " was not taken: " << describe(rec.events());
        EXPECT_EQ(rec.buttons(), (std::vector<PointerEvent>{{ButtonPress, 1, 500, 400}, {ButtonRelease, 1, 500, 400}}))
            << describe(rec.buttons());
        EXPECT_EQ(file().Button_Emulation, last) << "the driver kept the other writer's field";
    }
    close(other);

    // A new file moved into place: the next touch is reported there, by its
    // settings (Not Use: no click).
    ConfigData fresh = identity_settings(0);
    fresh.Sound = 1;
    write_file(dir_ / "new.conf", config_text(fresh));
    ASSERT_EQ(rename((dir_ / "new.conf").c_str(), settings_.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(settings_.c_str(), &st), 0);
    const ino_t ino = st.st_ino;
    rec.clear();
    ASSERT_TRUE(ctl_->play("tap 600 300"));
    EXPECT_TRUE(wait_until([&] { return file().x == 600 && file().down_up == 0; })) << read_file(settings_);
    XSync(dpy_, False);
    EXPECT_TRUE(rec.buttons().empty()) << describe(rec.buttons());
    EXPECT_EQ(file().Sound, 1);
    ASSERT_EQ(stat(settings_.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, ino) << "written in place, not replaced";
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

// Peak resident memory of a process, in kB.
long peak_kb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return atol(line.c_str() + 6);
    return -1;
}

// A line that never pauses: the driver acts on each read as it comes, so
// its memory grows by no more than one read's samples whatever the flood
// brings, and a signal ends it while the flood goes on.
TEST_F(Touchd, AFloodOnTheLineCostsOneReadAndASignalStillEndsIt)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string tty = ptsname(master);
    write_file(settings_, config_text(identity_settings(0)));
    write_file(xconfig_, xconfig_for(tty, "19200"));
    driver_ = start_driver(settings_, xconfig_, tty);
    auto send = [&](const std::vector<uint8_t>& bytes, const std::atomic<bool>* stop) {
        for (size_t off = 0; off < bytes.size() && !(stop && stop->load());) {
            ssize_t n = write(master, bytes.data() + off, bytes.size() - off);
            if (n > 0) {
                off += size_t(n);
            } else {
                pollfd p{master, POLLOUT, 0};
                poll(&p, 1, 100);
            }
        }
    };
    // one touch held at one place: after its first packet, decoding alone
    std::vector<uint8_t> chunk;
    for (int i = 0; i < 13000; ++i) {
        std::vector<uint8_t> p = encode_sample(Protocol::binary5_low_first, {true, 300, 200});
        chunk.insert(chunk.end(), p.begin(), p.end());
    }
    send(chunk, nullptr);
    ASSERT_TRUE(wait_until([&] { return file().down_up == 1 && file().x == 300; })) << read_file(settings_);
    const long before = peak_kb(driver_->pid());
    ASSERT_GT(before, 0);

    std::atomic<bool> stop{false};
    std::atomic<size_t> sent{0};
    std::thread flood([&] {
        while (!stop.load()) {
            send(chunk, &stop);
            sent.fetch_add(chunk.size());
        }
    });
    const bool flooded = wait_until([&] { return sent.load() >= 32u << 20; }, 60000);
    const long during = peak_kb(driver_->pid());
    driver_->signal(SIGTERM);
    const std::optional<int> status = driver_->wait_exit(10000);
    stop.store(true);
    flood.join();
    close(master);
    ASSERT_TRUE(flooded) << sent.load() << " bytes sent";
    EXPECT_EQ(status, 0) << "not ended by SIGTERM during the flood: " << driver_->err();
    EXPECT_LT(during - before, 4096) << "peak memory grew from " << before << " kB to " << during << " kB";
    EXPECT_EQ(file().down_up, 0) << "the held touch was lifted at the end";
}

TEST_F(Touchd, AnUnpluggedLineIsOpenedAgainAndSaidOnce)
{
    const std::string link = start_on_a_link();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(ctl_->play("down 300 300"));
    ASSERT_TRUE(wait_until([&] { return file().down_up == 1; }));
    // gone for more than two retries
    ASSERT_TRUE(ctl_->cmd("hangup 2500"));
    EXPECT_TRUE(wait_until([&] { return file().down_up == 0; })) << "the touch was lifted when the line went";
    ASSERT_TRUE(ctl_->cmd("wait-open"));
    ASSERT_TRUE(ctl_->play("tap 640 480"));
    EXPECT_TRUE(pointer_at(640, 480));
    const std::string err = driver_->err();
    EXPECT_EQ(count(err, "vlx_touchd: reading " + link), 2) << err;
    EXPECT_EQ(count(err, "lost " + link), 1) << err;
    EXPECT_LE(count(err, "cannot open"), 1) << "said once, not at every retry:\n" << err;
}

// A damaged touch map pins no touch to one point: the driver says which
// line is wrong, once however often the file is written so, and maps by
// the six fields of the settings file.
TEST_F(Touchd, ADamagedTouchMapIsSaidOnceWithItsLineAndTouchesMapByTheSixFields)
{
    const std::string map = touch_map_path(settings_);
    const std::string limits = "limits 924 100 668 100 0 0\n";  // those of identity_settings
    // each text whole, as the programs replace the file
    auto replace = [&](const std::string& text) {
        write_file(map + ".new", text);
        ASSERT_EQ(rename((map + ".new").c_str(), map.c_str()), 0);
    };
    replace("# damaged\n" + limits + "transform 0 0 0 0 0 0\n");
    start(identity_settings(0));
    const std::string zero = "vlx_touchd: " + map +
                             ", line 3: the transform puts the panel onto a line or a point "
                             "of the screen; touches map by the six calibration fields of " +
                             settings_;
    ASSERT_TRUE(wait_until([&] { return driver_->err().find(zero) != std::string::npos; })) << driver_->err();
    ASSERT_TRUE(ctl_->play("tap 300 200"));
    EXPECT_TRUE(pointer_at(300, 200)) << pointer().first << "," << pointer().second;
    // written again with the same fault, then with another on another line
    for (int i = 0; i < 3; ++i)
        replace("# damaged\n" + limits + "transform 0 0 0 0 0 0\n");
    replace(limits + "transform 1e300 0 0 0 1e300 0\n");
    const std::string off = map + ", line 2: the transform puts a corner of the panel off the screen";
    ASSERT_TRUE(wait_until([&] { return driver_->err().find(off) != std::string::npos; })) << driver_->err();
    ASSERT_TRUE(ctl_->play("tap 600 400"));
    EXPECT_TRUE(pointer_at(600, 400)) << pointer().first << "," << pointer().second;
    EXPECT_EQ(count(driver_->err(), zero), 1) << driver_->err();
    EXPECT_EQ(count(driver_->err(), off), 1) << driver_->err();
}

// The retry keeps its own time: another file written in the settings
// directory every 0.3 s, which wakes the driver each time, does not keep
// it from opening the line again once it is back.
TEST_F(Touchd, ALostLineIsOpenedAgainWhileTheSettingsDirectoryIsBusy)
{
    const std::string link = start_on_a_link();
    ASSERT_FALSE(HasFailure());
    std::atomic<bool> busy{true};
    std::thread writer([&] {
        for (int i = 0; busy.load(); ++i) {
            write_file(dir_ / "other.txt", std::to_string(i) + "\n");
            usleep(300 * 1000);
        }
    });
    struct Join {
        std::atomic<bool>& busy;
        std::thread& t;
        ~Join() { busy.store(false), t.join(); }
    } join{busy, writer};
    ASSERT_TRUE(ctl_->cmd("hangup 1500"));
    ASSERT_TRUE(ctl_->cmd("wait-open")) << "the line was not opened again: " << driver_->err();
    ASSERT_TRUE(ctl_->play("tap 640 480"));
    EXPECT_TRUE(pointer_at(640, 480));
}

// The port's path is taken whole, at any length (the stable names under
// /dev/serial/by-id are far longer than 19 characters), and of an X server
// configuration far longer than any real one only the first part is read,
// which the driver says once.
TEST_F(Touchd, TakesALongPortPathAndReadsAHugeConfigurationInPart)
{
    const std::string link =
        "/tmp/vlx-serial-by-id-usb-Velmorax_Touch_Controller_0001-if00-port0-" + std::to_string(getpid());
    write_file(settings_, config_text(identity_settings(0)));
    ctl_ = std::make_unique<Controller>("binary5-low", link);
    write_file(xconfig_, xconfig_for(link) + std::string(3 * XCONFIG_READ_MAX, '#') + "\n");
    driver_ = start_driver(settings_, xconfig_, link);
    ASSERT_TRUE(ctl_->cmd("wait-open"));
    ASSERT_TRUE(ctl_->play("tap 640 480"));
    EXPECT_TRUE(pointer_at(640, 480));
    const std::string says = xconfig_ + " is longer than";
    EXPECT_EQ(count(driver_->err(), says), 1) << driver_->err();
    // changed again, still too long: not said again
    write_file(xconfig_, xconfig_for(link, "19200") + std::string(2 * XCONFIG_READ_MAX, '#') + "\n");
    EXPECT_TRUE(wait_until([&] { return driver_->err().find("at 19200 baud") != std::string::npos; }))
        << driver_->err();
    EXPECT_EQ(count(driver_->err(), says), 1) << driver_->err();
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

// A selection of the calibration's name owned by another client's window
// is no calibration: the mode it left is reset at the next touch, which
// moves the pointer as any other.
TEST_F(Touchd, AForeignOwnerOfTheCalibrationSelectionIsNoCalibration)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    const std::string name = std::string(CALIBRATION_SELECTION) + "_S" + std::to_string(DefaultScreen(other));
    XSetSelectionOwner(other, XInternAtom(other, name.c_str(), False), w, CurrentTime);
    XSync(other, False);
    ASSERT_TRUE(selection_owned(dpy_, CALIBRATION_SELECTION));
    start(identity_settings(1));
    change([](ConfigData& d) { d.Calibration_Mode = 1; });
    ASSERT_TRUE(ctl_->play("tap 640 480"));
    EXPECT_TRUE(wait_until([&] { return file().Calibration_Mode == 0; })) << driver_->err();
    EXPECT_TRUE(pointer_at(640, 480)) << driver_->err();
    XCloseDisplay(other);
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

// The X server's end lifts the touch in the file; a reader that keeps the
// file locked meanwhile neither loses the lift once it lets go nor keeps
// the driver from ending while it does not.
TEST_F(Touchd, EndsCleanlyWhenTheXServerGoes)
{
    for (const bool lock_kept : {false, true}) {
        SCOPED_TRACE(lock_kept ? "a reader keeps the lock" : "a reader lets go of the lock");
        // a server of this test's own, to take away
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t xvfb = fork();
        if (xvfb == 0) {
            close(fds[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", std::to_string(fds[1]).c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes the number and its line feed apart: read up to
        // the line feed, or it dies writing into a closed pipe.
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
        driver_ = start_driver(settings_, xconfig_, ctl_->path(), {}, {"DISPLAY=" + display});
        ASSERT_TRUE(ctl_->cmd("wait-open"));
        ASSERT_TRUE(ctl_->play("down 300 300"));
        ASSERT_TRUE(wait_until([&] { return file().down_up == 1; }));
        int reader = open(settings_.c_str(), O_RDONLY);
        ASSERT_GE(reader, 0);
        ASSERT_EQ(flock(reader, LOCK_SH), 0);
        ASSERT_TRUE(ctl_->play("move 320 320"));  // kept from the file
        // SIGKILL: a server that gets SIGTERM just before it sleeps sleeps
        // on until a client speaks, and this one has no other client
        kill(xvfb, SIGKILL);
        waitpid(xvfb, nullptr, 0);
        if (!lock_kept)
            close(reader);
        EXPECT_EQ(driver_->wait_exit(10000), 0) << driver_->err();
        if (lock_kept)
            close(reader);
        const std::string err = driver_->err();
        EXPECT_NE(err.find("lost the connection to the X server"), std::string::npos) << err;
        if (lock_kept) {
            EXPECT_NE(err.find("another program kept the file locked"), std::string::npos) << err;
        } else {
            EXPECT_EQ(file().down_up, 0) << "the touch was lifted in the file";
            EXPECT_EQ(file().x, 320) << "with the move the lock kept out";
        }
    }
}

}  // namespace
