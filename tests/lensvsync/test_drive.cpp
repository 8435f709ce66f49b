// Frame sync, motor thread and drive pass, start-up timer, load and unload.
#include "lensvsync_fixture.h"

namespace lvtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The two dividers multiply: 60 Hz video and 15 fps control each halve the rate, so with both set
// only syncs 4 and 8 get through. The clock is not advanced, so the start-up timer adds no
// wake-ups.
TEST_F(LensVsyncLoaded, DividersLetOneSyncInOneTwoOrFourWakeTheThread) {
    struct Case {
        uint8_t video_60hz;
        uint8_t control_15fps;
        std::vector<int> waking;  // which of eight syncs wake the motor thread
    };
    const Case cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6, 7, 8}},
        {1, 0, {2, 4, 6, 8}},
        {0, 1, {2, 4, 6, 8}},
        {1, 1, {4, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "60Hz " << int(c.video_60hz) << " 15fps " << int(c.control_15fps));
        // The fresh load brings back the 30 fps rate. Case four relies on it: case three leaves 15
        // fps on, yet the tick() below must wake the thread at the first sync.
        ASSERT_EQ(vxkernel::module_unload(), 0);
        load();
        if (c.control_15fps) {  // the rate takes effect on a pass with an empty ring
            ASSERT_EQ(send(VX_MOTOR_LENS_CTRL_FREQ_SET, VX_LENS_CTRL_FREQ_SET_S{1}).rc, 0);
            // The sync that applies the new rate still runs under the old divider, so one is
            // enough. The 60 Hz setting comes after this for the same reason.
            ASSERT_EQ(tick(), 1);
        }
        ASSERT_EQ(send(VX_MOTOR_VSYNC_FREQ_SET, VX_VSYNC_FREQ_SET_S{c.video_60hz}).rc, 0);
        clear_logs();
        std::vector<int> waking;
        for (int i = 1; i <= 8; ++i) {
            const int before = wakes();
            fire(1);  // another channel's syncs touch nothing
            fire(0);
            if (wakes() > before) waking.push_back(i);
        }
        EXPECT_EQ(waking, c.waking);
    }
}

TEST_F(LensVsyncLoaded, ThreadFinishingBeforeTheSyncReturnsDoesNotBlockLaterSyncs) {
    // The woken thread runs its whole pass at once, before the sync returns.
    vxkernel::set_wake_settles(true);
    ASSERT_EQ(queue(record()).rc, 0);
    for (int i = 0; i < 4; ++i) fire();
    // Only the first pass has a record to send; what counts is that each of the four syncs finds
    // the thread free again.
    EXPECT_EQ(wakes(), 4);
    EXPECT_EQ(count_logged("VD_PIN:0 ERROR"), 0);
}

TEST_F(LensVsyncLoaded, SyncWhileTheThreadIsBusyIsSkipped) {
    // The record gives the pass a chip transfer to stall on; with an empty ring it would send
    // none.
    ASSERT_EQ(queue(record()).rc, 0);
    chip->stall(true);
    // Fired directly, since fire() also waits for the board to settle, which cannot happen while
    // the pass is held. wait_stalled() makes sure the thread is inside the transfer before the
    // second sync arrives.
    vxkernel::isp_sync_fire(0);
    ASSERT_TRUE(chip->wait_stalled());

    vxkernel::isp_sync_fire(0);
    EXPECT_TRUE(logged("VD_PIN:0 ERROR!!!!!!!!---1\n", '3'));
    EXPECT_EQ(wakes(), 1);

    chip->stall(false);
    ASSERT_TRUE(vxkernel::settle());
    EXPECT_EQ(tick(), 1);  // the pass is over: the next sync wakes the thread
}

TEST_F(LensVsyncLoaded, FrameSyncSourcesRunOnTheVirtualClock) {
    // The request only asks for the deletion; the timer goes on the next pass that finds the ring
    // empty. It must be gone before the count, or its own 30 wake-ups a second would mix with
    // those of the syncs.
    ASSERT_EQ(request(VX_MOTOR_INIT_TIMER_DEL).rc, 0);
    ASSERT_EQ(tick(), 1);  // the start-up timer goes on this empty pass
    ASSERT_EQ(vxkernel::timers_pending(), 0);
    ASSERT_EQ(send(VX_MOTOR_VSYNC_FREQ_SET, VX_VSYNC_FREQ_SET_S{1}).rc, 0);
    clear_logs();

    vxkernel::isp_sync_run(0, 60);
    vxkernel::isp_sync_run(1, 30);
    vxsim::clock_advance_ms(1000);
    ASSERT_TRUE(vxkernel::settle());
    EXPECT_EQ(wakes(), 30);  // 60 syncs of channel 0, every second one
    EXPECT_EQ(count_logged("VD_PIN"), 0);
}

TEST_F(LensVsyncLoaded, PhotoInterrupterStopsOnlyTheGroupWhoseStateMatches) {
    struct Case {
        const char* name;
        int flag;  // 0 variator, 1 compensator, 2 third group
        uint8_t value;
        std::vector<Write> writes;
    };
    const std::vector<Write> all = {{0x24, 0x100}, {0x25, 0x101}, {0x09, 0x102},
                                    {0x0A, 0x103}, {0x29, 0x104}, {0x2A, 0x105}};
    // A match replaces the group's pair by one stop word: 0x11 equals pi[0], so 0x24 gets 0x400
    // and 0x25 is left out, five writes instead of six. The last three cases use a state held by
    // another group, which must not match: 0x33 is in pi[3], but the compensator is checked
    // against pi[0].
    const Case cases[] = {
        {"compensator", 1, 0x11, {{0x24, 0x400}, {0x09, 0x102}, {0x0A, 0x103}, {0x29, 0x104}, {0x2A, 0x105}}},
        {"variator", 0, 0x33, {{0x24, 0x100}, {0x25, 0x101}, {0x09, 0x400}, {0x29, 0x104}, {0x2A, 0x105}}},
        {"third group", 2, 0x22, {{0x24, 0x100}, {0x25, 0x101}, {0x09, 0x102}, {0x0A, 0x103}, {0x29, 0x400}}},
        {"compensator, other state", 1, 0x33, all},
        {"variator, other state", 0, 0x11, all},
        {"third group, other state", 2, 0x33, all},
    };
    // pi[0] compensator, pi[1] third group, pi[3] variator.
    ASSERT_EQ(send(VX_MOTOR_UPDATE_PI_STATE, VX_PI_STATE_S{{0x11, 0x22, 0x00, 0x33}}).rc, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VX_VSYNC_SPI_DATA_S rec = record(0x100);
        (&rec.vari_pi_detect_flg)[c.flag] = 1;
        (&rec.vari_pi_detect_value)[c.flag] = c.value;
        ASSERT_EQ(queue(rec).rc, 0);
        EXPECT_THAT(pass_writes(), ElementsAreArray(c.writes));
        pass_writes();  // the stop words
    }
}

TEST_F(LensVsyncLoaded, StopWordsGoOutOnceAfterTheLastRecord) {
    ASSERT_EQ(queue(record()).rc, 0);
    // Three passes: the record's six writes, then one 0x400 for each of the three groups, then
    // nothing until another record comes.
    EXPECT_EQ(pass_writes().size(), 6u);
    EXPECT_THAT(pass_writes(), ElementsAre(Write{0x24, 0x400}, Write{0x09, 0x400}, Write{0x29, 0x400}));
    EXPECT_THAT(pass_writes(), IsEmpty());
}

TEST_F(LensVsyncLoaded, NdFilterIsDrivenForAboutSixtySevenMillisecondsThenReleased) {
    struct Case {
        uint8_t nd;
        bool control_15fps;
        std::vector<std::vector<Write>> passes;
    };
    // At 30 passes a second the release comes two passes after the drive, 2 x 33.3 ms; at 15 it
    // comes after one, 66.7 ms. Setting 1 writes 5 and setting 0 writes 6, and both end on 7, the
    // value from the load. An empty list is a pass without writes.
    const Case cases[] = {
        {1, false, {{{0x2C, 5}}, {}, {{0x2C, 7}}, {}}},
        {0, false, {{{0x2C, 6}}, {}, {{0x2C, 7}}, {}}},
        {1, true, {{{0x2C, 5}}, {{0x2C, 7}}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ND " << int(c.nd) << (c.control_15fps ? " at 15" : " at 30"));
        ASSERT_EQ(send(VX_MOTOR_LENS_CTRL_FREQ_SET, VX_LENS_CTRL_FREQ_SET_S{uint8_t(c.control_15fps)}).rc, 0);
        tick();  // the rate in force
        // Cases one and three log the same line, so an old copy must not satisfy the check.
        vxkernel::printk_clear();
        ASSERT_EQ(send(VX_MOTOR_ND_SET, VX_ND_SET_S{c.nd}).rc, 0);
        EXPECT_TRUE(logged("VX_MOTOR_ND_SET [" + std::to_string(c.nd) + "]\r\n", 'd'));
        // pass_writes() advances by passes, not syncs, so the loop also holds at 15 fps, where
        // each pass takes two syncs.
        for (size_t i = 0; i < c.passes.size(); ++i) EXPECT_EQ(pass_writes(), c.passes[i]) << "pass " << i + 1;
    }
}

TEST_F(LensVsyncLoaded, ControlRateChangesOnlyOnAPassWithAnEmptyRing) {
    ASSERT_EQ(queue(record(0x100)).rc, 0);
    ASSERT_EQ(queue(record(0x200)).rc, 0);
    ASSERT_EQ(send(VX_MOTOR_LENS_CTRL_FREQ_SET, VX_LENS_CTRL_FREQ_SET_S{1}).rc, 0);
    EXPECT_TRUE(logged("VX_MOTOR_LENS_CTRL_FREQ_SET [1]\r\n", 'd'));

    // The rate request waits behind both records and the stop words as well, so only the fourth
    // pass applies it.
    EXPECT_EQ(pass_writes().front(), (Write{0x24, 0x100}));
    EXPECT_EQ(pass_writes().front(), (Write{0x24, 0x200}));
    EXPECT_EQ(pass_writes().front(), (Write{0x24, 0x400}));
    EXPECT_EQ(count_logged("fps change"), 0);
    EXPECT_THAT(pass_writes(), ElementsAre(Write{0x20, 0x1576}, Write{0x00, 0x1576}));
    EXPECT_TRUE(logged("lens ctrl 15fps change\n", 'd'));
    EXPECT_EQ(tick(), 2);  // the sync divider changed with it

    ASSERT_EQ(send(VX_MOTOR_LENS_CTRL_FREQ_SET, VX_LENS_CTRL_FREQ_SET_S{0}).rc, 0);
    EXPECT_THAT(pass_writes(), ElementsAre(Write{0x20, 0x1532}, Write{0x00, 0x1532}));
    EXPECT_TRUE(logged("lens ctrl 30fps change\n", 'd'));
    EXPECT_EQ(tick(), 1);
}

TEST_F(LensVsyncLoaded, StartUpTimerTicksEveryTenJiffiesUntilDeletedOnAnEmptyRing) {
    vxsim::clock_advance_ms(33);
    EXPECT_EQ(wakes(), 0);
    vxsim::clock_advance_ms(1);  // 10 jiffies at 300 per second: 33.3 ms
    EXPECT_EQ(wakes(), 1);
    // 33 + 1 + 966 ms make one second, in which the timer expires 30 times, the last at its very
    // end.
    vxsim::clock_advance_ms(966);
    EXPECT_EQ(wakes(), 30);

    ASSERT_EQ(queue(record(0x100)).rc, 0);
    ASSERT_EQ(queue(record(0x200)).rc, 0);
    ASSERT_EQ(request(VX_MOTOR_INIT_TIMER_DEL).rc, 0);
    chip->clear_log();
    // The next expiries fall 33.3 and 66.7 ms after the full second. The first, within these 34
    // ms, sends record 0x100 and leaves 0x200 waiting; the second, within 67 ms, sends that one
    // and lets the timer go.
    vxsim::clock_advance_ms(34);
    EXPECT_EQ(vxkernel::timers_pending(), 1);  // a record still waits
    vxsim::clock_advance_ms(33);
    EXPECT_EQ(vxkernel::timers_pending(), 0);  // the ring emptied on this pass
    EXPECT_EQ(count_logged("lens init timer delete\n"), 1);
    std::vector<uint16_t> comp;
    for (auto& w : chip->writes())
        if (w.reg == 0x24) comp.push_back(w.value);
    EXPECT_THAT(comp, ElementsAre(0x100, 0x200));

    const int before = wakes();
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(wakes(), before);
    EXPECT_EQ(tick(), 1);  // the frame sync alone drives it now
}

TEST_F(LensVsyncTest, LoadAndUnloadRunInOrderAndLeaveNothingRunning) {
    const std::vector<std::string> load_events = {
        "misc_register lensvsync",
        "gpio_request 224 Motor_VD",
        "gpio_request 266 Motor_RSTB",
        "spi_master 1",
        "spi_device spi1.0",
        "isp_sync_register",
        "kthread_create motor_vd_task",
        "kthread_start motor_vd_task",
        "timer_arm",
    };
    // The sync, the thread and the timer are gone before the pins and the SPI device are released,
    // because a pass uses both.
    const std::vector<std::string> unload_events = {
        "isp_sync_unregister", "kthread_stop motor_vd_task",
        "timer_del",           "gpio_free 224",
        "gpio_free 266",       "spi_put spi1.0",
        "spi_put spi1",        "misc_deregister lensvsync",
    };
    for (int round = 0; round < 2; ++round) {  // loads again after an unload
        SCOPED_TRACE(round);
        vxkernel::reset();
        load();
        EXPECT_EQ(vxkernel::events(), load_events);
        EXPECT_EQ(vxkernel::gpio_level(kMotorVd), 1);
        EXPECT_EQ(vxkernel::gpio_label(kMotorRstb), "Motor_RSTB");
        EXPECT_TRUE(vxkernel::isp_sync_registered());
        EXPECT_EQ(vxsim::read_file("/sys/module/lensvsync/parameters/lensvsync_sel"), "0\n");
        auto log = vxkernel::printk_log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_NE(log[log.size() - 2].text.find("lensvsync_init oK!\r\n"), std::string::npos);
        EXPECT_EQ(log.back().text, "[kova]lensvsync.ko   Ver.4\n");

        int fd = port_open("/dev/lensvsync", O_RDWR);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(vxkernel::module_unload(), -EBUSY);  // a device in use holds the module
        port_close(fd);

        ASSERT_EQ(vxkernel::module_unload(), 0);
        loaded = false;
        // The log still holds the load's events, so only its tail is compared, which also shows
        // that nothing follows the last entry.
        auto ev = vxkernel::events();
        ASSERT_GE(ev.size(), unload_events.size());
        EXPECT_EQ(std::vector<std::string>(ev.end() - long(unload_events.size()), ev.end()), unload_events);
        EXPECT_THAT(vxkernel::leftovers(), IsEmpty());
        EXPECT_FALSE(vxsim::exists("/sys/module/lensvsync"));
        EXPECT_LT(port_open("/dev/lensvsync", O_RDWR), 0);
        EXPECT_NE(vxkernel::printk_log().back().text.find("lensvsync_exit oK!\r\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace lvtest
