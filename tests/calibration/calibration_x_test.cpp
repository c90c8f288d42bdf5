// The calibration end to end: a host program runs DoCalibration on a real
// X server while the stand-in touch driver plays the touches.
#include "testsupport.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using namespace vlxtest;

namespace {

// root_pixel and the masked image pixels in ink() are compared with these as plain 24-bit RGB
// values, so a target counts as drawn only when it is exactly black on exact white.
constexpr unsigned long BLACK = 0x000000;
constexpr unsigned long WHITE = 0xFFFFFF;

// Holds a screen position in some tables and a raw panel reading in others. The two scales are not
// interchangeable: target 0 lies at pixel (100, 100) while the tests touch it with the raw reading
// (800, 250).
struct Target {
    int x, y;
};
// Clockwise from the top left, 100 pixels in from the edges of a 1024 x 768 screen: 1024 - 100 =
// 924 and 768 - 100 = 668. On a screen of another size the pixel checks would look in the wrong
// places.
constexpr Target TARGETS[4] = {{100, 100}, {924, 100}, {924, 668}, {100, 668}};

// A settings file whose every field differs from the defaults, so that a
// field taken from anywhere else shows.
ConfigData stored_settings()
{
    // Starts from the defaults so that a field not set below still has a valid value,
    // Calibration_Mode among them, which the tests switch to 1 in their own copies.
    ConfigData d = DefaultConfigData;
    // The host prints its limits and axes as one result line, so a cancelled run shows "700 300
    // 800 200 0 1". The axes 0 and 1 are the reverse of what a completed run gives, which keeps
    // the two outcomes apart even if the limits were to agree.
    d.MaximumX = 700;
    d.MinimumX = 300;
    d.MaximumY = 800;
    d.MinimumY = 200;
    d.Xaxis = 0;
    d.Yaxis = 1;
    d.Button_Emulation = 2;
    d.DoubleClick_Area = 44;
    d.Sound_Tone = 1234;
    d.Right_Button = 1;
    d.x = 17;
    d.y = 19;
    return d;
}

std::string settings_text()
{
    return read_file(SETTING_FILE);
}

// Gives no value while the file is absent or does not parse. An empty optional compares unequal to
// any number, so wait_mode() just goes on polling through such a moment.
std::optional<int> file_mode()
{
    auto d = parse_config_file(SETTING_FILE);
    if (!d)
        return std::nullopt;
    return d->Calibration_Mode;
}

bool wait_mode(int mode)
{
    return wait_until([&] { return file_mode() == mode; });
}

class Calibration : public ::testing::Test {
protected:
    void SetUp() override
    {
        dpy_ = open_display();
        ASSERT_NE(dpy_, nullptr);
        // the real xsetroot, behind a wrapper that notes each call
        write_file(tools_ / "xsetroot", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$(dirname \"$0\")/xsetroot.log\"\n"
                                        "exec /usr/bin/xsetroot \"$@\"\n");
        // Without the execute bit the search along PATH would pass over the wrapper and find the
        // real program, and the log would stay empty. The wrapper calls the real one by its full
        // path because the bare name would lead back to itself.
        ASSERT_EQ(chmod((tools_ / "xsetroot").c_str(), 0755), 0);
    }

    // Puts the wrapper's directory ahead of the inherited PATH, so a lookup of xsetroot by name
    // finds the wrapper first and all other programs are still found. PATH must be set in the
    // test's own environment.
    std::vector<std::string> host_env() { return {"PATH=" + tools_.path() + ":" + getenv("PATH")}; }
    void TearDown() override
    {
        host_.reset();
        // TearDown also runs after a SetUp that stopped at a failed assertion, when there may be
        // no display to close.
        if (dpy_)
            XCloseDisplay(dpy_);
    }

    // Starts the host with the given number of calibrations and waits until
    // the first is in calibration mode.
    void start(int runs = 1)
    {
        // The settings file must be in place, and not already in calibration mode, before this
        // call: the wait below takes a mode of 1 as the sign that the host has begun. The first
        // argument to the host is the number of calibrations it runs in turn.
        host_ = std::make_unique<Process>(
            std::vector<std::string>{std::string(VLX_TESTS_DIR) + "/calibration_host", std::to_string(runs)},
            host_env());
        // An ASSERT needs a function returning void and leaves just that function, so the helpers
        // that use one return nothing and report through the test's failure state. The host's
        // output is added to the message, as the file alone would not say why it stayed out of the
        // mode.
        ASSERT_TRUE(wait_mode(1)) << host_->out() << host_->err();
    }

    bool wait_out(const std::string& text)
    {
        // Searches all the output so far, not just what is new, so a text that an earlier touch or
        // run has printed is found at once. Callers that need a fresh line must ask for a text
        // that tells it apart.
        return wait_until([&] { return host_->out().find(text) != std::string::npos; });
    }

    // The stand-in driver's calibration touch: raw reading, then a release at (0, 0).
    void touch(int rx, int ry)
    {
        // The tool's exit says that the touch was played, not that the host has dealt with it.
        // Callers therefore wait for the host's line, or for its exit, before they check anything.
        Process sim(
            {tool_path("vlx_touchsim"), "--settings", SETTING_FILE, "raw", std::to_string(rx), std::to_string(ry)});
        ASSERT_EQ(sim.wait_exit(), 0) << sim.err();
    }

    void move(int x, int y)
    {
        // The sync makes the server handle the motion before the next step, so a following button
        // event takes place at the new position.
        XTestFakeMotionEvent(dpy_, DefaultScreen(dpy_), x, y, CurrentTime);
        XSync(dpy_, False);
    }
    void button(bool down)
    {
        XTestFakeButtonEvent(dpy_, 1, down, CurrentTime);
        XSync(dpy_, False);
    }
    void key(KeySym sym)
    {
        // XTest takes key codes, so the symbol is looked up in the server's current keymap. Press
        // and release go together, leaving no key held down for a later test.
        KeyCode code = XKeysymToKeycode(dpy_, sym);
        XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
        XSync(dpy_, False);
    }

    unsigned long pixel(int x, int y) { return root_pixel(dpy_, x, y); }

    // Dark pixels in the line of text whose baseline starts at (x, y).
    int ink(int x, int y, int width = 420)
    {
        // Covers 12 rows above the baseline and 4 from it downwards: for y = 359 these are rows
        // 347 to 362. The rectangle must lie wholly inside the root window, as the server refuses
        // an image that reaches past its edge; 412 + 420 = 832 fits in 1024.
        XImage* img = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y - 12, width, 16, AllPlanes, ZPixmap);
        // A failed read gives -1, and the callers test for more than 0, so it counts as no text.
        if (!img)
            return -1;
        int n = 0;
        // The mask drops any bits above the 24 of colour. Whatever is not pure white counts, so
        // grey edges of smoothed letters are ink too.
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < width; ++i)
                n += (XGetPixel(img, i, j) & 0xFFFFFF) != WHITE;
        XDestroyImage(img);
        return n;
    }
    // The line under the prompt that says why a touch was not taken, and
    // the countdown under it (the centre of a 1024 x 768 screen).
    bool shows_reason() { return ink(412, 359) > 0; }
    // Baseline 384 covers rows 372 to 387, clear of rows 347 to 362 read for the reason, so one
    // line of text cannot be taken for the other.
    bool shows_countdown() { return ink(412, 384) > 0; }

    // Target n is drawn and no other is.
    bool shows_target(int n)
    {
        // Samples one pixel at the centre of each target in separate requests, so a redraw in
        // progress can give a mixed picture. After a touch it belongs inside wait_until.
        for (int i = 0; i < 4; ++i)
            if (pixel(TARGETS[i].x, TARGETS[i].y) != (i == n ? BLACK : WHITE))
                return false;
        return true;
    }

    // The mapped override-redirect windows on the root.
    std::vector<Window> calibration_windows()
    {
        // Asks the server rather than the host, so the answer holds even after the host has died.
        // Override-redirect sets the calibration's window apart from ordinary ones, and IsViewable
        // leaves out windows that exist but are not mapped.
        std::vector<Window> found;
        Window root, parent, *children = nullptr;
        unsigned int n = 0;
        XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n);
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            // The attributes are filled in only when the call succeeds, so its result is tested
            // before they are read.
            if (XGetWindowAttributes(dpy_, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
                found.push_back(children[i]);
        }
        if (children)
            XFree(children);
        return found;
    }

    // What the host asked xsetroot for, one call a line.
    std::vector<std::string> pointer_calls()
    {
        std::vector<std::string> lines;
        std::string text = read_file(tools_ / "xsetroot.log");
        // Takes a line only once its newline is there; a call still being written to the log is
        // left for the next poll.
        for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
            lines.push_back(text.substr(at, nl - at));
        return lines;
    }
    // Compares the whole log, so a second hide or any other call makes it false. It suits a single
    // run with a log that started empty, which is why the tests that loop delete the log before
    // each start.
    bool pointer_hidden() { return pointer_calls() == std::vector<std::string>{HIDE}; }
    bool pointer_shown() { return pointer_calls() == std::vector<std::string>{HIDE, "-cursor_name X_cursor"}; }

    // Must equal the wrapper's log line character for character: the wrapper joins its arguments
    // with single spaces, so the two file names follow "-cursor" in that form.
    const std::string HIDE = "-cursor " + bin_path("vlx.cur") + " " + bin_path("vlx.cur.mask");
    TempDir tools_;
    Display* dpy_ = nullptr;
    std::unique_ptr<Process> host_;
};

TEST_F(Calibration, FourTouchesGiveTheResultsAndLeaveTheFileAsItWas)
{
    // The end state is compared with this untouched copy, which shows both that the host restored
    // the mode and that it did not write its new limits to the file.
    const ConfigData stored = stored_settings();
    write_file(SETTING_FILE, config_text(stored));
    start();

    // in calibration mode, every other field as the file had it
    ConfigData during = stored;
    during.Calibration_Mode = 1;
    // Compares the text, not the parsed fields, so a change in the file's layout would show as
    // well.
    EXPECT_EQ(settings_text(), config_text(during));

    auto wins = calibration_windows();
    ASSERT_EQ(wins.size(), 1u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy_, wins[0], &a));
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);
    EXPECT_EQ(a.width, 1024);
    EXPECT_EQ(a.height, 768);
    EXPECT_EQ(a.border_width, 0);
    EXPECT_EQ(a.backing_store, NotUseful);
    // The bits are the X masks for button press (0x4), button release (0x8), exposure (0x8000) and
    // structure changes (0x20000). The AND lets the window select further events without failing
    // the test.
    EXPECT_EQ(a.all_event_masks & 0x2800C, 0x2800C);
    // The pointer is changed by a separate xsetroot process, so its log line may come later than
    // the mode and the window.
    EXPECT_TRUE(wait_until([&] { return pointer_hidden(); }));

    // In the order of TARGETS. Raw X is large on the left and small on the right, so the panel
    // runs against the screen in X; opposite corners differ slightly so that averaging shows in
    // the result.
    const Target readings[4] = {{800, 250}, {260, 240}, {250, 850}, {810, 860}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("touch " + std::to_string(i));
        ASSERT_TRUE(wait_until([&] { return shows_target(i); }));
        EXPECT_EQ(file_mode(), 1);
        touch(readings[i].x, readings[i].y);
        // The comma ends the number, and waiting here keeps the next touch from being played
        // before this one is taken.
        ASSERT_TRUE(wait_out("Press " + std::to_string(i) + ",")) << host_->out();
    }
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    // The limits are the midpoints of the two readings on each side: (800 + 810) / 2 = 805 and
    // (260 + 250) / 2 = 255 in X, (850 + 860) / 2 = 855 and (250 + 240) / 2 = 245 in Y. The last
    // two numbers are the axes.
    EXPECT_EQ(host_->out(), "Calibration Start\n"
                            "screen width : 1024, height : 768\n"
                            "Press 0, X : 800, Y : 250 \n"
                            "Press 1, X : 260, Y : 240 \n"
                            "Press 2, X : 250, Y : 850 \n"
                            "Press 3, X : 810, Y : 860 \n"
                            "Calibration End\n"
                            "result 805 255 855 245 1 0\n");

    // out of calibration mode, the old limits kept until the window applies
    // the new ones; the rest as read at the last touch
    auto after = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(after);
    ConfigData expected = stored;
    // The touch driver writes its readings into the same file, so x and y hold the fourth touch
    // and down_up is back at 0 after the release.
    expected.x = 810;
    expected.y = 860;
    expected.down_up = 0;
    // Copied from the file itself, which takes this field out of the comparison.
    expected.button = after->button;
    EXPECT_EQ(config_text(*after), config_text(expected));
    EXPECT_TRUE(calibration_windows().empty());
    EXPECT_TRUE(wait_until([&] { return pointer_shown(); }));
}

// Plays ordinary mouse clicks, which the host must refuse, and then a driver touch. The driver
// releases at (0, 0), and the window starts at the screen's origin, so root and window coordinates
// are the same here.
TEST_F(Calibration, OnlyAReleaseAtTheWindowOriginCounts)
{
    write_file(SETTING_FILE, config_text(stored_settings()));
    start();
    ASSERT_TRUE(wait_until([&] { return shows_target(0); }));

    struct Case {
        const char* what;
        Target press, release;
    };
    // One pixel off in either direction is enough to be refused, and the third case shows that the
    // release decides, not the press.
    const Case cases[] = {
        {"release at (1, 0)", {1, 0}, {1, 0}},
        {"release at (0, 1)", {0, 1}, {0, 1}},
        {"press at (0, 0), release away", {0, 0}, {1, 0}},
    };
    int errors = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        move(c.press.x, c.press.y);
        button(true);
        move(c.release.x, c.release.y);
        button(false);
        // Counts the clicks so far. The wait below needs exactly that many error lines, so a click
        // that printed none or two would fail.
        ++errors;
        std::string line = "Calibration Point error\n";
        ASSERT_TRUE(wait_until([&] {
            std::string out = host_->out();
            int n = 0;
            for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
                ++n;
            return n == errors;
        })) << host_->out();
        // A refused click must not be taken as a touch under any number, and the first target must
        // still be the one asked for.
        EXPECT_EQ(host_->out().find("Press "), std::string::npos);
        EXPECT_TRUE(shows_target(0));
    }

    // the next real touch is still the first
    touch(800, 250);
    ASSERT_TRUE(wait_out("Press 0, X : 800, Y : 250 \n")) << host_->out();
    EXPECT_TRUE(wait_until([&] { return shows_target(1); }));
}

TEST_F(Calibration, TouchesThatCannotBelongToTheirTargetAreAskedAgain)
{
    const ConfigData stored = stored_settings();
    write_file(SETTING_FILE, config_text(stored));
    start();
    struct Step {
        Target raw;
        // Stays the same when the touch is refused and moves on by one when it is taken; -1 marks
        // the last touch, after which there is no target to look for.
        int target;  // shown after it
        bool reason;
        const char* line;
    };
    // the limits in use (300..700, 200..800) scale the second touch's
    // distance; from then on the readings themselves do
    const Step steps[] = {
        {{800, 250}, 1, false, "Press 0, X : 800, Y : 250 \n"},
        {{801, 251}, 1, true, "Calibration Point repeated, X : 801, Y : 251, the place of touch 0\n"},
        {{260, 240}, 2, false, "Press 1, X : 260, Y : 240 \n"},
        {{263, 242}, 2, true, "Calibration Point repeated, X : 263, Y : 242, the place of touch 1\n"},
        {{530, 245}, 2, true, "Calibration Point in line, X : 530, Y : 245, 186 mm from target 2\n"},
        {{250, 850}, 3, false, "Press 2, X : 250, Y : 850 \n"},
        {{500, 500}, 3, true, "Calibration Point off, X : 500, Y : 500, 148 mm from target 3\n"},
        {{810, 860}, -1, false, "Press 3, X : 810, Y : 860 \n"},
    };
    // Grows by one line a step and holds the whole output, so a stray or missing line anywhere
    // before the current step is noticed too.
    std::string expected = "Calibration Start\nscreen width : 1024, height : 768\n";
    for (const Step& s : steps) {
        SCOPED_TRACE(s.line);
        touch(s.raw.x, s.raw.y);
        expected += s.line;
        // the last touch is followed at once by the end's lines
        ASSERT_TRUE(wait_until([&] { return host_->out().rfind(expected, 0) == 0; })) << host_->out();
        // The window goes once the fourth touch is taken, so there is nothing left on the screen
        // to check.
        if (s.target < 0)
            break;
        // Target and reason are waited for together because they may not be drawn at the same
        // instant. An accepted touch must also clear the reason left by a refused one.
        EXPECT_TRUE(wait_until([&] { return shows_target(s.target) && shows_reason() == s.reason; }));
        EXPECT_EQ(host_->out(), expected);
        EXPECT_EQ(file_mode(), 1);
    }
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    // The same result as four clean touches give, so the four refused readings left no trace in
    // the limits.
    EXPECT_EQ(host_->out(), expected + "Calibration End\nresult 805 255 855 245 1 0\n");
    EXPECT_EQ(file_mode(), 0);
}

TEST_F(Calibration, ASecondTouchOfTheWrongShapeStartsAgain)
{
    write_file(SETTING_FILE, config_text(stored_settings()));
    start();
    // the second touch slipped to the middle of the top edge: the third
    // then lies on the first target's side of it, however well it is put
    const Target first[] = {{800, 250}, {530, 245}};
    for (int i = 0; i < 2; ++i) {
        touch(first[i].x, first[i].y);
        ASSERT_TRUE(wait_out("Press " + std::to_string(i) + ",")) << host_->out();
    }
    // The first refusal asks for the third target again, since the slip might have been in this
    // touch.
    touch(250, 850);
    ASSERT_TRUE(wait_out("Calibration Point on the wrong side, X : 250, Y : 850")) << host_->out();
    EXPECT_TRUE(wait_until([&] { return shows_target(2) && shows_reason(); }));
    // Two units from the reading just refused. The same answer twice points to the earlier
    // touches, so the host now drops them all and goes back to target 0, with the reason on the
    // screen.
    touch(252, 848);
    ASSERT_TRUE(wait_out("Calibration Restart\n")) << host_->out();
    EXPECT_TRUE(wait_until([&] { return shows_target(0) && shows_reason(); }));

    const Target readings[4] = {{800, 250}, {260, 240}, {250, 850}, {810, 860}};
    for (const Target& r : readings)
        touch(r.x, r.y);
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    const std::string out = host_->out();
    // Looks from the restart onwards: the numbering begins at 0 again and the result is that of
    // four clean touches, so neither (530, 245) nor any other dropped reading took part.
    EXPECT_NE(out.find("Calibration Restart\n"
                       "Press 0, X : 800, Y : 250 \n"
                       "Press 1, X : 260, Y : 240 \n"
                       "Press 2, X : 250, Y : 850 \n"
                       "Press 3, X : 810, Y : 860 \n"
                       "Calibration End\n"
                       "result 805 255 855 245 1 0\n"),
              std::string::npos)
        << out;
}

// A first calibration, the defaults in use, on a 12-bit panel: the first
// target tapped twice, 3 and 2 pixels apart, then the other three.
TEST_F(Calibration, ARepeatedFirstTapIsAskedAgainAndTheRestCompletes)
{
    write_file(SETTING_FILE, config_text(DefaultConfigData));
    start();
    // The targets are 824 pixels apart in X and 568 in Y, so (3600 - 304) / 824 gives 4 units a
    // pixel and (3640 - 800) / 568 gives 5. The second tap is thus 12 / 4 = 3 and 10 / 5 = 2
    // pixels from the first.
    const Target taps[] = {{3600, 800}, {3588, 810}, {304, 800}, {304, 3640}, {3600, 3640}};
    for (const Target& t : taps) {
        // Refused and accepted touches both print a line, so growth of the output is enough to
        // know that the tap was dealt with, whichever way it went.
        const size_t before = host_->out().size();
        touch(t.x, t.y);
        ASSERT_TRUE(wait_until([&] { return host_->out().size() > before; })) << host_->out();
    }
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    EXPECT_EQ(host_->out(), "Calibration Start\n"
                            "screen width : 1024, height : 768\n"
                            "Press 0, X : 3600, Y : 800 \n"
                            "Calibration Point repeated, X : 3588, Y : 810, the place of touch 0\n"
                            "Press 1, X : 304, Y : 800 \n"
                            "Press 2, X : 304, Y : 3640 \n"
                            "Press 3, X : 3600, Y : 3640 \n"
                            "Calibration End\n"
                            "result 3600 304 3640 800 1 0\n");
}

TEST_F(Calibration, NoTouchForTwentySecondsEndsItAsEscapeDoes)
{
    const ConfigData stored = stored_settings();
    write_file(SETTING_FILE, config_text(stored));
    start();
    EXPECT_TRUE(wait_until([&] { return pointer_hidden(); }));
    // a touch starts the twenty seconds again
    touch(800, 250);
    ASSERT_TRUE(wait_out("Press 0,")) << host_->out();
    // Taken after the host's line was seen, so a little later than the host's own start of the
    // count. The bounds below are therefore 14.5 and 19.5 seconds rather than 15 and 20.
    const auto touched = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - touched).count(); };
    EXPECT_FALSE(shows_countdown());
    // the last five seconds are counted down under the prompt
    ASSERT_TRUE(wait_until([&] { return shows_countdown(); }, 25000));
    EXPECT_GE(since(), 14.5);
    EXPECT_TRUE(shows_target(1));
    ASSERT_EQ(host_->wait_exit(10000), 0) << host_->err();
    EXPECT_GE(since(), 19.5);
    // The touch that was taken has no effect on the result: the stored limits and axes come back
    // as they were.
    EXPECT_EQ(host_->out(), "Calibration Start\n"
                            "screen width : 1024, height : 768\n"
                            "Press 0, X : 800, Y : 250 \n"
                            "No touch for 20 s\n"
                            "Calibration Cancelled\n"
                            "result 700 300 800 200 0 1\n");
    ConfigData expected = stored;
    expected.x = 800, expected.y = 250;  // the last reading, as the driver wrote it
    auto after = parse_config_file(SETTING_FILE);
    ASSERT_TRUE(after);
    // Both fields are taken from the file, leaving the driver's press state out of the comparison.
    expected.down_up = after->down_up, expected.button = after->button;
    EXPECT_EQ(config_text(*after), config_text(expected));
    EXPECT_TRUE(calibration_windows().empty());
    EXPECT_TRUE(wait_until([&] { return pointer_shown(); }));
}

TEST_F(Calibration, EscapeCancelsAndTheNextRunStartsAfresh)
{
    const ConfigData stored = stored_settings();
    write_file(SETTING_FILE, config_text(stored));

    // the keyboard focus elsewhere: Escape must reach the calibration anyway
    Window other = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(dpy_, other);
    XSync(dpy_, False);
    // The server refuses the focus to a window that is not viewable, so the mapping must be
    // complete first.
    ASSERT_TRUE(wait_until([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy_, other, &a) && a.map_state == IsViewable;
    }));
    XSetInputFocus(dpy_, other, RevertToParent, CurrentTime);

    // Both calibrations run in one host process, so anything the first left in its memory would
    // show in the second.
    start(2);
    touch(800, 250);
    ASSERT_TRUE(wait_out("Press 0,")) << host_->out();
    key(XK_Escape);
    ASSERT_TRUE(wait_out("Calibration Cancelled\n")) << host_->out();

    // the second run: calibration mode again, from target 0
    ASSERT_TRUE(wait_out("result ")) << host_->out();
    // Reached after the first run's result line; before that, a mode of 1 could still be the first
    // run's own.
    ASSERT_TRUE(wait_mode(1));
    ASSERT_TRUE(wait_until([&] { return shows_target(0); }));
    const Target readings[4] = {{800, 250}, {260, 240}, {250, 850}, {810, 860}};
    for (int i = 0; i < 4; ++i) {
        touch(readings[i].x, readings[i].y);
        ASSERT_TRUE(wait_out("Press " + std::to_string(i) + ", X : " + std::to_string(readings[i].x))) << host_->out();
    }
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    EXPECT_EQ(host_->out(),
              "Calibration Start\n"
              "screen width : 1024, height : 768\n"
              "Press 0, X : 800, Y : 250 \n"
              "Calibration Cancelled\n"
              "result 700 300 800 200 0 1\n"  // the working copy untouched
              "Calibration Start\n"
              "screen width : 1024, height : 768\n"
              "Press 0, X : 800, Y : 250 \n"
              "Press 1, X : 260, Y : 240 \n"
              "Press 2, X : 250, Y : 850 \n"
              "Press 3, X : 810, Y : 860 \n"
              "Calibration End\n"
              "result 805 255 855 245 1 0\n");
    // hidden and shown again in each run, in that order
    const std::string SHOW = "-cursor_name X_cursor";
    // The last call may be logged after the host has ended. Waiting for the count first lets the
    // comparison below print the actual calls if their order is wrong.
    EXPECT_TRUE(wait_until([&] { return pointer_calls().size() == 4; }));
    EXPECT_EQ(pointer_calls(), (std::vector<std::string>{HIDE, SHOW, HIDE, SHOW}));
    XDestroyWindow(dpy_, other);
}

TEST_F(Calibration, EscapeOrTheWindowGoingCancels)
{
    const ConfigData stored = stored_settings();
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing; they get the
        // display and the window as arguments.
        void (*cancel)(Display*, Window);
    };
    const Case cases[] = {
        {"Escape",
         [](Display* d, Window) {
             KeyCode code = XKeysymToKeycode(d, XK_Escape);
             XTestFakeKeyEvent(d, code, True, CurrentTime);
             XTestFakeKeyEvent(d, code, False, CurrentTime);
         }},
        {"window destroyed by another client", [](Display* d, Window w) { XDestroyWindow(d, w); }},
        {"window unmapped by another client", [](Display* d, Window w) { XUnmapWindow(d, w); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(SETTING_FILE, config_text(stored));
        // SetUp runs once for the whole loop, so each case puts back the file and clears the log
        // itself. Lines left from the case before would keep pointer_hidden() false.
        unlink((tools_ / "xsetroot.log").c_str());
        start();
        EXPECT_TRUE(wait_until([&] { return pointer_hidden(); }));
        auto wins = calibration_windows();
        ASSERT_EQ(wins.size(), 1u);
        c.cancel(dpy_, wins[0]);
        // Pushes the request out and waits until the server has handled it; otherwise it could sit
        // in this client's buffer while the test waits for the host.
        XSync(dpy_, False);
        ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
        EXPECT_EQ(host_->out(), "Calibration Start\n"
                                "screen width : 1024, height : 768\n"
                                "Calibration Cancelled\n"
                                "result 700 300 800 200 0 1\n");
        // No touch was played, so unlike after a timeout even x and y must be unchanged.
        EXPECT_EQ(settings_text(), config_text(stored));
        EXPECT_TRUE(calibration_windows().empty());
        EXPECT_TRUE(wait_until([&] { return pointer_shown(); }));
        host_.reset();
    }
}

TEST_F(Calibration, KeyboardHeldByAnotherClientForAMomentIsWaitedFor)
{
    write_file(SETTING_FILE, config_text(stored_settings()));
    Window root = DefaultRootWindow(dpy_);
    // A keyboard grab belongs to one client at a time, so the host cannot get its own until this
    // one is released.
    ASSERT_EQ(XGrabKeyboard(dpy_, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    // Started by hand, since start() waits for calibration mode and would do so while the test
    // still holds the keyboard.
    host_ = std::make_unique<Process>(std::vector<std::string>{std::string(VLX_TESTS_DIR) + "/calibration_host", "1"},
                                      host_env());
    // The window on the screen shows that the host is up and has gone on in spite of the grab. The
    // keyboard is let go only then.
    ASSERT_TRUE(wait_until([&] { return !calibration_windows().empty(); }));
    XUngrabKeyboard(dpy_, CurrentTime);
    XSync(dpy_, False);
    ASSERT_TRUE(wait_mode(1));
    key(XK_Escape);
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    EXPECT_NE(host_->out().find("Calibration Cancelled\n"), std::string::npos) << host_->out();
}

TEST_F(Calibration, EndedFromOutsideItLeavesCalibrationMode)
{
    const ConfigData stored = stored_settings();
    struct Case {
        const char* what;
        int sig;  // 0: the X connection is killed instead
        // The exit status expected from Process: 128 plus the signal's number, or 1 when the
        // connection is lost.
        int status;
    };
    const Case cases[] = {
        {"SIGTERM", SIGTERM, 128 + SIGTERM},
        {"SIGINT", SIGINT, 128 + SIGINT},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
        {"SIGQUIT", SIGQUIT, 128 + SIGQUIT},
        {"SIGUSR1", SIGUSR1, 128 + SIGUSR1},
        {"SIGUSR2", SIGUSR2, 128 + SIGUSR2},
        {"SIGALRM", SIGALRM, 128 + SIGALRM},
        {"SIGPIPE", SIGPIPE, 128 + SIGPIPE},
        {"a real-time signal", SIGRTMIN + 1, 128 + SIGRTMIN + 1},
        {"lost X connection", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(SETTING_FILE, config_text(stored));
        unlink((tools_ / "xsetroot.log").c_str());
        start();
        // The pointer must have been hidden before the end comes, or the log could not show the
        // pair of calls checked below.
        ASSERT_TRUE(wait_until([&] { return pointer_hidden(); }));
        if (c.sig) {
            host_->signal(c.sig);
        } else {
            auto wins = calibration_windows();
            ASSERT_EQ(wins.size(), 1u);
            // Makes the server close the connection of the client that owns the window, which is
            // the host; the process itself gets no signal from this.
            XKillClient(dpy_, wins[0]);
            XSync(dpy_, False);
        }
        EXPECT_EQ(host_->wait_exit(), c.status) << host_->out() << host_->err();
        EXPECT_EQ(settings_text(), config_text(stored));
        EXPECT_TRUE(wait_until([&] { return pointer_shown(); }));
        host_.reset();
    }
}

TEST_F(Calibration, SwitchesChangeOnlyTheModeAndKeepWhatOthersWrite)
{
    const ConfigData stored = stored_settings();
    write_file(SETTING_FILE, config_text(stored));
    start();
    // a right-button press, a touch and another program's edit meanwhile
    ASSERT_TRUE(update_setting_at(SETTING_FILE, [](ConfigData& d) {
        d.Right_Button_Once = 1, d.down_up = 1, d.button = 3, d.x = 11, d.y = 12, d.Sound_Tone = 999;
        return true;
    }));
    key(XK_Escape);
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    ConfigData expected = stored;
    expected.Right_Button_Once = 1, expected.down_up = 1, expected.button = 3;
    expected.x = 11, expected.y = 12, expected.Sound_Tone = 999;
    // Passes only if leaving the mode starts from the file's present content. Writing back a copy
    // from the start would lose the edits, such as Sound_Tone going from 999 back to 1234.
    EXPECT_EQ(settings_text(), config_text(expected));
}

// SIGKILL cannot be caught, and a fault is not: no handler writes the
// settings file from a broken process. Either ends it at once, and the
// reset that finds the selection without an owner takes the mode back.
TEST_F(Calibration, OwnsItsSelectionWhileItRunsAndLosesItWhenKilled)
{
    const ConfigData stored = stored_settings();
    // a sanitizer's own handlers would catch the faults and exit with 1
    const std::string faults = ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
    for (const char* var : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        // The variable may be unset, which gives a null pointer. Options already there are kept in
        // front of the added ones.
        const char* was = getenv(var);
        setenv(var, (std::string(was ? was : "") + faults).c_str(), 1);
    }
    for (int sig : {SIGKILL, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        SCOPED_TRACE(strsignal(sig));
        write_file(SETTING_FILE, config_text(stored));
        EXPECT_FALSE(selection_owned(dpy_, CALIBRATION_SELECTION));
        start();
        EXPECT_TRUE(selection_owned(dpy_, CALIBRATION_SELECTION));
        // The selection's owner is what tells a running calibration from a dead one, as the file
        // says 1 in both cases. With an owner present the reset must return false and leave the
        // file alone.
        EXPECT_FALSE(reset_stale_calibration_at(dpy_, SETTING_FILE)) << "a live calibration is left alone";
        EXPECT_EQ(file_mode(), 1);

        host_->signal(sig);
        EXPECT_EQ(host_->wait_exit(), 128 + sig);
        // The server drops the selection when the owner's connection closes, which it may notice
        // shortly after the process has ended.
        EXPECT_TRUE(wait_until([&] { return !selection_owned(dpy_, CALIBRATION_SELECTION); }));
        EXPECT_EQ(file_mode(), 1) << "nothing ran to leave calibration mode";
        // With no owner and the mode still 1, the reset acts and returns true; the mode is the one
        // field it may change.
        EXPECT_TRUE(reset_stale_calibration_at(dpy_, SETTING_FILE));
        EXPECT_EQ(settings_text(), config_text(stored));
        setCursorEnable();
        host_.reset();
    }
}

TEST_F(Calibration, WithoutASettingsFileTheWorkingCopyIsWrittenNotZeros)
{
    // start() copes with the missing file: file_mode() gives no value until the host has written
    // one.
    unlink(SETTING_FILE);
    start();
    ConfigData during = DefaultConfigData;  // the working copy of a window that found no file
    during.Calibration_Mode = 1;
    EXPECT_EQ(settings_text(), config_text(during));
    key(XK_Escape);
    ASSERT_EQ(host_->wait_exit(), 0) << host_->err();
    // The file the host created stays after the cancel, out of calibration mode and otherwise with
    // the defaults.
    EXPECT_EQ(settings_text(), config_text(DefaultConfigData));
}

TEST_F(Calibration, NoDisplayEndsWithStatusOneAndChangesNothing)
{
    const std::string text = config_text(stored_settings());
    write_file(SETTING_FILE, text);
    // Not started with start(), which would wait for a calibration mode that never comes. The
    // display number must be one that no server uses.
    Process host({std::string(VLX_TESTS_DIR) + "/calibration_host", "1"}, {"DISPLAY=:97"});
    EXPECT_EQ(host.wait_exit(), 1);
    EXPECT_EQ(host.out(), "Calibration Start\nFailure connecting to X Server");
    // The exit comes before the settings file is touched, so the text must be the same to the
    // byte.
    EXPECT_EQ(settings_text(), text);
}

}  // namespace
