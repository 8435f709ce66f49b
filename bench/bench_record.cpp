// Recording figures: a 1920x1080 recording at 30 frames per second with the
// microphone, on the real clock, over a fixed number of sensor frames from
// the encoder's first coded picture on: frames captured, encoded, taken by
// the muxer and dropped on the way (the finished file, read back with
// libavformat, holds at least those), and the recorder's own share of one
// core (its feed thread outside the platform's capture, blitter and encoder)
// beside the share the platform's capture and encoder took on that thread
// (both as measured: when the board's per-call correction outweighs the
// recorder's own work the difference goes below zero, and is shown so). The
// frames dropped hang on the feed thread getting a core within a frame
// period, so they are read against how loaded the machine was.
#include <pthread.h>
#include <time.h>

#include <functional>
#include <string>

#include "alsa_board.h"
#include "bench_util.h"
#include "media_sim.h"
#include "sim.h"
#include "support/mode_standins.h"
#include "support/mp4_probe.h"
#include "vx_record.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"

// No file splits here: the still capture is never asked for a thumbnail.
VX_INT32 Vx_Storage_TakePhoto(VX_SDK_CONTEXT_S*, const VX_INT8*) { return 0; }

namespace {

const char kFile[] = "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4";

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);  // the bench's own stopwatch
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Figures {
    int captured = 0, encoded = 0, written = 0, dropped = 0;
    int file_frames = 0;                          // in the finished file, the first ones included
    double thread_share = 0, platform_share = 0;  // of one core, over the run
    vxbench::LoadWatch load;
};

Figures run(int frames) {
    Figures f;
    vxsim::Sandbox sb;
    vxmedia::G2dModel g2d;
    vxaudio::AudioBoard audio;
    audio.set_mic_samples(vxaudio::make_tone(48000 * 4));
    vxsim::make_dirs("/mnt/UDISK/DCIM_Video/100_KOVA");
    vxmedia::reset();
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);  // 1920x1080 at 30 frames per second
    Vx_SystemState_Clear();
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x11;
    g_stSystemState.s32FwVariant = 1;
    const VX_SDK_CONTEXT_S& c = g_stConfig;
    struct Sample {
        double t = 0;
        int64_t cpu = 0, board = 0;
        vxmedia::ViStats vi;
        vxmedia::VencStats venc;
        vxmedia::MuxStats mux;
    };
    auto sample = [&c] {
        Sample s;
        s.t = now_s();
        if (c.tRecordThread) {
            s.cpu = vxbench::thread_cpu_ns(c.tRecordThread);
            s.board = vxsim::board_code_cpu_ns(c.tRecordThread);
        }
        s.vi = vxmedia::vi_stats(c.s32RecCapDev, c.s32Vipp2H265);
        s.venc = vxmedia::venc_stats(c.s32VencChnH265);
        s.mux = vxmedia::mux_stats();
        return s;
    };
    auto wait_for = [&](const std::function<bool(const Sample&)>& done) {
        const double limit = now_s() + 10.0 + frames / 10.0;
        for (Sample s = sample(); !done(s) && now_s() < limit; s = sample()) {
            const timespec pause{0, 5000000};
            nanosleep(&pause, nullptr);
        }
        return sample();
    };
    Sample s0, s1;
    {
        vxbench::QuietStdout quiet;
        f.load.start();
        Sdk_Video_Init();
        Vx_Storage_RecordStart(&g_stConfig, kFile, 12.0);
        // Once the first picture is coded (the coder is set up), `frames` frames of the sensor.
        s0 = wait_for([](const Sample& s) { return s.venc.frames_in > 0; });
        const int from = s0.vi.delivered + s0.vi.dropped;
        s1 = wait_for([&](const Sample& s) { return s.vi.delivered + s.vi.dropped - from >= frames; });
        Vx_Storage_RecordStop(&g_stConfig);
        f.load.stop();
        f.file_frames = vxtest::probe(vxsim::host_path(kFile)).video_frames;
        vxmedia::reset();
    }
    f.captured = (s1.vi.delivered + s1.vi.dropped) - (s0.vi.delivered + s0.vi.dropped);
    f.encoded = s1.venc.frames_in - s0.venc.frames_in;
    f.written = s1.mux.video_packets - s0.mux.video_packets;
    // Lost between the sensor and the muxer: not taken by the feed thread,
    // refused by the encoder, or refused by the muxer.
    f.dropped =
        (s1.vi.dropped - s0.vi.dropped) + (s1.venc.rejected - s0.venc.rejected) + (s1.mux.dropped - s0.mux.dropped);
    const double t0 = s0.t, t1 = s1.t;
    const int64_t cpu = s1.cpu - s0.cpu, board = s1.board - s0.board;
    const double wall_ns = (t1 - t0) * 1e9;
    if (wall_ns > 0) {
        f.thread_share = double(cpu) / wall_ns;
        f.platform_share = double(board) / wall_ns;
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int frames = smoke ? 15 : 300;
    const Figures f = run(frames);
    const std::string n = "record_1920x1080_30fps_audio";
    vxbench::row(n + ".frames_captured", f.captured, "frames");
    vxbench::row(n + ".frames_encoded", f.encoded, "frames");
    vxbench::row(n + ".frames_written", f.written, "frames");
    vxbench::row(n + ".file_frames_vs_written", f.written ? double(f.file_frames) / f.written : 0, "x", ">= 1",
                 f.file_frames >= f.written);
    f.load.row(n + ".frames_dropped", f.dropped, "frames", "0", f.dropped == 0);
    // The recorder's own share is its thread's less the board's; the board's
    // count carries a per-call estimate of its clock reads, so the
    // difference can go below zero: both are printed as they are.
    const double own = f.thread_share - f.platform_share;
    vxbench::row(n + ".firmware_share_of_core", own * 100, "%", "< 5", own < 0.05);
    vxbench::row(n + ".capture_encoder_share_of_core", f.platform_share * 100, "%");
    vxbench::row(n + ".feed_thread_share_of_core", f.thread_share * 100, "%");
    f.load.rows("record");
    return 0;
}
