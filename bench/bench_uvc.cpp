// USB camera stream figures: a virtual host takes a fixed number of frames
// from the camera at 1920x1080 60 fps and 3840x2160 30 fps. Frames received
// and the rate they came at (as a share of the committed rate), frames the
// producers dropped (no free cache node) or found too large for a node, heap
// allocations per frame while streaming, the firmware's apart from the
// simulated board's (its encoder and device models; the host's own thread is
// not counted), and the cache's copy of one frame as a ratio to one memcpy of
// the same bytes. The stream runs on the real clock: its rate and the frames
// dropped hold only when the camera's threads get a core on time, so they
// are read against how loaded the machine was while they ran.
#include <malloc.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_allocs.h"
#include "bench_util.h"
#include "camapp/uvc/peer_standins.h"
#include "media_sim.h"
#include "sim.h"
#include "uvc_gadget_model.h"
#include "uvc_host.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_camera.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_gadget.h"

namespace {

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);  // the bench's own stopwatch
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct Result {
    int received = 0;
    double fps = 0;  // frames received a second while the host took them
    unsigned dropped = 0;
    unsigned oversize = 0;
    double allocs_per_frame = 0;
    double board_allocs_per_frame = 0;
    size_t frame_bytes = 0;  // mean size of a received frame
    vxbench::LoadWatch load;
};

Result stream(vxusbhost::UvcGadgetModel& gadget, vxusbhost::UvcHost& host, uint8_t frame, uint32_t interval, int warm,
              int frames) {
    Result r;
    const int started = gadget.count(VIDIOC_STREAMON);
    if (host.negotiate(2, frame, interval) != 0) return r;
    for (int i = 0; i < 60000 && !(gadget.count(VIDIOC_STREAMON) > started && gadget.queued() == UVC_NUM_BUFFERS); ++i)
        vxsim::clock_wait_for(1000000, [] { return false; });
    std::vector<uint8_t> f;
    f.reserve(4 << 20);
    for (int i = 0; i < warm; ++i) host.take_frame(f);
    uvc_cache_t* cache = uvc_cache_get();
    const unsigned dropped0 = cache->frames_dropped, oversize0 = cache->frames_oversize;
    const long allocs0 = vxbench::allocs(), board0 = vxbench::board_allocs();
    size_t bytes = 0;
    r.load.start();
    const double t0 = now_s();
    for (int i = 0; i < frames; ++i)
        if (host.take_frame(f) == 0) {
            ++r.received;
            bytes += f.size();
        }
    const double took = now_s() - t0;
    r.load.stop();
    r.fps = took > 0 ? r.received / took : 0;
    r.allocs_per_frame = double(vxbench::allocs() - allocs0) / (frames ? frames : 1);
    r.board_allocs_per_frame = double(vxbench::board_allocs() - board0) / (frames ? frames : 1);
    r.dropped = cache->frames_dropped - dropped0;
    r.oversize = cache->frames_oversize - oversize0;
    r.frame_bytes = r.received ? bytes / size_t(r.received) : 0;
    return r;
}

// The cache's copy of a frame of n bytes in two pieces, against one memcpy.
double copy_ratio(size_t n, int rounds) {
    std::vector<uint8_t> src(n, 0x5a), dst(n);
    const frame_seg_t segs[2] = {{src.data(), VX_UINT32(n / 3)}, {src.data() + n / 3, VX_UINT32(n - n / 3)}};
    std::vector<double> put, copy;
    uvc_cache_t* cache = uvc_cache_get();
    for (int i = 0; i < rounds; ++i) {
        double t0 = now_s();
        uvc_cache_put_frame(segs, 2);
        double t1 = now_s();
        std::memcpy(dst.data(), src.data(), n);
        double t2 = now_s();
        put.push_back(t1 - t0);
        copy.push_back(t2 - t1);
        frame_node_t* node = nullptr;
        while (get_node_from_queue(cache->ok_queue, &node) == 0) put_node_to_queue(cache->free_queue, node);
    }
    const double c = vxbench::percentile(copy, 50);
    return c > 0 ? vxbench::percentile(put, 50) / c : 0;
}

}  // namespace

int main(int argc, char** argv) {
    vxbench::t_uncounted = true;  // the virtual host's thread: not the camera
    vxbench::g_board_code = vxsim::in_board_code;
    const bool smoke = vxbench::smoke(argc, argv);
    vxsim::Sandbox sb;
    vxsim::make_dirs("/sys/module/lensvsync/parameters");
    vxsim::make_dirs("/mnt/app_data");
    vxmedia::G2dModel g2d;
    vxusbhost::UvcGadgetModel gadget;
    vxusbhost::UvcHost host(gadget);
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC;
    for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
    Vx_SystemState_Clear();
    Sdk_Video_Init();
    VX_RegsiterVexorVedio(&Vx_Vexor_Stream);
    if (Vx_Uvc_Init(1) != 0) return 1;

    struct Config {
        const char* name;
        uint8_t frame;
        uint32_t interval;
        int fps;
    };
    const Config configs[] = {{"1080p60", 1, 166666, 60}, {"2160p30", 7, 333333, 30}};
    const int frames = smoke ? 4 : 120;
    size_t biggest = 0;
    for (const Config& c : configs) {
        Result r = stream(gadget, host, c.frame, c.interval, smoke ? 2 : 10, frames);
        const std::string n = std::string("uvc_") + c.name;
        r.load.row(n + "_frames_received", r.received, "frames", "== " + std::to_string(frames), r.received == frames);
        vxbench::row(n + "_frame_rate", r.fps, "frames/s");
        const double share = r.fps / c.fps;
        r.load.row(n + "_frame_rate_vs_committed", share, "x", ">= 0.95", share >= 0.95);
        r.load.row(n + "_frames_dropped", r.dropped, "frames", "0", r.dropped == 0);
        vxbench::row(n + "_frames_oversize", r.oversize, "frames", "== 0", r.oversize == 0);
        if (VX_BENCH_COUNTS_ALLOCS) {
            vxbench::row(n + "_firmware_allocs_per_frame", r.allocs_per_frame, "allocs", "== 0",
                         r.allocs_per_frame == 0);
            vxbench::row(n + "_board_allocs_per_frame", r.board_allocs_per_frame, "allocs");
        }
        r.load.rows(n);
        if (r.frame_bytes > biggest) biggest = r.frame_bytes;
    }
    Vx_Uvc_Uinit();
    if (biggest) {
        const double ratio = copy_ratio(biggest, smoke ? 5 : 200);
        vxbench::row("uvc_cache_copy_vs_memcpy", ratio, "x", "<= 1.2", ratio <= 1.2);
    }
    destroy_uvc_cache();
    Vx_Config_Svc_Release();
    for (sem_t& s : g_stConfig.astSem) sem_destroy(&s);
    vxmedia::reset();
    return 0;
}
