/*
 * Plays both ends of a UVC gadget video node in memory: the firmware's open, poll and ioctl calls
 * land in one Dev object, and a virtual host drives that object through UvcGadgetModel. Control
 * data travels as events: control() queues a SETUP event and sleeps until UVCIOC_SEND_RESPONSE
 * wakes it. Video travels by buffer index: VIDIOC_QBUF puts an index in queued, take_payload()
 * copies the bytes and moves the index to done, VIDIOC_DQBUF hands it back. One mutex guards this
 * state. The firmware must subscribe to an event type before the host causes it, or the event is
 * dropped.
 */
#include "uvc_gadget_model.h"

#include <linux/videodev2.h>
#include <linux/usb/g_uvc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "sim.h"

namespace vxusbhost {

namespace {

const char kModeParam[] = "/sys/module/usb_f_uvc/parameters/uvc_mode";
// The firmware version the board's update writes; the camera's extension unit answers it.
const char kVersionFile[] = "/opt/update-version.log";
const char kBoardVersion[] = "VX-DC 2.06.1217\n";
// Reading these switches the USB controller's role: a device on the bus, or
// no role at all (off the bus whatever the cable does).
const char kRoleDevice[] = "/sys/devices/platform/soc/usbc0/usb_device";
const char kRoleNone[] = "/sys/devices/platform/soc/usbc0/usb_null";

// A buffer goes User, Queued, Done and back to User. Its index is in the queued deque exactly
// while it is Queued and in done exactly while it is Done, so state and deque must change together
// under mu.
enum class BufState { User, Queued, Done };
struct Buf {
    BufState state = BufState::User;
    unsigned long userptr = 0;
    uint32_t length = 0;
    uint32_t bytesused = 0;
    bool error = false;  // cancelled by a disconnect
    uint32_t sequence = 0;
};

// One pending gadget event; data has the size of the payload in v4l2_event, so VIDIOC_DQEVENT
// copies it whole.
struct Event {
    uint32_t type;
    uint8_t data[64];
};

}  // namespace

class UvcGadgetModel::Dev : public vxsim::Device {
public:
    int open(int, int) override {
        std::lock_guard<std::mutex> lk(mu);
        return open_err ? -open_err : 0;
    }

    void close(int) override {
        std::lock_guard<std::mutex> lk(mu);
        // Closing acts as a stream-off and also forgets the subscriptions, so a firmware that
        // opens the node again must subscribe again before it sees new events.
        release_buffers();
        streaming = false;
        subscribed.clear();
        cv.notify_all();
    }

    bool rings_ready() const override { return true; }

    short poll(int, short events) override {
        std::lock_guard<std::mutex> lk(mu);
        short r = 0;
        // Events are reported as POLLPRI and buffers ready for VIDIOC_DQBUF as POLLOUT, each only
        // if the caller asked for it. The answer is immediate; push_event(), link_down() and
        // take_payload() call dev_ready() when it may have changed.
        if ((events & POLLPRI) && !events_q.empty()) r |= POLLPRI;
        if ((events & POLLOUT) && !done.empty()) r |= POLLOUT;
        return r;
    }

    int ioctl(int, unsigned long req, void* arg) override {
        std::lock_guard<std::mutex> lk(mu);
        // An injected failure is decided before serve(), so a request made to fail leaves the
        // model's state as it was. The result is logged either way, which is why count() filters
        // on result 0.
        int r = fault(req);
        if (r == 0) r = arg ? serve(req, arg) : -EFAULT;
        log.push_back({req, r});
        return r;
    }

    // Caller holds mu.
    int fault(unsigned long req) {
        auto it = std::find_if(fails.begin(), fails.end(), [&](const Fail& f) { return f.req == req; });
        if (it == fails.end() || it->count == 0) return 0;
        // A positive count is used up one failure at a time, while a negative one is left alone
        // and keeps failing. With count 2, two requests fail and the third is served.
        if (it->count > 0) --it->count;
        return -it->err;
    }

    int serve(unsigned long req, void* arg) {
        switch (req) {
        case VIDIOC_QUERYCAP: {
            auto* cap = static_cast<v4l2_capability*>(arg);
            std::memset(cap, 0, sizeof *cap);
            std::strcpy(reinterpret_cast<char*>(cap->driver), "g_uvc");
            std::strcpy(reinterpret_cast<char*>(cap->card), "usbc0 uvc gadget");
            std::strcpy(reinterpret_cast<char*>(cap->bus_info), "gadget");
            cap->capabilities = caps | V4L2_CAP_DEVICE_CAPS;
            cap->device_caps = caps;
            return 0;
        }
        case VIDIOC_S_FMT: {
            auto* fmt = static_cast<v4l2_format*>(arg);
            if (fmt->type != V4L2_BUF_TYPE_VIDEO_OUTPUT) return -EINVAL;
            const uint32_t pf = fmt->fmt.pix.pixelformat;
            if (pf != V4L2_PIX_FMT_YUYV && pf != V4L2_PIX_FMT_MJPEG) return -EINVAL;
            // The format is stored as given, with no size or stride adjusted, so format() shows
            // exactly what the firmware asked for.
            pix = fmt->fmt.pix;  // the function takes a new format at any time
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* rb = static_cast<v4l2_requestbuffers*>(arg);
            if (rb->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || rb->memory != V4L2_MEMORY_USERPTR) return -EINVAL;
            if (streaming) return -EBUSY;
            // The deques hold indices into bufs, so they are emptied before bufs is replaced; an
            // old index could otherwise point past a smaller new set.
            release_buffers();
            // The granted count is written back for the caller: asking for 40 with the default
            // limit of 32 yields 32. A count of 0 frees the set, and VIDIOC_STREAMON then fails
            // with -EINVAL.
            rb->count = std::min<uint32_t>(rb->count, uint32_t(max_bufs));
            bufs.assign(rb->count, Buf{});
            return 0;
        }
        case VIDIOC_QBUF:
            return qbuf(*static_cast<v4l2_buffer*>(arg));
        case VIDIOC_DQBUF: {
            auto* b = static_cast<v4l2_buffer*>(arg);
            if (b->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || b->memory != V4L2_MEMORY_USERPTR) return -EINVAL;
            // Never blocks: with nothing finished the caller gets -EAGAIN and is expected to poll
            // for POLLOUT.
            if (done.empty()) return -EAGAIN;
            const uint32_t i = done.front();
            done.pop_front();
            Buf& buf = bufs[i];
            buf.state = BufState::User;
            b->index = i;
            b->m.userptr = buf.userptr;
            b->length = buf.length;
            b->bytesused = buf.bytesused;
            b->sequence = buf.sequence;
            // The error flag marks a buffer that came back because the link dropped, so its
            // contents were not sent to the host.
            b->flags = buf.error ? V4L2_BUF_FLAG_ERROR : 0;
            return 0;
        }
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF: {
            if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_OUTPUT) return -EINVAL;
            if (req == VIDIOC_STREAMON) {
                if (bufs.empty()) return -EINVAL;
                streaming = true;
                // Payload numbering restarts here, so the first payload after a stream-on has
                // sequence 0. Buffers queued before the stream-on stay queued and can be taken at
                // once.
                sequence = 0;
            } else {
                streaming = false;
                release_buffers();
            }
            // Wakes take_payload(), which may have been waiting with buffers already queued and
            // just the stream missing.
            cv.notify_all();
            return 0;
        }
        case VIDIOC_SUBSCRIBE_EVENT: {
            auto* sub = static_cast<v4l2_event_subscription*>(arg);
            if (sub->type < UVC_EVENT_FIRST || sub->type > UVC_EVENT_LAST) return -EINVAL;
            // Subscribing twice keeps a single entry, so subscribed() lists a type once.
            if (std::find(subscribed.begin(), subscribed.end(), sub->type) == subscribed.end())
                subscribed.push_back(sub->type);
            return 0;
        }
        case VIDIOC_DQEVENT: {
            if (events_q.empty()) return -ENOENT;
            auto* ev = static_cast<v4l2_event*>(arg);
            std::memset(ev, 0, sizeof *ev);
            ev->type = events_q.front().type;
            std::memcpy(ev->u.data, events_q.front().data, sizeof ev->u.data);
            ev->sequence = event_seq++;
            events_q.pop_front();
            // Counted after the pop, so it tells how many events are still to be read: with three
            // waiting, the first call reports 2.
            ev->pending = uint32_t(events_q.size());
            return 0;
        }
        case UVCIOC_SEND_RESPONSE: {
            // A response that nobody waits for, such as one sent after control() timed out, is
            // counted and dropped. It still returns 0, so the firmware sees no error and the next
            // transfer cannot pick up an old answer.
            if (!awaiting) {
                ++stray;
                return 0;
            }
            std::memcpy(&response, arg, sizeof response);
            awaiting = false;
            answered = true;
            cv.notify_all();
            return 0;
        }
        default:
            return -ENOTTY;
        }
    }

    // Takes one user-pointer buffer from the firmware. The caller holds mu. The pointer is kept,
    // not the bytes, so the memory must stay valid and unchanged until the buffer is dequeued or
    // the stream is turned off.
    int qbuf(const v4l2_buffer& b) {
        if (b.type != V4L2_BUF_TYPE_VIDEO_OUTPUT || b.memory != V4L2_MEMORY_USERPTR) return -EINVAL;
        // Refuses an index beyond the granted set and a buffer that is still queued or not yet
        // dequeued, which keeps an index from entering the deques twice. This comes before the
        // link check, so such a call gets -EINVAL even off the bus.
        if (b.index >= bufs.size() || bufs[b.index].state != BufState::User) return -EINVAL;
        if (!on_bus()) return -ENODEV;
        if (!b.m.userptr || !b.length || b.bytesused > b.length) return -EINVAL;
        Buf& buf = bufs[b.index];
        buf.state = BufState::Queued;
        buf.userptr = b.m.userptr;
        buf.length = b.length;
        buf.bytesused = b.bytesused;
        buf.error = false;
        queued.push_back(b.index);
        // A take_payload() call may be sleeping until a buffer arrives.
        cv.notify_all();
        return 0;
    }

    // Every buffer back to the user, as a stream-off does. Caller holds mu.
    void release_buffers() {
        for (Buf& b : bufs) b.state = BufState::User;
        queued.clear();
        done.clear();
    }

    // The camera came on the bus (cable and role now say so): the host
    // enumerates it. Caller holds mu.
    void link_up() {
        const uint32_t speed = USB_SPEED_HIGH;
        push_event(UVC_EVENT_CONNECT, &speed, sizeof speed);
    }

    // The camera went off the bus: queued buffers come back cancelled.
    // Caller holds mu.
    void link_down() {
        // Cancelled buffers join done behind those already sent, so the firmware dequeues them in
        // the order it queued them.
        for (uint32_t i : queued) {
            bufs[i].state = BufState::Done;
            bufs[i].error = true;
            done.push_back(i);
        }
        queued.clear();
        vxsim::dev_ready();  // buffers back, even when no event is subscribed
        push_event(UVC_EVENT_DISCONNECT, "", 0);
        // Wakes take_payload() so that it returns -ENODEV at once instead of waiting out its time.
        cv.notify_all();
    }

    // The controller's role as a sysfs read sets it; a change moves the link
    // only while the cable is in.
    void set_role(bool device) {
        // Reading the same role file again is not a change and raises no second event.
        if (device == role_device) return;
        role_device = device;
        // With the cable out the link is already down; the stored role takes effect when connect()
        // runs.
        if (!cable) return;
        if (device)
            link_up();
        else
            link_down();
    }

    // Caller holds mu.
    void push_event(uint32_t type, const void* data, size_t len) {
        // Unsubscribed types vanish without an error. A SETUP event lost this way makes control()
        // run into its time-out.
        if (std::find(subscribed.begin(), subscribed.end(), type) == subscribed.end()) return;
        Event e{type, {}};
        // Longer data is cut to the 64 bytes an event holds; shorter data leaves the rest zero.
        std::memcpy(e.data, data, std::min(len, sizeof e.data));
        events_q.push_back(e);
        vxsim::dev_ready();
    }

    struct Fail {
        unsigned long req;
        int err;
        int count;
    };

    mutable std::mutex mu;
    // Shared by control() and take_payload(), which wait for different things, hence notify_all()
    // and a condition checked again after each wake-up.
    std::condition_variable cv;
    std::vector<Ioctl> log;
    std::vector<Fail> fails;
    std::vector<uint32_t> subscribed;
    std::deque<Event> events_q;
    uint32_t event_seq = 0;
    uint32_t caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
    int open_err = 0;
    int max_bufs = kMaxBuffers;
    v4l2_pix_format pix{};
    std::vector<Buf> bufs;
    std::deque<uint32_t> queued, done;
    bool streaming = false;
    // On the bus only with the cable in and the controller in the device role.
    bool cable = true;
    bool role_device = true;
    // Both conditions are needed; set_role() and connect() or disconnect() each change one of them
    // and move the link when the other already holds.
    bool on_bus() const { return cable && role_device; }
    uint32_t sequence = 0;
    bool awaiting = false;  // a SETUP waits for its response
    bool answered = false;
    uvc_request_data response{};
    int stray = 0;
    int mode = 0;
    int mode_writes = 0;
};

UvcGadgetModel::UvcGadgetModel(const char* path) : path_(path), dev_(std::make_shared<Dev>()) {
    vxsim::dev_register(path_, dev_);
    // Written before the watch is set, so this first value does not count in uvc_mode_writes().
    vxsim::write_file(kModeParam, "0\n");
    if (!vxsim::exists(kVersionFile)) vxsim::write_file(kVersionFile, kBoardVersion);
    // The callbacks hold a weak reference, so they do not keep the device alive and do nothing
    // once it is gone.
    std::weak_ptr<Dev> weak = dev_;
    watch_ = vxsim::watch_file(kModeParam, [weak](const std::string& board_path) {
        auto dev = weak.lock();
        if (!dev) return;
        int v = std::atoi(vxsim::read_file(board_path).c_str());
        std::lock_guard<std::mutex> lk(dev->mu);
        dev->mode = v;
        ++dev->mode_writes;
    });
    shell_ = vxsim::shell_add([weak](const std::string& cmd, vxsim::ShellResult& r) {
        const auto w = vxsim::shell_words(cmd);
        // Matches exactly "cat" with one of the two role files; other commands return false and
        // leave the result untouched.
        if (w.size() != 2 || w[0] != "cat" || (w[1] != kRoleDevice && w[1] != kRoleNone)) return false;
        if (auto dev = weak.lock()) {
            std::lock_guard<std::mutex> lk(dev->mu);
            dev->set_role(w[1] == kRoleDevice);
        }
        r.exit_code = 0;
        return true;
    });
}

UvcGadgetModel::~UvcGadgetModel() {
    vxsim::shell_remove(shell_);
    vxsim::unwatch_file(watch_);
    vxsim::dev_unregister(path_);
}

void UvcGadgetModel::connect() {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->cable = true;
    if (dev_->role_device) dev_->link_up();
}

void UvcGadgetModel::disconnect() {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->cable = false;
    if (dev_->role_device) dev_->link_down();
}

void UvcGadgetModel::host_stream_event(bool on) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->push_event(on ? UVC_EVENT_STREAMON : UVC_EVENT_STREAMOFF, "", 0);
}

// Runs one control transfer from the host's side and blocks until the firmware answers. The
// firmware's SEND_RESPONSE must come from another thread, since this one sleeps in the wait.
int UvcGadgetModel::control(const usb_ctrlrequest& setup, uint8_t* data, int timeout_ms) {
    std::unique_lock<std::mutex> lk(dev_->mu);
    if (!dev_->on_bus()) return -ENODEV;
    if (setup.wLength > kMaxRequest) return -EPIPE;  // the function refuses it
    // Both flags are set before the event is queued, and mu is held until the wait begins, so even
    // an immediate answer is seen.
    dev_->awaiting = true;
    dev_->answered = false;
    dev_->push_event(UVC_EVENT_SETUP, &setup, sizeof setup);
    if (!dev_->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms), [&] { return dev_->answered; })) {
        dev_->awaiting = false;
        return -ETIMEDOUT;
    }
    const uvc_request_data& r = dev_->response;
    // A negative length in the response is how the firmware stalls the request.
    if (r.length < 0) return -EPIPE;
    // Moves no more than the host asked for, the firmware offered or the response can hold:
    // wLength 34 with a response length of 26 moves 26 bytes.
    const int n = std::min<int>({setup.wLength, r.length, int(sizeof r.data)});
    if (setup.bRequestType & USB_DIR_IN) {
        if (data) std::memcpy(data, r.data, size_t(n));
        return n;
    }
    if (setup.wLength == 0) return 0;
    uvc_request_data out{};
    out.length = n;
    if (data) std::memcpy(out.data, data, size_t(n));
    // For an OUT transfer the response came first and gave the length the firmware accepts; the
    // bytes follow as a DATA event. The call returns without waiting for the firmware to read
    // them.
    dev_->push_event(UVC_EVENT_DATA, &out, sizeof out);
    return n;
}

int UvcGadgetModel::take_payload(Payload& out, int timeout_ms) {
    std::unique_lock<std::mutex> lk(dev_->mu);
    // Losing the link also ends the wait. The state is tested again below because the wait can end
    // for three reasons: a buffer, a lost link or the time-out.
    dev_->cv.wait_for(lk, std::chrono::milliseconds(timeout_ms),
                      [&] { return !dev_->on_bus() || (dev_->streaming && !dev_->queued.empty()); });
    if (!dev_->on_bus()) return -ENODEV;
    if (!dev_->streaming || dev_->queued.empty()) return -ETIMEDOUT;
    const uint32_t i = dev_->queued.front();
    dev_->queued.pop_front();
    Buf& b = dev_->bufs[i];
    // The buffer's memory belongs to the firmware: read it as the controller's DMA would.
    const uint8_t* src = reinterpret_cast<const uint8_t*>(b.userptr);
    // Copied under mu while the index still counts as the host's, so the firmware cannot dequeue
    // the buffer and refill it during the copy.
    out.data.assign(src, src + b.bytesused);
    out.index = i;
    out.sequence = b.sequence = dev_->sequence++;
    b.state = BufState::Done;
    dev_->done.push_back(i);
    vxsim::dev_ready();
    return 0;
}

std::vector<UvcGadgetModel::Ioctl> UvcGadgetModel::log() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->log;
}

void UvcGadgetModel::clear_log() {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->log.clear();
}

int UvcGadgetModel::count(unsigned long req) const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    // Failed attempts, injected or real, stay in log() but are left out here.
    return int(std::count_if(dev_->log.begin(), dev_->log.end(),
                             [&](const Ioctl& i) { return i.req == req && i.result == 0; }));
}

bool UvcGadgetModel::streaming() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->streaming;
}

int UvcGadgetModel::queued() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return int(dev_->queued.size());
}

int UvcGadgetModel::returned() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return int(dev_->done.size());
}

int UvcGadgetModel::held() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    // Freshly granted buffers that were never queued count too: of 4 granted with 1 queued and 1
    // done, 2 are held.
    return int(
        std::count_if(dev_->bufs.begin(), dev_->bufs.end(), [](const Buf& b) { return b.state == BufState::User; }));
}

v4l2_pix_format UvcGadgetModel::format() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->pix;
}

int UvcGadgetModel::uvc_mode() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->mode;
}

int UvcGadgetModel::uvc_mode_writes() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->mode_writes;
}

int UvcGadgetModel::stray_responses() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->stray;
}

std::vector<uint32_t> UvcGadgetModel::subscribed() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->subscribed;
}

void UvcGadgetModel::set_capabilities(uint32_t caps) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->caps = caps;
}

void UvcGadgetModel::set_max_buffers(int n) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->max_bufs = n;
}

void UvcGadgetModel::fail_open(int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->open_err = err;
}

void UvcGadgetModel::fail_ioctl(unsigned long req, int err, int count) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    auto& f = dev_->fails;
    // Replaces an earlier rule for the same request, so at most one rule per request exists and
    // fault() can stop at the first match. An err of 0 just removes it.
    f.erase(std::remove_if(f.begin(), f.end(), [&](const Dev::Fail& x) { return x.req == req; }), f.end());
    if (err) f.push_back({req, err, count});
}

}  // namespace vxusbhost
