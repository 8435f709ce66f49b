/*
 * Shows a monitor's hot-plug state as files: plugging writes the state and the EDID, unplugging
 * rewrites the state and removes the EDID, and a wired splitter port is told in both cases.
 */
#include "monitor_model.h"

#include <filesystem>
#include <string>

#include "sim.h"

namespace vxboard {

MonitorModel::MonitorModel(Edid kind) : edid_(edid_bytes(kind)) { publish(); }

void MonitorModel::wire(std::shared_ptr<HdmiSplitterModel> splitter, int port) {
    std::lock_guard<std::mutex> lk(mu_);
    splitter_ = std::move(splitter);
    port_ = port;
    // A port wired after plugging learns the present state at once.
    if (splitter_) splitter_->set_tx_plugged(port_, plugged_);
}

// plug and unplug call this with mu_ held, so it must not lock it again.
void MonitorModel::publish() {
    vxsim::write_file(kStatePath, plugged_ ? "HDMI=1\n" : "HDMI=0\n");
    if (plugged_) {
        vxsim::write_file(kEdidPath, std::string(edid_.begin(), edid_.end()));
    } else {
        // With the error code form, a file that is already absent does not throw.
        std::error_code ec;
        std::filesystem::remove(vxsim::host_path(kEdidPath), ec);
    }
    if (splitter_) splitter_->set_tx_plugged(port_, plugged_);
}

void MonitorModel::plug() {
    std::lock_guard<std::mutex> lk(mu_);
    plugged_ = true;
    publish();
}

void MonitorModel::unplug() {
    std::lock_guard<std::mutex> lk(mu_);
    plugged_ = false;
    publish();
}

bool MonitorModel::plugged() const {
    std::lock_guard<std::mutex> lk(mu_);
    return plugged_;
}

std::vector<uint8_t> MonitorModel::edid() const {
    std::lock_guard<std::mutex> lk(mu_);
    return edid_;
}

void MonitorModel::set_edid(Edid kind) { set_edid_bytes(edid_bytes(kind)); }

void MonitorModel::set_edid_bytes(const std::vector<uint8_t>& edid) {
    std::lock_guard<std::mutex> lk(mu_);
    edid_ = edid;
}

}  // namespace vxboard
