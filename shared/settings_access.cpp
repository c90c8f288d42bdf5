/*
 * Works out why this process can't read or write the settings file and turns that into text for
 * the user. settings_access_note drives it: settings_access_error probes the path for an errno,
 * access_facts gathers owner, mode and group membership, permission_advice chooses the wording
 * from those facts alone, and with_advice joins the parts. Membership is looked up both in the
 * group database and in this process, because a running session keeps the groups it started with.
 */
#include "settings_access.h"

#include "configure.h"
#include "file_path.h"
#include "i18n.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

bool in_this_session(gid_t group)
{
    // Checked apart from the list below, since getgroups need not include the effective group.
    if (getegid() == group)
        return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    // If the list has grown since it was counted, this gives -1, the loop is skipped and the
    // answer is false.
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<size_t>(i)] == group)
            return true;
    return false;
}

}  // namespace

AccessFacts access_facts(const char* path, const char* app_dir)
{
    AccessFacts f;
    f.path = path;
    f.uid = geteuid();
    gid_t primary = 0;
    // Stays false without a passwd entry, so that the placeholder primary of 0 is not taken for
    // membership in root's group.
    bool known = false;
    if (const passwd* pw = getpwuid(f.uid); pw && pw->pw_name) {
        f.user = pw->pw_name;
        primary = pw->pw_gid;
        known = true;
    } else {
        f.user = "USER";
    }
    struct stat st;
    if (stat(path, &st) == 0) {
        f.exists = true;
        f.owner = st.st_uid;
        f.group = st.st_gid;
        f.mode = st.st_mode & 07777;
        const group* gr = getgrgid(st.st_gid);
        f.group_name = gr && gr->gr_name ? gr->gr_name : std::to_string(st.st_gid);
        f.listed_in_group = known && primary == st.st_gid;
        // Member lists commonly leave out users who have the group as their primary one, hence the
        // comparison before this loop.
        if (known && gr && gr->gr_mem)
            for (char** m = gr->gr_mem; *m; ++m)
                f.listed_in_group = f.listed_in_group || f.user == *m;
        f.session_has_group = in_this_session(st.st_gid);
    }
    // app_dir is joined as it stands, so it has to end in a slash.
    const std::string beside = std::string(app_dir ? app_dir : "") + "velmorax-settings-file";
    f.maker = app_dir && *app_dir && access(beside.c_str(), X_OK) == 0 ? beside : "velmorax-settings-file";
    return f;
}

bool permission_error(int err)
{
    return err == EACCES || err == EPERM;
}

std::string permission_advice(const AccessFacts& f, int err)
{
    if (!permission_error(err))
        return "";
    if (!f.exists)
        return text_printf(_("The settings file does not exist yet, and only an administrator can make it:\n"
                             "    sudo %s"),
                           f.maker.c_str());

    const auto join = [&](const std::string& group) {
        return text_printf(_("To use it, join that group:\n"
                             "    sudo adduser %s %s\n"
                             "then log out and in again."),
                           f.user.c_str(), group.c_str());
    };
    // what the user still has to do to have the file's group
    const auto membership = [&]() -> std::string {
        if (f.session_has_group)
            return "";
        if (f.listed_in_group)
            return text_printf(_("You are in the group %s, but this session started before you joined it: log out "
                                 "and in again."),
                               f.group_name.c_str());
        return join(f.group_name);
    };

    const mode_t needed = S_IRGRP | S_IWGRP;
    // Mode 0660 masked with 0060 gives 0060 and passes; 0640 gives 0040 and falls through to the
    // chgrp and chmod advice. The owner falls through too, because the owner bits alone decide for
    // them and joining the group would change nothing.
    if (f.group != 0 && (f.mode & needed) == needed && f.owner != f.uid) {
        if (f.session_has_group || f.listed_in_group)
            return membership();  // empty: the group is there, and it is not what keeps the file closed
        return text_printf(_("The settings file belongs to the group %s."), f.group_name.c_str()) + " " + membership();
    }
    // root's group is nobody's way in: name the group the package uses
    const std::string group = f.group != 0 ? f.group_name : SETTINGS_GROUP;
    const std::string open = text_printf(_("The group %s may not use the settings file. An administrator can open it "
                                           "to that group:\n"
                                           "    sudo chgrp %s %s\n"
                                           "    sudo chmod 0660 %s"),
                                         group.c_str(), group.c_str(), f.path.c_str(), f.path.c_str());
    // With root's group the membership facts describe group 0, not the group named here, so the
    // join command is given regardless.
    const std::string then = f.group != 0 ? membership() : join(group);
    return then.empty() ? open : open + "\n" + then;
}

std::string with_advice(const std::string& text, const std::string& advice)
{
    return advice.empty() ? text : text + "\n\n" + advice;
}

int settings_access_error(const char* path, bool write)
{
    // AT_EACCESS tests the effective ids, as opening the file would; plain access() tests the real
    // ones.
    if (faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) != 0) {
        // For a missing file the errno returned is that of the directory probe, which ran after
        // this test.
        if (errno == ENOENT)
            return write && faccessat(AT_FDCWD, directory_of(path).c_str(), W_OK | X_OK, AT_EACCESS) != 0 ? errno : 0;
        return errno;
    }
    if (write && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

std::string settings_access_note(const char* path, const char* app_dir, bool write)
{
    const int read_err = settings_access_error(path, false);
    // Writing is probed only once reading works, so a file closed to both is reported as a read
    // failure.
    const int write_err = read_err == 0 && write ? settings_access_error(path, true) : 0;
    const int err = read_err ? read_err : write_err;
    if (err == 0)
        return "";
    return with_advice(
        text_printf(read_err ? _("Could not read %s: %s") : _("Could not write %s: %s"), path, settings_error(err)),
        permission_advice(access_facts(path, app_dir), err));
}
