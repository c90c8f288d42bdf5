// The functions bound to the fixed paths, run in the sandbox whose /etc is
// an overlay: both files start absent.
#include "testsupport.h"

#include "settings_text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace vlxtest;

namespace {

bool etc_is_private()
{
    std::ifstream mounts("/proc/self/mounts");
    std::string dev, dir, type;
    std::string rest;
    // Three words are read per mount, then getline drops the rest of the line so that the next
    // read starts at a new entry.
    while (mounts >> dev >> dir >> type && std::getline(mounts, rest))
        if (dir == "/etc" && type == "overlay")
            return true;
    return false;
}

class FixedPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so nothing is written to a real /etc.
        if (!etc_is_private())
            GTEST_SKIP() << "/etc is not the sandbox's overlay; not touching the machine's";
    }
};

TEST_F(FixedPaths, SettingsFile)
{
    ASSERT_FALSE(file_exists(SETTING_FILE));
    ConfigData d = MainConfigData;
    // 7 appears nowhere in the values expected below, so a load that put defaults in would show.
    d.Sound = 7;
    load_setting(&d);  // missing: unchanged
    EXPECT_EQ(d.Sound, 7);

    // the right-button applet's press with no file: the defaults, no position, one-shot on
    ConfigData press = MainConfigData;
    load_setting(&press);
    press.Right_Button_Once = 1;
    press.x = -1;
    press.y = -1;
    // Under umask 022 a file created with mode 0660 would end up 0640, so the mode check below
    // proves the umask does not decide it.
    mode_t old = umask(022);
    EXPECT_TRUE(save_setting(press));
    umask(old);
    EXPECT_EQ(read_file(SETTING_FILE),
              "830\n240\n860\n215\n1\n0\n0\n0\n30\n300\n1000\n1000\n0\n0\n0\n-1\n-1\n1\n0\n0\n");
    struct stat st;
    ASSERT_EQ(stat(SETTING_FILE, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u) << "made as the package makes it, whatever the umask";

    // Starting from zeros, any non-zero value must come from the file; memcmp then covers the
    // whole struct at once.
    ConfigData back = {};
    load_setting(&back);
    EXPECT_EQ(std::memcmp(&back, &press, sizeof back), 0);
}

TEST_F(FixedPaths, XServerConfiguration)
{
    ASSERT_FALSE(file_exists(XCONFIG_FILE));
    PortConfigData p = {};
    std::strcpy(p.Port, "/dev/ttyS1");
    std::strcpy(p.Baud, "9600");
    // Cleared first, so that ENOENT can only come from the save.
    errno = 0;
    EXPECT_FALSE(save_port_setting(p));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(file_exists(XCONFIG_FILE));
    PortConfigData loaded = {};
    load_port_setting(&loaded);
    EXPECT_STREQ(loaded.Port, "");

    // Saving edits an existing file and does not create one. This one has only a layout, so the
    // save must add both the reference, before the layout's EndSection, and the device section at
    // the end.
    write_file(XCONFIG_FILE, "Section \"ServerLayout\"\n\tIdentifier \"L\"\nEndSection\n");
    EXPECT_TRUE(save_port_setting(p));
    load_port_setting(&loaded);
    EXPECT_STREQ(loaded.Port, "/dev/ttyS1");
    EXPECT_STREQ(loaded.Baud, "9600");
    EXPECT_EQ(read_file(XCONFIG_FILE),
              "Section \"ServerLayout\"\n\tIdentifier \"L\"\n\tInputDevice\t\"VelMorax\" \"SendCoreEvents\"\n"
              "EndSection\nSection \"InputDevice\"\n\tIdentifier \"VelMorax\"\n\tDriver \"velmorax\"\n"
              "\tOption \"Device\" \"/dev/ttyS1\"\n\tOption \"Speed\" \"9600\"\nEndSection\n");
}

}  // namespace
