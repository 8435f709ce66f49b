// An input event device node ("/dev/input/eventN"): answers its name
// (EVIOCGNAME) and hands out 16-byte records in the order tests queue them.
// Tests can make reads fail or pull the device out (reads fail with ENODEV,
// poll reports a hang-up, as evdev does).
#ifndef VXBOARD_INPUT_MODEL_H
#define VXBOARD_INPUT_MODEL_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sim.h"

namespace vxboard {

// The input event as the board's 32-bit kernel lays it out (x86-64's own is 24 bytes).
struct BoardInputEvent {
    int32_t sec;
    int32_t usec;
    uint16_t type;
    uint16_t code;
    int32_t value;
};
static_assert(sizeof(BoardInputEvent) == 16, "board input event is 16 bytes");

class InputDeviceModel {
public:
    InputDeviceModel(std::string path, std::string name);
    ~InputDeviceModel();  // the node leaves /dev
    InputDeviceModel(const InputDeviceModel&) = delete;
    InputDeviceModel& operator=(const InputDeviceModel&) = delete;

    // ---- test face ----
    const std::string& path() const { return path_; }
    void push_raw(const uint8_t (&rec)[16]);
    // An event stamped with the board's time of day.
    void push_event(uint16_t type, uint16_t code, int32_t value);
    size_t pending() const;
    void unplug();
    // Called before every read and poll of the node, outside its locks: for
    // a driver that makes events on the board clock as they fall due
    // (autorepeat of a held key); true while more may fall due, and the
    // node's pollers then look again instead of waiting for its ring. One at
    // a time; an empty one ends it.
    void set_refill(std::function<bool()> fn);
    // Faults.
    void fail_reads(int n, int err = EIO);  // the next n reads fail with err

private:
    class Dev;
    std::string path_;
    std::shared_ptr<Dev> dev_;
};

// ---- what the USB pointer and pen-tablet models share ----
// The device list the firmware greps and seds.
constexpr const char* kInputDeviceList = "/proc/bus/input/devices";
// The list's head: the board's own devices (the remote's receiver, the keys).
extern const char kBoardInputDevices[];
// A USB device's entry in the list (no "S:" line when sysfs is empty).
std::string usb_input_entry(const std::string& vendor, const std::string& product, const std::string& version,
                            const std::string& name, const std::string& sysfs, int mouse, int event);
// The pen accessory's 16-byte reports on its node (none while dev is null):
// pen event at 8, report id at 9, X at 10-11 and Y at 14-15 (big-endian),
// a shortcut's command at 11.
void push_pen_report(InputDeviceModel* dev, uint8_t pen_event, uint16_t x, uint16_t y);
void push_shortcut_report(InputDeviceModel* dev, uint8_t command);

}  // namespace vxboard

#endif
