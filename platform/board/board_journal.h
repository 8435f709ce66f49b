// What the camera did to the outside world, in order: the power switches
// (GPIOs 117, 261, 262, 232), the status LEDs (225, 104, 105, 35, 114) and the
// LED mode lines (267, 269, 272) as the firmware sets them, and every shell
// line it runs. Also the board's own "reboot" and "dd" (nothing reaches the
// PC's shell: the reboot is only counted, dd copies board files); copies can
// be made to fail.
#ifndef VXBOARD_BOARD_JOURNAL_H
#define VXBOARD_BOARD_JOURNAL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpio_model.h"

namespace vxboard {

class BoardJournal {
public:
    static const std::vector<int>& default_lines();

    explicit BoardJournal(GpioModel& gpio, std::vector<int> lines = default_lines());
    ~BoardJournal();
    BoardJournal(const BoardJournal&) = delete;
    BoardJournal& operator=(const BoardJournal&) = delete;

    struct Entry {
        int64_t ms;        // board clock (monotonic) when it was seen
        std::string what;  // "gpio 117=1" or "sh <command line>"
    };
    // ---- test face ----
    std::vector<Entry> entries();
    std::vector<std::string> lines();  // just the texts
    void clear();
    int reboots() const;
    // Faults.
    void fail_copies(int n);  // the next n dd commands exit 1 and write nothing

private:
    struct State;
    GpioModel& gpio_;
    std::shared_ptr<State> st_;
    int shell_id_ = 0;
};

}  // namespace vxboard

#endif
