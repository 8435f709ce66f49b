/*
 * Adds an EDID shadow memory and a clock measurement to a two-page register chip. Register writes
 * arrive in on_write() after the base class has stored them, and with its lock held, so the hook
 * takes no lock itself, while the accessors do.
 */
#include "hdmi_converter_model.h"

namespace vxboard {

HdmiConverterModel::HdmiConverterModel() : I2cRegisterChip({kMain, kSecond}) {
    at(kMain, 0x00) = 0x78;  // identification
    at(kMain, 0x01) = 0x12;
}

void HdmiConverterModel::on_write(uint8_t addr8, uint8_t reg, uint8_t value) {
    if (addr8 != kMain) return;
    switch (reg) {
    case 0x4D:
        shadow_open_ = (value & 0x80) != 0;
        break;
    case 0x4C:
        shadow_ptr_ = value;
        break;
    case 0x60:
        if (shadow_open_) {
            // The 8-bit pointer wraps from 255 to 0, so a 257th byte overwrites the first while
            // shadow_writes_ keeps counting.
            shadow_[shadow_ptr_++] = value;
            ++shadow_writes_;
        }
        break;
    default:
        break;
    }
}

std::array<uint8_t, 256> HdmiConverterModel::edid_shadow() const {
    std::lock_guard<std::mutex> lk(mu_);
    return shadow_;
}

int HdmiConverterModel::shadow_writes() const {
    std::lock_guard<std::mutex> lk(mu_);
    return shadow_writes_;
}

void HdmiConverterModel::set_input_clock_khz(uint32_t khz) {
    std::lock_guard<std::mutex> lk(mu_);
    // High byte first: 148500 kHz is 0x24414 and is stored as 02, 44, 14.
    at(kMain, 0xF5) = uint8_t((khz >> 16) & 0x07);
    at(kMain, 0xF6) = uint8_t(khz >> 8);
    at(kMain, 0xF7) = uint8_t(khz);
}

}  // namespace vxboard
