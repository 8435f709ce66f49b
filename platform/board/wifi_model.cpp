#include "wifi_model.h"

#include "sim.h"

namespace vxsim {

namespace {
const char kScript[] = "cd /mnt/app_data && ./set_wifi";
const char kIfconfig[] = "ifconfig wlan0";
const char kKillScript[] = "kill $(set_wifi)";
const char kAddress[] = "/sys/class/net/wlan0/address";
const char kCountryFile[] = "/etc/firmware/config.txt";
const char kCountryWrite[] = "echo -e \"ccode=MY\nregrev=3\" > /etc/firmware/config.txt";
const char kCountryRemove[] = "rm /etc/firmware/config.txt -rf";
}  // namespace

WifiModel::WifiModel(int polls_until_up, std::string mac)
    : polls_until_up_(polls_until_up), mac_(std::move(mac)) {
    handler_ = shell_add([this](const std::string& cmd, ShellResult& r) {
        return handle(cmd, r.exit_code, r.out);
    });
}

WifiModel::~WifiModel() { shell_remove(handler_); }

int WifiModel::script_runs() const {
    std::lock_guard<std::mutex> lk(mu_);
    return script_runs_;
}

int WifiModel::polls() const {
    std::lock_guard<std::mutex> lk(mu_);
    return polls_;
}

std::string WifiModel::ifconfig_text(bool up) const {
    return "wlan0     Link encap:Ethernet  HWaddr " + mac_ + "  \n" +
           (up ? "          UP BROADCAST RUNNING MULTICAST  MTU:1500  Metric:1\n"
               : "          BROADCAST MULTICAST  MTU:1500  Metric:1\n") +
           "          RX packets:0 errors:0 dropped:0 overruns:0 frame:0\n"
           "          TX packets:0 errors:0 dropped:0 overruns:0 carrier:0\n";
}

bool WifiModel::handle(const std::string& cmd, int& code, std::string& out) {
    code = 0;
    if (cmd == kScript) {
        // The driver is loaded: the interface exists, not yet running.
        write_file(kAddress, mac_ + "\n");
        std::lock_guard<std::mutex> lk(mu_);
        ++script_runs_;
        polls_since_script_ = 0;
        return true;
    }
    if (cmd == kIfconfig) {
        std::lock_guard<std::mutex> lk(mu_);
        ++polls_;
        if (script_runs_ == 0) {
            code = 1;  // no such device; the message goes to standard error
            return true;
        }
        ++polls_since_script_;
        out = ifconfig_text(polls_until_up_ >= 0 && polls_since_script_ > polls_until_up_);
        return true;
    }
    if (cmd == kKillScript) return true;
    if (cmd == kCountryWrite) {
        if (!write_file(kCountryFile, "ccode=MY\nregrev=3\n")) code = 1;
        notify_file_written(kCountryFile);
        return true;
    }
    if (cmd == kCountryRemove) {
        shell_run(std::string("rm -rf ") + kCountryFile);
        return true;
    }
    return false;
}

}  // namespace vxsim
