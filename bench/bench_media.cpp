// Media path figures: frames per second through capture, blitter zoom and
// JPEG encode at 1920x1080 and 3840x2160 on one core, the frame period as a
// ratio to one memcpy of the frame, and heap allocations per frame once the
// path runs (counted by a malloc hook in this program).
#include <malloc.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench_allocs.h"
#include "bench_util.h"
#include "media_sim.h"
#include "mpi_venc.h"
#include "mpi_vi.h"
#include "sim.h"
#include "support/media_util.h"
#include "support/mode_standins.h"
#include "vx_g2d.h"
#include "vx_sdk_config.h"
#include "vx_system_state.h"

namespace {

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);  // the bench's own stopwatch, not the board clock
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

ERRORTYPE give_back(void*, MPP_CHN_S*, MPP_EVENT_TYPE ev, void* data) {
    if (ev == MPP_EVENT_RELEASE_VIDEO_BUFFER) AW_MPI_VI_ReleaseFrame(0, 0, static_cast<VIDEO_FRAME_INFO_S*>(data));
    return SUCCESS;
}

struct Result {
    std::vector<double> periods;  // seconds per frame
    double allocs_per_frame = 0;
};

// Runs `frames` frames (after `warm` unmeasured ones) through capture, zoom
// step 20 and, when encode is set, the JPEG encoder at the capture size.
Result run(uint32_t w, uint32_t h, bool encode, int warm, int frames) {
    vxtest::start_capture(0, 0, w, h);
    VX_INT32 fd = Vx_G2d_G2dOpen();
    VX_G2D_FRMBUFF_S work{};
    work.u32Width = w;
    work.u32Height = h;
    Vx_G2D_Prepare_FrmBuff(&work);
    VENC_CHN_ATTR_S a{};
    a.VeAttr.Type = PT_MJPEG;
    a.VeAttr.Codec.mPicWidth = w;
    a.VeAttr.Codec.mPicHeight = h;
    a.VeAttr.Codec.mBufSize = w * h;
    a.VeAttr.PixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    if (encode) {
        AW_MPI_VENC_CreateChn(0, &a);
        MPPCallbackInfo cb{nullptr, give_back};
        AW_MPI_VENC_RegisterCallback(0, &cb);
        AW_MPI_VENC_StartRecvPic(0);
    }
    Result r;
    r.periods.reserve(size_t(frames));
    VENC_PACK_S pack;
    long allocs_at = 0;
    for (int i = 0; i < warm + frames; ++i) {
        if (i == warm) allocs_at = vxbench::allocs();
        const double t0 = now_s();
        vxsim::clock_advance_ms(34);
        VIDEO_FRAME_INFO_S f;
        if (AW_MPI_VI_GetFrame(0, 0, &f, 500) != SUCCESS) break;
        Vx_G2D_VeDzoom(&work, &f, fd, 20, 0);
        if (encode) {
            VENC_STREAM_S s{&pack, 1, 0};
            if (AW_MPI_VENC_SendFrame(0, &f, 500) != SUCCESS) AW_MPI_VI_ReleaseFrame(0, 0, &f);
            if (AW_MPI_VENC_GetStream(0, &s, 500) == SUCCESS) AW_MPI_VENC_ReleaseStream(0, &s);
        } else {
            AW_MPI_VI_ReleaseFrame(0, 0, &f);
        }
        if (i >= warm) r.periods.push_back(now_s() - t0);
    }
    r.allocs_per_frame = frames ? double(vxbench::allocs() - allocs_at) / frames : 0;
    if (encode) {
        AW_MPI_VENC_StopRecvPic(0);
        AW_MPI_VENC_DestroyChn(0);
    }
    Vx_G2D_Free_FrmBuff(&work);
    Vx_G2d_G2dClose(&fd);
    vxtest::stop_capture(0, 0);
    return r;
}

// Seconds for one memcpy of an NV12 frame of w x h (median of a few).
double memcpy_s(uint32_t w, uint32_t h) {
    std::vector<uint8_t> a(size_t(w) * h * 3 / 2, 1), b(a.size());
    std::vector<double> t;
    for (int i = 0; i < 9; ++i) {
        const double t0 = now_s();
        std::memcpy(b.data(), a.data(), a.size());
        t.push_back(now_s() - t0);
    }
    return vxbench::percentile(t, 50);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    // One core: the figures are what a single core carries.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof(one), &one);

    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    Vx_SystemState_Clear();

    const int warm = smoke ? 1 : 5;
    const int frames = smoke ? 2 : 60;
    struct Size {
        const char* name;
        uint32_t w, h;
    };
    for (const Size& s : {Size{"1080p", 1920, 1080}, Size{"2160p", 3840, 2160}}) {
        const Result path = run(s.w, s.h, true, warm, frames);
        const Result zoom = run(s.w, s.h, false, warm, frames);
        const double p50 = vxbench::percentile(path.periods, 50), p95 = vxbench::percentile(path.periods, 95);
        const std::string n = std::string("media.") + s.name;
        const double fps = p50 > 0 ? 1.0 / p50 : 0;
        vxbench::row(n + ".capture_zoom_jpeg.fps_median", fps, "frames/s", ">= 30", fps >= 30);
        vxbench::row(n + ".capture_zoom_jpeg.fps_p95_period", p95 > 0 ? 1.0 / p95 : 0, "frames/s");
        vxbench::row(n + ".capture_zoom_jpeg.period_per_memcpy", p50 / memcpy_s(s.w, s.h), "ratio");
        const double zp50 = vxbench::percentile(zoom.periods, 50);
        vxbench::row(n + ".capture_zoom.fps_median", zp50 > 0 ? 1.0 / zp50 : 0, "frames/s", ">= 30",
                     zp50 > 0 && 1.0 / zp50 >= 30);
        const int counted = VX_BENCH_COUNTS_ALLOCS ? 1 : -1;
        vxbench::row(n + ".capture_zoom.allocs_per_frame", zoom.allocs_per_frame, "allocations", "0",
                     counted < 0 ? -1 : zoom.allocs_per_frame == 0);
        vxbench::row(n + ".capture_zoom_jpeg.allocs_per_frame", path.allocs_per_frame, "allocations", "0",
                     counted < 0 ? -1 : path.allocs_per_frame == 0);
    }
    vxmedia::reset();
    return 0;
}
