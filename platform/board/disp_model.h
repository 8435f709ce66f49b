// The display driver "/dev/disp" as the front-end uses it: the layer
// configuration of each channel and layer, read and written with the
// argument-array requests of disp_layer.h. A layer starts as the board's boot
// leaves it (disabled, zeros). Tests read the layers and the requests in the
// order they came, and make the open or a request fail.
#ifndef VXBOARD_DISP_MODEL_H
#define VXBOARD_DISP_MODEL_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "disp_layer.h"
#include "sim.h"

namespace vxboard {

class DispModel {
public:
    struct Request {
        unsigned long req;
        unsigned long screen;
        unsigned long count;
        disp_layer_config config;  // the first record as the caller passed it
    };

    explicit DispModel(const char* path = "/dev/disp");
    ~DispModel();
    DispModel(const DispModel&) = delete;
    DispModel& operator=(const DispModel&) = delete;

    // ---- test face ----
    std::vector<Request> log() const;
    // The layer as last written (or as it started).
    disp_layer_config layer(unsigned screen, unsigned channel, unsigned layer_id) const;
    // Called with each layer a request writes (as written), for a board that
    // shows the layers itself.
    using OnSet = std::function<void(unsigned screen, const disp_layer_config& config)>;
    void on_set(OnSet fn);
    // Faults.
    void fail_open(int err);                          // opens fail with err; 0 ends it
    void fail_ioctl(int err, unsigned long req = 0);  // requests (0: every one) fail with err; 0 ends it

private:
    class Dev;
    std::string path_;
    std::shared_ptr<Dev> dev_;
};

}  // namespace vxboard

#endif
