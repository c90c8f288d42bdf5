// Corner slots claimed by several clients at the same moment, each on its
// own connection and thread, round after round: never two in one slot, and
// a slot is free again once its window is gone.
#include "testsupport.h"

#include "corner-slot.h"

#include <barrier>
#include <set>
#include <thread>

using namespace vlxtest;

namespace {

TEST(CornerSlot, ClientsClaimingTogetherGetSlotsOfTheirOwn)
{
    ASSERT_TRUE(XInitThreads());
    constexpr int CLIENTS = 6;
    constexpr int ROUNDS = 40;
    std::vector<Display*> dpys;
    for (int i = 0; i < CLIENTS; ++i) {
        dpys.push_back(XOpenDisplay(nullptr));
        ASSERT_NE(dpys.back(), nullptr);
    }
    int shared_rounds = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<Window> windows(CLIENTS);
        std::vector<int> slots(CLIENTS, -1);
        for (int i = 0; i < CLIENTS; ++i) {
            windows[i] = XCreateSimpleWindow(dpys[i], DefaultRootWindow(dpys[i]), 0, 0, 1, 1, 0, 0, 0);
            XSync(dpys[i], False);
        }
        std::barrier start(CLIENTS);
        std::vector<std::thread> threads;
        for (int i = 0; i < CLIENTS; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                slots[i] = claim_corner_slot(dpys[i], windows[i]);
            });
        for (auto& t : threads)
            t.join();
        std::set<int> distinct(slots.begin(), slots.end());
        shared_rounds += distinct.size() != slots.size();
        // the lowest slots, one each: a slot of a window that went is free
        EXPECT_EQ(distinct, (std::set<int>{0, 1, 2, 3, 4, 5})) << "round " << round;
        for (int i = 0; i < CLIENTS; ++i) {
            XDestroyWindow(dpys[i], windows[i]);
            XSync(dpys[i], False);
        }
    }
    EXPECT_EQ(shared_rounds, 0);
    for (Display* d : dpys)
        XCloseDisplay(d);
}

}  // namespace
