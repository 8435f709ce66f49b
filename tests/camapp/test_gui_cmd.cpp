// The front-end's commands carried out by the camera: settings applied,
// stored and saved (or refused and reported), the view and wireless-display
// codes with their mode words, playback driving the player, and the whole
// path over the real pipes. The lens library is a recording stand-in.
#include <gtest/gtest.h>

#include "support/lens_cmd_standins.h"
#include "support/settings_file.h"
#include "support/stdout_of.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "gpio_model.h"
#include "lens_cmd.h"
#include "media_sim.h"
#include "sim.h"
#include "vx_data.h"
#include "vx_fifo.h"
#include "vx_gpio.h"
#include "vx_gui_cmd.h"
#include "vx_gui_code.h"
#include "vx_mode_ctrl.h"
#include "vx_osd_menu.h"
#include "vx_pipe.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using vxtest::lens_calls;
using vxtest::stdout_of;
using Calls = std::vector<std::string>;

// These three return references into the current copy of the settings, so tests use them both to
// prepare a value and to check what a command stored. The factory copy sits beside it in the same
// arrays.
VX_OSD_DATA_S& osd() { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }
VX_UVC_DATA_S& uvc() { return g_stSystemData.stUvcData[VX_DATA_CURRENT]; }
VX_SYS_DATA_S& sys() { return g_stSystemData.stSysData[VX_DATA_CURRENT]; }

// Commands go straight into the dispatcher through send(), and whatever the camera answers lands
// in a pipe that the test reads back. Settings, system state and configuration are globals, so
// SetUp puts them into a known state before each test.
struct GuiCmdTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    int answers[2] = {-1, -1};  // what the camera sends, read here

    void SetUp() override {
        Vx_SystemState_Clear();
        g_stSystemState.u8Power = 1;
        vxsim::make_dirs("/mnt/UDISK");
        vxsim::make_dirs("/mnt/app_data");
        g_stSystemData = {};
        // The refusal test relies on contrast 10 and frequency 1 still being there afterwards. The
        // picture test needs its first codes to differ from these values, because an unchanged
        // setting is not saved.
        uvc().s8Sharpness = 7;
        uvc().s8Contrast = 10;
        uvc().s8Frequency = 1;
        g_stConfig.s32IspDev = 0;
        g_stConfig.bUvcStreaming = 0;
        // Reading the recorded lens calls also empties the record, so this drops what an earlier
        // test left behind.
        lens_calls();
        vxtest::lens_result = LENS_RES_COMPLETION;
        // The pipe must not block: sent_text() reads until nothing is left, and on a blocking pipe
        // that last read would hang the test.
        ASSERT_EQ(::pipe2(answers, O_NONBLOCK), 0);
        fd_w = answers[1];
        // Saves are counted from the shell log, so it is cleared last to start each test at zero.
        vxsim::shell_clear_log();
    }
    void TearDown() override {
        // The camera's descriptor is withdrawn before the pipe is closed, so that no later send
        // writes to a closed or reused number.
        fd_w = -1;
        for (int fd : answers) ::close(fd);
        vxmedia::reset();
    }

    // The extra members are pasted in as text and must start with their own comma, as in
    // ,"path":0. The message still belongs to the caller after the dispatch and is deleted here. A
    // failed parse ends only this helper, not the test that called it.
    static void send(int code, const std::string& members = "") {
        const std::string text = "{\"cmdType\":" + std::to_string(code) + members + "}";
        cJSON* msg = cJSON_Parse(text.c_str());
        ASSERT_NE(msg, nullptr) << text;
        Vx_GuiCmd_Dispatch(code, msg);
        cJSON_Delete(msg);
    }
    // What the camera sent since the last look.
    std::string sent_text() const {
        std::string all;
        char buf[4096];
        // The loop ends on an empty pipe as well as on an error, so each look takes everything out
        // and the next one sees only newer messages.
        for (ssize_t n; (n = ::read(answers[0], buf, sizeof buf)) > 0;) all.append(buf, size_t(n));
        return all;
    }
    // Codes of the messages the camera sent since the last look.
    std::vector<int> sent() const {
        const std::string all = sent_text();
        std::vector<int> codes;
        for (size_t at = 0; (at = all.find("\"cmdType\":", at)) != std::string::npos;) {
            // The searched text is 10 characters long, so this moves to just behind the colon. The
            // printed JSON has a tab there, which is skipped, and stoi stops at the comma:
            // "cmdType":, a tab and 3050, give 3050.
            at += 10;
            codes.push_back(std::stoi(all.substr(all.find_first_not_of(" \t", at))));
        }
        return codes;
    }
    static int saves() { return vxtest::settings_saves(); }
};

// ---- settings ----

TEST_F(GuiCmdTest, PictureSettingsReachTheIspByTheirFormulasAndAreSavedOnce) {
    // A pointer to member lets one table check different ISP controls. The stored value and the
    // ISP value differ: code 3157 is stored as contrast 20 and reaches the ISP as 60, while 3240
    // is stored as sharpness 15 and reaches it as 8.
    struct Case {
        int code;
        int vxmedia::IspControls::*ctl;
        int isp;
    };
    const Case cases[] = {
        {3137, &vxmedia::IspControls::contrast, -60}, {3157, &vxmedia::IspControls::contrast, 60},
        {3226, &vxmedia::IspControls::sharpness, -6}, {3240, &vxmedia::IspControls::sharpness, 8},
        {3165, &vxmedia::IspControls::nr3d, 100},     {3062, &vxmedia::IspControls::flicker, 2},
        {3117, &vxmedia::IspControls::color_temp, 5}, {3118, &vxmedia::IspControls::color_temp, 4},
        {3119, &vxmedia::IspControls::color_temp, 6}, {3120, &vxmedia::IspControls::awb_mode, 1},
        {3116, &vxmedia::IspControls::awb_mode, 0},
    };
    uvc().s8WBMode = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // With the log cleared for each case, the count of 1 belongs to this code alone, and it
        // must stay 1 when the same code comes again.
        vxsim::shell_clear_log();
        stdout_of([&] { send(c.code); });
        EXPECT_EQ(vxmedia::isp_controls(0).*c.ctl, c.isp);
        EXPECT_EQ(saves(), 1);
        stdout_of([&] { send(c.code); });  // the same value again
        EXPECT_EQ(saves(), 1);
    }
    EXPECT_EQ(uvc().s8Contrast, 20);
    EXPECT_EQ(uvc().s8Sharpness, 15);
    EXPECT_EQ(uvc().s8DeNoise, 5);
    // This reads the saved file rather than memory, so it shows that the new contrast really got
    // there.
    EXPECT_EQ(vxtest::settings_value("contrast"), 20);
}

TEST_F(GuiCmdTest, WhiteBalanceIsAppliedEveryTimeAndSavedOnlyWhenNew) {
    send(3117);
    vxmedia::IspControls seen = vxmedia::isp_controls(0);
    EXPECT_EQ(seen.color_temp, 5);
    // The reset wipes the simulated ISP, so the 5 seen next can only come from the second command.
    // The stored value has not changed by then, which is why there is still one save.
    vxmedia::reset();
    send(3117);
    EXPECT_EQ(vxmedia::isp_controls(0).color_temp, 5);
    EXPECT_EQ(saves(), 1);
}

// Only the noise setting prints its ISP calls' results, in the platform's
// result form.
TEST_F(GuiCmdTest, NoiseSettingPrintsItsTwoCallsInTheResultForm) {
    // The calls are printed as they are spelled in the source, so the odd spelling of the variable
    // is part of the expected output.
    const char* set = "AW_MPI_ISP_Set3NRAttr(g_stConfig.s32IspDev, s32Vaule)";
    const char* get = "AW_MPI_ISP_Get3NRAttr(g_stConfig.s32IspDev, &s32Vaule)";
    std::string out = stdout_of([] { send(3163); });
    EXPECT_EQ(out, std::string(set) + ":OK 0x0\n" + get + ":OK 0x0\n");
    g_stConfig.s32IspDev = -1;  // no such ISP: both calls fail
    out = stdout_of([] { send(3164); });
    for (const char* call : {set, get}) {
        // A failure is set off by five line breaks on each side. The result code after 0x is left
        // open, as only the form matters here.
        const size_t at = out.find(std::string(" Error: ") + call + " 0x");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.compare(0, 6, "\n\n\n\n\n "), 0) << out;
        EXPECT_NE(out.find(" failed\n\n\n\n\n", at), std::string::npos) << out;
    }
}

TEST_F(GuiCmdTest, ARefusedApplyStoresNothingAndTellsTheFrontEndWhatHolds) {
    g_stConfig.s32IspDev = -1;  // no such ISP: every picture call fails
    // The last code is 3163, the noise setting. Each refusal must send exactly one ASK_CAMINFO.
    for (int code : {3157, 3240, 3062, 3160 + 3}) {
        SCOPED_TRACE(code);
        stdout_of([&] { send(code); });
        EXPECT_EQ(sent(), std::vector<int>{ASK_CAMINFO});
    }
    // The ISP works again from here on, so the refusals that follow come from the lens alone. 3257
    // reaches the lens in this test because digital zoom is off.
    g_stConfig.s32IspDev = 0;
    vxtest::lens_result = LENS_RES_NOT_EXECUTABLE;  // the menu mode's setter has no result to refuse with
    for (int code : {3064, 3113, 3115, 3257}) {
        SCOPED_TRACE(code);
        send(code);
        EXPECT_EQ(sent(), std::vector<int>{ASK_CAMINFO});
    }
    // A setting is stored only after it was applied, so after eight refusals nothing is saved and
    // the values are still those from SetUp.
    EXPECT_EQ(saves(), 0);
    EXPECT_EQ(uvc().s8Contrast, 10);
    EXPECT_EQ(uvc().s8Frequency, 1);
    EXPECT_EQ(uvc().bNDFilter, 0u);
    EXPECT_EQ(osd().bDigitalZoom, 0u);
}

TEST_F(GuiCmdTest, LensAndStoredOnlySettings) {
    struct Case {
        int code;
        Calls lens;
        int saves;
    };
    // The rows build on each other and must keep their order: 3257 is silent only because 3115 has
    // just switched digital zoom on, and the second 3087 saves nothing because the first one
    // already stored the value.
    const Case cases[] = {
        {3058, {"menu_items 1"}, 1},
        {3064, {"nd 2"}, 1},
        {3063, {"nd 3"}, 1},
        {3113, {"af zmtrig"}, 1},
        {3112, {"af onepush"}, 1},
        {3115, {"dzoom on"}, 1},
        {3257, {}, 0},  // rec-freeze already on with the digital zoom
        {3256, {"dzoom off"}, 1},
        {3087, {}, 1},
        {3087, {}, 0},
        {3111, {}, 1},
        {3111, {}, 1},  // auto start saves every time
        {3259, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        vxsim::shell_clear_log();
        send(c.code);
        EXPECT_EQ(lens_calls(), c.lens);
        EXPECT_EQ(saves(), c.saves);
    }
    EXPECT_EQ(osd().s8VideoRecQuality, 2);
    // Digital zoom and rec-freeze are switched together, so they must agree at the end.
    EXPECT_EQ(osd().bDigitalZoom, osd().bRecFreeze);
}

TEST_F(GuiCmdTest, ResolutionResetsTheFrameRateOnlyWhenTheHostDoesNotStream) {
    // The flag is cleared by hand before each command, so that finding it at 1 shows this command
    // raised it.
    u8Flg = 0;
    send(3067);
    EXPECT_EQ(lens_calls(), Calls{"vsync 30"});
    EXPECT_EQ(sent(), std::vector<int>{FPST030});
    EXPECT_EQ(g_stConfig.s32SrcFps, 30);
    EXPECT_EQ(u8Flg, 1);
    EXPECT_EQ(g_stSystemState.stSetting.s8Resolution, 2);
    // While the host streams, the new value is still saved and the flag raised, but the lens gets
    // no vsync call and the front-end no frame rate. The save count runs on through the test, so 2
    // means one for each changed setting.
    g_stConfig.bUvcStreaming = 1;
    u8Flg = 0;
    send(3071);
    EXPECT_EQ(lens_calls(), Calls{});
    EXPECT_EQ(sent(), std::vector<int>{});
    EXPECT_EQ(u8Flg, 1);
    EXPECT_EQ(saves(), 2);
    send(3071);  // unchanged: the copy written, nothing else
    EXPECT_EQ(saves(), 2);
    EXPECT_EQ(g_stSystemState.stSetting.s8ViewingAngle, 1);
}

TEST_F(GuiCmdTest, AutoWirelessDisplayLeavesTheStagedStateTheAutomaticStartReads) {
    // The handler answers each command that begins with "cat "; rfind with position 0 is a test
    // for the beginning of the text.
    vxsim::shell_add([](const std::string& cmd, vxsim::ShellResult&) { return cmd.rfind("cat ", 0) == 0; });
    stdout_of([&] { send(3060); });
    EXPECT_EQ(g_stSystemState.stSetting.bAutoMiracast, 1);  // on, not started yet
    EXPECT_EQ(osd().bAutoMiracast, 1u);
    // Sending "on" again must not put a running display back to 1, or it would look as if it had
    // not been started yet.
    g_stSystemState.stSetting.bAutoMiracast = 3;  // the monitor started it
    stdout_of([&] { send(3060); });
    EXPECT_EQ(g_stSystemState.stSetting.bAutoMiracast, 3);
    stdout_of([&] { send(3059); });
    EXPECT_EQ(g_stSystemState.stSetting.bAutoMiracast, 0);
    // On this variant the running state stays 0 although the setting is switched on, yet the
    // change is still saved. The three saves are the first on, the off and this one; the repeated
    // on added none.
    g_stSystemState.s32FwVariant = 3;
    stdout_of([&] { send(3060); });
    EXPECT_EQ(g_stSystemState.stSetting.bAutoMiracast, 0);
    EXPECT_EQ(saves(), 3);
}

// ---- modes and actions ----

TEST_F(GuiCmdTest, ModeCodesSetTheModeWord) {
    struct Case {
        int code;
        int mode_before, overlay_before;
        int mode_after, overlay_after;
    };
    // Several codes act only in certain modes. PIN input takes mode 9 to 11 and opens overlay 1,
    // but from mode 0 it changes nothing; CLOSERANGE likewise lowers overlay 2 to 1 in mode 9 and
    // leaves it alone in mode 0.
    const Case cases[] = {
        {MIRCAST_PIN_INPUT, 9, 0, 11, 1},
        {MIRCAST_PIN_INPUT, 0, 0, 0, 0},
        {MIRCAST_PIN_COMPLETE, 11, 1, 9, 1},
        {MIRCAST_PIN_COMPLETE, 0, 1, 0, 1},
        {MIRCAST_CLOSE, 9, 1, 9, 0},
        {CLOSERANGE, 9, 2, 9, 1},
        {CLOSERANGE, 0, 2, 0, 2},
        {IMAGE_PLAY, 1, 1, 1, 0},
        {MENUOVER, 0, 3, 0, 0},
        // The menu, playback and back buttons act as the camera's keys.
        {Key_MENU, 0, 0, 0, 1},
        {Key_MENU, 12, 1, 0, 0},
        {Key_MENU, 10, 0, 10, 0},
        {Key_PLAYBACK, 0, 1, 1, 0},
        {Key_PLAYBACK, 8, 0, 8, 0},
        {CamMode, 7, 1, 0, 0},
        {CamMode, 1, 0, 0, 0},
        {CamMode, 9, 1, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each row sets its own starting mode and overlay, so unlike the lens table these rows do
        // not depend on one another.
        Vx_State_SetMode(VX_UINT8(c.mode_before));
        Vx_State_SetOverlay(VX_UINT8(c.overlay_before));
        g_stSystemState.u8PlayerFlag = 0;
        stdout_of([&] { vxsim::run_stepping([&] { send(c.code); }); });
        EXPECT_EQ(Vx_State_GetMode(), c.mode_after);
        EXPECT_EQ(Vx_State_GetOverlay(), c.overlay_after);
    }
    // In standby the buttons do nothing.
    g_stSystemState.u8Power = 0;
    // This throws away the messages from the loop above, so the check at the end sees only what
    // the standby buttons sent, which must be nothing.
    sent();
    for (int code : {Key_MENU, Key_PLAYBACK, CamMode}) {
        Vx_State_SetMode(VX_MODE_MIRROR);
        Vx_State_SetOverlay(VX_OVERLAY_GUI);
        stdout_of([&] { vxsim::run_stepping([&] { send(code); }); });
        EXPECT_EQ(Vx_State_GetMode(), VX_MODE_MIRROR);
        EXPECT_EQ(Vx_State_GetOverlay(), VX_OVERLAY_GUI);
    }
    EXPECT_EQ(sent(), std::vector<int>{});
}

// The 1080p line is read when the question comes: the flag the last
// video-input report left may be stale.
TEST_F(GuiCmdTest, HdmiStateAnswersFromTheLineAsItIsNow) {
    vxboard::GpioModel gpio;
    ASSERT_EQ(VX_Gpio_Init(), 0);
    struct Case {
        int vin, hw, line, cached, state;
    };
    // Without video input the state is 0. With it, hardware 4 goes by the line: level 0 gives 1
    // and level 1 gives 3, even where the cached flag says the opposite, as in the fourth and
    // fifth rows. Hardware 3 answers 3 although the line is 0.
    const Case cases[] = {
        {0, 4, 1, 1, 0}, {1, 4, 0, 0, 1}, {1, 4, 1, 1, 3}, {1, 4, 1, 0, 3},
        {1, 4, 0, 1, 1}, {1, 3, 0, 0, 3}, {0, 3, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vin << c.hw << c.line << c.cached);
        g_stSystemState.u8VinState = VX_UINT8(c.vin);
        g_stSystemState.s32HwVersion = c.hw;
        g_stSystemState.b1080pInput = c.cached;
        gpio.set_input(264, c.line);
        send(ASK_HDMISTATE);
        EXPECT_EQ(sent_text(), "{\n\t\"cmdType\":\t3050,\n\t\"State\":\t" + std::to_string(c.state) + "\n}");
    }
    // The model is local to this test and is gone before TearDown runs, so the driver has to be
    // closed here.
    VX_Gpio_Exit();
}

TEST_F(GuiCmdTest, PeerNameIsBoundedAndStoredWithoutAShell) {
    sys().bMicSwitch = 1;
    vxsim::shell_add([](const std::string& cmd, vxsim::ShellResult&) { return cmd == "amixer -c 0 cset numid=10 0"; });
    // The name is 120 characters long, 20 of shell syntax and 100 of x. The first 31 are kept as
    // plain text, which leaves the syntax intact and 11 of the x.
    const std::string name = "$(reboot);`rm -rf /`" + std::string(100, 'x');
    send(MiracastName, ",\"Name\":\"" + name + "\"");
    EXPECT_EQ(std::string(osd().as8MirDev), name.substr(0, 31));
    EXPECT_EQ(g_stSystemState.u8MiracastState, 3);
    // Only these two fixed commands may run, so no part of the name can have been put into a
    // command line.
    for (const std::string& c : vxsim::shell_log()) EXPECT_TRUE(c == "sync" || c == "amixer -c 0 cset numid=10 0") << c;
    send(MiracastName);  // without a name the message is skipped
    EXPECT_EQ(saves(), 1);
}

TEST_F(GuiCmdTest, FactoryResetInStandbyStoresWithoutApplyingAndKeepsThePipes) {
    g_stSystemState.u8Power = 0;
    // A contrast changed by hand lets the test see the factory value being copied over it.
    uvc().s8Contrast = 3;
    // Plain files take the place of the two pipes, since only their presence after the reset is
    // checked. The recording and video.txt created below must be gone by then.
    vxsim::write_file(MINIGUI_WRITE, "");
    vxsim::write_file(MINIGUI_READ, "");
    vxsim::make_dirs("/mnt/UDISK/DCIM_Video/100_KOVA");
    vxsim::write_file("/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4", "x");
    vxsim::write_file("/mnt/UDISK/video.txt", "x");
    stdout_of([&] { send(INITIALIZE_Memory); });
    EXPECT_EQ(uvc().s8Contrast, g_stSystemData.stUvcData[VX_DATA_FACTORY].s8Contrast);
    EXPECT_EQ(sent(), std::vector<int>{ASK_CAMINFO});
    EXPECT_EQ(lens_calls(), Calls{});
    EXPECT_TRUE(vxsim::exists(MINIGUI_WRITE));
    EXPECT_TRUE(vxsim::exists(MINIGUI_READ));
    EXPECT_FALSE(vxsim::exists("/mnt/UDISK/DCIM_Video"));
    EXPECT_FALSE(vxsim::exists("/mnt/UDISK/video.txt"));
    // The files are deleted without the help of a shell command.
    for (const std::string& c : vxsim::shell_log()) EXPECT_EQ(c.find("rm "), std::string::npos) << c;
}

// ---- playback ----

struct PausedSeek {
    int total, dvalue;
    bool forward;
    std::vector<int> targets;
};

TEST_F(GuiCmdTest, PausedSeeksStayInsideTheFile) {
    // Each press moves 10000 ms further from the starting point and is held between 0 and the
    // total less 11000. Forward from 25000 in a 60000 ms file gives 35000, 45000 and then 49000
    // instead of 55000. At 8000 ms the upper bound would be negative, so it becomes 0.
    const PausedSeek cases[] = {
        {60000, 25000, false, {15000, 5000, 0, 0}},
        {60000, 25000, true, {35000, 45000, 49000, 49000}},
        {8000, 3000, true, {0, 0}},  // shorter than 11 s: the bounds meet at 0
        {8000, 3000, false, {0, 0}},
    };
    for (const PausedSeek& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + (c.forward ? " forward" : " back"));
        Vx_State_SetPlayer(VX_PLAYER_PLAYING | VX_PLAYER_PAUSED, VX_TRUE);
        g_stSystemState.s32TotalTime = c.total;
        g_stSystemState.s32DValue = c.dvalue;
        // Presses add up in the seek step while the starting point stays the same, so the step
        // must be 0 before each row.
        g_stSystemState.s32SeekStep = 0;
        for (int want : c.targets) {
            stdout_of([&] { send(c.forward ? FORWARD_PLAY : BACKWARD_PLAY); });
            EXPECT_EQ(g_stSystemState.s32SeekTime, want);
            EXPECT_GE(g_stSystemState.s32SeekTime, 0);
        }
        // Each press sends one message, even when the target is already at its bound.
        EXPECT_EQ(sent(), std::vector<int>(c.targets.size(), 666));
    }
}

TEST_F(GuiCmdTest, SeeksWhilePlayingSkipShortFilesAndTheLastSeconds) {
    Vx_State_SetPlayer(VX_PLAYER_PLAYING, VX_TRUE);
    struct Case {
        int total, now, code, seek;
    };
    // -1 is set before each command and means that no seek was asked for. Files under 10000 ms are
    // skipped both ways. Going back from 5000 stops at 0, and going forward from 49000 is skipped
    // because 59000 would be too near the end.
    const Case cases[] = {
        {9999, 5000, FORWARD_PLAY, -1},      {9999, 5000, BACKWARD_PLAY, -1},  {60000, 5000, BACKWARD_PLAY, 0},
        {60000, 30000, FORWARD_PLAY, 40000}, {60000, 49000, FORWARD_PLAY, -1},
    };
    for (const Case& c : cases) {
        g_stSystemState.s32SeekTime = -1;
        g_stSystemState.s32TotalTime = c.total;
        g_stSystemState.s32NowTime = c.now;
        stdout_of([&] { send(c.code); });
        EXPECT_EQ(g_stSystemState.s32SeekTime, c.seek) << c.total << " " << c.now;
    }
    EXPECT_EQ(sent(), std::vector<int>{});
}

TEST_F(GuiCmdTest, BadVideoNumbersAndStoragesAreRefused) {
    // The list covers a negative number, the largest int, number 0 with no recording present, an
    // unknown storage, a missing storage and one given as text. Each must bring a single
    // FILE_ERROR and leave the thumbnail screen up.
    for (const char* m :
         {",\"path\":0,\"VideoNum\":-1", ",\"path\":0,\"VideoNum\":2147483647", ",\"path\":0,\"VideoNum\":0",
          ",\"path\":7,\"VideoNum\":0", ",\"VideoNum\":0", ",\"path\":\"../..\",\"VideoNum\":0"}) {
        SCOPED_TRACE(m);
        stdout_of([&] { send(VIDEO_PLAY, m); });
        EXPECT_EQ(sent(), std::vector<int>{FILE_ERROR});
        EXPECT_EQ(Vx_State_GetPlayScreen(), VX_PLAY_SCREEN_THUMB);
    }
}

TEST_F(GuiCmdTest, RepeatActsAtOnceAndIsSavedWhenNew) {
    send(REPEAT_ON);
    // The running flag and the stored setting are separate and must both change. Sending the same
    // code twice saves once, so the total reaches 2 only with REPEAT_OFF.
    EXPECT_EQ(g_stConfig.bRepeatPlay, 1);
    EXPECT_EQ(sys().bConstantLoop, 1u);
    send(REPEAT_ON);
    EXPECT_EQ(saves(), 1);
    send(REPEAT_OFF);
    EXPECT_EQ(g_stConfig.bRepeatPlay, 0);
    EXPECT_EQ(saves(), 2);
}

}  // namespace
