// On-screen display figures, as shares of one frame period at 30 fps:
//   - the board's blend of the menu region (640 x 368, every pixel opaque)
//     into a 1920 x 1080 NV12 frame, which the platform does for every frame
//     while the menu is shown (median and 99th percentile);
//   - the firmware's hand-over of a drawn menu page to its region (the
//     bitmap copy and the platform's take), which happens once per key.
//   - one key on the open menu: its page drawn from the pictures (each
//     loaded and decoded anew, as the firmware does) and handed to the
//     region, which must fit in one frame period.
#include <chrono>
#include <cstring>
#include <vector>

#include "bench_util.h"
#include "media_sim.h"
#include "mpi_region.h"
#include "sim.h"
#include "vx_data.h"
#include "vx_osd_menu.h"
#include "vx_pictures.h"
#include "vx_region.h"
#include "vx_sdk_config.h"

namespace {

constexpr double kFramePeriodMs = 1000.0 / 30.0;

double now_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Shares of a frame period of each run of fn.
template <class F>
std::vector<double> shares(int runs, F&& fn) {
    std::vector<double> out;
    out.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const double t0 = now_ms();
        fn();
        out.push_back((now_ms() - t0) / kFramePeriodMs);
    }
    return out;
}

void report(const std::string& name, const std::vector<double>& s, double goal_p99) {
    const double med = vxbench::percentile(s, 50), p99 = vxbench::percentile(s, 99);
    vxbench::row(name + ".median", med, "frame periods");
    char goal[32];
    std::snprintf(goal, sizeof goal, "<= %g", goal_p99);
    vxbench::row(name + ".p99", p99, "frame periods", goal, p99 <= goal_p99);
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = vxbench::smoke(argc, argv);
    const int runs = smoke ? 3 : 300;
    vxsim::Sandbox sb;
    vxmedia::reset();
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    g_stConfig.bUvcStreaming = 1;
    g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC;
    g_stConfig.s32UvcWidth = 1920;
    g_stConfig.s32UvcHeight = 1080;
    {
        vxbench::QuietStdout quiet;
        if (vx_overlay_init() != 0) return 1;
    }
    // A drawn page: every pixel opaque, so the blend writes the whole region.
    SDL_Surface* screen = vx_screen_surface();
    SDL_FillRect(screen, nullptr, SDL_MapRGBA(screen->format, 60, 180, 240, 255));
    vx_region_attach(VX_RGN_MENU);

    report("osd.menu_handover", shares(runs, [] { vx_region_update(VX_RGN_MENU); }), 0.05);

    std::vector<uint8_t> y(1920 * 1080, 128), uv(1920 * 540, 128);
    VIDEO_FRAME_S f{};
    f.mWidth = 1920;
    f.mHeight = 1080;
    f.mPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    f.mpVirAddr[0] = y.data();
    f.mpVirAddr[1] = uv.data();
    const MPP_CHN_S venc{MOD_ID_VENC, g_stConfig.s32CapDev0, g_stConfig.s32VencChnMj};
    report("osd.menu_blend_1080p", shares(runs, [&] { vxmedia::region_blend(venc, f, 1920, 1080); }), 0.1);

    // Keys that each draw a page: every line of the list, and on each line
    // with a value page that page, its next row and its back icon.
    std::vector<VX_INT32> keys;
    for (int line = 0; line < VX_OSD_LINES; ++line) {
        if (line != VX_OSD_MIRROR && line != VX_OSD_MICROSCOPE && line != VX_OSD_MIRACAST)
            keys.insert(keys.end(), {VX_OSD_KEY_ENTER, VX_OSD_KEY_DOWN, VX_OSD_KEY_RIGHT, VX_OSD_KEY_ENTER});
        keys.push_back(VX_OSD_KEY_DOWN);
    }
    if (!vxpictures::install(sb.dir())) return 1;
    Vx_Use_Default_Data(&g_stSystemData, 0);
    Vx_Use_Default_Data(&g_stSystemData, 1);
    {
        vxbench::QuietStdout quiet;
        if (Vx_Range_Init() != 0) return 1;
        Vx_Range_Open(0, 0, 0, 0);
    }
    size_t next = 0;
    report("osd.menu_key_page", shares(runs, [&] { Vx_OSD_Handle(keys[next++ % keys.size()]); }), 1.0);

    Vx_Range_Close();
    vx_region_detach(VX_RGN_MENU);
    vxmedia::reset();
    return 0;
}
