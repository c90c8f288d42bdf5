// vlx_touchd run by a user outside the settings file's group: it cannot
// read the calibration, so its touches move nothing (they would land by
// the defaults), and it says once why and what to do; it keeps trying,
// and once the file can be read touches land where the file says.
#include "as_user.h"
#include "touchd_fixture.h"
#include "x_observers.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace vlxtest;
using namespace drivertest;

namespace {

TEST(TouchdAccess, OutsideTheGroupItMovesNothingAndSaysOnceWhatToDo)
{
    if (!can_play_users())
        GTEST_SKIP() << "needs root with every user id to play a user outside the group";
    SandboxGroup group("velmorax", SETTINGS_GID);
    settings_file_of_the_group(identity_settings(1));
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    Controller ctl;
    ASSERT_EQ(chmod(ctl.path().c_str(), 0666), 0);  // the user's own line
    const std::string xconfig = dir / "XF86Config-4";
    write_file(xconfig, xconfig_for(ctl.path()));
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, 5, 5);
    XSync(dpy, False);

    Process driver(as_user(NOBODY_UID, NOGROUP_GID, {NOGROUP_GID},
                           {bin_path("vlx_touchd"), "--settings", SETTING_FILE, "--xconfig", xconfig}));
    ASSERT_TRUE(wait_until([&] { return driver.err().find("reading " + ctl.path()) != std::string::npos; }))
        << driver.err();
    ASSERT_TRUE(ctl.cmd("wait-open"));
    PointerRecorder rec;
    ASSERT_TRUE(ctl.play("tap 640 480"));
    ASSERT_TRUE(ctl.play("tap 650 490"));
    const std::string said = std::string("vlx_touchd: cannot read /etc/velmorax.conf: Permission denied; touches "
                                         "move nothing until it can be read\n") +
                             JOIN_THE_GROUP + "\n";
    EXPECT_TRUE(wait_until([&] { return driver.err().find(said) != std::string::npos; })) << driver.err();
    EXPECT_EQ(count(driver.err(), "cannot read"), 1) << driver.err();
    EXPECT_EQ(count(driver.err(), "cannot write"), 0) << driver.err();

    // opened to all: the next touch reads it, and lands by its limits; the
    // touches before moved nothing (they would have come first)
    ASSERT_EQ(chmod(SETTING_FILE, 0666), 0);
    ASSERT_TRUE(ctl.play("tap 300 200"));
    EXPECT_TRUE(wait_until([&] { return pointer_position(dpy) == std::make_pair(300, 200); })) << driver.err();
    ASSERT_TRUE(rec.wait_buttons(2)) << describe(rec.events()) << driver.err();
    for (const PointerEvent& e : rec.buttons())
        EXPECT_EQ(std::make_pair(e.x, e.y), std::make_pair(300, 200)) << describe(rec.buttons());
    EXPECT_TRUE(wait_until([] { return parse_config_file(SETTING_FILE).value_or(ConfigData{}).x == 300; }))
        << read_file(SETTING_FILE);
    driver.terminate();
    XCloseDisplay(dpy);
}

}  // namespace
