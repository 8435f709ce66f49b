/*
 * Runs the USB camera's video node: one loop answers the host's control events, another keeps the
 * video buffers moving. run_uvc_device waits for an event and routes a SETUP, then its data stage,
 * by the entity, interface and selector stored in the device; a commit sets the format and, in
 * bulk mode, restarts the video. run_uvc_data refills each buffer the node gives back with a frame
 * from the cache's ready queue, and stops the video after repeated time-outs. Both sides change
 * the buffers and the streaming state under s_video.lock. open_uvc_device must come before either
 * loop.
 */
#include "vx_uvc_gadget.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>

#include "port_clock.h"
#include "port_dev.h"
#include "port_shell.h"
#include "vx_uvc_conf.h"

// Both tables may be null, and are then skipped. Readers load the pointer once into a local, so
// the check and the call see the same table.
std::atomic<VX_STREAM_FUNC_S*> stVxStream{nullptr};
std::atomic<const VX_UVC_CONTROL_OPS_S*> s_pstUvcControl{nullptr};
// Copied into the device by open_uvc_device; a later change takes effect at the next open.
VX_UINT8 g_u8Bulk = 1;

namespace {

const VX_INT32 kDefaultImageSize = 20736000;
const VX_INT32 kEventWaitMs = 1000;
const VX_INT32 kSendWaitMs = 200;
const VX_INT32 kSendTimeoutsToStop = 3;
// One above the stop threshold: while the counter stands here, further time-outs do not stop the
// video again. A buffer the node gives back sets the counter to 0 and arms the stop once more.
const VX_INT32 kSendDisarmed = 4;
const unsigned long kIdlePauseUs = 20000;  // send passes while the video does not stream
const unsigned long kFillSleepUs = 5000;
// The fill waits at most this many 5 ms sleeps for new frames (1 s): a stalled
// encoder must not hold the send thread, nor the join of it, for ever.
const VX_INT32 kFillMaxSleeps = 200;
const VX_INT32 kFillMaxEmptyPasses = 59;
const VX_INT32 kStreamOffDelayMs = 300;
// How often the send loop looks for the first frames of buffers still unqueued.
const VX_INT32 kFirstFrameWaitMs = 5;

std::atomic<uvc_device_t*> __uvc_device{nullptr};
std::atomic<VX_INT32> uvc_mode{0};
// Steps of the short probe sequence seen so far; detect_short_probe switches the mode when it goes
// from 2 to 3.
VX_INT32 uvc_tmp = 0;
std::atomic<VX_INT32> uvc_send_times{0};
VX_STREAM_FORMAT_S p;

// A lock whose waiters wait on the board clock: its holder may sleep on the
// clock while it holds it (the fill's waits, the stream-off delay).
class BoardLock {
public:
    // mu_ is held just long enough to test and set busy_, so the holder of the BoardLock can sleep
    // without keeping mu_. The lock is not recursive: a holder that locks again waits for itself,
    // which is why the helpers named _locked expect it to be taken already.
    void lock() {
        pthread_mutex_lock(&mu_);
        // Waking proves nothing by itself: the second may have run out, or another waiter may have
        // taken the lock first, so busy_ is tested again.
        while (busy_) {
            struct timespec until;
            port_clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_sec += 1;
            port_cond_timedwait(&cv_, &mu_, CLOCK_MONOTONIC, &until);
        }
        busy_ = true;
        pthread_mutex_unlock(&mu_);
    }
    void unlock() {
        pthread_mutex_lock(&mu_);
        busy_ = false;
        pthread_cond_broadcast(&cv_);
        pthread_mutex_unlock(&mu_);
    }

private:
    pthread_mutex_t mu_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cv_ = PTHREAD_COND_INITIALIZER;
    bool busy_ = false;
};

// The event thread (COMMIT, selector 20) and the send thread (time-outs, every
// buffer it moves) both start and stop the video and lend nodes: one at a
// time, under the lock. It guards the two arrays here, the start and stop of
// the node and the device's streaming state changes.
struct VideoBuffers {
    BoardLock lock;
    // The cache node each video buffer lends to the node, or none.
    frame_node_t* __waited_node[UVC_NUM_BUFFERS] = {};
    // Buffers granted at the start that had no frame yet: the send loop
    // queues each once the encoder's first frames come.
    bool unqueued[UVC_NUM_BUFFERS] = {};
} s_video;

// The slot is a pointer to a member of the table, so one helper serves open and close. A missing
// table or an empty slot makes the call do nothing.
VX_VOID call_stream(VX_INT32 (*VX_STREAM_FUNC_S::*slot)(VX_VOID)) {
    VX_STREAM_FUNC_S* table = stVxStream.load();
    if (table && table->*slot) (table->*slot)();
}

VX_VOID vx_uvc_delay(VX_INT32 ms) { port_usleep(ms * 1000UL); }

bool known_format(VX_UINT32 fcc) {
    return fcc == V4L2_PIX_FMT_MJPEG || fcc == V4L2_PIX_FMT_YUYV || fcc == V4L2_PIX_FMT_H264;
}

// Waits up to timeout_ms for events on the node. A signal (the lens library's
// vsync every 34 ms, SIGALRM) interrupts the wait: it goes on for the time
// left, so a wait interrupted at its end is a time-out like any other.
VX_INT32 wait_node(VX_INT32 fd, short events, VX_INT32 timeout_ms, short* revents) {
    struct timespec start, now;
    port_clock_gettime(CLOCK_MONOTONIC, &start);
    VX_INT32 left = timeout_ms;
    for (;;) {
        struct pollfd pfd = {fd, events, 0};
        VX_INT32 r = port_poll(&pfd, 1, left);
        *revents = pfd.revents;
        // errno means something only after a negative result, so it is looked at only then; a
        // failure other than EINTR goes to the caller.
        if (r >= 0 || errno != EINTR) return r;
        port_clock_gettime(CLOCK_MONOTONIC, &now);
        // The time is taken from the start of the whole wait, not from the last poll, so repeated
        // signals cannot stretch it. With a 200 ms wait interrupted after 34 ms, the next poll
        // gets 166.
        const VX_INT64 spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        left = timeout_ms - VX_INT32(spent);
        if (left <= 0) {
            *revents = 0;
            return 0;
        }
    }
}

VX_INT32 video_ioctl(uvc_device_t* dev, unsigned long req, VX_VOID* arg) { return port_ioctl(dev->fd, req, arg); }

VX_VOID stream_ioctl(uvc_device_t* dev, unsigned long req) {
    int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    video_ioctl(dev, req, &type);
}

// ---- video node; callers hold s_video.lock ----

VX_VOID clear_waited_node(VX_VOID) {
    // Gives each lent node back to the free queue and forgets it. The node must have let go of the
    // buffers first, or a producer could overwrite a frame still being sent. Without a cache the
    // entries are just dropped.
    uvc_cache_t* cache = g_uvc_cache.load();
    for (frame_node_t*& node : s_video.__waited_node) {
        if (node && cache) put_node_to_queue(cache->free_queue, node);
        node = nullptr;
    }
    for (bool& u : s_video.unqueued) u = false;
}

// The buffer points straight at the frame's memory, with no copy. The node therefore has to stay
// out of the free queue while the buffer uses it, and __waited_node remembers it under the
// buffer's index.
VX_VOID lend(struct v4l2_buffer* buf, frame_node_t* node) {
    buf->m.userptr = reinterpret_cast<unsigned long>(node->mem);
    buf->length = node->size;
    buf->bytesused = node->len;
    s_video.__waited_node[buf->index] = node;
}

// Fills the buffer from the ready frames; false when it got no frame to send.
bool uvc_video_fill_buffer_userptr(uvc_device_t* dev, struct v4l2_buffer* buf) {
    buf->bytesused = 0;
    uvc_cache_t* cache = g_uvc_cache.load();
    if (!known_format(dev->fcc)) {
        fprintf(stderr, "what's up....\n");
        return false;
    }
    if (!cache || buf->index >= UVC_NUM_BUFFERS) return false;
    frame_node_t*& held = s_video.__waited_node[buf->index];
    VX_INT32 slept = 0;
    for (VX_INT32 empty = 0;; ++empty) {
        frame_node_t* node = nullptr;
        if (get_node_from_queue(cache->ok_queue, &node) == 0) {
            // The old frame goes back only once a new one is in hand; until then it is kept as the
            // frame to send again.
            if (held) put_node_to_queue(cache->free_queue, held);
            lend(buf, node);
            return true;
        }
        // Tested after one more try at the queue, so a frame that came during the last sleep is
        // still used.
        if (empty > kFillMaxEmptyPasses || slept >= kFillMaxSleeps) {
            // No new frame in time: the buffer sends the frame it holds again.
            if (!held) return false;
            lend(buf, held);
            return true;
        }
        // Sleeps at least once, then until two frames are ready or the sleeps run out. A lone
        // frame is therefore held back for a second one, but at the limit of 200 sleeps the next
        // pass takes it anyway.
        do {
            port_usleep(kFillSleepUs);
            ++slept;
        } while (queue_count(cache->ok_queue) < 2 && slept < kFillMaxSleeps);
    }
}

VX_VOID uvc_video_reqbufs_userptr(uvc_device_t* dev, VX_UINT32 n) {
    dev->nbufs = 0;
    struct v4l2_requestbuffers rb;
    memset(&rb, 0, sizeof rb);
    rb.count = n;
    rb.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    rb.memory = V4L2_MEMORY_USERPTR;
    if (video_ioctl(dev, VIDIOC_REQBUFS, &rb) < 0) {
        UVC_LOG("Unable to VIDIOC_REQBUFS buffers: %s (%d).\n", strerror(errno), errno);
        return;
    }
    // The driver may grant another number than asked for. The cap keeps each index inside the
    // arrays of s_video; after a failed request nbufs stays 0 and the start is undone.
    dev->nbufs = rb.count < UVC_NUM_BUFFERS ? rb.count : UVC_NUM_BUFFERS;
}

struct v4l2_buffer userptr_buffer(VX_UINT32 index) {
    struct v4l2_buffer buf;
    memset(&buf, 0, sizeof buf);
    buf.index = index;
    buf.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    buf.memory = V4L2_MEMORY_USERPTR;
    return buf;
}

// Does nothing when no video streams. The mode decides the order: in mode 1 the stream source is
// closed first and the node is switched off 300 ms later, otherwise the node goes off first and
// the source is closed after the delay. The caller holds the lock through the delay, so no restart
// can slip in between.
VX_VOID uvc_streamoff(uvc_device_t* dev) {
    if (!dev->streaming) return;
    if (uvc_mode == 1) {
        call_stream(&VX_STREAM_FUNC_S::close);
        dev->streaming = 0;
        vx_uvc_delay(kStreamOffDelayMs);
        stream_ioctl(dev, VIDIOC_STREAMOFF);
    } else {
        stream_ioctl(dev, VIDIOC_STREAMOFF);
        vx_uvc_delay(kStreamOffDelayMs);
        call_stream(&VX_STREAM_FUNC_S::close);
        dev->streaming = 0;
    }
}

VX_VOID disable_locked(uvc_device_t* dev) {
    // The node lets go of the buffers before their nodes go back to the
    // producers, so no frame is written while the host still reads it.
    uvc_streamoff(dev);
    clear_ok_queue();
    clear_waited_node();
}

// A start that could not queue every buffer is reported and undone.
VX_VOID stop_failed_start(uvc_device_t* dev, VX_UINT32 queued) {
    fprintf(stderr, "uvc stream not started: %u of %u buffers queued\n", queued, dev->nbufs);
    // uvc_streamoff would return at once here, because streaming is not set until STREAMON has
    // succeeded; the node and the source are stopped directly instead.
    stream_ioctl(dev, VIDIOC_STREAMOFF);
    clear_waited_node();
    clear_ok_queue();
    call_stream(&VX_STREAM_FUNC_S::close);
}

// A refused buffer is logged and not counted, which is how the start notices it. A null queued
// means that the caller keeps no count.
VX_VOID queue_buffer(uvc_device_t* dev, struct v4l2_buffer* buf, VX_UINT32* queued) {
    if (video_ioctl(dev, VIDIOC_QBUF, buf) < 0)
        UVC_LOG("Unable to queue buffer(%d): %s (%d).\n", buf->index, strerror(errno), errno);
    else if (queued)
        ++*queued;
}

// A slow first frame does not end the start: once one buffer found no frame
// in the fill's time, the buffers left wait unqueued for the send loop.
VX_VOID uvc_video_stream_userptr(uvc_device_t* dev) {
    VX_UINT32 queued = 0, waiting = 0;
    for (VX_UINT32 i = 0; i < dev->nbufs; ++i) {
        struct v4l2_buffer buf = userptr_buffer(i);
        // The test of waiting comes first on purpose: after one buffer has used up the fill's
        // time, the others are set aside without a further wait of up to a second each.
        if (waiting || !uvc_video_fill_buffer_userptr(dev, &buf)) {
            s_video.unqueued[i] = true;
            ++waiting;
            continue;
        }
        queue_buffer(dev, &buf, &queued);
    }
    // Buffers set aside count as good, refused ones do not. With 4 buffers, 1 queued and 3 waiting
    // starts the video; 2 queued, 1 waiting and 1 refused undoes the start.
    if (dev->nbufs == 0 || queued + waiting < dev->nbufs) {
        stop_failed_start(dev, queued);
        return;
    }
    int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    if (video_ioctl(dev, VIDIOC_STREAMON, &type) < 0) {
        UVC_LOG("Unable to start streaming: %s (%d).\n", strerror(errno), errno);
        stop_failed_start(dev, queued);
        return;
    }
    dev->streaming = 1;
}

// Expects the video to be stopped. Frames left from the previous format are dropped first, then
// set_stream passes the new format on before open is called, and only then are buffers requested
// and filled.
VX_VOID enable_locked(uvc_device_t* dev) {
    clear_waited_node();
    clear_ok_queue();
    p.u32Fcc = dev->fcc;
    p.u32Width = dev->width;
    p.u32Height = dev->height;
    VX_STREAM_FUNC_S* table = stVxStream.load();
    if (table && table->set_stream) table->set_stream(&p);
    call_stream(&VX_STREAM_FUNC_S::open);
    uvc_video_reqbufs_userptr(dev, UVC_NUM_BUFFERS);
    uvc_video_stream_userptr(dev);
}

// Queues the buffers still waiting for a first frame, as far as frames are
// ready; true while some still wait.
bool queue_unqueued(uvc_device_t* dev) {
    // Unlike the fill, this tries the ready queue once per buffer and does not sleep, so the lock
    // is held briefly. A missing cache counts as still waiting.
    uvc_cache_t* cache = g_uvc_cache.load();
    bool waiting = false;
    for (VX_UINT32 i = 0; i < dev->nbufs && i < UVC_NUM_BUFFERS; ++i) {
        if (!s_video.unqueued[i]) continue;
        frame_node_t* node = nullptr;
        if (!cache || get_node_from_queue(cache->ok_queue, &node) != 0) {
            waiting = true;
            continue;
        }
        struct v4l2_buffer buf = userptr_buffer(i);
        lend(&buf, node);
        s_video.unqueued[i] = false;
        queue_buffer(dev, &buf, nullptr);
    }
    return waiting;
}

// DQBUF tells which buffer came free through buf.index, and the fill uses that index to find the
// frame it held. The buffer is queued again whether or not the fill found a frame.
VX_VOID uvc_video_process_userptr(uvc_device_t* dev) {
    struct v4l2_buffer buf = userptr_buffer(0);
    if (video_ioctl(dev, VIDIOC_DQBUF, &buf) < 0) return;
    uvc_video_fill_buffer_userptr(dev, &buf);
    if (video_ioctl(dev, VIDIOC_QBUF, &buf) < 0)
        fprintf(stderr, "Unable to VIDIOC_QBUF buffer: %s (%d).\n", strerror(errno), errno);
}

// ---- events ----

VX_VOID set_uvc_mode(VX_INT32 mode) {
    uvc_mode = mode;
    port_system(mode ? "echo 1 > " VX_UVC_MODE_PARAM : "echo 0 > " VX_UVC_MODE_PARAM);
}

// A host that reads the probe control as a 26-byte record (GET_DEF, SET_CUR,
// GET_CUR in this order) switches the kernel function's mode.
VX_VOID detect_short_probe(const struct usb_ctrlrequest* ctrl) {
    // The selector is in the high byte of wValue. A wIndex of 1 means interface 1 with entity 0.
    const VX_UINT8 cs = ctrl->wValue >> 8;
    const bool probe = cs == UVC_VS_PROBE_CONTROL && ctrl->wIndex == 1;
    if (!probe || (ctrl->bRequest != UVC_GET_DEF && ctrl->bRequest != UVC_SET_CUR && ctrl->bRequest != UVC_GET_CUR)) {
        // A request outside the sequence starts the count again; a probe request of another
        // length, below, leaves it as it is.
        uvc_tmp = 0;
        return;
    }
    if (ctrl->wLength != 26) return;
    // The sequence takes the count from 0 to 1 at GET_DEF, to 2 at SET_CUR and to 3 at GET_CUR,
    // where the mode is switched.
    if (ctrl->bRequest == UVC_GET_DEF) {
        ++uvc_tmp;
    } else if (ctrl->bRequest == UVC_SET_CUR && uvc_tmp == 1) {
        ++uvc_tmp;
    } else if (ctrl->bRequest == UVC_GET_CUR && uvc_tmp == 2) {
        uvc_tmp = 3;
        set_uvc_mode(1);
    }
}

// Requests to the device, an endpoint or another recipient are just logged; resp keeps its 26 zero
// bytes and the caller sends it.
VX_VOID uvc_events_process_class(uvc_device_t* dev, const struct usb_ctrlrequest* ctrl, struct uvc_request_data* resp) {
    switch (ctrl->bRequestType & USB_RECIP_MASK) {
    case USB_RECIP_INTERFACE:
        break;
    case USB_RECIP_DEVICE:
        fprintf(stderr, "request type :DEVICE\n");
        return;
    case USB_RECIP_ENDPOINT:
        fprintf(stderr, "request type :ENDPOINT\n");
        return;
    default:
        fprintf(stderr, "request type :OTHER\n");
        return;
    }
    detect_short_probe(ctrl);
    const VX_UINT8 cs = ctrl->wValue >> 8;
    if (cs == UVC_VS_PROBE_CONTROL) {
        switch (ctrl->bRequest) {
        case UVC_SET_CUR:
            dev->probe_set_cur = 1;
            break;
        case UVC_GET_CUR:
            dev->probe_get_cur = 1;
            break;
        case UVC_GET_MAX:
            dev->probe_get_max = 1;
            break;
        case UVC_GET_MIN:
            dev->probe_get_min = 1;
            break;
        }
    }
    // Kept for the data stage, which arrives as its own event without these values. A wIndex of
    // 0x0200, for example, gives entity 2 on interface 0.
    dev->control = cs;
    dev->entity = ctrl->wIndex >> 8;
    dev->intf = ctrl->wIndex & 0xff;
    if (dev->intf == 0) {
        const VX_UVC_CONTROL_OPS_S* ops = s_pstUvcControl.load();
        if (ops && ops->setup) ops->setup(dev, ctrl->bRequest, VX_UINT8(dev->entity), cs, resp);
    } else if (dev->intf == 1) {
        uvc_events_process_streaming(dev, ctrl->bRequest, cs, resp);
    }
}

VX_VOID uvc_events_process_setup(uvc_device_t* dev, const struct usb_ctrlrequest* ctrl, struct uvc_request_data* resp) {
    // Cleared at each SETUP so that a data stage after a request that is not a class request
    // cannot be routed by the values of an earlier one.
    dev->control = dev->entity = dev->intf = 0;
    switch (ctrl->bRequestType & USB_TYPE_MASK) {
    case USB_TYPE_STANDARD:
        UVC_LOG("standard request\n");
        break;
    case USB_TYPE_CLASS:
        uvc_events_process_class(dev, ctrl, resp);
        break;
    default:
        break;
    }
}

VX_VOID uvc_events_process_data(uvc_device_t* dev, const struct uvc_request_data* data) {
    // Data for a unit goes to the control table and never reaches the probe and commit records,
    // even where the selector numbers are the same.
    if (dev->entity != 0 && dev->intf == 0) {
        const VX_UVC_CONTROL_OPS_S* ops = s_pstUvcControl.load();
        if (ops && ops->data) ops->data(dev, data);
        return;
    }
    // Probe and commit are the streaming interface's: the same selector sent
    // to any other interface is neither.
    if (dev->intf != 1) dev->control = 0;
    uvc_events_process_streaming_data(dev, data);
}

}  // namespace

VX_VOID log_info(const char* name, const char* func, VX_INT32 line, const char* fmt, ...) {
    // Printing may change errno; restoring it lets callers still examine the error they have just
    // logged.
    const int saved = errno;
    fprintf(stderr, "%s:(%s:%d): ", name, func, line);
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    errno = saved;
}

// There is one device at a time: while it is open, a further call succeeds without looking at
// path. Failures before the device is published close the descriptor again.
VX_INT32 open_uvc_device(const char* path) {
    if (__uvc_device.load()) return VX_SUCCESS;
    // Non-blocking, so taking an event or a buffer returns at once when there is none; the waiting
    // is done by poll in wait_node.
    VX_INT32 fd = port_open(path, O_RDWR | O_NONBLOCK);
    if (fd < 0) {
        fprintf(stderr, "v4l2 open failed(%s): %s (%d)\n", path, strerror(errno), errno);
        return VX_FAILURE;
    }
    struct v4l2_capability cap;
    memset(&cap, 0, sizeof cap);
    if (port_ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
        fprintf(stderr, "unable to query device: %s (%d)\n", strerror(errno), errno);
        port_close(fd);
        return VX_FAILURE;
    }
    fprintf(stderr, "open succeeded(%s:caps=0x%04x)\n", path, cap.capabilities);
    if (!(cap.capabilities & V4L2_CAP_VIDEO_OUTPUT)) {
        port_close(fd);
        return VX_FAILURE;
    }
    fprintf(stderr, "device is %s on bus %s %s\n", reinterpret_cast<char*>(cap.card),
            reinterpret_cast<char*>(cap.bus_info), reinterpret_cast<char*>(cap.driver));

    uvc_device_t* dev = new (std::nothrow) uvc_device_t();
    if (!dev) {
        port_close(fd);
        return VX_FAILURE;
    }
    dev->fd = fd;
    {
        std::lock_guard<BoardLock> lk(s_video.lock);
        for (frame_node_t*& node : s_video.__waited_node) node = nullptr;
    }
    dev->imgsize = VX_UINT32(Vx_Config_Get_Value("uvc:imagesize", kDefaultImageSize));
    dev->bulk = g_u8Bulk;
    // Without its own setting, the bulk size equals the image size read just above, so the order
    // of the two reads matters.
    dev->bulk_size = VX_UINT32(Vx_Config_Get_Value("uvc:bulksize", VX_INT32(dev->imgsize)));
    fprintf(stderr, "set imagesize = %d\n", dev->imgsize);
    fprintf(stderr, "set bulkmode = %d\n", dev->bulk);
    fprintf(stderr, "set bulksize = %d\n", dev->bulk_size);
    uvc_events_init(dev);

    // CONNECT and DISCONNECT are not subscribed to here, though uvc_events_handle has cases for
    // them.
    const VX_UINT32 events[] = {UVC_EVENT_SETUP, UVC_EVENT_DATA, UVC_EVENT_STREAMON, UVC_EVENT_STREAMOFF};
    for (VX_UINT32 type : events) {
        struct v4l2_event_subscription sub;
        memset(&sub, 0, sizeof sub);
        sub.type = type;
        port_ioctl(fd, VIDIOC_SUBSCRIBE_EVENT, &sub);
    }
    // Published last: the loops and the other functions that load this pointer see a device whose
    // descriptor, sizes and records are already set.
    __uvc_device.store(dev);
    return VX_SUCCESS;
}

// The video is stopped while the descriptor is still open, then the pointer is withdrawn, and only
// then is the device freed. Both loops work on a pointer loaded at their start, so they must have
// ended before this is called.
VX_INT32 close_uvc_device(VX_VOID) {
    uvc_device_t* dev = __uvc_device.load();
    if (!dev) return VX_SUCCESS;
    disable_uvc_video(dev);
    __uvc_device.store(nullptr);
    port_close(dev->fd);
    delete dev;
    return VX_SUCCESS;
}

uvc_device_t* uvc_device_get(VX_VOID) { return __uvc_device.load(); }

// One pass of the event loop: returns 0 when a second goes by without an event, a negative value
// on a poll error and VX_FAILURE without a device. POLLPRI is how a V4L2 node announces an event.
VX_INT32 run_uvc_device(VX_VOID) {
    uvc_device_t* dev = __uvc_device.load();
    if (!dev) return VX_FAILURE;
    short revents = 0;
    VX_INT32 r = wait_node(dev->fd, POLLPRI, kEventWaitMs, &revents);
    if (r > 0 && (revents & POLLPRI)) uvc_events_process(dev);
    return r;
}

VX_INT32 run_uvc_data(VX_VOID) {
    uvc_device_t* dev = __uvc_device.load();
    if (!dev) return VX_FAILURE;
    // A first look without the lock, to keep idle passes cheap. Streaming is tested again under
    // the lock, because a commit or a stop may come in between.
    if (dev->streaming != 1) {
        port_usleep(kIdlePauseUs);
        return 0;
    }
    bool waiting;
    {
        std::lock_guard<BoardLock> lk(s_video.lock);
        waiting = dev->streaming == 1 && queue_unqueued(dev);
    }
    short revents = 0;
    // The wait runs without the lock, so the event side can stop or restart the video meanwhile.
    // While buffers lack a first frame it lasts 5 ms instead of 200, so that they are looked at
    // again soon.
    VX_INT32 r = wait_node(dev->fd, POLLOUT, waiting ? kFirstFrameWaitMs : kSendWaitMs, &revents);
    if (r < 0) return r;
    std::lock_guard<BoardLock> lk(s_video.lock);
    if (dev->streaming != 1) return r;
    if (r > 0 && (revents & POLLOUT)) {
        uvc_send_times = 0;
        uvc_video_process_userptr(dev);
        return r;
    }
    // The start still waits for the encoder's first frames: not a host that stopped reading.
    if (waiting) return r;
    // Time-outs in a row count 1, 2, 3; the third, after about 600 ms without a free buffer, stops
    // the video and leaves the counter at 4. From 4 a further time-out gives 5, which is put back
    // to 4.
    VX_INT32 times = ++uvc_send_times;
    if (times == kSendTimeoutsToStop) {
        printf("Need to stop uvc stream.......................\r\n\r\n");
        fflush(stdout);
        disable_locked(dev);
        uvc_send_times = kSendDisarmed;
    } else if (times > kSendTimeoutsToStop) {
        uvc_send_times = kSendDisarmed;
    }
    return r;
}

// Takes one event per call; if more are pending, the next poll reports them.
VX_VOID uvc_events_process(uvc_device_t* dev) {
    struct v4l2_event ev;
    memset(&ev, 0, sizeof ev);
    if (port_ioctl(dev->fd, VIDIOC_DQEVENT, &ev) < 0) {
        fprintf(stderr, "VIDIOC_DQEVENT failed: %s (%d)\n", strerror(errno), errno);
        return;
    }
    uvc_events_handle(dev, &ev);
}

VX_VOID uvc_events_handle(uvc_device_t* dev, const struct v4l2_event* ev) {
    struct uvc_event uvc_ev;
    // Copied out because the event carries its payload as plain bytes.
    memcpy(&uvc_ev, ev->u.data, sizeof uvc_ev);
    struct uvc_request_data resp;
    memset(&resp, 0, sizeof resp);
    // The default answer is 26 zero bytes, which is also what a request that no handler fills in
    // gets.
    resp.length = 26;
    switch (ev->type) {
    case UVC_EVENT_CONNECT:
        UVC_LOG("handle connect event\n");
        UVC_LOG("handle disconnect event\n");
        return;
    case UVC_EVENT_DISCONNECT:
        UVC_LOG("handle disconnect event\n");
        return;
    case UVC_EVENT_STREAMON:
        UVC_LOG("\n\nhandle streamon event\n\n");
        // Ends the short probe mode; the next complete sequence seen by detect_short_probe sets it
        // again.
        set_uvc_mode(0);
        return;
    case UVC_EVENT_STREAMOFF:
        UVC_LOG("\n\nhandle streamoff\n\n");
        return;
    case UVC_EVENT_SETUP:
        uvc_events_process_setup(dev, &uvc_ev.req, &resp);
        break;
    case UVC_EVENT_DATA:
        uvc_events_process_data(dev, &uvc_ev.data);
        return;
    default:
        break;
    }
    // Reached by a SETUP, whose answer completes the control transfer or, for a SET_CUR, gives the
    // length of the data stage to come. The other named events have returned above.
    if (port_ioctl(dev->fd, UVCIOC_SEND_RESPONSE, &resp) < 0)
        fprintf(stderr, "UVCIOC_S_EVENT failed: %s (%d)\n", strerror(errno), errno);
}

// Takes the lock itself, so code that already holds it has to call disable_locked instead.
VX_VOID disable_uvc_video(uvc_device_t* dev) {
    std::lock_guard<BoardLock> lk(s_video.lock);
    disable_locked(dev);
}

VX_VOID enable_uvc_video(uvc_device_t* dev) {
    std::lock_guard<BoardLock> lk(s_video.lock);
    enable_locked(dev);
}

VX_VOID uvc_video_set_format(uvc_device_t* dev) {
    struct v4l2_format fmt;
    memset(&fmt, 0, sizeof fmt);
    fmt.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    fmt.fmt.pix.width = dev->width;
    fmt.fmt.pix.height = dev->height;
    fmt.fmt.pix.pixelformat = dev->fcc;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    // imgsize is given for compressed formats, where width and height do not determine the size of
    // a frame.
    fmt.fmt.pix.sizeimage = dev->fcc == V4L2_PIX_FMT_YUYV ? 0 : dev->imgsize;
    if (port_ioctl(dev->fd, VIDIOC_S_FMT, &fmt) < 0)
        fprintf(stderr, "\n\n---------Unable to set format: %s (%d).--------\n\n", strerror(errno), errno);
}

// Holds the lock from the new format to the end of the restart, so the send loop cannot work on a
// half-changed device. This can take over a second: 300 ms to stop a running video, then the wait
// for a first frame. Without bulk only the format is set and no video is started here.
VX_VOID uvc_video_commit(uvc_device_t* dev, VX_UINT32 fcc, VX_UINT32 width, VX_UINT32 height) {
    std::lock_guard<BoardLock> lk(s_video.lock);
    dev->fcc = fcc;
    dev->width = width;
    dev->height = height;
    fprintf(stderr, "\033[;31mset device format=%s width=%d height=%d\n\033[0m\n", to_string(fcc), width, height);
    uvc_video_set_format(dev);
    if (!dev->bulk) return;
    disable_locked(dev);
    enable_locked(dev);
}

// Hands out the shared record itself, not a copy: the interval the negotiation writes through it
// is what the next start passes to set_stream.
VX_STREAM_FORMAT_S* uvc_stream_format(VX_VOID) { return &p; }

VX_VOID Vx_ReSetUvcTimes(VX_VOID) { uvc_send_times = kSendDisarmed; }

// Counts as connected while the counter is 0, including before the first video. A single time-out,
// or the disarmed value 4, makes it 0 until a buffer comes free again.
VX_INT32 VX_uvc_connected(VX_VOID) { return uvc_send_times <= 0 ? 1 : 0; }

VX_INT32 VxGet_UvcMode(VX_VOID) { return uvc_mode; }

// The lock covers just the lookup. Once it returns, the node may go back to the free queue, so the
// result does not keep the frame in place.
frame_node_t* uvc_waited_node(VX_INT32 index) {
    std::lock_guard<BoardLock> lk(s_video.lock);
    return index >= 0 && index < UVC_NUM_BUFFERS ? s_video.__waited_node[index] : nullptr;
}

VX_INT32 uvc_video_init(uvc_device_t* dev) {
    (void)dev;
    return VX_SUCCESS;
}

// A quicker stop than disable_uvc_video: the node is switched off without the 300 ms delay and the
// ready queue is left alone. The last close runs even if nothing streamed or no device is open, so
// that slot must cope with a call when nothing is running.
VX_VOID KernelCloseUVC(VX_VOID) {
    uvc_device_t* dev = __uvc_device.load();
    std::lock_guard<BoardLock> lk(s_video.lock);
    if (dev && dev->streaming) {
        dev->streaming = 0;
        stream_ioctl(dev, VIDIOC_STREAMOFF);
        call_stream(&VX_STREAM_FUNC_S::close);
    }
    clear_waited_node();
    call_stream(&VX_STREAM_FUNC_S::close);
}

const char* getcode_s(VX_INT32 code) {
    switch (code) {
    case UVC_SET_CUR:
        return "SET_CUR";
    case UVC_GET_CUR:
        return "GET_CUR\t";
    case UVC_GET_MIN:
        return "GET_MIN";
    case UVC_GET_MAX:
        return "GET_MAX";
    case UVC_GET_RES:
        return "GET_RES";
    case UVC_GET_LEN:
        return "GET_LEN";
    case UVC_GET_INFO:
        return "GET_INFO";
    case UVC_GET_DEF:
        return "GET_DEF";
    default:
        return "UNKNOW";
    }
}

// Names the streaming interface's two selectors; the same numbers mean something else on the
// control interface.
const char* get_interface_cs_s(VX_INT32 cs) {
    switch (cs) {
    case UVC_VS_PROBE_CONTROL:
        return "PROB_CONTROL";
    case UVC_VS_COMMIT_CONTROL:
        return "COMMIT_CONTROL";
    default:
        return "UNKOWN";
    }
}
