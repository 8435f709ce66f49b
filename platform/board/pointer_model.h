// Pointer devices on the USB host port: a mouse, the two touch frames, the
// pen tablets, or a device nobody knows. The board's "/dev/input/mice"
// (always there; the bytes of every pointer merged into 3-byte packets), the
// device's "/dev/input/mouseN" nodes and event node, its entries in
// "/proc/bus/input/devices", and the shell pipelines that read that list
// ("cat FILE | grep -nr PAT [| awk '{print $3}']").
//
// As a board does it: the event node may come some time after the mouse
// node (the device manager makes it later); "mice" hands out what is queued,
// several packets in one read (a burst) or, with chunk(), parts of a packet.
#ifndef VXBOARD_POINTER_MODEL_H
#define VXBOARD_POINTER_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_model.h"

namespace vxboard {

class PointerModel {
public:
    enum Kind { Mouse, TouchKtc, TouchBoard, Zna1, Zna2, Znb, Unknown };

    PointerModel();
    ~PointerModel();
    PointerModel(const PointerModel&) = delete;
    PointerModel& operator=(const PointerModel&) = delete;

    // ---- test face ----
    // Plugs a device: its entries and mouse nodes at once, its event node once
    // event_lag_ns has passed on the board clock.
    void plug(Kind kind, int64_t event_lag_ns = 0);
    void unplug();
    bool event_node_ready();  // the event node is there (makes a due one appear)
    // "mice": a packet as mousedev makes it (bit 3 of the first byte set; Y up).
    void mice(uint8_t buttons, int8_t dx, int8_t dy);
    void mice_bytes(const std::vector<uint8_t>& bytes);
    size_t mice_pending() const;
    void chunk(size_t max_bytes);  // reads of "mice" return at most this many bytes (0: as asked)
    // The event node (touch frame or tablet); null until it is there.
    InputDeviceModel* events();
    // A touch frame's record, a tablet's data or shortcut report.
    void touch(uint16_t type, uint16_t code, int32_t value);
    void pen(uint8_t pen_event, uint16_t x, uint16_t y);
    void shortcut(uint8_t command);
    // Faults.
    void fail_lookups(int n);  // the next n device-list pipelines print nothing

private:
    struct State;
    std::shared_ptr<State> st_;
    int handler_;
};

}  // namespace vxboard

#endif
