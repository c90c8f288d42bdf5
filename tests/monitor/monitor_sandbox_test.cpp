// The monitor as vlx_app runs it, on the fixed settings path, in the sandbox, against a
// real X server: the tone and the double click from the stand-in driver's
// default path, the record the main thread reads at exit, and the end of
// the process when there is no display.
#include "testsupport.h"

#include "x_observers.h"

#include <signal.h>

using namespace vlxtest;

namespace {

std::string host()
{
    return std::string(VLX_TESTS_DIR) + "/vlx_monitor_host";
}

TEST(MainThread, FollowsTheFixedPathFromAbsentToTouched)
{
    ASSERT_FALSE(file_exists(SETTING_FILE));
    BellWatcher bells;
    PointerRecorder rec;
    ASSERT_TRUE(bells.ok() && rec.ok());
    Process app({host()});
    ASSERT_TRUE(wait_until([&] { return app.out() == "monitoring\n"; })) << app.out() << app.err();

    // the file appears only now, written by the driver's default path
    ASSERT_TRUE(touchsim(
        "", {"set", "Sound", "1", "set", "Sound_Tone", "808", "set", "Sound_Duration", "90", "tap", "70", "70"}));
    auto bell = bells.next();
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 808);
    EXPECT_EQ(bell->duration, 90);

    ASSERT_TRUE(touchsim("", {"set", "Sound", "0", "doubletap", "120", "130", "3"}));
    ASSERT_TRUE(rec.wait_buttons(4)) << describe(rec.buttons());
    EXPECT_EQ(rec.buttons(), (std::vector<PointerEvent>{{ButtonPress, 3, 120, 130},
                                                        {ButtonRelease, 3, 120, 130},
                                                        {ButtonPress, 3, 120, 130},
                                                        {ButtonRelease, 3, 120, 130}}))
        << describe(rec.buttons());

    // what the monitor loaded last is what the main thread reads at exit
    ASSERT_TRUE(
        touchsim("", {"set", "Hide_Pointer", "1", "set", "Sound", "1", "set", "Sound_Tone", "809", "tap", "80", "80"}));
    bell = bells.next();
    ASSERT_TRUE(bell);
    EXPECT_EQ(bell->pitch, 809);
    EXPECT_TRUE(app.running());
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait_exit(), 0);
    EXPECT_EQ(app.out(), "monitoring\nHide_Pointer 1\n");
}

TEST(MainThread, NoDisplayEndsTheProcessWithStatusOne)
{
    Process app({host()}, {"DISPLAY=:4097"});
    EXPECT_EQ(app.wait_exit(10000), 1);
    EXPECT_EQ(app.out(), "Failure connecting to X Server");
}

}  // namespace
