// The key-scan timer and the output monitor on the main loop's passes, on
// the virtual clock, against the board's GPIO, monitor, display driver,
// storage and media models: the output restart table, the hot-plug one-shot,
// the SD card pulled during playback, the zoom lever and bar, the infrared
// zoom burst and the repeat-play seek.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "edid_table.h"
#include "key_model.h"
#include "loop_standins.h"
#include "media_sim.h"
#include "mpi_sys.h"
#include "port_clock.h"
#include "port_dev.h"
#include "sim.h"
#include "storage_model.h"
#include "support/display_board.h"
#include "support/camera_records.h"
#include "support/mp4_fixture.h"
#include "support/stdout_of.h"
#include "vx_disp.h"
#include "vx_fifo.h"
#include "vx_gpio.h"
#include "vx_gui_code.h"
#include "vx_key_dispatch.h"
#include "vx_key_scan.h"
#include "vx_lt8612.h"
#include "vx_main.h"
#include "vx_mode_ctrl.h"
#include "vx_pipe_msg.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_timer.h"

namespace {

using vxboard::Edid;
using vxboard::StorageModel;

constexpr int kGpioVga = 358;
std::atomic<int> g_alarms{0};  // SIGALRMs taken
// The program's handler, then the count: a test that waits for the count
// finds the alarm already handed to the main loop.
void count_alarm(int sig) {
    sigroutine(sig);
    ++g_alarms;
}

struct KeyScanTest : ::testing::Test, vxtest::DisplayBoard {
    StorageModel media;
    vxmedia::G2dModel g2d;
    int peer[2] = {-1, -1};  // the front-end's end of the message pipe

    void SetUp() override {
        // The hot-plug one-shot's signal, handled as the program does.
        signal(SIGALRM, [](int sig) { sigroutine(sig); });
        vxmedia::reset();
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        vxtest::camera_records(1920, 1080);
        for (sem_t& sem : g_stConfig.astSem) sem_init(&sem, 0, 1);  // as the start-up leaves them
        g_stDecContext = VX_PLAYER_CONTEXT_S{};
        g_stDecContext.s32FileFd = -1;
        g_stDecContext.s32ClockChn = -1;
        g_stConfig.s32KeyFd = -1;
        g_stSystemState.s32IrUartFd = -1;
        g_stSystemState.s32IrInputFd = -1;
        g_stSystemData.stSysData[VX_DATA_CURRENT].bMicSwitch = 1;  // no USB audio
        ASSERT_EQ(VX_Gpio_Init(), 0);
        gpio.set_input(kGpioVga, 1);  // no VGA monitor
        vxsim::run_stepping([] { vx_disp_init(); });
        ASSERT_EQ(pipe2(peer, O_NONBLOCK), 0);
        fd_w = peer[1];
        InitTimerMan(getSysTick());
        vx_key_scan_reset();
        vx_key_scan_start();
        vxtest::lens.ready = 1;
        vxtest::lens.zoom = 0;
        vxtest::lens.take();
    }
    void TearDown() override {
        vx_key_scan_stop();
        vxsim::run_stepping([] {
            Vx_Decode_Stop(&g_stDecContext);
            Sdk_Video_StopVo(&g_stConfig);
            vxmedia::reset();
        });
        fd_w = -1;
        for (int fd : peer) close(fd);
        LT8612_exit();
        // The display path's frames are heavy for the models on a loaded
        // machine: an advance may wait out its grace while the display thread
        // works, which costs real time only. What is checked here is on the
        // board clock.
        VX_Gpio_Exit();
    }

    // The main loop for ms passes (1 ms each), on the board clock.
    static void run_ms(int ms) {
        vxsim::run_stepping([ms] {
            for (int i = 0; i < ms; ++i) {
                port_usleep(1000);
                vx_main_pass();
            }
        });
    }
    // The messages the front-end was sent since the last call: the code and,
    // for the play time, the position reported (else -1).
    std::vector<std::pair<int, int>> messages() const {
        std::vector<std::pair<int, int>> out;
        VX_MSG_READER_S reader;
        Vx_MsgReader_Reset(&reader);
        Vx_MsgReader_Read(
            &reader, peer[0],
            [](VX_INT32 code, const cJSON* m, VX_VOID* arg) {
                const cJSON* now = cJSON_GetObjectItemCaseSensitive(m, "NowTime");
                static_cast<std::vector<std::pair<int, int>>*>(arg)->emplace_back(code, now ? now->valueint : -1);
            },
            &out);
        return out;
    }
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const auto& m : messages()) out.push_back(m.first);
        return out;
    }
    static bool has(const std::vector<int>& v, int code) { return std::find(v.begin(), v.end(), code) != v.end(); }
    static int count(const std::vector<std::string>& v, const std::string& s) {
        return int(std::count(v.begin(), v.end(), s));
    }
    void powered_with_monitor(Edid edid) {
        monitor.set_edid(edid);
        monitor.plug();
        g_stSystemState.u8Power = 1;
    }
};

// ---- output restart ----

struct RestartRow {
    const char* name;
    Edid sink;
    int resolution;       // the setting's staged copy
    int angle;            // viewing angle 4:3
    int uvc_w, uvc_h;     // USB camera stream size; 0: not streaming
    bool vga;             // VGA monitor on GPIO 358
    std::vector<int> on;  // display modes switched on, in order
    int vo_w, vo_h;
    bool vo_started;
};

TEST_F(KeyScanTest, RestartSwitchesTheDisplayModeAndSizeOfTheTable) {
    const RestartRow rows[] = {
        {"sink 1080", Edid::FhdHdmi, 0, 0, 0, 0, false, {10}, 1920, 1080, true},
        {"sink 1080 4:3", Edid::FhdHdmi, 0, 1, 0, 0, false, {10}, 1920, 1440, true},
        {"sink 2160", Edid::UhdHdmi, 0, 0, 0, 0, false, {28}, 3840, 2160, true},
        {"sink 768", Edid::VgaPanel, 0, 0, 0, 0, false, {66}, 1024, 768, true},
        {"sink 1024 lines", Edid::DviPanel, 0, 0, 0, 0, false, {10}, 1920, 1080, true},
        {"sink 1024 lines 4:3", Edid::DviPanel, 0, 1, 0, 0, false, {66}, 1024, 768, true},
        {"forced 720", Edid::FhdHdmi, 1, 0, 0, 0, false, {5}, 1280, 720, true},
        {"forced 720 4:3", Edid::FhdHdmi, 1, 1, 0, 0, false, {5}, 1280, 960, true},
        {"forced 2160", Edid::FhdHdmi, 2, 0, 0, 0, false, {28}, 3840, 2160, true},
        {"forced 2160 4:3", Edid::FhdHdmi, 2, 1, 0, 0, false, {28}, 3840, 2880, true},
        {"forced 1080 on a 4K sink", Edid::UhdHdmi, 3, 0, 0, 0, false, {10}, 1920, 1080, true},
        {"forced 1080 4:3", Edid::UhdHdmi, 3, 1, 0, 0, false, {10}, 1920, 1440, true},
        {"forced 768", Edid::FhdHdmi, 4, 0, 0, 0, false, {66}, 1024, 768, true},
        {"streaming 480", Edid::FhdHdmi, 0, 0, 640, 480, false, {2}, 640, 480, true},
        {"streaming 480 4:3", Edid::FhdHdmi, 0, 1, 640, 480, false, {2}, 640, 480, true},
        {"streaming 2160", Edid::FhdHdmi, 0, 0, 3840, 2160, false, {28}, 3840, 2160, true},
        {"streaming 960", Edid::FhdHdmi, 0, 0, 1280, 960, false, {10, 5}, 1280, 960, true},
        {"streaming 3120", Edid::FhdHdmi, 0, 0, 4160, 3120, false, {10}, 4160, 3120, false},
        {"streaming 1536", Edid::FhdHdmi, 0, 0, 2048, 1536, false, {10}, 2048, 1536, false},
        {"VGA", Edid::UhdHdmi, 0, 0, 0, 0, true, {10}, 1920, 1080, true},
        {"VGA 4:3", Edid::UhdHdmi, 2, 1, 0, 0, true, {66}, 1024, 768, true},
        {"unreadable sink", Edid::BadChecksum, 0, 0, 0, 0, false, {}, 1920, 1080, false},
    };
    for (const RestartRow& r : rows) {
        SCOPED_TRACE(r.name);
        vxsim::run_stepping([] { Sdk_Video_StopVo(&g_stConfig); });
        monitor.unplug();
        g_stSystemState.u8Power = 0;
        gpio.set_input(kGpioVga, r.vga ? 0 : 1);
        run_ms(20);  // off, the VGA line seen: the next monitor restarts
        ASSERT_EQ(u8Flg.load(), 1);
        g_stConfig.s32VoWidth = g_stConfig.s32VoHeight = 0;
        g_stSystemState.stSetting.s8Resolution = VX_UINT8(r.resolution);
        g_stSystemState.stSetting.s8ViewingAngle = VX_UINT8(r.angle);
        g_stConfig.bUvcStreaming = r.uvc_w != 0;
        g_stConfig.s32UvcWidth = r.uvc_w;
        g_stConfig.s32UvcHeight = r.uvc_h;
        const size_t before = dbg.switches().size();
        powered_with_monitor(r.sink);
        run_ms(20);
        std::vector<int> on;
        const auto sw = dbg.switches();
        for (size_t i = before; i < sw.size(); ++i)
            if (sw[i].type != 0) on.push_back(sw[i].mode);
        EXPECT_EQ(on, r.on);
        EXPECT_EQ(g_stConfig.s32VoWidth, r.vo_w);
        EXPECT_EQ(g_stConfig.s32VoHeight, r.vo_h);
        EXPECT_EQ(g_stSystemState.bVoStart != 0, r.vo_started);
        EXPECT_EQ(u8Flg.load(), 0);  // acted on: no second restart
        run_ms(20);
        EXPECT_EQ(dbg.switches().size(), sw.size());
        gpio.set_input(kGpioVga, 1);
        run_ms(20);
        // A VGA unplug with the HDMI monitor on arms the 1.5 s hot-plug tip,
        // whose restart request must not land in the next row: the restarts
        // above take board time of their own, so wait it out here.
        if (r.vga) run_ms(1600);
    }
    g_stConfig.bUvcStreaming = 0;
}

// The output goes off with the monitor and comes back with the next one;
// the display mode also goes with a restart request.
TEST_F(KeyScanTest, MonitorUnplugStopsTheOutputAndARequestRestartsIt) {
    powered_with_monitor(Edid::FhdHdmi);
    run_ms(20);
    ASSERT_TRUE(g_stSystemState.bVoStart);
    g_stSystemState.bFreeze = 1;
    monitor.unplug();
    run_ms(20);
    EXPECT_FALSE(dbg.on());
    EXPECT_FALSE(g_stSystemState.bVoStart);
    EXPECT_EQ(g_stSystemState.bFreeze, 0);
    monitor.set_edid(Edid::VgaPanel);
    monitor.plug();
    run_ms(20);
    EXPECT_EQ(dbg.mode(), 66);
    g_stSystemState.stSetting.s8Resolution = 1;
    SetChangeHdmi();
    run_ms(20);
    EXPECT_EQ(dbg.mode(), 5);
    EXPECT_TRUE(g_stSystemState.bVoStart);
}

// ---- VGA hot-plug and the 1.5 s one-shot ----

TEST_F(KeyScanTest, TwoVgaUnplugsWithinTheTipGiveOneMaskWrite1500msAfterTheSecond) {
    signal(SIGALRM, count_alarm);
    gpio.set_input(kGpioVga, 0);  // a VGA monitor, and an HDMI sink; standby
    monitor.plug();
    run_ms(50);
    vxsim::shell_clear_log();
    auto now_ms = [] {
        struct timespec ts;
        port_clock_gettime(CLOCK_MONOTONIC, &ts);
        return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    gpio.set_input(kGpioVga, 1);  // unplugged
    run_ms(500);
    gpio.set_input(kGpioVga, 0);
    run_ms(500);
    gpio.set_input(kGpioVga, 1);  // unplugged again, 1 s after the first
    const int64_t second = now_ms();
    std::vector<int64_t> at;  // ms after the second unplug of each 0x1000 write
    while (now_ms() < second + 3000) {
        // The signal comes on a thread of its own: once the one-shot is due
        // (the unplug was seen within 10 ms), no time passes until it was taken.
        if (g_alarms == 0 && now_ms() >= second + 1510) vxsim::clock_hold_until([] { return g_alarms > 0; }, 2000);
        run_ms(1);
        for (const std::string& c : vxsim::shell_log())
            if (c.find("echo 0x1000 >") != std::string::npos) at.push_back(now_ms() - second);
        vxsim::shell_clear_log();
    }
    // The monitor's 10 ms tick sees the unplug; the tip is 1.5 s later; the
    // main loop's next pass writes the mask. A pass on a busy PC may take a
    // few board milliseconds more (the clock steps while the pass works),
    // far from the 0.5 s a tip counted from the first unplug would give.
    ASSERT_EQ(at.size(), 1u);
    EXPECT_EQ(g_alarms, 1);
    EXPECT_GE(at[0], 1500);
    EXPECT_LE(at[0], 1600);
    EXPECT_EQ(u8Flg.load(), 1);  // and an output restart requested
}

TEST_F(KeyScanTest, VgaPlugAndUnplugWriteTheMaskInOrder) {
    auto masks = [] {
        std::vector<std::string> out;
        for (const std::string& c : vxsim::shell_log())
            if (c.find("hpd_mask") != std::string::npos) out.push_back(c);
        vxsim::shell_clear_log();
        return out;
    };
    monitor.plug();  // in standby: the display path stays off
    run_ms(50);
    masks();
    gpio.set_input(kGpioVga, 0);
    run_ms(20);
    EXPECT_EQ(masks(), std::vector<std::string>{"echo 0x11 > /sys/class/hdmi/hdmi/attr/hpd_mask"});
    g_stSystemState.bFreeze = 1;
    gpio.set_input(kGpioVga, 1);
    run_ms(20);
    EXPECT_EQ(masks(), std::vector<std::string>{"echo 0x10 > /sys/class/hdmi/hdmi/attr/hpd_mask"});
    EXPECT_EQ(g_stSystemState.bFreeze, 0);
    // While the splitter reports a hot-plug of its own, the masks are its.
    g_stSystemState.b86101ToHpdState = 1;
    gpio.set_input(kGpioVga, 0);
    run_ms(20);
    EXPECT_EQ(masks(), std::vector<std::string>{});
}

// ---- storage presence ----

struct PullRow {
    const char* name;
    StorageModel::Medium played_from;  // kMediumCount: a still picture on the screen
    StorageModel::Medium pulled;
    int gone_code;
    bool back_to_thumbs;
};

TEST_F(KeyScanTest, AMediumPulledDuringPlaybackEndsOnlyWhatPlaysFromIt) {
    const PullRow rows[] = {
        {"SD video, SD pulled", StorageModel::kSd, StorageModel::kSd, MMC_DISCONNECT, true},
        {"USB video, SD pulled", StorageModel::kUsb, StorageModel::kSd, MMC_DISCONNECT, false},
        {"USB video, USB pulled", StorageModel::kUsb, StorageModel::kUsb, USB_DISCONNECT, true},
        {"still picture, SD pulled", StorageModel::kMediumCount, StorageModel::kSd, MMC_DISCONNECT, true},
    };
    g_stSystemState.u8Power = 1;
    for (const PullRow& r : rows) {
        SCOPED_TRACE(r.name);
        media.insert(StorageModel::kSd, true);
        media.insert(StorageModel::kUsb, true);
        run_ms(1100);
        Vx_State_SetMode(VX_MODE_PLAYBACK);
        if (r.played_from == StorageModel::kMediumCount) {
            g_stSystemState.u8PlayerFlag = VX_PLAYER_VIEW_OPEN | VX_PLAY_SCREEN_PHOTO;
        } else {
            const std::string dir = StorageModel::mount_point(r.played_from) + "/DCIM_Video";
            const std::string file = dir + "/MOV_0001.mp4";
            vxsim::make_dirs(dir);
            ASSERT_TRUE(vxtest::make_mp4(vxsim::host_path(file), vxtest::Mp4Clip{160, 90, 30, 300, 0, true, false}));
            snprintf(reinterpret_cast<char*>(g_stConfig.as8StoragePath), sizeof g_stConfig.as8StoragePath, "%s",
                     dir.c_str());
            vxsim::run_stepping([&] { ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, file.c_str()), 0); });
            g_stSystemState.u8PlayerFlag = VX_PLAYER_VIEW_OPEN | VX_PLAYER_PLAYING | VX_PLAY_SCREEN_VIDEO;
        }
        codes();
        media.remove(r.pulled);
        run_ms(1100);
        const std::vector<int> sent = codes();
        EXPECT_TRUE(has(sent, r.gone_code));
        EXPECT_EQ(has(sent, FILE_ERROR), r.back_to_thumbs);
        EXPECT_EQ(Vx_State_GetPlayScreen(),
                  r.back_to_thumbs
                      ? VX_PLAY_SCREEN_THUMB
                      : (r.played_from == StorageModel::kMediumCount ? VX_PLAY_SCREEN_PHOTO : VX_PLAY_SCREEN_VIDEO));
        if (r.played_from != StorageModel::kMediumCount) {
            EXPECT_EQ(Vx_State_TestPlayer(VX_PLAYER_PLAYING) != 0, !r.back_to_thumbs);
        }
        vxsim::run_stepping([] { Vx_Decode_Stop(&g_stDecContext); });
        g_stSystemState.u8PlayerFlag = 0;
        media.insert(r.pulled, true);
        run_ms(1100);
        EXPECT_TRUE(has(codes(), r.gone_code == MMC_DISCONNECT ? MMC_CONNECT : USB_CONNECT));
    }
}

// ---- zoom lever, zoom bar, infrared zoom burst ----

struct LeverRow {
    const char* name;
    bool view_open, frozen;
    VX_UINT8 stream, mode;
    std::vector<std::string> push;  // lens calls when the lever is pushed
    int zooming;
};

TEST_F(KeyScanTest, ZoomLeverStartsOnlyWithAPictureAndStopsOtherwise) {
    const LeverRow rows[] = {
        {"camera streaming", false, false, VX_STREAM_VO, VX_MODE_CAMERA, {"setZoomTeleStd"}, 1},
        {"wireless display", false, false, VX_STREAM_NONE, VX_MODE_MIRACAST, {"setZoomTeleStd"}, 1},
        {"no stream", false, false, VX_STREAM_NONE, VX_MODE_CAMERA, {}, 0},
        {"frozen", false, true, VX_STREAM_VO, VX_MODE_CAMERA, {"setZoomStop"}, 0},
        {"playback view", true, false, VX_STREAM_VO, VX_MODE_PLAYBACK, {"setZoomStop"}, 0},
    };
    g_stSystemState.u8Power = 1;
    for (const LeverRow& r : rows) {
        SCOPED_TRACE(r.name);
        Vx_State_SetStreamState(r.stream);
        Vx_State_SetMode(r.mode);
        g_stSystemState.u8PlayerFlag = r.view_open ? VX_PLAYER_VIEW_OPEN : 0;
        g_stSystemState.bFreeze = r.frozen;
        g_stSystemState.s32IdleTime = 77;
        vxtest::lens.take();
        gpio.set_input(199, 1);
        run_ms(20);
        std::vector<std::string> calls;
        for (const std::string& c : vxtest::lens.take())
            if (c.rfind("setZoom", 0) == 0) calls.push_back(c);
        EXPECT_EQ(calls, r.push);
        EXPECT_EQ(g_stSystemState.bZooming, r.zooming);
        EXPECT_EQ(g_stSystemState.s32IdleTime, r.push == std::vector<std::string>{"setZoomStop"} ? 0 : 77);
        gpio.set_input(199, 0);  // let go: the zoom stops
        run_ms(20);
        EXPECT_EQ(count(vxtest::lens.take(), "setZoomStop"), 1);
        EXPECT_EQ(g_stSystemState.bZooming, 0);
        EXPECT_EQ(g_stSystemState.s32IdleTime, 0);
    }
}

TEST_F(KeyScanTest, ZoomBarFollowsTheLensWhileZoomingOneMessagePerStep) {
    g_stSystemState.u8Power = 1;
    g_stSystemData.stOsdData[VX_DATA_CURRENT].bMenuMode = 1;  // the bar is shown
    Vx_State_SetStreamState(VX_STREAM_VO);
    gpio.set_input(200, 1);
    run_ms(20);
    ASSERT_EQ(g_stSystemState.bZooming, 1);
    codes();
    vxtest::lens.zoom = 0x2000;
    run_ms(100);
    EXPECT_EQ(codes(), std::vector<int>{ZOOM});  // once, not every tick
    vxtest::lens.zoom = 0x4000;
    run_ms(30);
    EXPECT_EQ(codes(), std::vector<int>{ZOOM});
    gpio.set_input(200, 0);
    run_ms(20);
    vxtest::lens.zoom = 0x1000;
    run_ms(30);
    EXPECT_EQ(codes(), std::vector<int>{});  // not zooming: the bar stands
}

TEST_F(KeyScanTest, InfraredZoomBurstEndsOnTheTwentiethTick) {
    g_stSystemState.u8Power = 1;
    run_ms(5);  // between two monitor ticks
    g_stSystemState.bZooming = 1;
    s_u8IrZoomFlg = 1;  // a release of key 19 or 20
    int stopped_at = -1;
    for (int ms = 1; ms <= 300 && stopped_at < 0; ++ms) {
        run_ms(1);
        if (count(vxtest::lens.take(), "setZoomStop")) stopped_at = ms;
    }
    EXPECT_GE(stopped_at, 191);
    EXPECT_LE(stopped_at, 200);
    EXPECT_EQ(g_stSystemState.bZooming, 0);
    EXPECT_EQ(s_u8IrZoomFlg.load(), 0);
}

// ---- playback time ----

TEST_F(KeyScanTest, RepeatPlaySeeksBackToTheStartAndReportsTheEndOnce) {
    vxsim::make_dirs("/mnt/UDISK/DCIM_Video");
    const char kClip[] = "/mnt/UDISK/DCIM_Video/MOV_0001.mp4";
    ASSERT_TRUE(vxtest::make_mp4(vxsim::host_path(kClip), vxtest::Mp4Clip{160, 90, 30, 60, 0, true, false}));
    g_stSystemState.u8Power = 1;
    Vx_State_SetMode(VX_MODE_PLAYBACK);
    Vx_State_SetOverlay(VX_OVERLAY_GUI);
    g_stConfig.bRepeatPlay = 1;
    vxsim::run_stepping([&] { ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kClip), 0); });
    g_stSystemState.u8PlayerFlag = VX_PLAYER_VIEW_OPEN | VX_PLAYER_PLAYING | VX_PLAY_SCREEN_VIDEO;
    const VX_INT32 total = g_stSystemState.s32TotalTime;
    ASSERT_EQ(total, 2000);
    std::vector<int> positions;  // of the play-time messages, in order
    for (int ms = 0; ms < 2500; ms += 10) {
        run_ms(10);
        for (const auto& m : messages())
            if (m.first == 666) positions.push_back(m.second);
    }
    EXPECT_EQ(std::count(positions.begin(), positions.end(), total), 1);
    ASSERT_GE(positions.size(), 2u);  // the position once a second besides
    EXPECT_EQ(g_stSystemState.s32SeekTime, 10);
    EXPECT_TRUE(Vx_State_TestPlayer(VX_PLAYER_PLAYING));
    EXPECT_LT(g_stSystemState.s32NowTime, 1500);  // playing from the start again
}

// ---- the main loop's sleep ----

std::atomic<int64_t> g_fired_ms{-1};

int64_t board_ms() {
    struct timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// With no key held the main loop sleeps until a timer is due or input comes
// instead of passing every millisecond: a timer still fires on its tick, a
// key pressed while it sleeps is read on the next tick, the tip's alarm is
// taken on the tick after it and a stop ends the sleep without board time.
TEST_F(KeyScanTest, TheSleepingMainLoopKeepsEveryTick) {
    signal(SIGALRM, count_alarm);
    vxboard::KeyModel keys;
    g_stConfig.s32KeyFd = Vx_TOOL_OpenInputDevice("vx_button");
    ASSERT_GE(g_stConfig.s32KeyFd, 0);
    constexpr uint16_t kNoKey = 200;  // a code no key handler takes
    const int64_t t0 = board_ms();
    const VX_UINT8 id = CreateTimer(0, [](VX_UINT8) { g_fired_ms = board_ms(); });
    StartTimer(id, 1, 25);
    // A tip's timer an earlier test left may stand asleep or not when counted
    // here: the tip below makes its own.
    delay_tip_release();
    int asleep = vxsim::clock_sleepers() + 1;  // and the loop
    std::atomic<bool> ended{false};
    std::thread loop([&] {
        vx_main_loop();
        ended = true;
    });
    const auto advance = [&](int ms) {
        ASSERT_TRUE(vxsim::clock_wait_sleepers(asleep));
        vxsim::clock_advance_ms(ms);
    };
    advance(30);
    EXPECT_EQ(g_fired_ms - t0, 25);

    keys.input().push_event(1, kNoKey, 1);
    advance(1);
    EXPECT_EQ(keys.input().pending(), 0u);
    keys.input().push_event(1, kNoKey, 0);  // held: read at the next 1 ms pass
    advance(1);
    EXPECT_EQ(keys.input().pending(), 0u);

    advance(5);
    vxsim::shell_clear_log();
    delay_tip();
    ++asleep;  // the tip's timer thread: asleep alone, it would let time run under the loop's pass
    const int64_t tip = board_ms();
    advance(1500);
    ASSERT_TRUE(vxsim::clock_hold_until([] { return g_alarms > 0; }, 5000));
    const auto mask_written = [] {
        for (const std::string& c : vxsim::shell_log())
            if (c.find("echo 0x1000 >") != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(mask_written());
    advance(1);
    EXPECT_TRUE(mask_written()) << board_ms() - tip;

    ASSERT_TRUE(vxsim::clock_wait_sleepers(asleep));
    Destory(SIGTERM);
    EXPECT_TRUE(vxsim::clock_hold_until([&] { return ended.load(); }, 5000));
    while (!ended) vxsim::clock_advance_ms(1);
    loop.join();
    RemoveTimer(id);
    delay_tip_release();
    port_close(g_stConfig.s32KeyFd);
    g_stConfig.s32KeyFd = -1;
}

}  // namespace
