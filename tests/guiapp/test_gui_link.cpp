// The front-end running in this process with the test as the camera on the
// real pipes: what each message does to the front-end's state and screen,
// the settings snapshot, its requests, its pipes and display layer, and the
// one-shot timer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "disp_model.h"
#include "gui_run.h"
#include "support/stdout_of.h"
#include "support/thread_state.h"
#include "vx_gui_code.h"
#include "vx_gui_data.h"
#include "vx_gui_wds_link.h"
#include "vx_pictures.h"

namespace {

using vxtest::CameraPeer;
using vxtest::GuiRun;

std::string code_msg(int code, const std::string& members = "") {
    return "{\"cmdType\": " + std::to_string(code) + (members.empty() ? "" : ", " + members) + "}";
}

// Pictures in the sandbox as the board has them.
void write_pictures() { ASSERT_TRUE(vxpictures::install(vxsim::root())); }

struct GuiLinkTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    void SetUp() override {
        vxminigui::reset();
        write_pictures();
    }
};

bool painted_input_error(int since_paint) {
    for (const vxminigui::Op& op : vxminigui::ops())
        if (op.paint > since_paint && op.kind == vxminigui::Op::Picture && op.path == VX_GUI_INPUT_ERROR &&
            op.box.left == 0 && op.box.top == 0 && op.box.right == 1920 && op.box.bottom == 1080)
            return true;
    return false;
}

// The gates between the pipe and the screen: which messages reach the
// window, what they set on the way, and the paint that follows.
TEST_F(GuiLinkTest, MessagesThroughTheGatesToTheScreen) {
    struct Before {
        int menu_stop = 0, loading = 0, hdmi = 0;
    };
    struct After {
        int message;  // the code the window ran last (0: none reached it)
        bool painted;
        int menu_stop, hdmi;
    };
    struct Case {
        const char* name;
        Before before;
        std::string sent;
        After want;
    };
    const Case cases[] = {
        {"a plain code", {}, code_msg(USBN1080P), {USBN1080P, true, 0, 0}},
        {"blocked by MenuStop", {1, 0, 0}, code_msg(USBN1080P), {0, false, 1, 0}},
        {"3025 ends MenuStop", {1, 0, 0}, code_msg(INDICATOR_ERROR, "\"type\": 3"), {INDICATOR_ERROR, true, 0, 0}},
        {"3056 ends MenuStop", {1, 0, 0}, code_msg(INDICATOROVER), {INDICATOROVER, true, 0, 0}},
        {"3223 with UVC 0 ends MenuStop", {1, 0, 0}, code_msg(CamMode, "\"UVC\": 0"), {CamMode, true, 0, 0}},
        {"3223 with UVC 1 keeps it", {1, 0, 0}, code_msg(CamMode, "\"UVC\": 1"), {0, false, 1, 0}},
        {"loading drops a plain code", {0, 1, 0}, code_msg(MMC_CONNECT), {0, false, 0, 0}},
        {"loading passes 3040", {0, 1, 0}, code_msg(ZOOM, "\"Optical\": 0"), {ZOOM, true, 0, 0}},
        {"loading passes 3223", {0, 1, 0}, code_msg(CamMode, "\"UVC\": 1"), {CamMode, true, 0, 0}},
        {"storage codes run as OK", {}, code_msg(USB_DISCONNECT), {KEYSURE, true, 0, 0}},
        {"HDMI 1 from none", {}, code_msg(ASK_HDMISTATE, "\"State\": 1"), {HDMI_INSERT_RESDRROR, true, 0, 2}},
        {"HDMI 1 while already 2", {0, 0, 2}, code_msg(ASK_HDMISTATE, "\"State\": 1"), {0, false, 0, 2}},
        {"HDMI 2 from none hands 3046 again",
         {},
         code_msg(ASK_HDMISTATE, "\"State\": 2"),
         {HDMI_DISINSERT, true, 0, 0}},
        {"HDMI 3", {}, code_msg(ASK_HDMISTATE, "\"State\": 3"), {HDMI_INSERT_RES1080, true, 0, 3}},
        {"HDMI 0 after 3", {0, 0, 3}, code_msg(ASK_HDMISTATE, "\"State\": 0"), {HDMI_DISINSERT, true, 0, 0}},
        {"HDMI unchanged", {0, 0, 3}, code_msg(ASK_HDMISTATE, "\"State\": 3"), {0, false, 0, 3}},
        {"4000 reaches the window", {}, code_msg(GET_MENU_INFO), {GET_MENU_INFO, true, 0, 0}},
        {"4001 does not", {}, code_msg(4001), {0, false, 0, 0}},
        {"3000 does not", {}, code_msg(3000), {0, false, 0, 0}},
        {"888 only sets the state", {}, code_msg(RGB_STATE, "\"State\": 1"), {0, false, 0, 0}},
        {"3249 is kept by the reader", {}, code_msg(FPST030), {0, false, 0, 0}},
        {"no cmdType", {}, "{\"State\": 1}", {0, false, 0, 0}},
        {"not JSON", {}, "{cmdType 3247}", {0, false, 0, 0}},
        {"split over two writes", {}, "\x02", {USBN1080P, true, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraPeer peer;
        ASSERT_TRUE(peer.ok());
        GuiRun run;
        Message = 0;  // the pointer's start notice is taken as OK
        MenuStop = c.before.menu_stop;
        Loading = c.before.loading;
        HDMI_State = c.before.hdmi;
        const int paints = vxminigui::paints();
        if (c.sent == "\x02") {  // one message cut across two reads
            const std::string m = code_msg(USBN1080P);
            peer.send(m.substr(0, 7));
            ASSERT_TRUE(GuiRun::settle(peer));
            peer.send(m.substr(7));
        } else {
            peer.send(c.sent);
        }
        ASSERT_TRUE(GuiRun::settle(peer));
        EXPECT_EQ(Message, c.want.message);
        EXPECT_EQ(vxminigui::paints() > paints, c.want.painted);
        EXPECT_EQ(MenuStop.load(), c.want.menu_stop);
        EXPECT_EQ(HDMI_State.load(), c.want.hdmi);
        EXPECT_EQ(painted_input_error(paints), c.want.message == USBN1080P);
    }
}

// What the reader keeps from the messages it decodes itself.
TEST_F(GuiLinkTest, DecodedMembers) {
    CameraPeer peer;
    GuiRun run;
    peer.send(code_msg(ZOOM, "\"Optical\": 0, \"Digital\": 4") +
              code_msg(CamMode, "\"UVC\": 1, \"Fps\": 60, \"RGB\": 1") + code_msg(INDICATOR_ERROR, "\"type\": 6") +
              code_msg(VIDEO_TIME, "\"TotalTime\": 5000000000, \"NowTime\": 1200") +
              code_msg(MiracastName, "\"Name\": \"" + std::string(200, 'n') + "\""));
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(Optical_Lv.load(), 1);
    EXPECT_EQ(Digital_Lv.load(), 4);
    EXPECT_EQ(UVC_State.load(), 1);
    EXPECT_EQ(FPS_State.load(), 60);
    EXPECT_EQ(RGB_State.load(), 1);
    EXPECT_EQ(Err_Message.load(), 6);
    EXPECT_EQ(TIMEMAX.load(), 5000000000LL);
    EXPECT_EQ(TIMENOW.load(), 1200);
    EXPECT_EQ(std::string(VX_Get_MiracastName()), std::string(127, 'n'));
    peer.send(code_msg(FPST030) + code_msg(RGB_STATE, "\"State\": 7") + code_msg(CamMode));
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(FPS_State.load(), 0);  // 3223 without members: every one counts as 0
    EXPECT_EQ(RGB_State.load(), 0);
    EXPECT_EQ(UVC_State.load(), 0);
}

// The settings snapshot sets every setting variable by its key; a member the
// message lacks sets 0, and the texts it lacks stay as they were.
TEST_F(GuiLinkTest, SettingsSnapshot) {
    const std::map<std::string, std::atomic<VX_INT32>*> vars = {
        {"menu_mode", &Menu},
        {"frequency", &HZ},
        {"ndfilter", &ND},
        {"auto_miracast", &Miracast_Auto},
        {"resolution", &Resolution},
        {"viewing_angle", &DisplayRatio},
        {"mic_switch", &AudioSwitching},
        {"audio_switch", &AudioOut},
        {"volume", &Volume},
        {"usb_mode", &UsbCamera},
        {"photo_quality", &ImageQuality},
        {"video_rec_quality", &VideoQuality},
        {"video_mode", &REC},
        {"timep_pluse", &Timelapse},
        {"power_off", &AutoOff},
        {"language", &Language},
        {"rotate_angle", &Angle},
        {"Rotate", &Rotate},
        {"auto_start", &AutoStartup},
        {"AFMode", &AF},
        {"wb_mode", &WB},
        {"picture_mode", &VideoMode},
        {"sharpness", &ContourCorrection},
        {"contrast", &Contrast},
        {"mf_mode", &MF},
        {"denoise", &Noise},
        {"uvc_caudio", &UVCVoice},
        {"mode_r1", &R1},
        {"double_af", &DoubleAF},
    };
    CameraPeer peer;
    GuiRun run;
    std::string members =
        "\"digital_zoom\": 1000, \"Fwver\": \"TQ-HUV517-1037\", \"Macaddress\": \"" + std::string(300, 'm') + "\"";
    int value = 100;
    for (const auto& v : vars) members += ", \"" + v.first + "\": " + std::to_string(value++);
    // The snapshot and a key code in one read: the settings are in place first.
    peer.send(code_msg(ASK_CAMINFO, members) + code_msg(USBN1080P));
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(Message, USBN1080P);
    value = 100;
    for (const auto& v : vars) EXPECT_EQ(v.second->load(), value++) << v.first;
    EXPECT_EQ(Digitalzoom.load(), 1000);
    EXPECT_EQ(RECFreeze.load(), 1000);
    EXPECT_STREQ(VX_Get_FWver(), "TQ-HUV517-1037");
    EXPECT_EQ(std::string(VX_Get_Macaddress()), std::string(127, 'm'));

    peer.send(code_msg(ASK_CAMINFO, "\"volume\": 3"));
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(Volume.load(), 3);
    EXPECT_EQ(Contrast.load(), 0);
    EXPECT_EQ(Digitalzoom.load(), 0);
    EXPECT_STREQ(VX_Get_FWver(), "TQ-HUV517-1037");
}

// The input-error picture stays until the next code repaints; the two
// screens are saved for a person to look at.
TEST_F(GuiLinkTest, InputErrorScreenComesAndGoes) {
    CameraPeer peer;
    GuiRun run;
    EXPECT_EQ(vxminigui::pixel(960, 540), 0u);
    EXPECT_EQ(vxminigui::pixel(0, 0), 0u);
    ASSERT_TRUE(vxminigui::save_png(VX_SCREEN_DIR "/guiapp_empty.png"));
    peer.send(code_msg(USBN1080P));
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(vxminigui::pixel(960, 540), vxpictures::colour(VX_GUI_INPUT_ERROR));
    ASSERT_TRUE(vxminigui::save_png(VX_SCREEN_DIR "/guiapp_input_error.png"));
    peer.send(code_msg(HDMI_DISINSERT));
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(vxminigui::pixel(960, 540), 0u);
}

// An input-error picture that is missing draws nothing; one that is damaged
// leaves a black screen rather than a half-drawn one.
TEST_F(GuiLinkTest, UnreadableInputErrorPicture) {
    struct Case {
        const char* name;
        std::string content;  // kept short of a picture, or none
        uint32_t want;
    };
    const Case cases[] = {{"missing", "", 0u}, {"damaged", "\x89PNG\r\n\x1a\n garbage", 0xFF000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxsim::Sandbox sandbox;
        if (!c.content.empty()) vxsim::write_file(VX_GUI_INPUT_ERROR, c.content);
        CameraPeer peer;
        GuiRun run;
        peer.send(code_msg(USBN1080P));
        ASSERT_TRUE(GuiRun::settle(peer));
        EXPECT_EQ(vxminigui::pixel(960, 540), c.want);
    }
}

// The requests the front-end writes to the camera.
TEST_F(GuiLinkTest, Requests) {
    CameraPeer peer;
    GuiRun run;
    struct Case {
        std::function<void()> send;
        std::string want;
    };
    const Case cases[] = {
        {[] { VX_Send_SET_MESSAGE(3121); }, R"({"cmdType":3121})"},
        {[] { VX_Send_MiracastName("tv"); }, R"({"cmdType":3041,"Name":"tv"})"},
        {[] { VX_Send_Macaddress("00:11"); }, R"({"cmdType":3054,"Mac":"00:11"})"},
        {[] { VX_Set_Menu(4, 5, 6, 7, 8); }, R"({"cmdType":3241,"MenuLv":1,"L1Lv":5,"L2Lv":6,"L3Lv":7,"Set":8})"},
        {[] { VX_Set_HDMI_State(2); }, R"({"cmdType":3050,"State":2})"},
        {[] { VX_Send_VIDEO_Play(3, 1); }, R"({"cmdType":3172,"path":1,"VideoNum":3})"},
        {[] { VX_Send_VIDEO_Layout(3015, 2, 0); }, R"({"cmdType":3015,"CamLayout":2,"HMDILayout":0})"},
        {[] { VX_Send_Cam_Connect(1, 0); }, R"({"cmdType":3223,"UVC":1,"RGB":0})"},
    };
    for (const Case& c : cases) {
        vxtest::stdout_of(c.send);
        EXPECT_EQ(peer.received(), std::vector<std::string>{c.want});
    }
}

// The pipes are made owner-only without a shell; a node at a pipe's path that
// is not this user's FIFO is refused and the front-end runs without the link.
TEST_F(GuiLinkTest, PipesMadeSafely) {
    vxsim::make_dirs("/mnt/UDISK");  // the internal storage always stands
    {
        GuiRun run;
        for (const char* p : {MINIGUI_READ, MINIGUI_WRITE}) {
            struct stat st;
            ASSERT_EQ(lstat(vxsim::host_path(p).c_str(), &st), 0) << p;
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0600u);
        }
        for (const std::string& cmd : vxsim::shell_log()) EXPECT_EQ(cmd.find("chmod"), std::string::npos) << cmd;
    }
    vxsim::Sandbox sandbox;
    vxsim::write_file(MINIGUI_READ, "not a pipe");
    const std::string out = vxtest::stdout_of([] {
        GuiRun run;
        vxsim::clock_advance_ms(5);
    });
    EXPECT_NE(out.find("refused: not a FIFO"), std::string::npos);
}

// With the start-up result that asks for it, the user interface's layer is
// set to per-pixel alpha over the whole screen; otherwise "/dev/disp" is left.
TEST_F(GuiLinkTest, DisplayLayer) {
    struct Case {
        int init_result;
        int fail_ioctl;
        size_t requests;
    };
    for (const Case& c : {Case{888, 0, 2}, Case{0, 0, 0}, Case{888, EINVAL, 2}}) {
        SCOPED_TRACE(c.init_result);
        vxsim::Sandbox sandbox;
        vxboard::DispModel disp;
        if (c.fail_ioctl) disp.fail_ioctl(c.fail_ioctl, DISP_LAYER_GET_CONFIG);
        vxminigui::reset();
        vxminigui::set_init_result(c.init_result);
        GuiRun run;
        const std::vector<vxboard::DispModel::Request> log = disp.log();
        ASSERT_EQ(log.size(), c.requests);
        if (c.requests == 0) continue;
        EXPECT_EQ(log[0].req, static_cast<unsigned long>(DISP_LAYER_GET_CONFIG));
        EXPECT_EQ(log[1].req, static_cast<unsigned long>(DISP_LAYER_SET_CONFIG));
        EXPECT_EQ(log[1].screen, 0u);
        EXPECT_EQ(log[1].count, 1u);
        const disp_layer_config l = disp.layer(0, 2, 0);
        EXPECT_EQ(l.enable, 1u);
        EXPECT_EQ(l.info.mode, unsigned(LAYER_MODE_BUFFER));
        EXPECT_EQ(l.info.alpha_mode, DISP_ALPHA_PIXEL);
        EXPECT_EQ(l.info.alpha_value, 255);
        EXPECT_EQ(l.info.fb.crop.x, 0);
        EXPECT_EQ(l.info.fb.crop.width, 1920);
        EXPECT_EQ(l.info.fb.crop.height, 1080);
    }
}

// Timer 555 ends a transient screen: back to what the mode implies.
TEST_F(GuiLinkTest, OneShotTimerEndsTransientScreens) {
    struct Case {
        int gui, mode, videotape, freeze;
        int want_gui;
        bool erased;
    };
    const Case cases[] = {
        {GUI_ZOOM, MODE_CAMERA, 0, 0, GUI_NONE, true},
        {GUI_LIGHT, MODE_MIRACAST, 1, 0, GUI_NONE, true},
        {GUI_CAPTURE, MODE_MIRROR, 0, 0, GUI_MIRROR, false},
        {GUI_FOCUS, MODE_MICROSCOPE, 0, 0, GUI_MICROSCOPE, false},
        {GUI_MEMORY_ERROR, MODE_CAMERA, 1, 0, GUI_VIDEOTAPE, false},
        {GUI_ZOOM, MODE_CAMERA, 0, 1, GUI_FREEZE, false},
        {GUI_VIDEOTAPE, MODE_CAMERA, 1, 0, GUI_VIDEOTAPE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gui);
        GuiRun run;
        GUI = c.gui;
        MiniGuiMode = c.mode;
        videotape = c.videotape;
        FREEZE = c.freeze;
        SetTimerEx(hMainWnd, VX_TIMER_ONESHOT, 300, nullptr);
        // The loop woken by the new timer sleeps again, to its instant, before
        // time moves: a wait it worked out during the advance would end late.
        ASSERT_TRUE(vxsim::clock_hold_until(
            [] { return vxminigui::idle() && vxsim::clock_sleepers() >= GuiRun::kSleepers; }, 10000));
        const int paints = vxminigui::paints();
        vxsim::clock_advance_ms(2999);
        ASSERT_TRUE(vxminigui::wait_idle());
        EXPECT_EQ(GUI, c.gui);
        vxsim::clock_advance_ms(1);
        ASSERT_TRUE(vxminigui::wait_idle());
        EXPECT_EQ(GUI, c.want_gui);
        bool erased = false;
        for (const vxminigui::Op& op : vxminigui::ops())
            erased = erased || (op.paint > paints && op.kind == vxminigui::Op::Erase);
        EXPECT_EQ(erased, c.erased);
        // Once per arming.
        const int after = vxminigui::paints();
        vxsim::clock_advance_ms(10000);
        ASSERT_TRUE(vxminigui::wait_idle());
        EXPECT_EQ(vxminigui::paints(), after);
        Vx_Gui_ResetState();
    }
}

// Table indices from a peer or the settings file are bounded before use.
TEST(GuiIndex, OutOfRangeGivesNoneAndOneLine) {
    struct Case {
        int value, count, want;
    };
    for (const Case& c : {Case{0, 5, 0}, Case{4, 5, 4}, Case{5, 5, -1}, Case{-1, 5, -1}, Case{255, 3, -1}}) {
        Vx_Gui_ResetState();
        std::string out = vxtest::stdout_of([&] { EXPECT_EQ(Vx_Gui_Index(c.value, c.count, "language"), c.want); });
        EXPECT_EQ(out.empty(), c.want >= 0) << c.value;
        out = vxtest::stdout_of([&] { Vx_Gui_Index(c.value, c.count, "language"); });
        EXPECT_TRUE(out.empty());
    }
}

// The pipe readers on the real clock: each sleeps until bytes come, takes a
// message written while it sleeps without waiting out a period, and ends as
// soon as it is stopped in its wait.
TEST(PipeReaders, WakeForAMessageAndForTheirStop) {
    vxsim::Sandbox sandbox;
    vxsim::make_dirs("/mnt/UDISK");
    vxsim::make_dirs("/mnt/app_data");
    struct Reader {
        const char* name;
        VX_INT32 (*open)();
        VX_VOID* (*proc)(VX_VOID*);
        VX_VOID (*stop)();
        VX_VOID (*close)();
        const char* pipe;  // the one it reads
        std::string message;
        std::function<bool()> handled;
    };
    const Reader readers[] = {
        {"camera pipe", vx_fifo_create, vx_fifo_proc, vx_fifo_stop, vx_fifo_close, MINIGUI_READ,
         code_msg(ZOOM, "\"Optical\": 7, \"Digital\": 2"), [] { return Optical_Lv == 7 && Digital_Lv == 2; }},
        {"daemon pipe", Vx_Miracast_Msg_Init, Vx_Miracast_Hdl, Vx_Miracast_Stop, Vx_Miracast_Close, MIRACAST_READ,
         code_msg(MIRACAST_LIST_PEERS, "\"peerCount\": 1, \"peerName\": [\"Hall TV\\r\\naa:01\"]"),
         [] { return Miracast_ObjectNum == 1 && std::string(ObjecMac[0]) == "aa:01"; }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.open(), VX_SUCCESS);
        const int fd = ::open(vxsim::host_path(r.pipe).c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        std::atomic<pid_t> tid{0};
        std::atomic<bool> ended{false};
        std::thread th([&] {
            tid = pid_t(syscall(SYS_gettid));
            r.proc(nullptr);
            ended = true;
        });
        auto asleep = [&] { return tid != 0 && vxtest::thread_sleeps(tid); };
        auto unread = [&] {
            int n = 0;
            ioctl(fd, FIONREAD, &n);
            return n;
        };
        EXPECT_TRUE(vxsim::clock_hold_until(asleep, 10000));
        ASSERT_EQ(::write(fd, r.message.data(), r.message.size()), ssize_t(r.message.size()));
        EXPECT_TRUE(vxsim::clock_hold_until([&] { return unread() == 0; }, 10000)) << "the message waits";
        EXPECT_TRUE(vxsim::clock_hold_until(asleep, 10000));
        r.stop();
        if (!vxsim::clock_hold_until([&] { return ended.load(); }, 10000)) {
            th.detach();  // still waiting: the process ends with it
            FAIL() << "the stop did not end the wait";
        }
        th.join();
        EXPECT_TRUE(r.handled());
        r.close();
        ::close(fd);
    }
    Vx_Fifo_ResetState();
    Vx_Miracast_ResetState();
}

}  // namespace
