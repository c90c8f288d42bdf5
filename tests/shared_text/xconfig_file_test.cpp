// The X server configuration functions on temporary files: a save replaces
// the file by rename keeping owner and mode, rewrites it in place where the
// directory does not allow that, and leaves the original on any failure.
#include "testsupport.h"

#include "child.h"
#include "xconfig_text.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

using namespace vlxtest;

namespace {

// The layout has no touch screen entry and the touch section has neither Driver nor Speed. A save
// must add all three, so the new text is longer than this one by more than the 20 bytes that the
// size limits in FailureLeavesTheOriginal allow.
const std::string ORIGINAL = "Section \"ServerLayout\"\n"
                             "\tIdentifier \"Layout\"\n"
                             "\tInputDevice \"Mouse1\" \"CorePointer\"\n"
                             "EndSection\n"
                             "Section \"InputDevice\"\n"
                             "\tIdentifier \"VelMorax\"\n"
                             "\tOption \"Device\" \"/dev/ttyS3\"\n"
                             "EndSection\n";

// The record starts as zeros and one byte less than each field is copied, so both fields end in a
// zero. A longer text is cut without notice.
PortConfigData port(const char* dev, const char* baud)
{
    PortConfigData p = {};
    std::strncpy(p.Port, dev, sizeof p.Port - 1);
    std::strncpy(p.Baud, baud, sizeof p.Baud - 1);
    return p;
}

// The expected file content comes from the text function itself. These tests thus check only how
// the text reaches the file, and the wording of the result is left to the text test.
std::string expected_after(const PortConfigData& p)
{
    std::string out;
    EXPECT_TRUE(rewrite_xconfig(ORIGINAL, p, &out));
    return out;
}

// lstat does not follow a link, so the answer is about the name itself. ALinkStaysALink depends on
// that. If the call fails, the check is recorded and an all-zero record comes back.
struct stat stat_of(const std::string& path)
{
    struct stat st = {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// Used to find temporary files left behind by a save. A directory that cannot be opened gives an
// empty set.
std::set<std::string> names_in(const std::string& dir)
{
    std::set<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
            names.insert(e->d_name);
    if (d)
        closedir(d);
    return names;
}

TEST(XconfigFile, MissingFileIsNotCreated)
{
    TempDir dir;
    const std::string path = dir / "XF86Config-4";
    // Cleared first, so that an ENOENT left by an earlier call cannot pass for the one the save
    // must set.
    errno = 0;
    EXPECT_FALSE(save_port_setting_to(path.c_str(), port("/dev/ttyS0", "9600")));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(names_in(dir.path()).empty());
    // A failed load must leave the caller's record as it was, which the preset words make visible.
    PortConfigData p = port("keep", "keep");
    EXPECT_FALSE(load_port_setting_from(path.c_str(), &p));
    EXPECT_STREQ(p.Port, "keep");
    EXPECT_FALSE(save_port_setting_to(dir.path().c_str(), port("/dev/ttyS0", "9600")));  // a directory
}

// A huge file costs a bounded read: the port is taken from its first
// XCONFIG_READ_MAX bytes, in whole lines, and the cut is told; a save never
// rewrites what it could not read whole.
TEST(XconfigFile, AHugeFileIsReadOnlyInPartAndNeverRewritten)
{
    TempDir dir;
    const std::string path = dir / "XF86Config-4";
    // The comment line alone is one byte longer than the bound, so whatever follows it lies
    // outside the part that is read.
    const std::string comments = std::string(XCONFIG_READ_MAX, '#') + "\n";
    // the bound falls just after "VelMorax" of another device's name: a
    // line cut there would name the touch screen
    const std::string other = "Section \"InputDevice\"\n\tOption \"Device\" \"/dev/x\"\n\tIdentifier \"VelMorax";
    // The filler, its line feed and other together make exactly XCONFIG_READ_MAX bytes, so the
    // last byte read is the x of VelMorax. The rest of the name, Two, comes after the bound.
    const std::string cut_name =
        std::string(XCONFIG_READ_MAX - other.size() - 1, '#') + "\n" + other + "Two\"\nEndSection\n";
    struct Row {
        const char* what;
        std::string text;
        bool cut;
        // Empty where the part that was read shows no touch screen port.
        std::optional<std::string> port;
    };
    // The second row is exactly XCONFIG_READ_MAX bytes long: the filler is shortened by the size
    // of ORIGINAL and by one for the line feed. A file that just fills the bound counts as whole,
    // so it is not cut and may be saved.
    const Row rows[] = {
        {"section first", ORIGINAL + comments + comments, true, "/dev/ttyS3"},
        {"just within the bound", std::string(XCONFIG_READ_MAX - ORIGINAL.size() - 1, '#') + "\n" + ORIGINAL, false,
         "/dev/ttyS3"},
        {"section past the bound", comments + ORIGINAL, true, std::nullopt},
        {"a name cut by the bound", cut_name, true, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file(path, r.text);
        PortValues v;
        // Starts as the opposite of the expected answer, so the check below passes only if the
        // load sets it.
        bool cut = !r.cut;
        // The load succeeds even where no port is found. Only the empty port and the cut flag tell
        // the caller what happened.
        ASSERT_TRUE(load_port_values_from(path.c_str(), &v, &cut));
        EXPECT_EQ(cut, r.cut);
        EXPECT_EQ(v.port, r.port);
        errno = 0;
        // The save must succeed exactly where the file was read whole. A rewrite from a partial
        // text would lose everything behind the bound.
        EXPECT_EQ(save_port_values_to(path.c_str(), "/dev/ttyS0", "9600"), !r.cut);
        if (r.cut) {
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(read_file(path), r.text) << "left as it was";
        }
    }
}

TEST(XconfigFile, ReplacedByRenameWithOwnerAndMode)
{
    TempDir dir;
    const std::string path = dir / "XF86Config-4";
    write_file(path, ORIGINAL);
    // This mode is neither the 0600 that mkstemp gives a new file nor the 0644 that the usual
    // umask leaves, so it has to be carried over on purpose.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // Only root can give a file away. With a foreign owner, a replacement that simply belongs to
    // the saving process would show up in the owner checks below.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
    }
    const struct stat before = stat_of(path);
    const PortConfigData p = port("/dev/ttyS1", "19200");
    ASSERT_TRUE(save_port_setting_to(path.c_str(), p));
    const struct stat after = stat_of(path);
    // A rename puts another file under the name, so the inode number changes. Writing in place
    // would keep it.
    EXPECT_NE(after.st_ino, before.st_ino) << "not replaced by rename";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_file(path), expected_after(p));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"XF86Config-4"}) << "a temporary file was left";
    PortConfigData back = {};
    EXPECT_TRUE(load_port_setting_from(path.c_str(), &back));
    EXPECT_STREQ(back.Port, "/dev/ttyS1");
    EXPECT_STREQ(back.Baud, "19200");
}

TEST(XconfigFile, ALinkStaysALink)
{
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0755), 0);
    const std::string target = dir / "real/XF86Config-4";
    const std::string link = dir / "XF86Config-4";
    write_file(target, ORIGINAL);
    // The link's target is relative and counts from the directory of the link, not from the
    // working directory of the test.
    ASSERT_EQ(symlink("real/XF86Config-4", link.c_str()), 0);
    const PortConfigData p = port("/dev/ttyS2", "2400");
    ASSERT_TRUE(save_port_setting_to(link.c_str(), p));
    // A rename onto the link's own name would put a plain file there and leave the old text in the
    // target. The save has to replace the target instead.
    EXPECT_TRUE(S_ISLNK(stat_of(link).st_mode));
    EXPECT_EQ(read_file(target), expected_after(p));
    EXPECT_EQ(names_in(dir / "real"), std::set<std::string>{"XF86Config-4"});
}

// A user who may write the file but not its directory.
TEST(XconfigFile, RewrittenInPlaceWhereTheDirectoryForbidsRename)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to play another user";
    TempDir dir;
    // Others may enter the directory but not create or rename anything in it, which is what forces
    // the save to write in place.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir / "XF86Config-4";
    write_file(path, ORIGINAL);
    ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
    const struct stat before = stat_of(path);
    const PortConfigData p = port("/dev/ttyS0", "9600");
    // The user is changed in the child only, so the checks afterwards still run as root. The value
    // 254 marks a failed change of user, and 0 a save that worked.
    int status = in_child([&] {
        if (!become_nobody())
            return 254;
        bool ok = save_port_setting_to(path.c_str(), p);
        // errno is passed on directly after the save, before another call can change it.
        return status_of(ok, errno);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stat_of(path).st_ino, before.st_ino);
    EXPECT_EQ(read_file(path), expected_after(p));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"XF86Config-4"});
}

TEST(XconfigFile, FailureLeavesTheOriginal)
{
    const bool root = geteuid() == 0;
    struct Row {
        const char* name;
        bool as_nobody;  // the directory forbids rename: in place
        bool nobody_owns_file;
        bool nobody_owns_dir;  // ... unless it is nobody's own
        rlim_t size_limit;     // 0: none
        PortConfigData data;
        int error;
    };
    // The limit of ORIGINAL.size() + 20 holds the old text but not the new one, so the write stops
    // part way. In the fourth row the directory would permit a rename over the file, as a rename
    // needs no right to the file itself, yet the save must still refuse with EACCES.
    const Row rows[] = {
        {"disk full on the temporary file", false, false, false, ORIGINAL.size() + 20, port("/dev/ttyS0", "9600"),
         EFBIG},
        {"disk full in place", true, true, false, ORIGINAL.size() + 20, port("/dev/ttyS0", "9600"), EFBIG},
        {"file not writable", true, false, false, 0, port("/dev/ttyS0", "9600"), EACCES},
        {"file not writable, directory writable", true, false, true, 0, port("/dev/ttyS0", "9600"), EACCES},
        {"value with a quote", false, false, false, 0, port("/dev/\"", "9600"), EINVAL},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Without root the rows that need another user are passed over, and the others still run.
        if (r.as_nobody && !root)
            continue;
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string path = dir / "XF86Config-4";
        write_file(path, ORIGINAL);
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        if (r.nobody_owns_file) {
            ASSERT_EQ(chown(path.c_str(), NOBODY, NOBODY), 0);
        }
        if (r.nobody_owns_dir) {
            ASSERT_EQ(chown(dir.path().c_str(), NOBODY, NOBODY), 0);
        }
        const struct stat before = stat_of(path);
        int status = in_child([&] {
            if (r.as_nobody && !become_nobody())
                return 254;
            // Set in the child just before the save, after the test has written its own file.
            if (r.size_limit)
                limit_file_size(r.size_limit);
            bool ok = save_port_setting_to(path.c_str(), r.data);
            return status_of(ok, errno);
        });
        // The child hands back the errno of the failed save, so an unexpected success, which gives
        // 0, fails here as well.
        EXPECT_EQ(status, r.error);
        EXPECT_EQ(read_file(path), ORIGINAL);
        // The same inode shows that the file was never swapped for another one with equal content.
        EXPECT_EQ(stat_of(path).st_ino, before.st_ino);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"XF86Config-4"});
    }
}

}  // namespace
