// The library as camapp starts and stops it, on the lens board with frame
// syncs running and the clock virtual: the software vsync, the tick posting,
// the end of the lens start-up, the exposure lock and the AF feed.
#include <poll.h>
#include <unistd.h>

#include <dlfcn.h>

#include "lens_board.h"
#include "lens_task.h"
#include "sim_timer.h"

namespace {

class LensLibrary : public lvtest::LensVsyncLoaded {
protected:
    void SetUp() override {
        LensVsyncLoaded::SetUp();
        lens = std::make_unique<vxlens::LensMechanics>(chip);
        standin::clear();
        vxlens::store_clear_faults();
        vxkernel::isp_sync_run(0, 30);
        cam_task_set_entry(TSKID_LENS, nullptr);  // a stand-in serves the lens mailbox
    }
    void TearDown() override {
        if (running) stop();
        vxkernel::isp_sync_stop_all();
        lens.reset();
        cam_task_set_entry(TSKID_LENS, nullptr);
        LensVsyncLoaded::TearDown();
        EXPECT_EQ(vxsim::timers_live(), 0);
    }
    VX_INT32 start() {
        EXPECT_TRUE(vxkernel::settle());
        const int idle = vxsim::clock_sleepers();
        VX_INT32 r = 0;
        out += stdout_of([&] { r = kv_lens_init(); });
        running = true;
        lens_task = std::make_unique<StandIn>(MBXID_LENS, FLG_INIT_LENS);
        // Time moves only once the new threads wait on the clock: the vsync,
        // save and timer threads, the camera and driver tasks, the lens task's
        // stand-in, and the adjust-mode thread when it runs.
        EXPECT_TRUE(vxsim::clock_wait_sleepers(idle + (r == 0 ? 7 : 6)));
        return r;
    }
    VX_INT32 stop() {
        std::atomic<bool> done{false};
        VX_INT32 r = 0;
        out += stdout_of([&] {
            std::thread th([&] {
                r = kv_lens_exit();
                done = true;
            });
            while (!done) vxsim::clock_advance_ms(10);
            th.join();
        });
        running = false;
        lens_task.reset();
        return r;
    }
    // Ticks of the software vsync (34.3 ms each) on the virtual clock.
    void ticks(int n) {
        out += stdout_of([&] { vxsim::clock_advance_ns(int64_t(n) * 34333334); });
    }
    // Until the lens start-up can end: all tasks ready and the first ticks posted.
    void run_up() {
        ticks(8);
        ASSERT_EQ(g_flgptn_init.load() & FLG_INIT_ALL, FLG_INIT_ALL);
    }
    // Started, the lens ready, the plug-in giving these focus values.
    void ready_with(const uint32_t (&values)[5]) {
        standin::set_focus_values(values);
        start();
        run_up();
        set_flg(FLGID_LENS_STATE, LENS_ST_DZOOM_ON);
        ticks(3);
        ASSERT_EQ(get_lens_init_status(), 1);
    }
    int ticks_seen() {
        int n = 0;
        for (const Packet &p : lens_task->take()) n += p == kTick;
        return n;
    }
    std::unique_ptr<vxlens::LensMechanics> lens;
    std::unique_ptr<StandIn> lens_task;
    std::string out;
    bool running = false;
};

bool has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

TEST_F(LensLibrary, StartsTicksAndStopsWithNothingLeft) {
    EXPECT_EQ(start(), -1);  // no adjust-mode marker
    EXPECT_TRUE(has(out, "[kova]liblensctl.so   Ver.28\n"));
    EXPECT_TRUE(has(out, "[lensCmdTask] Failed. Not Adjust Mode File\n"));
    EXPECT_EQ(get_kv_lens_adjust_mode(), 0);
    EXPECT_EQ(vxsim::timers_live(), 1);
    run_up();
    lens_task->take();
    ticks(10);
    const int seen = ticks_seen();
    EXPECT_GE(seen, 9);  // one tick a period, a queued tick merging at most one
    EXPECT_LE(seen, 10);
    EXPECT_EQ(stop(), 0);
    for (const char *line : {"[kova]stop vsync notify.\n", "[kova] timer_delete success\n", "[kova]stop thread.\n",
                             "[kova] Destroy thread_vsync\n", "[kova] Destroy thread_save\n", "[kova]uitron uninit.\n"})
        EXPECT_TRUE(has(out, line)) << line;
    EXPECT_EQ(vxsim::timers_live(), 0);
    EXPECT_EQ(vxsim::dev_open_count("/dev/lensvsync"), 0);
    EXPECT_EQ(get_lens_init_status(), 0);
}

TEST_F(LensLibrary, SecondStartOnlyResetsItsState) {
    start();
    VsyncFreq_set_data = 1;
    out.clear();
    EXPECT_TRUE(has(stdout_of([] { EXPECT_GE(kv_lens_init(), 0); }), "[kova]Lens task already started.\n"));
    EXPECT_EQ(VsyncFreq_set_data.load(), 0);
    EXPECT_EQ(vxsim::timers_live(), 1);
}

TEST_F(LensLibrary, StartAfterAStopRunsAgain) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        start();
        run_up();
        set_flg(FLGID_LENS_STATE, LENS_ST_DZOOM_ON);
        ticks(3);
        EXPECT_EQ(get_lens_init_status(), 1);
        stop();
        EXPECT_EQ(vxsim::timers_live(), 0);
        EXPECT_EQ(vxsim::dev_open_count("/dev/lensvsync"), 0);
    }
}

// The start-up ends once the lens task's initialisation is over and the
// driver has cleared its "just ended" bit: one status change, one request.
TEST_F(LensLibrary, StartUpEndsOnceAfterTheInitialisation) {
    start();
    run_up();
    set_flg(FLGID_LENS_STATE, LENS_ST_INIT | LENS_ST_DZOOM_ON);
    ticks(3);
    EXPECT_EQ(get_lens_init_status(), 0);
    set_flg(FLGID_LENS_STATE, 0x03E00000);  // bits 21-25 do not count
    clr_flg(FLGID_LENS_STATE, ~(LENS_ST_INIT | LENS_ST_DZOOM_ON));
    ticks(3);
    EXPECT_EQ(get_lens_init_status(), 0);
    // Initialisation just ended: the driver clears bit 17 on its next tick.
    set_flg(FLGID_LENS_STATE, LENS_ST_INIT_DONE | LENS_ST_DZOOM_ON);
    ticks(4);
    EXPECT_EQ(get_lens_init_status(), 1);
    EXPECT_EQ(g_flgptn_lens_state.load() & LENS_ST_INIT_DONE, 0U);
    ticks(4);
    EXPECT_EQ(count_logged("lens init timer delete"), 1);
    EXPECT_EQ(standin::calls_of("Vx_Get_SystemStart").size(), 1U);
}

TEST_F(LensLibrary, ExposureLockAndAfFeedFollowTheLensState) {
    FV_CELL_S cells{};
    for (int i = 0; i < 64; ++i) cells.af_h_d2[i] = 65536;
    standin::set_cells(cells);
    standin::set_focus_values({160, 320, 480, 640, 800});
    start();
    run_up();
    set_flg(FLGID_LENS_STATE, LENS_ST_DZOOM_ON);
    ticks(3);
    ASSERT_EQ(get_lens_init_status(), 1);
    standin::clear();

    set_flg(FLGID_LENS_STATE, LENS_ST_ONE_PUSH);  // one-push AF without AF active: lock only
    ticks(3);
    EXPECT_EQ(standin::calls_of("Vx_AE_ExpLock"), std::vector<std::string>{"Vx_AE_ExpLock 1"});
    EXPECT_TRUE(standin::calls_of("af_stats_set").empty());

    set_flg(FLGID_LENS_STATE, LENS_ST_AF_ACTIVE);
    ticks(3);
    EXPECT_GE(standin::calls_of("af_stats_set").size(), 2U);
    const standin::Stats s = standin::last_stats();
    const std::vector<uint32_t> lo = {65536, 65536, 65536, 65536, 65536, 65536, 65536,
                                      65536, 65536, 65536, 30,    40,    50,    50};
    const std::vector<uint32_t> hi = {10, 10, 10, 10, 10, 20, 10, 10, 10, 10, 30, 40, 50, 50};
    EXPECT_EQ(s.lo, lo);
    EXPECT_EQ(s.hi, hi);
    EXPECT_EQ(s.lumi, std::vector<uint32_t>(14, 20000));

    standin::clear();
    clr_flg(FLGID_LENS_STATE, ~LENS_ST_ONE_PUSH);
    ticks(3);
    EXPECT_EQ(standin::calls_of("Vx_AE_ExpLock"), std::vector<std::string>{"Vx_AE_ExpLock 0"});

    // With the AF data log on: locked and fed on every tick, whatever the state.
    standin::clear();
    set_af_data_log_on(1);
    ticks(3);
    set_af_data_log_on(0);
    EXPECT_EQ(standin::calls_of("Vx_AE_ExpLock"), std::vector<std::string>{"Vx_AE_ExpLock 1"});
    EXPECT_GE(standin::calls_of("af_stats_set").size(), 2U);
    EXPECT_TRUE(has(out, "[kova] AF_data/16 [loENT loPRI hiENT hiPRI A B C] : 65536 65536 10 20 30 40 50\r\n"));
}

// Automatic focus mode decides on every tick, idle watching for the picture
// to change: the feed runs on every tick then, without locking the exposure.
TEST_F(LensLibrary, AutomaticFocusModeIsFedOnEveryTick) {
    ready_with({160, 320, 480, 640, 800});
    struct Case {
        uint8_t focus_mode;
        bool fed;
    };
    for (const Case c : {Case{2, true}, Case{3, false}, Case{2, true}}) {
        SCOPED_TRACE(int(c.focus_mode));
        stCamInfo.u8FocusMode = c.focus_mode;  // as the lens task's notify mirrors it
        ticks(1);
        standin::clear();
        ticks(4);
        const size_t fed = standin::calls_of("af_stats_set").size();
        if (c.fed)
            EXPECT_GE(fed, 3U);
        else
            EXPECT_EQ(fed, 0U);
        EXPECT_TRUE(standin::calls_of("Vx_AE_ExpLock").empty());
    }
    stCamInfo.u8FocusMode = 0;
}

// A read of the focus values that fails hands nothing over: the lens task
// keeps the statistics of the last good frame.
TEST_F(LensLibrary, FailedReadFeedsNothing) {
    ready_with({160, 320, 480, 640, 800});
    set_flg(FLGID_LENS_STATE, LENS_ST_ONE_PUSH | LENS_ST_AF_ACTIVE);
    ticks(2);
    ASSERT_FALSE(standin::calls_of("af_stats_set").empty());
    const standin::Stats good = standin::last_stats();
    standin::clear();
    standin::fail_reads(1000);
    standin::set_focus_values({1600, 3200, 4800, 6400, 8000});
    ticks(4);
    EXPECT_TRUE(standin::calls_of("af_stats_set").empty());
    EXPECT_EQ(standin::last_stats().hi, good.hi);
    EXPECT_EQ(lens_af_stats().hi[0], good.hi[0]);
    standin::fail_reads(0);
    ticks(2);
    EXPECT_EQ(lens_af_stats().hi[0], 100U);  // 1600 / 16
    clr_flg(FLGID_LENS_STATE, ~(LENS_ST_ONE_PUSH | LENS_ST_AF_ACTIVE));
}

// The library's own copy, as the plug-in's read fails: 255 and the caller's
// values untouched; the caller reports it.
TEST(EdgeSum, FailedReadLeavesTheCallersValues) {
    void *lib = dlopen("liblensctl.so", RTLD_NOLOAD | RTLD_LAZY);
    ASSERT_NE(lib, nullptr);
    using EdgeSum = VX_INT32 (*)(VX_UINT8, VX_UINT32 *);
    const auto own = reinterpret_cast<EdgeSum>(dlsym(lib, "VX_AF_EdgeSum_Num"));
    dlclose(lib);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, &VX_AF_EdgeSum_Num);  // not the test's stand-in for camapp's copy
    standin::clear();
    standin::set_focus_values({1, 2, 3, 4, 5});
    VX_UINT32 buf[5] = {7, 7, 7, 7, 7};
    standin::fail_reads(1);
    std::string out = stdout_of([&] { EXPECT_EQ(own(5, buf), 255); });
    EXPECT_EQ(std::vector<VX_UINT32>(buf, buf + 5), std::vector<VX_UINT32>(5, 7));
    EXPECT_EQ(out, "");
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(own(6, buf), 255); }),
              "VX_AF_EdgeSum_Num : ERROR!  start_num > MAX_AF_WINDOW\r");
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(own(5, nullptr), 255); }), "VX_AF_EdgeSum_Num : ERROR!  NULL == AF_buffer\r");
    EXPECT_EQ(own(3, buf), 0);
    EXPECT_EQ(std::vector<VX_UINT32>(buf, buf + 5), (std::vector<VX_UINT32>{1, 2, 3, 7, 7}));
}

// A stopped ISP fails every tick's read: the first failure and the recovery
// are printed, the failures between only counted.
TEST(AfFeed, FailedReadsPrintTheirStartAndEndOnly) {
    standin::clear();
    standin::set_focus_values({16, 32, 48, 64, 80});
    const VX_UINT32 before = get_af_read_failures();
    standin::fail_reads(30);
    std::string out = stdout_of([] {
        for (int i = 0; i < 30; ++i) set_af_data();
    });
    EXPECT_EQ(out, "[kova] AF statistics read failed\n");
    EXPECT_EQ(get_af_read_failures() - before, 30U);
    EXPECT_TRUE(standin::calls_of("af_stats_set").empty());
    out = stdout_of([] {
        set_af_data();
        set_af_data();
    });
    EXPECT_EQ(out, "[kova] AF statistics read again after 30 failed reads\n");
    EXPECT_EQ(standin::calls_of("af_stats_set").size(), 2U);
    standin::fail_reads(1);
    EXPECT_EQ(stdout_of([] { set_af_data(); }), "[kova] AF statistics read failed\n");
    EXPECT_EQ(stdout_of([] { set_af_data(); }), "[kova] AF statistics read again after 1 failed reads\n");
}

// Whole frames cross from the vsync thread to the lens task: every snapshot
// the lens task takes holds the windows of one frame.
TEST(AfStatsHandOver, SnapshotsHoldOneFrame) {
    const VX_UINT32 zero[14] = {};
    af_stats_set(zero, zero, zero);
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        VX_UINT32 lo[14], hi[14], lumi[14];
        for (VX_UINT32 f = 1; f <= 20000; ++f) {
            for (int i = 0; i < 14; ++i) lo[i] = hi[i] = lumi[i] = f;
            af_stats_set(lo, hi, lumi);
        }
        done = true;
    });
    int torn = 0;
    do {  // at least once, however soon the feeder ends
        const LENS_AF_STATS_S s = lens_af_stats();
        for (int i = 0; i < 14; ++i) torn += s.lo[i] != s.lo[0] || s.hi[i] != s.lo[0] || s.lumi[i] != s.lo[0];
    } while (!done);
    feeder.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(lens_af_stats().hi[13], 20000U);
}

TEST_F(LensLibrary, ControlCycleChangesTheTickAndTellsTheTasks) {
    start();
    run_up();
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(lens_ctrl_freq_change(20), -1); }),
              "[kova]lens_ctrl_freq set param error!!!!!!!!!!\n");
    EXPECT_EQ(lens_ctrl_freq_change(15), 0);
    EXPECT_EQ(get_lens_ctrl_freq(), 15);
    ticks(2);
    lens_task->take();
    out += stdout_of([] { vxsim::clock_advance_ns(int64_t(10) * 67666667); });
    const int seen = ticks_seen();
    EXPECT_GE(seen, 9);
    EXPECT_LE(seen, 10);
    EXPECT_TRUE(logged("VX_MOTOR_LENS_CTRL_FREQ_SET [1]", 'd'));
    EXPECT_EQ(lens_ctrl_freq_change(30), 0);
    EXPECT_EQ(get_lens_ctrl_freq(), 30);
}

// The tick signal goes to the vsync thread only: a blocking wait of another
// thread of the process is never interrupted by it.
TEST_F(LensLibrary, TickSignalInterruptsNoOtherThread) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<int> rc{-2}, err{0};
    std::thread reader([&] {
        pollfd p = {fds[0], POLLIN, 0};
        const int r = ::poll(&p, 1, -1);
        err = errno;
        rc = r;
    });
    start();
    run_up();
    ticks(20);
    EXPECT_EQ(rc.load(), -2);  // still waiting
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    reader.join();
    EXPECT_EQ(rc.load(), 1) << "errno " << err.load();
    close(fds[0]);
    close(fds[1]);
}

// At its start the driver hands the stored data to the lens task, switches
// the ND filter out, and only then reports itself ready.
TEST_F(LensLibrary, DriverTellsTheLensTaskTheStoredDataBeforeItIsReady) {
    vxlens::store_set_zoom({0xAA, 0x01, 0x00, 0x40, 0x41, 0xAA});
    start();
    run_up();
    const Packets got = lens_task->take();
    ASSERT_GE(got.size(), 3U);
    EXPECT_EQ(Packet(got[0].begin(), got[0].begin() + 4), (Packet{0x81, 0x0A, 0x04, 0x94}));
    EXPECT_EQ(got[1], (Packet{0x81, 0x0A, 0x04, 0xFF}));  // the record's payload follows the code
    EXPECT_EQ(got[2], kTick);
    EXPECT_TRUE(logged("VX_MOTOR_ND_SET [0]", 'd'));
}

TEST_F(LensLibrary, AdjustModeStartsWithTheMarkerAndEndsWithTheLibrary) {
    ASSERT_TRUE(vxsim::write_file("/mnt/mmc/q40r_adj_mode", ""));
    EXPECT_EQ(start(), 0);
    EXPECT_TRUE(has(out, "[lensCmdTask] Create thread -- Q-40R Adjust Mode\n"));
    EXPECT_EQ(get_kv_lens_adjust_mode(), 1);
    EXPECT_EQ(lens_ctrl_freq_change(15), 0);  // the rate stays in adjust mode
    EXPECT_EQ(get_lens_ctrl_freq(), 30);
    stop();
    EXPECT_TRUE(has(out, "[lensCmdTask] Destroy thread\n"));
    EXPECT_EQ(get_kv_lens_adjust_mode(), 0);
}

TEST(AfSetUp, WindowsAndWeightsGoToThePlugIn) {
    vxsim::Sandbox sandbox;
    EXPECT_EQ(stdout_of([] { set_af_window(); }),
              "set_af_window : ------------\n ENT  : 0, 0, 7, 7\n PRI  : 2, 2, 5, 5\nTilt A: 1, 5, 2, 6\n"
              "Tilt B: 5, 5, 6, 6\nTilt C: 3, 0, 4, 1\n----------------------------\n");
    EXPECT_EQ(standin::last_windows(),
              (std::vector<uint16_t>{0, 0, 7, 7, 2, 2, 5, 5, 5, 1, 6, 2, 5, 5, 6, 6, 0, 3, 1, 4}));
    EXPECT_EQ(stdout_of([] { set_af_weight_all(); }), "set_af_weight:::::::::::\n");
    EXPECT_EQ(standin::last_weights(), std::vector<uint8_t>(64, 1));
    stdout_of([] { set_af_weight(); });
    const std::vector<uint8_t> w = standin::last_weights();
    EXPECT_EQ(w[0] + w[7] + w[56] + w[63], 4);
    EXPECT_EQ(w[9] + w[14] + w[49] + w[54], 8);
}

TEST(AfSetUp, TiltWindowIsCheckedThenAllFiveAreResent) {
    vxsim::Sandbox sandbox;
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(set_tilt_af_window(4, 0, 0, 1, 1), -1); }), "[kova] set tilt pos error\n");
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(set_tilt_af_window(1, 0, 0, 8, 1), -1); }), "[kova] set tilt param error\n");
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(set_tilt_af_window(1, -1, 0, 1, 1), -1); }), "[kova] set tilt param error\n");
    const std::string out = stdout_of([] { EXPECT_EQ(set_tilt_af_window(2, 1, 1, 2, 2), 0); });
    EXPECT_TRUE(has(out, "Tilt B: 1, 1, 2, 2\n"));
    EXPECT_EQ(standin::last_windows(),
              (std::vector<uint16_t>{0, 0, 7, 7, 2, 2, 5, 5, 5, 1, 6, 2, 1, 1, 2, 2, 0, 3, 1, 4}));
    stdout_of([] { set_tilt_af_window(2, 5, 5, 6, 6); });  // back as at load
}

std::atomic<bool> g_release_stuck{false};
VX_VOID *stuck_task(VX_VOID *) {
    while (!g_release_stuck) usleep(1000);
    return nullptr;
}

// A task that misses its join keeps running: what it uses stays, a start
// while it runs is refused, and a later stop, once it has ended, frees all.
TEST_F(LensLibrary, StopEndsEvenWhenATaskDoesNotAndKeepsWhatItUses) {
    g_release_stuck = false;
    cam_task_set_entry(TSKID_LENS, stuck_task);
    start();
    run_up();
    EXPECT_EQ(stop(), EBUSY);
    EXPECT_TRUE(has(out, "[kova]TSKID_LENS del_tsk Error\n"));
    EXPECT_TRUE(has(out, "[kova] Destroy thread_vsync\n"));
    EXPECT_TRUE(has(out, "[kova]uitron uninit put off: a thread of the library still runs.\n"));
    EXPECT_FALSE(has(out, "[kova]uitron uninit.\n"));
    const uint8_t tick[] = {0x81, 0x0A, 0x04, 0xF0, 0xFF};
    EXPECT_EQ(lens_msg_post(g_mbxid_lens, g_mpfid_lens, tick, sizeof tick), E_OK);  // its mailbox is still there
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(kv_lens_init(), -1); }),
              "[kova]liblensctl.so   Ver.28\n[kova]Lens task not started: a thread of the last run still runs.\n");
    g_release_stuck = true;
    out.clear();
    EXPECT_EQ(stop(), 0);  // joins it now, and frees what the run used
    EXPECT_TRUE(has(out, "[kova]uitron uninit.\n")) << out;
    drain(MBXID_LENS);  // the blocks the stuck task never took
}

}  // namespace
