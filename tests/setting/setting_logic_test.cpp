// What the settings window shows for stored values: decisions that need no
// display.
#include "testsupport.h"

#include "setting_logic.h"

#include <cstring>

namespace {

TEST(SettingLogic, PortMenuItemIsTheLastDigitOfTheDevicePath)
{
    struct Row { const char* port; int item; };
    const Row rows[] = {
        {"/dev/ttyS0", 0}, {"/dev/ttyS1", 1}, {"/dev/ttyS2", 2}, {"/dev/ttyS3", 3},
        {"/dev/ttyS10", 0},  // only the last character counts
        {"/dev/ttyS4", -1}, {"/dev/ttyS9", -1}, {"/dev/ttyUSB", -1}, {"", -1}, {"3", 3},
    };
    for (const auto& r : rows)
        EXPECT_EQ(comport_item_for(r.port), r.item) << r.port;
}

TEST(SettingLogic, PortFieldWithoutTerminatorIsReadInsideItsBytes)
{
    PortConfigData d;
    memset(d.Port, '2', sizeof d.Port);  // twenty digits, no terminator
    memset(d.Baud, 'x', sizeof d.Baud);
    EXPECT_EQ(comport_item_for(d.Port), 2);
    EXPECT_EQ(baudrate_item_for(d.Baud), -1);
}

TEST(SettingLogic, SpeedMenuItemIsTheFirstSpeedFoundInTheText)
{
    struct Row { const char* baud; int item; };
    const Row rows[] = {
        {"2400", 0}, {"9600", 1}, {"14400", 2}, {"19200", 3},
        {"124000", 0},     // holds 2400 inside a longer number
        {"96001", 1},
        {"19200 2400", 0}, // list order, not position in the text
        {"115200", -1}, {"38400", -1}, {"", -1}, {"fast", -1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(baudrate_item_for(r.baud), r.item) << r.baud;
}

TEST(SettingLogic, StoredScaleSettingIsBroughtIntoTheScaleRange)
{
    struct Row { int stored; double lower, upper; int shown; };
    const Row rows[] = {
        {1000, 100, 350, 350},  // the default Sound_Duration
        {350, 100, 350, 350}, {100, 100, 350, 100}, {250, 100, 350, 250},
        {5, 10, 200, 10}, {-1, 10, 200, 10}, {0, 100, 900, 100},
        {2147483647, 100, 2000, 2000}, {-2147483647 - 1, 100, 2000, 100},
    };
    for (const auto& r : rows)
        EXPECT_EQ(scale_value_for(r.stored, r.lower, r.upper), r.shown) << r.stored;
}

}  // namespace
