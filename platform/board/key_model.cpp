#include "key_model.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace vxboard {

class KeyModel::Dev : public vxsim::Device {
public:
    int open(int, int) override {
        std::lock_guard<std::mutex> lk(mu);
        return open_err ? -open_err : 0;
    }

    int ioctl(int, unsigned long req, void* arg) override {
        std::lock_guard<std::mutex> lk(mu);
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
    int open_err = 0;
    int ioctl_err = 0;
    unsigned long ioctl_err_req = 0;
};

KeyModel::KeyModel(const char* dev_path, const char* input_path)
    : path_(dev_path), dev_(std::make_shared<Dev>()), input_(input_path, "vx_button") {
    vxsim::dev_register(path_, dev_);
}

KeyModel::~KeyModel() { vxsim::dev_unregister(path_); }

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

int KeyModel::press(uint32_t raw) {
    int code = 0;
    {
        std::lock_guard<std::mutex> lk(dev_->mu);
        dev_->raw = raw;
        // Words 1..63 of the map hold the raw bits of key codes 1..63.
        for (size_t n = 1; n + 1 < dev_->keymap.size() && !code; ++n)
            if (raw && dev_->keymap[n] == raw) code = int(n);
        dev_->pressed = code;
    }
    if (code) input_.push_event(1, uint16_t(code), 1);
    return code;
}

void KeyModel::release() {
    int code;
    {
        std::lock_guard<std::mutex> lk(dev_->mu);
        code = dev_->pressed;
        dev_->pressed = 0;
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
