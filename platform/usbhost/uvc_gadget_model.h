// The kernel's UVC gadget function as a device model on "/dev/video6": the
// V4L2 output node with user-pointer buffers, the gadget events and the
// response request the firmware talks to, and the USB side a virtual host
// drives (control transfers, bulk payloads, connect and disconnect). The
// module parameter "/sys/module/usb_f_uvc/parameters/uvc_mode" follows what
// the board's shell writes into it.
#ifndef VXUSBHOST_UVC_GADGET_MODEL_H
#define VXUSBHOST_UVC_GADGET_MODEL_H

#include <linux/usb/ch9.h>
#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxusbhost {

class UvcGadgetModel {
public:
    static constexpr int kMaxBuffers = 32;
    static constexpr int kMaxRequest = 64;  // largest control transfer the function takes

    struct Payload {
        std::vector<uint8_t> data;
        uint32_t index = 0;     // the video buffer it came in
        uint32_t sequence = 0;  // count of payloads since the stream started
    };

    explicit UvcGadgetModel(const char* path = "/dev/video6");
    ~UvcGadgetModel();
    UvcGadgetModel(const UvcGadgetModel&) = delete;
    UvcGadgetModel& operator=(const UvcGadgetModel&) = delete;

    // ---- USB side (the virtual host) ----
    // The cable. The camera is on the bus while the cable is in and the
    // firmware has given its USB controller the device role ("cat" of the
    // controller's usb_device; usb_null takes it off the bus).
    void connect();
    void disconnect();  // queued buffers come back cancelled; new ones are refused
    void host_stream_event(bool on);
    // One control transfer: SETUP, the data stage (out: from data, in: into
    // data) and the status. Bytes moved, -EPIPE for a stall, -ETIMEDOUT when
    // the function did not answer within timeout_ms of real time.
    int control(const usb_ctrlrequest& setup, uint8_t* data, int timeout_ms);
    // Takes the oldest queued buffer as one bulk payload; -ETIMEDOUT when none
    // came within timeout_ms of real time, -ENODEV while disconnected.
    int take_payload(Payload& out, int timeout_ms);

    // ---- test face ----
    struct Ioctl {
        unsigned long req;
        int result;  // 0 or -errno
    };
    std::vector<Ioctl> log() const;
    void clear_log();
    int count(unsigned long req) const;  // successful requests of one kind
    bool streaming() const;
    int queued() const;              // buffers the host can take now
    int returned() const;            // buffers the host sent, not yet dequeued by the camera
    int held() const;                // buffers the camera has dequeued and not queued again
    v4l2_pix_format format() const;  // as the last VIDIOC_S_FMT set it
    int uvc_mode() const;            // the module parameter as last written
    int uvc_mode_writes() const;     // writes of the parameter seen
    int stray_responses() const;     // responses sent with no request waiting
    std::vector<uint32_t> subscribed() const;
    void set_capabilities(uint32_t caps);
    void set_max_buffers(int n);  // what REQBUFS grants at most
    void fail_open(int err);      // 0: opens succeed again
    // The next count requests of kind req fail with -err (count < 0: all, until cleared with err 0).
    void fail_ioctl(unsigned long req, int err, int count = -1);

private:
    class Dev;
    std::string path_;
    std::shared_ptr<Dev> dev_;
    int watch_ = 0;
    int shell_ = 0;
};

}  // namespace vxusbhost

#endif
