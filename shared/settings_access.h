// Telling a user why the settings file is closed to them and what to do:
// the group to join and the command, or the administrator's command.
// The advice is plain text over plain facts; access_facts gathers them.
#pragma once

#include <sys/types.h>

#include <string>

// What the advice rests on, for one file and one user.
struct AccessFacts {
    std::string path;                // the file
    bool exists = false;             // it could be looked at (stat)
    uid_t owner = 0;                 // of the file, when it exists
    gid_t group = 0;                 // of the file
    mode_t mode = 0;                 // of the file, permission bits
    std::string group_name;          // of group, or its number when it has no name
    std::string user;                // the user's name, or "USER" when unknown
    uid_t uid = 0;                   // the user's (effective) id
    bool listed_in_group = false;    // the group database counts the user in group
    bool session_has_group = false;  // this process has group among its groups
    std::string maker;               // the command that makes a missing file
};

// The facts about path for this process: the file's owner, group and mode,
// the user's name, whether the group database and this process count the
// user in the file's group, and the settings file maker (in app_dir when
// it is there, else by its name alone).
AccessFacts access_facts(const char* path, const char* app_dir);

// True for the errors of a use of the file that a lack of permission gives.
bool permission_error(int err);

// What a user can do when using the file failed with err: empty unless err
// is a lack of permission. Every user of the touch screen reads and writes
// the file (the settings window, the right-button applet, the driver), so
// the advice is for both, whatever use failed:
//   - the file's group may read and write it, and the user is not in it:
//     the group, and the command to join it ("sudo adduser USER GROUP",
//     then log out and in again);
//   - the group database has the user in it, but this session started
//     before: log out and in again;
//   - the user has the group already: nothing (the group is not the cause);
//   - the group may not (no group read and write bits, root's group, or the
//     user owns the file): the administrator's commands that open the file
//     to its group (to the package's SETTINGS_GROUP in place of root's),
//     then joining it as above where that is still to do;
//   - no file, and it cannot be made: the administrator's command that
//     makes it (maker).
// Translated, in lines.
std::string permission_advice(const AccessFacts& facts, int err);

// text, and advice (when there is any) as a paragraph of its own.
std::string with_advice(const std::string& text, const std::string& advice);

// 0 when this process may use path so (read it; with write also write it,
// or make it in its directory when it is missing), else the errno that
// the use would fail with; a missing file is 0 when only read (a missing
// file is no failure to read: the defaults apply).
int settings_access_error(const char* path, bool write);

// What a program says when it cannot use the settings file at path: the
// line of the use that fails ("Could not read PATH: REASON", or "Could not
// write ...") and, for a lack of permission, the advice as a paragraph of
// its own; empty when it may read it (and, with write, write it).
std::string settings_access_note(const char* path, const char* app_dir, bool write);
