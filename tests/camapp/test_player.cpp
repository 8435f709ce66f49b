// The player over the simulated media platform on the virtual clock, with an
// MP4 made here like a recording (the scene with its frame counter, and a
// tone): a file played to the end with every frame in order and its sound on
// the card the setting picks, pause, seek, the sound-card change, start
// failures that leave nothing open, files without video or sound output, and
// the 64-bit file size.
#include <gtest/gtest.h>

#include "support/mp4_fixture.h"
#include "support/stdout_of.h"
#include "support/text_match.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "media_sim.h"
#include "mpi_sys.h"
#include "sim.h"
#include "vx_fifo.h"
#include "vx_player.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_storage.h"
#include "vx_system_state.h"

namespace {

const char kFile[] = "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4";
// The fixture clips hold one counted picture per frame, so a frame's counter divided by 30 is its
// time in seconds: counter 180 belongs to 6.000 s.
constexpr int kFps = 30;

using Times = std::vector<std::pair<int, int>>;  // 666 messages: (total, now)

// Tests drive the player through the global g_stDecContext and read its results from three places:
// the global system state, the message pipe behind fd_w, and the simulated platform's records.
// Time moves by explicit clock steps, so a test decides how far playback has got before it looks.
struct PlayerTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    int pipe_fd[2] = {-1, -1};

    void SetUp() override {
        vxmedia::reset();
        AW_MPI_SYS_Init();
        Vx_SystemState_Clear();
        g_stConfig.s32VoWidth = 1920;
        g_stConfig.s32VoHeight = 1080;
        // The default level of 5 is what the first test later expects as 50 on the card; a change
        // here needs that expectation changed too.
        g_stSystemData.stOsdData[1].s8Volume = 5;
        g_stSystemData.stSysData[1].bAudioSwitch = 1;
        g_stDecContext = VX_PLAYER_CONTEXT_S{};
        // Zero is a valid descriptor number, so the cleared context gets -1 for "no file"; the
        // tests expect the same value after a stop.
        g_stDecContext.s32FileFd = -1;
        // Reads must not block: times() reads until nothing is left while the write end is still
        // open, and a blocking pipe would hang there.
        ASSERT_EQ(::pipe2(pipe_fd, O_NONBLOCK), 0);
        fd_w = pipe_fd[1];
        vxsim::make_dirs("/mnt/UDISK/DCIM_Video/100_KOVA");
    }
    void TearDown() override {
        // The stop runs even when a test left early through a failed ASSERT. It has to come before
        // the check for outstanding objects, which in turn comes before the reset, since a reset
        // first could hide something the player failed to release.
        Vx_Decode_Stop(&g_stDecContext);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        // Cleared before the pipe closes, so that nothing writes to a descriptor number that is
        // closed or already reused.
        fd_w = -1;
        ::close(pipe_fd[0]);
        ::close(pipe_fd[1]);
        vxmedia::reset();
        EXPECT_EQ(clock.grace_timeouts(), 0);
    }

    // A failed ASSERT in a helper returns from the helper alone; the calling test carries on. The
    // same holds for play_to and expect_in_order.
    static void make(const vxtest::Mp4Clip& s, const char* path = kFile) {
        ASSERT_TRUE(vxtest::make_mp4(vxsim::host_path(path), s));
    }
    // The 666 messages sent since the last call.
    Times times() const {
        // Each call drains the pipe, so a result covers just the time since the previous call. A
        // bare call to times() is how a test throws away messages it does not want to compare.
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
        return vxtest::play_times(text);
    }
    static bool playing() { return g_stSystemState.u8PlayerFlag & VX_PLAYER_PLAYING; }
    // Pause and Restart act on the pipeline; the tests set this flag themselves right after those
    // calls, so both have to be kept in step by hand.
    static void set_paused(bool on) { Vx_State_SetPlayer(VX_PLAYER_PAUSED, on ? VX_TRUE : VX_FALSE); }
    // The clock channel number comes from the context, so this is meaningful only between a start
    // and a stop. The division drops the fraction of a millisecond.
    static int64_t media_ms() { return vxmedia::clock_media_us(g_stDecContext.s32ClockChn) / 1000; }
    static std::vector<vxmedia::VoShownFrame> shown() {
        return vxmedia::vo_shown_frames(g_stDecContext.s32DecVoLayer, g_stDecContext.s32DecVoChn);
    }
    // Plays on until the media time reaches ms.
    static void play_to(int64_t ms) {
        // The limit is the target plus two seconds, in nanoseconds, and the condition is tried in
        // 10 ms steps: play_to(2000) gives up after 4000 ms. Playback can therefore stand slightly
        // past ms, which is why later checks on media time use a tolerance or read the time again.
        ASSERT_TRUE(
            vxsim::clock_advance_until([ms] { return media_ms() >= ms; }, int64_t(ms + 2000) * 1000000, 10000000));
    }
    // Returns false at the limit instead of failing, so the caller can attach its own log to the
    // failure.
    static bool play_to_end(int64_t limit_ms) {
        return vxsim::clock_advance_until([] { return !playing(); }, limit_ms * 1000000, 10000000);
    }
};

// Every frame shown once, in order, with its own time stamp.
void expect_in_order(const std::vector<vxmedia::VoShownFrame>& v, int first, int count) {
    // The size is asserted first because the loop indexes v up to count - 1.
    ASSERT_EQ(int(v.size()), count);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[size_t(i)].counter, first + i);
        // At 30 frames a second a time stamp is seldom a whole number of microseconds (frame 1 is
        // at 33333.3), hence the tolerance of 1.
        EXPECT_NEAR(double(v[size_t(i)].pts_us), double(first + i) * 1e6 / kFps, 1);
    }
}

TEST_F(PlayerTest, PlaysToTheEndWithEveryFrameInOrderAndTheSoundOnTheChosenCard) {
    const struct {
        int audio_switch;
        int card, other;
    } cases[] = {{1, AO_CARD_CODEC, AO_CARD_HDMI}, {0, AO_CARD_HDMI, AO_CARD_CODEC}};
    make(vxtest::Mp4Clip{320, 180, kFps, 60});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.audio_switch);
        // Each case starts with fresh card counters. Without this the second case would still see
        // the first one's sound on the codec card, where it expects 0 frames.
        vxmedia::reset();
        AW_MPI_SYS_Init();
        g_stSystemData.stSysData[1].bAudioSwitch = c.audio_switch;
        // From the start: the output thread may announce its first picture
        // before the clock is first moved.
        bool ended = false;
        int total = 0;
        // An ASSERT inside the lambda leaves only the lambda. ended then stays false, and the
        // check after it stops the test and prints the captured log.
        const std::string log = vxtest::stdout_of([&] {
            ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
            EXPECT_TRUE(playing());
            total = g_stSystemState.s32TotalTime;
            EXPECT_NEAR(total, 2000, 50);
            EXPECT_EQ(times(), (Times{{total, 0}}));
            ended = play_to_end(5000);
        });
        ASSERT_TRUE(ended) << log;
        // The start message was already drained inside the lambda, so this also shows that no
        // progress message is sent between start and end.
        EXPECT_EQ(times(), (Times{{total, total}}));
        expect_in_order(shown(), 0, 60);
        // The first picture is announced once; the end passes stage by stage,
        // each only after the stage before it has marked it.
        const char* chain[] = {"vo start to rendering", "demux to end of file", "vdec to the end of file",
                               "vo to the end of file"};
        // Each search begins where the previous line was found, so a line that appears only
        // earlier in the log counts as missing. After a miss the position stays, and the remaining
        // lines are still checked.
        size_t at = 0;
        for (const char* line : chain) {
            const size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line;
            at = found == std::string::npos ? at : found;
        }
        EXPECT_EQ(log.find("vo start to rendering", log.find("vo start to rendering") + 1), std::string::npos);
        EXPECT_EQ(vxmedia::vdec_stats(g_stDecContext.s32VdecChn).late, 0);
        const vxmedia::AoCardStats s = vxmedia::ao_card(c.card);
        // Two seconds at 48000 frames a second make 96000, give or take 2048.
        EXPECT_NEAR(double(s.frames), 2.0 * 48000, 2048);
        EXPECT_EQ(s.volume, 50);
        EXPECT_EQ(vxmedia::ao_card(c.other).frames, 0);
        // The pipeline stays built after the end until a stop.
        EXPECT_TRUE(vxmedia::vo_chn(g_stDecContext.s32DecVoLayer, g_stDecContext.s32DecVoChn).exists);
        Vx_Decode_Stop(&g_stDecContext);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        EXPECT_EQ(g_stDecContext.s32FileFd, -1);
    }
}

TEST_F(PlayerTest, PauseResumeAndSeekWhilePlayingAndWhilePaused) {
    // 300 frames last 10 s, which leaves room to play on after the seek to 6 s.
    make(vxtest::Mp4Clip{320, 180, kFps, 300});
    ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
    play_to(2000);
    // Paused: time and picture stand.
    Vx_Decode_Pause(&g_stDecContext);
    set_paused(true);
    // The number of pictures shown so far is also the index of the next one, so v[at_pause] is
    // later the first picture after the resume. before serves the second seek in the same way.
    const size_t at_pause = shown().size();
    const int64_t t_pause = media_ms();
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(shown().size(), at_pause);
    EXPECT_EQ(media_ms(), t_pause);
    // Seek while paused: the clock moves, nothing is shown, still paused.
    Vx_Decode_Seek(&g_stDecContext, 6000);
    vxsim::clock_advance_ms(500);
    EXPECT_EQ(media_ms(), 6000);
    EXPECT_EQ(shown().size(), at_pause);
    // Resume: on from the seek's time, the next frames in order.
    Vx_Decode_Restart(&g_stDecContext);
    set_paused(false);
    play_to(6500);
    auto v = shown();
    ASSERT_GT(v.size(), at_pause);
    EXPECT_EQ(v[at_pause].counter, 180);  // 6.000 s
    for (size_t i = at_pause + 1; i < v.size(); ++i) EXPECT_EQ(v[i].counter, v[i - 1].counter + 1);
    // Seek while playing: goes on playing from there, backwards too.
    const size_t before = v.size();
    Vx_Decode_Seek(&g_stDecContext, 1000);
    vxsim::clock_advance_ms(300);
    v = shown();
    ASSERT_GT(v.size(), before);
    // 1000 ms at 30 frames a second is frame 30; 300 ms of further play then puts the clock near
    // 1300.
    EXPECT_EQ(v[before].counter, 30);
    EXPECT_NEAR(double(media_ms()), 1300, 40);
    EXPECT_TRUE(playing());
}

// Playback stands at about 12300 ms when the card changes. It is expected to go on at 13200 when
// paused (900 ahead) and at 12900 when playing (600 ahead). The clip's 450 frames last 15 s, so
// both points and the following half second lie inside it.
TEST_F(PlayerTest, SoundCardChangeResumesAheadOnTheOtherCard) {
    const struct {
        bool paused;
        int64_t resume_ms;
    } cases[] = {{true, 13200}, {false, 12900}};
    make(vxtest::Mp4Clip{160, 90, kFps, 15 * kFps, 0, true, true, 30});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paused);
        vxmedia::reset();
        AW_MPI_SYS_Init();
        set_paused(false);
        g_stSystemData.stSysData[1].bAudioSwitch = 1;  // the loudspeaker
        ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
        play_to(12300);
        if (c.paused) {
            Vx_Decode_Pause(&g_stDecContext);
            set_paused(true);
        }
        // Read before the change, so the last check can show that the old card received
        // practically nothing afterwards.
        const int64_t codec_before = vxmedia::ao_card(AO_CARD_CODEC).frames;
        ASSERT_EQ(Vx_Decode_ChangeSound(&g_stDecContext, 0), 0);  // to HDMI
        // A step of zero adds no media time, so the comparison with resume_ms is not shifted.
        vxsim::clock_advance_ms(0);
        if (c.paused) {
            vxsim::clock_advance_ms(500);
            EXPECT_NEAR(double(media_ms()), double(c.resume_ms), 40);  // stands there while paused
            EXPECT_EQ(vxmedia::ao_card(AO_CARD_HDMI).frames, 0);
            Vx_Decode_Restart(&g_stDecContext);
            set_paused(false);
            vxsim::clock_advance_ms(0);
        }
        EXPECT_NEAR(double(media_ms()), double(c.resume_ms), 40);
        const size_t n = shown().size();
        vxsim::clock_advance_ms(500);
        const auto v = shown();
        ASSERT_GT(v.size(), n);
        EXPECT_NEAR(double(v[n].pts_us) / 1000, double(c.resume_ms), 40);
        // 19200 frames are 400 ms of sound out of the 500 ms played, leaving 100 ms for the new
        // card to get going.
        EXPECT_GT(vxmedia::ao_card(AO_CARD_HDMI).frames, 48000 * 4 / 10);
        EXPECT_NEAR(double(vxmedia::ao_card(AO_CARD_CODEC).frames), double(codec_before), 2048);
        Vx_Decode_Stop(&g_stDecContext);
    }
}

TEST_F(PlayerTest, SoundToAMissingCardIsReportedAndThePictureGoesOn) {
    make(vxtest::Mp4Clip{320, 180, kFps, 90});
    ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
    play_to(1000);
    // The card disappears only after the start, which used the codec, so the failure arises in the
    // change itself.
    vxmedia::set_ao_card_present(AO_CARD_HDMI, false);
    EXPECT_EQ(Vx_Decode_ChangeSound(&g_stDecContext, 0), -1);
    EXPECT_EQ(g_stDecContext.s32AoChn, -1);
    const int total = g_stSystemState.s32TotalTime;
    // Discards the start message, so that the end message alone is compared below.
    times();
    ASSERT_TRUE(play_to_end(4000));
    EXPECT_EQ(times(), (Times{{total, total}}));
    EXPECT_EQ(vxmedia::ao_card(AO_CARD_HDMI).frames, 0);
    EXPECT_EQ(shown().back().counter, 89);
}

TEST_F(PlayerTest, StartFailuresLeaveNothingOpen) {
    make(vxtest::Mp4Clip{});
    const std::string good = vxsim::read_file(kFile);
    ASSERT_GT(good.size(), 1000u);
    const struct {
        const char* name;
        std::string content;  // the file (empty name: no file)
        std::function<void()> fault;
    } cases[] = {
        {"no file", "", nullptr},
        {"zero length", std::string(), nullptr},
        {"truncated", good.substr(0, good.size() / 3), nullptr},
        {"not an MP4", std::string(4096, 'x'), nullptr},
        {"no demux channel", good, [] { vxmedia::fail_creates(vxmedia::Unit::kDemux, 1, 0); }},
        {"every demux number taken", good,
         [] {
             for (int i = 0; i < DEMUX_MAX_CHN; ++i) vxmedia::occupy(vxmedia::Unit::kDemux, i);
         }},
        {"audio track index out of range", good,
         [] { vxmedia::demux_edit_media_info([](DEMUX_MEDIA_INFO_S& m) { m.mAudioIndex = m.mAudioNum; }); }},
        {"video track index out of range", good,
         [] { vxmedia::demux_edit_media_info([](DEMUX_MEDIA_INFO_S& m) { m.mVideoIndex = 7; }); }},
    };
    // A second path, written anew for each case; the intact clip is kept in memory as good.
    const char kBad[] = "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0002.mp4";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vxmedia::reset();
        AW_MPI_SYS_Init();
        // The first two cases both carry empty content, so the name decides: "no file" skips the
        // write, while "zero length" creates an empty file.
        if (std::string(c.name) != "no file") {
            ASSERT_TRUE(vxsim::write_file(kBad, c.content));
        }
        if (c.fault) c.fault();
        // The live picture on display channel 0 of layer 0, and the player's
        // context as at power-on (all zero).
        ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_EnableVideoLayer(0), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_CreateChn(0, 0), SUCCESS);
        // All zero means descriptor 0, layer 0 and channel 0, the last two being the live
        // picture's own numbers. A stop that released whatever the context names would take the
        // live picture down, which the check below would catch.
        g_stDecContext = VX_PLAYER_CONTEXT_S{};
        EXPECT_EQ(Vx_Decode_Start(&g_stDecContext, kBad), -1);
        Vx_Decode_Stop(&g_stDecContext);
        EXPECT_FALSE(playing());
        EXPECT_EQ(g_stDecContext.s32FileFd, -1);
        EXPECT_TRUE(vxmedia::vo_chn(0, 0).exists);  // the live picture untouched
        // The test removes its own display objects in reverse order of creation, so that anything
        // still outstanding belongs to the player.
        AW_MPI_VO_DestroyChn(0, 0);
        AW_MPI_VO_DisableVideoLayer(0);
        AW_MPI_VO_Disable(0);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        EXPECT_EQ(times(), Times{});
        vxsim::clock_advance_ms(100);  // and nothing arrives later
        EXPECT_EQ(times(), Times{});
        vxsim::power_restore();
        ::unlink(vxsim::host_path(kBad).c_str());
    }
}

TEST_F(PlayerTest, FilesWithoutVideoOrSoundOutputEndAsANormalFile) {
    // Both clips last 1500 ms: the first by its sound length, the second by 45 frames at 30 a
    // second.
    const struct {
        const char* name;
        vxtest::Mp4Clip clip;
        bool fail_ao;
        int64_t end_ms;  // when the end arrives
    } cases[] = {
        {"sound only", vxtest::Mp4Clip{320, 180, kFps, 0, 1500, false, true}, false, 1500},
        {"no sound output", vxtest::Mp4Clip{320, 180, kFps, 45}, true, 1500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vxmedia::reset();
        AW_MPI_SYS_Init();
        make(c.clip);
        if (c.fail_ao) vxmedia::fail_creates(vxmedia::Unit::kAo, 1, 0);
        ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
        const int total = g_stSystemState.s32TotalTime;
        EXPECT_EQ(times(), (Times{{total, 0}}));
        EXPECT_EQ(g_stDecContext.s32AoChn, c.fail_ao ? -1 : 0);
        // The end is measured from the media time just after the start, so the clock need not
        // begin at zero.
        const int64_t t0 = vxmedia::clock_media_us(g_stDecContext.s32ClockChn);
        ASSERT_TRUE(play_to_end(c.end_ms + 1000));
        EXPECT_NEAR(double(media_ms() - t0 / 1000), double(c.end_ms), 100);
        EXPECT_EQ(times(), (Times{{total, total}}));
        if (c.clip.video) expect_in_order(shown(), 0, c.clip.frames);
        Vx_Decode_Stop(&g_stDecContext);
    }
}

TEST_F(PlayerTest, AFileWithNoTrackEndsAtOnce) {
    make(vxtest::Mp4Clip{});
    vxmedia::demux_edit_media_info([](DEMUX_MEDIA_INFO_S& m) { m.mVideoNum = m.mAudioNum = 0; });
    ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
    const int total = g_stSystemState.s32TotalTime;
    // Both messages are already there although the clock has not been advanced: the start succeeds
    // and the end follows without any playing time.
    EXPECT_EQ(times(), (Times{{total, 0}, {total, total}}));
    EXPECT_FALSE(playing());
    vxsim::clock_advance_ms(500);
    EXPECT_EQ(times(), Times{});  // and no second end
}

TEST_F(PlayerTest, VolumeAndLayerSizeFollowTheSettings) {
    make(vxtest::Mp4Clip{});
    // The expected layer equals the output size except at heights 480 and 768, where the width
    // becomes 720 and 1024 although the output is 1920 wide.
    const struct {
        int vo_w, vo_h;
        uint32_t w, h;
    } layers[] = {{1920, 1080, 1920, 1080}, {1280, 720, 1280, 720}, {1920, 480, 720, 480}, {1920, 768, 1024, 768}};
    for (const auto& l : layers) {
        SCOPED_TRACE(l.vo_h);
        g_stConfig.s32VoWidth = l.vo_w;
        g_stConfig.s32VoHeight = l.vo_h;
        ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
        const RECT_S r = vxmedia::vo_layer(g_stDecContext.s32DecVoLayer).rect;
        EXPECT_EQ(r.Width, l.w);
        EXPECT_EQ(r.Height, l.h);
        Vx_Decode_Stop(&g_stDecContext);
    }
    ASSERT_EQ(Vx_Decode_Start(&g_stDecContext, kFile), 0);
    // The output is ten times the setting, and a negative setting gives 0 rather than an error.
    const std::pair<int, int> volumes[] = {{-3, 0}, {0, 0}, {1, 10}, {5, 50}, {10, 100}};
    for (auto [setting, out] : volumes) {
        SCOPED_TRACE(setting);
        EXPECT_EQ(Vx_Decode_SetVolume(&g_stDecContext, setting), 0);
        EXPECT_EQ(vxmedia::ao_dev_volume(0), out);
    }
}

TEST(PlayerFileSize, FullSizeOfLargeFiles) {
    vxsim::Sandbox sb;
    const struct {
        const char* name;
        // The two large sizes expose a 32-bit result: 4 GiB would come back as 0, and 4 GiB + 7 as
        // 7.
        int64_t size;
    } cases[] = {{"empty", 0}, {"small", 1234}, {"4 GiB", int64_t(1) << 32}, {"over 4 GiB", (int64_t(1) << 32) + 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vxsim::write_file("/mnt/UDISK/big.mp4", ""));
        ASSERT_EQ(::truncate(vxsim::host_path("/mnt/UDISK/big.mp4").c_str(), c.size), 0);  // sparse
        EXPECT_EQ(Vx_Decode_Getsize("/mnt/UDISK/big.mp4"), c.size);
    }
    // A missing file gives 0, the same as an empty one, so callers cannot tell the two apart by
    // size.
    EXPECT_EQ(Vx_Decode_Getsize("/mnt/UDISK/none.mp4"), 0);
}

}  // namespace
