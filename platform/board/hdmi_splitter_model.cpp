/*
 * Answers a splitter driver's polling by computing status registers from state that the setters
 * describe. on_read() overlays live bits on the stored registers or replaces them, and reading()
 * supplies the clock samples. Both run under the base class's lock, which the setters and queries
 * take for themselves.
 */
#include "hdmi_splitter_model.h"

namespace vxboard {

HdmiSplitterModel::HdmiSplitterModel() : I2cRegisterChip({kAddr}) {
    at(kAddr, 0xFE) = 0x07;  // offset calibration done on D0-D2
    at(kAddr, 0xFB) = 0x3C;
    at(kAddr, 0xFC) = 0xB5;
    at(kAddr, 0xFD) = 0x29;
    at(kAddr, 0xF1) = 0x50;  // receiver termination measure
    at(kAddr, 0xE7) = 0x48;  // receiver hot-plug low
}

uint32_t HdmiSplitterModel::reading() {
    // Queued samples win over calibration and the steady clock, and each is used up by one read of
    // F2.
    if (!queued_.empty()) {
        uint32_t v = queued_.front();
        queued_.pop_front();
        return v;
    }
    if (at(kAddr, 0x37) == 0x1B) {  // calibration: the clock as the PLL level sees it
        const uint32_t level = at(kAddr, 0x89);
        // The result grows with the level: at 148500 kHz and target 0x50, level 0x50 gives 4640
        // and level 0x28 gives 2320. At the target it equals the clock divided by 32, rounded
        // down.
        return uint32_t(uint64_t(clock_) * level / (uint64_t(target_) * 32));
    }
    return clock_;
}

uint8_t HdmiSplitterModel::on_read(uint8_t, uint8_t reg) {
    switch (reg) {
    case 0xF5:
        return uint8_t((at(kAddr, 0xF5) & 0xF0) | tx_);
    case 0xF0:
        return uint8_t((at(kAddr, 0xF0) & ~0x20) | (clock_ ? 0x20 : 0));
    case 0xF2:
        // Latching here makes F3 and F4 belong to the same sample as F2. Reading them without a
        // fresh F2 returns the previous sample's bytes.
        latched_ = reading();
        return uint8_t((latched_ >> 16) & 0x07);
    case 0xF3:
        return uint8_t(latched_ >> 8);
    case 0xF4:
        return uint8_t(latched_);
    case 0x5C:
        // Lock is reported when both the lock flag and a nonzero clock are present, so removing
        // the input drops it without a call to set_pll_lock().
        return uint8_t((at(kAddr, 0x5C) & ~0x01) | (lock_ && clock_ ? 1 : 0));
    case 0x5E:
        return clock_ ? 0x07 : 0x00;
    case 0x66:
        return good_.count(at(kAddr, 0xD5)) ? 0x00 : 0x12;
    case 0x67:
        return 0x00;
    default:
        return at(kAddr, reg);
    }
}

void HdmiSplitterModel::set_tx_plugged(int port, bool plugged) {
    std::lock_guard<std::mutex> lk(mu_);
    // The mask keeps the bit within the low four that F5 shows; port 4 lands on port 0.
    const uint8_t bit = uint8_t(1u << (port & 3));
    tx_ = plugged ? uint8_t(tx_ | bit) : uint8_t(tx_ & ~bit);
}

void HdmiSplitterModel::set_input_clock_khz(uint32_t khz) {
    std::lock_guard<std::mutex> lk(mu_);
    // Cut to 19 bits, as F2 can show just the top three bits above F3 and F4.
    clock_ = khz & 0x7FFFF;
}

void HdmiSplitterModel::queue_clock_readings(const std::vector<uint32_t>& khz) {
    std::lock_guard<std::mutex> lk(mu_);
    queued_.insert(queued_.end(), khz.begin(), khz.end());
}

void HdmiSplitterModel::set_pll_lock(bool locked) {
    std::lock_guard<std::mutex> lk(mu_);
    lock_ = locked;
}

void HdmiSplitterModel::set_pll_target_level(uint8_t level) {
    std::lock_guard<std::mutex> lk(mu_);
    // Level 0 becomes 1 because reading() divides by the target.
    target_ = level ? level : 1;
}

void HdmiSplitterModel::set_eq_good_levels(const std::set<uint8_t>& levels) {
    std::lock_guard<std::mutex> lk(mu_);
    good_ = levels;
}

bool HdmiSplitterModel::rx_hpd() const {
    std::lock_guard<std::mutex> lk(mu_);
    return at(kAddr, 0xE7) == 0x08;
}

bool HdmiSplitterModel::tx0_on() const {
    std::lock_guard<std::mutex> lk(mu_);
    // Bits 7 and 5 must both be set; either alone counts as off.
    return (at(kAddr, 0xA6) & 0xA0) == 0xA0;
}

}  // namespace vxboard
