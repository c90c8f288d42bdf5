// vlx_touchd started by a session under the real Xorg with libinput and
// udevd: a touch screen plugged in later, which the X server adds too, is
// read beside the X server's own driver, and its taps reach the file.
#include "configure.h"
#include "vm_fixture.h"
#include "x_touch_device.h"

#include <unistd.h>

using namespace vlxtest;
using namespace vmtest;

namespace {

TEST(HotplugXorgVm, AScreenPluggedInLaterIsReadBesideTheXServersDriver)
{
    VLX_REQUIRE_VM();
    ASSERT_TRUE(udev_is_running());
    Display* dpy = open_display();
    ASSERT_NE(dpy, nullptr);
    TempDir dir;
    const std::string settings = dir / "velmorax.conf", xconfig = dir / "XF86Config-4";
    write_file(settings, config_text(quadruple_settings(0)));
    write_file(xconfig, "");
    Process driver({bin_path("vlx_touchd"), "--settings", settings, "--xconfig", xconfig});
    ASSERT_TRUE(wait_until([&] { return driver.err().find("waiting for one") != std::string::npos; }, 20000))
        << driver.err();
    std::string node;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        UinputTouch t;
        node = t.node();
        ASSERT_TRUE(x_touch_device_added(dpy, node)) << "the X server did not add " << node;
        const std::string want = "reading " + node + " (vlx test touchscreen) beside the X server's own driver";
        EXPECT_TRUE(wait_until([&] { return driver.err().find(want) != std::string::npos; }, 20000)) << driver.err();
        t.tap(4 * 200, 4 * 150);
        EXPECT_TRUE(wait_until(
            [&] {
                ConfigData d = parse_config_file(settings).value_or(ConfigData{});
                return d.down_up == 0 && d.x != DefaultConfigData.x;
            },
            10000))
            << read_file(settings) << driver.err();
        write_file(settings, config_text(quadruple_settings(0)));
    }
    XCloseDisplay(dpy);
}

}  // namespace
