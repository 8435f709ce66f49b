// The display path on the simulated media platform: start and stop with the
// layers, the stream and overlay bits, ISP ownership and the lens vsync
// selection; freeze; mirror and flip; the display crop on zoom steps; the
// HDMI-input pass-through; and the monitor's composed picture.
#include <gtest/gtest.h>
#include <semaphore.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media_sim.h"
#include "mpi_vi.h"
#include "mpi_vo.h"
#include "sim.h"
#include "support/media_util.h"
#include "support/mode_standins.h"
#include "support/stdout_of.h"
#include "vx_g2d.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using vxtest::Rect;
using vxtest::rect_of;

const char kSelCap0[] = "echo 0 > /sys/module/lensvsync/parameters/lensvsync_sel";
const char kSelCap1[] = "echo 1 > /sys/module/lensvsync/parameters/lensvsync_sel";
const int kFrameMs = 34;
const int kSettleMs = 60000;  // real time a slow frame may take

struct VoTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    // Frames of the 4:3 sensor mode (3520x2640) and turned frames are heavy
    // for the models on a loaded machine, and under the thread sanitizer
    // every frame is: an advance may then wait out its grace while the
    // display thread works. The light tests check that no thread blocks off
    // the clock.
#ifdef __SANITIZE_THREAD__
    bool heavy_frames = true;
#else
    bool heavy_frames = false;
#endif

    void SetUp() override {
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof(g_stSystemData));
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x11;  // the normal picture
        vxsim::make_dirs("/sys/module/lensvsync/parameters");
        ASSERT_EQ(Sdk_Video_Init(), SUCCESS);
        vxsim::shell_clear_log();
    }
    void TearDown() override {
        vxtest::stdout_of([] {
            vxsim::run_stepping([] { Sdk_Video_StopVo(&g_stConfig); });
            Sdk_Video_Stop_HdmiInPut(&g_stConfig);
            Sdk_Video_SetIsp(0);
        });
        EXPECT_EQ(vxmedia::outstanding_frames(), 0);
        if (!heavy_frames) {
            EXPECT_EQ(clock.grace_timeouts(), 0);
        }
        for (sem_t& s : g_stConfig.astSem) sem_destroy(&s);
        vxmedia::reset();
    }
    void start() {
        vxtest::stdout_of([] { Sdk_Video_StartVo(&g_stConfig); });
    }
    void stop() {
        vxtest::stdout_of([] { vxsim::run_stepping([] { Sdk_Video_StopVo(&g_stConfig); }); });
    }
    // Lets the display thread take n frames, once it waits for the next.
    // Afterwards it waits again, having shown the newest frame.
    void frames(int n) {
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1, kSettleMs));
        vxsim::clock_advance_ms(int64_t(n) * kFrameMs);
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1, kSettleMs));
    }
    // Capture time without the display thread.
    static void frame_times(int n) { vxsim::clock_advance_ms(int64_t(n) * kFrameMs); }
    int shown() const { return vxmedia::vo_chn(g_stConfig.s32Hlay0, g_stConfig.s32VoChn).shown; }
    std::vector<std::string> vsync_selections() const {
        std::vector<std::string> v;
        for (const std::string& c : vxsim::shell_log())
            if (c.find("lensvsync_sel") != std::string::npos) v.push_back(c);
        return v;
    }
};

TEST_F(VoTest, StartShowsTheCameraUnderTheGraphicsLayerAndStopTakesItAllDown) {
    start();
    EXPECT_EQ(g_stSystemState.bVoStart.load(), 1);
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_VO);
    EXPECT_TRUE(vxmedia::vo_device_enabled(0));
    EXPECT_EQ(g_stConfig.s32Hlay0, 0);
    EXPECT_EQ(g_stConfig.s32VoChn, 0);
    const vxmedia::VoLayerState video = vxmedia::vo_layer(0), ui = vxmedia::vo_layer(8);
    EXPECT_EQ(rect_of(video.rect), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(video.priority, 1u);
    EXPECT_EQ(video.alpha.mAlphaMode, 1);
    EXPECT_EQ(video.alpha.mAlphaValue, 255);
    EXPECT_TRUE(ui.outside);
    EXPECT_EQ(rect_of(ui.rect), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(ui.priority, 10u);
    const vxmedia::VoChnStats chn = vxmedia::vo_chn(0, 0);
    EXPECT_TRUE(chn.started);
    EXPECT_EQ(chn.buf_num, 2u);
    // The sensor mode, then the display channel's scaled 2048x1152.
    const std::vector<VI_ATTR_S> attrs = vxmedia::vi_attr_log(1);
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs[0].mWidth, 3840u);
    EXPECT_EQ(attrs[0].mHeight, 2160u);
    EXPECT_EQ(attrs[0].mUseCurrentWin, 0u);
    EXPECT_EQ(attrs[1].mWidth, 2048u);
    EXPECT_EQ(attrs[1].mHeight, 1152u);
    EXPECT_EQ(attrs[1].mUseCurrentWin, 1u);
    EXPECT_EQ(attrs[1].mDropFrameNum, 6u);
    EXPECT_TRUE(vxmedia::isp_controls(0).running);
    EXPECT_EQ(vsync_selections(), std::vector<std::string>{kSelCap1});
    EXPECT_EQ(vxsim::read_file("/sys/module/lensvsync/parameters/lensvsync_sel"), "1\n");

    frames(5);  // 170 ms: frames 0 to 4 are complete
    EXPECT_GE(shown(), 1);
    EXPECT_EQ(vxmedia::read_frame_counter(vxmedia::vo_compose(1920, 1080).y.data(), 1920, 1080, 1920), 4);
    // A second start changes nothing.
    EXPECT_EQ(vxtest::stdout_of([] { EXPECT_EQ(Sdk_Video_StartVo(&g_stConfig), 0); }), "");

    stop();
    EXPECT_EQ(g_stSystemState.bVoStart.load(), 0);
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_NONE);
    EXPECT_FALSE(vxmedia::vo_layer(0).enabled);
    EXPECT_FALSE(vxmedia::vo_layer(8).outside);
    EXPECT_FALSE(vxmedia::vo_device_enabled(0));
    EXPECT_EQ(g_stConfig.s32Hlay0, -1);
    EXPECT_FALSE(vxmedia::isp_controls(0).running);
    EXPECT_EQ(vsync_selections(), (std::vector<std::string>{kSelCap1, kSelCap0}));
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
    EXPECT_EQ(vxmedia::ion_outstanding(), 0);
    EXPECT_EQ(g_stConfig.s32G2dFdVo, -1);
    // A second stop changes nothing.
    EXPECT_EQ(vxtest::stdout_of([] { Sdk_Video_StopVo(&g_stConfig); }), "");
}

TEST_F(VoTest, LayerRectanglesByDisplaySize) {
    struct Case {
        int w, h;
        Rect video, ui;
    };
    const Case kCases[] = {
        {1920, 1440, {240, 0, 1440, 1080}, {0, 0, 1920, 1080}}, {1280, 960, {160, 0, 960, 720}, {0, 0, 1280, 720}},
        {3840, 2880, {480, 0, 2880, 2160}, {0, 0, 3840, 2160}}, {640, 480, {40, 0, 640, 480}, {0, 0, 720, 480}},
        {720, 480, {0, 0, 720, 480}, {0, 0, 720, 480}},         {3840, 2160, {0, 0, 3840, 2160}, {0, 0, 3840, 2160}},
        {1280, 720, {0, 0, 1280, 720}, {0, 0, 1280, 720}},      {1024, 768, {0, 0, 1024, 768}, {0, 0, 1024, 768}},
        {1600, 900, {0, 0, 1600, 900}, {0, 0, 1600, 900}},
    };
    // The rectangles follow the display size alone; at 60 frames a second
    // capture runs a small 1920x1080 sensor mode whatever the size.
    g_stConfig.s32SrcFps = 60;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        g_stConfig.s32VoWidth = c.w;
        g_stConfig.s32VoHeight = c.h;
        start();
        EXPECT_EQ(rect_of(vxmedia::vo_layer(g_stConfig.s32Hlay0).rect), c.video);
        EXPECT_EQ(rect_of(vxmedia::vo_layer(8).rect), c.ui);
        stop();
    }
}

TEST_F(VoTest, BesideTheUsbStreamTheIspVsyncAndFlipStayAsTheUsbPathSetThem) {
    // The USB path runs: stream state 2 with the on-screen menu, ISP started,
    // its own flip and mirror.
    Sdk_Video_SetIsp(1);
    g_stConfig.bUvcStreaming = 1;
    Vx_State_SetStreamState(VX_STREAM_UVC);
    Vx_State_SetOverlay(VX_OVERLAY_OSD);
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x11;
    g_stSystemState.u8FlipState = 0;
    g_stSystemState.u8MirrorState = 1;
    vxsim::shell_clear_log();

    start();
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_VO | VX_STREAM_UVC);
    EXPECT_EQ(Vx_State_GetOverlay(), VX_OVERLAY_OSD_AND_VO);
    EXPECT_TRUE(vsync_selections().empty());
    EXPECT_EQ(g_stSystemState.u8FlipState.load(), 0);
    int32_t flip = -1, mirror = -1;
    AW_MPI_VI_GetVippFlip(1, &flip);
    AW_MPI_VI_GetVippMirror(1, &mirror);
    EXPECT_EQ(flip, 0);
    EXPECT_EQ(mirror, 1);

    stop();
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_UVC);
    EXPECT_EQ(Vx_State_GetOverlay(), VX_OVERLAY_OSD);
    EXPECT_TRUE(vxmedia::isp_controls(0).running);  // the USB path still needs it
    EXPECT_EQ(vsync_selections(), std::vector<std::string>{kSelCap0});
}

// A monitor's display start ends a recording only while the USB camera
// streams; the display then starts as usual.
TEST_F(VoTest, StartDuringARecordingWhileTheUsbCameraStreamsStopsTheRecording) {
    struct Case {
        int streaming;
        VX_UINT8 mode;
        int stops;
        VX_UINT8 mode_after;
    };
    const Case kCases[] = {
        {1, VX_MODE_RECORD, 1, VX_MODE_CAMERA},
        {0, VX_MODE_RECORD, 0, VX_MODE_RECORD},
        {1, VX_MODE_MIRROR, 0, VX_MODE_MIRROR},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.streaming * 100 + c.mode);
        vxtest::record_stops = 0;
        g_stConfig.bUvcStreaming = c.streaming;
        Vx_State_SetMode(c.mode);
        start();
        EXPECT_EQ(vxtest::record_stops.load(), c.stops);
        EXPECT_EQ(Vx_State_GetMode(), c.mode_after);
        EXPECT_EQ(g_stSystemState.bVoStart.load(), 1);
        stop();
    }
}

TEST_F(VoTest, WithoutTheUsbStreamFlipAndMirrorComeFromTheSavedRoll) {
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x10;
    start();
    EXPECT_EQ(g_stSystemState.u8FlipState.load(), 1);
    EXPECT_EQ(g_stSystemState.u8MirrorState.load(), 0);
    int32_t flip = -1, mirror = -1;
    Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&flip, &mirror);
    EXPECT_EQ(flip, 1);
    EXPECT_EQ(mirror, 0);
}

TEST_F(VoTest, MirrorAndFlipGoToTheCaptureChannelsInUse) {
    struct Case {
        uint8_t stream, mode;
        int rec_dev;
        bool ch0, ch1;
    };
    const Case kCases[] = {
        {VX_STREAM_NONE, VX_MODE_CAMERA, 0, true, false}, {VX_STREAM_VO, VX_MODE_CAMERA, 0, false, true},
        {VX_STREAM_UVC, VX_MODE_CAMERA, 0, true, false},  {3, VX_MODE_CAMERA, 0, true, true},
        {VX_STREAM_VO, VX_MODE_RECORD, 0, true, true},    {VX_STREAM_UVC, VX_MODE_RECORD, 1, true, true},
        {VX_STREAM_VO, VX_MODE_RECORD, 1, false, true},   {VX_STREAM_VO, VX_MODE_MIRACAST, 0, true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "stream " << int(c.stream) << " mode " << int(c.mode) << " rec "
                                        << c.rec_dev);
        vxtest::start_capture(0, 0, 640, 480);
        vxtest::start_capture(1, 0, 640, 480);
        for (int dev = 0; dev < 2; ++dev) {  // neither, so that a channel left alone shows
            AW_MPI_VI_SetVippFlip(dev, 0);
            AW_MPI_VI_SetVippMirror(dev, 0);
        }
        Vx_State_SetStreamState(c.stream);
        Vx_State_SetMode(c.mode);
        g_stConfig.s32RecCapDev = c.rec_dev;
        vxtest::stdout_of([] { Vx_COMM_VIDEO_SetVideoMirrorAndFlip(1, 1); });
        for (int dev = 0; dev < 2; ++dev) {
            int32_t flip = -1, mirror = -1;
            AW_MPI_VI_GetVippFlip(dev, &flip);
            AW_MPI_VI_GetVippMirror(dev, &mirror);
            const bool expected = dev == 0 ? c.ch0 : c.ch1;
            EXPECT_EQ(flip, expected ? 1 : 0) << "channel " << dev;
            EXPECT_EQ(mirror, expected ? 1 : 0) << "channel " << dev;
        }
        vxtest::stop_capture(0, 0);
        vxtest::stop_capture(1, 0);
    }
}

TEST_F(VoTest, FreezeHoldsThePictureUntilResumed) {
    // Without a display nothing is called.
    EXPECT_EQ(vxtest::stdout_of([] { Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig); }), "");

    start();
    frames(3);
    g_stSystemState.bFreeze = 1;
    vxtest::stdout_of([] { Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig); });
    EXPECT_TRUE(vxmedia::vo_chn(0, 0).paused);
    frames(1);
    const int held = shown();
    const int counter = vxmedia::read_frame_counter(vxmedia::vo_compose(1920, 1080).y.data(), 1920, 1080, 1920);
    frames(10);
    EXPECT_EQ(shown(), held);
    EXPECT_EQ(vxmedia::read_frame_counter(vxmedia::vo_compose(1920, 1080).y.data(), 1920, 1080, 1920), counter);
    EXPECT_LE(vxmedia::outstanding_frames(), 1);  // only the frame on the screen

    g_stSystemState.bFreeze = 0;
    vxtest::stdout_of([] { Vx_COMM_VIDEO_SetFreeze(0, &g_stConfig); });
    EXPECT_FALSE(vxmedia::vo_chn(0, 0).paused);
    frames(3);
    EXPECT_GT(shown(), held);
    EXPECT_GT(vxmedia::read_frame_counter(vxmedia::vo_compose(1920, 1080).y.data(), 1920, 1080, 1920), counter);
}

TEST_F(VoTest, ZoomStepsCropTheDisplayAtOnce) {
    heavy_frames = true;
    struct Case {
        int w, h;
        uint8_t rotate;
        int step;
        Rect region;
    };
    const Case kCases[] = {
        {1920, 1080, 0, 20, {512, 288, 1024, 576}},
        {1920, 1080, 0, 40, {683, 384, 682, 384}},
        {1920, 1080, 0, 170, {960, 540, 128, 72}},
        {1920, 1080, 0, 0, {0, 0, 2048, 1152}},
        // Turned a quarter: a portrait 1152 x 648 base, moved down by
        // (1152 x 16 / 9 - 648) / 2 = 700.
        {1920, 1080, 1, 0, {0, 700, 1152, 648}},
        // A 1440-line display: the 3520x2640 sensor picture, 4:3.
        {1920, 1440, 0, 20, {880, 660, 1760, 1320}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " rotation " << int(c.rotate) << " step " << c.step);
        g_stConfig.s32VoWidth = c.w;
        g_stConfig.s32VoHeight = c.h;
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8CurrentRotate = VX_INT8(c.rotate);
        start();
        frames(2);
        EXPECT_EQ(Vx_SetDzoom(c.step), 0);
        EXPECT_EQ(rect_of(vxmedia::vo_chn(0, 0).region), c.region);
        stop();
        g_stConfig.s32Dzoom = 0;
    }
}

TEST_F(VoTest, ZoomStepsWhileFrozenAndAtSixtyFramesASecond) {
    start();
    frames(2);
    g_stSystemState.bFreeze = 1;
    vxtest::stdout_of([] { Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig); });
    EXPECT_EQ(Vx_SetDzoom(20), 0);
    EXPECT_EQ(rect_of(vxmedia::vo_chn(0, 0).region), (Rect{512, 288, 1024, 576}));
    g_stConfig.s32SrcFps = 60;
    EXPECT_EQ(Vx_SetDzoom(40), -1);
    EXPECT_EQ(rect_of(vxmedia::vo_chn(0, 0).region), (Rect{512, 288, 1024, 576}));
    g_stConfig.s32SrcFps = 30;
}

// The lens driver task sets zoom steps while the display thread applies the
// crop after its frames: the last step set is the crop that stays.
TEST_F(VoTest, ZoomFromAnotherThreadIsNeverLostToTheDisplayThread) {
    start();
    frames(2);
    std::atomic<bool> done{false};
    std::thread lens([&] {
        for (int i = 0; i < 300; ++i) {
            Vx_SetDzoom(i % 2 ? 170 : 20);
            g_stConfig.bVoDzoomUpdate = 1;  // as a rotation change would ask
        }
        Vx_SetDzoom(40);
        done = true;
    });
    while (!done) frames(1);
    lens.join();
    frames(2);
    EXPECT_EQ(rect_of(vxmedia::vo_chn(0, 0).region), (Rect{683, 384, 682, 384}));
    EXPECT_EQ(g_stSystemState.bVoDzoomBusy.load(), 0);
}

// The monitor's restart and the USB stream's open stop and start the display
// from two threads. However they interleave, each stop ends the display
// thread it joins, and one display thread runs at the end.
TEST_F(VoTest, TwoThreadsRestartingTheDisplayLeaveOneDisplayThread) {
    start();
    frames(1);
    std::atomic<int> done{0};
    const auto restarts = [&] {
        for (int i = 0; i < 20; ++i) {
            Sdk_Video_StopVo(&g_stConfig);
            Sdk_Video_StartVo(&g_stConfig);
        }
        ++done;
    };
    vxtest::stdout_of([&] {
        std::thread monitor(restarts), usb(restarts);
        // Board time moves on while the stops wait for the display thread.
        EXPECT_TRUE(vxsim::clock_advance_until([&] { return done == 2; }, 60LL * 1000000000, 10000000))
            << "a stop never got its display thread back";
        monitor.join();
        usb.join();
    });
    EXPECT_EQ(g_stSystemState.bVoStart, 1);
    const int before = shown();
    frames(3);
    EXPECT_GE(shown() - before, 2) << "the display thread runs";
    stop();
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
}

// Turned a quarter, every frame needs a work frame; without one the frame
// goes out unturned instead of being turned on missing buffers.
TEST_F(VoTest, ATurnedPictureWithoutWorkMemoryGoesOutUnturned) {
    heavy_frames = true;
    g_stSystemData.stOsdData[VX_DATA_CURRENT].s8CurrentRotate = 1;
    start();
    frames(2);
    const size_t turned = g2d.log().size();
    EXPECT_GE(turned, 1u);
    const int before = shown();
    const int buffers = vxmedia::ion_outstanding();  // the capture channel's
    vxmedia::fail_ion_allocs(1000);
    frames(4);
    EXPECT_GT(shown(), before);
    EXPECT_EQ(g2d.log().size(), turned);
    EXPECT_EQ(vxmedia::ion_outstanding(), buffers);
    vxmedia::fail_ion_allocs(0);
}

TEST_F(VoTest, ARefusedFrameGoesBackToCapture) {
    start();
    frames(2);
    vxmedia::fail_vo_send_frames(3);
    for (int i = 0; i < 20 && vxmedia::vo_chn(0, 0).refused < 3; ++i) frames(1);
    EXPECT_EQ(vxmedia::vo_chn(0, 0).refused, 3);
    EXPECT_LE(vxmedia::outstanding_frames(), 1);  // only the frame on the screen
    const int before = shown();
    frames(2);
    EXPECT_GT(shown(), before);
}

// Layers or channels the platform refuses: the start says so and goes on,
// the display shows nothing, and the stop takes down all that was made.
TEST_F(VoTest, RefusedLayersAndChannelsAreReportedAndNothingStaysBehind) {
    struct Case {
        const char* name;
        int busy_layers, failed_chns;
        int layer, chn;
        std::vector<std::string> lines;
    };
    const Case kCases[] = {
        {"first two layers busy", 2, 0, 2, 0, {"create vo channel[0] success!"}},
        {"every layer busy",
         4,
         0,
         16,
         -1,
         {"fatal error! enable video layer fail!", "fatal error! create vo channel[0] ret[0x",
          "fatal error! create vo channel fail!"}},
        {"no channel",
         0,
         1,
         0,
         -1,
         {"fatal error! create vo channel[0] ret[0x", "fatal error! create vo channel fail!"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        vxmedia::fail_enable_layers(c.busy_layers);
        vxmedia::fail_create_vo_chns(c.failed_chns);
        const std::string out = vxtest::stdout_of([] { EXPECT_EQ(Sdk_Video_StartVo(&g_stConfig), 0); });
        for (const std::string& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        EXPECT_EQ(g_stSystemState.bVoStart.load(), 1);
        EXPECT_EQ(g_stConfig.s32Hlay0, c.layer);
        EXPECT_EQ(g_stConfig.s32VoChn, c.chn);
        frames(3);
        EXPECT_EQ(vxmedia::vo_chn(c.layer, c.chn).shown > 0, c.chn >= 0);
        EXPECT_LE(vxmedia::outstanding_frames(), c.chn >= 0 ? 1 : 0);
        stop();
        EXPECT_EQ(g_stSystemState.bVoStart.load(), 0);
        EXPECT_EQ(g_stConfig.s32Hlay0, -1);
        EXPECT_FALSE(vxmedia::vo_device_enabled(0));
        for (int l = 0; l < 4; ++l) EXPECT_FALSE(vxmedia::vo_layer(l).enabled) << l;
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
    }
}

// The monitor's picture: a few pixels of the page (paper, the red stamp),
// black outside the picture, the frame counter moving on, and the PNG file.
TEST_F(VoTest, TheMonitorShowsTheLiveScene) {
    heavy_frames = true;
    struct Case {
        int vo_w, vo_h;    // display size of the path
        int out_w, out_h;  // the monitor's picture
        Rect page;         // where the page lies on it
        bool counter;      // the counter's blocks survive this scaling
    };
    const Case kCases[] = {
        {1920, 1080, 1920, 1080, {0, 0, 1920, 1080}, true},
        {1920, 1440, 1920, 1080, {240, 0, 1440, 1080}, true},
        {640, 480, 720, 480, {40, 0, 640, 480}, true},
        // 3520 sensor columns onto 1024 break the blocks' whole-pixel sizes:
        // the picture is checked to change from frame to frame instead.
        {1024, 768, 1024, 768, {0, 0, 1024, 768}, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.vo_w << "x" << c.vo_h);
        g_stConfig.s32VoWidth = c.vo_w;
        g_stConfig.s32VoHeight = c.vo_h;
        start();
        frames(3);
        const vxmedia::VoPicture before = vxmedia::vo_compose(c.out_w, c.out_h);
        frames(3);
        const vxmedia::VoPicture pic = vxmedia::vo_compose(c.out_w, c.out_h);
        auto at = [&](int px, int py) { return size_t(py) * size_t(pic.width) + size_t(px); };
        // Paper near the top-left corner of the page.
        EXPECT_GT(pic.y[at(c.page.x + 4, c.page.y + 4)], 150);
        // The red stamp at the upper right of the page.
        const size_t stamp = at(c.page.x + c.page.w * 8 / 10 + c.page.w / 24, c.page.y + c.page.h / 6 + c.page.h / 24);
        EXPECT_GT(pic.v[stamp], 200);
        EXPECT_LT(pic.u[stamp], 110);
        // Black beside a picture narrower than the monitor.
        if (c.page.x > 0) {
            EXPECT_EQ(pic.y[at(c.page.x / 2, c.out_h / 2)], 0);
            EXPECT_EQ(pic.y[at(c.out_w - 1, c.out_h / 2)], 0);
        }
        if (c.counter) {
            const size_t page = at(c.page.x, c.page.y);
            const int first = vxmedia::read_frame_counter(before.y.data() + page, c.page.w, c.page.h, pic.width);
            const int later = vxmedia::read_frame_counter(pic.y.data() + page, c.page.w, c.page.h, pic.width);
            EXPECT_EQ(first, 2);  // 102 ms
            EXPECT_EQ(later, 5);  // 204 ms
        } else {
            EXPECT_NE(before.y, pic.y);
        }
        const std::string png = sb.dir() + "/monitor.png";
        ASSERT_TRUE(vxmedia::vo_save_png(pic, png));
        FILE* f = std::fopen(png.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        unsigned char head[24] = {};
        EXPECT_EQ(std::fread(head, 1, sizeof(head), f), sizeof(head));
        std::fclose(f);
        EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
        // Width and height in the header chunk, big-endian.
        EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], c.out_w);
        EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], c.out_h);
        stop();
    }
}

struct HdmiInTest : VoTest {
    void start_pass() {
        vxtest::stdout_of([] { Sdk_Video_Start_HdmiInPut(&g_stConfig); });
    }
    void stop_pass() {
        vxtest::stdout_of([] { Sdk_Video_Stop_HdmiInPut(&g_stConfig); });
    }
};

TEST_F(HdmiInTest, InItsModeTheInputFillsTheMonitorWithoutPassingThroughTheProgram) {
    // The display ran before and was stopped for the HDMI input.
    start();
    stop();
    Vx_State_SetMode(VX_MODE_HDMI_IN);
    start_pass();
    EXPECT_EQ(g_stSystemState.bHdmiInStart.load(), 1);
    EXPECT_EQ(g_stConfig.s32HdmiVoDev, 1);
    EXPECT_EQ(g_stConfig.s32HdmiHlay0, 4);
    EXPECT_EQ(g_stConfig.s32HdmiVoChn, 1);
    const std::vector<vxmedia::Bind> binds = vxmedia::binds();
    ASSERT_EQ(binds.size(), 1u);
    EXPECT_EQ(binds[0].src.mModId, MOD_ID_VIU);
    EXPECT_EQ(binds[0].src.mDevId, 4);
    EXPECT_EQ(binds[0].src.mChnId, 3);
    EXPECT_EQ(binds[0].dst.mModId, MOD_ID_VOU);
    EXPECT_EQ(binds[0].dst.mDevId, 4);
    EXPECT_EQ(binds[0].dst.mChnId, 1);
    EXPECT_EQ(rect_of(vxmedia::vo_layer(4).rect), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(vxmedia::vo_layer(4).priority, 0u);
    EXPECT_TRUE(vxmedia::vo_layer(8).outside);
    EXPECT_EQ(rect_of(vxmedia::vo_layer(8).rect), (Rect{0, 0, 1920, 1080}));
    const std::vector<VI_ATTR_S> attrs = vxmedia::vi_attr_log(4);
    ASSERT_EQ(attrs.size(), 1u);  // the input's own 1920x1080, no second size
    EXPECT_EQ(attrs[0].mWidth, 1920u);

    frame_times(2);
    vxmedia::VoPicture pic = vxmedia::vo_compose(1920, 1080);
    const int first = vxmedia::read_frame_counter(pic.y.data(), 1920, 1080, 1920);
    EXPECT_GE(first, 0);
    frame_times(3);
    pic = vxmedia::vo_compose(1920, 1080);
    EXPECT_GT(vxmedia::read_frame_counter(pic.y.data(), 1920, 1080, 1920), first);

    stop_pass();
    EXPECT_EQ(g_stSystemState.bHdmiInStart.load(), 0);
    EXPECT_TRUE(vxmedia::binds().empty());
    EXPECT_FALSE(vxmedia::vo_layer(4).enabled);
    EXPECT_FALSE(vxmedia::vo_device_enabled(1));
    EXPECT_EQ(g_stConfig.s32HdmiHlay0, -1);
    EXPECT_TRUE(vxmedia::vi_attr_log(4).empty());  // the capture channel is gone
    EXPECT_EQ(vxtest::stdout_of([] { Sdk_Video_Stop_HdmiInPut(&g_stConfig); }), "");
}

TEST_F(HdmiInTest, OutsideItsModeTheInputRunsAsOnePixelUnderTheCamera) {
    start();
    frames(2);
    start_pass();
    EXPECT_EQ(rect_of(vxmedia::vo_layer(4).rect), (Rect{960, 540, 1, 1}));
    // The camera picture still fills the monitor around it.
    const vxmedia::VoPicture pic = vxmedia::vo_compose(1920, 1080);
    EXPECT_GT(pic.y[size_t(4) * 1920 + 4], 150);
    stop_pass();
    EXPECT_TRUE(vxmedia::vo_layer(0).enabled);
}

}  // namespace

namespace {

// The result line of a checked platform call names the path the board build gives.
TEST(SdkCheckResult, SuccessAndErrorLines) {
    EXPECT_EQ(vxtest::stdout_of([] { EXPECT_EQ(VX_SDK_CHECK(SUCCESS), SUCCESS); }), "SUCCESS:OK 0x0\n");
    ERRORTYPE ret = 0;
    const std::string out = vxtest::stdout_of([&ret] { ret = Vx_Sdk_CheckResult(0x1234, "call()", 77); });
    EXPECT_EQ(ret, 0x1234);
    EXPECT_EQ(
        out,
        "\n\n\n\n\n src/vx_uvc_sample/allwinner_encode/allwinner_sdk_video 77 Error: call() 0x1234 failed\n\n\n\n\n");
}

}  // namespace
