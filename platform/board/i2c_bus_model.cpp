/*
 * Puts register chips behind an emulated i2c-dev device. Both I2C_RDWR and plain read and write
 * end in Dev::transfer(), which finds the chip by its 7-bit address, runs the message, logs it and
 * adds up its bus time; the caller then pays that time through bus_wait(). The bus state and each
 * register chip have separate mutexes, and the bus lock is released while a chip works. Plain
 * reads and writes need a slave selected on the descriptor first.
 */
#include "i2c_bus_model.h"

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "port_clock.h"
#include "sim.h"

namespace vxboard {

namespace {
// A chip polled for hours logs thousands of accesses a second; its accesses
// are small, and tests read long traces of them.
constexpr size_t kTraceKept = size_t(1) << 20;
}  // namespace

// ---- register chip ----

I2cRegisterChip::I2cRegisterChip(std::vector<uint8_t> addrs8)
    : addrs_(std::move(addrs8)), regs_(addrs_.size(), std::vector<uint8_t>(256, 0)), ptr_(addrs_.size(), 0) {}

int I2cRegisterChip::page(uint8_t addr8) const {
    for (size_t i = 0; i < addrs_.size(); ++i)
        if (addrs_[i] == addr8) return int(i);
    // An address the chip does not own falls back to the first page instead of failing, so a wrong
    // address in a test helper reads or changes page 0.
    return 0;
}

bool I2cRegisterChip::write(uint16_t addr7, const uint8_t* data, size_t len) {
    std::lock_guard<std::mutex> lk(mu_);
    // Back to the 8-bit form that the pages are keyed by: 0x3C becomes 0x78.
    const uint8_t a = uint8_t(addr7 << 1);
    const int p = page(a);
    // An empty write is acknowledged and leaves the register pointer where it was.
    if (len == 0) return true;
    ptr_[p] = data[0];
    for (size_t i = 1; i < len; ++i) {
        // The pointer is 8 bits wide and wraps from 0xFF to 0x00 within the same page, which keeps
        // the index inside the 256 registers.
        const uint8_t r = ptr_[p]++;
        vxsim::log_append(trace_, Access{a, r, data[i], true}, kTraceKept);
        // Stored before the hook runs, so on_write() finds the new value in the register.
        regs_[p][r] = data[i];
        on_write(a, r, data[i]);
    }
    return true;
}

bool I2cRegisterChip::read(uint16_t addr7, uint8_t* data, size_t len) {
    std::lock_guard<std::mutex> lk(mu_);
    const uint8_t a = uint8_t(addr7 << 1);
    const int p = page(a);
    // Compared with the pointer at the start of the message. A longer read that begins earlier and
    // runs across the register is not lost, and a lost one returns before the pointer moves or
    // anything is traced.
    for (WrongRead& l : lost_)
        if (l.addr == a && l.reg == ptr_[p] && l.count > 0) {
            --l.count;
            return false;
        }
    for (size_t i = 0; i < len; ++i) {
        const uint8_t r = ptr_[p]++;
        // Called even when a wrong value replaces the answer below, so side effects of the hook,
        // such as latching a sample, still happen.
        uint8_t v = on_read(a, r);
        for (WrongRead& w : wrong_)
            if (w.addr == a && w.reg == r && w.count > 0) {
                --w.count;
                v = w.value;
                // One planned fault per register read: plans for the same register are used up in
                // the order they were added, and those with a count of 0 are passed over.
                break;
            }
        data[i] = v;
        vxsim::log_append(trace_, Access{a, r, v, false}, kTraceKept);
    }
    return true;
}

uint8_t I2cRegisterChip::reg(uint8_t addr8, uint8_t r) const {
    std::lock_guard<std::mutex> lk(mu_);
    // Gives the stored byte without on_read(), so a register whose answer is computed can differ
    // from what a bus read returns.
    return regs_[page(addr8)][r];
}

void I2cRegisterChip::set_reg(uint8_t addr8, uint8_t r, uint8_t value) {
    std::lock_guard<std::mutex> lk(mu_);
    // Bypasses on_write() and the trace, so presetting a register neither triggers chip behaviour
    // nor shows among the writes.
    regs_[page(addr8)][r] = value;
}

std::vector<I2cRegisterChip::Access> I2cRegisterChip::trace() const {
    std::lock_guard<std::mutex> lk(mu_);
    return trace_;
}

std::vector<I2cRegisterChip::Reg> I2cRegisterChip::writes() const {
    std::lock_guard<std::mutex> lk(mu_);
    std::vector<Reg> w;
    for (const Access& a : trace_)
        if (a.write) w.push_back({a.addr, a.reg, a.value});
    return w;
}

void I2cRegisterChip::clear_trace() {
    std::lock_guard<std::mutex> lk(mu_);
    trace_.clear();
}

void I2cRegisterChip::fail_reads(uint8_t addr8, uint8_t r, uint8_t value, int count) {
    std::lock_guard<std::mutex> lk(mu_);
    wrong_.push_back({addr8, r, value, count});
}

void I2cRegisterChip::lose_reads(uint8_t addr8, uint8_t r, int count) {
    std::lock_guard<std::mutex> lk(mu_);
    lost_.push_back({addr8, r, 0, count});
}

// ---- bus ----

class I2cBusModel::Dev : public vxsim::Device {
public:
    explicit Dev(int hz) : hz(hz) {}

    int open(int fd, int) override {
        std::lock_guard<std::mutex> lk(mu);
        if (open_err) return -open_err;
        // A new descriptor starts at address 0, and a reused descriptor number does not inherit an
        // older selection.
        slave[fd] = 0;
        return 0;
    }
    void close(int fd) override {
        std::lock_guard<std::mutex> lk(mu);
        slave.erase(fd);
    }

    // The drivers select the slave before every access: a map store.
    bool untimed_ioctl(unsigned long req) const override { return req == I2C_SLAVE || req == I2C_SLAVE_FORCE; }

    int ioctl(int fd, unsigned long req, void* arg) override {
        switch (req) {
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE: {
            // For these requests the argument is the address itself, not a pointer to it, so it
            // must not be dereferenced.
            const uintptr_t addr = reinterpret_cast<uintptr_t>(arg);
            std::lock_guard<std::mutex> lk(mu);
            if (slave_err) return -slave_err;
            if (addr > 0x7F) return -EINVAL;
            slave[fd] = uint16_t(addr);
            return 0;
        }
        // Each message carries its own address here, so the slave selected on the descriptor plays
        // no part.
        case I2C_RDWR: {
            if (!arg) return -EFAULT;
            i2c_rdwr_ioctl_data d;
            std::memcpy(&d, arg, sizeof d);
            if (!d.msgs || d.nmsgs == 0 || d.nmsgs > I2C_RDWR_IOCTL_MAX_MSGS) return -EINVAL;
            int64_t ns = 0;
            int r = int(d.nmsgs);
            // Messages before the failing one have already taken effect on their chips and are not
            // undone. On success the result is the number of messages, as set in r above.
            for (uint32_t i = 0; i < d.nmsgs && r >= 0; ++i)
                if (transfer(d.msgs[i].addr, (d.msgs[i].flags & I2C_M_RD) != 0, d.msgs[i].buf, d.msgs[i].len, ns) < 0)
                    r = -ENXIO;  // the transfer ends at the first unacknowledged message
            // Also paid when the transfer failed, since the messages tried up to then occupied the
            // bus.
            bus_wait(ns);
            return r;
        }
        default:
            return -ENOTTY;
        }
    }

    ssize_t read(int fd, void* buf, size_t len) override {
        int64_t ns = 0;
        int r = transfer(current(fd), true, static_cast<uint8_t*>(buf), len, ns);
        bus_wait(ns);
        return r < 0 ? r : ssize_t(len);
    }
    ssize_t write(int fd, const void* buf, size_t len) override {
        int64_t ns = 0;
        // transfer() has one buffer type for both directions; with rd false it hands the data to
        // the chip as const, so the cast does not lead to a write through it.
        int r = transfer(current(fd), false, static_cast<uint8_t*>(const_cast<void*>(buf)), len, ns);
        bus_wait(ns);
        return r < 0 ? r : ssize_t(len);
    }

    uint16_t current(int fd) {
        std::lock_guard<std::mutex> lk(mu);
        return slave[fd];
    }

    int64_t message_ns(size_t len) const {
        // start + (address + data) bytes of 9 clocks each + stop
        return (2 + 9 * int64_t(1 + len)) * 1000000000LL / hz;
    }

    // The bus time passes on the board clock, outside the lock. A thread pays
    // it in slices of at least kSliceNs: the pace stays the board's while the
    // PC sleeps once per slice of traffic instead of once per message.
    static constexpr int64_t kSliceNs = 2000000;
    static void bus_wait(int64_t ns) {
        // Kept per thread and shared by all buses that thread uses. With messages of 290 us, six
        // leave 1.74 ms owed without sleeping, and the seventh sleeps the full 2.03 ms and resets
        // the debt.
        thread_local int64_t owed = 0;
        owed += ns;
        if (owed < kSliceNs) return;
        timespec ts{time_t(owed / 1000000000LL), long(owed % 1000000000LL)};
        owed = 0;
        port_nanosleep(&ts, nullptr);
    }

    // One message; adds its bus time to ns.
    int transfer(uint16_t addr, bool rd, uint8_t* buf, size_t len, int64_t& ns) {
        // Holding a shared pointer keeps the chip alive if it is detached during the message,
        // because the chip is called after the bus lock is released.
        std::shared_ptr<I2cChip> chip;
        bool ack = false;
        {
            std::lock_guard<std::mutex> lk(mu);
            auto it = chips.find(addr);
            auto nk = nacks.find(addr);
            if (nk != nacks.end() && nk->second > 0) {
                // A planned refusal is used up even when no chip is attached, and the chip does
                // not see the message, so its registers and pointer stay unchanged.
                --nk->second;
            } else if (it != chips.end()) {
                chip = it->second;
            }
        }
        if (chip) ack = rd ? chip->read(addr, buf, len) : chip->write(addr, buf, len);
        // An unacknowledged message is charged for its address byte alone: 11 clocks, or 110 us at
        // 100 kHz.
        const int64_t t = message_ns(ack ? len : 0);
        ns += t;
        std::lock_guard<std::mutex> lk(mu);
        total_ns += t;
        vxsim::log_append(log,
                          Message{addr, rd, ack ? std::vector<uint8_t>(buf, buf + len) : std::vector<uint8_t>{}, ack});
        return ack ? 0 : -ENXIO;
    }

    const int hz;
    mutable std::mutex mu;
    std::map<int, uint16_t> slave;
    std::map<uint16_t, std::shared_ptr<I2cChip>> chips;
    std::map<uint16_t, int> nacks;
    std::vector<Message> log;
    int64_t total_ns = 0;
    int open_err = 0;
    int slave_err = 0;
};

I2cBusModel::I2cBusModel(const char* path, int bus_hz) : path_(path), dev_(std::make_shared<Dev>(bus_hz)) {
    vxsim::dev_register(path_, dev_);
}

I2cBusModel::~I2cBusModel() { vxsim::dev_unregister(path_); }

void I2cBusModel::attach(uint16_t addr7, std::shared_ptr<I2cChip> chip) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    // Replaces a chip already at that address.
    dev_->chips[addr7] = std::move(chip);
}

void I2cBusModel::attach(const std::shared_ptr<I2cRegisterChip>& chip) {
    // The one chip object is entered under each of its addresses, so its pages share state;
    // detach() removes a single address and leaves the others.
    for (uint8_t a : chip->addresses()) attach(uint16_t(a >> 1), chip);
}

void I2cBusModel::detach(uint16_t addr7) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->chips.erase(addr7);
}

std::vector<I2cBusModel::Message> I2cBusModel::log() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->log;
}

void I2cBusModel::clear_log() {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->log.clear();
}

int64_t I2cBusModel::bus_ns() const {
    std::lock_guard<std::mutex> lk(dev_->mu);
    return dev_->total_ns;
}

int64_t I2cBusModel::message_ns(size_t len) const { return dev_->message_ns(len); }

void I2cBusModel::fail_open(int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->open_err = err;
}

void I2cBusModel::fail_slave_select(int err) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    dev_->slave_err = err;
}

void I2cBusModel::fail_nack(uint16_t addr7, int count) {
    std::lock_guard<std::mutex> lk(dev_->mu);
    // Sets the count instead of adding to it, so a second call replaces what was left and 0 ends
    // the fault.
    dev_->nacks[addr7] = count;
}

}  // namespace vxboard
