// The camera program's end of the GUI pipe link on real FIFOs in the sandbox,
// with the test as the front-end on the other ends: pipes made owner-only
// without a shell, messages in order whichever program starts first, a
// message in two writes, a full pipe, standby, every message the camera
// sends byte for byte and the settings snapshot against its golden file.
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"
#include "vx_data.h"
#include "vx_fifo.h"
#include "vx_gui_code.h"
#include "vx_gui_send.h"
#include "vx_peer_calls.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using vxtest::stdout_of;
using Codes = std::vector<int>;

std::mutex g_mu;
Codes g_dispatched;
std::vector<int> g_menu_state;  // the lens library's menu state calls

// The command dispatcher's place: what the reader hands over, in order.
void record(VX_INT32 code, const cJSON*) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_dispatched.push_back(code);
}

Codes dispatched() {
    std::lock_guard<std::mutex> lk(g_mu);
    return g_dispatched;
}

std::string msg(int code) { return "{\n\t\"cmdType\":\t" + std::to_string(code) + "\n}"; }

std::string golden(const char* name) {
    std::ifstream f(std::string(VX_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

VX_INT32 lens_ctrl_menu_state(VX_INT32 value) {
    std::lock_guard<std::mutex> lk(g_mu);
    g_menu_state.push_back(value);
    return 0;
}

namespace {

struct GuiLinkTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    int peer_w = -1;  // the front-end's write end (MINIGUI_WRITE)
    int peer_r = -1;  // the front-end's read end (MINIGUI_READ)

    void SetUp() override {
        Vx_SystemState_Clear();
        g_stSystemState.u8Power = 1;
        vxsim::make_dirs("/mnt/UDISK");
        std::lock_guard<std::mutex> lk(g_mu);
        g_dispatched.clear();
        g_menu_state.clear();
        Vx_Fifo_SetDispatch(record);
    }
    void TearDown() override {
        vxsim::run_stepping([] { vx_fifo_destroy(); });
        Vx_Fifo_SetDispatch(nullptr);
        for (int fd : {peer_w, peer_r})
            if (fd >= 0) ::close(fd);
        EXPECT_EQ(clock.grace_timeouts(), 0);
    }

    // The camera's end up, its reader through its first pass and asleep.
    void start() {
        ASSERT_EQ(vx_fifo_create(), 0);
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    }
    // The front-end opens its ends as it would: read-write, non-blocking.
    void open_peer() {
        ASSERT_EQ(Vx_Pipe_Make(MINIGUI_READ), 0);
        ASSERT_EQ(Vx_Pipe_Make(MINIGUI_WRITE), 0);
        peer_w = ::open(vxsim::host_path(MINIGUI_WRITE).c_str(), OPEN_MODE);
        peer_r = ::open(vxsim::host_path(MINIGUI_READ).c_str(), OPEN_MODE);
        ASSERT_GE(peer_w, 0);
        ASSERT_GE(peer_r, 0);
    }
    void peer_write(const std::string& bytes) const {
        ASSERT_EQ(::write(peer_w, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Everything waiting for the front-end.
    std::string peer_read() const {
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(peer_r, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
        return out;
    }
    static void pass() { vxsim::clock_advance_ms(1); }  // one pass of the reader
};

TEST_F(GuiLinkTest, BothPipesAreMadeOwnerOnlyAndOpenedWithoutAShell) {
    start();
    for (const char* path : {MINIGUI_READ, MINIGUI_WRITE}) {
        SCOPED_TRACE(path);
        struct stat st;
        ASSERT_EQ(::lstat(vxsim::host_path(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode, mode_t(S_IFIFO | 0600));
    }
    EXPECT_GE(fd_w, 0);
    EXPECT_GE(fd_r, 0);
    EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>());
}

TEST_F(GuiLinkTest, ALinkThatCannotBeMadeStaysDown) {
    vxsim::write_file(MINIGUI_WRITE, "not a pipe");
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(vx_fifo_create(), -1); }),
              "gui pipe /mnt/UDISK/MiniGUI_UVC refused: not a FIFO\n");
    EXPECT_EQ(fd_w, -1);
    EXPECT_EQ(fd_r, -1);
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(VX_Send_SET_MESSAGE(KEYUP), 0); }), "");  // nothing to write to

    vxsim::Sandbox no_udisk;  // no "/mnt/UDISK" to make the pipes in
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(vx_fifo_create(), -1); }), "can not creat fifo for UVC_WRITE -1 :\n");
}

TEST_F(GuiLinkTest, MessagesWrittenBeforeTheReaderStartsAndAfterAreDispatchedInOrder) {
    open_peer();  // the front-end started first
    peer_write(msg(3057) + msg(3063) + msg(3199));
    start();
    EXPECT_EQ(dispatched(), Codes({3057, 3063, 3199}));

    peer_write(msg(3012) + "{\n\t\"cmdType\":\t3014,\n\t\"CamLayout\":\t1,\n\t\"HMDILayout\":\t2\n}" + msg(3016));
    pass();
    EXPECT_EQ(dispatched(), Codes({3057, 3063, 3199, 3012, 3014, 3016}));
}

TEST_F(GuiLinkTest, TheCameraStartedFirstLosesNothing) {
    start();
    VX_Send_SET_MESSAGE(KEYUP);
    VX_Set_Zoom(3, 0);
    VX_Send_SET_VERSION(ASK_CAMINFO);
    open_peer();  // the front-end comes later and reads with the same splitter
    VX_MSG_READER_S reader;
    Vx_MsgReader_Reset(&reader);
    Codes got;
    Vx_MsgReader_Read(
        &reader, peer_r, [](VX_INT32 code, const cJSON*, VX_VOID* arg) { static_cast<Codes*>(arg)->push_back(code); },
        &got);
    EXPECT_EQ(got, Codes({3001, 3040, 3199}));
}

TEST_F(GuiLinkTest, AMessageWrittenInTwoPartsIsDispatchedOnce) {
    start();
    open_peer();
    const std::string m = "{\n\t\"cmdType\":\t3050\n}";
    peer_write(m.substr(0, 9));
    pass();
    EXPECT_EQ(dispatched(), Codes());
    peer_write(m.substr(9) + msg(3012));
    pass();
    EXPECT_EQ(dispatched(), Codes({3050, 3012}));
}

TEST_F(GuiLinkTest, AMessageToAFullPipeIsReportedWithItsCode) {
    start();
    open_peer();
    // Nobody reads: fill the front-end's pipe to the last byte.
    const int w = ::open(vxsim::host_path(MINIGUI_READ).c_str(), OPEN_MODE);
    const std::string block(4096, 'f');
    while (::write(w, block.data(), block.size()) > 0) {}
    while (::write(w, "f", 1) > 0) {}
    ::close(w);
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(VX_Set_ErrorIcon(3), 0); }),
              "gui pipe: message 3025 not sent: Resource temporarily unavailable\n");
    const std::string waiting = peer_read();
    EXPECT_EQ(waiting.find('{'), std::string::npos);  // the lost message is nowhere
    // Room again: the next message goes out whole.
    EXPECT_EQ(stdout_of([] { VX_Send_SET_MESSAGE(INDICATOROVER); }), "");
    EXPECT_EQ(peer_read(), msg(3056));
}

TEST_F(GuiLinkTest, InStandbyWhatArrivesIsDrainedNotDispatched) {
    g_stSystemState.u8Power = 0;
    start();
    open_peer();
    peer_write(msg(3166) + "{\n\t\"cmdType\":\t31");  // even the start of a message is dropped
    pass();
    EXPECT_EQ(dispatched(), Codes());
    g_stSystemState.u8Power = 1;
    peer_write("67\n}" + msg(3012));
    pass();
    EXPECT_EQ(dispatched(), Codes({3012}));
}

// Every message the camera sends, byte for byte as the front-end reads it.
TEST_F(GuiLinkTest, EveryMessageTheCameraSendsIsPrintedExactly) {
    start();
    open_peer();
    g_stConfig.bUvcStreaming = 1;
    g_stConfig.s32SrcFps = 60;
    const struct {
        const char* what;
        std::function<void()> send;
        std::string text;
    } cases[] = {
        {"error icon", [] { VX_Set_ErrorIcon(7); }, "{\n\t\"cmdType\":\t3025,\n\t\"type\":\t7\n}"},
        {"zoom bands", [] { VX_Set_Zoom(8, 6); }, "{\n\t\"cmdType\":\t3040,\n\t\"Optical\":\t8,\n\t\"Digital\":\t6\n}"},
        {"zoom at 0, 0", [] { VX_Set_Zoom(0, 0); },
         "{\n\t\"cmdType\":\t3040,\n\t\"Optical\":\t0,\n\t\"Digital\":\t0\n}"},
        {"camera mode", [] { Vx_Set_Cmera_Mode(); },
         "{\n\t\"cmdType\":\t3223,\n\t\"UVC\":\t1,\n\t\"Fps\":\t60,\n\t\"RGB\":\t0\n}"},
        {"HDMI input state", [] { Vx_Set_HDMI_State(3); }, "{\n\t\"cmdType\":\t3050,\n\t\"State\":\t3\n}"},
        {"menu levels", [] { VX_Set_Menu(ASK_MENU, 1, 12, 0); },
         "{\n\t\"cmdType\":\t3241,\n\t\"L1Lv\":\t1,\n\t\"L2Lv\":\t12,\n\t\"L3Lv\":\t0\n}"},
        {"video time", [] { VX_Send_VIDEO_Time(5400000, 61234); },
         "{\n\t\"cmdType\":\t666,\n\t\"TotalTime\":\t5400000,\n\t\"NowTime\":\t61234\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.send();
        EXPECT_EQ(peer_read(), c.text);
    }
    // The plain codes the camera sends to the front-end.
    const int plain[] = {3001, 3002, 3003, 3004, 3005, 3007, 3008, 3012, 3016, 3017, 3023, 3024, 3026, 3027,
                         3028, 3029, 3030, 3031, 3032, 3033, 3034, 3035, 3036, 3037, 3038, 3039, 3042, 3043,
                         3044, 3045, 3056, 3125, 3126, 3166, 3169, 3181, 3182, 3183, 3184, 3185, 3186, 3187,
                         3188, 3189, 3190, 3191, 3192, 3193, 3196, 3197, 3247, 3249, 3252};
    for (int code : plain) {
        SCOPED_TRACE(code);
        EXPECT_EQ(VX_Send_SET_MESSAGE(code), 0);
        EXPECT_EQ(peer_read(), msg(code));
    }
}

TEST_F(GuiLinkTest, CameraModeClearsTheOverlayTheFullMenuAndTheLensMenuState) {
    start();
    open_peer();
    Vx_State_SetStreamState(VX_STREAM_VO | VX_STREAM_UVC);
    Vx_State_SetMode(VX_MODE_RECORD);
    Vx_State_SetOverlay(VX_OVERLAY_OSD_AND_VO);
    g_stSystemState.bFullMenu = 1;
    EXPECT_EQ(Vx_Set_Cmera_Mode(), 0);
    EXPECT_EQ(Vx_State_GetOverlay(), VX_OVERLAY_NONE);
    EXPECT_EQ(Vx_State_GetStreamState(), VX_STREAM_VO | VX_STREAM_UVC);
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_RECORD);
    EXPECT_EQ(g_stSystemState.bFullMenu, 0);
    std::lock_guard<std::mutex> lk(g_mu);
    EXPECT_EQ(g_menu_state, std::vector<int>({0}));
}

TEST_F(GuiLinkTest, SettingsSnapshotMatchesItsGoldenFile) {
    start();
    open_peer();
    g_stSystemState.s32FwVariant = 1;
    Vx_Use_Default_Data(&g_stSystemData, 0);  // the region's model string
    VX_OSD_DATA_S& o = g_stSystemData.stOsdData[VX_DATA_CURRENT];
    VX_UVC_DATA_S& u = g_stSystemData.stUvcData[VX_DATA_CURRENT];
    VX_SYS_DATA_S& y = g_stSystemData.stSysData[VX_DATA_CURRENT];
    o.bMenuMode = 1, o.bAutoMiracast = 0, o.s8Resolution = 3, o.s8ViewingAngle = 1, o.s8Volume = 10;
    o.sUsbMode = 2, o.s8PhotoQuality = 1, o.s8VideoRecQuality = 2, o.bVideoMode = 1, o.s8TimePluse = 5;
    o.s8PowerOff = 4, o.s8Language = 4, o.s8RotateAngle = 1, o.s8CurrentRotate = 3, o.bAutoStart = 1;
    o.bAFMode = 1, o.bDigitalZoom = 1, o.bRecFreeze = 1, o.bMFMode = 0, o.bRecAudioOut = 1, o.bDoubleAF = 1;
    u.s8Frequency = 2, u.bNDFilter = 1, u.s8WBMode = 4, u.s8PictureMode = 3, u.s8Sharpness = 15;
    u.s8Contrast = 20, u.s8DeNoise = 5;
    y.bInOutSwitch = 1, y.bMicSwitch = 0, y.bAudioSwitch = 1, y.bModeR1 = 1;
    // Factory values must not leak in.
    g_stSystemData.stOsdData[VX_DATA_FACTORY].s8Volume = 3;
    std::strcpy(g_stSystemState.as8MacAttr, "00:1a:2b:3c:4d:5e");

    VX_Send_SET_VERSION(ASK_CAMINFO);
    EXPECT_EQ(peer_read(), golden("gui_snapshot_3199.txt"));

    // 8-bit settings go as unsigned bytes; a text filling its field stops there.
    o.s8Volume = VX_INT8(200);
    std::memset(o.as8Version, 'V', sizeof o.as8Version);
    VX_Send_SET_VERSION(ASK_CAMINFO);
    cJSON* snap = cJSON_Parse(peer_read().c_str());
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(cJSON_GetObjectItem(snap, "volume")->valueint, 200);
    EXPECT_STREQ(cJSON_GetObjectItem(snap, "Fwver")->valuestring, std::string(32, 'V').c_str());
    cJSON_Delete(snap);
}

// Senders on several threads share the write end without a lock: each
// message goes out whole and each thread's messages keep their order.
TEST_F(GuiLinkTest, SendersOnSeveralThreadsNeverInterleave) {
    start();
    open_peer();
    auto sender = [](int base) {
        for (int i = 0; i < 300; ++i) VX_Send_VIDEO_Time(base, i);
    };
    std::thread a(sender, 1), b(sender, 2);
    a.join();
    b.join();
    VX_MSG_READER_S reader;
    Vx_MsgReader_Reset(&reader);
    std::vector<int> next(3, 0);
    int total = 0;
    struct Ctx {
        std::vector<int>* next;
        int* total;
    } ctx{&next, &total};
    while (Vx_MsgReader_Read(
               &reader, peer_r,
               [](VX_INT32 code, const cJSON* m, VX_VOID* arg) {
                   Ctx* c = static_cast<Ctx*>(arg);
                   VX_INT32 base = 0, now = -1;
                   EXPECT_EQ(code, VIDEO_TIME);
                   EXPECT_TRUE(Vx_Msg_GetInt(m, "TotalTime", &base));
                   EXPECT_TRUE(Vx_Msg_GetInt(m, "NowTime", &now));
                   EXPECT_EQ(now, (*c->next)[size_t(base)]++);
                   ++*c->total;
               },
               &ctx) > 0) {}
    EXPECT_EQ(total, 600);
}

}  // namespace
