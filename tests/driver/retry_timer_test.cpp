// The retry's own deadline: a try is due a period after the want began and
// after each try, however often the loop turns in between.
#include "retry_timer.h"

#include <gtest/gtest.h>

namespace {

TEST(RetryTimer, ATryIsDueEachPeriodHoweverOftenTheLoopTurns)
{
    RetryTimer t(1000);
    EXPECT_EQ(t.timeout_ms(0), -1);
    EXPECT_FALSE(t.due(true, 0));
    EXPECT_EQ(t.timeout_ms(0), 1000);
    // woken every 300 ms by something else: the tries still come
    int tries = 0;
    for (int64_t now = 300; now <= 3000; now += 300) {
        tries += t.due(true, now);
        EXPECT_GE(t.timeout_ms(now), 0);
        EXPECT_LE(t.timeout_ms(now), 1000);
    }
    EXPECT_EQ(tries, 2) << "at 1200 and at 2400";
    EXPECT_EQ(t.timeout_ms(3000), 400);
}

TEST(RetryTimer, StopsWhenNotWantedAndStartsAfreshAfter)
{
    RetryTimer t(1000);
    EXPECT_FALSE(t.due(true, 0));
    EXPECT_FALSE(t.due(false, 5000));
    EXPECT_EQ(t.timeout_ms(5000), -1);
    EXPECT_FALSE(t.due(true, 6000)) << "a period after the want began anew";
    EXPECT_FALSE(t.due(true, 6999));
    EXPECT_TRUE(t.due(true, 7000));
    EXPECT_EQ(t.timeout_ms(7000), 1000);
    EXPECT_EQ(t.timeout_ms(9000), 0) << "overdue: no sleep";
}

TEST(RetryTimer, TheEarlierTimeOut)
{
    const int cases[][3] = {{-1, -1, -1}, {-1, 5, 5}, {5, -1, 5}, {3, 5, 3}, {0, 5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(earlier_timeout(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

}  // namespace
