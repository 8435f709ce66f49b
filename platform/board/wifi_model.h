// The board's Wi-Fi: the start script "./set_wifi" (run from /mnt/app_data)
// loads the driver, which shows the interface's address under
// /sys/class/net/wlan0; the interface reports RUNNING after a few
// "ifconfig wlan0" polls. Also carries out the Wi-Fi country file commands.
// Every command reaches the shell log as usual.
#ifndef VX_WIFI_MODEL_H
#define VX_WIFI_MODEL_H

#include <mutex>
#include <string>

namespace vxsim {

class WifiModel {
public:
    // polls_until_up: "ifconfig wlan0" polls after the script that still show
    // the interface not running (-1: it never comes up).
    explicit WifiModel(int polls_until_up = 3, std::string mac = "3c:33:00:12:ab:cd");
    ~WifiModel();
    WifiModel(const WifiModel&) = delete;
    WifiModel& operator=(const WifiModel&) = delete;

    const std::string& mac() const { return mac_; }
    int script_runs() const;
    int polls() const;  // "ifconfig wlan0" calls so far

private:
    bool handle(const std::string& cmd, int& code, std::string& out);
    std::string ifconfig_text(bool running) const;

    const int polls_until_up_;
    const std::string mac_;
    mutable std::mutex mu_;
    int handler_ = 0;
    int script_runs_ = 0;
    int polls_ = 0;
    int polls_since_script_ = 0;
};

}  // namespace vxsim

#endif
