// A serial port of the board ("/dev/ttyS3", the infrared receiver's UART) as a
// real pseudo-terminal: the firmware gets the terminal side, so its termios
// set-up is real; tests write what the receiver sends to the other side.
// Without a pseudo-terminal (none left on the host) opens fail with the
// reason the host gave.
#ifndef VXBOARD_UART_MODEL_H
#define VXBOARD_UART_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim.h"

namespace vxboard {

class UartModel {
public:
    explicit UartModel(const char* path = "/dev/ttyS3");
    ~UartModel();
    UartModel(const UartModel&) = delete;
    UartModel& operator=(const UartModel&) = delete;

    // ---- test face ----
    // What the receiver sends to the board; once the port is raw, the bytes
    // are readable on the board's side when this returns.
    bool send(const std::vector<uint8_t>& bytes);
    std::string received();  // what the board wrote so far
    // Faults.
    void fail_open(int err);  // opens fail with err; 0 ends it

private:
    class Dev;
    std::string path_;
    std::shared_ptr<Dev> dev_;
};

}  // namespace vxboard

#endif
