// Software timer manager: count-down, firing order, tick wrap, misuse, and
// the millisecond tick on the board clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <functional>
#include <string>
#include <vector>

#include "sim.h"
#include "vx_timer.h"

namespace {

using vxtest::stdout_of;

std::vector<int> g_fired;  // parameters of the callbacks, in call order
void record(VX_UINT8 param) { g_fired.push_back(param); }

const char* const kErrLine = "err file:.*vx_timer\\.cpp,line\\([0-9]+\\)\n";

struct TimerTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override {
        InitTimerMan(1000);
        g_fired.clear();
    }
};

TEST_F(TimerTest, CountsDownOverPassesAndFiresOnce) {
    VX_UINT8 id = CreateTimer(7, record);
    ASSERT_EQ(id, 0);
    StartTimer(id, 1, 10);
    EXPECT_EQ(TimerIsRun(id), 1);

    struct Step {
        VX_UINT32 tick;
        size_t fired;
        VX_UINT32 left;
    };
    const Step steps[] = {
        {1000, 0, 10},                // no time passed
        {1004, 0, 6},  {1004, 0, 6},  // the same tick again does nothing
        {1010, 1, 0},                 // 10 ms accumulated
        {1020, 1, 0},                 // one-shot
    };
    for (const auto& s : steps) {
        vx_TimerEntry(s.tick);
        EXPECT_EQ(g_fired.size(), s.fired) << s.tick;
        EXPECT_EQ(LeftTimer(id), s.left) << s.tick;
    }
    EXPECT_EQ(g_fired, std::vector<int>{7});
    EXPECT_EQ(TimerIsRun(id), 0);

    StartTimer(id, 1, 10);
    vx_TimerEntry(1045);  // 25 ms in one pass: still one call
    EXPECT_EQ(g_fired, (std::vector<int>{7, 7}));
}

// Slot 0 re-arms itself (periodic) and arms slot 2; slot 1 is a one-shot.
VX_UINT8 s_periodic, s_armed_by_callback;
bool s_arm_once;
void periodic(VX_UINT8 param) {
    StartTimer(s_periodic, 1, 5);
    g_fired.push_back(param);
    if (s_arm_once) {
        s_arm_once = false;
        StartTimer(s_armed_by_callback, 1, 4);
    }
}

TEST_F(TimerTest, ExpiriesRunInSlotOrderAndRearmCountsFromNextPass) {
    s_periodic = CreateTimer(0, periodic);
    VX_UINT8 oneShot = CreateTimer(1, record);
    s_armed_by_callback = CreateTimer(2, record);
    s_arm_once = true;
    StartTimer(s_periodic, 1, 5);
    StartTimer(oneShot, 1, 5);

    vx_TimerEntry(1005);
    // Slot 2 was armed for 4 during the pass and is counted down by its 5 ms too.
    EXPECT_EQ(g_fired, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(LeftTimer(s_periodic), 5u);  // re-armed, not yet counted down

    vx_TimerEntry(1009);
    EXPECT_EQ(g_fired.size(), 3u);
    vx_TimerEntry(1010);
    EXPECT_EQ(g_fired, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(TimerTest, ElapsedTimeCountsAcrossTheTickWrap) {
    InitTimerMan(0xFFFFFFFEu);
    VX_UINT8 a = CreateTimer(1, record);
    VX_UINT8 b = CreateTimer(2, record);
    StartTimer(a, 1, 3);
    StartTimer(b, 1, 4);
    vx_TimerEntry(1);
    EXPECT_EQ(g_fired, std::vector<int>{1});
    EXPECT_EQ(LeftTimer(b), 1u);
}

TEST_F(TimerTest, OutOfRangeIndexIsReportedAndChangesNothing) {
    for (int i = 0; i < VX_TIMER_MAX; ++i) ASSERT_EQ(CreateTimer(VX_UINT8(i), record), i);
    StartTimer(5, 1, 8);

    std::string out = stdout_of([] { EXPECT_EQ(CreateTimer(99, record), VX_TIMER_MAX); });
    EXPECT_THAT(out, testing::MatchesRegex(kErrLine));

    struct Op {
        const char* name;
        std::function<void(VX_UINT8)> fn;
    };
    const Op ops[] = {
        {"StartTimer", [](VX_UINT8 i) { StartTimer(i, 1, 1); }},
        {"StopTimer", [](VX_UINT8 i) { StopTimer(i); }},
        {"RemoveTimer", [](VX_UINT8 i) { RemoveTimer(i); }},
        {"LeftTimer", [](VX_UINT8 i) { EXPECT_EQ(LeftTimer(i), 0u); }},
        {"TimerIsRun", [](VX_UINT8 i) { EXPECT_EQ(TimerIsRun(i), 0); }},
    };
    for (const auto& op : ops) {
        for (VX_UINT8 idx : {VX_UINT8(VX_TIMER_MAX), VX_UINT8(255)}) {
            out = stdout_of([&] { op.fn(idx); });
            EXPECT_THAT(out, testing::MatchesRegex(kErrLine)) << op.name << " " << int(idx);
        }
    }

    // The table is as it was: full, slot 5 armed and firing with its own parameter.
    stdout_of([] { EXPECT_EQ(CreateTimer(0, record), VX_TIMER_MAX); });
    EXPECT_EQ(LeftTimer(5), 8u);
    vx_TimerEntry(1008);
    EXPECT_EQ(g_fired, std::vector<int>{5});
}

TEST_F(TimerTest, SlotWithoutCallbackStaysFreeAndNeverFires) {
    VX_UINT8 id = 0;
    std::string out = stdout_of([&] { id = CreateTimer(3, nullptr); });
    EXPECT_THAT(out, testing::MatchesRegex(kErrLine));
    EXPECT_EQ(id, 0);

    out = stdout_of([&] { StartTimer(id, 1, 5); });  // stored, reported
    EXPECT_THAT(out, testing::MatchesRegex(kErrLine));
    EXPECT_EQ(LeftTimer(id), 5u);
    EXPECT_EQ(TimerIsRun(id), 0);
    vx_TimerEntry(1010);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(LeftTimer(id), 5u);  // skipped, not counted down

    EXPECT_EQ(CreateTimer(4, record), id);  // the slot was still free
}

TEST_F(TimerTest, StopKeepsTheSlotAndRemoveFreesIt) {
    VX_UINT8 stopped = CreateTimer(1, record);
    VX_UINT8 removed = CreateTimer(2, record);
    StartTimer(stopped, 1, 5);
    StartTimer(removed, 1, 5);

    StopTimer(stopped);
    RemoveTimer(removed);
    EXPECT_EQ(TimerIsRun(stopped), 0);
    EXPECT_EQ(LeftTimer(stopped), 0u);
    EXPECT_EQ(TimerIsRun(removed), 0);
    EXPECT_EQ(LeftTimer(removed), 5u);  // remove leaves the count

    vx_TimerEntry(1010);
    EXPECT_TRUE(g_fired.empty());
    EXPECT_EQ(CreateTimer(3, record), removed);  // stopped slot stays allocated
    EXPECT_EQ(LeftTimer(removed), 0u);
}

// The tick's first call starts it at 0, once per process, so this is the one
// test that reads it.
TEST_F(TimerTest, SysTickFollowsTheMonotonicClockOnly) {
    vxsim::VirtualClock clock;
    EXPECT_EQ(getSysTick(), 0u);

    struct Step {
        int64_t advance_us;
        int64_t set_day_sec;
        VX_UINT32 tick;
    };
    const Step steps[] = {
        {2700, 0, 2}, {400, 0, 2},         // the 0.7 ms left over before is not carried
        {1000, 0, 3}, {0, 1000000, 3},     // time of day set back by decades
        {1000, 0, 4}, {0, 4000000000, 4},  // and far forward
        {1, 0, 4},
    };
    for (const auto& s : steps) {
        vxsim::clock_advance_ns(s.advance_us * 1000);
        if (s.set_day_sec) vxsim::clock_set_realtime(s.set_day_sec, 0);
        EXPECT_EQ(getSysTick(), s.tick) << s.advance_us << " " << s.set_day_sec;
    }

    // A timer on the tick neither fires nor stalls when the time of day jumps.
    InitTimerMan(getSysTick());
    VX_UINT8 id = CreateTimer(9, record);
    StartTimer(id, 1, 10);
    vxsim::clock_set_realtime(4100000000, 0);
    vx_TimerEntry(getSysTick());
    EXPECT_TRUE(g_fired.empty());
    vxsim::clock_set_realtime(1000, 0);
    vxsim::clock_advance_ms(10);
    vx_TimerEntry(getSysTick());
    EXPECT_EQ(g_fired, std::vector<int>{9});
}

}  // namespace
