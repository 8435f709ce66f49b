// An I2C adapter's character device ("/dev/i2c-3"): the kernel's i2c-dev face
// (I2C_SLAVE, I2C_SLAVE_FORCE, I2C_RDWR, plain read and write at the selected
// slave) in front of register-level chip models attached at 7-bit addresses.
// Every message takes its time on the board clock at the bus speed (each
// thread pays it in slices of at least 2 ms), so a driver that polls a chip
// runs at the board's pace.
#ifndef VXBOARD_I2C_BUS_MODEL_H
#define VXBOARD_I2C_BUS_MODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vxboard {

// A chip's side of the bus: one message at a time. false means not acknowledged.
class I2cChip {
public:
    virtual ~I2cChip() = default;
    virtual bool write(uint16_t addr7, const uint8_t* data, size_t len) = 0;
    virtual bool read(uint16_t addr7, uint8_t* data, size_t len) = 0;
};

// A chip made of 256-byte register pages, one page per bus address. A write
// message sets the register pointer with its first byte and writes the rest
// from there on; a read message reads from the pointer on. Both advance it.
class I2cRegisterChip : public I2cChip {
public:
    struct Access {
        uint8_t addr;  // 8-bit bus address, as the board's drivers name it
        uint8_t reg;
        uint8_t value;
        bool write;
        bool operator==(const Access& o) const {
            return addr == o.addr && reg == o.reg && value == o.value && write == o.write;
        }
    };
    struct Reg {  // one register write, for expected traces
        uint8_t addr, reg, value;
        bool operator==(const Reg& o) const { return addr == o.addr && reg == o.reg && value == o.value; }
    };

    // addrs8: the 8-bit bus addresses of the pages, in page order.
    explicit I2cRegisterChip(std::vector<uint8_t> addrs8);
    bool write(uint16_t addr7, const uint8_t* data, size_t len) override;
    bool read(uint16_t addr7, uint8_t* data, size_t len) override;
    const std::vector<uint8_t>& addresses() const { return addrs_; }

    // ---- test face ----
    uint8_t reg(uint8_t addr8, uint8_t reg) const;
    void set_reg(uint8_t addr8, uint8_t reg, uint8_t value);
    std::vector<Access> trace() const;  // reads and writes, in order (the newest million or so)
    std::vector<Reg> writes() const;    // the writes alone
    void clear_trace();
    // The next count reads of that register answer value instead of the register.
    void fail_reads(uint8_t addr8, uint8_t reg, uint8_t value, int count = 1);
    // The next count reads of that register are not acknowledged: the read
    // message fails (the transfer ends with -ENXIO) and the pointer stays.
    void lose_reads(uint8_t addr8, uint8_t reg, int count = 1);

protected:
    // Hooks for chip behaviour, called with the chip's lock held.
    virtual void on_write(uint8_t addr8, uint8_t reg, uint8_t value) {
        (void)addr8;
        (void)reg;
        (void)value;
    }
    // What a read of a register answers; by default the register.
    virtual uint8_t on_read(uint8_t addr8, uint8_t reg) { return regs_[page(addr8)][reg]; }
    int page(uint8_t addr8) const;
    uint8_t& at(uint8_t addr8, uint8_t reg) { return regs_[page(addr8)][reg]; }
    uint8_t at(uint8_t addr8, uint8_t reg) const { return regs_[page(addr8)][reg]; }

    mutable std::mutex mu_;

private:
    struct WrongRead {
        uint8_t addr, reg, value;
        int count;
    };
    std::vector<uint8_t> addrs_;
    std::vector<std::vector<uint8_t>> regs_;
    std::vector<uint8_t> ptr_;
    std::vector<Access> trace_;
    std::vector<WrongRead> wrong_;
    std::vector<WrongRead> lost_;  // value unused
};

class I2cBusModel {
public:
    static constexpr int kDefaultHz = 100000;  // standard mode

    struct Message {
        uint16_t addr7;
        bool read;
        std::vector<uint8_t> data;  // written, or what was read
        bool acked;
    };

    explicit I2cBusModel(const char* path = "/dev/i2c-3", int bus_hz = kDefaultHz);
    ~I2cBusModel();
    I2cBusModel(const I2cBusModel&) = delete;
    I2cBusModel& operator=(const I2cBusModel&) = delete;

    void attach(uint16_t addr7, std::shared_ptr<I2cChip> chip);
    // A register chip at every one of its addresses.
    void attach(const std::shared_ptr<I2cRegisterChip>& chip);
    void detach(uint16_t addr7);

    // ---- test face ----
    std::vector<Message> log() const;
    void clear_log();
    int64_t bus_ns() const;  // bus time of all messages so far
    // Time of one message of len data bytes at the bus speed (start, address, data, stop).
    int64_t message_ns(size_t len) const;
    void fail_open(int err);          // 0: opens succeed again
    void fail_slave_select(int err);  // I2C_SLAVE fails with -err; 0 ends it
    // The next count messages to addr7 are not acknowledged (the transfer fails with -ENXIO).
    void fail_nack(uint16_t addr7, int count);

private:
    class Dev;
    std::string path_;
    std::shared_ptr<Dev> dev_;
};

}  // namespace vxboard

#endif
