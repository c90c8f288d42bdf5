// X errors against a real X server: a guard drops the errors of its own
// connection only, whichever guard ends first, and an ignored connection
// drops its errors for as long as it is open; every other error reaches the
// handler that was in force, and that handler is back at the end.
#include "testsupport.h"

#include "stub_support.h"
#include "xerror.h"

#include <X11/Xlib.h>

#include <memory>
#include <thread>
#include <vector>

using namespace vlxtest;

namespace {

// A request that fails: mapping a window that is gone.
void fail_request(Display* dpy)
{
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(dpy, w);
    XMapWindow(dpy, w);
    XSync(dpy, False);
}

class XErrors : public testing::Test {
protected:
    void SetUp() override
    {
        // stands in for the toolkit's handler, which ends the program
        XSetErrorHandler(record_x_error);
        recorded_x_errors = 0;
        a = open_display();
        b = open_display();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override
    {
        for (Display* d : {a, b})
            if (d)
                XCloseDisplay(d);
        XSetErrorHandler(nullptr);
    }
    // The handler in force now is record_x_error (and stays so).
    static bool handler_is_ours() { return XSetErrorHandler(record_x_error) == &record_x_error; }

    Display* a = nullptr;
    Display* b = nullptr;
};

TEST_F(XErrors, AGuardDropsItsOwnConnectionsErrorsOnly)
{
    {
        XErrorGuard guard(a);
        fail_request(b);
        EXPECT_EQ(recorded_x_errors, 1) << "an error of another connection was swallowed";
        EXPECT_FALSE(guard.failed()) << "another connection's error counted as this guard's";
        fail_request(a);
        EXPECT_TRUE(guard.failed());
    }
    EXPECT_EQ(recorded_x_errors, 1);
    EXPECT_TRUE(handler_is_ours());
}

TEST_F(XErrors, GuardsThatEndOutOfOrderKeepDropping)
{
    // as when two threads' guards overlap: the first one made ends first
    auto first = std::make_unique<XErrorGuard>(a);
    auto second = std::make_unique<XErrorGuard>(b);
    first.reset();
    fail_request(b);
    EXPECT_EQ(recorded_x_errors, 0) << "the guard still alive let its error through";
    EXPECT_TRUE(second->failed());
    second.reset();
    EXPECT_TRUE(handler_is_ours()) << "the handler before the guards is not back";
    fail_request(a);
    EXPECT_EQ(recorded_x_errors, 1);
}

TEST_F(XErrors, AnIgnoredConnectionDropsItsErrorsUntilItStops)
{
    ignore_x_errors(a);
    fail_request(a);
    {
        XErrorGuard guard(b);  // guards come and go meanwhile
        fail_request(b);
    }
    fail_request(a);
    EXPECT_EQ(recorded_x_errors, 0);
    fail_request(b);
    EXPECT_EQ(recorded_x_errors, 1) << "an error of a connection not ignored was swallowed";
    stop_ignoring_x_errors(a);
    EXPECT_TRUE(handler_is_ours());
    fail_request(a);
    EXPECT_EQ(recorded_x_errors, 2);
}

TEST_F(XErrors, ThreadsWithGuardsOfTheirOwnLoseNoError)
{
    // Each thread, on a connection of its own, as the monitor beside the
    // toolkit: its guards catch its errors, whatever the others do.
    const int rounds = 200;
    std::vector<Display*> own;
    for (int t = 0; t < 4; ++t) {
        own.push_back(open_display());
        ASSERT_NE(own.back(), nullptr);
    }
    std::vector<int> missed(own.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < own.size(); ++t)
        threads.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                XErrorGuard guard(own[t]);
                fail_request(own[t]);
                if (!guard.failed())
                    ++missed[t];
            }
        });
    for (auto& th : threads)
        th.join();
    for (size_t t = 0; t < own.size(); ++t) {
        EXPECT_EQ(missed[t], 0) << "thread " << t;
        XCloseDisplay(own[t]);
    }
    EXPECT_EQ(recorded_x_errors, 0) << "errors under a guard reached the handler";
    EXPECT_TRUE(handler_is_ours());
}

}  // namespace
