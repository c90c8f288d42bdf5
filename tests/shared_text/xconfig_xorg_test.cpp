// The real X server on the X server configuration a save leaves: for every
// case of xconfig_cases.h the original goes to the fixed path, a save
// rewrites it, and the X server is started on the result (dummy video
// driver, no configuration directory). It must read the file, take the
// touch screen's entry to its section (the module itself is missing here,
// which the server only logs) and come up; a parse error or an abort is a
// failure. Runs in the sandbox, where /etc is private.
#include "testsupport.h"

#include "xconfig_cases.h"

#include <cstring>
#include <string>
#include <unistd.h>

using namespace vlxtest;

namespace {

const char* const XORG = "/usr/bin/Xorg";

bool has(const std::string& text, const std::string& what)
{
    return text.find(what) != std::string::npos;
}

TEST(XorgReadsTheSavedFile, EveryCase)
{
    ASSERT_EQ(access(XORG, X_OK), 0) << XORG << " missing: scripts/deps.sh installs xserver-xorg-core";
    using namespace xconfig_cases;
    PortConfigData saved = {};
    std::strncpy(saved.Port, SAVED_PORT, sizeof saved.Port - 1);
    std::strncpy(saved.Baud, SAVED_BAUD, sizeof saved.Baud - 1);
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string empty = dir / "conf.d", log = dir / "Xorg.log";
        ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
        write_file(XCONFIG_FILE, c.before);
        ASSERT_TRUE(save_port_setting(saved)) << std::strerror(errno);
        EXPECT_EQ(read_file(XCONFIG_FILE), c.after);

        // -displayfd: the server picks a free display and names it on its
        // standard output once it takes clients.
        Process x({XORG, "-config", XCONFIG_FILE, "-configdir", empty, "-logfile", log, "-displayfd", "1", "-noreset",
                   "-nolisten", "tcp", "-novtswitch", "-sharevts"});
        bool up = wait_until([&] { return has(x.out(), "\n") || !x.running(); }, 20000);
        const bool ready = up && has(x.out(), "\n");
        x.terminate();
        EXPECT_TRUE(x.wait_exit(5000).has_value());
        const std::string text = read_file(log);
        EXPECT_TRUE(ready) << "the X server did not come up:\n" << text;
        EXPECT_TRUE(has(text, std::string("Using config file: \"") + XCONFIG_FILE + "\"")) << text;
        for (const char* bad : {"Parse error", "Problem parsing", "Error parsing", "Undefined InputDevice",
                                "Fatal server error", "not a valid keyword"})
            EXPECT_FALSE(has(text, bad)) << bad << " in\n" << text;
        // The layout's entry found the touch screen's section.
        EXPECT_TRUE(has(text, "LoadModule: \"velmorax\"")) << text;
    }
}

}  // namespace
