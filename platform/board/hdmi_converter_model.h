// The HDMI/VGA output converter on the I2C bus: two register pages at the
// 8-bit addresses 0x78 (main) and 0x7C (second). Besides plain registers it
// has the EDID shadow it presents to its HDMI source (loaded through 4D/4C
// and the data port 60), the identification registers 00/01, the measured
// input clock in F5-F7 (kHz, 19 bits) and the audio status in 72.
#ifndef VXBOARD_HDMI_CONVERTER_MODEL_H
#define VXBOARD_HDMI_CONVERTER_MODEL_H

#include <array>
#include <cstdint>

#include "i2c_bus_model.h"

namespace vxboard {

class HdmiConverterModel : public I2cRegisterChip {
public:
    static constexpr uint8_t kMain = 0x78;
    static constexpr uint8_t kSecond = 0x7C;

    HdmiConverterModel();

    // ---- test face ----
    std::array<uint8_t, 256> edid_shadow() const;
    int shadow_writes() const;  // bytes taken into the shadow since power-on
    void set_input_clock_khz(uint32_t khz);

protected:
    void on_write(uint8_t addr8, uint8_t reg, uint8_t value) override;

private:
    std::array<uint8_t, 256> shadow_{};
    uint8_t shadow_ptr_ = 0;
    bool shadow_open_ = false;
    int shadow_writes_ = 0;
};

}  // namespace vxboard

#endif
