// The USB stream's open and close in each operating mode the camera can be in
// (wireless display, recording, record dialog, the on-screen menus, the HDMI
// input, a monitor plugged in), as the gadget's callbacks run them over the
// simulated media platform; and the sizes capture channel 0 is set to at 30
// frames a second for each stream type and height.
#include <algorithm>

#include "camera_fixture.h"
#include "display_debug_model.h"
#include "port_shell.h"
#include "support/stdout_of.h"
#include "vx_sdk_vo.h"

namespace {

using uvctest::CameraTest;
using Calls = std::vector<std::string>;

const char kHpd[] = "/sys/class/switch/hdmi/state";

struct Size {
    uint32_t w, h;
    bool operator==(const Size& o) const { return w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << "x" << s.h; }

TEST_F(CameraTest, CaptureChannelZeroAtThirtyFramesTakesTheSensorModeAndTheScaledSize) {
    struct Case {
        int type;  // VX_VI_STREAM_*
        int height, width;
        int pixfmt;
        int digital_zoom, viewing_angle, dzoom, rotation;
        Size first, second;
    };
    const int k420 = VX_PIXFMT_YUV_SEMIPLANAR_420, k422 = VX_PIXFMT_YUV_SEMIPLANAR_422;
    const Size k16x9{3840, 2160}, k4x3{3520, 2640};
    const Case cases[] = {
        // USB camera and display.
        {VX_VI_STREAM_UVC, 480, 640, k420, 0, 0, 0, 0, k4x3, {1024, 768}},
        {VX_VI_STREAM_UVC, 768, 1024, k420, 0, 0, 0, 0, k4x3, {1024, 768}},
        {VX_VI_STREAM_UVC, 960, 1280, k420, 0, 0, 0, 0, k4x3, {2048, 1536}},
        {VX_VI_STREAM_UVC, 1440, 1920, k420, 0, 0, 0, 0, k4x3, {2048, 1536}},
        {VX_VI_STREAM_UVC, 1536, 2048, k420, 0, 0, 0, 0, k4x3, {2048, 1536}},
        {VX_VI_STREAM_UVC, 2880, 3840, k420, 0, 0, 0, 0, k4x3, {2048, 1536}},
        {VX_VI_STREAM_UVC, 720, 1280, k420, 0, 0, 0, 0, k16x9, {2048, 1152}},
        {VX_VI_STREAM_UVC, 1080, 1920, k420, 0, 0, 0, 0, k16x9, {2048, 1152}},
        {VX_VI_STREAM_UVC, 2160, 3840, k420, 0, 0, 0, 0, k16x9, k16x9},
        {VX_VI_STREAM_UVC, 2160, 3840, k420, 1, 0, 0, 0, k16x9, {2048, 1152}},
        // Turned a quarter: a 3840-wide stream asks for half the size.
        {VX_VI_STREAM_UVC, 2160, 3840, k420, 0, 0, 0, 1, k16x9, {2048, 1152}},
        // A YUYV host: 640x480 for the 480-line stream, else the sensor mode again.
        {VX_VI_STREAM_UVC, 480, 640, k422, 0, 0, 0, 0, k4x3, {640, 480}},
        {VX_VI_STREAM_UVC, 1080, 1920, k422, 0, 0, 0, 0, k16x9, k16x9},
        // Wireless display.
        {VX_VI_STREAM_WDS, 1080, 1920, k420, 0, 0, 0, 0, k16x9, {1920, 1080}},
        {VX_VI_STREAM_WDS, 1080, 1920, k420, 0, 1, 0, 0, k16x9, {1920, 1440}},
        // Recording.
        {VX_VI_STREAM_REC, 2160, 3840, k420, 0, 0, 0, 0, k16x9, k16x9},
        {VX_VI_STREAM_REC, 1080, 1920, k420, 0, 0, 0, 0, k16x9, {2048, 1152}},
        {VX_VI_STREAM_REC, 1440, 1920, k420, 0, 0, 0, 0, k4x3, {2048, 1536}},
        // Still pictures.
        {VX_VI_STREAM_PHOTO, 768, 1024, k420, 0, 0, 0, 0, k4x3, {2048, 1536}},
        {VX_VI_STREAM_PHOTO, 480, 640, k420, 0, 0, 0, 0, k4x3, {1024, 768}},
        {VX_VI_STREAM_PHOTO, 2880, 3840, k420, 0, 0, 0, 0, k4x3, {2048, 1152}},
        {VX_VI_STREAM_PHOTO, 2880, 3840, k420, 0, 0, 5, 0, k4x3, {2048, 1536}},
        {VX_VI_STREAM_PHOTO, 2160, 3840, k420, 1, 0, 0, 0, k16x9, k16x9},
        {VX_VI_STREAM_PHOTO, 1080, 1920, k420, 0, 0, 0, 0, k16x9, {2048, 1152}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.width << "x" << c.height << " format "
                                        << c.pixfmt << " zoom " << c.digital_zoom << " angle " << c.viewing_angle
                                        << " dzoom " << c.dzoom << " rotation " << c.rotation);
        vxmedia::reset();
        VX_OSD_DATA_S& osd = g_stSystemData.stOsdData[VX_DATA_CURRENT];
        osd.bDigitalZoom = c.digital_zoom;
        osd.s8ViewingAngle = VX_INT8(c.viewing_angle);
        osd.s8CurrentRotate = VX_INT8(c.rotation);
        g_stConfig.s32Dzoom = c.dzoom;
        vxtest::stdout_of([&] { Vx_COMM_StartViChn(0, c.width, c.height, 30, c.pixfmt, c.type); });
        const std::vector<VI_ATTR_S> attrs = vxmedia::vi_attr_log(0);
        ASSERT_EQ(attrs.size(), 2u);
        EXPECT_EQ((Size{attrs[0].mWidth, attrs[0].mHeight}), c.first);
        EXPECT_EQ((Size{attrs[1].mWidth, attrs[1].mHeight}), c.second);
        for (int i = 0; i < 2; ++i) {
            const VI_ATTR_S& a = attrs[size_t(i)];
            EXPECT_EQ(a.mUseCurrentWin, uint32_t(i));
            EXPECT_EQ(a.mFrameRate, 30u);
            EXPECT_EQ(a.mPixelFormat, c.pixfmt == k422 ? uint32_t(V4L2_PIX_FMT_NV61) : uint32_t(V4L2_PIX_FMT_NV12));
            EXPECT_EQ(a.mBufType, 9u);
            EXPECT_EQ(a.mBufNum, 5u);
            EXPECT_EQ(a.mDropFrameNum, 6u);
        }
        AW_MPI_VI_DisableVipp(0);
        AW_MPI_VI_DestroyVipp(0);
    }
    g_stConfig.s32Dzoom = 0;
}

// The camera's state before the host starts the stream, what it is once the
// stream is open, and before and after the stream closes.
struct ModeCase {
    const char* name;
    VX_UINT8 mode;     // operating mode at the open
    VX_UINT8 stream;   // output bits at the open
    VX_UINT8 overlay;  // overlay bits at the open
    bool monitor;      // an HDMI monitor plugged in
    bool display;      // the display output runs at the open
    uint32_t height;   // of the committed MJPEG stream (width 4:3 or 16:9 to it)
    Calls on_open;     // the mode control's, front-end's and lens library's calls the open makes
    VX_UINT8 mode_open, overlay_open;
    VX_UINT8 mode_close, overlay_close;  // set after the open, before the close
    Calls on_close;
    VX_UINT8 mode_after, overlay_after;
};

const Calls kOpened = {"Vx_Set_Cmera_Mode", "lens_ctrl_usb_state 1"};
const Calls kClosed = {"Vx_Set_Cmera_Mode", "lens_ctrl_usb_state 0"};

Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class StreamModeTest : public CameraTest {
protected:
    vxboard::DisplayDebugModel disp;

    void SetUp() override {
        CameraTest::SetUp();
        // The program's start mounts the display driver's debugfs.
        ASSERT_EQ(port_system("mount -t debugfs none /sys/kernel/debug >> /dev/null"), 0);
    }

    void open_stream(uint32_t height) {
        const uint32_t width = height == 1536 ? 2048 : height * 16 / 9;
        const VX_STREAM_FORMAT_S f = {V4L2_PIX_FMT_MJPEG, width, height, 333333};
        vxtest::stdout_of([&] {
            uvc__set_stream(&f);
            vxsim::run_stepping([] { uvc__open(); });
        });
    }
    void close_stream() {
        vxtest::stdout_of([] { vxsim::run_stepping([] { uvc__close(); }); });
    }
    void start_display() {
        vxtest::stdout_of([] { Sdk_Video_StartVo(&g_stConfig); });
    }
};

TEST_F(StreamModeTest, OpenAndCloseLeaveEachModeAsTheCameraExpectsIt) {
    const VX_UINT8 kNone = VX_OVERLAY_NONE, kGui = VX_OVERLAY_GUI, kOsd = VX_OVERLAY_OSD,
                   kOsdVo = VX_OVERLAY_OSD_AND_VO;
    const ModeCase cases[] = {
        {"camera", VX_MODE_CAMERA, VX_STREAM_NONE, kNone, false, false, 1080, kOpened, VX_MODE_CAMERA, kNone,
         VX_MODE_CAMERA, kNone, kClosed, VX_MODE_CAMERA, kNone},
        {"wireless display", VX_MODE_MIRACAST, VX_STREAM_NONE, kNone, false, false, 1080,
         Calls{"Vx_Miracast_Stop"} + kOpened, VX_MODE_CAMERA, kNone, VX_MODE_CAMERA, kNone, kClosed, VX_MODE_CAMERA,
         kNone},
        {"wireless display PIN", VX_MODE_MIRA_PIN, VX_STREAM_NONE, kNone, false, false, 1080,
         Calls{"Vx_Miracast_Stop"} + kOpened, VX_MODE_CAMERA, kNone, VX_MODE_CAMERA, kNone, kClosed, VX_MODE_CAMERA,
         kNone},
        {"recording at the open", VX_MODE_RECORD, VX_STREAM_NONE, kNone, false, false, 1080,
         Calls{"vx_record_stop"} + kOpened, VX_MODE_CAMERA, kNone, VX_MODE_CAMERA, kNone, kClosed, VX_MODE_CAMERA,
         kNone},
        // The recorder started beside the stream: the close stops it and tells the front-end.
        {"recording at the close", VX_MODE_CAMERA, VX_STREAM_NONE, kNone, false, false, 1080, kOpened, VX_MODE_CAMERA,
         kNone, VX_MODE_RECORD, kNone, Calls{"vx_record_stop", "VX_Send_SET_MESSAGE 3056"} + kClosed, VX_MODE_CAMERA,
         kNone},
        // The record dialog: the menu closes; mirror and flip equal (the normal picture) is the camera mode.
        {"record dialog", VX_MODE_CAMERA, VX_STREAM_NONE, kNone, false, false, 1080, kOpened, VX_MODE_CAMERA, kNone,
         VX_MODE_REC_DIALOG, kNone, Calls{"Vx_Range_Close"} + kClosed, VX_MODE_CAMERA, kNone},
        // On-screen menu in the USB picture: closed with the stream.
        {"on-screen menu", VX_MODE_CAMERA, VX_STREAM_NONE, kNone, false, false, 1080, kOpened, VX_MODE_CAMERA, kNone,
         VX_MODE_CAMERA, kOsd, Calls{"Vx_Range_Close"} + kClosed, VX_MODE_CAMERA, kNone},
        // The menu beside the display's: the front-end's stays.
        {"on-screen menu and display", VX_MODE_CAMERA, VX_STREAM_NONE, kNone, false, false, 1080, kOpened,
         VX_MODE_CAMERA, kNone, VX_MODE_CAMERA, kOsdVo, Calls{"Vx_Range_Close"} + kClosed, VX_MODE_CAMERA, kGui},
        // A monitor shows the display: the open closes the menus, stops the
        // display and has the output restarted for the stream's size.
        {"monitor with a menu", VX_MODE_CAMERA, VX_STREAM_VO, kGui, true, true, 1080,
         Calls{"VX_Send_SET_MESSAGE 3012", "SetChangeHdmi"} + kOpened, VX_MODE_CAMERA, kNone, VX_MODE_CAMERA, kNone,
         kClosed, VX_MODE_CAMERA, kNone},
        // A 1536-line stream switches the monitor's output off instead.
        {"monitor at 1536 lines", VX_MODE_CAMERA, VX_STREAM_VO, kNone, true, true, 1536, kOpened, VX_MODE_CAMERA, kNone,
         VX_MODE_CAMERA, kNone, kClosed, VX_MODE_CAMERA, kNone},
        // The HDMI-input mode stays, and the front-end and the lens are not told.
        {"HDMI input", VX_MODE_HDMI_IN, VX_STREAM_NONE, kNone, false, false, 1080, Calls{}, VX_MODE_HDMI_IN, kNone,
         VX_MODE_HDMI_IN, kNone, Calls{}, VX_MODE_HDMI_IN, kNone},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        vxmedia::reset();
        peer::clear();
        vxsim::write_file(kHpd, c.monitor ? "HDMI=1\n" : "HDMI=0\n");
        Vx_SystemState_Clear();
        g_stConfig.s32StreamMode = c.display ? VX_STREAM_MODE_ENC_VO : VX_STREAM_MODE_ENC;
        if (c.display) start_display();
        Vx_State_SetMode(c.mode);
        Vx_State_SetStreamState(c.stream);
        Vx_State_SetOverlay(c.overlay);
        const size_t switches = disp.switches().size();

        open_stream(c.height);
        EXPECT_EQ(peer::calls_of("set_vsync_freq"), Calls{"set_vsync_freq 30"});
        Calls open_calls;
        for (const std::string& call : peer::calls())
            if (call.compare(0, 14, "set_vsync_freq") != 0) open_calls.push_back(call);
        EXPECT_EQ(open_calls, c.on_open);
        EXPECT_EQ(g_stConfig.bUvcStreaming.load(), 1);
        EXPECT_EQ(Vx_State_GetMode(), c.mode_open);
        EXPECT_EQ(Vx_State_GetOverlay(), c.overlay_open);
        EXPECT_EQ(g_stSystemState.bVoStart, 0);  // a running display was stopped
        // The display output switched off for a 1536-line stream.
        std::vector<vxboard::DisplayDebugModel::Switch> off;
        if (c.monitor && c.height == 1536) off.push_back({0, 0});
        const auto all = disp.switches();
        EXPECT_EQ(std::vector<vxboard::DisplayDebugModel::Switch>(all.begin() + long(switches), all.end()), off);

        peer::clear();
        Vx_State_SetMode(c.mode_close);
        Vx_State_SetOverlay(c.overlay_close);
        close_stream();
        EXPECT_EQ(peer::calls(), c.on_close);
        EXPECT_EQ(g_stConfig.bUvcStreaming.load(), 0);
        EXPECT_EQ(g_stConfig.s32RecStatus.load(), 0);
        EXPECT_EQ(Vx_State_GetMode(), c.mode_after);
        EXPECT_EQ(Vx_State_GetOverlay(), c.overlay_after);
        EXPECT_EQ(vxmedia::outstanding_frames(), 0);
    }
#ifndef __SANITIZE_THREAD__  // where every 4K frame is heavy enough for an advance to wait its grace
    EXPECT_EQ(clock.grace_timeouts(), 0);
#endif
}

TEST_F(StreamModeTest, ADialogClosedOnATurnedPictureLeavesTheMirroredMode) {
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x10;  // flip without mirror
    open_stream(1080);
    Vx_State_SetMode(VX_MODE_REC_DIALOG);
    close_stream();
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_MIRROR);
}

TEST_F(StreamModeTest, ARecordingStoppedByTheCloseGivesTheMonitorItsDisplayBack) {
    vxsim::write_file(kHpd, "HDMI=1\n");
    open_stream(1080);
    Vx_State_SetMode(VX_MODE_RECORD);
    close_stream();
    EXPECT_EQ(g_stSystemState.bVoStart, 1);
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_VO);
    vxtest::stdout_of([] { vxsim::run_stepping([] { Sdk_Video_StopVo(&g_stConfig); }); });
}

TEST_F(StreamModeTest, InTheHdmiInputModeTheUsbCameraCanShowTheInput) {
    Vx_State_SetMode(VX_MODE_HDMI_IN);
    g_stSystemData.stOsdData[VX_DATA_CURRENT].sUsbMode = 1;
    open_stream(1080);
    EXPECT_EQ(peer::calls_of("set_disable_lens_command"), Calls{"set_disable_lens_command 1"});
    EXPECT_EQ(g_stSystemState.bUvcHdmiIn, 1);
    EXPECT_EQ(g_stConfig.s32CapDev0, VX_CAP_DEV_HDMI_IN);
    EXPECT_FALSE(vxmedia::vi_attr_log(VX_CAP_DEV_HDMI_IN).empty());
    EXPECT_TRUE(vxmedia::vi_attr_log(VX_CAP_DEV_CAMERA).empty());
    close_stream();
    EXPECT_EQ(peer::calls_of("set_disable_lens_command"),
              (Calls{"set_disable_lens_command 1", "set_disable_lens_command 0"}));
    EXPECT_EQ(g_stSystemState.bUvcHdmiIn, 0);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_HDMI_IN);
    g_stSystemData.stOsdData[VX_DATA_CURRENT].sUsbMode = 0;
}

TEST_F(StreamModeTest, APassThroughOutsideTheHdmiInputModeStopsForTheStream) {
    vxtest::stdout_of([] { Sdk_Video_Start_HdmiInPut(&g_stConfig); });
    ASSERT_EQ(g_stSystemState.bHdmiInStart, 1);
    open_stream(1080);
    EXPECT_EQ(g_stSystemState.bHdmiInStart, 0);
    EXPECT_EQ(g_stConfig.s32HdmiHlay0, -1);
    close_stream();
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
}

}  // namespace
