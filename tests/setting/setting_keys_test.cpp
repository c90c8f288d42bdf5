// The command line's keys: every key reads back what was set, and each bad
// key or value is refused with the line that says what is allowed, leaving
// the records alone. No display.
#include "testsupport.h"

#include "setting_keys.h"

namespace {

// A value each settable key takes, other than the default, as --get
// prints it back.
std::string sample_value(const SettingKey& k)
{
    // field is a pointer to a ConfigData member, or null for a key that is not kept there; a null
    // one must not be applied to the defaults, hence the 0.
    const int32_t next = k.field ? DefaultConfigData.*k.field + 1 : 0;
    switch (k.kind) {
    // One above the default differs from it by the smallest step. If that leaves the range, the
    // lower end is used: for a 0 to 1 key with a default of 1, 2 is too high and 0 is taken.
    case KeyKind::number: return std::to_string(next >= k.lower && next <= k.upper ? next : k.lower);
    // A fixed key accepts a single value, its lower bound, so here the sample cannot be made to
    // differ from the default.
    case KeyKind::fixed: return std::to_string(k.lower);
    // names is indexed by the stored number, so upper picks the last choice: 2 gives "Click On
    // Release" for Button_Emulation.
    case KeyKind::choice: return k.names[k.upper];
    case KeyKind::monitor: return "HDMI-1";
    // The numbers are spelled as the program prints them, exponent included, because the test
    // compares text and not values.
    case KeyKind::transform: return "0.0015 -1e-05 -0.25 0 0.0016 -0.3";
    // Live keys cannot be set; the caller skips them before it asks for a sample.
    case KeyKind::live: return {};
    }
    return {};
}

TEST(SettingKeys, EveryKeyReadsBackWhatWasSet)
{
    // The two extra keys are Monitor and Transform, which belong to the touch map. With the twenty
    // fields of the settings file that makes 22, and a field added without a key fails here.
    ASSERT_EQ(setting_keys().size(), size_t(CONFIG_FIELD_COUNT + 2));
    for (const SettingKey& k : setting_keys()) {
        if (k.kind == KeyKind::live)
            continue;
        const std::string value = sample_value(k);
        std::vector<SettingChange> changes;
        std::string refusal;
        ASSERT_TRUE(parse_setting_changes({std::string(k.name) + "=" + value}, &changes, &refusal))
            << k.name << ": " << refusal;
        // Settings and map start afresh for each key, so one key's sample cannot make another's
        // fail.
        ConfigData data = DefaultConfigData;
        TouchMapData map;
        apply_setting_changes(changes, data, map);
        // The samples must also pass as a whole. A step of one keeps the limits in order: MinimumX
        // goes from 240 to 241, still below MaximumX at 830.
        EXPECT_EQ(check_setting_result(changes, data, map), "") << k.name;
        EXPECT_EQ(setting_value_text(k, data, map), value) << k.name;
    }
}

TEST(SettingKeys, GetShowsTheWindowsNamesAndWhatIsInEffect)
{
    ConfigData data = DefaultConfigData;
    data.Button_Emulation = 1;
    TouchMapData map;
    // find_setting_key returns null for an unknown name, so the names dereferenced here have to
    // exist exactly as spelled.
    const SettingKey& emulation = *find_setting_key("Button_Emulation");
    const SettingKey& transform = *find_setting_key("Transform");
    EXPECT_EQ(setting_value_text(emulation, data, map), "Click On Touch");
    data.Button_Emulation = 5;  // no choice of the window: the number
    EXPECT_EQ(setting_value_text(emulation, data, map), "5");
    EXPECT_EQ(setting_value_text(transform, data, map), "none");
    EXPECT_EQ(setting_value_text(*find_setting_key("Monitor"), data, map), "");
    // A live key is refused by --set but can still be read.
    EXPECT_EQ(setting_value_text(*find_setting_key("down_up"), data, map), "0");

    // a transform belongs to the limits it was set with: other limits, and none is in effect
    std::vector<SettingChange> changes;
    std::string refusal;
    ASSERT_TRUE(parse_setting_changes({"Transform=0.0015 0 -0.25 0 0.0016 -0.3"}, &changes, &refusal));
    // Applying a transform also records the limits that data holds at that moment, which is why
    // data is passed along with the map.
    apply_setting_changes(changes, data, map);
    EXPECT_EQ(setting_value_text(transform, data, map), "0.0015 0 -0.25 0 0.0016 -0.3");
    // MaximumX goes from 830 to 900 and the map is not touched. The transform is still stored, but
    // its limits no longer match, so none is shown.
    data.MaximumX = 900;
    EXPECT_EQ(setting_value_text(transform, data, map), "none");
    EXPECT_EQ(find_setting_key("sound"), nullptr);  // names are exact
}

TEST(SettingKeys, BadKeysAndValuesAreRefusedWithWhatIsAllowed)
{
    struct Row {
        std::vector<std::string> args;
        std::string line;
    };
    // The rows cover near misses as well as plain errors. 2e2 would be 200, inside 100 to 350, but
    // only plain digits count. A blank before 30 is refused, and so is the stored number 1 for
    // Button_Emulation, which takes the window's names in their exact case.
    const Row rows[] = {
        {{"Sound_Tone=5000"}, "Sound_Tone=5000 is not allowed: a whole number from 100 to 2000"},
        {{"DoubleClick_Speed=99"}, "DoubleClick_Speed=99 is not allowed: a whole number from 100 to 900"},
        {{"Sound_Duration=2e2"}, "Sound_Duration=2e2 is not allowed: a whole number from 100 to 350"},
        {{"DoubleClick_Area= 30"}, "DoubleClick_Area= 30 is not allowed: a whole number from 10 to 200"},
        {{"Sound=2"}, "Sound=2 is not allowed: 0 or 1"},
        {{"Hide_Pointer=yes"}, "Hide_Pointer=yes is not allowed: 0 or 1"},
        {{"Calibration_Mode=1"},
         "Calibration_Mode=1 is not allowed: 0 (the calibration sets 1 while it is on the screen)"},
        {{"Button_Emulation=1"},
         "Button_Emulation=1 is not allowed: one of \"Not Use\", \"Click On Touch\", \"Click On Release\""},
        {{"Button_Emulation=click on touch"},
         "Button_Emulation=click on touch is not allowed: one of \"Not Use\", \"Click On Touch\", \"Click On "
         "Release\""},
        {{"Transform=1 0 0 0 1"},
         "Transform=1 0 0 0 1 is not allowed: none, or six decimal numbers UX UY U0 VX VY V0 with a point"},
        {{"Transform=1,5 0 0 0 1 0"},
         "Transform=1,5 0 0 0 1 0 is not allowed: none, or six decimal numbers UX UY U0 VX VY V0 with a point"},
        {{"Monitor= HDMI-1"},
         "Monitor= HDMI-1 is not allowed: a monitor's name of at most 255 printable characters, without blanks at "
         "either end, or nothing for the whole screen"},
        {{"x=3"}, "x is kept by the touch driver and the right-button applet: it is only read"},
        {{"Sound"}, "Sound has no value: write Sound=VALUE, where VALUE is 0 or 1"},
        {{"Sound=1", "Sound=0"}, "Sound is given twice"},
        // all or nothing: a good pair before a bad one is not taken either
        {{"Sound=1", "Volume=3"},
         "There is no setting Volume; the settings are MaximumX, MinimumX, MaximumY, MinimumY, Xaxis, Yaxis, "
         "Calibration_Mode, Button_Emulation, DoubleClick_Area, DoubleClick_Speed, Sound_Tone, Sound_Duration, "
         "Sound, Hide_Pointer, Right_Button, x, y, Right_Button_Once, down_up, button, Monitor, Transform"},
    };
    for (const Row& r : rows) {
        // The list starts with one element so that the last check can tell an untouched list from
        // one that was cleared or filled.
        std::vector<SettingChange> changes(1);
        std::string refusal;
        EXPECT_FALSE(parse_setting_changes(r.args, &changes, &refusal)) << r.args[0];
        // The whole line is compared, so a change to a range, a name or the order of the keys has
        // to be made here too.
        EXPECT_EQ(refusal, r.line);
        EXPECT_EQ(changes.size(), 1u) << "changes given back for a refusal: " << r.args[0];
    }
}

TEST(SettingKeys, WholeResultIsCheckedAgainstTheFile)
{
    struct Row {
        std::vector<std::string> args;
        std::string line;  // empty: allowed
    };
    // The messages give the limits as MaximumX, MinimumX, MaximumY, MinimumY, which are 830, 240,
    // 860 and 215 by default. MaximumX=240 fails because equal limits count as wrong. MaximumX=200
    // alone would lie below 240, but with MinimumX=100 it passes, since the check sees both
    // changes applied. The transform 0 0 0.5 0 0 0.5 has only offsets, so every touch would land
    // on the same point.
    const Row rows[] = {
        {{"MaximumX=240"},
         "MaximumX must be above MinimumX and MaximumY above MinimumY: 240, 240, 860 and 215 map "
         "no touch"},
        {{"MinimumY=900"},
         "MaximumX must be above MinimumX and MaximumY above MinimumY: 830, 240, 860 and 900 map "
         "no touch"},
        {{"MinimumX=100", "MaximumX=200"}, ""},
        {{"Transform=1 0 0 0 1 0"},
         "Transform is not allowed with the limits 830 240 860 215: the transform puts a "
         "corner of the panel off the screen by more than the screen"},
        {{"Transform=0 0 0.5 0 0 0.5"},
         "Transform is not allowed with the limits 830 240 860 215: the transform puts "
         "the panel onto a line or a point of the screen"},
        {{"Transform=none"}, ""},
    };
    for (const Row& r : rows) {
        std::vector<SettingChange> changes;
        std::string refusal;
        // Each value is acceptable taken alone, so parsing must succeed; a refusal at this step
        // would mean the row tests the wrong thing.
        ASSERT_TRUE(parse_setting_changes(r.args, &changes, &refusal)) << refusal;
        ConfigData data = DefaultConfigData;
        TouchMapData map;
        // The changes are applied before the check, which judges the finished records and not the
        // single values.
        apply_setting_changes(changes, data, map);
        EXPECT_EQ(check_setting_result(changes, data, map), r.line) << r.args[0];
    }
    // equal limits the file holds already are no reason to refuse another setting
    std::vector<SettingChange> changes;
    std::string refusal;
    ASSERT_TRUE(parse_setting_changes({"Sound=1"}, &changes, &refusal));
    ConfigData data = DefaultConfigData;
    // Both X limits are now 240, which the first row above refuses. Here the change list holds
    // only Sound, so the check must go by what was changed and let it through.
    data.MaximumX = data.MinimumX;
    TouchMapData map;
    apply_setting_changes(changes, data, map);
    EXPECT_EQ(check_setting_result(changes, data, map), "");
}

TEST(SettingKeys, MonitorIsOneTheWindowOffers)
{
    // These are the connected monitors; the last argument of check_monitor is the name stored
    // already.
    const std::vector<std::string> monitors = {"VGA-0", "HDMI-1"};
    EXPECT_EQ(check_monitor("HDMI-1", monitors, ""), "");
    EXPECT_EQ(check_monitor("", monitors, "VGA-0"), "");     // the whole screen
    EXPECT_EQ(check_monitor("DP-2", monitors, "DP-2"), "");  // stored, not connected: still a choice
    // The same name as in the check before, but with nothing stored: only the stored name made it
    // acceptable there.
    EXPECT_EQ(check_monitor("DP-2", monitors, ""),
              "Monitor=DP-2 is not allowed: the screen's monitors are VGA-0, HDMI-1; nothing is the whole screen");
}

}  // namespace
