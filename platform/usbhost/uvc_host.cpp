#include "uvc_host.h"

#include <linux/usb/ch9.h>

#include <cstring>

namespace vxusbhost {

int UvcHost::request(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint16_t length, uint8_t* data) {
    usb_ctrlrequest setup{};
    setup.bRequestType = type;
    setup.bRequest = req;
    setup.wValue = value;
    setup.wIndex = index;
    setup.wLength = length;
    return gadget_.control(setup, data, kControlTimeoutMs);
}

int UvcHost::streaming_get(uint8_t req, uint8_t cs, uvc_streaming_control* out, uint16_t len) {
    uint8_t buf[sizeof(uvc_streaming_control)] = {};
    if (len > sizeof buf) len = sizeof buf;
    int n = request(USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE, req, uint16_t(cs << 8), kStreamingInterface, len,
                    buf);
    if (out) std::memcpy(out, buf, sizeof buf);
    return n;
}

int UvcHost::streaming_set(uint8_t cs, const uvc_streaming_control& in, uint16_t len) {
    uint8_t buf[sizeof(uvc_streaming_control)];
    std::memcpy(buf, &in, sizeof buf);
    if (len > sizeof buf) len = sizeof buf;
    return request(USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE, UVC_SET_CUR, uint16_t(cs << 8),
                   kStreamingInterface, len, buf);
}

int UvcHost::negotiate(uint8_t format, uint8_t frame, uint32_t interval, uvc_streaming_control* committed,
                       uint16_t len) {
    uvc_streaming_control ctrl{}, probe{};
    int r = streaming_get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL, &ctrl, len);
    if (r < 0) return r;
    ctrl.bFormatIndex = format;
    ctrl.bFrameIndex = frame;
    ctrl.dwFrameInterval = interval;
    if ((r = streaming_set(UVC_VS_PROBE_CONTROL, ctrl, len)) < 0) return r;
    if ((r = streaming_get(UVC_GET_CUR, UVC_VS_PROBE_CONTROL, &probe, len)) < 0) return r;
    if ((r = streaming_get(UVC_GET_MIN, UVC_VS_PROBE_CONTROL, nullptr, len)) < 0) return r;
    if ((r = streaming_get(UVC_GET_MAX, UVC_VS_PROBE_CONTROL, nullptr, len)) < 0) return r;
    if ((r = streaming_set(UVC_VS_COMMIT_CONTROL, probe, len)) < 0) return r;
    if (committed) *committed = probe;
    return 0;
}

int UvcHost::take_frame(std::vector<uint8_t>& frame, int timeout_ms) {
    UvcGadgetModel::Payload p;
    int r = gadget_.take_payload(p, timeout_ms);
    if (r == 0) frame.swap(p.data);
    return r;
}

}  // namespace vxusbhost
