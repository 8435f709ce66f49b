// A virtual USB host with a UVC driver, plugged into the gadget model: it
// sends the class requests a host computer sends (probe and commit of the
// streaming interface, with their real lengths), starts the stream and takes
// each buffer as a payload. Tests and tools/uvchost use it.
#ifndef VXUSBHOST_UVC_HOST_H
#define VXUSBHOST_UVC_HOST_H

#include <linux/usb/video.h>

#include <cstdint>
#include <string>
#include <vector>

#include "uvc_gadget_model.h"

namespace vxusbhost {

// A camera control as a host's UVC driver knows it: the unit, the selector,
// and the size of its value (what GET_CUR, SET_CUR, GET_MIN, GET_MAX, GET_RES
// and GET_DEF move; GET_INFO moves 1 byte and GET_LEN 2).
struct UvcControl {
    const char* name;
    uint8_t entity;  // 1 camera terminal, 2 processing unit, 6 extension unit
    uint8_t selector;
    uint16_t size;
    bool is_signed;
};

// A frame size the camera's streaming interface offers; its frame index is
// its place in the format's list, from 1.
struct UvcFrameSize {
    uint16_t width, height;
};

class UvcHost {
public:
    static constexpr uint8_t kControlInterface = 0;
    static constexpr uint8_t kStreamingInterface = 1;
    static constexpr int kControlTimeoutMs = 5000;  // a host driver's control time-out

    explicit UvcHost(UvcGadgetModel& gadget) : gadget_(gadget) {}

    void connect() { gadget_.connect(); }
    void disconnect() { gadget_.disconnect(); }
    void stream_on() { gadget_.host_stream_event(true); }
    void stream_off() { gadget_.host_stream_event(false); }

    // A raw control transfer; bytes moved or -errno (-EPIPE stall).
    int request(uint8_t type, uint8_t req, uint16_t value, uint16_t index, uint16_t length, uint8_t* data);
    // A class request to the probe (cs 1) or commit (cs 2) control of the
    // streaming interface, with the record length the host's UVC version uses.
    int streaming_get(uint8_t req, uint8_t cs, uvc_streaming_control* out, uint16_t len = 34);
    int streaming_set(uint8_t cs, const uvc_streaming_control& in, uint16_t len = 34);
    // What a host driver does before it streams: GET_DEF, SET_CUR, GET_CUR,
    // GET_MIN and GET_MAX of the probe control, then SET_CUR of the commit
    // control with the probe's answer. 0, or the first failure.
    int negotiate(uint8_t format, uint8_t frame, uint32_t interval, uvc_streaming_control* committed = nullptr,
                  uint16_t len = 34);
    // The frame sizes the camera's streaming descriptors offer for a format
    // (1 YUYV, 2 MJPEG), as the host read them when the camera came on the
    // bus; empty for a format it does not offer.
    static const std::vector<UvcFrameSize>& frame_sizes(uint8_t format);
    // The controls the camera's descriptors offer, with the sizes the class
    // gives them (extension unit: as the camera's tools use them).
    static const std::vector<UvcControl>& controls();
    static const UvcControl* find_control(const std::string& name);  // null: unknown name

    // A class request to a unit of the control interface, of len bytes.
    int unit_get(uint8_t req, uint8_t entity, uint8_t selector, uint8_t* data, uint16_t len);
    int unit_set(uint8_t entity, uint8_t selector, const uint8_t* data, uint16_t len);
    // A request as a host driver sends it, with the length it uses for the
    // request kind; the bytes the camera answered in out.
    int control_get(const UvcControl& c, uint8_t req, std::vector<uint8_t>& out);
    // The same, the answer read as the control's number (its first 4 bytes
    // for longer controls); bytes moved or -errno.
    int control_get_value(const UvcControl& c, uint8_t req, int64_t* value);
    // SET_CUR of a value, little-endian in the control's size.
    int control_set_value(const UvcControl& c, int64_t value);

    // The next frame the camera sends (one bulk payload).
    int take_frame(std::vector<uint8_t>& frame, int timeout_ms = kControlTimeoutMs);

private:
    UvcGadgetModel& gadget_;
};

}  // namespace vxusbhost

#endif
