/*
 * Simulates a key driver: requests on its control node load the key map and read the raw word,
 * while key events leave through a separate input node. A press looks its raw bits up in the map
 * the firmware loaded, so it sends no event until a map is there. Repeats have no thread of their
 * own: the input node's refill works out from board time which ones are due.
 */
#include "key_model.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "port_clock.h"

namespace vxboard {

class KeyModel::Dev : public vxsim::Device {
public:
    int open(int, int) override {
        std::lock_guard<std::mutex> lk(mu);
        return open_err ? -open_err : 0;
    }

    int ioctl(int, unsigned long req, void* arg) override {
        std::lock_guard<std::mutex> lk(mu);
        // Recorded before the fault check, so a request that is made to fail is listed too.
        requests.push_back(req);
        if (ioctl_err && (!ioctl_err_req || ioctl_err_req == req)) return -ioctl_err;
        switch (req) {
        case kClear:
            ++clears;
            return 0;
        case kGetRaw:
            if (!arg) return -EFAULT;
            std::memcpy(arg, &raw, sizeof raw);
            return 0;
        case kSetKeymap:
            if (!arg) return -EFAULT;
            // The caller's buffer must hold 65 words, 260 bytes, which is the 0x104 in the
            // request's size field.
            keymap.assign(kKeymapWords, 0);
            std::memcpy(keymap.data(), arg, kKeymapWords * sizeof(uint32_t));
            return 0;
        default:
            return -ENOTTY;
        }
    }

    mutable std::mutex mu;
    std::vector<uint32_t> keymap;
    std::vector<unsigned long> requests;
    uint32_t raw = 0;
    int clears = 0;
    int pressed = 0;
    bool repeating = false;
    int64_t held_since_ns = 0;
    int repeats_sent = 0;
    int open_err = 0;
    int ioctl_err = 0;
    unsigned long ioctl_err_req = 0;
};

namespace {
int64_t board_now_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

KeyModel::KeyModel(const char* dev_path, const char* input_path)
    : path_(dev_path), dev_(std::make_shared<Dev>()), input_(input_path, "vx_button") {
    vxsim::dev_register(path_, dev_);
    // Autorepeats of a held key, sent as they fall due; the queue takes them
    // in order before the reader looks.
    std::weak_ptr<Dev> weak = dev_;
    InputDeviceModel* in = &input_;
    // The weak pointer lets a call that comes after the driver state is gone end with false.
    input_.set_refill([weak, in] {
        auto dev = weak.lock();
        if (!dev) return false;
        std::vector<int> due;
        {
            std::lock_guard<std::mutex> lk(dev->mu);
            if (!dev->repeating || !dev->pressed) return false;
            int64_t held_ms = (board_now_ns() - dev->held_since_ns) / 1000000;
            // Several can be due at once after a pause in reading: at 300 ms repeats 1 (250 ms)
            // and 2 (283 ms) go out, and 3 waits for 316 ms.
            while (held_ms >= repeat_after_ms(dev->repeats_sent + 1)) {
                ++dev->repeats_sent;
                due.push_back(dev->pressed);
            }
        }
        for (int code : due) in->push_event(1, uint16_t(code), 2);
        return true;
    });
}

KeyModel::~KeyModel() {
    // The refill holds a plain pointer to input_, so it is detached before the members go away.
    input_.set_refill(nullptr);
    vxsim::dev_unregister(path_);
}

std::vector<uint32_t> KeyModel::keymap() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->keymap;
}

int KeyModel::clears() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->clears;
}

std::vector<unsigned long> KeyModel::requests() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->requests;
}

void KeyModel::set_raw(uint32_t raw) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->raw = raw;
}

// An empty map skips the loop, a zero raw word matches nothing, and when two words are equal the
// lower code wins.
int KeyModel::press(uint32_t raw) {
    int code = 0;
    {
        std::lock_guard<std::mutex> lk(dev_->mu);
        dev_->raw = raw;
        // Words 1..63 of the map hold the raw bits of key codes 1..63.
        for (size_t n = 1; n + 1 < dev_->keymap.size() && !code; ++n)
            if (raw && dev_->keymap[n] == raw) code = int(n);
        dev_->pressed = code;
        dev_->repeating = false;
    }
    if (code) input_.push_event(1, uint16_t(code), 1);
    return code;
}

int KeyModel::hold(uint32_t raw) {
    // The press goes into the queue before repeating is turned on, so no repeat of it can come
    // first.
    int code = press(raw);
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->repeating = code != 0;
    dev_->held_since_ns = board_now_ns();
    dev_->repeats_sent = 0;
    return code;
}

void KeyModel::release() {
    int code;
    {
        std::lock_guard<std::mutex> lk(dev_->mu);
        // Taking the code out here makes a second release send nothing.
        code = dev_->pressed;
        dev_->pressed = 0;
        dev_->repeating = false;
        dev_->raw = 0;
    }
    if (code) input_.push_event(1, uint16_t(code), 0);
}

void KeyModel::fail_open(int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->open_err = err;
}

void KeyModel::fail_ioctl(int err, unsigned long req) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->ioctl_err = err;
    dev_->ioctl_err_req = req;
}

}  // namespace vxboard
