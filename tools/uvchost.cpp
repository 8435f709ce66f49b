// uvchost: plugs a virtual USB host into the camera's USB video gadget on the
// simulated board, negotiates a format and frame size, receives N frames and
// writes them as files, so a person can look at what the camera sends.
//
//   uvchost [-f mjpeg|yuyv] [-s WIDTHxHEIGHT] [-r FPS] [-n FRAMES] [-o DIR]
//   uvchost -l                  list the camera's controls while it streams
//   uvchost -c NAME=VALUE       set one control, then list it
//
// The controls reach the camera's image-control handlers and its ISP; zoom,
// focus and one-push AF reach a lens that stands where it is sent and says so.
//
// Until the camera's capture and encoder path runs here, a test pattern with
// the frame number stands in for the pictures (JPEG or YUYV at the committed size).
#include <turbojpeg.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lens_cmd.h"
#include "mpi_isp.h"
#include "sim.h"
#include "uvc_gadget_model.h"
#include "uvc_host.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_control.h"
#include "vx_uvc_gadget.h"

// A lens that stands where it is sent, and the capture's mirror and flip.
namespace {
VX_UINT16 s_zoom, s_focus;
}
VX_INT32 setZoomDirect(VX_UINT16 position) {
    printf("lens: zoom to %u\n", position);
    s_zoom = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setFocusDirect(VX_UINT16 position) {
    printf("lens: focus to %u\n", position);
    s_focus = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setOnePushAfTrig(VX_VOID) {
    printf("lens: one-push AF\n");
    return LENS_RES_COMPLETION;
}
VX_INT32 inqZoomPos(VX_UINT16* pos) {
    *pos = s_zoom;
    return LENS_RES_COMPLETION;
}
VX_INT32 inqFocusPos(VX_UINT16* pos) {
    *pos = s_focus;
    return LENS_RES_COMPLETION;
}
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 s32Flip, VX_INT32 s32Mirror) {
    printf("capture: flip %d mirror %d\n", s32Flip, s32Mirror);
    return 0;
}

namespace {

struct Pattern {
    std::atomic<bool> running{false};
    std::thread thread;
    VX_STREAM_FORMAT_S format{};
} s_pattern;

// A grey ramp with a bar that moves one step a frame.
std::vector<uint8_t> luma(uint32_t w, uint32_t h, int n) {
    std::vector<uint8_t> y(size_t(w) * h);
    const uint32_t bar = (uint32_t(n) * 16) % (w ? w : 1);
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c) y[size_t(r) * w + c] = c >= bar && c < bar + 16 ? 255 : uint8_t(c * 200 / w);
    return y;
}

std::vector<uint8_t> picture(const VX_STREAM_FORMAT_S& f, int n, tjhandle tj) {
    std::vector<uint8_t> y = luma(f.u32Width, f.u32Height, n);
    if (f.u32Fcc == V4L2_PIX_FMT_YUYV) {
        std::vector<uint8_t> out(y.size() * 2);
        for (size_t i = 0; i < y.size(); ++i) {
            out[2 * i] = y[i];
            out[2 * i + 1] = 128;
        }
        return out;
    }
    unsigned char* jpeg = nullptr;
    unsigned long len = 0;
    if (tjCompress2(tj, y.data(), int(f.u32Width), 0, int(f.u32Height), TJPF_GRAY, &jpeg, &len, TJSAMP_GRAY, 85, 0) !=
        0)
        return {};
    std::vector<uint8_t> out(jpeg, jpeg + len);
    tjFree(jpeg);
    return out;
}

VX_INT32 on_set_stream(const VX_STREAM_FORMAT_S* f) {
    s_pattern.format = *f;
    return 0;
}

VX_INT32 on_open() {
    s_pattern.running = true;
    s_pattern.thread = std::thread([] {
        tjhandle tj = tjInitCompress();
        const VX_STREAM_FORMAT_S f = s_pattern.format;
        for (int n = 0; s_pattern.running; ++n) {
            std::vector<uint8_t> pic = picture(f, n, tj);
            frame_seg_t seg = {pic.data(), VX_UINT32(pic.size())};
            uvc_cache_put_frame(&seg, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(f.u32Interval / 10));
        }
        tjDestroy(tj);
    });
    return 0;
}

VX_INT32 on_close() {
    s_pattern.running = false;
    if (s_pattern.thread.joinable()) s_pattern.thread.join();
    return 0;
}

VX_STREAM_FUNC_S s_table = {on_set_stream, nullptr, on_open, on_close, nullptr};

int usage() {
    fprintf(stderr,
            "usage: uvchost [-f mjpeg|yuyv] [-s WIDTHxHEIGHT] [-r FPS] [-n FRAMES] [-o DIR]\n"
            "       uvchost [-l] [-c NAME=VALUE]\n");
    return 2;
}

// One line per control: its range, default and current value as the host
// reads them, printed whole once the camera has answered (it prints too).
void list_control(vxusbhost::UvcHost& host, const vxusbhost::UvcControl& c) {
    std::string line = c.name;
    line.resize(32, ' ');
    char text[64];
    if (c.size > 4) {  // not a number: the bytes of the current value
        std::vector<uint8_t> b;
        int n = host.control_get(c, UVC_GET_CUR, b);
        line += n < 0 ? " cur error " + std::to_string(n) : " cur";
        for (uint8_t x : b) {
            snprintf(text, sizeof text, " %02x", x);
            line += text;
        }
    } else {
        const struct {
            const char* what;
            uint8_t req;
        } kReqs[] = {{"min", UVC_GET_MIN},
                     {"max", UVC_GET_MAX},
                     {"res", UVC_GET_RES},
                     {"def", UVC_GET_DEF},
                     {"cur", UVC_GET_CUR}};
        for (const auto& r : kReqs) {
            int64_t v = 0;
            int n = host.control_get_value(c, r.req, &v);
            snprintf(text, sizeof text, n < 0 ? " %s error %lld" : " %s %lld", r.what,
                     static_cast<long long>(n < 0 ? n : v));
            line += text;
        }
    }
    fflush(stdout);
    printf("%s\n", line.c_str());
}

int controls(vxusbhost::UvcHost& host, bool list, const std::string& set) {
    if (!set.empty()) {
        const size_t eq = set.find('=');
        const vxusbhost::UvcControl* c = vxusbhost::UvcHost::find_control(set.substr(0, eq));
        char* end = nullptr;
        const long long value = eq == std::string::npos ? 0 : strtoll(set.c_str() + eq + 1, &end, 0);
        if (!c || eq == std::string::npos || !end || *end) {
            fprintf(stderr, "uvchost: no control %s; -l lists them\n", set.c_str());
            return 1;
        }
        const int n = host.control_set_value(*c, value);
        if (n < 0) {
            fprintf(stderr, "uvchost: setting %s failed (%d)\n", c->name, n);
            return 1;
        }
        list_control(host, *c);
    }
    if (list)
        for (const vxusbhost::UvcControl& c : vxusbhost::UvcHost::controls()) list_control(host, c);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fmt = "mjpeg", dir = ".";
    uint32_t width = 1920, height = 1080, fps = 30;
    int frames = -1;
    bool list = false;
    std::string set;
    for (int opt; (opt = getopt(argc, argv, "f:s:r:n:o:lc:")) != -1;) {
        switch (opt) {
        case 'l':
            list = true;
            break;
        case 'c':
            set = optarg;
            break;
        case 'f':
            fmt = optarg;
            break;
        case 's':
            if (sscanf(optarg, "%ux%u", &width, &height) != 2) return usage();
            break;
        case 'r':
            fps = uint32_t(atoi(optarg));
            break;
        case 'n':
            frames = atoi(optarg);
            break;
        case 'o':
            dir = optarg;
            break;
        default:
            return usage();
        }
    }
    const uint8_t format = fmt == "yuyv" ? 1 : fmt == "mjpeg" ? 2 : 0;
    if (frames < 0) frames = list || !set.empty() ? 0 : 10;
    if (!format || !fps || frames < 0 || (frames == 0 && !list && set.empty())) return usage();
    if (!set.empty() && !vxusbhost::UvcHost::find_control(set.substr(0, set.find('=')))) {
        fprintf(stderr, "uvchost: no control %s; -l lists them\n", set.c_str());
        return 2;
    }
    // The frame index the camera's descriptors give for the size.
    const uvc_format_info_t& info = uvc_formats[format - 1];
    uint8_t frame = 0;
    for (int i = 0; info.frames[i].width; ++i)
        if (info.frames[i].width == width && info.frames[i].height == height) frame = uint8_t(i + 1);
    if (!frame) {
        fprintf(stderr, "uvchost: the camera offers no %s frame of %ux%u\n", fmt.c_str(), width, height);
        return 1;
    }

    vxsim::Sandbox board;
    vxusbhost::UvcGadgetModel gadget;
    vxusbhost::UvcHost host(gadget);
    stVxStream = &s_table;
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    Vx_Use_Default_Data(&g_stSystemData, 0);
    vxsim::make_dirs("/mnt/app_data");
    AW_MPI_ISP_Init();
    AW_MPI_ISP_Run(0);
    Vx_Uvc_Control_Register(&Vx_2A_Param);
    if (Vx_Config_Svc_Creat(VX_UVC_CONF_FILE) != 0 || create_uvc_cache() != 0 || open_uvc_device(VX_UVC_DEVICE) != 0) {
        fprintf(stderr, "uvchost: the camera's gadget did not start\n");
        return 1;
    }
    std::atomic<bool> run{true};
    std::thread events([&] {
        while (run && run_uvc_device() >= 0) {}
    });
    std::thread sender([&] {
        while (run && run_uvc_data() >= 0) {}
    });

    host.connect();
    uvc_streaming_control committed{};
    int status = host.negotiate(format, frame, 10000000 / fps, &committed);
    if (status != 0) fprintf(stderr, "uvchost: negotiation failed (%d)\n", status);
    for (int n = 1; status == 0 && n <= frames; ++n) {
        std::vector<uint8_t> data;
        if ((status = host.take_frame(data)) != 0) {
            fprintf(stderr, "uvchost: no frame %d (%d)\n", n, status);
            break;
        }
        char name[64];
        snprintf(name, sizeof name, "/frame_%04d.%s", n, format == 1 ? "yuv" : "jpg");
        FILE* f = fopen((dir + name).c_str(), "wb");
        if (!f || fwrite(data.data(), 1, data.size(), f) != data.size()) {
            fprintf(stderr, "uvchost: cannot write %s%s\n", dir.c_str(), name);
            status = 1;
        }
        if (f) fclose(f);
    }
    if (status == 0 && (list || !set.empty())) status = controls(host, list, set);
    if (status == 0 && frames > 0)
        printf("%d frames of %ux%u, frame interval %u (100 ns), written to %s\n", frames, width, height,
               committed.dwFrameInterval, dir.c_str());
    host.disconnect();
    run = false;
    events.join();
    sender.join();
    close_uvc_device();
    destroy_uvc_cache();
    Vx_Config_Svc_Release();
    return status == 0 ? 0 : 1;
}
