// The board's key driver: "/dev/vx_button" (key map, raw key word, clear) and
// its input device named "vx_button", which sends the key events. Tests can
// make the open or the requests fail.
#ifndef VXBOARD_KEY_MODEL_H
#define VXBOARD_KEY_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_model.h"

namespace vxboard {

class KeyModel {
public:
    static constexpr unsigned long kClear = 0x7832UL;
    static constexpr unsigned long kGetRaw = 0x80047833UL;
    static constexpr unsigned long kSetKeymap = 0x41047834UL;
    static constexpr int kKeymapWords = 65;

    explicit KeyModel(const char* dev_path = "/dev/vx_button", const char* input_path = "/dev/input/event2");
    ~KeyModel();
    KeyModel(const KeyModel&) = delete;
    KeyModel& operator=(const KeyModel&) = delete;

    // ---- test face ----
    std::vector<uint32_t> keymap() const;  // empty until the firmware loads one
    int clears() const;
    std::vector<unsigned long> requests() const;  // in order
    void set_raw(uint32_t raw);
    // Keys held: sets the raw word and, when the loaded map has a code for
    // exactly these bits, sends its press; returns that code or 0.
    int press(uint32_t raw);
    // As press, and while the keys stay held the driver sends autorepeats on
    // the board clock: the first kRepeatDelayMs after the press, then one
    // every kRepeatPeriodMs, each when a read or poll finds it due.
    int hold(uint32_t raw);
    static constexpr int64_t kRepeatDelayMs = 250;
    static constexpr int64_t kRepeatPeriodMs = 33;
    // Board time from the press to the n-th autorepeat (n >= 1).
    static constexpr int64_t repeat_after_ms(int n) { return kRepeatDelayMs + (n - 1) * kRepeatPeriodMs; }
    // Sends the release of the code last pressed and clears the raw word.
    void release();
    InputDeviceModel& input() { return input_; }
    // Faults.
    void fail_open(int err);  // opens fail with err; 0 ends it
    // Requests fail with err (0 ends it); req 0 means every request.
    void fail_ioctl(int err, unsigned long req = 0);

private:
    class Dev;
    std::string path_;
    std::shared_ptr<Dev> dev_;
    InputDeviceModel input_;
};

}  // namespace vxboard

#endif
