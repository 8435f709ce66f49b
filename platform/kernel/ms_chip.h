// Motor driver chip model on SPI: 64 registers of 16 bits, 3-byte frames
// (byte 0: address, OR 0x40 to read; bytes 1-2: value, low byte first; a read
// answers in received bytes 1-2). Frames are taken only in SPI mode 3 with
// chip select active high and least significant bit first, 8-bit words, and
// not while the reset line holds the chip; the others are logged and ignored.
#ifndef VXK_MS_CHIP_H
#define VXK_MS_CHIP_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "vxkernel.h"

namespace vxkernel {

class MsChip : public SpiSlave {
public:
    static constexpr int kRegisters = 64;
    static constexpr uint32_t kMode = 0x0F;  // CPHA | CPOL | CS_HIGH | LSB_FIRST

    struct Frame {
        uint8_t tx[3];
        uint8_t rx[3];
        unsigned len;
        uint32_t mode;
        uint32_t speed_hz;
        uint8_t bits_per_word;
        bool cs_change;
        int result;     // what the transfer returned
        bool accepted;  // the chip took the frame
    };
    struct Write {
        uint8_t reg;
        uint16_t value;
        bool operator==(const Write& o) const { return reg == o.reg && value == o.value; }
    };

    int transfer(const SpiXfer& x) override;  // the face the SPI controller talks to

    // ---- test face ----
    uint16_t reg(int r) const;
    void set_reg(int r, uint16_t v);
    std::vector<Frame> frames() const;
    std::vector<Write> writes() const;  // register writes the chip took, in order
    void clear_log();
    int resets() const;  // reset pulses seen

    // Called with every register write the chip takes, under the chip's lock:
    // the lens mechanics latch what the next frame sync executes.
    void on_write(std::function<void(uint8_t reg, uint16_t value)> fn);

    // Faults.
    void fail_transfers(int n);                      // the next n transfers fail (-EIO)
    void corrupt_reads(int reg, uint16_t xor_mask);  // reads of reg come back altered
    void stall(bool on);                             // transfers block while on
    bool wait_stalled(int timeout_ms = 2000);        // until a transfer blocks
    void set_reset(bool held);                       // the reset line

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    uint16_t regs_[kRegisters] = {};
    std::vector<Frame> frames_;
    int fail_ = 0;
    int corrupt_reg_ = -1;
    uint16_t corrupt_mask_ = 0;
    bool stall_ = false;
    bool stalled_ = false;
    bool reset_ = false;
    int resets_ = 0;
    std::function<void(uint8_t, uint16_t)> on_write_;
};

// The lens board's wiring: the chip on SPI bus 1, chip select 0, held in reset
// while GPIO 266 ("Motor_RSTB") is high.
std::shared_ptr<MsChip> attach_lens_chip();
bool detach_lens_chip();

}  // namespace vxkernel

#endif
