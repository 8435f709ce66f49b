// The board's Wi-Fi: the start script "./set_wifi" (run from /mnt/app_data)
// loads the driver, which shows the interface's address under
// /sys/class/net/wlan0; the interface reports RUNNING after a few
// "ifconfig wlan0" polls. Also carries out the Wi-Fi country file commands.
// Every command reaches the shell log as usual. Tests can make the script
// load no driver, the polls fail, or the address read come back empty.
#ifndef VXBOARD_WIFI_MODEL_H
#define VXBOARD_WIFI_MODEL_H

#include <memory>
#include <string>

#include "sim.h"

namespace vxboard {

class WifiModel {
public:
    // polls_until_up: "ifconfig wlan0" polls after the script that still show
    // the interface not running (-1: it never comes up).
    explicit WifiModel(int polls_until_up = 3, std::string mac = "3c:33:00:12:ab:cd");
    ~WifiModel();
    WifiModel(const WifiModel&) = delete;
    WifiModel& operator=(const WifiModel&) = delete;

    // ---- test face ----
    const std::string& mac() const;
    int script_runs() const;  // start script runs, failed ones too
    int polls() const;        // "ifconfig wlan0" calls so far, failed ones too
    // Faults: the next n such commands fail (0 ends it).
    void fail_scripts(int n);        // the script exits 1 and loads no driver
    void fail_polls(int n);          // "ifconfig wlan0" exits 1 and prints nothing
    void fail_address_reads(int n);  // "cat" of the address exits 1 and prints nothing

private:
    struct State;
    std::shared_ptr<State> st_;
    int handler_;
};

}  // namespace vxboard

#endif
