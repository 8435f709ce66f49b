/*
 * Emulates a GPIO character device with a map of lines behind one mutex. A request enters through
 * ioctl(), is logged and carried out by serve(), and is then passed to the watcher if it
 * succeeded. The outer class registers the device under its path and reads or changes the same
 * state under the same lock. The device is held by shared pointer, so its state does not hang on
 * the outer object alone.
 */
#include "gpio_model.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "sim.h"

namespace vxboard {

namespace {
struct GpioData {
    int32_t gpio, dir, value;
};
// Requests are copied in and out by memcpy with this size, so a change of layout would read or
// write the wrong span of the caller's record.
static_assert(sizeof(GpioData) == 12, "the driver's request record");
}  // namespace

class GpioModel::Dev : public vxsim::Device {
public:
    struct Line {
        bool registered = false;
        int dir = -1;
        int level = 0;
    };

    int open(int, int) override {
        std::lock_guard<std::mutex> lk(mu);
        return open_err ? -open_err : 0;
    }

    int ioctl(int, unsigned long req, void* arg) override {
        // Taken before serve() runs, because a kGet overwrites the caller's record; the watcher
        // therefore sees the value as it was passed in, not the level read back.
        GpioData d{};
        if (arg) std::memcpy(&d, arg, sizeof d);
        int r = serve(req, arg);
        std::function<void(const Request&)> fn;
        {
            std::lock_guard<std::mutex> lk(mu);
            // Copying the watcher under the lock and calling it after release lets it call back
            // into the model, for example set_input(), without deadlock on the non-recursive
            // mutex.
            fn = watcher;
        }
        if (r == 0 && fn) fn({req, d.gpio, d.dir, d.value});
        return r;
    }

    int serve(unsigned long req, void* arg) {
        // Unknown requests and null arguments are refused before the log, so they leave no entry
        // there.
        if (req != kRegister && req != kDestroy && req != kSet && req != kGet && req != kSetDir) return -ENOTTY;
        if (!arg) return -EFAULT;
        GpioData d;
        std::memcpy(&d, arg, sizeof d);
        std::lock_guard<std::mutex> lk(mu);
        // Logging precedes the fault check, so a request that is made to fail still shows in the
        // log, though the watcher is not told of it.
        vxsim::log_append(log, Request{req, d.gpio, d.dir, d.value});
        if (ioctl_err && (!ioctl_err_req || ioctl_err_req == req) && (ioctl_err_gpio < 0 || ioctl_err_gpio == d.gpio))
            return -ioctl_err;
        // Creates the line on first use, even when the request is then refused with -EINVAL. From
        // then on level() answers 0 instead of -1, while dir() stays -1 until a direction is set.
        Line& l = lines[d.gpio];
        switch (req) {
        case kRegister:
        case kSetDir:
            if (req == kRegister) l.registered = true;
            l.dir = d.dir ? 1 : 0;
            if (l.dir == 1) l.level = d.value ? 1 : 0;  // an input's level comes from outside
            return 0;
        case kDestroy:
            l.registered = false;
            return 0;
        case kSet:
            if (!l.registered) return -EINVAL;
            // Setting a registered line that is not an output succeeds but leaves its level alone.
            if (l.dir == 1) l.level = d.value ? 1 : 0;
            return 0;
        default:  // kGet
            if (!l.registered) return -EINVAL;
            d.value = l.level;
            std::memcpy(arg, &d, sizeof d);
            return 0;
        }
    }

    // Looks up without creating, so queries do not turn an unseen line into a known one. The
    // pointer is into the map, so the caller must hold mu while using it.
    const Line* find(int gpio) const {
        auto it = lines.find(gpio);
        return it == lines.end() ? nullptr : &it->second;
    }

    mutable std::mutex mu;
    std::map<int, Line> lines;
    std::vector<Request> log;
    int open_err = 0;
    int ioctl_err = 0;
    unsigned long ioctl_err_req = 0;
    int ioctl_err_gpio = -1;
    std::function<void(const Request&)> watcher;
};

GpioModel::GpioModel(const char* path) : path_(path), dev_(std::make_shared<Dev>()) {
    vxsim::dev_register(path_, dev_);
}

GpioModel::~GpioModel() { vxsim::dev_unregister(path_); }

std::vector<GpioModel::Request> GpioModel::log() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->log;
}

void GpioModel::clear_log() {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->log.clear();
}

int GpioModel::level(int gpio) const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    const Dev::Line* l = dev_->find(gpio);
    return l ? l->level : -1;
}

int GpioModel::dir(int gpio) const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    const Dev::Line* l = dev_->find(gpio);
    return l ? l->dir : -1;
}

bool GpioModel::registered(int gpio) const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    const Dev::Line* l = dev_->find(gpio);
    return l && l->registered;
}

void GpioModel::set_input(int gpio, int level) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    // May create the line, without registering it or giving it a direction; a kGet still fails
    // until kRegister has come.
    dev_->lines[gpio].level = level ? 1 : 0;
}

void GpioModel::watch(std::function<void(const Request&)> fn) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->watcher = std::move(fn);
}

void GpioModel::fail_open(int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->open_err = err;
}

void GpioModel::fail_ioctl(int err, unsigned long req, int gpio) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->ioctl_err = err;
    dev_->ioctl_err_req = req;
    dev_->ioctl_err_gpio = gpio;
}

}  // namespace vxboard
