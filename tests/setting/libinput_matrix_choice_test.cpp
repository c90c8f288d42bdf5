// Which matrix Apply gives a touch screen that libinput drives: after a
// calibration, when another monitor is chosen without one, and when the
// transform starts or stops applying.
#include "libinput_matrix_choice.h"

#include <gtest/gtest.h>

namespace {

// Both device axes use this one range, so the matrices in the tests differ only through limits,
// transform and screen area.
constexpr AxisRange AXIS{0, 4095};
// DUMMY0 and L have the same rectangle on purpose: going from one name to the other changes the
// stored monitor but not the area. R starts at x = 1024, directly to the right of them.
const std::vector<MonitorInfo> MONITORS = {
    {"DUMMY0", {0, 0, 1024, 768}}, {"L", {0, 0, 1024, 768}}, {"R", {1024, 0, 1024, 768}}};
// WHOLE is the 2048 by 768 screen that holds all three monitors, and RIGHT repeats the rectangle
// of R. The expected matrices are computed from these areas, so they must be kept in step with
// MONITORS.
constexpr ScreenArea WHOLE{0, 0, 2048, 768}, RIGHT{1024, 0, 1024, 768};

// Only the X limits vary; Y stays at 600 to 3500. Equal arguments such as 500 and 500 leave no X
// span, which is how the table gets a calibration without a matrix.
ConfigData limits(int32_t minx, int32_t maxx)
{
    ConfigData c = DefaultConfigData;
    c.MinimumX = minx, c.MaximumX = maxx, c.MinimumY = 600, c.MaximumY = 3500, c.Xaxis = 0, c.Yaxis = 0;
    return c;
}

// A transform of a panel turned a little, tied to cal's six fields.
TouchMapData turned(const ConfigData& cal, const std::string& monitor = "")
{
    TouchMapData m;
    m.Has_Transform = true;
    m.Transform = {2.4e-4, -8e-6, -0.05, 9e-6, 3.2e-4, -0.12};
    // The limits kept beside the transform decide whether it applies. Pairing turned(older) with
    // the settings of cal therefore gives a stored transform that is not used.
    touch_map_limits_of(cal, m.Limits);
    m.Monitor = monitor;
    return m;
}

StoredMapping stored(const ConfigData& cal, const TouchMapData& map)
{
    // Settings and touch map are passed separately so that a test can pair ones that do not belong
    // together.
    return {cal, map};
}

CalibrationMatrix matrix(const StoredMapping& s, const ScreenArea& area)
{
    // The result is dereferenced unchecked, so s must be a mapping that has a matrix. The
    // limits(500, 500) case goes straight into the table and never through here.
    return *calibration_matrix(s.settings, s.map, AXIS, AXIS, area, 2048, 768);
}

TEST(MatrixAtApply, FollowsTheCalibrationTheMonitorAndTheTransform)
{
    // The two calibrations differ by 100 at each end of X and agree in Y, which is enough for a
    // transform made with one not to apply to the other.
    const ConfigData cal = limits(400, 3700), older = limits(300, 3800);
    TouchMapData on_right;
    on_right.Monitor = "R";
    // An empty touch map means the whole screen and no transform, so the six_ mappings rest on the
    // six fields alone.
    const StoredMapping six_whole = stored(cal, {}), six_right = stored(cal, on_right);
    const StoredMapping turned_whole = stored(cal, turned(cal)), turned_right = stored(cal, turned(cal, "R"));
    // a transform of another calibration: the six fields are used
    const StoredMapping stale = stored(cal, turned(older));
    // This matrix stands for a device whose current matrix is not the one its stored mapping would
    // give, as after a calibration made elsewhere.
    const CalibrationMatrix identity;
    using K = MatrixAtApply::Kind;
    // before and after are the stored mappings around Apply, and current is what the device holds,
    // with nullopt for unknown. An expected {} is a default result, of which only the kind is
    // compared.
    struct Case {
        const char* what;
        bool calibrated;
        StoredMapping before, after;
        std::optional<CalibrationMatrix> current;
        MatrixAtApply expected;
    };
    // The first four rows have a calibration: the matrix comes from after whatever current is,
    // even unknown. In the other rows current matters. If it matches before, a new matrix is
    // computed from after; if it does not, a change of area moves the device's own matrix and a
    // mere change of transform leaves it alone. An unknown current matrix is left alone too.
    const Case cases[] = {
        {"a calibration on the whole screen",
         true,
         six_whole,
         turned_whole,
         identity,
         {K::set, matrix(turned_whole, WHOLE)}},
        {"a calibration on the right monitor, the device's matrix unknown",
         true,
         six_whole,
         turned_right,
         std::nullopt,
         {K::set, matrix(turned_right, RIGHT)}},
        {"a calibration whose touch map could not be written: the six fields",
         true,
         stored(older, turned(older)),
         stored(cal, turned(older)),
         identity,
         {K::set, matrix(six_whole, WHOLE)}},
        {"a calibration that gives no matrix",
         true,
         six_whole,
         stored(limits(500, 500), {}),
         identity,
         {K::no_matrix, {}}},
        {"nothing changed", false, turned_right, turned_right, matrix(turned_right, RIGHT), {}},
        {"nothing changed, and the device has another matrix", false, turned_right, turned_right, identity, {}},
        {"the right monitor chosen after this calibration",
         false,
         turned_whole,
         turned_right,
         matrix(turned_whole, WHOLE),
         {K::set, matrix(turned_right, RIGHT)}},
        {"and the whole screen again",
         false,
         turned_right,
         turned_whole,
         matrix(turned_right, RIGHT),
         {K::set, matrix(turned_whole, WHOLE)}},
        {"the six fields onto the right monitor",
         false,
         six_whole,
         six_right,
         matrix(six_whole, WHOLE),
         {K::set, matrix(six_right, RIGHT)}},
        {"the right monitor for a device calibrated elsewhere: its matrix moved",
         false,
         six_whole,
         six_right,
         identity,
         {K::set, *move_matrix(identity, WHOLE, RIGHT, 2048, 768)}},
        {"another monitor but the device's matrix unknown", false, six_whole, six_right, std::nullopt, {}},
        {"another name for the same rectangle",
         false,
         stored(cal, turned(cal, "DUMMY0")),
         stored(cal, turned(cal, "L")),
         identity,
         {}},
        {"a transform that starts applying (its touch map written at last)",
         false,
         stale,
         turned_whole,
         matrix(stale, WHOLE),
         {K::set, matrix(turned_whole, WHOLE)}},
        {"a transform that stops applying",
         false,
         turned_whole,
         stale,
         matrix(turned_whole, WHOLE),
         {K::set, matrix(six_whole, WHOLE)}},
        {"a transform that stops applying on a device calibrated elsewhere", false, turned_whole, stale, identity, {}},
    };
    for (const Case& c : cases) {
        // Only the device's current matrix changes from row to row; the axes, monitors and screen
        // size stay fixed.
        const LibinputScreen screen{AXIS, AXIS, c.current, MONITORS, 2048, 768};
        const MatrixAtApply got = matrix_at_apply(c.calibrated, c.before, c.after, screen);
        EXPECT_EQ(got.kind, c.expected.kind) << c.what;
        // A matrix has meaning only for the kind set. The guard also keeps a wrong kind from being
        // reported a second time as a wrong matrix.
        if (got.kind == K::set && c.expected.kind == K::set) {
            EXPECT_TRUE(same_matrix(got.matrix, c.expected.matrix))
                << c.what << ": " << matrix_text(got.matrix) << " for " << matrix_text(c.expected.matrix);
        }
    }
}

TEST(MatrixAtApply, TheDevicesMatrixAsTheXServerKeepsItIsRecognised)
{
    // read back from the X property, in single precision
    const ConfigData cal = limits(400, 3700);
    // The two mappings share limits and transform and differ only in the monitor, none against R,
    // so the area is the one thing that changes.
    const StoredMapping before = stored(cal, turned(cal)), after = stored(cal, turned(cal, "R"));
    CalibrationMatrix held = matrix(before, WHOLE);
    // Going through float drops the digits a double has beyond about seven, so most values no
    // longer compare equal bit for bit. 0.1, for example, comes back as about 0.1000000015. The
    // comparison with the stored mapping's matrix has to allow for that.
    for (double& v : held.m)
        v = static_cast<float>(v);
    const MatrixAtApply got = matrix_at_apply(false, before, after, {AXIS, AXIS, held, MONITORS, 2048, 768});
    // This one is an ASSERT because the matrix compared next means something only when the kind is
    // set.
    ASSERT_EQ(got.kind, MatrixAtApply::set);
    EXPECT_TRUE(same_matrix(got.matrix, matrix(after, RIGHT))) << "recomputed, not moved";
    // with one monitor a name changes nothing
    const MatrixAtApply one = matrix_at_apply(false, before, after, {AXIS, AXIS, held, {MONITORS[0]}, 2048, 768});
    // The list now holds DUMMY0 alone, so R names no monitor in it and the device keeps its
    // matrix.
    EXPECT_EQ(one.kind, MatrixAtApply::leave);
}

}  // namespace
