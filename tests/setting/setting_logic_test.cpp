// What the settings window shows for stored values, what Apply writes and
// how it reports: decisions that need no display.
#include "testsupport.h"

#include "setting_logic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The item is the last character's digit when that is 0 to 3, and -1 for anything else.
// /dev/ttyS10 ends in 0 and so gives item 0, /dev/ttyS4 is past the four items, and a bare 3 is
// enough for item 3. An empty path has no last character and must give -1 too.
TEST(SettingLogic, PortMenuItemIsTheLastDigitOfTheDevicePath)
{
    struct Row {
        const char* port;
        int item;
    };
    const Row rows[] = {
        {"/dev/ttyS0", 0},  {"/dev/ttyS1", 1},  {"/dev/ttyS2", 2},
        {"/dev/ttyS3", 3},  {"/dev/ttyS10", 0},  // only the last character counts
        {"/dev/ttyS4", -1}, {"/dev/ttyS9", -1}, {"/dev/ttyUSB", -1},
        {"", -1},           {"3", 3},
    };
    for (const auto& r : rows)
        EXPECT_EQ(comport_item_for(r.port), r.item) << r.port;
}

TEST(SettingLogic, PortFieldWithoutTerminatorIsReadInsideItsBytes)
{
    // Both fields are filled to their last byte, so nothing inside them ends the text. The lookup
    // has to stop at the end of the field: the last of the twenty digits gives item 2, and a Baud
    // of nothing but x holds no speed and gives -1.
    PortConfigData d;
    memset(d.Port, '2', sizeof d.Port);  // twenty digits, no terminator
    memset(d.Baud, 'x', sizeof d.Baud);
    EXPECT_EQ(comport_item_for(d.Port), 2);
    EXPECT_EQ(baudrate_item_for(d.Baud), -1);
}

TEST(SettingLogic, SpeedMenuItemIsTheFirstSpeedFoundInTheText)
{
    struct Row {
        const char* baud;
        int item;
    };
    // The speeds are tried in menu order and the first one contained in the text wins. In "19200
    // 2400" the 2400 is tried before 19200, so the item is 0 although 19200 stands first; 96001
    // contains 9600 and gives 1. 115200 contains none of the four and gives -1.
    const Row rows[] = {
        {"2400", 0},    {"9600", 1},       {"14400", 2}, {"19200", 3},
        {"124000", 0},                      // holds 2400 inside a longer number
        {"96001", 1},   {"19200 2400", 0},  // list order, not position in the text
        {"115200", -1}, {"38400", -1},     {"", -1},     {"fast", -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(baudrate_item_for(r.baud), r.item) << r.baud;
}

// A port path the window's record cannot hold is kept as the file has it:
// it never makes Apply rewrite by itself, and a rewrite for the speed
// writes it back whole; a port chosen in the menu replaces it.
TEST(SettingLogic, ApplyKeepsAPortTheRecordCannotHold)
{
    // This path is longer than the twenty bytes of Port, so the window's record has to leave the
    // port empty. The PortKeep flag is what tells that empty field apart from a port that is
    // really missing.
    const std::string by_id = "/dev/serial/by-id/usb-Velmorax_Touch-if00-port0";
    auto record = [](const char* port, const char* baud) {
        PortConfigData d = {};
        set_port_field(d.Port, port);
        set_port_field(d.Baud, baud);
        return d;
    };
    struct Row {
        const char* what;
        PortConfigData window;
        PortValues file;  // now
        // The first flag is for the port and the second for the speed. With {true, false} the
        // rewrite takes the port from the file as it is now and the speed from the window; with {}
        // both come from the window.
        PortKeep keep;
        bool needed;
        std::string port, baud;
    };
    const PortValues long_file{by_id, "9600"};
    const Row rows[] = {
        {"nothing changed", record("", "9600"), long_file, {true, false}, false, by_id, "9600"},
        {"the speed changed", record("", "19200"), long_file, {true, false}, true, by_id, "19200"},
        {"the file's path changed since: still kept",
         record("", "19200"),
         {by_id + "-new", "9600"},
         {true, false},
         true,
         by_id + "-new",
         "19200"},
        {"a port chosen", record("/dev/ttyS1", "9600"), long_file, {}, true, "/dev/ttyS1", "9600"},
        {"held, the file's path now long", record("/dev/ttyS1", "9600"), long_file, {}, true, "/dev/ttyS1", "9600"},
        {"held, as the file has it",
         record("/dev/ttyS1", "9600"),
         {"/dev/ttyS1", "9600"},
         {},
         false,
         "/dev/ttyS1",
         "9600"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The loaded record is made from the same file values the rewrite is compared with, so
        // whether a rewrite is needed rests on what the window holds and on the keep flags.
        PortConfigData loaded = {};
        take_port_values(r.file, &loaded);
        const PortRewrite w = port_rewrite(r.window, loaded, r.file, r.keep);
        EXPECT_EQ(w.needed, r.needed);
        EXPECT_EQ(w.port, r.port);
        EXPECT_EQ(w.baud, r.baud);
    }
    EXPECT_TRUE(port_fields_kept(long_file).port);
    EXPECT_FALSE(port_fields_kept(long_file).baud);
    // Nineteen characters and the terminator just fill the twenty-byte field, so that path fits;
    // with twenty there is no room for the terminator and the file's own text has to be kept.
    EXPECT_FALSE(port_fields_kept({std::string(19, 'p'), std::nullopt}).port);
    EXPECT_TRUE(port_fields_kept({std::string(20, 'p'), std::nullopt}).port);
}

TEST(SettingLogic, StoredScaleSettingIsBroughtIntoTheScaleRange)
{
    struct Row {
        int stored;
        double lower, upper;
        int shown;
    };
    // A value inside the range is shown unchanged and one outside moves to the nearer end: 1000 in
    // 100 to 350 shows 350, and 5 in 10 to 200 shows 10. The two extreme int values check that the
    // comparison does not overflow; the smallest is written as a subtraction because its digits
    // alone do not fit an int.
    const Row rows[] = {
        {1000, 100, 350, 350},  // the default Sound_Duration
        {350, 100, 350, 350},  {100, 100, 350, 100}, {250, 100, 350, 250},          {5, 10, 200, 10},
        {-1, 10, 200, 10},     {0, 100, 900, 100},   {2147483647, 100, 2000, 2000}, {-2147483647 - 1, 100, 2000, 100},
    };
    for (const auto& r : rows)
        EXPECT_EQ(scale_value_for(r.stored, r.lower, r.upper), r.shown) << r.stored;
}

TEST(SettingLogic, MenuChoicesMatchWhatTheRealizeShowsForThem)
{
    // This is a round trip: the text that choice i stores must be read back as item i, or a port
    // or speed chosen in the window would show as another one the next time it opens.
    for (int i = 0; i < MENU_ITEMS; ++i) {
        EXPECT_EQ(comport_item_for(PORT_CHOICES[i].value), i) << PORT_CHOICES[i].label;
        EXPECT_EQ(baudrate_item_for(SPEED_CHOICES[i].value), i) << SPEED_CHOICES[i].label;
        EXPECT_STREQ(SPEED_CHOICES[i].label, BaudList[i]);
        EXPECT_EQ(PORT_CHOICES[i].label, "COM" + std::to_string(i + 1));
    }
    EXPECT_STREQ(PORT_CHOICES[PORT_BUILT_ITEM].label, "COM1");
    EXPECT_STREQ(SPEED_CHOICES[SPEED_BUILT_ITEM].label, "14400");
}

TEST(SettingLogic, ApplyTakesTheWindowsFieldsAndKeepsTheLiveOnesOfTheFile)
{
    ConfigData window, file;
    // The record is walked as an array of ints that starts at MaximumX, which holds as long as
    // MaximumX comes first and every field is an int. Values from 100 and from 200 show for each
    // field which record it came from.
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
        (&window.MaximumX)[i] = 100 + i;
        (&file.MaximumX)[i] = 200 + i;
    }
    // The output starts as a copy of the file's record, so a field that take_window_fields does
    // not touch keeps its value from 200 upwards.
    ConfigData out = file;
    take_window_fields(window, out);
    // field: 1 from the window, 2 kept from the file, -1 the value -1
    const int from[CONFIG_FIELD_COUNT] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, 2, 2, 2};
    for (int i = 0; i < CONFIG_FIELD_COUNT; ++i) {
        // Field 0 must be 100 from the window, fields 15 and 16 must be -1, and field 17 must stay
        // 217 as the file has it. A field added to the record needs its own entry in this table.
        int expect = from[i] == 1 ? 100 + i : from[i] == 2 ? 200 + i : -1;
        EXPECT_EQ((&out.MaximumX)[i], expect) << "field " << i;
    }
}

TEST(SettingLogic, FailureHeadlineSaysWhatWasSaved)
{
    struct Row {
        bool settings, port_tried, port, kept;
        const char* text;
    };
    const char* not_kept =
        "The settings were saved and the calibration applies now, but it is not kept for the touch screen's next "
        "start.";
    // The port's result counts only when it was tried, and it is looked at before the keeping:
    // when the settings are saved but both the port and the keeping fail, the headline speaks of
    // the port. Once the settings themselves failed, the keeping is not mentioned.
    const Row rows[] = {
        {false, false, false, true, "The settings were not saved."},
        {false, true, false, true, "The settings were not saved."},
        {false, true, true, true, "The port and speed were saved, the other settings were not."},
        {true, true, false, true, "The settings were saved, but not the port and speed."},
        // only the keeping for the next start failed: all else was saved
        {true, false, false, false, not_kept},
        {true, true, true, false, not_kept},
        {true, true, false, false, "The settings were saved, but not the port and speed."},
        {false, false, false, false, "The settings were not saved."},
    };
    for (const auto& r : rows)
        EXPECT_EQ(save_failure_headline(r.settings, r.port_tried, r.port, r.kept), r.text)
            << r.settings << r.port_tried << r.port << r.kept;
    // An ordinary error number is reported with the system's own words, while EBADMSG gets a text
    // about the twenty settings, since the system's words for it would tell the user nothing about
    // the file.
    EXPECT_EQ(save_failure_text("/f", EROFS), "Could not write /f: Read-only file system");
    EXPECT_EQ(save_failure_text("/f", EBADMSG),
              "Could not write /f: the file does not hold the twenty settings (left as it is)");
    EXPECT_EQ(unread_failure_text("/f", EBADMSG),
              "Could not read /f when the window opened (the file does not hold the twenty settings "
              "(left as it is)): nothing was written to it");
}

TEST(SettingLogic, StartLoadTellsAWholeFileFromAShortOrMissingOne)
{
    vlxtest::TempDir dir;
    const std::string path = dir / "settings";
    ConfigData stored = DefaultConfigData;
    // The button is set to 3 so that the last 3 in the text is its number; cutting the text there
    // with rfind leaves the nineteen numbers of a later row.
    stored.MaximumX = 700, stored.Sound = 1, stored.button = 3;
    std::string whole = vlxtest::config_text(stored);
    struct Row {
        const char* what;
        std::string text;
        bool make;
        StartLoad load;
        int err;
    };
    const Row rows[] = {
        {"whole", whole, true, StartLoad::whole, 0},
        {"whole, the numbers equal the defaults", vlxtest::config_text(DefaultConfigData), true, StartLoad::whole, 0},
        {"missing", "", false, StartLoad::missing, ENOENT},
        {"empty", "", true, StartLoad::failed, EBADMSG},
        {"nineteen numbers", whole.substr(0, whole.rfind('3')), true, StartLoad::failed, EBADMSG},
        {"a word in the middle", "700\n240\nabc\n", true, StartLoad::failed, EBADMSG},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts without the file left by the row before; the missing row relies on this,
        // as it writes none.
        unlink(path.c_str());
        if (r.make)
            vlxtest::write_file(path, r.text);
        // The record is filled with the defaults before the load, as a missing file has to leave
        // them in place. After a failed load the test looks at the error number and makes no claim
        // about the record.
        ConfigData got = DefaultConfigData;
        int err = 0;
        EXPECT_EQ(load_whole_setting(path.c_str(), &got, &err), r.load);
        if (r.load == StartLoad::whole) {
            EXPECT_EQ(vlxtest::config_text(got), r.text);
        } else {
            EXPECT_EQ(err, r.err);
        }
        if (r.load == StartLoad::missing) {
            EXPECT_EQ(vlxtest::config_text(got), vlxtest::config_text(DefaultConfigData));
        }
    }
    // not a regular file
    unlink(path.c_str());
    // A directory stands where the file should be. It is reported as EINVAL and not as EBADMSG, so
    // a wrong kind of file can be told from one with damaged contents.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    ConfigData got = DefaultConfigData;
    int err = 0;
    EXPECT_EQ(load_whole_setting(path.c_str(), &got, &err), StartLoad::failed);
    EXPECT_EQ(err, EINVAL);
    rmdir(path.c_str());
}

}  // namespace
