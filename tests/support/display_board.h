// The board of the display path, in a sandbox on the virtual clock: GPIO, the
// I2C bus with the output converter on it, the display debug node and the
// monitor on the HDMI output. For the tests and the fuzz harness that drive
// the firmware's display code against it.
#ifndef VX_TEST_DISPLAY_BOARD_H
#define VX_TEST_DISPLAY_BOARD_H

#include <memory>

#include "display_debug_model.h"
#include "gpio_model.h"
#include "hdmi_converter_model.h"
#include "i2c_bus_model.h"
#include "monitor_model.h"
#include "sim.h"

namespace vxtest {

struct DisplayBoard {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::GpioModel gpio;
    vxboard::I2cBusModel bus;
    std::shared_ptr<vxboard::HdmiConverterModel> conv = std::make_shared<vxboard::HdmiConverterModel>();
    vxboard::DisplayDebugModel dbg;
    vxboard::MonitorModel monitor;

    DisplayBoard() { bus.attach(conv); }
};

}  // namespace vxtest

#endif
