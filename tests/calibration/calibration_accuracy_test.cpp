// The calibration measured on the real chain: the stand-in controller's
// panel model, vlx_touchd and the settings window. The panel model itself
// first, read straight off its line.
#include "calibration_rig.h"
#include "protocol.h"
#include "touchd_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>

using namespace vlxtest;

namespace {

// The samples the controller sends for one command, decoded from its line.
std::vector<RawSample> played(drivertest::Controller& ctl, int fd, const std::string& cmd)
{
    std::vector<RawSample> samples;
    EXPECT_TRUE(ctl.cmd(cmd));
    Decoder decoder(Protocol::binary5_low_first);
    uint8_t buf[512];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            break;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        decoder.feed(buf, static_cast<size_t>(n), samples);
    }
    return samples;
}

TEST(PanelModel, APointOfTheScreenReadsRotatedSkewedScaledOffsetAndNoisy)
{
    drivertest::Controller ctl;
    int fd = open(ctl.path().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // a quarter turn: (10, 20) turns to (-20, 10), then scaled and offset
    ASSERT_TRUE(ctl.cmd("panel rotate 90 scale 2 3 offset 1000 2000"));
    auto s = played(ctl, fd, "touch 10 20");
    ASSERT_EQ(s.size(), 4u) << "down, two moves 10 ms apart, up";
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].touched, i + 1 < s.size());
        EXPECT_EQ(s[i].x, 960);
        EXPECT_EQ(s[i].y, 2030);
    }
    // a skew of 45 degrees is refused, of 30 the point leans by tan 30 * y;
    // unnamed parts stay (the scale, the offset)
    EXPECT_NE(ctl.answer("panel skew 45"), "ok");
    ASSERT_TRUE(ctl.cmd("panel rotate 0 skew 30"));
    s = played(ctl, fd, "touch 10 20");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].x, std::lround(2 * (10 + std::tan(M_PI / 6) * 20) + 1000));
    EXPECT_EQ(s[0].y, 3 * 20 + 2000);
    // each reading off by up to the noise, and not all the same
    ASSERT_TRUE(ctl.cmd("panel skew 0 noise 3 seed 7"));
    int spread = 0;
    for (int k = 0; k < 5; ++k)
        for (const RawSample& r : played(ctl, fd, "touch 10 20")) {
            EXPECT_LE(std::abs(r.x - 1020), 3);
            EXPECT_LE(std::abs(r.y - 2060), 3);
            spread += r.x != 1020 || r.y != 2060;
        }
    EXPECT_GT(spread, 0);
    // readings stay within what the protocol carries
    ASSERT_TRUE(ctl.cmd("panel noise 0 offset -5000 99999"));
    s = played(ctl, fd, "touch 10 20");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0].x, 0);
    EXPECT_EQ(s[0].y, 0x3FFF);
    for (const char* bad : {"panel rotate", "panel scale 1", "panel noise 2.5", "panel noise -1", "panel tilt 3",
                            "panel rotate nan", "touch 1"})
        EXPECT_NE(ctl.answer(bad), "ok") << bad;
    close(fd);
}

// Every panel of the benchmark's table: the largest error with the affine
// fit within 2 pixels, and the rotated and skewed ones far off with the six
// fields alone.
TEST(CalibrationAccuracy, EveryPanelWithinTwoPixelsWithTheAffineFit)
{
    CalibrationRig rig(VLX_BIN_DIR, VLX_TOOLS_DIR);
    ASSERT_TRUE(rig.ok()) << rig.error();
    std::string error;
    const auto panels = accuracy_panels();
    const auto rows = run_accuracy(rig, panels, &error);
    print_accuracy(rows, stdout);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(rows.size(), panels.size());
    for (const AccuracyRow& r : rows) {
        SCOPED_TRACE(r.panel.name);
        EXPECT_TRUE(r.meets_goal()) << r.affine.largest;
        EXPECT_EQ(r.affine.missed + r.old_model.missed, 0);
        EXPECT_EQ(r.affine.touches, 25);
        const bool askew = r.panel.rotate_deg != 0 || r.panel.skew_deg != 0;
        EXPECT_EQ(r.transform, askew) << "a straight panel keeps the six fields alone";
        if (askew) {
            EXPECT_GT(r.old_model.largest, 5.0);
        }
    }
}

}  // namespace
