// What a user is told when the settings file is closed to them, from the
// facts of the file and the user; and the facts and the access check as a
// real user outside the file's group sees them (root plays that user).
#include "testsupport.h"

#include "as_user.h"
#include "settings_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace vlxtest;

namespace {

// alice and a file of root's that the group velmorax may read and write
AccessFacts facts()
{
    // The two membership flags are left at their initial values here. Rows that touch neither
    // stand for a user outside the group, so they count on both starting out false.
    AccessFacts f;
    f.path = "/etc/velmorax.conf";
    f.exists = true;
    f.owner = 0;
    // Any number but 0 would do: the row for root's own group sets 0 and the name "root" together,
    // and expects other advice.
    f.group = 120;
    f.mode = 0660;
    f.group_name = "velmorax";
    f.user = "alice";
    f.uid = 1000;
    f.maker = "/usr/lib/velmorax/velmorax-settings-file";
    return f;
}

// The advice is compared as a whole string, so line breaks, the four blanks before a command and
// the lack of a final line feed all count.
const char* const JOIN = "The settings file belongs to the group velmorax. To use it, join that group:\n"
                         "    sudo adduser alice velmorax\n"
                         "then log out and in again.";
// No command here: the membership exists already, but a process keeps the group list its session
// was given at login.
const char* const RELOGIN =
    "You are in the group velmorax, but this session started before you joined it: log out and in again.";

TEST(PermissionAdvice, NamesTheGroupAndTheCommandThatHelp)
{
    struct Row {
        const char* what;
        // A plain function pointer, which a lambda converts to only while it captures nothing; a
        // row's change can therefore use no local of the test.
        void (*change)(AccessFacts&);
        int err;
        std::string advice;
    };
    // A lambda called on the spot, because the group's name is needed twice. The name is velmorax
    // even in the row where the file belongs to root's group: the advice must not send a user into
    // that one.
    const std::string open_to = [](const std::string& group) {
        return "The group " + group + " may not use the settings file. An administrator can open it to that group:\n" +
               "    sudo chgrp " + group + " /etc/velmorax.conf\n    sudo chmod 0660 /etc/velmorax.conf";
    }("velmorax");
    const std::string join_it =
        "To use it, join that group:\n    sudo adduser alice velmorax\nthen log out and in again.";
    // With mode 0640 the group lacks its write bit, so opening the file comes first, and joining
    // or logging in again follows on a new line if the user needs that too. In the row for root's
    // group, session_has_group speaks of group 0, so joining velmorax is still advised. In the row
    // with mode 0060 the user owns the file: Unix applies the owner's bits, here none, and never
    // falls back on the group's.
    const Row rows[] = {
        {"not in the group", [](AccessFacts&) {}, EACCES, JOIN},
        {"EPERM alike", [](AccessFacts&) {}, EPERM, JOIN},
        {"added, but the session is older", [](AccessFacts& f) { f.listed_in_group = true; }, EACCES, RELOGIN},
        {"in the group: it is not the group", [](AccessFacts& f) { f.listed_in_group = f.session_has_group = true; },
         EACCES, ""},
        {"not a lack of permission", [](AccessFacts&) {}, EROFS, ""},
        {"no error", [](AccessFacts&) {}, 0, ""},
        {"group may only read", [](AccessFacts& f) { f.mode = 0640; }, EACCES, open_to + "\n" + join_it},
        {"group may only read, user has it", [](AccessFacts& f) { f.mode = 0640, f.session_has_group = true; }, EACCES,
         open_to},
        {"group may only read, session older", [](AccessFacts& f) { f.mode = 0640, f.listed_in_group = true; }, EACCES,
         open_to + "\n" + RELOGIN},
        {"root's group: the package's group instead",
         [](AccessFacts& f) { f.group = 0, f.group_name = "root", f.session_has_group = true; }, EACCES,
         open_to + "\n" + join_it},
        {"a group of its own choosing", [](AccessFacts& f) { f.group_name = "plugdev"; }, EACCES,
         "The settings file belongs to the group plugdev. To use it, join that group:\n"
         "    sudo adduser alice plugdev\nthen log out and in again."},
        {"the user's own file, closed to its owner", [](AccessFacts& f) { f.owner = 1000, f.mode = 0060; }, EACCES,
         open_to + "\n" + join_it},
        {"no file, and /etc closed", [](AccessFacts& f) { f.exists = false; }, EACCES,
         "The settings file does not exist yet, and only an administrator can make it:\n"
         "    sudo /usr/lib/velmorax/velmorax-settings-file"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Fresh facts for each row, so that no change carries over into the next.
        AccessFacts f = facts();
        r.change(f);
        EXPECT_EQ(permission_advice(f, r.err), r.advice);
    }
}

TEST(PermissionAdvice, ThePlayedUserOutsideTheGroupIsToldToJoinIt)
{
    if (!can_play_users())
        GTEST_SKIP() << "needs root with every user id to play another user";
    TempDir dir;
    // The played user must be able to pass through the directory, or reading would fail before the
    // file's own mode is asked. Without write permission there, making the missing file gives
    // EACCES even to a member of the group.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir / "velmorax.conf";
    write_file(path, "1\n");
    ASSERT_EQ(chown(path.c_str(), 0, SETTINGS_GID), 0);
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    const std::string missing = dir / "missing.conf";

    struct Row {
        const char* what;
        std::vector<gid_t> groups;
        // Each is 0 where the access is allowed, else the errno value.
        int read, update, missing_update;  // settings_access_error
        bool has_group;
    } rows[] = {
        {"outside the group", {NOGROUP_GID}, EACCES, EACCES, EACCES, false},
        {"in the group", {NOGROUP_GID, SETTINGS_GID}, 0, 0, EACCES, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // -1 is neither success nor an errno value, so a slot left unfilled cannot pass for a
        // result.
        int got[3] = {-1, -1, -1};
        AccessFacts f;
        {
            AsUser user(NOBODY_UID, NOGROUP_GID, r.groups);
            ASSERT_TRUE(user.ok());
            got[0] = settings_access_error(path.c_str(), false);
            got[1] = settings_access_error(path.c_str(), true);
            got[2] = settings_access_error(missing.c_str(), true);
            f = access_facts(path.c_str(), "/nowhere/");
        }
        EXPECT_EQ(got[0], r.read);
        EXPECT_EQ(got[1], r.update);
        EXPECT_EQ(got[2], r.missing_update) << "the directory is closed to the user";
        EXPECT_TRUE(f.exists);
        EXPECT_EQ(f.group, SETTINGS_GID);
        // Permission bits alone: the st_mode of a regular file would hold its type as well,
        // 0100660.
        EXPECT_EQ(f.mode, 0660u);
        EXPECT_EQ(f.user, "nobody");
        EXPECT_EQ(f.uid, NOBODY_UID);
        // This flag follows the groups the process holds, the next one the group database. The
        // second row tells them apart: its user holds the group and is listed nowhere.
        EXPECT_EQ(f.session_has_group, r.has_group);
        EXPECT_FALSE(f.listed_in_group) << "no group database names nobody in " << SETTINGS_GID;
        EXPECT_EQ(f.maker, "velmorax-settings-file") << "none in /nowhere/: by its name";
    }
    // a missing file is no failure to read: the defaults apply
    EXPECT_EQ(settings_access_error(missing.c_str(), false), 0);
}

}  // namespace
