// The camera as a USB video device, end to end: a virtual host commits each
// format and frame size the camera offers and decodes what it receives; the
// start and stop of the stream (stream bits, ISP ownership, lens vsync
// selection, lens library); a host that stops taking frames; plug, commit,
// stop and unplug cycles; and the gadget's start and stop from two threads.
#include <turbojpeg.h>

#include <thread>

#include "camera_fixture.h"
#include "support/stdout_of.h"

namespace {

using uvctest::CameraTest;
using Calls = std::vector<std::string>;

const char kVsyncSel[] = "/sys/module/lensvsync/parameters/lensvsync_sel";

struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> luma;
};

bool decode(const std::vector<uint8_t>& jpeg, Decoded& out) {
    tjhandle tj = tjInitDecompress();
    int sub = 0, cs = 0;
    bool ok = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &out.width, &out.height, &sub, &cs) == 0;
    if (ok) {
        out.luma.resize(size_t(out.width) * out.height);
        ok = tjDecompress2(tj, jpeg.data(), jpeg.size(), out.luma.data(), out.width, 0, out.height, TJPF_GRAY, 0) == 0;
    }
    tjDestroy(tj);
    return ok;
}

TEST_F(CameraTest, HostDecodesEveryFrameAtTheCommittedSize) {
    struct Case {
        uint8_t format, frame;
        uint32_t interval;
        int width, height;
    };
    const Case cases[] = {
        {2, 1, 166666, 1920, 1080}, {2, 2, 333333, 640, 480},   {2, 3, 333333, 1024, 768},  {2, 4, 666666, 1280, 720},
        {2, 5, 333333, 1280, 960},  {2, 6, 333333, 2048, 1536}, {2, 7, 333333, 3840, 2160}, {2, 1, 333333, 1920, 1080},
    };
    heavy_frames = true;
    ASSERT_EQ(start_gadget(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.interval);
        commit(c.format, c.frame, c.interval);
        int last = 0;
        for (const std::vector<uint8_t>& f : take(3)) {
            Decoded d;
            ASSERT_TRUE(decode(f, d));
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, c.height);
            // The page comes upright, and its frame counter survives the encoder: frames come in order.
            const int n = vxmedia::read_frame_counter(d.luma.data(), d.width, d.height, d.width);
            EXPECT_GE(n, last);
            last = n;
        }
    }
    EXPECT_EQ(uvc_cache_get()->frames_oversize.load(), 0u);
}

// A camera just started (its cache made by that start) whose first commit is
// any size of the tables: the stream starts and the host gets that size.
TEST_F(CameraTest, AFreshCameraStreamsAtEveryFirstCommittedSize) {
    struct Case {
        uint8_t format, frame;
        uint32_t interval;
        int width, height;
    };
    const Case cases[] = {
        {2, 6, 333333, 2048, 1536}, {2, 7, 333333, 3840, 2160}, {2, 1, 166666, 1920, 1080}, {2, 2, 333333, 640, 480},
        {2, 3, 333333, 1024, 768},  {2, 4, 666666, 1280, 720},  {2, 5, 333333, 1280, 960},  {1, 1, 500000, 640, 480},
    };
    heavy_frames = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.width << "x" << c.height);
#if defined(__SANITIZE_THREAD__)
        // Under the thread sanitizer a frame above 1080p is minutes of sample
        // work on the same threads as a smaller one; the other builds stream it.
        if (c.width * c.height > 1920 * 1080) continue;
#endif
        ASSERT_EQ(start_gadget(), 0);
        commit(c.format, c.frame, c.interval);
        const std::vector<uint8_t> f = take()[0];
        if (c.format == 1) {
            EXPECT_EQ(f.size(), size_t(c.width) * c.height * 2);
        } else {
            Decoded d;
            ASSERT_TRUE(decode(f, d));
            EXPECT_EQ(d.width, c.width);
            EXPECT_EQ(d.height, c.height);
        }
        // The stop handler's order: gadget, configuration service, cache.
        stop_gadget();
        Vx_Config_Svc_Release();
        destroy_uvc_cache();
    }
}

TEST_F(CameraTest, YuyvFramesCarryLumaInTheEvenBytes) {
    ASSERT_EQ(start_gadget(), 0);
    commit(1, 1, 500000);
    EXPECT_EQ(g_stConfig.s32PixFmt, VX_PIXFMT_YUV_SEMIPLANAR_422);
    // The default roll is the normal picture: the page comes upright.
    for (const std::vector<uint8_t>& f : take(2)) {
        ASSERT_EQ(f.size(), size_t(640 * 480 * 2));
        std::vector<uint8_t> luma(640 * 480);
        for (size_t i = 0; i < luma.size(); ++i) luma[i] = f[2 * i];
        EXPECT_GE(vxmedia::read_frame_counter(luma.data(), 640, 480, 640), 0);
    }
}

TEST_F(CameraTest, OpeningAndClosingTheStreamWithoutDisplay) {
    ASSERT_EQ(start_gadget(), 0);
    commit(2, 1, 166666);  // 1920x1080 at 60 frames per second
    EXPECT_EQ(peer::calls_of("set_vsync_freq"), Calls{"set_vsync_freq 60"});
    EXPECT_EQ(g_stConfig.s32SrcFps.load(), 60);
    EXPECT_EQ(g_stConfig.bUvcStreaming.load(), 1);
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_UVC);
    EXPECT_TRUE(vxmedia::isp_controls(0).running);
    EXPECT_EQ(vxsim::read_file(kVsyncSel), "0\n");
    // No rotation at 60 frames per second, and the settings file says so.
    EXPECT_TRUE(vxsim::exists(VX_SETTINGS_FILE));
    // 60 frames per second: the sensor mode is the stream size, no second size.
    const std::vector<VI_ATTR_S> attrs = vxmedia::vi_attr_log(0);
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_EQ(attrs[0].mWidth, 1920u);
    EXPECT_EQ(attrs[0].mHeight, 1080u);
    EXPECT_EQ(peer::calls_of("lens_ctrl_usb_state"), Calls{"lens_ctrl_usb_state 1"});
    EXPECT_EQ(peer::calls_of("Vx_Set_Cmera_Mode").size(), 1u);
    take();

    stop_gadget();
    EXPECT_EQ(g_stConfig.bUvcStreaming.load(), 0);
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_NONE);
    EXPECT_FALSE(vxmedia::isp_controls(0).running);
    EXPECT_EQ(vxsim::read_file(kVsyncSel), "1\n");
    EXPECT_EQ(peer::calls_of("lens_ctrl_usb_state"), (Calls{"lens_ctrl_usb_state 1", "lens_ctrl_usb_state 0"}));
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
}

TEST_F(CameraTest, BesideTheDisplayTheUsbPathLeavesIspAndVsyncAlone) {
    g_stSystemState.bVoStart = 1;
    Vx_State_SetStreamState(VX_STREAM_VO);
    g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC_VO;
    ASSERT_EQ(start_gadget(), 0);
    vxsim::shell_clear_log();
    commit(2, 4, 333333);  // 1280x720 at 30
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_VO | VX_STREAM_UVC);
    EXPECT_EQ(g_stConfig.s32StreamMode.load(), VX_STREAM_MODE_ENC_VO);
    EXPECT_FALSE(vxmedia::isp_controls(0).running);
    take();
    stop_gadget();
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_VO);
    // The stop hands the lens vsync to the display's channel in any case.
    EXPECT_EQ(vxsim::shell_log(), Calls{"echo 1 > /sys/module/lensvsync/parameters/lensvsync_sel"});
}

TEST_F(CameraTest, AHostThatStopsTakingFramesStopsTheStreamOnce) {
    std::string out = vxtest::stdout_of([&] {
        ASSERT_EQ(start_gadget(), 0);
        commit(2, 4, 333333);
        take(2);
        // Three send time-outs of 200 ms in a row stop the stream.
        EXPECT_TRUE(step_until([] { return g_stConfig.bUvcStreaming == 0; }));
        EXPECT_FALSE(gadget.streaming());
        EXPECT_TRUE(uvctest::nodes_in_one_place());
        stop_gadget();
    });
    EXPECT_EQ(vxtest::count_of(out, "Need to stop uvc stream"), 1) << out;
    EXPECT_EQ(peer::calls_of("lens_ctrl_usb_state"), (Calls{"lens_ctrl_usb_state 1", "lens_ctrl_usb_state 0"}));
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
}

TEST_F(CameraTest, PlugCommitStopUnplugCyclesLeaveNothingBehind) {
    uvctest::make_first_thread();
    const int threads = uvctest::thread_count();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        host.connect();
        ASSERT_EQ(start_gadget(), 0);
        commit(2, cycle % 2 ? 4 : 2, 333333);
        take();
        stop_gadget();
        host.disconnect();
        // The threads the stop joined leave the task list a moment later.
        EXPECT_TRUE(vxsim::clock_hold_until([&] { return uvctest::thread_count() == threads; }, 1000))
            << uvctest::thread_count() << " threads, " << threads << " before";
        EXPECT_EQ(vxmedia::outstanding_frames(), 0);
        EXPECT_EQ(vxmedia::ion_outstanding(), 0);
        EXPECT_EQ(vxsim::dev_open_count(VX_UVC_DEVICE), 0);
        EXPECT_EQ(vxsim::dev_open_count("/dev/g2d"), 0);
        EXPECT_FALSE(vxmedia::isp_controls(0).running);
        EXPECT_TRUE(uvctest::nodes_in_one_place());
    }
}

TEST_F(CameraTest, StartAndStopFromTwoThreadsAreSerialised) {
    // The key dispatcher and the front-end's command reader both start and
    // stop the gadget; whatever the order, it ends stopped or running whole.
    for (int round = 0; round < 3; ++round) {
        vxsim::run_stepping([] {
            std::thread a([] { Vx_Uvc_Init(1); });
            std::thread b([] { Vx_Uvc_Uinit(); });
            a.join();
            b.join();
        });
        const bool running = UvcIsInit == 1;
        EXPECT_EQ(vxsim::dev_open_count(VX_UVC_DEVICE), running ? 1 : 0);
        EXPECT_EQ(g_stUVCEnable.load(), running ? 1 : 0);
        stop_gadget();
        EXPECT_EQ(vxsim::dev_open_count(VX_UVC_DEVICE), 0);
        EXPECT_EQ(g_stUVCEnable.load(), 0);
    }
}

TEST_F(CameraTest, ARestartAfterTheReleaseCreatesCacheAndConfigurationAgain) {
    ASSERT_EQ(start_gadget(), 0);
    // The stop handler's order: gadget, configuration service, cache.
    stop_gadget();
    Vx_Config_Svc_Release();
    destroy_uvc_cache();
    ASSERT_EQ(start_gadget(), 0);
    ASSERT_NE(uvc_cache_get(), nullptr);
    EXPECT_NE(pstConfigSvc.load(), nullptr);
    commit(2, 4, 333333);
    Decoded d;
    EXPECT_TRUE(decode(take()[0], d));
}

TEST_F(CameraTest, ASecondStartChangesNothingAndAFailedStartStopsAgain) {
    ASSERT_EQ(start_gadget(), 0);
    EXPECT_EQ(Vx_Uvc_Init(0), 0);
    EXPECT_EQ(g_u8Bulk, 1);
    EXPECT_EQ(vxsim::dev_open_count(VX_UVC_DEVICE), 1);
    stop_gadget();

    gadget.fail_open(ENOENT);
    std::string out = vxtest::stdout_of([&] { EXPECT_EQ(start_gadget(), VX_UVC_INIT_FAIL); });
    EXPECT_NE(out.find("Vx_Uvc_Init fail"), std::string::npos);
    EXPECT_EQ(UvcIsInit.load(), 0);
    EXPECT_EQ(g_stUVCEnable.load(), 0);
    gadget.fail_open(0);
    EXPECT_EQ(start_gadget(), 0);
}

TEST_F(CameraTest, StoppingAGadgetThatNeverStartedJoinsNothing) {
    std::string err = vxtest::stderr_of([] { vxsim::run_stepping(VX_Close_UvcThread); });
    EXPECT_EQ(err, "");
    ASSERT_EQ(start_gadget(), 0);
    err = vxtest::stderr_of([] { vxsim::run_stepping(VX_Close_UvcThread); });
    EXPECT_NE(err.find("run_uvc_device_thread exit"), std::string::npos);
    EXPECT_NE(err.find("uvc_send_data_thread exit"), std::string::npos);
    EXPECT_NE(err.find("VX_Close_UvcThread exit"), std::string::npos);
    err = vxtest::stderr_of([] { vxsim::run_stepping(VX_Close_UvcThread); });
    EXPECT_EQ(err, "");
}

}  // namespace
