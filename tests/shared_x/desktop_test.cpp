// Desktop helpers that need no X server: the program directory, messages,
// starting programs, and the X helpers when no display can be opened.
#include "testsupport.h"

#include "stub_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace vlxtest;

namespace {

// App_Path is a fixed-size array that the helpers under test fill. Reading it through strnlen
// means that a missing terminator yields a string as long as the whole array instead of a read
// past its end.
std::string app_path()
{
    return std::string(App_Path, strnlen(App_Path, sizeof App_Path));
}

TEST(GetAppPath, KeepsEverythingUpToTheLastSlash)
{
    // One slash, 197 letters and one slash make 199 characters, which take 200 bytes with the
    // terminator.
    const std::string dir199 = "/" + std::string(197, 'd') + "/";  // 199 characters, fits
    // One letter more than dir199. The rows built on it expect an empty App_Path, since a
    // shortened path would name some other directory.
    const std::string dir200 = "/" + std::string(198, 'd') + "/";  // one too many
    struct Row {
        std::string input, expected;
    } rows[] = {
        {"/usr/local/bin/vlx_app", "/usr/local/bin/"},
        {"./vlx_setting", "./"},
        {"../bin/vlx_app", "../bin/"},
        {"/vlx_app", "/"},
        {"vlx_setting", ""},
        {"", ""},
        {"/opt/velmorax/", "/opt/velmorax/"},
        {"a dir/with 'quotes'/vlx_app", "a dir/with 'quotes'/"},
        // long inputs: the directory counts, not the whole path
        {dir199 + "vlx_rightbutton", dir199},
        {dir199 + std::string(300, 'n'), dir199},
        // a directory over 199 characters is not cut to another directory
        {dir200 + "vlx_app", ""},
        {std::string(1000, 'x'), ""},
        {std::string(500, '/'), ""},
    };
    for (const auto& r : rows) {
        memset(App_Path, 'Z', sizeof App_Path);  // leftovers must not survive
        // The terminator keeps the filler a valid C string. If the call wrote nothing, app_path()
        // would return a run of Z, which matches no row, not even those that expect an empty
        // string.
        App_Path[sizeof App_Path - 1] = '\0';
        get_app_path(r.input.c_str());
        // strnlen returns the array size when it finds no terminator, so a strictly smaller result
        // proves there is one.
        EXPECT_LT(strnlen(App_Path, sizeof App_Path), sizeof App_Path) << "input size " << r.input.size();
        EXPECT_EQ(app_path(), r.expected) << "input of size " << r.input.size() << ": " << r.input.substr(0, 40);
    }
}

TEST(FindAppPath, TakesTheDirectoryOfTheRunningExecutable)
{
    // canonical() resolves symlinks and gives a path without a trailing slash, while App_Path
    // keeps its slash, so one is added here.
    const std::string here = std::filesystem::canonical(VLX_TESTS_DIR).string() + "/";
    // whatever the command line says: a symlink's directory, a bare name
    for (const char* argv0 : {"/usr/bin/vlx_app", "vlx_app", "", "../elsewhere/vlx_setting"}) {
        // Cleared on every pass, or a call that did nothing would still pass on the directory left
        // by the pass before.
        memset(App_Path, 0, sizeof App_Path);
        find_app_path(argv0);
        EXPECT_EQ(app_path(), here) << argv0;
    }
}

TEST(MessageBox, PrintsTitleThenMessageAsTheyAre)
{
    struct Row {
        const char *message, *title;
        std::string expected;
    } rows[] = {
        {"You must restart X to apply Diagnostics setting.", "Velmorax Setting",
         "Velmorax Setting : You must restart X to apply Diagnostics setting.\n"},
        {"", "", " : \n"},
        {"100% %s %n %d", "%x title", "%x title : 100% %s %n %d\n"},  // not a format
        {"two\nlines", "t", "t : two\nlines\n"},
    };
    for (const auto& r : rows) {
        testing::internal::CaptureStdout();
        // The two numbers are the same for every row and must not show up in the printed text.
        message_box(r.message, r.title, 200, 100);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.expected);
    }
}

TEST(SpawnBackground, FindsThePathProgramAndPassesEachArgumentWhole)
{
    TempDir dir;
    // one argument that a shell would split, expand and run
    const std::string target = dir / "a b 'c' \"d\" $(touch injected) `touch injected`; touch injected &";
    // The list follows the exec convention: argv[0] first, then the arguments, then a null pointer
    // as the end mark.
    const char* const argv[] = {"touch", target.c_str(), nullptr};
    ASSERT_TRUE(spawn_background("touch", argv));
    // spawn_background returns before touch has finished, so the file has to be polled for.
    ASSERT_TRUE(wait_until([&] { return file_exists(target); }));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(SpawnBackground, ReportsWhatCannotBeStarted)
{
    TempDir dir;
    write_file(dir / "not-executable", "#!/bin/sh\n");
    const char* const argv[] = {"x", nullptr};
    const char* const empty[] = {nullptr};
    struct Row {
        std::string program;
        const char* const* args;
    } rows[] = {
        {"/nonexistent/dir/vlx_app", argv},
        {"vlx-no-such-program-anywhere", argv},  // searched on PATH, not found
        {dir.path(), argv},                      // a directory
        {dir / "not-executable", argv},
        {"true", empty},  // no argv[0]
    };
    for (const auto& r : rows) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(spawn_background(r.program.c_str(), r.args)) << r.program;
        const std::string err = testing::internal::GetCapturedStderr();
        // The row without argv[0] is checked for its return value only, not for a message.
        if (r.args[0]) {
            // "<this program>: cannot start <path>: <GLib's reason>", one line
            const std::string head = std::string(program_invocation_short_name) + ": cannot start " + r.program + ": ";
            EXPECT_EQ(err.substr(0, head.size()), head) << err;
            // The extra 1 stands for the closing newline, so at least one character of reason must
            // lie between the prefix and the line end.
            EXPECT_GT(err.size(), head.size() + 1) << "no reason: " << err;
            // The first newline must be the last character, which makes the message exactly one
            // line. An empty err would also satisfy this, as both sides become npos; the prefix
            // check above rules that out.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        }
    }
    EXPECT_FALSE(spawn_background(nullptr, argv));
    EXPECT_FALSE(spawn_background("true", nullptr));
}

TEST(SpawnBackground, NeitherWaitsNorLeavesAChild)
{
    TempDir dir;
    const std::string pidfile = dir / "pid";
    // a program that outlives the call by far
    const std::string script =
        "echo $$ > '" + pidfile + ".tmp' && mv '" + pidfile + ".tmp' '" + pidfile + "' && exec sleep 120";
    // The shell writes its pid under a .tmp name and renames it, so the pid file is complete as
    // soon as it exists. exec then replaces the shell without changing the pid, so the number read
    // below belongs to sleep itself.
    const char* const long_runner[] = {"sh", "-c", script.c_str(), nullptr};
    ASSERT_TRUE(spawn_background("sh", long_runner));
    ASSERT_TRUE(wait_until([&] { return file_exists(pidfile); }));
    const pid_t pid = std::atoi(read_file(pidfile).c_str());
    // atoi gives 0 for text without a number, and kill(0, SIGKILL) further down would hit this
    // test's own process group.
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(process_gone(pid)) << "the call waited for the program";

    // short-lived programs: none is left as a child of ours, zombie or not
    const char* const quick[] = {"true", nullptr};
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(spawn_background("true", quick));
    // Checked without polling and while the sleep still runs, so neither the quick programs nor
    // the long runner may be our child at this point.
    EXPECT_TRUE(own_children().empty());

    kill(pid, SIGKILL);
    // The sleep is not our child, so waitpid cannot collect it and its end has to be polled.
    EXPECT_TRUE(wait_until([&] { return process_gone(pid); }));
}

TEST(CallApp, RunsTheProgramWhereAppPathPoints)
{
    TempDir dir;
    link_stub(dir.path(), "vlx_app");
    const std::string mark = dir / "mark";
    const std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    const std::filesystem::path saved_cwd = std::filesystem::current_path();
    setenv("VLX_STUB_MARK", mark.c_str(), 1);
    setenv("VLX_STUB_EXIT", "1", 1);
    struct Row {
        const char* started_as;  // what get_app_path is given
        std::string path_env;    // PATH while it runs
        std::string argv0;       // what the program must see
    } rows[] = {
        {"vlx_setting", dir.path() + ":" + saved_path, "vlx_app"},  // found on PATH
        {"./vlx_setting", "/nonexistent", "./vlx_app"},             // relative to the working directory
        {"", dir.path(), "vlx_app"},
    };
    // The "./" row depends on this: its PATH leads nowhere, so only the working directory can
    // supply vlx_app.
    std::filesystem::current_path(dir.path());
    for (const auto& r : rows) {
        SCOPED_TRACE(r.started_as);
        // Without this the wait below would be satisfied by the mark of the previous row.
        std::remove(mark.c_str());
        setenv("PATH", r.path_env.c_str(), 1);
        get_app_path(r.started_as);
        call_app();
        EXPECT_TRUE(wait_until([&] { return !read_marks(mark).empty(); }));
        const auto marks = read_marks(mark);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].argv0, r.argv0);
        EXPECT_EQ(marks[0].argc, 1);
    }
    std::filesystem::current_path(saved_cwd);
    setenv("PATH", saved_path.c_str(), 1);
    unsetenv("VLX_STUB_MARK");
    unsetenv("VLX_STUB_EXIT");
}

TEST(RootPointer, ChangesLandInTheOrderMade)
{
    // An xsetroot that is slow to hide and quick to show: started side by
    // side, the show would land first and leave the pointer hidden.
    TempDir dir;
    const std::string log = dir / "log";
    // The script logs its first argument when it finishes, so the log shows the order in which the
    // changes landed.
    write_file(dir / "xsetroot", "#!/bin/sh\n"
                                 "[ \"$1\" = -cursor ] && sleep 0.3\n"
                                 "echo \"$1\" >> '" +
                                     log + "'\n");
    ASSERT_EQ(chmod((dir / "xsetroot").c_str(), 0755), 0);
    const std::string saved_path = getenv("PATH") ? getenv("PATH") : "";
    // The fake xsetroot comes first, but the old PATH stays behind it because the script itself
    // needs sleep.
    setenv("PATH", (dir.path() + ":" + saved_path).c_str(), 1);

    setCursorDisable();
    setCursorEnable();
    // Waits for the length, 8 + 13 = 21 characters, and not for the text, so a swapped order also
    // ends the wait and is then shown by the comparison.
    EXPECT_TRUE(wait_until([&] { return read_file(log).size() >= std::string("-cursor\n-cursor_name\n").size(); }));
    EXPECT_EQ(read_file(log), "-cursor\n-cursor_name\n");
    setenv("PATH", saved_path.c_str(), 1);
}

TEST(WindowHelpers, WithoutADisplayFindNothingAndKillNothing)
{
    const char* saved = getenv("DISPLAY");
    // Copied because the setenv and unsetenv calls below may invalidate the pointer from getenv;
    // afterwards saved only tells whether DISPLAY was set.
    const std::string saved_display = saved ? saved : "";
    recorded_x_errors = 0;
    XSetErrorHandler(record_x_error);
    for (const char* display : {static_cast<const char*>(nullptr), ":9876"}) {
        if (display)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        EXPECT_EQ(FindWindow("vlx_app"), 0) << (display ? display : "(unset)");
        KillWindow("vlx_app");
        // Xlib has no call that just reads the handler, but XSetErrorHandler returns the previous
        // one, so setting the same handler again reveals it.
        EXPECT_EQ(XSetErrorHandler(record_x_error), &record_x_error) << "handler replaced";
    }
    if (saved)
        setenv("DISPLAY", saved_display.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // A null handler puts Xlib's default one back for whatever runs next in this process.
    XSetErrorHandler(nullptr);
}

}  // namespace
