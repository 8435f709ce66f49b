/*
 * Plays the Wi-Fi driver and its interface by answering a handful of shell commands. The handler
 * registered with the shell passes each command to State::run, which compares it with fixed texts
 * and leaves the others to the shell. A successful start script writes the address file and
 * restarts the poll count; later "ifconfig wlan0" polls advance that count until the interface
 * shows RUNNING. Counters and faults live in the shared State under its mutex, which the test face
 * also takes.
 */
#include "wifi_model.h"

#include <mutex>

#include "shell_text.h"

namespace vxboard {

namespace {
// Commands are matched as whole strings, so even an extra space in the firmware's text makes the
// handler pass the command on.
const char kScript[] = "cd /mnt/app_data && ./set_wifi";
const char kIfconfig[] = "ifconfig wlan0";
const char kKillScript[] = "kill $(set_wifi)";
const char kAddress[] = "/sys/class/net/wlan0/address";
const char kAddressRead[] = "cat /sys/class/net/wlan0/address";
const char kCountryFile[] = "/etc/firmware/config.txt";
// The "\n" here is a real line break inside the command's quotes, not a backslash and an n.
const char kCountryWrite[] = "echo -e \"ccode=MY\nregrev=3\" > /etc/firmware/config.txt";
const char kCountryRemove[] = "rm /etc/firmware/config.txt -rf";
}  // namespace

struct WifiModel::State {
    State(int up, std::string m) : polls_until_up(up), mac(std::move(m)) {}

    bool run(const std::string& cmd, vxsim::ShellResult& r);

    std::string ifconfig_text(bool up) const {
        return "wlan0     Link encap:Ethernet  HWaddr " + mac + "  \n" +
               (up ? "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n"
                   : "          BROADCAST MULTICAST  MTU:1500  Metric:1\n") +
               "          RX packets:0 errors:0 dropped:0 overruns:0 frame:0\n"
               "          TX packets:0 errors:0 dropped:0 overruns:0 carrier:0\n";
    }

    // This and mac never change after construction, so they are read without the lock.
    const int polls_until_up;
    const std::string mac;
    std::mutex mu;  // guards what follows
    bool loaded = false;
    int script_runs = 0;
    int polls = 0;
    int polls_since_load = 0;
    int script_fails = 0;
    int poll_fails = 0;
    int address_read_fails = 0;
};

// True means the command was answered here with r filled in; false hands it to the shell.
bool WifiModel::State::run(const std::string& cmd, vxsim::ShellResult& r) {
    r.exit_code = 0;
    if (cmd == kScript) {
        std::lock_guard<std::mutex> lk(mu);
        ++script_runs;
        // A failed run leaves the address file, loaded and the poll count alone, so a driver
        // loaded by an earlier run stays loaded.
        if (take_failure(script_fails)) {
            r.exit_code = 1;
            return true;
        }
        // The driver is loaded: the interface exists, not yet running.
        vxsim::write_file(kAddress, mac + "\n");
        loaded = true;
        polls_since_load = 0;
        return true;
    }
    if (cmd == kIfconfig) {
        std::lock_guard<std::mutex> lk(mu);
        // Counted before the checks below. A pending poll fault is tested ahead of loaded, so it
        // is used up even when no driver is there.
        ++polls;
        // Without the driver: no such device (the message goes to standard error).
        if (take_failure(poll_fails) || !loaded) {
            r.exit_code = 1;
            return true;
        }
        ++polls_since_load;
        // With 3, polls one to three after the load show no RUNNING and the fourth (4 > 3) does;
        // with 0 the first one does. A negative value never gets there.
        r.out = ifconfig_text(polls_until_up >= 0 && polls_since_load > polls_until_up);
        return true;
    }
    if (cmd == kAddressRead) {
        std::lock_guard<std::mutex> lk(mu);
        if (!take_failure(address_read_fails)) return false;  // the shell's own cat reads it
        r.exit_code = 1;
        return true;
    }
    // Reported as done without touching the state: the driver stays loaded.
    if (cmd == kKillScript) return true;
    if (cmd == kCountryWrite) {
        if (!vxsim::write_file(kCountryFile, "ccode=MY\nregrev=3\n")) r.exit_code = 1;
        vxsim::notify_file_written(kCountryFile);
        return true;
    }
    if (cmd == kCountryRemove) {
        // Worded differently from kCountryRemove, so this handler would not match it and call
        // itself again.
        vxsim::shell_run(std::string("rm -rf ") + kCountryFile);
        return true;
    }
    return false;
}

WifiModel::WifiModel(int polls_until_up, std::string mac)
    : st_(std::make_shared<State>(polls_until_up, std::move(mac))) {
    // The handler shares the state: a command still running outlives the model's end.
    handler_ = vxsim::shell_add([st = st_](const std::string& cmd, vxsim::ShellResult& r) { return st->run(cmd, r); });
}

// Removes the handler only; the state goes with its last owner, which may be a command still
// running.
WifiModel::~WifiModel() { vxsim::shell_remove(handler_); }

const std::string& WifiModel::mac() const { return st_->mac; }

int WifiModel::script_runs() const {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->script_runs;
}

int WifiModel::polls() const {
    std::lock_guard<std::mutex> lk(st_->mu);
    return st_->polls;
}

// Sets the number of pending faults rather than adding to it, as do the two setters below.
void WifiModel::fail_scripts(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->script_fails = n;
}

void WifiModel::fail_polls(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->poll_fails = n;
}

void WifiModel::fail_address_reads(int n) {
    std::lock_guard<std::mutex> lk(st_->mu);
    st_->address_read_fails = n;
}

}  // namespace vxboard
