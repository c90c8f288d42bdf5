// Selections that stand for a running program, against a real X server:
// one owner at a time even when claims race, ownership gone with the
// connection, an owner of ours told from another client's, and the stale
// calibration mode reset unless a calibration of ours owns its selection.
#include "testsupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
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

}  // namespace
