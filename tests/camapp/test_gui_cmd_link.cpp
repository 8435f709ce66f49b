// The test as the front-end over the real pipes: playback commands written as
// the front-end writes them, carried out by the camera's reader with the real
// player on the simulated media platform, and the camera's answers read back.
#include <gtest/gtest.h>

#include "support/lens_cmd_standins.h"
#include "support/mp4_fixture.h"
#include "support/mp4_probe.h"
#include "support/stdout_of.h"
#include "support/text_match.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "alsa_board.h"
#include "media_sim.h"
#include "mpi_sys.h"
#include "sim.h"
#include "storage_model.h"
#include "vx_fifo.h"
#include "vx_gui_cmd.h"
#include "vx_gui_code.h"
#include "vx_mode_ctrl.h"
#include "vx_pipe.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using Times = std::vector<std::pair<int, int>>;  // 666 messages: (total, now)

struct GuiCmdLinkTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    int peer_w = -1;
    int peer_r = -1;
    std::string answers;

    void SetUp() override {
        vxmedia::reset();
        AW_MPI_SYS_Init();
        Vx_SystemState_Clear();
        g_stSystemState.u8Power = 1;
        g_stConfig.s32VoWidth = 1920;
        g_stConfig.s32VoHeight = 1080;
        g_stSystemData.stSysData[VX_DATA_CURRENT].bMicSwitch = 1;  // no USB audio here
        g_stDecContext = VX_PLAYER_CONTEXT_S{};
        g_stDecContext.s32FileFd = -1;
        vxsim::make_dirs("/mnt/UDISK");
        Vx_GuiCmd_Init();
        // The reader in its wait before a test writes: the board's threads
        // already asleep are not it.
        const int asleep = vxsim::clock_sleepers();
        ASSERT_EQ(vx_fifo_create(), 0);
        ASSERT_TRUE(vxsim::clock_wait_sleepers(asleep + 1));
        peer_w = ::open(vxsim::host_path(MINIGUI_WRITE).c_str(), OPEN_MODE);
        peer_r = ::open(vxsim::host_path(MINIGUI_READ).c_str(), OPEN_MODE);
        ASSERT_GE(peer_w, 0);
        ASSERT_GE(peer_r, 0);
    }
    void TearDown() override {
        vxsim::run_stepping([] { vx_fifo_destroy(); });
        Vx_Fifo_SetDispatch(nullptr);
        Vx_Decode_Stop(&g_stDecContext);
        if (g_stConfig.pstListFile) {
            fclose(g_stConfig.pstListFile);
            g_stConfig.pstListFile = nullptr;
        }
        for (int fd : {peer_w, peer_r}) ::close(fd);
        vxmedia::reset();
        EXPECT_EQ(clock.grace_timeouts(), 0);
    }

    // Writes a message as the front-end does and lets the reader take it.
    void write_msg(int code, const std::string& members = "") {
        const std::string text = "{\n\t\"cmdType\":\t" + std::to_string(code) + members + "\n}";
        ASSERT_EQ(::write(peer_w, text.data(), text.size()), ssize_t(text.size()));
        vxtest::stdout_of([] { vxsim::clock_advance_ms(5); });
    }
    void take_answers() {
        char buf[4096];
        for (ssize_t n; (n = ::read(peer_r, buf, sizeof buf)) > 0;) answers.append(buf, size_t(n));
    }
    Times times() {
        take_answers();
        const Times out = vxtest::play_times(answers);
        answers.clear();
        return out;
    }
    bool answered(int code) {
        take_answers();
        const bool found = answers.find("\"cmdType\":\t" + std::to_string(code)) != std::string::npos;
        answers.clear();
        return found;
    }
    static bool playing() { return Vx_State_TestPlayer(VX_PLAYER_PLAYING); }
    static bool play_to_end() {
        bool ended = false;
        vxtest::stdout_of(
            [&] { ended = vxsim::clock_advance_until([] { return !playing(); }, int64_t(5000) * 1000000, 10000000); });
        return ended;
    }
};

// 46 videos: entry 45, the oldest (MOV_0001), is the real one.
TEST_F(GuiCmdLinkTest, VideoFromTheSecondPagePlaysToTheEndAndAgain) {
    vxsim::make_dirs("/mnt/UDISK/DCIM_Video/100_KOVA");
    ASSERT_TRUE(vxtest::make_mp4(vxsim::host_path("/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4"),
                                 vxtest::Mp4Clip{320, 180, 30, 60}));
    for (int i = 2; i <= 46; ++i) {
        char name[64];
        snprintf(name, sizeof name, "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_%04d.mp4", i);
        vxsim::write_file(name, "not a video");
    }
    write_msg(VIDEO_PLAY, ",\n\t\"path\":\t0,\n\t\"VideoNum\":\t45");
    EXPECT_EQ(g_stSystemState.s32PlayPage, 2);
    EXPECT_EQ(g_stSystemState.s32PlayIndex, 5);
    EXPECT_EQ(g_stConfig.s32FileCount, 46);
    ASSERT_TRUE(playing());
    const int total = g_stSystemState.s32TotalTime;
    EXPECT_EQ(times(), (Times{{total, 0}}));
    ASSERT_TRUE(play_to_end());
    EXPECT_EQ(times(), (Times{{total, total}}));

    write_msg(VIDEO_STOP);  // after the end: plays again from the start
    EXPECT_TRUE(playing());
    EXPECT_EQ(times(), (Times{{total, 0}}));
    write_msg(VIDEO_STOP);  // pause
    EXPECT_TRUE(Vx_State_TestPlayer(VX_PLAYER_PAUSED));
    write_msg(VIDEO_STOP);  // resume
    EXPECT_FALSE(Vx_State_TestPlayer(VX_PLAYER_PAUSED));
    write_msg(VIDEO_OVER);
    EXPECT_FALSE(playing());
    EXPECT_EQ(Vx_State_GetPlayScreen(), VX_PLAY_SCREEN_THUMB);
    EXPECT_EQ(g_stConfig.pstListFile, nullptr);

    write_msg(VIDEO_PLAY, ",\n\t\"path\":\t0,\n\t\"VideoNum\":\t46");  // one past the last
    EXPECT_TRUE(answered(FILE_ERROR));
    write_msg(VIDEO_PLAY, ",\n\t\"path\":\t0,\n\t\"VideoNum\":\t44");  // an empty file
    EXPECT_TRUE(answered(FILE_ERROR));
    EXPECT_FALSE(playing());
}

// Record on the card from the record question's yes; the mirrored view
// asked for next ends the recording before the mode changes.
TEST_F(GuiCmdLinkTest, RecordingStartedAndStoppedFromTheFrontEndLandsOnTheCard) {
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    vxboard::StorageModel media;
    media.insert(vxboard::StorageModel::kSd, true);
    media.set_space(vxboard::StorageModel::kSd, 8000000, 0);
    // Whatever happens below, the reader ends and then any recording it
    // started, both while the board's models above are still there.
    struct EndRecording {
        ~EndRecording() {
            vxtest::stdout_of([] {
                vxsim::run_stepping([] {
                    vx_fifo_destroy();
                    if (g_stConfig.s32RecStatus != 0) vx_record_stop();
                });
            });
        }
    } end_recording;
    Vx_State_SetStreamState(VX_STREAM_VO);
    Vx_State_SetMode(VX_MODE_CAMERA);
    // The start and the stop work partly off the board clock (their threads
    // and codecs run in real time): the limit is board time a loaded machine
    // may step through meanwhile, not how long they take.
    const auto until = [](bool (*done)()) {
        bool ok = false;
        vxtest::stdout_of([&] { ok = vxsim::clock_advance_until(done, int64_t(60000) * 1000000, 10000000); });
        return ok;
    };
    write_msg(UVC_Record_Start);
    ASSERT_TRUE(until([] { return Vx_State_GetMode() == VX_MODE_RECORD; }));
    EXPECT_TRUE(answered(VIDEOTAPE));
    // Two seconds of pictures and some sound in the file, however far the
    // clock stepped while the encoders worked.
    ASSERT_TRUE(until([] {
        const vxmedia::MuxStats m = vxmedia::mux_stats();
        return m.video_packets >= 60 && m.audio_packets > 0;
    }));
    write_msg(Mirror_Reversal);
    ASSERT_TRUE(until([] { return Vx_State_GetMode() == VX_MODE_MIRROR && g_stConfig.s32RecStatus == 0; }))
        << "the recording went on";
    const vxtest::Probe p = vxtest::probe(vxsim::host_path("/mnt/mmc/DCIM_Video/100_KOVA/MOV_0001.mp4"));
    EXPECT_TRUE(p.opened);
    EXPECT_GE(p.video_frames, 50);
    EXPECT_TRUE(p.has_audio);
}

TEST_F(GuiCmdLinkTest, StandbyDropsCommandsWithOneLinePerRead) {
    g_stSystemState.u8Power = 0;
    const std::string text = "{\"cmdType\":3111}";
    ASSERT_EQ(::write(peer_w, text.data(), text.size()), ssize_t(text.size()));
    const std::string out = vxtest::stdout_of([] { vxsim::clock_advance_ms(5); });
    EXPECT_EQ(out, "standby: 16 bytes from the front-end dropped\n");
    EXPECT_EQ(g_stSystemData.stOsdData[VX_DATA_CURRENT].bAutoStart, 0u);
}

}  // namespace
