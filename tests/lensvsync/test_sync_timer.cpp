// The kernel layer's frame-sync source and timers on the virtual clock.
#include <gtest/gtest.h>

#include <linux/jiffies.h>
#include <linux/timer.h>

#include <mutex>
#include <vector>

#include "sim.h"
#include "vx_isp_sync.h"
#include "vxkernel.h"

namespace {

std::mutex g_mu;
int g_syncs = 0;
std::vector<int> g_syncs_at_timer;  // the syncs delivered when each timer callback ran
timer_list g_timer;

void on_sync(int) {
    std::lock_guard<std::mutex> lk(g_mu);
    ++g_syncs;
}

void on_timer(unsigned long) {
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g_syncs_at_timer.push_back(g_syncs);
    }
    mod_timer(&g_timer, jiffies + 10);
}

// A timer re-armed every 10 jiffies (HZ 300) and syncs at 30 a second, both
// from a whole second: the k-th expiry falls on k/30 s rounded up to the
// nanosecond, the k-th sync on k/30 s rounded down, so every third pair falls
// on one instant. There the sync goes first, as the interrupt before the
// timer's softirq, whichever of the two threads the host runs first.
TEST(SyncAndTimer, ASyncDueWithATimerIsDeliveredFirst) {
    vxsim::VirtualClock clock;
    vxkernel::reset();
    ASSERT_EQ(vx_isp_sync_task_register(on_sync), 0);
    setup_timer(&g_timer, on_timer, 0);
    vxkernel::isp_sync_run(0, 30);
    mod_timer(&g_timer, jiffies + 10);
    ASSERT_TRUE(vxkernel::settle());
    vxsim::clock_advance_ms(1000);
    del_timer_sync(&g_timer);
    vxkernel::isp_sync_stop_all();
    vx_isp_sync_task_unregister();

    std::vector<int> expected;
    for (int k = 1; k <= 30; ++k) expected.push_back(k);
    EXPECT_EQ(g_syncs_at_timer, expected);
    EXPECT_EQ(clock.grace_timeouts(), 0);
}

}  // namespace
