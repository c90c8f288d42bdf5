// The companion of the settings file: its text, read as the driver reads it
// and written as the settings window writes it, and the file's safety.
#include "testsupport.h"

#include "touch_map.h"
#include "touch_map_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>

using namespace vlxtest;

namespace {

// Checks the touch map's text, its check line and its file through separate tests. The text tests
// format a record, parse it back and then feed the parser damaged input. The check line tests
// compare the closing line with what cksum prints and see whole, torn and unchecked files told
// apart, and the file tests save and load in a temporary directory. calibrated() gives them a
// record with a monitor, limits, a transform and a device. Several tests hand that full record to
// a call that must empty it, so a call that leaves its output alone cannot pass.
TouchMapData calibrated()
{
    TouchMapData m;
    m.Has_Transform = true;
    m.Transform = {-3.0303030303030303e-4, 1.2e-7, 1.0909090909090908, -2.5e-9, 2.1929824561403509e-4,
                   -0.06578947368421052};
    const int32_t limits[TOUCH_MAP_LIMITS] = {3600, 304, 3640, 800, 1, 0};
    std::copy(std::begin(limits), std::end(limits), m.Limits);
    m.Monitor = "HDMI-1 left";
    // One third has no finite decimal form, so this value survives the trip through text only if
    // enough digits are written. Seventeen significant digits are enough for a double.
    m.Devices.push_back({DeviceMatrix::path,
                         "pci-0000:00:14.0-usb-0:1:1.0",
                         {0.9812345678901234, 0.034, -0.01, -0.03, 0.97, 1.0 / 3},
                         "ILITEK ILITEK-TP"});
    return m;
}

// One trailing ".conf" gives way to "-touchmap.conf", and a name without it just gets the new
// ending. Only the last ".conf" goes, so "a.conf.conf" keeps its first, and a name that is nothing
// but ".conf" is kept whole rather than left empty.
TEST(TouchMapPath, BesideTheSettingsFile)
{
    EXPECT_EQ(touch_map_path("/etc/velmorax.conf"), "/etc/velmorax-touchmap.conf");
    EXPECT_EQ(touch_map_path("/tmp/x/settings"), "/tmp/x/settings-touchmap.conf");
    EXPECT_EQ(touch_map_path("a.conf.conf"), "a.conf-touchmap.conf");
    EXPECT_EQ(touch_map_path(".conf"), ".conf-touchmap.conf");
}

TEST(TouchMapText, RoundTripExactlyInEveryLocale)
{
    // and in a locale whose decimal point is a comma
    for (bool in_german : {false, true}) {
        SCOPED_TRACE(in_german ? "German" : "C");
        // Stays empty on the first pass, so the C pass runs with no German locale object. It is
        // declared inside the loop, so the object lives for one pass only.
        std::optional<GermanLocale> german;
        if (in_german && !german.emplace().ok())
            ADD_FAILURE() << "no German locale: the locales package is needed (scripts/deps.sh)";
        const TouchMapData m = calibrated();
        TouchMapData back;
        // The four lines taken are the monitor, the limits, the transform and the one device.
        EXPECT_EQ(parse_touch_map(format_touch_map(m), &back), 4);
        EXPECT_EQ(back, m) << format_touch_map(m);
        // The record itself holds no comma, so one in the text could only come from a number
        // written with the locale's decimal point.
        EXPECT_EQ(format_touch_map(m).find(','), std::string::npos);
    }

    // nothing to say: no lines but the comment, and back to the empty record
    TouchMapData back = calibrated();
    // The target starts full, so a field left over from it would show in the comparison with the
    // empty record.
    EXPECT_EQ(parse_touch_map(format_touch_map(TouchMapData{}), &back), 0);
    EXPECT_EQ(back, TouchMapData{});
}

// Each text goes through read_touch_map_text, which reports the fault and its line, and then
// through parse_touch_map, which must agree with it. One fault discards the whole record,
// including sound lines read before it.
TEST(TouchMapText, ADamagedMapIsRefusedWithItsLineAndNothingOfItIsUsed)
{
    // a panel over most of the target square, the X axis falling
    const std::string limits = "limits 3600 304 3640 800 1 0\n";
    // Read as two rows of a*x + b*y + c, this takes x from 3600 to 304 onto about 0 to 1 (-3.03e-4
    // * 3600 + 1.09 is about 0, and with 304 it is about 1). The second row takes y from 800 to
    // 3640 onto 0 to about 0.99.
    const std::string transform = "transform -3.03e-4 1e-7 1.09 -2e-9 3.5e-4 -0.28\n";
    const TouchTransform good{-3.03e-4, 1e-7, 1.09, -2e-9, 3.5e-4, -0.28};
    struct Case {
        const char* what;
        std::string text;
        int line;  // of the fault; 0: sound
        // Null stands for the longest name allowed, 255 times m, which the check below builds.
        const char* monitor;
        bool has_transform;
    };
    const Case cases[] = {
        {"all three", "monitor R\n" + limits + transform, 0, "R", true},
        {"blanks, tabs, carriage returns, comments, unknown keywords",
         "# made by hand\r\n\tmonitor   R  \r\nscale 3\n\n  " + limits +
             "transform\t-3.03e-4 1e-7 1.09 -2e-9 "
             "3.5e-4 -0.28\r\n",
         0, "R", true},
        {"comments only", "# nothing to say\n", 0, "", false},
        {"a monitor alone", "monitor R\n", 0, "R", false},
        {"a name of 255 characters", "monitor " + std::string(255, 'm') + "\n", 0, nullptr, false},
        {"binary noise in an unknown word", std::string("\0\xff\x80monitor\0\n", 13), 0, "", false},
        // damaged
        {"empty", "", 1, "", false},
        {"cut inside the transform", "monitor R\n" + limits + "transform -3.03e-4 1e-7 1.0", 3, "", false},
        {"cut after the limits", "monitor R\n" + limits, 2, "", false},
        {"a transform without limits", transform, 1, "", false},
        {"limits with no values", "limits\n" + transform, 1, "", false},
        {"five limits", "limits 1 2 3 4 5\n" + transform, 1, "", false},
        {"seven limits", "limits 1 2 3 4 5 6 7\n" + transform, 1, "", false},
        {"a limit beyond 32 bits", "limits 1 2 3 4 5 2147483648\n" + transform, 1, "", false},
        {"a word among the limits", "limits 1 2 3 four 5 6\n" + transform, 1, "", false},
        {"equal limits", "limits 3600 3600 3640 800 1 0\n" + transform, 1, "", false},
        {"an axis of 2", "limits 3600 304 3640 800 2 0\n" + transform, 1, "", false},
        {"a transform with no values", limits + "transform\n", 2, "", false},
        {"nan", limits + "transform 1 2 nan 4 5 6\n", 2, "", false},
        {"infinity", limits + "transform 1 2 inf 4 5 6\n", 2, "", false},
        {"beyond a double", limits + "transform 1 2 1e999 4 5 6\n", 2, "", false},
        {"a decimal comma", limits + "transform -3,03e-4 1e-7 1.09 -2e-9 3.5e-4 -0.28\n", 2, "", false},
        {"trailing junk", limits + "transform -3.03e-4 1e-7 1.09 -2e-9 3.5e-4 -0.28x\n", 2, "", false},
        {"all zero: every touch at one point", limits + "transform 0 0 0 0 0 0\n", 2, "", false},
        {"onto a line", limits + "transform -3.03e-4 0 1.09 -3.03e-4 0 1.09\n", 2, "", false},
        {"1e300: off the screen", limits + "transform 1e300 0 0 0 1e300 0\n", 2, "", false},
        {"a corner two screens off", limits + "transform -3.03e-4 1e-7 3.1 -2e-9 3.5e-4 -0.28\n", 2, "", false},
        {"a second transform line", limits + transform + transform, 3, "", false},
        {"a second limits line", limits + transform + limits, 3, "", false},
        {"a second monitor line", "monitor A\nmonitor B\n", 2, "", false},
        {"an empty monitor name", "monitor \n", 1, "", false},
        {"a control character in the name",
         "monitor a\x01"
         "b\n",
         1, "", false},
        {"a name of 256 characters", "monitor " + std::string(256, 'm') + "\n", 1, "", false},
        {"the first fault is said", "limits 1\ntransform x\n", 1, "", false},
        {"a device's matrix", "monitor R\ndevice path platform-i2c 1 0 0 0 1 0 ILITEK\n", 0, "R", false},
        {"a device cut", "monitor R\ndevice path platform-i2c 1 0 0", 2, "", false},
        {"a device with a NaN", "monitor R\ndevice path platform-i2c nan 0 0 0 1 0\n", 2, "", false},
        {"a device put onto a point", "device serial ILITEK 0 0 0 0 0 0\n", 1, "", false},
        {"a device of neither path nor serial", "device name ILITEK 1 0 0 0 1 0\n", 1, "", false},
        {"a second line for a device",
         "device path platform-i2c 1 0 0 0 1 0\ndevice serial platform-i2c 1 0 0 0 1 0\n"
         "device path platform-i2c 2 0 0 0 2 0\n",
         3, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TouchMapRead r = read_touch_map_text(c.text);
        EXPECT_EQ(r.fault.line, c.line) << (r.fault.reason ? r.fault.reason : "");
        // A reason is given exactly when there is a faulty line, so a caller may test either one.
        EXPECT_EQ(r.fault.reason != nullptr, c.line != 0);
        EXPECT_EQ(r.data.Has_Transform, c.has_transform);
        EXPECT_EQ(r.data.Monitor, c.monitor ? c.monitor : std::string(255, 'm'));
        if (c.has_transform) {
            EXPECT_EQ(r.data.Transform, good);
            EXPECT_EQ(r.data.Limits[0], 3600);
            EXPECT_EQ(r.data.Limits[4], 1);
        } else {
            EXPECT_EQ(r.data.Transform, TouchTransform{});
        }
        if (c.line) {
            EXPECT_EQ(r.data, TouchMapData{});
        }
        // Starts full so that a refused text is seen to empty the record: parse_touch_map then
        // returns 0 and still overwrites its target.
        TouchMapData m = calibrated();
        EXPECT_EQ(parse_touch_map(c.text, &m), c.line ? 0 : r.taken);
        EXPECT_EQ(m, r.data);
    }
    EXPECT_EQ(touch_map_fault_text("/etc/velmorax-touchmap.conf", read_touch_map_text(limits).fault),
              "/etc/velmorax-touchmap.conf, line 1: limits without a transform line");
}

TEST(TouchMapText, TheTransformBelongsToItsSixFields)
{
    const TouchMapData m = calibrated();
    ConfigData d = DefaultConfigData;
    // The same values as the calibrated limits, in the same order: maximum X, minimum X, maximum
    // Y, minimum Y, then the two axis fields.
    d.MaximumX = 3600, d.MinimumX = 304, d.MaximumY = 3640, d.MinimumY = 800, d.Xaxis = 1, d.Yaxis = 0;
    EXPECT_TRUE(transform_applies(m, d));
    d.Sound = 1, d.x = 5;  // the other fields do not matter
    EXPECT_TRUE(transform_applies(m, d));
    // Changes one field at a time, for instance MaximumX from 3600 to 3601. A difference of 1 in a
    // single field is enough to put the transform out of use.
    for (int32_t ConfigData::*field : {&ConfigData::MaximumX, &ConfigData::MinimumX, &ConfigData::MaximumY,
                                       &ConfigData::MinimumY, &ConfigData::Xaxis, &ConfigData::Yaxis}) {
        ConfigData changed = d;
        changed.*field += 1;
        EXPECT_FALSE(transform_applies(m, changed));
    }
    TouchMapData none = m;
    // The limits still match here, so the refusal must come from the flag alone.
    none.Has_Transform = false;
    EXPECT_FALSE(transform_applies(none, d));
}

// What cksum(1) prints for text: "CRC LENGTH".
std::string cksum_of(const std::string& text)
{
    TempDir dir;
    write_file(dir / "t", text);
    // The text is redirected into cksum because, given a file name as an argument, it would print
    // that name after the length.
    FILE* p = popen(("cksum < " + dir / "t").c_str(), "r");
    char line[64] = "";
    // On failure the line becomes empty, so the comparison in the test fails instead of reading a
    // missing pipe.
    if (!p || !fgets(line, sizeof line, p))
        line[0] = 0;
    if (p)
        pclose(p);
    std::string out = line;
    return out.substr(0, out.find('\n'));
}

TEST(TouchMapCheck, TheCheckLineIsWhatCksumPrints)
{
    // The empty text has a length of 0, and "a" has no newline, so its check line follows on the
    // same line with nothing inserted. The last text has bytes above 127, which go wrong if taken
    // as signed, and is 301 bytes long, so its length needs more than one byte in the checksum.
    for (const std::string& text :
         {std::string(), std::string("a"), format_touch_map(calibrated()), std::string(300, '\xff') + "\n"}) {
        const std::string sealed = with_touch_map_check(text);
        // Stops the test when the sealed text is shorter than the original, since substr below
        // throws if its start lies past the end.
        ASSERT_EQ(sealed.compare(0, text.size(), text), 0);
        EXPECT_EQ(sealed.substr(text.size()), "#cksum " + cksum_of(text) + "\n");
    }
}

TEST(TouchMapCheck, OnlyAWholeMapIsTaken)
{
    const std::string longer = format_touch_map(calibrated()), shorter = "monitor S\n";
    const std::string long_file = with_touch_map_check(longer), short_file = with_touch_map_check(shorter);
    std::string mid = long_file;  // a short save met halfway: its first bytes over the long text
    mid.replace(0, 5, short_file.substr(0, 5));
    std::string late = short_file;  // the long text's end over the short one's start
    // The short file's check line is at least 12 bytes long, so this changes only that line and
    // leaves "monitor S" above it intact.
    late.replace(late.size() - 12, 12, long_file.substr(long_file.size() - 12));
    std::string edited = long_file;
    // Both names are four characters long, so the length in the check line still fits and only the
    // CRC can give the edit away.
    edited.replace(edited.find("HDMI"), 4, "DP-2");
    struct Case {
        const char* what;
        std::string file;
        TouchMapCheck check;
        std::string text;
    };
    // The first check line that fits ends the map, and whatever follows it, an old tail or zeros,
    // is ignored. A check line that does not fit, or lacks even its final newline, makes the file
    // torn. Only text with no line starting with the keyword counts as unchecked, and it is passed
    // on as it is.
    const Case cases[] = {
        {"a whole map", long_file, TouchMapCheck::whole, longer},
        {"the empty map", with_touch_map_check(""), TouchMapCheck::whole, ""},
        {"a short map over a long one, not cut yet", short_file + long_file.substr(short_file.size()),
         TouchMapCheck::whole, shorter},
        {"a short map met halfway over a long one", mid, TouchMapCheck::torn, ""},
        {"a check line over other text", late, TouchMapCheck::torn, ""},
        {"edited by hand, the check line kept", edited, TouchMapCheck::torn, ""},
        {"the check line cut short", long_file.substr(0, long_file.size() - 1), TouchMapCheck::torn, ""},
        {"the text cut short", long_file.substr(5), TouchMapCheck::torn, ""},
        {"zeros after the text: grown, not written yet", long_file + std::string(40, '\0'), TouchMapCheck::whole,
         longer},
        {"an older map without a check line", longer, TouchMapCheck::unchecked, longer},
        {"nothing", "", TouchMapCheck::unchecked, ""},
        {"the keyword inside a line is no check line", "monitor #cksum 1 2\n", TouchMapCheck::unchecked,
         "monitor #cksum 1 2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled beforehand so that a torn file is seen to empty the text rather than leave it
        // untouched.
        std::string text = "junk";
        EXPECT_EQ(find_checked_touch_map(c.file, &text), c.check);
        EXPECT_EQ(text, c.text);
    }
}

TEST(TouchMapFile, AnOlderMapLoadsAndATornOneKeepsTheMapBefore)
{
    TempDir dir;
    const std::string path = dir / "m-touchmap.conf";
    write_file(path, format_touch_map(calibrated()));  // as an older version wrote it
    TouchMapData m;
    ASSERT_TRUE(load_touch_map_from(path.c_str(), &m));
    EXPECT_EQ(m, calibrated());

    // a short map over the long one, its check line spoilt: neither is taken
    std::string torn = with_touch_map_check("monitor S\n") + format_touch_map(calibrated());
    // Skips the seven characters of the keyword and its blank to reach the first CRC digit.
    // Flipping the lowest bit turns a digit into its neighbour, such as 4 into 5 or 8 into 9, so
    // the line keeps its form and only its value is wrong.
    torn[torn.find("#cksum ") + 7] ^= 1;
    write_file(path, torn);
    errno = 0;
    EXPECT_FALSE(load_touch_map_from(path.c_str(), &m));
    EXPECT_EQ(errno, EBADMSG);
    // m still holds what the first load gave. A torn file is a passing state of a save, so the map
    // before it stays in use, unlike damaged text, which empties the record.
    EXPECT_EQ(m, calibrated());
    EXPECT_NE(std::string(touch_map_error(EBADMSG)).find("check line"), std::string::npos);
}

TEST(TouchMapFile, MissingIsEmptyAndOnlyARegularFileIsRead)
{
    TempDir dir;
    TouchMapData m = calibrated();
    errno = 0;
    // A missing file is a success with an empty map, not an error, and the full record in m is
    // cleared.
    EXPECT_TRUE(load_touch_map_from((dir / "missing").c_str(), &m));
    EXPECT_EQ(m, TouchMapData{});

    // Opening a FIFO for reading normally waits for a writer, and none exists here, so a load that
    // opened it in the plain way would hang the test.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / "dir").c_str(), 0700), 0);
    for (const std::string name : {"fifo", "dir"}) {
        SCOPED_TRACE(name);
        m = calibrated();
        errno = 0;
        EXPECT_FALSE(load_touch_map_from((dir / name).c_str(), &m));
        EXPECT_EQ(errno, EINVAL);
        // Unlike a torn map, a path that is no regular file empties the record although the load
        // fails.
        EXPECT_EQ(m, TouchMapData{});
        EXPECT_FALSE(save_touch_map_to((dir / name).c_str(), calibrated(), (dir / "settings").c_str()));
        // Opening a directory for writing fails with EISDIR in the system call itself, before the
        // kind of file can be examined, so either error is right.
        EXPECT_TRUE(errno == EINVAL || errno == EISDIR) << errno;
    }
    EXPECT_FALSE(load_touch_map_from("/dev/null", &m));

    // read up to its bound: a line past 64 KiB is not looked at
    write_file(dir / "big", "monitor A\n" + std::string(TOUCH_MAP_READ_MAX, '#') + "\nmonitor B\n");
    // The second monitor line starts past the bound. Had it been read, it would be a fault and
    // leave the name empty, so finding A shows that the read stopped inside the long comment.
    EXPECT_TRUE(load_touch_map_from((dir / "big").c_str(), &m));
    EXPECT_EQ(m.Monitor, "A");
}

TEST(TouchMapFile, MadeForTheSettingsGroupAndRewrittenInPlace)
{
    TempDir dir;
    const std::string settings = dir / "velmorax.conf", path = touch_map_path(settings);
    write_file(settings, config_text(DefaultConfigData));
    // The umask also trims a mode passed to open, so even 0660 would come out as 0640. The 0660
    // expected below therefore has to be set apart from the creation.
    const mode_t old_umask = umask(022);  // would give 0644
    ASSERT_TRUE(save_touch_map_to(path.c_str(), calibrated(), settings.c_str()));
    umask(old_umask);
    struct stat st, sst;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_EQ(stat(settings.c_str(), &sst), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    // The file takes the group of the settings file, so that whoever shares the settings through
    // that group can also write the map.
    EXPECT_EQ(st.st_gid, sst.st_gid);
    TouchMapData back;
    ASSERT_TRUE(load_touch_map_from(path.c_str(), &back));
    EXPECT_EQ(back, calibrated());

    // a shorter text later: the same file, its mode as the owner set it,
    // and nothing of the longer text left
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    TouchMapData shorter;
    shorter.Monitor = "R";
    ASSERT_TRUE(save_touch_map_to(path.c_str(), shorter, settings.c_str()));
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The same inode means the file was rewritten and not replaced by a renamed copy, which would
    // also lose the owner's mode and any lock held on the old file.
    EXPECT_EQ(after.st_ino, st.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Compares the raw bytes, because a load stops at the first fitting check line and would not
    // notice a tail of the longer text.
    EXPECT_EQ(read_file(path), with_touch_map_check(format_touch_map(shorter)));
    ASSERT_TRUE(load_touch_map_from(path.c_str(), &back));
    EXPECT_EQ(back, shorter);

    // a directory that cannot be written: nothing made, errno says why
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
        unlink(path.c_str());
        errno = 0;
        EXPECT_FALSE(save_touch_map_to(path.c_str(), shorter, settings.c_str()));
        EXPECT_EQ(errno, EACCES);
        chmod(dir.path().c_str(), 0700);
    }
}

}  // namespace
