/*
 * Builds the control transfers a USB host's UVC driver sends and hands them to the gadget model,
 * which blocks until the firmware answers or time runs out. Streaming and unit requests differ in
 * how they pack wValue and wIndex, but both go through request(). Above them, control_get_value()
 * and control_set_value() turn little-endian bytes into numbers and back, using the size and sign
 * recorded in the control table. A host normally runs negotiate() first, raises the stream event,
 * then calls take_frame() repeatedly. Negative results are errno values passed up unchanged.
 */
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
    // Limits the request to the record's size so that the answer fits buf.
    if (len > sizeof buf) len = sizeof buf;
    int n = request(USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE, req, uint16_t(cs << 8), kStreamingInterface, len,
                    buf);
    // The whole record is copied, even after a short or failed transfer, with zeros where no byte
    // arrived. With a 26-byte request the last 8 bytes of the 34-byte record are zero.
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
    // Starts from the firmware's defaults, so fields other than format, frame and interval go back
    // with values it chose itself.
    int r = streaming_get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL, &ctrl, len);
    if (r < 0) return r;
    ctrl.bFormatIndex = format;
    ctrl.bFrameIndex = frame;
    ctrl.dwFrameInterval = interval;
    if ((r = streaming_set(UVC_VS_PROBE_CONTROL, ctrl, len)) < 0) return r;
    if ((r = streaming_get(UVC_GET_CUR, UVC_VS_PROBE_CONTROL, &probe, len)) < 0) return r;
    // The limits are requested because a real driver does so; their values are dropped, but a
    // stall still ends the negotiation.
    if ((r = streaming_get(UVC_GET_MIN, UVC_VS_PROBE_CONTROL, nullptr, len)) < 0) return r;
    if ((r = streaming_get(UVC_GET_MAX, UVC_VS_PROBE_CONTROL, nullptr, len)) < 0) return r;
    // Commits what the firmware answered to the probe, not what was asked, so any adjustment it
    // made is kept. The caller's record is written only once this succeeds.
    if ((r = streaming_set(UVC_VS_COMMIT_CONTROL, probe, len)) < 0) return r;
    if (committed) *committed = probe;
    return 0;
}

const std::vector<UvcControl>& UvcHost::controls() {
    // Each row gives name, entity, selector, size in bytes and sign. Sizes must stay within 16,
    // the buffer of control_set_value(). The table lives until the program ends, so pointers from
    // find_control() stay valid.
    static const std::vector<UvcControl> kControls = {
        {"ae_mode", 1, UVC_CT_AE_MODE_CONTROL, 1, false},
        {"ae_priority", 1, UVC_CT_AE_PRIORITY_CONTROL, 1, false},
        {"exposure_absolute", 1, UVC_CT_EXPOSURE_TIME_ABSOLUTE_CONTROL, 4, false},
        {"focus_absolute", 1, UVC_CT_FOCUS_ABSOLUTE_CONTROL, 2, false},
        {"focus_auto", 1, UVC_CT_FOCUS_AUTO_CONTROL, 1, false},
        {"zoom_absolute", 1, UVC_CT_ZOOM_ABSOLUTE_CONTROL, 2, false},
        {"pan_tilt_absolute", 1, UVC_CT_PANTILT_ABSOLUTE_CONTROL, 8, true},
        {"roll_absolute", 1, UVC_CT_ROLL_ABSOLUTE_CONTROL, 2, true},
        {"backlight_compensation", 2, UVC_PU_BACKLIGHT_COMPENSATION_CONTROL, 2, false},
        {"brightness", 2, UVC_PU_BRIGHTNESS_CONTROL, 2, true},
        {"contrast", 2, UVC_PU_CONTRAST_CONTROL, 2, false},
        {"power_line_frequency", 2, UVC_PU_POWER_LINE_FREQUENCY_CONTROL, 1, false},
        {"hue", 2, UVC_PU_HUE_CONTROL, 2, true},
        {"saturation", 2, UVC_PU_SATURATION_CONTROL, 2, false},
        {"sharpness", 2, UVC_PU_SHARPNESS_CONTROL, 2, false},
        {"gamma", 2, UVC_PU_GAMMA_CONTROL, 2, false},
        {"white_balance_temperature", 2, UVC_PU_WHITE_BALANCE_TEMPERATURE_CONTROL, 2, false},
        {"white_balance_temperature_auto", 2, UVC_PU_WHITE_BALANCE_TEMPERATURE_AUTO_CONTROL, 1, false},
        {"hue_auto", 2, UVC_PU_HUE_AUTO_CONTROL, 1, false},
        {"firmware_version", 6, 1, 16, false},
        {"spotlight", 6, 2, 2, false},
        {"one_push_af", 6, 3, 2, false},
    };
    return kControls;
}

const std::vector<UvcFrameSize>& UvcHost::frame_sizes(uint8_t format) {
    // The order matters: a size's place in its list, counted from 1, is the frame index to pass to
    // negotiate(). For MJPEG, 1280x720 is index 4.
    static const std::vector<UvcFrameSize> kYuyv = {{640, 480}};
    static const std::vector<UvcFrameSize> kMjpeg = {{1920, 1080}, {640, 480},   {1024, 768}, {1280, 720},
                                                     {1280, 960},  {2048, 1536}, {3840, 2160}};
    static const std::vector<UvcFrameSize> kNone;
    return format == 1 ? kYuyv : format == 2 ? kMjpeg : kNone;
}

const UvcControl* UvcHost::find_control(const std::string& name) {
    for (const UvcControl& c : controls())
        if (name == c.name) return &c;
    return nullptr;
}

int UvcHost::unit_get(uint8_t req, uint8_t entity, uint8_t selector, uint8_t* data, uint16_t len) {
    // The selector goes in the high byte of wValue, and the entity in the high byte of wIndex
    // above the interface number. The spotlight row, entity 6 and selector 2, gives wValue 0x0200
    // and wIndex 0x0600.
    return request(USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE, req, uint16_t(selector << 8),
                   uint16_t(entity << 8 | kControlInterface), len, data);
}

int UvcHost::unit_set(uint8_t entity, uint8_t selector, const uint8_t* data, uint16_t len) {
    // Starts zeroed, so null data sends len zero bytes. The copy is also needed because request()
    // takes a writable pointer.
    uint8_t buf[UvcGadgetModel::kMaxRequest] = {};
    if (len > sizeof buf) len = sizeof buf;
    if (data) std::memcpy(buf, data, len);
    return request(USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE, UVC_SET_CUR, uint16_t(selector << 8),
                   uint16_t(entity << 8 | kControlInterface), len, buf);
}

int UvcHost::control_get(const UvcControl& c, uint8_t req, std::vector<uint8_t>& out) {
    const uint16_t len = req == UVC_GET_INFO ? 1 : req == UVC_GET_LEN ? 2 : c.size;
    uint8_t buf[UvcGadgetModel::kMaxRequest] = {};
    int n = unit_get(req, c.entity, c.selector, buf, len);
    // Keeps the bytes that really moved; a stall or time-out leaves out empty.
    out.assign(buf, buf + (n > 0 ? n : 0));
    return n;
}

int UvcHost::control_get_value(const UvcControl& c, uint8_t req, int64_t* value) {
    std::vector<uint8_t> b;
    int n = control_get(c, req, b);
    if (n < 0) return n;
    // Values wider than 4 bytes are cut to their first 4, so the 8-byte pan_tilt_absolute yields
    // just its first half.
    const size_t width = req == UVC_GET_INFO ? 1 : req == UVC_GET_LEN ? 2 : c.size < 4 ? c.size : 4;
    uint64_t u = 0;
    for (size_t i = 0; i < width && i < b.size(); ++i) u |= uint64_t(b[i]) << (8 * i);
    int64_t v = int64_t(u);
    const bool is_signed = c.is_signed && req != UVC_GET_INFO && req != UVC_GET_LEN;
    // Extends the sign by hand. For a 2-byte signed control, bytes F0 FF give 65520; bit 15 is
    // set, so 65536 is taken off and the result is -16.
    if (is_signed && width < 8 && (u >> (8 * width - 1)) & 1) v -= int64_t(1) << (8 * width);
    if (value) *value = v;
    return n;
}

int UvcHost::control_set_value(const UvcControl& c, int64_t value) {
    uint8_t buf[16] = {};
    // Low byte first, and negative numbers work through the unsigned cast: -16 in 2 bytes becomes
    // F0 FF. Bytes past the eighth stay zero, and a value too large for the control loses its high
    // bytes.
    for (size_t i = 0; i < c.size && i < 8; ++i) buf[i] = uint8_t(uint64_t(value) >> (8 * i));
    return unit_set(c.entity, c.selector, buf, c.size);
}

int UvcHost::take_frame(std::vector<uint8_t>& frame, int timeout_ms) {
    UvcGadgetModel::Payload p;
    int r = gadget_.take_payload(p, timeout_ms);
    // The payload is swapped in rather than copied; on failure the caller's frame keeps its old
    // contents.
    if (r == 0) frame.swap(p.data);
    return r;
}

}  // namespace vxusbhost
