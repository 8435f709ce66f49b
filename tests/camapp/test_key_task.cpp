// The key task's threads and timers on the virtual clock, against the
// board's GPIO (the autofocus key on GPIO 198, the LED mode lines), storage
// and the shell: the autofocus key's single, double and long presses, the
// automatic power-off and its activity, the recording guard, the ISP
// overflow watchdog, the ageing test and the stop that joins the threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "board_journal.h"
#include "gpio_model.h"
#include "loop_standins.h"
#include "port_clock.h"
#include "sim.h"
#include "storage_model.h"
#include "support/camera_records.h"
#include "support/stdout_of.h"
#include "vx_fifo.h"
#include "vx_gpio.h"
#include "vx_gui_code.h"
#include "vx_key_scan.h"
#include "vx_key_task.h"
#include "vx_main.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_timer.h"

namespace {

using vxboard::StorageModel;

constexpr int kAfKey = VX_AF_KEY_GPIO;

struct KeyTaskTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::GpioModel gpio;
    StorageModel media;
    std::unique_ptr<vxboard::BoardJournal> journal;
    int peer_w = -1, peer_r = -1;  // the front-end's ends of the pipes
    bool started = false;

    void SetUp() override {
        vxtest::camera_records(1920, 1080);
        for (sem_t& sem : g_stConfig.astSem) sem_init(&sem, 0, 1);
        g_stConfig.s32KeyFd = -1;
        g_stSystemData.stSysData[VX_DATA_CURRENT].bMicSwitch = 1;  // no USB audio
        ASSERT_EQ(VX_Gpio_Init(), 0);
        journal = std::make_unique<vxboard::BoardJournal>(gpio);
        gpio.set_input(kAfKey, 1);
        gpio.set_input(358, 1);
        vxtest::lens.ready = 1;
        vxtest::lens.zoom = 0;
        vxtest::lens.take();
        ASSERT_EQ(Vx_Pipe_Make(MINIGUI_READ), 0);
        ASSERT_EQ(Vx_Pipe_Make(MINIGUI_WRITE), 0);
        peer_w = ::open(vxsim::host_path(MINIGUI_WRITE).c_str(), OPEN_MODE);
        peer_r = ::open(vxsim::host_path(MINIGUI_READ).c_str(), OPEN_MODE);
        ASSERT_GE(peer_w, 0);
        ASSERT_GE(peer_r, 0);
        InitTimerMan(getSysTick());
        vx_key_scan_reset();
    }
    void TearDown() override {
        stop();
        for (int fd : {peer_w, peer_r}) ::close(fd);
        journal.reset();
        VX_Gpio_Exit();
        EXPECT_EQ(clock.grace_timeouts(), 0);
    }
    void start() {
        vxtest::stdout_of([] { Vx_KeyPressTsk_Create(); });
        started = true;
        ASSERT_TRUE(vxsim::clock_wait_sleepers(3));
    }
    // The stop sequence's step.
    void stop() {
        if (!started) return;
        started = false;
        vxsim::run_stepping([] { Vx_KeyPressTsk_Destroy(); });
    }
    // Board time moves on; the threads do what falls due.
    static void wait_ms(int64_t ms) {
        vxtest::stdout_of([ms] { vxsim::clock_advance_until([] { return false; }, ms * 1000000, 1000000); });
    }
    static void wait_s(int64_t s) {
        vxtest::stdout_of([s] { vxsim::clock_advance_ns(s * 1000000000); });
    }
    // The main loop for ms passes (1 ms each): time moves only while the
    // loop sleeps, however long the key task's threads sleep.
    static void run_ms(int ms) {
        vxtest::stdout_of([ms] {
            vxsim::run_on_clock([ms] {
                for (int i = 0; i < ms; ++i) {
                    port_usleep(1000);
                    vx_main_pass();
                }
            });
        });
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        VX_MSG_READER_S reader;
        Vx_MsgReader_Reset(&reader);
        Vx_MsgReader_Read(
            &reader, peer_r,
            [](VX_INT32 code, const cJSON*, VX_VOID* arg) { static_cast<std::vector<int>*>(arg)->push_back(code); },
            &out);
        return out;
    }
    static bool has(const std::vector<int>& v, int code) { return std::find(v.begin(), v.end(), code) != v.end(); }
    static int af_triggers() {
        const auto calls = vxtest::lens.take();
        return int(std::count(calls.begin(), calls.end(), "setOnePushAfTrig"));
    }
    int led_mode() const { return gpio.level(267) | gpio.level(269) << 1 | gpio.level(272) << 2; }
    static VX_OSD_DATA_S& osd() { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }
};

// ---- the autofocus key ----

struct AfRow {
    const char* name;
    std::vector<int> timeline;  // ms down, ms up, ms down, ...
    bool double_af;
    VX_UINT8 mode;
    bool view_open;
    int af;      // one-push AF triggers (each with FOCUS)
    int freeze;  // freeze state after
};

TEST_F(KeyTaskTest, AfKeyGivesOnePushAfOnASinglePressAndFreezeOnADoubleOne) {
    const AfRow rows[] = {
        {"single 0.5 s", {500}, true, VX_MODE_CAMERA, false, 1, 0},
        {"single, double AF off", {200}, false, VX_MODE_CAMERA, false, 1, 0},
        {"double", {100, 60, 100}, true, VX_MODE_CAMERA, false, 0, 1},
        {"triple toggles again", {100, 60, 60, 60, 60}, true, VX_MODE_CAMERA, false, 0, 0},
        {"double in recording", {100, 60, 100}, true, VX_MODE_RECORD, false, 0, 1},
        {"double, double AF off", {100, 60, 100}, false, VX_MODE_CAMERA, false, 0, 0},
        {"long 1.5 s", {1500}, true, VX_MODE_CAMERA, false, 0, 0},
        {"single in the playback view", {300}, true, VX_MODE_PLAYBACK, true, 0, 0},
        {"double in the playback view", {100, 60, 100}, true, VX_MODE_PLAYBACK, true, 0, 0},
    };
    g_stSystemState.u8Power = 1;
    Vx_State_SetStreamState(VX_STREAM_VO);
    start();
    for (const AfRow& r : rows) {
        SCOPED_TRACE(r.name);
        osd().bDoubleAF = r.double_af;
        Vx_State_SetMode(r.mode);
        g_stSystemState.u8PlayerFlag = r.view_open ? VX_PLAYER_VIEW_OPEN : 0;
        g_stSystemState.bFreeze = 0;
        g_stSystemState.s32IdleTime = 55;
        af_triggers();
        codes();
        int level = 0;
        for (int ms : r.timeline) {
            gpio.set_input(kAfKey, level);
            wait_ms(ms);
            level ^= 1;
        }
        gpio.set_input(kAfKey, 1);
        wait_ms(150);  // within the second press's window: nothing yet
        EXPECT_EQ(af_triggers(), 0);
        wait_ms(150);
        EXPECT_EQ(af_triggers(), r.af);
        const std::vector<int> sent = codes();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), FOCUS), r.af);
        EXPECT_EQ(g_stSystemState.bFreeze, r.freeze);
        EXPECT_EQ(g_stSystemState.s32IdleTime, r.af || r.freeze || r.timeline.size() > 3 ? 0 : 55);
    }
}

TEST_F(KeyTaskTest, AfKeySendsFocusAfterTheWindow) {
    g_stSystemState.u8Power = 1;
    Vx_State_SetStreamState(VX_STREAM_VO);
    start();
    gpio.set_input(kAfKey, 0);
    wait_ms(500);
    gpio.set_input(kAfKey, 1);
    wait_ms(190);
    EXPECT_FALSE(has(codes(), FOCUS));
    wait_ms(40);
    EXPECT_TRUE(has(codes(), FOCUS));
}

// In standby the key's thread sleeps; the power key wakes it, so a press
// right after power-on counts.
TEST_F(KeyTaskTest, AfKeyCountsRightAfterThePowerComesOn) {
    g_stSystemState.u8Power = 0;
    Vx_State_SetStreamState(VX_STREAM_VO);
    start();
    wait_ms(50);
    g_stSystemState.u8Power = 1;
    Vx_KeyPressTsk_PowerChanged();
    gpio.set_input(kAfKey, 0);
    wait_ms(100);
    gpio.set_input(kAfKey, 1);
    wait_ms(300);
    EXPECT_EQ(af_triggers(), 1);
    EXPECT_TRUE(has(codes(), FOCUS));
}

// ---- automatic power-off ----

TEST_F(KeyTaskTest, PowerOffAfterTheIdleTimeAndAKeyStartsTheCountAgain) {
    osd().s8PowerOff = 1;  // 1800 s
    g_stSystemState.u8Power = 1;
    Vx_State_SetStreamState(VX_STREAM_VO);
    start();
    vxsim::run_stepping([] { vx_fifo_destroy(); });  // the front-end's reader is not needed here
    wait_s(1000);
    gpio.set_input(kAfKey, 0);  // the autofocus key: activity
    wait_ms(300);
    gpio.set_input(kAfKey, 1);
    wait_ms(300);
    ASSERT_LE(g_stSystemState.s32IdleTime, 1);
    wait_s(1798);
    EXPECT_EQ(g_stSystemState.u8Power, 1);
    wait_s(3);
    EXPECT_EQ(g_stSystemState.u8Power, 0);
    EXPECT_EQ(g_stSystemState.s32IdleTime, 0);
}

TEST_F(KeyTaskTest, ARecordingIsNeverPoweredOff) {
    osd().s8PowerOff = 1;
    g_stSystemState.u8Power = 1;
    media.insert(StorageModel::kSd, true);
    media.set_space(StorageModel::kSd, 8000000, 1000000);
    strcpy(reinterpret_cast<char*>(g_stConfig.as8RecRootPath), "/mnt/mmc/DCIM_Video");
    Vx_State_SetMode(VX_MODE_RECORD);
    g_stConfig.s32RecStatus = 1;
    start();
    vxsim::run_stepping([] { vx_fifo_destroy(); });
    wait_s(4000);
    EXPECT_EQ(g_stSystemState.u8Power, 1);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_RECORD);
    EXPECT_FALSE(has(codes(), INDICATOROVER));
    // Once the recording ends the count starts from 0.
    Vx_State_SetMode(VX_MODE_CAMERA);
    g_stConfig.s32RecStatus = 0;
    wait_s(1790);
    EXPECT_EQ(g_stSystemState.u8Power, 1);
    wait_s(30);
    EXPECT_EQ(g_stSystemState.u8Power, 0);
}

TEST_F(KeyTaskTest, FrontEndCommandsCountAsActivity) {
    osd().s8PowerOff = 1;
    g_stSystemState.u8Power = 1;
    start();
    wait_s(100);
    ASSERT_GE(g_stSystemState.s32IdleTime, 99);
    const std::string text = "{\n\t\"cmdType\":\t" + std::to_string(MENUOVER) + "\n}";
    ASSERT_EQ(::write(peer_w, text.data(), text.size()), ssize_t(text.size()));
    wait_ms(5);
    EXPECT_EQ(g_stSystemState.s32IdleTime, 0);
}

// ---- the recording guard ----

struct GuardRow {
    const char* name;
    const char* root;
    int64_t free_kb;   // on the card after the change
    bool card_pulled;  // storage information unreadable
    int rec_status;
    bool stopped;
};

TEST_F(KeyTaskTest, RecordingGuardStopsWithinTenSecondsWhenStorageRunsOut) {
    const GuardRow rows[] = {
        {"plenty", "/mnt/mmc/DCIM_Video", 60000, false, 1, false},
        {"51200 KiB left", "/mnt/mmc/DCIM_Video", 51200, false, 1, true},
        {"card unreadable", "/mnt/mmc/DCIM_Video", 60000, true, 1, true},
        {"recorder asks", "/mnt/mmc/DCIM_Video", 60000, false, 5, true},
        {"unknown folder", "/mnt/other/DCIM_Video", 100, false, 1, false},
    };
    g_stSystemState.u8Power = 1;
    start();
    for (const GuardRow& r : rows) {
        SCOPED_TRACE(r.name);
        media.insert(StorageModel::kSd, true);
        media.set_space(StorageModel::kSd, 8000000, 8000000 - 1000000);
        strcpy(reinterpret_cast<char*>(g_stConfig.as8RecRootPath), r.root);
        g_stConfig.s32RecStatus = 1;
        Vx_State_SetMode(VX_MODE_RECORD);
        wait_s(11);  // a guard pass with room
        codes();
        ASSERT_EQ(Vx_State_GetMode(), VX_MODE_RECORD);
        media.set_space(StorageModel::kSd, 8000000, 8000000 - r.free_kb);
        if (r.card_pulled) media.remove(StorageModel::kSd);
        g_stConfig.s32RecStatus = r.rec_status;
        wait_s(10);
        EXPECT_EQ(Vx_State_GetMode(), r.stopped ? VX_MODE_CAMERA : VX_MODE_RECORD);
        EXPECT_EQ(has(codes(), INDICATOROVER), r.stopped);
        Vx_State_SetMode(VX_MODE_CAMERA);
        wait_s(11);  // out of the guard's sleep
    }
}

// ---- the ISP overflow watchdog ----

struct WatchdogRow {
    const char* name;
    const char* flag;  // nullptr: no flag file
    int power_off;
    int reboots;
};

TEST_F(KeyTaskTest, IspOverflowFlagRebootsWithinASecondWhateverThePowerOff) {
    const WatchdogRow rows[] = {
        {"Y, power-off off", "Y\n", 0, 1},    {"Y, power-off 30 min", "Y\n", 1, 1}, {"N", "N\n", 0, 0},
        {"N, power-off 30 min", "N\n", 1, 0}, {"no flag file", nullptr, 0, 0},
    };
    g_stSystemState.u8Power = 1;
    start();
    for (const WatchdogRow& r : rows) {
        SCOPED_TRACE(r.name);
        osd().s8PowerOff = VX_INT8(r.power_off);
        g_stSystemState.s32IdleTime = 0;
        wait_s(2);
        const int before = journal->reboots();
        if (r.flag) vxsim::write_file(VX_ISP_FIFO_FLAG, r.flag);
        wait_ms(1000);  // one read of the flag
        EXPECT_EQ(journal->reboots() - before, r.reboots);
        vxsim::write_file(VX_ISP_FIFO_FLAG, "N\n");
    }
}

// ---- the ageing test ----

TEST_F(KeyTaskTest, AgeingLedModesByElapsedSecond) {
    const struct {
        int sec, mode;
    } rows[] = {{0, 0},   {1, 0},    {2, 1},    {3, 2},    {598, 1},   {599, 2},  {600, -1}, {601, 2},   {602, 4},
                {603, 1}, {1797, 1}, {1798, 2}, {1799, 4}, {1800, -1}, {1801, 7}, {1809, 7}, {1810, -1}, {3600, -1}};
    for (const auto& r : rows) EXPECT_EQ(vx_age_led_mode(r.sec), r.mode) << r.sec;
}

TEST_F(KeyTaskTest, AgeingTestDrivesTheLedsAndCyclesTheZoom) {
    vxsim::clock_set_realtime(1000000, 0);
    g_stSystemState.bAgeing = 1;
    start();
    g_stSystemState.bAgeing = 2;  // as the key scan leaves it with the lens ready
    std::vector<int> modes;       // in the middle of seconds 0 .. 7
    run_ms(500);
    for (int s = 0; s < 8; ++s) {
        modes.push_back(led_mode());
        run_ms(1000);
    }
    // Mode 0 in seconds 0 and 1, then 1 on even and 2 on odd seconds.
    EXPECT_EQ(modes, (std::vector<int>{0, 0, 1, 2, 1, 2, 1, 2}));
    // After second 5 the lens runs between the ends of the range.
    const auto calls = vxtest::lens.take();
    EXPECT_GT(std::count(calls.begin(), calls.end(), "setZoomTeleStd"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setZoomWideStd"), 0);
    vxtest::lens.zoom = 0x2000;
    run_ms(100);
    EXPECT_EQ(vxtest::lens.take(), std::vector<std::string>{});
    vxtest::lens.zoom = 0x4000;
    run_ms(20);
    EXPECT_GT(vxtest::lens.take().size(), 0u);
    // The later phases: 1, 2, 4 from second 601, 7 from 1801 to 1809, then
    // the LEDs are left alone.
    vxsim::clock_set_realtime(1000000 + 601, 0);
    std::vector<int> later;
    run_ms(500);
    for (int s = 0; s < 3; ++s) {
        later.push_back(led_mode());
        run_ms(1000);
    }
    EXPECT_EQ(later, (std::vector<int>{2, 4, 1}));
    vxsim::clock_set_realtime(1000000 + 1801, 0);
    run_ms(500);
    EXPECT_EQ(led_mode(), 7);
    vxsim::clock_set_realtime(1000000 + 1810, 0);
    Vx_Led_Mode(3);
    run_ms(2000);
    EXPECT_EQ(led_mode(), 3);
}

// ---- the stop ----

TEST_F(KeyTaskTest, StopJoinsTheThreadsAtOnceEvenInTheGuardsLongSleep) {
    g_stSystemState.u8Power = 1;
    strcpy(reinterpret_cast<char*>(g_stConfig.as8RecRootPath), "/mnt/other/DCIM_Video");
    Vx_State_SetMode(VX_MODE_RECORD);
    g_stConfig.s32RecStatus = 1;
    start();
    vxsim::run_stepping([] { vx_fifo_destroy(); });
    wait_s(1);  // inside the guard's 10 s sleep
    // With the two threads asleep and no time moving, the stop still ends.
    started = false;
    EXPECT_EQ(vxsim::run_stepping([] { Vx_KeyPressTsk_Destroy(); }, 1000000, 2), 0);
    EXPECT_EQ(fd_w.load(), -1);  // the front-end's link closed too
}

}  // namespace
