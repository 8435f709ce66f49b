/*
 * Simulates an input event node: pushes append 16-byte records to a queue, and the firmware's
 * reads and polls look at that queue through a device registered under the node's path. Before
 * either one looks, it runs the optional refill, which may push records that have just fallen due.
 * Unplugging hangs up the queue first and then removes the node. The helpers at the end build
 * device-list text and pen reports, which travel as raw records through the same queue.
 */
#include "input_model.h"

#include <fcntl.h>
#include <linux/input.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "blocking_queue.h"
#include "port_clock.h"

namespace vxboard {

class InputDeviceModel::Dev : public vxsim::Device {
public:
    using Record = std::array<uint8_t, 16>;

    explicit Dev(std::string n) : name(std::move(n)) {}

    int open(int fd, int flags) override {
        if (queue.hung_up()) return -ENODEV;
        std::lock_guard<std::mutex> lk(mu);
        nonblock[fd] = (flags & O_NONBLOCK) != 0;
        return 0;
    }
    void close(int fd) override {
        std::lock_guard<std::mutex> lk(mu);
        nonblock.erase(fd);
    }

    ssize_t read(int fd, void* buf, size_t len) override {
        run_refill();
        // A buffer too small for one record is refused even when the queue is empty, since a
        // record is never split.
        if (len < sizeof(Record)) return -EINVAL;
        bool nb;
        {
            // The flag is copied out so that mu is free while take waits; an fd with no entry
            // counts as blocking.
            std::lock_guard<std::mutex> lk(mu);
            nb = nonblock[fd];
        }
        // As many whole records as the buffer holds.
        return queue.take(nb, [&](std::deque<Record>& q) {
            size_t n = 0;
            auto* out = static_cast<uint8_t*>(buf);
            // A 40-byte buffer gets at most two records, 32 bytes, and the rest stay queued for
            // the next read.
            for (; !q.empty() && n + sizeof(Record) <= len; n += sizeof(Record)) {
                std::memcpy(out + n, q.front().data(), sizeof(Record));
                q.pop_front();
            }
            return ssize_t(n);
        });
    }

    int ioctl(int, unsigned long req, void* arg) override {
        // EVIOCGNAME carries the caller's buffer size inside the request number, so type, number
        // and direction are compared and the size is left out.
        if (_IOC_TYPE(req) == 'E' && _IOC_NR(req) == _IOC_NR(EVIOCGNAME(0)) && _IOC_DIR(req) == _IOC_READ) {
            size_t len = _IOC_SIZE(req);
            if (!arg || !len) return -EFAULT;
            // The count includes the terminating NUL when it fits: "vx_button" returns 10 for a
            // 256-byte buffer, while a 4-byte one gets "vx_b" unterminated.
            size_t n = std::min(len, name.size() + 1);
            std::memcpy(arg, name.c_str(), n);
            return int(n);
        }
        return -ENOTTY;
    }

    short poll(int, short events) override {
        run_refill();
        return queue.poll(events);
    }
    // A node whose records are coming due with board time (a refill under
    // way) is looked at again by its pollers; any other rings when a record
    // or fault comes.
    bool rings_ready() const override { return !run_refill(); }

    // True while the refill may make more records as board time passes.
    bool run_refill() const {
        std::function<bool()> fn;
        {
            // Copied under mu but called after it is released, since the function may itself push
            // records or call set_refill, which takes mu.
            std::lock_guard<std::mutex> lk(mu);
            fn = refill;
        }
        return fn && fn();
    }

    const std::string name;
    BlockingQueue<Record> queue;
    mutable std::mutex mu;
    std::map<int, bool> nonblock;
    std::function<bool()> refill;
};

InputDeviceModel::InputDeviceModel(std::string path, std::string name)
    : path_(std::move(path)), dev_(std::make_shared<Dev>(std::move(name))) {
    vxsim::dev_register(path_, dev_);
}

InputDeviceModel::~InputDeviceModel() { unplug(); }

void InputDeviceModel::push_raw(const uint8_t (&rec)[16]) {
    Dev::Record a;
    std::memcpy(a.data(), rec, a.size());
    dev_->queue.push(a);
    vxsim::dev_ready();
}

void InputDeviceModel::push_event(uint16_t type, uint16_t code, int32_t value) {
    timeval tv;
    port_gettimeofday(&tv);
    // Seconds and microseconds are narrowed to the board's 32-bit fields, which keeps the record
    // at 16 bytes.
    BoardInputEvent ev{int32_t(tv.tv_sec), int32_t(tv.tv_usec), type, code, value};
    uint8_t rec[16];
    std::memcpy(rec, &ev, sizeof rec);
    push_raw(rec);
}

size_t InputDeviceModel::pending() const { return dev_->queue.size(); }

void InputDeviceModel::set_refill(std::function<bool()> fn) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->refill = std::move(fn);
}

void InputDeviceModel::fail_reads(int n, int err) {
    dev_->queue.fail_takes(n, err);
    vxsim::dev_ready();
}

// The destructor calls this too, so after an explicit unplug hang_up is asked a second time; a
// false answer skips the removal.
void InputDeviceModel::unplug() {
    // evdev's answer to a reader once the device is gone.
    if (!dev_->queue.hang_up(ENODEV)) return;
    vxsim::dev_ready();
    vxsim::dev_unregister(path_);
    std::remove(vxsim::host_path(path_).c_str());
}

const char kBoardInputDevices[] =
    "I: Bus=0019 Vendor=0001 Product=0001 Version=0100\n"
    "N: Name=\"sunxi-ir\"\n"
    "P: Phys=sunxi-ir/input0\n"
    "S: Sysfs=/devices/virtual/input/input0\n"
    "U: Uniq=\n"
    "H: Handlers=kbd event0 \n"
    "B: PROP=0\n"
    "B: EV=3\n"
    "B: KEY=1fffff\n"
    "\n"
    "I: Bus=0019 Vendor=0001 Product=0002 Version=0100\n"
    "N: Name=\"vx_button\"\n"
    "P: Phys=vx_button/input0\n"
    "S: Sysfs=/devices/virtual/input/input2\n"
    "U: Uniq=\n"
    "H: Handlers=kbd event2 \n"
    "B: PROP=0\n"
    "B: EV=3\n"
    "B: KEY=1fffff\n"
    "\n";

// The entry ends with a blank line, so entries can be appended one after another to
// kBoardInputDevices.
std::string usb_input_entry(const std::string& vendor, const std::string& product, const std::string& version,
                            const std::string& name, const std::string& sysfs, int mouse, int event) {
    return "I: Bus=0003 Vendor=" + vendor + " Product=" + product + " Version=" + version + "\nN: Name=\"" + name +
           "\"\nP: Phys=usb-5200000.ohci1-controller-1/input0\n" + (sysfs.empty() ? "" : "S: Sysfs=" + sysfs + "\n") +
           "U: Uniq=\nH: Handlers=mouse" + std::to_string(mouse) + " event" + std::to_string(event) +
           " \nB: PROP=0\nB: EV=1b\n\n";
}

void push_pen_report(InputDeviceModel* dev, uint8_t pen_event, uint16_t x, uint16_t y) {
    uint8_t r[16] = {};
    r[8] = pen_event;
    r[9] = 0x10;
    r[10] = uint8_t(x >> 8);
    r[11] = uint8_t(x);
    r[14] = uint8_t(y >> 8);
    r[15] = uint8_t(y);
    if (dev) dev->push_raw(r);
}

void push_shortcut_report(InputDeviceModel* dev, uint8_t command) {
    uint8_t r[16] = {};
    r[8] = 0x4B;
    // This id tells a shortcut from a pen report (0x10), because byte 11 has a different meaning
    // in the two.
    r[9] = 0x11;
    r[11] = command;
    if (dev) dev->push_raw(r);
}

}  // namespace vxboard
