// What a driver run as root opens: the decisions over plain stat values
// and device facts, the facts of real devices, and, where the test runs as
// root, the driver itself refusing a pseudo-terminal, /dev/null and an X
// server configuration that others than root could have written.
#include "root_trust.h"
#include "touchd_fixture.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using namespace vlxtest;
using namespace drivertest;

namespace {

// Every field but the owner and the mode is zero, so the group is root's in each row. The 0664 and
// 0775 rows therefore show that a group's write bit is refused even where the group is 0.
struct stat stat_of(uid_t uid, mode_t mode)
{
    struct stat st {};
    st.st_uid = uid;
    st.st_mode = mode;
    return st;
}

TEST(RootTrust, OnlyWhatRootAloneCanWriteIsTrusted)
{
    const struct {
        uid_t uid;
        mode_t mode;
        bool trusted;
    } rows[] = {
        {0, S_IFREG | 0644, true},   {0, S_IFREG | 0600, true},     {0, S_IFREG | 0664, false},
        {0, S_IFREG | 0646, false},  {1000, S_IFREG | 0644, false}, {0, S_IFDIR | 0755, true},
        {0, S_IFDIR | 01777, true},  // sticky: nobody replaces root's entry
        {0, S_IFDIR | 0775, false},  {0, S_IFDIR | 0777, false},    {1000, S_IFDIR | 01777, false},
        {0, S_IFREG | 01666, false},  // the sticky bit means nothing on a file
    };
    // others_can_write gives nullptr where root alone can write and a reason otherwise, so only
    // the presence of a reason is compared here. The trace prints the mode in decimal: S_IFREG |
    // 0644 shows as 33188.
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.uid) + " " + std::to_string(r.mode));
        EXPECT_EQ(others_can_write(stat_of(r.uid, r.mode)) == nullptr, r.trusted);
    }
}

TEST(RootTrust, OnlyASerialLineIsOpened)
{
    // The last two fields of the facts are the bus, empty where there is none, and the UART type,
    // -1 where it was not asked or not told. A bus alone is not enough: the watchdog has one and
    // is refused.
    const struct {
        const char* what;
        TtyFacts f;
        bool before, after;  // may be opened, may be used once opened
    } rows[] = {
        {"a pseudo-terminal", {true, false, "", -1}, false, false},
        {"a virtual console", {true, true, "", -1}, false, false},
        {"/dev/null", {true, false, "", -1}, false, false},
        {"a watchdog", {true, false, "platform", -1}, false, false},
        {"a block device", {false, false, "", -1}, false, false},
        {"a 16550A", {true, true, "serial-base", PORT_16550A}, true, true},
        {"an 8250 port without a UART", {true, true, "serial-base", PORT_UNKNOWN}, true, false},
        {"a UART that tells nothing", {true, true, "pnp", -1}, true, false},
        {"a USB serial adapter", {true, true, "usb-serial", -1}, true, true},
        {"a USB modem line (ACM)", {true, true, "usb", PORT_UNKNOWN}, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The UART type can be asked only of an open line, so the check before opening gets -1
        // whatever the row holds. The 8250 port without a UART thus passes at first and is refused
        // once PORT_UNKNOWN is known, while the ACM line passes with the same answer because its
        // bus is USB.
        TtyFacts unasked = r.f;
        unasked.uart = -1;
        EXPECT_EQ(serial_line_refusal(unasked, false) == nullptr, r.before);
        EXPECT_EQ(serial_line_refusal(r.f, true) == nullptr, r.after);
    }
}

// The facts of real devices: neither is a serial line.
TEST(RootTrust, APseudoTerminalAndDevNullAreNoSerialLines)
{
    // The facts are taken from a stat of the path, so neither device is opened through its name.
    // The same st is filled again below for the terminal's slave side.
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_NE(serial_line_refusal(tty_facts(st), false), nullptr);
    // O_NOCTTY keeps the new terminal from becoming the test's controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_EQ(stat(ptsname(master), &st), 0);
    const TtyFacts f = tty_facts(st);
    EXPECT_TRUE(f.bus.empty()) << f.bus;
    EXPECT_NE(serial_line_refusal(f, false), nullptr);
    close(master);
}

// Gives each test a settings file, a place for the X configuration and a fresh pseudo-terminal
// whose master side stays open until the test ends, so that its slave path stays valid and its
// modes can be read at the end.
class RootDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves out the test's body, but TearDown still runs: master_ is then still
        // -1 and nothing is closed.
        if (geteuid() != 0)
            GTEST_SKIP() << "the driver is root only where the test is";
        write_file(settings_, config_text(identity_settings(1)));
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        // ptsname returns a buffer that its next call may overwrite, so the path is copied.
        pty_ = ptsname(master_);
    }
    void TearDown() override
    {
        if (master_ >= 0)
            close(master_);
    }
    // The driver on config at xconfig_; waits until it says line.
    std::string refused(const std::string& config, const std::string& line, std::vector<std::string> env = {})
    {
        write_file(xconfig_, config);
        // Started directly, not through the fixture's starters: start_driver would take root away
        // from it, and both wait for a "reading" line that a refusal must not bring.
        Process d({bin_path("vlx_touchd"), "--settings", settings_, "--xconfig", xconfig_}, std::move(env));
        EXPECT_TRUE(wait_until([&] { return d.err().find(line) != std::string::npos; })) << d.err();
        d.terminate();
        return d.err();
    }
    // The terminal as it was made: not set raw by anyone.
    bool untouched()
    {
        // On Linux the master side reports the modes of the slave. A new terminal has ICANON and
        // ECHO on and raw mode turns both off, so a driver that had opened it and set it up would
        // show here.
        termios t;
        return tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
    }

    // dir_ must stay before the two paths: members are initialised in the order of their
    // declaration, and the paths are built from it.
    TempDir dir_;
    std::string settings_ = dir_ / "velmorax.conf", xconfig_ = dir_ / "XF86Config-4";
    int master_ = -1;
    std::string pty_;
};

TEST_F(RootDriver, OpensNoPseudoTerminalNorDevNull)
{
    for (const std::string& port : {pty_, std::string("/dev/null")}) {
        SCOPED_TRACE(port);
        const std::string err = refused(xconfig_for(port), "vlx_touchd: not opening " + port +
                                                               ": it is not a serial line (no UART or USB serial "
                                                               "adapter behind it); run as root, the driver opens "
                                                               "only a serial line\n");
        // The refusal alone would not show that the port stayed unused, so the line that announces
        // reading must be missing too.
        EXPECT_EQ(err.find("reading"), std::string::npos) << err;
    }
    EXPECT_TRUE(untouched());
}

TEST_F(RootDriver, SaysItsRefusalInTheUsersLanguage)
{
    // LC_ALL names no German locale: LANGUAGE alone picks the translation, and the UTF-8 character
    // set lets the umlauts through.
    refused(xconfig_for("/dev/null"),
            "vlx_touchd: /dev/null wird nicht geöffnet: es ist keine serielle Leitung (kein UART und kein "
            "USB-Seriell-Adapter dahinter); als root öffnet der Treiber nur eine serielle Leitung\n",
            {"LC_ALL=C.UTF-8", "LANGUAGE=de"});
}

TEST_F(RootDriver, TakesNoPortFromAFileOthersCanWrite)
{
    // Each row breaks one condition and keeps the others. The third file is itself in order, but
    // in a directory open to all and without the sticky bit anyone could put another in its place,
    // so the message must name the directory.
    struct Row {
        const char* what;
        uid_t file_owner;
        mode_t file_mode, dir_mode;
        std::string where, why;
    } rows[] = {
        {"another user's file", 65534, 0644, 0755, xconfig_, "is not owned by root"},
        {"a file its group may write", 0, 0664, 0755, xconfig_, "may be written by its group or others"},
        {"a directory others may write", 0, 0644, 0777, dir_.path(), "may be written by its group or others"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file(xconfig_, xconfig_for(pty_));
        ASSERT_EQ(chown(xconfig_.c_str(), r.file_owner, 0), 0);
        ASSERT_EQ(chmod(xconfig_.c_str(), r.file_mode), 0);
        ASSERT_EQ(chmod(dir_.path().c_str(), r.dir_mode), 0);
        Process d({bin_path("vlx_touchd"), "--settings", settings_, "--xconfig", xconfig_});
        const std::string line = "vlx_touchd: not taking a port from " + xconfig_ + ": " + r.where + " " + r.why +
                                 "; run as root, the driver takes it only from a file that root alone can change\n";
        EXPECT_TRUE(wait_until([&] { return d.err().find(line) != std::string::npos; })) << d.err();
        d.terminate();
        // The file names a pseudo-terminal, which would be refused as well, with "not opening".
        // That this text is missing shows that the file was turned down before its port was
        // considered.
        EXPECT_EQ(d.err().find("not opening"), std::string::npos) << d.err();
        EXPECT_EQ(d.err().find("reading"), std::string::npos) << d.err();
        // Back to root's ownership and a closed directory, so that the next row starts without
        // this one's fault.
        ASSERT_EQ(chown(xconfig_.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(dir_.path().c_str(), 0700), 0);
    }
    EXPECT_TRUE(untouched());
}

}  // namespace
