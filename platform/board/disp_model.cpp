/*
 * Plays a display device that remembers layers: a set request stores each configuration under its
 * screen, channel and layer id, and a get request reads it back. The model registers one Dev at
 * its path, and the test face works on that same object under its mutex. Well-formed requests are
 * logged before a planned error is applied, so failed ones show in the log too.
 */
#include "disp_model.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "sim.h"

namespace vxboard {

class DispModel::Dev : public vxsim::Device {
public:
    using Key = std::tuple<unsigned, unsigned, unsigned>;

    int open(int, int) override {
        std::lock_guard<std::mutex> lk(mu);
        return open_err ? -open_err : 0;
    }

    int ioctl(int, unsigned long req, void* arg) override {
        if (req != DISP_LAYER_GET_CONFIG && req != DISP_LAYER_SET_CONFIG) return -ENOTTY;
        if (!arg) return -EFAULT;
        // The argument is an array of longs: the screen, the address of the configurations and
        // their count.
        const unsigned long* args = static_cast<const unsigned long*>(arg);
        auto* configs = reinterpret_cast<disp_layer_config*>(args[1]);
        const unsigned long count = args[2];
        if (!configs || count == 0 || count > 16) return -EINVAL;
        std::lock_guard<std::mutex> lk(mu);
        // Only the first configuration is kept; for a get it is what the caller passed in, not the
        // answer.
        vxsim::log_append(log, Request{req, args[0], count, configs[0]});
        if (ioctl_err && (!ioctl_err_req || ioctl_err_req == req)) return -ioctl_err;
        for (unsigned long i = 0; i < count; ++i) {
            disp_layer_config& c = configs[i];
            // A get also reads channel and layer_id from the caller's element, so both must be
            // filled in beforehand.
            const Key key{unsigned(args[0]), c.channel, c.layer_id};
            if (req == DISP_LAYER_SET_CONFIG) {
                layers[key] = c;
                // Runs with mu held, once per configuration in array order; the callback must not
                // call the model's own methods, which lock mu again.
                if (on_set) on_set(unsigned(args[0]), c);
            } else {
                c = layer(key);
            }
        }
        return 0;
    }

    // Called with mu held. A layer never set reads as all zeros apart from its channel and id.
    disp_layer_config layer(const Key& key) const {
        auto it = layers.find(key);
        if (it != layers.end()) return it->second;
        disp_layer_config c;
        std::memset(&c, 0, sizeof c);
        c.channel = std::get<1>(key);
        c.layer_id = std::get<2>(key);
        return c;
    }

    mutable std::mutex mu;
    std::map<Key, disp_layer_config> layers;
    std::vector<Request> log;
    OnSet on_set;
    int open_err = 0;
    int ioctl_err = 0;
    unsigned long ioctl_err_req = 0;
};

DispModel::DispModel(const char* path) : path_(path), dev_(std::make_shared<Dev>()) {
    vxsim::dev_register(path_, dev_);
}

DispModel::~DispModel() { vxsim::dev_unregister(path_); }

std::vector<DispModel::Request> DispModel::log() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->log;
}

disp_layer_config DispModel::layer(unsigned screen, unsigned channel, unsigned layer_id) const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->layer({screen, channel, layer_id});
}

void DispModel::on_set(OnSet fn) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->on_set = std::move(fn);
}

void DispModel::fail_open(int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->open_err = err;
}

void DispModel::fail_ioctl(int err, unsigned long req) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->ioctl_err = err;
    dev_->ioctl_err_req = req;
}

}  // namespace vxboard
