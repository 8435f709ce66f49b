// The formats and frame sizes the USB camera offers, the streaming control
// record it answers, and the host's probe and commit negotiation.
#ifndef VX_UVC_FORMAT_H
#define VX_UVC_FORMAT_H

#include <linux/videodev2.h>
#include <linux/usb/g_uvc.h>
#include <linux/usb/video.h>

#include "vx_type.h"

struct uvc_device;

#define UVC_MAX_INTERVALS 8

typedef struct {
    VX_UINT32 width;
    VX_UINT32 height;
    VX_UINT32 intervals[UVC_MAX_INTERVALS];  // 100 ns units, ascending, ending at the first 0
} uvc_frame_info_t;

typedef struct {
    VX_UINT32 fcc;
    const uvc_frame_info_t* frames;  // ends with a row of width 0
} uvc_format_info_t;

#define UVC_FORMAT_COUNT 2
extern const uvc_format_info_t uvc_formats[UVC_FORMAT_COUNT];

static_assert(sizeof(struct uvc_streaming_control) == 34, "the probe and commit record of the host");

VX_INT32 uvc_frame_count(const uvc_format_info_t* format);
// "YUYV", "MJPEG", "H264" or "unknown format".
const char* to_string(VX_UINT32 fcc);

// Fills a record for a zero-based frame and format; a negative number counts
// from the end of its table, one out of range leaves the record untouched.
VX_VOID uvc_fill_streaming_control(struct uvc_device* dev, struct uvc_streaming_control* ctrl, VX_INT32 iframe,
                                   VX_INT32 iformat);
// A class request to the streaming interface: selector 1 probe, 2 commit.
VX_VOID uvc_events_process_streaming(struct uvc_device* dev, VX_UINT8 req, VX_UINT8 cs, struct uvc_request_data* resp);
// The data stage of a probe or commit SET_CUR.
VX_VOID uvc_events_process_streaming_data(struct uvc_device* dev, const struct uvc_request_data* data);
VX_VOID uvc_events_init(struct uvc_device* dev);

#endif
