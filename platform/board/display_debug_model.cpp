/*
 * Plays the shell side of a debugfs command tree. The constructor registers run() as a shell
 * handler and the destructor removes it; run() matches the mount and umount lines, then hands the
 * part after "&&" of a dispdbg line to dispdbg(). That method stages values in members and turns
 * them into a recorded switch when start is written. The mutex is taken in run() and in each
 * accessor, so dispdbg() relies on its caller holding it.
 */
#include "display_debug_model.h"

#include <sstream>

#include "shell_text.h"

namespace vxboard {

namespace {
const char kMount[] = "mount -t debugfs none /sys/kernel/debug";
const char kUmount[] = "umount /sys/kernel/debug";
const char kDir[] = "cd /sys/kernel/debug/dispdbg";

// "cmd >> /dev/null" or "cmd": the command without its discarded output.
std::string without_null(const std::string& cmd) {
    const std::string tail = " >> /dev/null";
    // The strict size comparison leaves a command that is nothing but the tail as it is, so the
    // result is never empty because of the cut.
    if (cmd.size() > tail.size() && cmd.compare(cmd.size() - tail.size(), tail.size(), tail) == 0)
        return cmd.substr(0, cmd.size() - tail.size());
    return cmd;
}
}  // namespace

DisplayDebugModel::DisplayDebugModel() {
    handler_ = vxsim::shell_add([this](const std::string& cmd, vxsim::ShellResult& r) { return run(cmd, r); });
}

DisplayDebugModel::~DisplayDebugModel() { vxsim::shell_remove(handler_); }

bool DisplayDebugModel::run(const std::string& cmd, vxsim::ShellResult& r) {
    const std::string c = without_null(cmd);
    std::lock_guard<std::mutex> lk(mu_);
    if (c == kMount) {
        r.exit_code = mounted_ ? 1 : 0;  // already mounted: mount refuses
        mounted_ = true;
        return true;
    }
    if (c == kUmount) {
        r.exit_code = mounted_ ? 0 : 1;
        mounted_ = false;
        return true;
    }
    const std::vector<std::string> parts = shell_split(cmd, "&&");
    // Returning false here leaves r untouched, unlike the branches that recognise a command and
    // set its exit code.
    if (parts.size() != 2 || parts[0] != kDir) return false;
    // The mount check comes before the fault counter, so a line sent while unmounted does not use
    // up one of the failures set by fail_commands().
    if (!mounted_) {
        r.exit_code = 2;  // no such directory
        return true;
    }
    if (fail_ > 0) {
        --fail_;
        r.exit_code = 1;
        return true;
    }
    r.exit_code = dispdbg(parts[1]) ? 0 : 1;
    return true;
}

// "echo V > entry;..." in order; "echo 1 > start" acts on what is staged.
bool DisplayDebugModel::dispdbg(const std::string& cmds) {
    std::stringstream ss(cmds);
    std::string one;
    // Pieces take effect one by one: if a later piece is refused, what earlier ones staged or
    // switched stays. Staged values also outlive the call, so a lone "echo 1 > start" repeats the
    // last switch.
    while (std::getline(ss, one, ';')) {
        const std::vector<std::string> w = vxsim::shell_words(one);
        if (w.size() < 4 || w[0] != "echo" || w[w.size() - 2] != ">") return false;
        std::string value = w[1];
        // Joins the words between echo and ">" again: "echo 4 10 > param" has five words, and i =
        // 2 adds "10" to give "4 10".
        for (size_t i = 2; i + 2 < w.size(); ++i) value += " " + w[i];
        const std::string& entry = w.back();
        if (entry == "name") {
            name_ = value;
        } else if (entry == "command") {
            command_ = value;
        } else if (entry == "param") {
            param_ = value;
        } else if (entry == "start") {
            if (value != "1" || name_ != "disp0" || command_ != "switch") return false;
            Switch s{};
            std::istringstream ps(param_);
            if (!(ps >> s.type >> s.mode)) return false;
            switches_.push_back(s);
            on_ = s.type != 0;
            // A switch with type 0 reports mode 0 even if param named another one; switches_ keeps
            // the pair as it was given.
            mode_ = on_ ? s.mode : 0;
        } else {
            return false;
        }
    }
    return true;
}

bool DisplayDebugModel::mounted() const {
    std::lock_guard<std::mutex> lk(mu_);
    return mounted_;
}

bool DisplayDebugModel::on() const {
    std::lock_guard<std::mutex> lk(mu_);
    return on_;
}

int DisplayDebugModel::mode() const {
    std::lock_guard<std::mutex> lk(mu_);
    return mode_;
}

std::vector<DisplayDebugModel::Switch> DisplayDebugModel::switches() const {
    std::lock_guard<std::mutex> lk(mu_);
    return switches_;
}

void DisplayDebugModel::fail_commands(int count) {
    std::lock_guard<std::mutex> lk(mu_);
    fail_ = count;
}

}  // namespace vxboard
