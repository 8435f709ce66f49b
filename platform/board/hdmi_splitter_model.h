// The HDMI splitter on the I2C bus at the 8-bit address 0x70. Besides plain
// registers it shows the outside world in the registers its driver polls:
// transmitter hot-plug bits (F5 bits 0-3), input clock detected (F0 bit 5),
// the measured input clock (F2-F4, kHz, latched by each read of F2), the
// receiver PLL lock (5C bit 0), the equaliser's decode status and error count
// for the level in D5 (5E, 66/67), and the receiver hot-plug line it drives
// (E7: 08 high, 48 low). While the PLL calibration mode is on (37 = 1B) the
// clock measures against the PLL level in 89, so that a level search finds
// the chip's target level.
#ifndef VXBOARD_HDMI_SPLITTER_MODEL_H
#define VXBOARD_HDMI_SPLITTER_MODEL_H

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "i2c_bus_model.h"

namespace vxboard {

class HdmiSplitterModel : public I2cRegisterChip {
public:
    static constexpr uint8_t kAddr = 0x70;

    HdmiSplitterModel();

    // ---- test face ----
    void set_tx_plugged(int port, bool plugged);
    void set_input_clock_khz(uint32_t khz);  // 0: no input signal
    // Readings of the clock to answer before the steady one, in order.
    void queue_clock_readings(const std::vector<uint32_t>& khz);
    void set_pll_lock(bool locked);
    void set_pll_target_level(uint8_t level);
    void set_eq_good_levels(const std::set<uint8_t>& levels);  // levels that decode without errors
    bool rx_hpd() const;                                       // the receiver hot-plug line towards the source
    bool tx0_on() const;                                       // transmitter 0's output driven

protected:
    uint8_t on_read(uint8_t addr8, uint8_t reg) override;

private:
    uint32_t reading();

    uint8_t tx_ = 0;
    uint32_t clock_ = 0;
    std::deque<uint32_t> queued_;
    bool lock_ = true;
    uint8_t target_ = 0x50;
    std::set<uint8_t> good_ = {0x18, 0x28};
    uint32_t latched_ = 0;
};

}  // namespace vxboard

#endif
