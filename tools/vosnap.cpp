// vosnap: runs the camera's display path on the simulated board and saves
// what the monitor shows as a PNG picture, so a person can look at it.
//
//   vosnap [-s WIDTHxHEIGHT] [-n FRAMES] [-z ZOOMSTEP] [-f] [-o FILE.png]
//
// The size is the display size of the path (1920x1080 by default; 1920x1440,
// 640x480 and the like are the 4:3 pictures); the picture is saved at the
// monitor's size, that of the front-end's graphics layer. -f freezes the
// picture half-way. Runs on the virtual clock, so it takes no board time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media_sim.h"
#include "sim.h"
#include "vx_g2d.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

void usage() { std::fprintf(stderr, "usage: vosnap [-s WIDTHxHEIGHT] [-n FRAMES] [-z ZOOMSTEP] [-f] [-o FILE.png]\n"); }

}  // namespace

int main(int argc, char** argv) {
    int width = 1920, height = 1080, frames = 10, zoom = 0;
    bool freeze = false;
    std::string out = "vosnap.png";
    for (int opt; (opt = getopt(argc, argv, "s:n:z:fo:h")) != -1;) {
        switch (opt) {
        case 's':
            if (std::sscanf(optarg, "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) {
                usage();
                return 2;
            }
            break;
        case 'n':
            frames = std::atoi(optarg);
            break;
        case 'z':
            zoom = std::atoi(optarg);
            break;
        case 'f':
            freeze = true;
            break;
        case 'o':
            out = optarg;
            break;
        default:
            usage();
            return opt == 'h' ? 0 : 2;
        }
    }
    if (frames < 1) frames = 1;

    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    vxsim::make_dirs("/sys/module/lensvsync/parameters");
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
    Vx_SystemState_Clear();
    std::memset(&g_stSystemData, 0, sizeof(g_stSystemData));
    g_stConfig.s32VoWidth = width;
    g_stConfig.s32VoHeight = height;
    if (Sdk_Video_Init() != 0) return 1;
    Sdk_Video_StartVo(&g_stConfig);
    if (zoom && Vx_SetDzoom(zoom) != 0) std::fprintf(stderr, "vosnap: zoom step %d refused\n", zoom);

    for (int i = 0; i < frames; ++i) {
        if (freeze && i == frames / 2) {
            g_stSystemState.bFreeze = 1;
            Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig);
        }
        vxsim::clock_wait_sleepers(1);
        vxsim::clock_advance_ms(34);
    }
    const RECT_S monitor = vxmedia::vo_layer(g_stConfig.s32UiLayer).rect;
    const vxmedia::VoPicture pic = vxmedia::vo_compose(int(monitor.Width), int(monitor.Height));
    const bool saved = vxmedia::vo_save_png(pic, out);
    vxsim::run_stepping([] { Sdk_Video_StopVo(&g_stConfig); });
    if (!saved) {
        std::fprintf(stderr, "vosnap: cannot write %s\n", out.c_str());
        return 1;
    }
    std::fprintf(stderr, "vosnap: %dx%d monitor picture in %s\n", pic.width, pic.height, out.c_str());
    return 0;
}
