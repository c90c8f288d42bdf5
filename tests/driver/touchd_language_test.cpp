// The driver speaks the user's language: its messages go through the
// package's catalogue, found from the program's own directory, while a
// user without a translation gets the English ones.
#include "testsupport.h"

namespace {

using vlxtest::Process;
using vlxtest::TempDir;

TEST(TouchdLanguage, MessagesComeInTheUsersLanguage)
{
    // Nothing is written into this directory: the row without a display names two files that do
    // not exist, and must still fail on the display and not on them.
    TempDir dir;
    const std::string settings = dir / "velmorax.conf";
    const std::vector<std::string> german = {"LC_ALL=C.UTF-8", "LANGUAGE=de"};
    const std::vector<std::string> english = {"LC_ALL=C.UTF-8", "LANGUAGE="};
    // Status 2 stands for a wrong command line, 1 for a display that cannot be opened. The texts
    // in said are pieces to be found anywhere in the output, so the first row checks the error,
    // the usage line and an option's description separately.
    struct Row {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::vector<std::string> said;  // on standard error
    } rows[] = {
        {"an unknown option, with the usage",
         {"--bogus", "x"},
         german,
         2,
         {"vlx_touchd: unbekannte Option „--bogus“\n", "Aufruf: vlx_touchd", "--jitter N       Bewegungen unter"}},
        {"an option without its value", {"--jitter"}, german, 2, {"vlx_touchd: --jitter braucht einen Wert\n"}},
        {"no X display",
         {"--settings", settings, "--xconfig", dir / "XF86Config-4"},
         {"LC_ALL=C.UTF-8", "LANGUAGE=de", "DISPLAY=:65000"},
         1,
         {"vlx_touchd: die X-Anzeige „:65000“ kann nicht geöffnet werden\n"}},
        {"English without a translation", {"--bogus", "x"}, english, 2, {"vlx_touchd: unknown option '--bogus'\n"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::string> argv = {vlxtest::bin_path("vlx_touchd")};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        Process p(argv, r.env);
        // The exit is awaited first because the texts are then looked up just once, without
        // polling. A driver that accepted the arguments and ran on would fail here after 10 s.
        EXPECT_EQ(p.wait_exit(10000), r.status) << p.err();
        for (const std::string& s : r.said)
            EXPECT_NE(p.err().find(s), std::string::npos) << "no \"" << s << "\" in:\n" << p.err();
    }
}

}  // namespace
