// The libinput matrices that the touch map keeps per device: what the udev
// rule's helper prints for a device from a touch map that anyone of the
// settings group may have written, and how Apply keeps one.
#include "device_matrix.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

// Follows a kept matrix both ways through the touch map's text. One way, output parses a text and
// asks udev_matrix_output for the property line of one device, which must be KEPT or nothing. The
// other way, keep_matrix puts a matrix into a map, and format_touch_map and parse_touch_map must
// bring the same map back. PANEL is the device both ways start from; its fields are the path, the
// serial and the name, in that order.
const DeviceIdentity PANEL{"pci-0000:00:14.0-usb-0:1:1.0", "ILITEK_ILITEK-TP", "ILITEK ILITEK-TP"};
// The whole output, newline included, so anything printed before or after the property fails the
// comparison.
const std::string KEPT = "LIBINPUT_CALIBRATION_MATRIX=0.98 0.034 -0.01 -0.03 0.97 0.02\n";

// Does not look at how the parse went: whatever map a refused text leaves behind must itself give
// no output.
std::string output(const std::string& text, const DeviceIdentity& dev = PANEL)
{
    TouchMapData map;
    parse_touch_map(text, &map);
    return udev_matrix_output(map, dev);
}

TEST(UdevMatrixHelper, PrintsOnlySixCheckedNumbersForTheDeviceItself)
{
    // Starts with a space because it is appended directly to an identity.
    const std::string numbers = " 0.98 0.034 -0.01 -0.03 0.97 0.02";
    const std::string mine = "device path pci-0000:00:14.0-usb-0:1:1.0" + numbers;
    struct Case {
        const char* what;
        std::string text;
        DeviceIdentity dev;
        std::string want;
    };
    // Lines that begin with an unknown word, such as RUN+=, are passed over, but a fault in a
    // known one, such as limits with three numbers, loses the good device line too. The nearly
    // singular row has a determinant of about 1e-7, so a comparison with exactly 0 would let it
    // through.
    const Case cases[] = {
        {"its path", mine + " ILITEK ILITEK-TP\n", PANEL, KEPT},
        {"without a name", mine + "\n", PANEL, KEPT},
        {"by serial, for a device without a path",
         "device serial ILITEK_ILITEK-TP" + numbers + "\n",
         {"", "ILITEK_ILITEK-TP", ""},
         KEPT},
        {"by serial, for a device that has a path: the path is its identity",
         "device serial ILITEK_ILITEK-TP" + numbers + "\n", PANEL, ""},
        {"the identical panel on the other port",
         mine + "\n",
         {"pci-0000:00:14.0-usb-0:2:1.0", "ILITEK_ILITEK-TP", ""},
         ""},
        {"a second line for the device: the map is refused",
         mine + "\ndevice path pci-0000:00:14.0-usb-0:1:1.0 2 0 0 0 2 0\n", PANEL, ""},
        {"a fault elsewhere in the map", mine + "\nlimits 1 2 3\n", PANEL, ""},
        {"a NaN", "device path pci-0000:00:14.0-usb-0:1:1.0 nan 0 0 0 1 0\n", PANEL, ""},
        {"an infinity", "device path pci-0000:00:14.0-usb-0:1:1.0 1 0 inf 0 1 0\n", PANEL, ""},
        {"beyond a million", "device path pci-0000:00:14.0-usb-0:1:1.0 1e300 0 0 0 1 0\n", PANEL, ""},
        {"all zero", "device path pci-0000:00:14.0-usb-0:1:1.0 0 0 0 0 0 0\n", PANEL, ""},
        {"nearly singular", "device path pci-0000:00:14.0-usb-0:1:1.0 1 1 0 1 1.0000001 0\n", PANEL, ""},
        {"five numbers", "device path pci-0000:00:14.0-usb-0:1:1.0 1 0 0 0 1\n", PANEL, ""},
        {"a decimal comma", "device path pci-0000:00:14.0-usb-0:1:1.0 0,98 0 0 0 1 0\n", PANEL, ""},
        {"a number with a tail", "device path pci-0000:00:14.0-usb-0:1:1.0 1 0 0 0 1 0x\n", PANEL, ""},
        {"an unknown key", "device name ILITEK" + numbers + "\n", PANEL, ""},
        {"a wildcard identity", "device path pci-*" + numbers + "\n", PANEL, ""},
        {"a glob that udev would take for the keyboard",
         "device path pci-0000:00:14.0-usb-0:[1-9]:1.0" + numbers + "\n", PANEL, ""},
        {"a wildcard name: only the identity counts", mine + " *|?[a]\n", PANEL, KEPT},
        {"the keyboard on the same hub", mine + " *\n", {"pci-0000:00:14.0-usb-0:1:1.1", "", ""}, ""},
        {"a quote in the identity", "device path \"pci-0000:00:14.0-usb-0:1:1.0\"" + numbers + "\n", PANEL, ""},
        {"a name that tries to end the property", mine + " x\" RUN+=\"/bin/sh -c id\n", PANEL, KEPT},
        {"a line of its own after the numbers", mine + "\nLIBINPUT_CALIBRATION_MATRIX=9 9 9 9 9 9\nRUN+=\"/bin/sh\"\n",
         PANEL, KEPT},
        {"a control character in the name", mine + " a\x1b[2Jb\n", PANEL, ""},
        {"an identity with a newline from udev", mine + "\n", {"pci-0000:00:14.0-usb-0:1:1.0\nX=1", "", ""}, ""},
        {"a device udev names not at all", mine + "\n", {"", "", "ILITEK ILITEK-TP"}, ""},
        {"nothing kept", "# empty\nmonitor R\n", PANEL, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output(c.text, c.dev), c.want) << c.what << "\n" << c.text;
}

TEST(UdevMatrixHelper, TheNumbersAreTheCLocalesInEveryLocale)
{
    const char* old = setlocale(LC_ALL, nullptr);
    // Copied, because the string setlocale returns may be overwritten by the next call, and it is
    // needed again at the end.
    const std::string saved = old ? old : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        // A locale that is not installed is passed over, so with neither of them the loop checks
        // nothing.
        if (!setlocale(LC_ALL, name))
            continue;
        SCOPED_TRACE(name);
        TouchMapData map;
        ASSERT_TRUE(keep_matrix(map, PANEL, CalibrationMatrix{{0.98, 0.034, -0.01, -0.03, 0.97, 0.02}}));
        TouchMapData back;
        // Written and read while the locale is active, so a decimal comma on either side would
        // show up as a missing or different line.
        parse_touch_map(format_touch_map(map), &back);
        EXPECT_EQ(udev_matrix_output(back, PANEL), KEPT) << format_touch_map(map);
    }
    setlocale(LC_ALL, saved.c_str());
}

TEST(KeptMatrix, ApplyKeepsOneMatrixPerDeviceAndTheNameForPeople)
{
    TouchMapData map;
    map.Monitor = "R";
    // Same serial and name as PANEL, another port: only the path can tell the two apart.
    const DeviceIdentity twin{"pci-0000:00:14.0-usb-0:2:1.0", PANEL.serial, PANEL.name};
    const CalibrationMatrix a{{0.5, 0, 0, 0, 1, 0}}, b{{0.5, 0, 0.5, 0, 1, 0}}, c{{1, 0.01, 0, 0, 1, 0}};
    ASSERT_TRUE(keep_matrix(map, PANEL, a));
    ASSERT_TRUE(keep_matrix(map, twin, b));
    ASSERT_TRUE(keep_matrix(map, PANEL, c));  // a recalibration replaces it
    TouchMapData back;
    parse_touch_map(format_touch_map(map), &back);
    EXPECT_EQ(back, map) << format_touch_map(map);
    // Three calls but two devices: the second matrix for PANEL took the place of the first.
    ASSERT_EQ(back.Devices.size(), 2u);
    EXPECT_EQ(back.Devices[0].name, "ILITEK ILITEK-TP");
    EXPECT_EQ(kept_matrix(back, PANEL), c);
    EXPECT_EQ(kept_matrix(back, twin), b);
    EXPECT_EQ(back.Monitor, "R");

    // the kernel's name may hold anything: it is made printable
    const DeviceIdentity odd{"platform-odd", "", " new\nline\x7f "};
    ASSERT_TRUE(keep_matrix(map, odd, a));
    parse_touch_map(format_touch_map(map), &back);
    // Holds only if keep_matrix cleans the name before storing it; with the raw newline in the
    // map, the text could not give the same name back.
    EXPECT_EQ(back, map) << format_touch_map(map);
    // The newline has become a space, and the outer spaces and the 0x7f are gone.
    EXPECT_EQ(back.Devices.back().name, "new line");

    // refused, the map as it was: no identity, a matrix libinput cannot take
    const TouchMapData before = map;
    EXPECT_FALSE(keep_matrix(map, {"", "", "no identity"}, a));
    EXPECT_FALSE(keep_matrix(map, PANEL, CalibrationMatrix{{0, 0, 0, 0, 0, 0}}));
    // A refused call must not touch the matrix already kept for PANEL.
    EXPECT_EQ(map, before);

    // the oldest goes when too many devices were calibrated
    for (size_t i = 0; i < TOUCH_MAP_DEVICES_MAX + 3; ++i)
        ASSERT_TRUE(keep_matrix(map, {"platform-" + std::to_string(i), "", ""}, a));
    // Three devices were there before and the loop adds the maximum plus 3, so six had to go.
    EXPECT_EQ(map.Devices.size(), TOUCH_MAP_DEVICES_MAX);
    // The loop's last index is the maximum plus 2; finding it at the end shows that new devices
    // are appended and the newest one stays.
    EXPECT_EQ(map.Devices.back().id, "platform-" + std::to_string(TOUCH_MAP_DEVICES_MAX + 2));
}

}  // namespace
