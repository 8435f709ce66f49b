// The display driver's debugfs command interface as the board's shell reaches
// it: "mount -t debugfs none /sys/kernel/debug >> /dev/null", the matching
// umount, and "cd /sys/kernel/debug/dispdbg && echo ... > name;..." lines
// whose "echo 1 > start" carries out the staged name, command and param. Of
// these the display's mode switch ("disp0", "switch", "<type> <mode>") is
// modelled: type 4 with a mode switches the output on, "0 0" off.
#ifndef VXBOARD_DISPLAY_DEBUG_MODEL_H
#define VXBOARD_DISPLAY_DEBUG_MODEL_H

#include <mutex>
#include <string>
#include <vector>

#include "sim.h"

namespace vxboard {

class DisplayDebugModel {
public:
    struct Switch {
        int type;  // 4 HDMI, 0 off
        int mode;
        bool operator==(const Switch& o) const { return type == o.type && mode == o.mode; }
    };

    DisplayDebugModel();
    ~DisplayDebugModel();
    DisplayDebugModel(const DisplayDebugModel&) = delete;
    DisplayDebugModel& operator=(const DisplayDebugModel&) = delete;

    // ---- test face ----
    bool mounted() const;
    bool on() const;
    int mode() const;  // the mode of the last switch on; 0 while off
    std::vector<Switch> switches() const;
    // The next count dispdbg command lines fail (exit status 1) and switch nothing.
    void fail_commands(int count);

private:
    bool run(const std::string& cmd, vxsim::ShellResult& r);
    bool dispdbg(const std::string& cmds);

    mutable std::mutex mu_;
    int handler_;
    bool mounted_ = false;
    bool on_ = false;
    int mode_ = 0;
    int fail_ = 0;
    std::string name_, command_, param_;
    std::vector<Switch> switches_;
};

}  // namespace vxboard

#endif
