#include "input_model.h"

#include <fcntl.h>
#include <linux/input.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "port_clock.h"

namespace vxboard {

class InputDeviceModel::Dev : public vxsim::Device {
public:
    explicit Dev(std::string n) : name(std::move(n)) {}

    int open(int fd, int flags) override {
        std::lock_guard<std::mutex> lk(mu);
        if (unplugged) return -ENODEV;
        nonblock[fd] = (flags & O_NONBLOCK) != 0;
        return 0;
    }
    void close(int fd) override {
        std::lock_guard<std::mutex> lk(mu);
        nonblock.erase(fd);
    }

    ssize_t read(int fd, void* buf, size_t len) override {
        if (len < 16) return -EINVAL;
        std::unique_lock<std::mutex> lk(mu);
        auto ready = [this] { return !queue.empty() || fail_left > 0 || unplugged; };
        if (!ready()) {
            if (nonblock[fd]) return -EAGAIN;
            lk.unlock();
            vxsim::clock_wait_for(-1, [&] {
                std::lock_guard<std::mutex> g(mu);
                return ready();
            });
            lk.lock();
        }
        if (fail_left > 0) {
            --fail_left;
            return -fail_err;
        }
        if (unplugged) return -ENODEV;
        size_t n = 0;
        auto* out = static_cast<uint8_t*>(buf);
        while (!queue.empty() && n + 16 <= len) {
            std::memcpy(out + n, queue.front().data(), 16);
            queue.pop_front();
            n += 16;
        }
        return ssize_t(n);
    }

    int ioctl(int, unsigned long req, void* arg) override {
        if (_IOC_TYPE(req) == 'E' && _IOC_NR(req) == _IOC_NR(EVIOCGNAME(0)) && _IOC_DIR(req) == _IOC_READ) {
            size_t len = _IOC_SIZE(req);
            if (!arg || !len) return -EFAULT;
            size_t n = std::min(len, name.size() + 1);
            std::memcpy(arg, name.c_str(), n);
            return int(n);
        }
        return -ENOTTY;
    }

    short poll(int, short events) override {
        std::lock_guard<std::mutex> lk(mu);
        if (unplugged) return POLLHUP | POLLERR;
        short r = 0;
        if (!queue.empty() || fail_left > 0) r |= POLLIN;
        return short(r & events);
    }

    const std::string name;
    mutable std::mutex mu;
    std::deque<std::array<uint8_t, 16>> queue;
    std::map<int, bool> nonblock;
    int fail_left = 0;
    int fail_err = EIO;
    bool unplugged = false;
};

InputDeviceModel::InputDeviceModel(std::string path, std::string name)
    : path_(std::move(path)), dev_(std::make_shared<Dev>(std::move(name))) {
    vxsim::dev_register(path_, dev_);
}

InputDeviceModel::~InputDeviceModel() {
    unplug();
}

void InputDeviceModel::push_raw(const uint8_t (&rec)[16]) {
    std::array<uint8_t, 16> a;
    std::memcpy(a.data(), rec, 16);
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->queue.push_back(a);
}

void InputDeviceModel::push_event(uint16_t type, uint16_t code, int32_t value) {
    timeval tv;
    port_gettimeofday(&tv);
    BoardInputEvent ev{int32_t(tv.tv_sec), int32_t(tv.tv_usec), type, code, value};
    uint8_t rec[16];
    std::memcpy(rec, &ev, sizeof rec);
    push_raw(rec);
}

size_t InputDeviceModel::pending() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->queue.size();
}

void InputDeviceModel::fail_reads(int n, int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->fail_left = n;
    dev_->fail_err = err;
}

void InputDeviceModel::unplug() {
    {
        std::lock_guard<std::mutex> lk(dev_->mu);
        if (dev_->unplugged) return;
        dev_->unplugged = true;
    }
    vxsim::dev_unregister(path_);
    std::remove(vxsim::host_path(path_).c_str());
}

}  // namespace vxboard
