// A pen-tablet accessory on the USB host port: its entry in the sandbox's
// "/proc/bus/input/devices", its event node, and the shell commands that read
// the device list ("/bin/sed -n '/RE/p' FILE", "/bin/sed -n Np FILE",
// "/bin/grep -n PAT FILE | sed -e 's/:.*//g'") plus "free". Tests can make
// the node's reads (through input()) and "free" fail.
#ifndef VXBOARD_TABLET_MODEL_H
#define VXBOARD_TABLET_MODEL_H

#include <cstdint>
#include <memory>
#include <string>

#include "input_model.h"

namespace vxboard {

class TabletModel {
public:
    static constexpr const char* kUsbPath = "/devices/platform/soc/5200000.ohci1-controller/usb2/2-1";
    static constexpr const char* kUsbId = "3A1C:0A01";

    explicit TabletModel(int event_number = 3);
    ~TabletModel();
    TabletModel(const TabletModel&) = delete;
    TabletModel& operator=(const TabletModel&) = delete;

    // ---- test face ----
    // product: "ZNA-1", "ZNA-2" or "ZNB" (its name in the device list).
    void plug(const std::string& product);
    void unplug();  // the node goes (reads fail, poll hangs up) and the entry leaves the list
    InputDeviceModel* input() { return input_.get(); }  // null while unplugged
    // Reports: 16 bytes, pen event at 8, report id at 9, X at 10-11 and Y at 14-15 (big-endian).
    void pen(uint8_t pen_event, uint16_t x, uint16_t y);  // a data report
    void shortcut(uint8_t command);                       // a shortcut report
    void status(uint8_t pen_event, uint8_t byte11 = 0);   // a status report
    void raw(const uint8_t (&rec)[16]);
    // The uevent the kernel sends for the accessory's event node ("add" or "remove").
    std::string uevent(const std::string& action) const;
    void set_devices(const std::string& text);  // replaces the whole device list
    // Faults.
    void fail_frees(int n);  // the next n "free" commands exit 1 (0 ends it)

private:
    struct State;
    void publish();
    int event_number_;
    std::string product_;
    std::unique_ptr<InputDeviceModel> input_;
    std::shared_ptr<State> st_;
    int handler_;
};

}  // namespace vxboard

#endif
