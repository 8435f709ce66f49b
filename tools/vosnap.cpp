// vosnap: runs the camera's display path on the simulated board and saves
// what the monitor shows as a PNG picture, so a person can look at it.
//
//   vosnap [-s WIDTHxHEIGHT] [-n FRAMES] [-z ZOOMSTEP] [-f] [-i]
//          [-c LAYOUT] [-H LAYOUT] [-o FILE.png]
//   vosnap [-s WIDTHxHEIGHT] -A DIR
//
// The size is the display size of the path (1920x1080 by default; 1920x1440,
// 640x480 and the like are the 4:3 pictures); the picture is saved at the
// monitor's size, that of the front-end's graphics layer. -f freezes the
// picture half-way. -i runs the HDMI-input pass-through in the HDMI-input
// mode (the input's picture on the whole screen); -c and -H place the camera
// layer and the HDMI-input layer by the front-end's layout numbers 0..9 (split
// view, 6 picture-in-picture, 9 the image-choice screen), -H with the
// pass-through beside the camera. -A writes DIR/camera_N.png and
// DIR/hdmi_N.png for every layout N of each layer (the other one hidden),
// DIR/choice.png (both at 9) and DIR/hdmi_input.png. The firmware's log lines
// go to vosnap.log beside the picture. Runs on the virtual clock, so it takes
// no board time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "media_sim.h"
#include "sim.h"
#include "vx_data.h"
#include "vx_g2d.h"
#include "vx_layout.h"
#include "vx_peer_calls.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"

// The display path's calls into the mode control and the lens library, which
// this tool runs without. Weak: a link that brings in the mode control takes
// its own.
__attribute__((weak)) VX_VOID vx_record_stop(VX_VOID) { printf("mode control: recording stop\n"); }
VX_INT32 lens_ctrl_menu_state(VX_INT32 value) {
    printf("lens: menu state %d\n", value);
    return 0;
}

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: vosnap [-s WIDTHxHEIGHT] [-n FRAMES] [-z ZOOMSTEP] [-f] [-i] [-c LAYOUT] [-H LAYOUT]\n"
                 "              [-o FILE.png]\n"
                 "       vosnap [-s WIDTHxHEIGHT] -A DIR\n");
}

const int kNoLayout = -1;

bool layout_arg(const char* text, int* layout) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (end == text || *end || n < 0 || n > VX_LAYOUT_CHOICE) return false;
    *layout = int(n);
    return true;
}

// The operating mode the front-end is in when it names the layout.
VX_UINT8 mode_of(int layout) {
    return layout == VX_LAYOUT_WINDOW ? VX_MODE_PIP : layout == VX_LAYOUT_CHOICE ? VX_MODE_PLAYBACK : VX_MODE_SPLIT;
}

// Places the layers as the front-end's layout commands do.
void place(int camera, int hdmi) {
    const int named = camera != kNoLayout && camera != VX_LAYOUT_HIDDEN ? camera : hdmi;
    if (named == kNoLayout) return;
    Vx_State_SetMode(mode_of(named));
    if (camera != kNoLayout) Vx_Video_ChangeArea(g_stConfig.s32Hlay0, VX_UINT8(camera));
    if (hdmi != kNoLayout && g_stSystemState.bHdmiInStart) Vx_Video_ChangeHDMI(g_stConfig.s32HdmiHlay0, VX_UINT8(hdmi));
}

// Board time for a few frames to reach the monitor.
void run_frames(int frames, bool freeze) {
    for (int i = 0; i < frames; ++i) {
        if (freeze && i == frames / 2) {
            g_stSystemState.bFreeze = 1;
            Vx_COMM_VIDEO_SetFreeze(1, &g_stConfig);
        }
        vxsim::clock_wait_sleepers(1);
        vxsim::clock_advance_ms(34);
    }
}

bool snap(const std::string& path) {
    const RECT_S monitor = vxmedia::vo_layer(g_stConfig.s32UiLayer).rect;
    const vxmedia::VoPicture pic = vxmedia::vo_compose(int(monitor.Width), int(monitor.Height));
    if (!vxmedia::vo_save_png(pic, path)) {
        std::fprintf(stderr, "vosnap: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "vosnap: %dx%d monitor picture in %s\n", pic.width, pic.height, path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1920, height = 1080, frames = 10, zoom = 0;
    int camera = kNoLayout, hdmi = kNoLayout;
    bool freeze = false, hdmi_in = false;
    std::string out = "vosnap.png", all;
    for (int opt; (opt = getopt(argc, argv, "s:n:z:fic:H:A:o:h")) != -1;) {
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
        case 'i':
            hdmi_in = true;
            break;
        case 'c':
        case 'H':
            if (!layout_arg(optarg, opt == 'c' ? &camera : &hdmi)) {
                usage();
                return 2;
            }
            break;
        case 'A':
            all = optarg;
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
    const std::filesystem::path folder =
        all.empty() ? std::filesystem::path(out).parent_path() : std::filesystem::path(all);
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    const std::string log = (folder / "vosnap.log").string();
    if (ec || !std::freopen(log.c_str(), "w", stdout)) {
        std::fprintf(stderr, "vosnap: cannot write %s\n", log.c_str());
        return 1;
    }

    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    vxsim::make_dirs("/sys/module/lensvsync/parameters");
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
    Vx_SystemState_Clear();
    Vx_Use_Default_Data(&g_stSystemData, 0);  // the saved roll of a new camera: the normal picture
    g_stConfig.s32VoWidth = width;
    g_stConfig.s32VoHeight = height;
    if (Sdk_Video_Init() != 0) return 1;
    if (hdmi_in && camera == kNoLayout && hdmi == kNoLayout && all.empty()) Vx_State_SetMode(VX_MODE_HDMI_IN);
    Sdk_Video_StartVo(&g_stConfig);
    if (hdmi_in || hdmi != kNoLayout || !all.empty()) Sdk_Video_Start_HdmiInPut(&g_stConfig);
    if (zoom && Vx_SetDzoom(zoom) != 0) std::fprintf(stderr, "vosnap: zoom step %d refused\n", zoom);

    bool saved = true;
    if (all.empty()) {
        place(camera, hdmi);
        run_frames(frames, freeze);
        saved = snap(out);
    } else {
        // Each layer at each layout, the other one hidden.
        for (int n = 0; saved && n <= VX_LAYOUT_CHOICE * 2 + 1; ++n) {
            const int layout = n % (VX_LAYOUT_CHOICE + 1);
            const bool hdmi_layer = n > VX_LAYOUT_CHOICE;
            place(hdmi_layer ? VX_LAYOUT_HIDDEN : layout, hdmi_layer ? layout : VX_LAYOUT_HIDDEN);
            run_frames(frames, false);
            saved = snap(all + (hdmi_layer ? "/hdmi_" : "/camera_") + std::to_string(layout) + ".png");
        }
        // The image-choice screen: both side by side.
        place(VX_LAYOUT_CHOICE, VX_LAYOUT_CHOICE);
        run_frames(frames, false);
        saved = saved && snap(all + "/choice.png");
        // The HDMI-input mode: the pass-through again, on the whole screen.
        vxsim::run_stepping([] { Sdk_Video_Stop_HdmiInPut(&g_stConfig); });
        Vx_State_SetMode(VX_MODE_HDMI_IN);
        Sdk_Video_Start_HdmiInPut(&g_stConfig);
        run_frames(frames, false);
        saved = saved && snap(all + "/hdmi_input.png");
    }
    vxsim::run_stepping([] {
        Sdk_Video_Stop_HdmiInPut(&g_stConfig);
        Sdk_Video_StopVo(&g_stConfig);
    });
    return saved ? 0 : 1;
}
