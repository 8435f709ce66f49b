// The infrared remote's receivers on the board: the UART receiver on
// "/dev/ttyS3", which sends a 3-byte frame (0x80 0xD6 button) when a button
// goes down and holds GPIO 116 high until it comes up, and the input device
// "/dev/input/event0", which sends ready key events in the board's 16-byte
// layout. The hold line is driven on the GpioModel given.
#ifndef VXBOARD_IR_REMOTE_MODEL_H
#define VXBOARD_IR_REMOTE_MODEL_H

#include <cstdint>
#include <vector>

#include "gpio_model.h"
#include "input_model.h"
#include "uart_model.h"

namespace vxboard {

class IrRemoteModel {
public:
    static constexpr int kHoldGpio = 116;

    explicit IrRemoteModel(GpioModel& gpio, const char* uart_path = "/dev/ttyS3",
                           const char* input_path = "/dev/input/event0");
    IrRemoteModel(const IrRemoteModel&) = delete;
    IrRemoteModel& operator=(const IrRemoteModel&) = delete;

    // ---- test face ----
    static std::vector<uint8_t> frame(uint8_t button);
    // A button goes down: its frame is in the UART and the hold line is high
    // when this returns, so the next scan sees both.
    bool press(uint8_t button);
    // The button comes up: the hold line falls.
    void release();
    // Any bytes the receiver might send (partial, broken or back-to-back frames).
    bool send(const std::vector<uint8_t>& bytes) { return uart_.send(bytes); }
    // The hold line alone, as noise or a frame lost on the way would leave it.
    void set_hold(bool high);
    // A key event of the input-device path (type 1; value 1 press, 2 repeat, 0 release).
    void input_key(uint16_t button, int32_t value) { input_.push_event(1, button, value); }
    UartModel& uart() { return uart_; }
    InputDeviceModel& input() { return input_; }

private:
    GpioModel& gpio_;
    UartModel uart_;
    InputDeviceModel input_;
};

}  // namespace vxboard

#endif
