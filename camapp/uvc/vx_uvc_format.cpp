/*
 * Keeps the table of pixel formats, frame sizes and intervals, and turns it into the streaming
 * control records exchanged with the host. A GET request is answered from dev->probe, dev->commit
 * or the first format and frame; a SET_CUR request only notes its selector in dev->control, and
 * the data stage after it picks the record by that note. The host's choice is clamped to the
 * table, so the record ends up naming an existing mode. A commit then passes that mode to
 * uvc_video_commit.
 */
#include "vx_uvc_format.h"

#include <stdio.h>
#include <string.h>

#include "vx_uvc_gadget.h"

namespace {

const uvc_frame_info_t uvc_frames_yuyv[] = {
    {640, 480, {500000, 0}},
    {0, 0, {0}},
};

// The host names a frame by its place here, counted from 1, so bFrameIndex 4 is 1280x720; moving a
// row changes what an index means. The first interval of a row is the one
// uvc_fill_streaming_control reports: 166666, about 60 frames a second, for 1920x1080.
const uvc_frame_info_t uvc_frames_mjpeg[] = {
    {1920, 1080, {166666, 333333, 666666, 0}},
    {640, 480, {333333, 0}},
    {1024, 768, {333333, 0}},
    {1280, 720, {166666, 333333, 666666, 0}},
    {1280, 960, {333333, 0}},
    {2048, 1536, {333333, 0}},
    {3840, 2160, {333333, 0}},
    {0, 0, {0}},
};

const VX_UINT32 kIsocPayloadSize = 3072;

// YUYV takes two bytes a pixel, so 640x480 gives 614400. A compressed picture's size does not
// follow from its dimensions, so the configured dev->imgsize serves as the limit; a zero there is
// warned about and still returned.
VX_UINT32 max_frame_size(const uvc_device_t* dev, VX_UINT32 fcc, const uvc_frame_info_t* frame) {
    if (fcc == V4L2_PIX_FMT_YUYV) return frame->width * frame->height * 2;
    if (dev->imgsize == 0) fprintf(stderr, "WARNING: MJPEG requested and no image loaded.\n");
    return dev->imgsize;
}

}  // namespace

const uvc_format_info_t uvc_formats[UVC_FORMAT_COUNT] = {
    {V4L2_PIX_FMT_YUYV, uvc_frames_yuyv},
    {V4L2_PIX_FMT_MJPEG, uvc_frames_mjpeg},
};

VX_INT32 uvc_frame_count(const uvc_format_info_t* format) {
    VX_INT32 n = 0;
    while (format->frames[n].width) ++n;
    return n;
}

const char* to_string(VX_UINT32 fcc) {
    switch (fcc) {
    case V4L2_PIX_FMT_YUYV:
        return "YUYV";
    case V4L2_PIX_FMT_MJPEG:
        return "MJPEG";
    case V4L2_PIX_FMT_H264:
        return "H264";
    default:
        return "unknown format";
    }
}

VX_VOID uvc_fill_streaming_control(uvc_device_t* dev, struct uvc_streaming_control* ctrl, VX_INT32 iframe,
                                   VX_INT32 iformat) {
    // With two formats, -1 becomes 1, the MJPEG entry; -3 becomes -1 and the next check turns it
    // away.
    if (iformat < 0) iformat += UVC_FORMAT_COUNT;
    if (iformat < 0 || iformat >= UVC_FORMAT_COUNT) return;
    const uvc_format_info_t* format = &uvc_formats[iformat];
    const VX_INT32 nframes = uvc_frame_count(format);
    if (iframe < 0) iframe += nframes;
    if (iframe < 0 || iframe >= nframes) return;
    const uvc_frame_info_t* frame = &format->frames[iframe];

    memset(ctrl, 0, sizeof *ctrl);
    ctrl->bmHint = 1;
    ctrl->bFormatIndex = VX_UINT8(iformat + 1);
    ctrl->bFrameIndex = VX_UINT8(iframe + 1);
    ctrl->dwFrameInterval = frame->intervals[0];
    ctrl->dwMaxVideoFrameSize = max_frame_size(dev, format->fcc, frame);
    ctrl->dwMaxPayloadTransferSize = dev->bulk ? dev->bulk_size : kIsocPayloadSize;
    ctrl->bmFramingInfo = 3;
    ctrl->bPreferedVersion = 1;
    ctrl->bMaxVersion = 1;
}

// Needs dev->bulk and dev->bulk_size set beforehand, since the records take their payload size
// from them. Both records start as format 1, frame 1: YUYV 640x480.
VX_VOID uvc_events_init(uvc_device_t* dev) {
    uvc_fill_streaming_control(dev, &dev->probe, 0, 0);
    uvc_fill_streaming_control(dev, &dev->commit, 0, 0);
    if (dev->bulk) dev->probe.dwMaxPayloadTransferSize = dev->commit.dwMaxPayloadTransferSize = dev->bulk_size;
}

VX_VOID uvc_events_process_streaming(uvc_device_t* dev, VX_UINT8 req, VX_UINT8 cs, struct uvc_request_data* resp) {
    if (cs != UVC_VS_PROBE_CONTROL && cs != UVC_VS_COMMIT_CONTROL) return;
    struct uvc_streaming_control* ctrl = reinterpret_cast<struct uvc_streaming_control*>(resp->data);
    // A whole record of 34 bytes, unless a case below sets another length. An unknown selector has
    // already returned with resp as it was prepared.
    resp->length = sizeof *ctrl;
    switch (req) {
    case UVC_SET_CUR:
        // The data stage comes as a separate event that carries no selector; this note tells
        // uvc_events_process_streaming_data which record is meant.
        dev->control = cs;
        resp->length = 26;  // the data stage that follows
        break;
    case UVC_GET_CUR:
        memcpy(ctrl, cs == UVC_VS_PROBE_CONTROL ? &dev->probe : &dev->commit, sizeof *ctrl);
        break;
    case UVC_GET_MIN:
    case UVC_GET_MAX:
    case UVC_GET_DEF:
        uvc_fill_streaming_control(dev, ctrl, 0, 0);
        break;
    case UVC_GET_LEN:
        resp->data[0] = 26;
        resp->data[1] = 0;
        resp->length = 2;
        break;
    case UVC_GET_INFO:
        resp->data[0] = 3;  // GET and SET
        resp->length = 1;
        break;
    default:  // GET_RES and unknown codes: zeros
        memset(ctrl, 0, sizeof *ctrl);
        break;
    }
}

VX_VOID uvc_events_process_streaming_data(uvc_device_t* dev, const struct uvc_request_data* data) {
    struct uvc_streaming_control* target;
    switch (dev->control) {
    case UVC_VS_PROBE_CONTROL:
        UVC_LOG("setting probe control, length = %d\n", data->length);
        target = &dev->probe;
        break;
    case UVC_VS_COMMIT_CONTROL:
        UVC_LOG("setting commit control, length = %d\n", data->length);
        target = &dev->commit;
        break;
    default:
        UVC_LOG("setting unknown control, length = %d\n", data->length);
        return;
    }
    // The host's record, read field by field: the data bytes need not be aligned.
    struct uvc_streaming_control host;
    memcpy(&host, data->data, sizeof host);

    // Indexes count from 1 and are clamped rather than refused: format 0 becomes 1, format 5
    // becomes 2.
    VX_INT32 iformat = host.bFormatIndex < 1                  ? 1
                       : host.bFormatIndex > UVC_FORMAT_COUNT ? UVC_FORMAT_COUNT
                                                              : host.bFormatIndex;
    const uvc_format_info_t* format = &uvc_formats[iformat - 1];
    const VX_INT32 nframes = uvc_frame_count(format);
    VX_INT32 iframe = host.bFrameIndex < 1 ? 1 : host.bFrameIndex > nframes ? nframes : host.bFrameIndex;
    const uvc_frame_info_t* frame = &format->frames[iframe - 1];

    // The first interval not below the host's, else the frame's slowest.
    const VX_UINT32* interval = frame->intervals;
    // For 1920x1080 a host value of 200000 stops at 333333, 0 stops at 166666, and 900000 ends at
    // 666666 because the next entry is 0. The bound on interval + 1 keeps a row with all eight
    // entries in use from being read past its end.
    while (interval + 1 < frame->intervals + UVC_MAX_INTERVALS && interval[1] && *interval < host.dwFrameInterval)
        ++interval;

    // The host's other fields are not taken over: hint, versions and payload size stay as
    // uvc_events_init filled them.
    target->bFormatIndex = VX_UINT8(iformat);
    target->bFrameIndex = VX_UINT8(iframe);
    target->dwFrameInterval = *interval;
    target->dwMaxVideoFrameSize = max_frame_size(dev, format->fcc, frame);
    // Goes into the shared stream format before the commit below, because the restart passes that
    // format to set_stream.
    uvc_stream_format()->u32Interval = *interval;

    if (dev->control != UVC_VS_COMMIT_CONTROL) return;
    // Missing probe steps are only reported; the commit goes on. The four flags are cleared
    // afterwards so that the next negotiation is judged on its own.
    if (!dev->probe_get_cur || !dev->probe_set_cur || !dev->probe_get_min || !dev->probe_get_max)
        fprintf(stderr, "\033[;31mthe probe status is not correct... %d %d %d %d\n\033[0m\n", dev->probe_get_cur,
                dev->probe_set_cur, dev->probe_get_min, dev->probe_get_max);
    uvc_video_commit(dev, format->fcc, frame->width, frame->height);
    dev->probe_get_cur = dev->probe_set_cur = dev->probe_get_min = dev->probe_get_max = 0;
}
