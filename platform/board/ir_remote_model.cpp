/*
 * Plays a remote button as a UART frame plus a GPIO level that stays high until release.
 */
#include "ir_remote_model.h"

namespace vxboard {

IrRemoteModel::IrRemoteModel(GpioModel& gpio, const char* uart_path, const char* input_path)
    : gpio_(gpio), uart_(uart_path), input_(input_path, "ir-receiver") {
    gpio_.set_input(kHoldGpio, 0);
}

std::vector<uint8_t> IrRemoteModel::frame(uint8_t button) { return {0x80, 0xD6, button}; }

bool IrRemoteModel::press(uint8_t button) {
    bool sent = uart_.send(frame(button));
    // The line goes high even if the frame could not be sent.
    set_hold(true);
    return sent;
}

void IrRemoteModel::release() { set_hold(false); }

void IrRemoteModel::set_hold(bool high) { gpio_.set_input(kHoldGpio, high ? 1 : 0); }

}  // namespace vxboard
