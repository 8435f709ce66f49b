// The USB camera's request handling, fed what a host (or a broken one) can
// send: SETUP and data stages in any order and with any contents, mixed with
// the kernel function's other events. The camera controls reach the real
// image-control handlers (ISP, settings file) and a lens that stands where
// it is sent. Input: a first byte (bit 0: bulk mode),
// then records of an event kind and its bytes:
//   0 SETUP: 8 bytes of the control request
//   1 DATA: 4 bytes of length (any value), a count byte, that many data bytes (at most 60)
//   2 stream-on, 3 stream-off, 4 connect, 5 an event of a kind the gadget does not know
//   6 one pass of the send loop (a buffer moved, or a time-out; three in a row stop the stream)
//   7 the host takes one frame, if one is queued
#include <linux/usb/ch9.h>
#include <linux/videodev2.h>
#include <linux/usb/g_uvc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "lens_cmd.h"
#include "mpi_isp.h"
#include "sim.h"
#include "uvc_gadget_model.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_control.h"
#include "vx_uvc_gadget.h"

// The lens library and the capture's mirror and flip, as far as the handlers reach them.
namespace {
VX_UINT16 s_zoom, s_focus;
}
VX_INT32 setZoomDirect(VX_UINT16 position) {
    s_zoom = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setFocusDirect(VX_UINT16 position) {
    s_focus = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setOnePushAfTrig(VX_VOID) { return LENS_RES_COMPLETION; }
VX_INT32 inqZoomPos(VX_UINT16* pos) {
    *pos = s_zoom;
    return LENS_RES_COMPLETION;
}
VX_INT32 inqFocusPos(VX_UINT16* pos) {
    *pos = s_focus;
    return LENS_RES_COMPLETION;
}
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32, VX_INT32) { return 0; }

namespace {

// A committed stream starts with frames ready, as the encoder path delivers them.
VX_INT32 open_stream(VX_VOID) {
    static const char kFrame[] = "\xFF\xD8 frame \xFF\xD9";
    const frame_seg_t seg = {kFrame, sizeof kFrame};
    while (uvc_cache_put_frame(&seg, 1) == 0) {}
    return 0;
}

// The stop after the send time-outs calls it; the encoder path would stop.
VX_INT32 close_stream(VX_VOID) { return 0; }

VX_STREAM_FUNC_S s_stream = {nullptr, nullptr, open_stream, close_stream, nullptr};

// The simulated board for the whole run; the board clock runs virtual and a
// ticker moves it on, so the gadget's waits (stream-off, fill) pass at once.
struct Board {
    vxsim::Sandbox sb;
    vxusbhost::UvcGadgetModel gadget;
    std::thread ticker;

    Board() {
        vxsim::clock_set_virtual(true);
        ticker = std::thread([] {
            for (;;) {
                vxsim::clock_advance_ms(50);
                std::this_thread::yield();
            }
        });
        ticker.detach();
        Vx_Config_Svc_Creat(VX_UVC_CONF_FILE);
        create_uvc_cache();
        stVxStream = &s_stream;
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        Vx_Use_Default_Data(&g_stSystemData, 0);
        vxsim::make_dirs("/mnt/app_data");
        AW_MPI_ISP_Init();
        AW_MPI_ISP_Run(0);
        Vx_Uvc_Control_Register(&Vx_2A_Param);
    }
};

size_t take(const uint8_t*& p, const uint8_t* end, void* out, size_t n) {
    n = std::min(n, size_t(end - p));
    std::memcpy(out, p, n);
    p += n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Board* board = new Board;  // lives for the process
    board->gadget.clear_log();
    vxsim::shell_clear_log();
    // Each input starts without a version file or with one of any length.
    const std::string version(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
    if (size % 3 == 0)
        std::remove(vxsim::host_path(VX_UPDATE_VERSION_FILE).c_str());
    else
        vxsim::write_file(VX_UPDATE_VERSION_FILE, version.substr(0, size % 24));
    if (size == 0) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    g_u8Bulk = *p++ & 1;
    if (open_uvc_device(VX_UVC_DEVICE) != 0) return 0;
    uvc_device_t* dev = uvc_device_get();
    while (p < end) {
        struct v4l2_event ev;
        std::memset(&ev, 0, sizeof ev);
        const uint8_t kind = *p++ % 8;
        if (kind == 6) {
            run_uvc_data();
            continue;
        }
        if (kind == 7) {
            vxusbhost::UvcGadgetModel::Payload payload;
            board->gadget.take_payload(payload, 0);
            continue;
        }
        switch (kind) {
        case 0:
            ev.type = UVC_EVENT_SETUP;
            take(p, end, ev.u.data, sizeof(struct usb_ctrlrequest));
            break;
        case 1: {
            ev.type = UVC_EVENT_DATA;
            struct uvc_request_data d;
            std::memset(&d, 0, sizeof d);
            take(p, end, &d.length, sizeof d.length);
            uint8_t n = 0;
            take(p, end, &n, 1);
            take(p, end, d.data, std::min<size_t>(n, sizeof d.data));
            std::memcpy(ev.u.data, &d, sizeof d);
            break;
        }
        case 2:
            ev.type = UVC_EVENT_STREAMON;
            break;
        case 3:
            ev.type = UVC_EVENT_STREAMOFF;
            break;
        case 4:
            ev.type = UVC_EVENT_CONNECT;
            break;
        default:
            ev.type = UVC_EVENT_LAST + 1;
            break;
        }
        uvc_events_handle(dev, &ev);
    }
    close_uvc_device();
    return 0;
}
