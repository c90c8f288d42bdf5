// Playing a desktop user outside the settings file's group: in the test's
// own process (effective ids and groups for a scope), or for a program it
// starts (setpriv), with a group of the test's own in the sandbox's
// /etc/group. Needs root in the machine's own user namespace, where every
// user exists: the sandbox run by root.
#pragma once

#include "testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vlxtest {

inline constexpr uid_t NOBODY_UID = 65534;
inline constexpr gid_t NOGROUP_GID = 65534;
// The settings group the tests make, by a number nothing else uses.
inline constexpr gid_t SETTINGS_GID = 4242;

// True when this process may take on the ids of any user: root, with every
// id mapped (not a user namespace that maps root alone).
inline bool can_play_users()
{
    if (geteuid() != 0)
        return false;
    std::ifstream map("/proc/self/uid_map");
    unsigned long inner = 0, outer = 0, count = 0;
    return map >> inner >> outer >> count && inner == 0 && outer == 0 && count > NOBODY_UID;
}

// The effective user, group and groups of this process for its lifetime;
// root's again at the end.
class AsUser {
public:
    AsUser(uid_t uid, gid_t gid, std::vector<gid_t> groups)
    {
        const int n = getgroups(0, nullptr);
        saved_.resize(n > 0 ? static_cast<size_t>(n) : 0);
        ok_ = (n <= 0 || getgroups(n, saved_.data()) == n) && setgroups(groups.size(), groups.data()) == 0 &&
              setegid(gid) == 0 && seteuid(uid) == 0;
    }
    ~AsUser()
    {
        if (seteuid(0) == 0 && setegid(0) == 0)
            setgroups(saved_.size(), saved_.data());
    }
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    bool ok() const { return ok_; }

private:
    std::vector<gid_t> saved_;
    bool ok_ = false;
};

// A line "name:x:gid:members" in /etc/group for its lifetime (the
// sandbox's own /etc).
// The machine's own /etc is never written: a test run outside the
// harness's sandbox (which lays an overlay on /etc) ends here instead.
inline void outside_the_sandbox_stop()
{
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line))
        if (line.find(" /etc ") != std::string::npos && line.find(" - overlay ") != std::string::npos)
            return;
    fprintf(stderr, "this test writes /etc: run it through ctest, which gives it a sandbox\n");
    exit(2);
}

class SandboxGroup {
public:
    SandboxGroup(const std::string& name, gid_t gid, const std::string& members = "")
        : old_((outside_the_sandbox_stop(), read_file("/etc/group")))
    {
        write_file("/etc/group", old_ + name + ":x:" + std::to_string(gid) + ":" + members + "\n");
    }
    ~SandboxGroup() { write_file("/etc/group", old_); }
    SandboxGroup(const SandboxGroup&) = delete;
    SandboxGroup& operator=(const SandboxGroup&) = delete;

private:
    std::string old_;
};

// The settings file as the package makes it: d, root's, of the group
// SETTINGS_GID, with mode.
inline void settings_file_of_the_group(const ConfigData& d, mode_t mode = 0660)
{
    outside_the_sandbox_stop();
    write_file(SETTING_FILE, config_text(d));
    ASSERT_EQ(chown(SETTING_FILE, 0, SETTINGS_GID), 0);
    ASSERT_EQ(chmod(SETTING_FILE, mode), 0);
}

// The advice nobody gets outside the group velmorax that owns the file.
inline constexpr const char* JOIN_THE_GROUP =
    "The settings file belongs to the group velmorax. To use it, join that group:\n"
    "    sudo adduser nobody velmorax\n"
    "then log out and in again.";

// The command line that runs argv as uid and gid with exactly groups.
inline std::vector<std::string> as_user(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                                        std::vector<std::string> argv)
{
    std::ostringstream list;
    for (size_t i = 0; i < groups.size(); ++i)
        list << (i ? "," : "") << groups[i];
    std::vector<std::string> cmd = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                    "--groups=" + list.str(), "--"};
    cmd.insert(cmd.end(), argv.begin(), argv.end());
    return cmd;
}

}  // namespace vlxtest
