// The MP4 recorder on the simulated media platform, on the virtual clock:
// the files it leaves (opened again with libavformat), the next file at a
// limit by region and setting, the numbers other programs hold, the lines of
// the platform's refusals, and a teardown that leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "alsa_board.h"
#include "media_sim.h"
#include "port_dev.h"
#include "sim.h"
#include "storage_model.h"
#include "support/media_util.h"
#include "support/mp4_probe.h"
#include "support/mode_standins.h"
#include "support/stdout_of.h"
#include "vx_record.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using vxmedia::Unit;
using vxtest::count_of;
using vxtest::probe;
using vxtest::Probe;
using vxtest::stdout_of;

constexpr int kW = 320, kH = 192;
const char kFolder[] = "/mnt/UDISK/DCIM_Video/100_KOVA";
const char kFirst[] = "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4";

std::mutex g_thumb_mu;
std::vector<std::string> g_thumbs;  // the paths the still capture was given

}  // namespace

// The still capture, as the recorder calls it at a split (its own tests
// cover what it writes).
VX_INT32 Vx_Storage_TakePhoto(VX_SDK_CONTEXT_S *, const VX_INT8 *ps8Path) {
    std::lock_guard<std::mutex> lk(g_thumb_mu);
    g_thumbs.push_back(ps8Path);
    return 0;
}

namespace {

std::vector<std::string> thumbs() {
    std::lock_guard<std::mutex> lk(g_thumb_mu);
    return g_thumbs;
}

void remove_tree(const std::string &board_path) { std::filesystem::remove_all(vxsim::host_path(board_path)); }

bool exists(const std::string &board_path) { return access(vxsim::host_path(board_path).c_str(), F_OK) == 0; }

struct RecordTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    vxboard::StorageModel media;

    void SetUp() override {
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        g_stConfig.s32VoWidth = kW;
        g_stConfig.s32VoHeight = kH;
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof(g_stSystemData));
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x11;
        g_stSystemState.s32FwVariant = 1;
        {
            std::lock_guard<std::mutex> lk(g_thumb_mu);
            g_thumbs.clear();
        }
        audio.set_mic_samples(vxaudio::make_tone(48000 * 4));
        vxsim::make_dirs(kFolder);
        vxsim::make_dirs("/mnt/UDISK/DCIM_Video/.100_KOVA");
        ASSERT_EQ(Sdk_Video_Init(), SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        EXPECT_EQ(clock.grace_timeouts(), 0);
        vxsim::run_stepping([] { vxmedia::reset(); });
    }

    // The record start as the application core makes it: what it prints.
    std::string start(const std::string &path = kFirst) {
        return stdout_of([&] {
            g_stConfig.s32RecStatus = 1;
            EXPECT_EQ(Vx_Storage_RecordStart(&g_stConfig, path.c_str(), 6.0), 0);
            // The feed thread and the microphone wait for their first frames.
            EXPECT_TRUE(vxsim::clock_wait_sleepers(2));
        });
    }
    std::string stop() {
        return stdout_of([] { vxsim::run_stepping([] { EXPECT_EQ(Vx_Storage_RecordStop(&g_stConfig), 0); }); });
    }
    // Records for ms of board time. The muxer's thread runs off the board
    // clock and may lag behind it: it is let write what it was handed (and
    // raise the file events that go with it) before anything is looked at.
    static std::string record_for(int64_t ms) {
        return stdout_of([ms] {
            for (int64_t t = 0; t < ms; t += 100) vxsim::clock_advance_ms(100);
            EXPECT_TRUE(vxsim::clock_hold_until([] { return vxmedia::mux_stats().pending == 0; }));
        });
    }
};

TEST_F(RecordTest, ThreeSecondsBecomeAnMp4OfH264AndAacThatPlays) {
    start();
    record_for(3000);
    stop();
    const Probe p = probe(vxsim::host_path(kFirst), true);
    ASSERT_TRUE(p.opened);
    EXPECT_EQ(p.width, kW);
    EXPECT_EQ(p.height, kH);
    EXPECT_NEAR(p.fps, 30.0, 0.5);
    EXPECT_NEAR(p.video_frames, 90, 8);
    EXPECT_TRUE(p.first_is_key);
    ASSERT_TRUE(p.has_audio);
    EXPECT_EQ(p.sample_rate, 48000);
    EXPECT_EQ(p.channels, 2);
    EXPECT_NEAR(p.audio_frames, 3 * 48000 / 1024, 8);
    // The scene's pictures in the order they were taken, none missing.
    ASSERT_EQ(p.counters.size(), size_t(p.video_frames));
    for (size_t i = 0; i < p.counters.size(); ++i) EXPECT_EQ(p.counters[i], p.counters[0] + int(i)) << i;
    EXPECT_EQ(g_stConfig.s32RecordState, VX_RECORD_STATE_STOPPED);
    EXPECT_EQ(g_stConfig.tRecordThread, pthread_t(0));
}

TEST_F(RecordTest, ALimitEndsTheRecordingOrContinuesInTheNextNumberedFile) {
    struct Case {
        const char *name;
        int fw;           // region variant
        bool time_lapse;  // the settings' time-lapse switch
        const char *first;
        std::vector<std::string> files;  // the files left, in order
        int status;                      // s32RecStatus afterwards
        const char *line;                // printed at the limit
    };
    const Case kCases[] = {
        {"region 0 asks for the stop", 0, false, kFirst, {kFirst}, VX_REC_STATUS_STOP_ASKED, ""},
        {"region 1 goes on",
         1,
         false,
         kFirst,
         {kFirst, "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0002.mp4", "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0003.mp4"},
         1,
         "mux set next fd, filepath=/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0002.mp4"},
        {"region 1 across the folder's last number",
         1,
         false,
         "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0999.mp4",
         {"/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0999.mp4", "/mnt/UDISK/DCIM_Video/101_KOVA/MOV_0001.mp4",
          "/mnt/UDISK/DCIM_Video/101_KOVA/MOV_0002.mp4"},
         1,
         "mux set next fd, filepath=/mnt/UDISK/DCIM_Video/101_KOVA/MOV_0001.mp4"},
        {"time-lapse setting: one file", 1, true, kFirst, {kFirst}, 1, "don't set next fd, we only want one file."},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        vxsim::run_stepping([] { vxmedia::reset(); });
        ASSERT_EQ(Sdk_Video_Init(), SUCCESS);
        remove_tree("/mnt/UDISK/DCIM_Video");
        vxsim::make_dirs(kFolder);
        g_stSystemState.s32FwVariant = c.fw;
        g_stSystemData.stOsdData[VX_DATA_CURRENT].bVideoMode = c.time_lapse;
        {
            std::lock_guard<std::mutex> lk(g_thumb_mu);
            g_thumbs.clear();
        }
        g_stConfig.s64MaxFileSeconds = 1;
        start(c.first);
        const std::string out = record_for(2500);
        stop();
        EXPECT_EQ(g_stConfig.s32RecStatus, c.status);
        if (*c.line) {
            EXPECT_GE(count_of(out, c.line), 1) << out;
        }
        int frames = 0;
        for (const std::string &f : c.files) {
            const Probe p = probe(vxsim::host_path(f));
            ASSERT_TRUE(p.opened) << f;
            EXPECT_TRUE(p.first_is_key) << f;
            EXPECT_TRUE(p.has_audio) << f;
            frames += p.video_frames;
        }
        EXPECT_NEAR(frames, 75, 8);  // nothing lost at the cuts
        // The next number is free: no further file was begun.
        const std::string last = c.files.back();
        const std::string after = last.substr(0, last.size() - 8) +
                                  std::to_string(std::stoi(last.substr(last.size() - 8, 4)) + 1001).substr(1) + ".mp4";
        EXPECT_FALSE(exists(after)) << after;
        // Every file after the first had its thumbnail made, as the new file began.
        EXPECT_EQ(thumbs().size(), c.files.size() - 1);
        EXPECT_EQ(std::string(g_stConfig.as8RecordFileName), last);
    }
}

TEST_F(RecordTest, ARecordingStoppedBeforeAnyFrameLeavesNoFile) {
    start();
    stop();
    EXPECT_FALSE(exists(kFirst));
}

// The recording's file may be descriptor 0: it is written like any other.
TEST_F(RecordTest, AFileOnDescriptorZeroIsRecorded) {
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);  // the lowest free descriptor: the file's
    Vx_Storage_RecordStart(&g_stConfig, kFirst, 6.0);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(2));
    record_for(1000);
    stop();
    dup2(saved, 0);
    close(saved);
    const Probe p = probe(vxsim::host_path(kFirst));
    ASSERT_TRUE(p.opened);
    EXPECT_NEAR(p.video_frames, 30, 6);
}

TEST_F(RecordTest, NumbersOtherProgramsHoldAreSkippedAndOursFreedAgain) {
    struct Case {
        Unit unit;
        const char *line;  // for number 1
        std::function<int()> found;
    };
    const Case kCases[] = {
        {Unit::kVenc, "venc channel[1] is exist, find next!", [] { return g_stConfig.s32VencChnH265; }},
        {Unit::kAiChn, "ai channel[1] exist, find next!", [] { return g_stConfig.s8AIChnId; }},
        {Unit::kAencChn, "aenc channel[1] exist, find next!", [] { return g_stConfig.s8AEncChnId; }},
        {Unit::kMuxGrp, "mux group[1] is exist, find next!", [] { return g_stConfig.s8MuxGrp; }},
        {Unit::kMuxChn, "mux group[0] channel[1] is exist, find next!", [] { return g_stConfig.s32MuxChn; }},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(int(c.unit));
        vxsim::run_stepping([] { vxmedia::reset(); });
        ASSERT_EQ(Sdk_Video_Init(), SUCCESS);
        for (int n = 0; n <= 3; ++n)
            if (n > 0 || c.unit != Unit::kVenc) vxmedia::occupy(c.unit, n);  // encoder search starts at 1
        const std::string out = start();
        EXPECT_EQ(c.found(), 4);
        EXPECT_EQ(count_of(out, c.line), 1) << out;
        record_for(500);
        stop();
        EXPECT_TRUE(probe(vxsim::host_path(kFirst)).opened);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        g_stConfig.s32VencChnH265 = 1;
    }
}

// Every creation refused: the lines the recorder prints, a start that goes
// on, and a stop that leaves nothing on the platform; a recording that wrote
// nothing leaves no file.
TEST_F(RecordTest, RefusalsPrintTheirLinesAndTheStopLeavesNothingBehind) {
    const uint32_t kNoMem = 0x0C;
    struct Case {
        const char *name;
        Unit unit;
        int count;
        int32_t code;  // 0: the unit's "no memory"
        std::vector<std::string> lines;
        bool file;  // the recording still writes its file
    };
    const Case kCases[] = {
        {"encoder",
         Unit::kVenc,
         16,
         0,
         {"create venc channel[1] ret[0xa008800c], find next!", "create venc channel[15] ret[0xa008800c], find next!",
          "fatal error! create venc channel fail!"},
         false},
        {"audio input not started",
         Unit::kAiChn,
         1,
         int32_t(0xA0158005),
         {"audio_hw_ai not started!", "fatal error! create ai channel fail!"},
         true},
        {"audio input refused",
         Unit::kAiChn,
         1,
         0,
         {"create ai channel[0] fail! [0xa015800c]!", "fatal error! create ai channel fail!"},
         true},
        {"audio encoder",
         Unit::kAencChn,
         32,
         0,
         {"create aenc channel[0] s32Ret[0xa017800c], find next!",
          "create aenc channel[31] s32Ret[0xa017800c], find next!", "fatal error! create aenc channel fail!"},
         true},
        {"mux group",
         Unit::kMuxGrp,
         8,
         0,
         {"create mux group[7] [0xa066800c], find next!", "fatal error! create mux group fail!",
          "create mux group fail"},
         false},
        {"mux channel",
         Unit::kMuxChn,
         16,
         0,
         {"fatal error! create mux group[0] channel[15] fail s32Ret[0xa066800c], find next!",
          "fatal error! create mux group[0] channel fail!"},
         false},
    };
    (void)kNoMem;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        for (int cycle = 0; cycle < 2; ++cycle) {
            vxmedia::fail_creates(c.unit, c.count, c.code);
            const std::string out = start();
            for (const std::string &l : c.lines) EXPECT_GE(count_of(out, l), 1) << l << "\n" << out;
            record_for(500);
            stop();
            EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
            EXPECT_EQ(exists(kFirst), c.file);
            if (c.file) {
                EXPECT_TRUE(probe(vxsim::host_path(kFirst)).opened);
            }
            remove_tree(kFirst);
        }
        g_stConfig.s32VencChnH265 = 1;
    }
}

// Frames and pictures the platform fails on the way: the recording goes on.
TEST_F(RecordTest, FailedFramesAndSendsOnlyCostPictures) {
    start();
    vxmedia::fail_get_frames(5);
    vxmedia::fail_send_frames(5);
    record_for(2000);
    stop();
    const Probe p = probe(vxsim::host_path(kFirst));
    ASSERT_TRUE(p.opened);
    EXPECT_NEAR(p.video_frames, 60 - 10, 8);
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
}

// The store is full at a split: the recording stops from the muxer's own
// callback, keeps the file written so far, and the application core's own
// stop afterwards only finishes what the callback could not (the group whose
// thread it ran on).
TEST_F(RecordTest, NoNextNameAtASplitStopsFromTheCallbackAndTheSecondStopDoesNothingMore) {
    const std::string full = "/mnt/UDISK/DCIM_Video/999_KOVA/MOV_0999.mp4";
    vxsim::make_dirs("/mnt/UDISK/DCIM_Video/999_KOVA");
    g_stConfig.s64MaxFileSeconds = 1;
    start(full);
    record_for(2000);
    // The callback's stop runs on the muxer's thread, which follows the
    // simulated coder rather than the clock: let it finish at this instant.
    const std::vector<std::string> left{"1 mux groups"};
    EXPECT_TRUE(vxsim::clock_hold_until([&] { return vxmedia::outstanding() == left; }));
    EXPECT_EQ(g_stConfig.s32RecordState, VX_RECORD_STATE_STOPPED);
    EXPECT_EQ(g_stConfig.tRecordThread, pthread_t(0));
    EXPECT_EQ(vxmedia::outstanding(), left);
    const std::string again = stop();
    EXPECT_EQ(count_of(again, "Error"), 0) << again;
    EXPECT_EQ(stop(), "");
    const Probe p = probe(vxsim::host_path(full));
    ASSERT_TRUE(p.opened);
    EXPECT_NEAR(p.video_frames, 31, 4);
    EXPECT_TRUE(thumbs().empty());
}

TEST_F(RecordTest, StartStopCyclesLeaveNothingBehind) {
    for (int cycle = 0; cycle < 3; ++cycle) {
        // Each recording gets a new file, as the store's naming gives it: the
        // sink opens without truncating, so a shorter recording over a longer
        // one would leave the old one's tail behind its own end.
        std::filesystem::remove(vxsim::host_path(kFirst));
        start();
        const int before = vxmedia::mux_stats().video_packets;
        record_for(200);
        // The coder and the muxer run off the board clock: a short recording
        // on a slow machine may not have begun its file yet.
        EXPECT_TRUE(vxsim::clock_hold_until([&] { return vxmedia::mux_stats().video_packets > before; })) << cycle;
        stop();
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{}) << cycle;
        EXPECT_TRUE(probe(vxsim::host_path(kFirst)).opened);
    }
}

// While the host streams, a recording runs on the display's capture device.
// Whichever of the two stops first leaves the other its device: its channel,
// the frame it holds and its next frames.
TEST_F(RecordTest, ARecordingSharesTheDisplaysCaptureDeviceAndEitherStopsFirst) {
    const VI_DEV kDev = 1;
    const VI_CHN kDisplay = 1;  // the display's virtual channel on it
    for (const bool display_first : {false, true}) {
        SCOPED_TRACE(display_first ? "display stops first" : "recording stops first");
        vxtest::start_capture(kDev, kDisplay, kW, kH);
        Vx_COMM_HoldVipp(kDev, VX_VIPP_USER_DISPLAY);
        vxsim::clock_advance_ms(100);
        VIDEO_FRAME_INFO_S shown;  // what the display holds on screen
        ASSERT_EQ(AW_MPI_VI_GetFrame(kDev, kDisplay, &shown, 0), SUCCESS);

        g_stConfig.s32RecCapDev = kDev;
        // The running device is configured at once, not retried as if busy.
        EXPECT_EQ(start().find("CreateVipp"), std::string::npos);
        record_for(1000);
        auto stop_display = [&] {
            EXPECT_EQ(AW_MPI_VI_ReleaseFrame(kDev, kDisplay, &shown), SUCCESS);
            AW_MPI_VI_DisableVirChn(kDev, kDisplay);
            AW_MPI_VI_DestroyVirChn(kDev, kDisplay);
            if (Vx_COMM_LetGoVipp(kDev, VX_VIPP_USER_DISPLAY)) {
                AW_MPI_VI_DisableVipp(kDev);
                AW_MPI_VI_DestroyVipp(kDev);
            }
        };
        if (display_first) {
            stop_display();
            record_for(1000);
            stop();
            // The recording went on to its end.
            EXPECT_NEAR(probe(vxsim::host_path(kFirst)).video_frames, 60, 8);
        } else {
            stop();
            record_for(100);
            VIDEO_FRAME_INFO_S next;
            ASSERT_EQ(AW_MPI_VI_GetFrame(kDev, kDisplay, &next, 0), SUCCESS);
            EXPECT_GT(next.VFrame.mFrameCnt, shown.VFrame.mFrameCnt);
            EXPECT_EQ(AW_MPI_VI_ReleaseFrame(kDev, kDisplay, &next), SUCCESS);
            stop_display();
        }
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        VI_ATTR_S attr;
        EXPECT_NE(AW_MPI_VI_GetVippAttr(kDev, &attr), SUCCESS) << "the last user destroys the device";
        remove_tree(kFirst);
    }
}

}  // namespace
