// The USB camera's request handling, fed what a host (or a broken one) can
// send: SETUP and data stages in any order and with any contents, mixed with
// the kernel function's other events. Input: a first byte (bit 0: bulk mode),
// then records of an event kind and its bytes:
//   0 SETUP: 8 bytes of the control request
//   1 DATA: 4 bytes of length (any value), a count byte, that many data bytes (at most 60)
//   2 stream-on, 3 stream-off, 4 connect, 5 an event of a kind the gadget does not know
#include <linux/usb/ch9.h>
#include <linux/videodev2.h>
#include <linux/usb/g_uvc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "sim.h"
#include "uvc_gadget_model.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_gadget.h"

namespace {

// A committed stream starts with frames ready, as the encoder path delivers them.
VX_INT32 open_stream(VX_VOID) {
    static const char kFrame[] = "\xFF\xD8 frame \xFF\xD9";
    const frame_seg_t seg = {kFrame, sizeof kFrame};
    while (uvc_cache_put_frame(&seg, 1) == 0) {}
    return 0;
}

VX_STREAM_FUNC_S s_stream = {nullptr, nullptr, open_stream, nullptr, nullptr};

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
    if (size == 0) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    g_u8Bulk = *p++ & 1;
    if (open_uvc_device(VX_UVC_DEVICE) != 0) return 0;
    uvc_device_t* dev = uvc_device_get();
    while (p < end) {
        struct v4l2_event ev;
        std::memset(&ev, 0, sizeof ev);
        switch (*p++ % 6) {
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
