// The board's GPIO driver "/dev/vx_gpio": per-line direction and level, and
// the requests in the order they came. Tests set inputs, read outputs back,
// and make the open or the requests fail.
#ifndef VXBOARD_GPIO_MODEL_H
#define VXBOARD_GPIO_MODEL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim.h"

namespace vxboard {

class GpioModel {
public:
    static constexpr unsigned long kRegister = 0x400C6DC8UL;
    static constexpr unsigned long kDestroy = 0x400C6DC9UL;
    static constexpr unsigned long kSet = 0x400C6DCAUL;
    static constexpr unsigned long kGet = 0xC00C6DCBUL;
    static constexpr unsigned long kSetDir = 0x400C6DCCUL;

    struct Request {
        unsigned long req;
        int32_t gpio, dir, value;
        bool operator==(const Request& o) const {
            return req == o.req && gpio == o.gpio && dir == o.dir && value == o.value;
        }
    };

    explicit GpioModel(const char* path = "/dev/vx_gpio");
    ~GpioModel();
    GpioModel(const GpioModel&) = delete;
    GpioModel& operator=(const GpioModel&) = delete;

    // ---- test face ----
    std::vector<Request> log() const;
    void clear_log();
    // Level of a line (an output as last driven, an input as set); -1 for a line never seen.
    int level(int gpio) const;
    int dir(int gpio) const;  // 1 out, 0 in, -1 unknown
    bool registered(int gpio) const;
    void set_input(int gpio, int level);  // what the outside world drives onto a line
    // Called with every request the driver carried out, in order, on the
    // caller's thread and outside the model's lock. One at a time; empty ends it.
    void watch(std::function<void(const Request&)> fn);
    // Faults.
    void fail_open(int err);  // opens fail with err; 0 ends it
    // Requests fail with err (0 ends it); req 0 means every request, gpio -1 every line.
    void fail_ioctl(int err, unsigned long req = 0, int gpio = -1);

private:
    class Dev;  // the device and its state; kept alive by descriptors still open
    std::string path_;
    std::shared_ptr<Dev> dev_;
};

}  // namespace vxboard

#endif
