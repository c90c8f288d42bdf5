// Selections that stand for a running program, against a real X server:
// one owner at a time even when claims race, ownership gone with the
// connection, and the stale calibration mode reset only when nobody owns
// the calibration's selection.
#include "testsupport.h"

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace vlxtest;

namespace {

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

    EXPECT_FALSE(reset_stale_calibration_at(dpy, (dir / "missing").c_str()));
    EXPECT_FALSE(file_exists(dir / "missing"));
    XCloseDisplay(dpy);
}

}  // namespace
