// The USB video gadget: the user-space side of the kernel's UVC function on
// "/dev/video6". It answers the host's class requests, starts and stops the
// video node in bulk mode, and lends frames of the frame cache to the node's
// user-pointer buffers. "uvc_thread" runs run_uvc_device, "uvc_thread->send"
// runs run_uvc_data.
#ifndef VX_UVC_GADGET_H
#define VX_UVC_GADGET_H

#include <atomic>

#include "vx_type.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_format.h"
#include "vx_uvc_stream.h"

#define VX_UVC_DEVICE     "/dev/video6"
#define VX_UVC_MODE_PARAM "/sys/module/usb_f_uvc/parameters/uvc_mode"
#define UVC_NUM_BUFFERS   4

typedef struct uvc_device {
    VX_INT32 fd;
    struct uvc_streaming_control probe;
    struct uvc_streaming_control commit;
    VX_UINT32 control;  // selector of the class request in progress
    VX_UINT32 entity;   // wIndex high byte of the last class request
    VX_UINT32 intf;     // wIndex low byte
    VX_UINT32 fcc;
    VX_UINT32 width;
    VX_UINT32 height;
    VX_UINT32 nbufs;
    VX_UINT32 bulk;
    VX_UINT32 imgsize;
    VX_UINT32 bulk_size;
    VX_UINT8 probe_set_cur;
    VX_UINT8 probe_get_cur;
    VX_UINT8 probe_get_max;
    VX_UINT8 probe_get_min;
    std::atomic<VX_UINT32> streaming;  // read by the send thread on every pass
} uvc_device_t;

// Requests to the control interface (interface 0) go to this handler when one
// is set; without it they keep the prepared answer.
typedef struct {
    VX_VOID (*setup)(uvc_device_t* dev, VX_UINT8 req, VX_UINT8 entity, VX_UINT8 cs, struct uvc_request_data* resp);
    VX_VOID (*data)(uvc_device_t* dev, const struct uvc_request_data* data);
} VX_UVC_CONTROL_OPS_S;

extern std::atomic<VX_STREAM_FUNC_S*> stVxStream;
extern std::atomic<const VX_UVC_CONTROL_OPS_S*> s_pstUvcControl;
extern VX_UINT8 g_u8Bulk;

VX_INT32 open_uvc_device(const char* path);
// Stops the video and closes the node. Only once the gadget threads have ended.
VX_INT32 close_uvc_device(VX_VOID);
uvc_device_t* uvc_device_get(VX_VOID);

// One pass of the event loop (up to 1 s) and of the send loop (up to 200 ms).
// A negative result ends the loop; a signal counts as a time-out.
VX_INT32 run_uvc_device(VX_VOID);
VX_INT32 run_uvc_data(VX_VOID);

// Takes one event from the node and answers it.
VX_VOID uvc_events_process(uvc_device_t* dev);
VX_VOID uvc_events_handle(uvc_device_t* dev, const struct v4l2_event* ev);
VX_VOID disable_uvc_video(uvc_device_t* dev);
VX_VOID enable_uvc_video(uvc_device_t* dev);
VX_VOID uvc_video_set_format(uvc_device_t* dev);
// A COMMIT: the committed format becomes the node's, and in bulk mode the
// video restarts with it.
VX_VOID uvc_video_commit(uvc_device_t* dev, VX_UINT32 fcc, VX_UINT32 width, VX_UINT32 height);
VX_STREAM_FORMAT_S* uvc_stream_format(VX_VOID);

VX_VOID Vx_ReSetUvcTimes(VX_VOID);
VX_INT32 VX_uvc_connected(VX_VOID);
VX_INT32 VxGet_UvcMode(VX_VOID);
// The cache node buffer index lends to the video node, or none.
frame_node_t* uvc_waited_node(VX_INT32 index);
// Does nothing; 0.
VX_INT32 uvc_video_init(uvc_device_t* dev);
// Stops a streaming node (stream-off, the close callback), then returns the
// lent nodes to the free queue and calls the close callback again.
VX_VOID KernelCloseUVC(VX_VOID);
// Names of a class request code and of a streaming interface selector, for logs.
const char* getcode_s(VX_INT32 code);
const char* get_interface_cs_s(VX_INT32 cs);

VX_VOID log_info(const char* name, const char* func, VX_INT32 line, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
#define UVC_LOG(...) log_info("INFO", __func__, __LINE__, __VA_ARGS__)

#endif
