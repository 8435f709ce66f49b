// The soak's growth check: what the board holds is compared early against
// late within one board state, a recording being a state of its own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "proc_cpu.h"
#include "soak_leaks.h"

namespace {

using vxsoak::Sample;

const char kStandby[] =
    "ok lens=loaded monitor=plugged sd=in stick=out usb_streaming=no monitor_frames=0 standby_led=on "
    "camera_led=off recording=no";
const char kPreview[] =
    "ok lens=loaded monitor=plugged sd=in stick=out usb_streaming=no monitor_frames=90 standby_led=off "
    "camera_led=on recording=no";
const char kRecording[] =
    "ok lens=loaded monitor=plugged sd=in stick=out usb_streaming=no monitor_frames=300 standby_led=off "
    "camera_led=on recording=yes";

TEST(SoakLeaksTest, TheStateComesFromThePlugsTheCameraStreamingAndRecording) {
    EXPECT_EQ(vxsoak::board_state(kStandby),
              "monitor=plugged sd=in stick=out usb_streaming=no camera_led=off recording=no ");
    EXPECT_EQ(vxsoak::board_state(kRecording),
              "monitor=plugged sd=in stick=out usb_streaming=no camera_led=on recording=yes ");
    EXPECT_NE(vxsoak::board_state(kPreview), vxsoak::board_state(kRecording));
    // Frame counts move all the time: not part of the state.
    EXPECT_EQ(vxsoak::board_state(kPreview).find("frames"), std::string::npos);
}

TEST(SoakLeaksTest, LeftoversAreCountedByKind) {
    const auto held =
        vxsoak::parse_leftovers("ok [5 ION buffers] [threads 18 (a, b)] [1 mux groups] [/dev/fb0 open 2]");
    EXPECT_EQ(held, (std::map<std::string, long>{
                        {"# ION buffers", 5}, {"threads #", 18}, {"# mux groups", 1}, {"/dev/fb# open #", 2}}));
}

// Nine samples a board minute apart: the first three early, the last three
// late. Each sample's state by a letter (S standby, P preview, R recording)
// and the ION buffers held in it.
TEST(SoakLeaksTest, GrowthIsJudgedWithinOneStateOnly) {
    struct Case {
        const char* name;
        const char* states;
        std::vector<long> bufs;
        const char* fault;  // its beginning; "" none
    };
    const Case kCases[] = {
        {"steady", "PPPPPPPPP", {5, 5, 5, 5, 5, 5, 5, 5, 5}, ""},
        {"a recording late holds more than the preview early", "PSPPPPRSR", {5, 0, 5, 5, 5, 5, 12, 0, 12}, ""},
        {"recordings early and late alike", "RPRPPPRPR", {12, 5, 12, 5, 5, 5, 12, 5, 12}, ""},
        {"recordings that grow",
         "RPRPPPRPR",
         {12, 5, 12, 5, 5, 5, 19, 5, 19},
         "leftover \"# ION buffers\" grew from at most 12 to at least 19 ("},
        {"the preview that grows",
         "PPPPPPPPP",
         {5, 5, 5, 5, 5, 5, 8, 9, 8},
         "leftover \"# ION buffers\" grew from at most 5 to at least 8 (monitor=plugged sd=in stick=out "
         "usb_streaming=no camera_led=on recording=no )"},
        {"within the margin", "PPPPPPPPP", {5, 5, 5, 5, 5, 5, 7, 7, 7}, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<Sample> samples;
        for (size_t i = 0; c.states[i]; ++i) {
            const char* status = c.states[i] == 'S' ? kStandby : c.states[i] == 'P' ? kPreview : kRecording;
            std::map<std::string, long> held;
            if (c.bufs[i]) held["# ION buffers"] = c.bufs[i];
            samples.push_back(Sample{int64_t(i) * 60000, 0, 0, vxsoak::board_state(status), held});
        }
        const std::string fault = vxsoak::leak_growth(samples);
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
        EXPECT_EQ(fault.empty(), *c.fault == 0) << fault;
    }
}

// A camera that is on holds the display path's buffers only while the
// display path runs: the same plugs with and without it are two states.
TEST(SoakLeaksTest, TheDisplayPathRunningIsAStateOfItsOwn) {
    const auto sample = [](int minute, long bufs) {
        std::map<std::string, long> held;
        if (bufs) {
            held["# ION buffers"] = bufs;
            held["display device #"] = 1;
        }
        return Sample{int64_t(minute) * 60000, 0, 0, vxsoak::board_state(kPreview) + vxsoak::pipeline_state(held),
                      held};
    };
    std::vector<Sample> samples;
    for (int m = 0; m < 9; ++m) samples.push_back(sample(m, m < 4 ? 0 : 5));  // the early third without it
    EXPECT_EQ(vxsoak::leak_growth(samples), "");
    samples.push_back(sample(9, 0));
    samples[0] = sample(0, 5);
    for (int m = 6; m < 9; ++m) samples[m] = sample(m, 9);
    EXPECT_EQ(vxsoak::leak_growth(samples).rfind("leftover \"# ION buffers\" grew from at most 5 to at least 9", 0),
              0u);
}

// The camera's USB function, open with no host streaming, holds the gadget
// node and more descriptors than a camera without it (an 80-board-minute soak
// took this for a leak): open and closed are two states.
TEST(SoakLeaksTest, TheUsbFunctionOpenIsAStateOfItsOwn) {
    const auto sample = [](int minute, bool open, long fds) {
        std::map<std::string, long> held{{"descriptors #", fds}};
        if (open) held["/dev/video# open #"] = 1;
        return Sample{int64_t(minute) * 60000, 0, 0, vxsoak::board_state(kPreview) + vxsoak::pipeline_state(held),
                      held};
    };
    std::vector<Sample> samples;
    for (int m = 0; m < 9; ++m) samples.push_back(sample(m, m >= 6, m >= 6 ? 16 : 13));
    EXPECT_EQ(vxsoak::leak_growth(samples), "");
    samples[1] = sample(1, true, 13);
    EXPECT_EQ(vxsoak::leak_growth(samples).rfind("leftover \"descriptors #\" grew from at most 13 to at least 16", 0),
              0u);
}

TEST(SoakLeaksTest, AFrameHeldWithNothingRunningTwoSamplesInARowIsAFault) {
    const auto sample = [](int minute, bool frame, bool display, const char* status) {
        std::map<std::string, long> held;
        if (frame) held["# capture frames held"] = 1;
        if (display) held["display device #"] = 1;
        return Sample{int64_t(minute) * 60000, 0, 0, vxsoak::board_state(status) + vxsoak::pipeline_state(held), held};
    };
    const char* const kStreaming =
        "ok lens=loaded monitor=unplugged sd=in stick=out usb_streaming=yes monitor_frames=0 standby_led=off "
        "camera_led=on recording=no";
    struct Case {
        const char* name;
        std::vector<Sample> samples;
        bool fault;
    };
    const Case cases[] = {
        {"the display holds its frame", {sample(0, true, true, kPreview), sample(1, true, true, kPreview)}, false},
        {"a YUYV stream holds one", {sample(0, true, false, kStreaming), sample(1, true, false, kStreaming)}, false},
        {"a stop still in progress", {sample(0, false, false, kStandby), sample(1, true, false, kStandby)}, false},
        {"nothing runs, twice", {sample(0, true, false, kStandby), sample(1, true, false, kStandby)}, true},
    };
    for (const Case& c : cases) {
        const std::string fault = vxsoak::stray_frames(c.samples);
        EXPECT_EQ(!fault.empty(), c.fault) << c.name << ": " << fault;
    }
    EXPECT_NE(vxsoak::stray_frames(cases[3].samples).find("since board 0 ms"), std::string::npos);
}

// Memory is compared within one state: nine samples a board minute apart,
// the preview early and late, a recording only in the middle and late.
TEST(SoakLeaksTest, MemoryIsComparedWithinOneStateEarlyAgainstLate) {
    const char* states = "PPPRRPRPR";
    const long rss_mb[] = {150, 160, 170, 400, 410, 180, 420, 300, 430};
    std::vector<Sample> samples;
    for (int i = 0; i < 9; ++i) {
        const char* status = states[i] == 'P' ? kPreview : kRecording;
        samples.push_back(Sample{int64_t(i) * 60000, rss_mb[i] * 1024, 50 * 1024, vxsoak::board_state(status), {}});
    }
    EXPECT_EQ(
        vxsoak::rss_by_state(samples, false),
        std::vector<std::string>{std::string(vxsoak::board_state(kPreview)) + ": early 150-170 MB, late 300-300 MB"});
    EXPECT_EQ(vxsoak::rss_by_state(samples, true),
              std::vector<std::string>{std::string(vxsoak::board_state(kPreview)) + ": early 50-50 MB, late 50-50 MB"});
}

// The soak's hang check compares a quiet front-end's CPU time between two
// samples: a few milliseconds of work must show, and a process gone is -1.
TEST(SoakLeaksTest, ProcessCpuTimeShowsLessThanAClockTickAndNothingWhenGone) {
    auto thread_ns = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    const int64_t before = vxproc::process_cpu_ns(getpid());
    for (const int64_t end = thread_ns() + 2000000; thread_ns() < end;) {}
    EXPECT_GE(vxproc::process_cpu_ns(getpid()) - before, 2000000);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(vxproc::process_cpu_ns(child), -1);
}

}  // namespace
