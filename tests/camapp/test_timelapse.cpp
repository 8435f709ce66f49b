// Time-lapse recording on the simulated media platform: the interval table
// up to six hours (above 32 bits) as the encoder receives it, N intervals
// giving N pictures played at 30 a second in a file without an audio track
// (opened again with libavformat), one file whatever limit a recording left,
// the muxer's next-file request ignored, and nothing left on the platform
// after a stop, with refusals injected at each step.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media_sim.h"
#include "mpi_mux.h"
#include "mpi_sys.h"
#include "mpi_venc.h"
#include "port_path.h"
#include "sim.h"
#include "storage_model.h"
#include "support/camera_records.h"
#include "support/mode_standins.h"
#include "support/mp4_probe.h"
#include "support/stdout_of.h"
#include "vx_record.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_storage.h"
#include "vx_system_state.h"
#include "vx_timelapse.h"

namespace {

const char kFile[] = "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4";

// The names in a board folder, sorted.
std::vector<std::string> files_in(const char* board_dir) {
    std::vector<std::string> out;
    if (DIR* d = port_opendir(board_dir)) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct TimeLapseTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::StorageModel media;

    void SetUp() override {
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        vxtest::camera_records(320, 180);
        g_stSystemData.stOsdData[VX_DATA_CURRENT].bVideoMode = VX_TRUE;
        vxsim::make_dirs("/mnt/UDISK/DCIM_Video/100_KOVA");
    }
    void TearDown() override {
        EXPECT_EQ(clock.grace_timeouts(), 0);
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        vxsim::run_stepping([] { vxmedia::reset(); });
    }

    static void start(int level) {
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8TimePluse = VX_INT8(level);
        EXPECT_EQ(Vx_Storage_TimePlusStart(&g_stConfig, kFile, 6.0), 0);
    }
    static void stop() {
        vxsim::run_stepping([] { EXPECT_EQ(Vx_Storage_TimePlusStop(&g_stConfig), 0); });
    }
    static int64_t interval() {
        int64_t us = -1;
        EXPECT_EQ(AW_MPI_VENC_GetTimeLapse(g_stConfig.s32VencChnH265, &us), SUCCESS);
        return us;
    }
    // Board time passes interval by interval (the bind wakes once each).
    static void run_intervals(int64_t us, int n) {
        for (int i = 0; i < n; ++i) vxsim::clock_advance_ns(us * 1000);
        vxsim::clock_advance_ms(1);
    }
};

TEST_F(TimeLapseTest, TheSettingsLevelGivesTheEncodersInterval) {
    struct Case {
        int level;
        int64_t us;
    };
    const Case kCases[] = {
        {0, 60000000},    {1, 600000000},   {2, 1800000000}, {3, 3600000000},
        {4, 10800000000}, {5, 21600000000}, {6, 60000000},   {255, 60000000},  // outside the table: one minute
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.level);
        start(c.level);
        EXPECT_EQ(interval(), c.us);
        stop();
        EXPECT_EQ(Vx_TimeLapse_Interval(c.level), c.us);
    }
}

TEST_F(TimeLapseTest, NIntervalsGiveNPicturesAtThirtyPerSecondWithoutSound) {
    struct Case {
        int level;
        int intervals;
    };
    // An hour of one-minute intervals; three-hour intervals, whose microseconds need 64 bits.
    const Case kCases[] = {{0, 60}, {4, 3}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.level);
        vxsim::write_file(kFile, "");
        start(c.level);
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
        run_intervals(Vx_TimeLapse_Interval(c.level), c.intervals);
        stop();
        const vxtest::Probe p = vxtest::probe(vxsim::host_path(kFile));
        ASSERT_TRUE(p.opened);
        EXPECT_EQ(p.video_frames, c.intervals);
        EXPECT_NEAR(p.fps, 30.0, 0.5);
        EXPECT_FALSE(p.has_audio);
    }
}

TEST_F(TimeLapseTest, OneFileWhateverLimitARecordingLeft) {
    // A recording before left a one-second limit: 60 pictures play for two seconds.
    g_stConfig.s64MaxFileSeconds = 1;
    g_stConfig.s64MaxFileBytes = 1000;
    g_stConfig.s32RecStatus = 1;
    start(0);
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    const std::string out = vxtest::stdout_of([] { run_intervals(60000000, 60); });
    stop();
    EXPECT_EQ(out.find("don't set next fd"), std::string::npos) << out;
    EXPECT_EQ(vxtest::probe(vxsim::host_path(kFile)).video_frames, 60);
    EXPECT_EQ(vxmedia::mux_stats().files_done, 1);
    EXPECT_EQ(g_stConfig.s32RecStatus, 1);
    EXPECT_EQ(files_in("/mnt/UDISK/DCIM_Video/100_KOVA"), std::vector<std::string>{"MOV_0001.mp4"});
}

TEST_F(TimeLapseTest, TheMuxersNextFileRequestIsIgnored) {
    g_stSystemState.s32FwVariant = 1;  // a recording would go on in a new file
    g_stConfig.s32RecStatus = 1;
    start(0);
    MPP_CHN_S grp{MOD_ID_MUX, 0, g_stConfig.s8MuxGrp};
    MUX_FILE_EVENT_S file{0, g_stConfig.s32MuxChn};
    const std::string out = vxtest::stdout_of(
        [&] { EXPECT_EQ(vx_callbackwrapper_record(&g_stConfig, &grp, MPP_EVENT_NEED_NEXT_FD, &file), SUCCESS); });
    EXPECT_EQ(out, "don't set next fd, we only want one file.\n");
    EXPECT_EQ(g_stConfig.s32RecStatus, 1);
    stop();
    EXPECT_EQ(files_in("/mnt/UDISK/DCIM_Video/100_KOVA"), std::vector<std::string>{"MOV_0001.mp4"});
}

TEST_F(TimeLapseTest, AStopLeavesNothingWhateverTheStartWasRefused) {
    using vxmedia::Unit;
    struct Case {
        const char* what;
        std::function<void()> inject;
        bool foreign_venc;  // the encoder's number is another program's
    };
    const Case kCases[] = {
        {"nothing refused", [] {}, false},
        {"no encoder channel", [] { vxmedia::fail_creates(Unit::kVenc, 1); }, false},
        {"another program holds the encoder channel", [] { vxmedia::occupy(Unit::kVenc, 1); }, true},
        {"every mux group taken",
         [] {
             for (int g = 0; g < 8; ++g) vxmedia::occupy(Unit::kMuxGrp, g);
         },
         false},
        {"every mux channel refused", [] { vxmedia::fail_creates(Unit::kMuxChn, 16); }, false},
        {"the file cannot be made", [] { vxsim::fail_file(vxsim::FileOp::Open, kFile, EROFS); }, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        vxmedia::reset();
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
        c.inject();
        start(0);
        run_intervals(60000000, 2);  // without an encoder nothing waits for the intervals
        const std::string out = vxtest::stdout_of([] { stop(); });
        vxsim::clear_file_faults();
        EXPECT_EQ(vxmedia::outstanding(), std::vector<std::string>{});
        if (c.foreign_venc) {
            EXPECT_EQ(out.find("AW_MPI_VENC_DestroyChn"), std::string::npos) << out;
        }
        // A second stop has nothing left to do.
        EXPECT_EQ(vxtest::stdout_of([] { stop(); }), "");
    }
}

}  // namespace
