// The monitor on the camera's HDMI output: its EDID under
// "/sys/class/hdmi/hdmi/attr/edid" and the hot-plug state "HDMI=1"/"HDMI=0"
// in "/sys/class/switch/hdmi/state", as the SoC's HDMI driver shows them,
// and, when wired to the splitter, that transmitter port's hot-plug bit.
#ifndef VXBOARD_MONITOR_MODEL_H
#define VXBOARD_MONITOR_MODEL_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "edid_table.h"
#include "hdmi_splitter_model.h"

namespace vxboard {

class MonitorModel {
public:
    static constexpr const char* kEdidPath = "/sys/class/hdmi/hdmi/attr/edid";
    static constexpr const char* kStatePath = "/sys/class/switch/hdmi/state";

    // Starts unplugged: the state file reads "HDMI=0" and there is no EDID file.
    explicit MonitorModel(Edid kind = Edid::FhdHdmi);
    MonitorModel(const MonitorModel&) = delete;
    MonitorModel& operator=(const MonitorModel&) = delete;

    // The splitter's transmitter port the monitor's cable goes to.
    void wire(std::shared_ptr<HdmiSplitterModel> splitter, int port = 0);

    // ---- test face ----
    void plug();
    void unplug();
    bool plugged() const;
    void set_edid(Edid kind);  // takes effect at the next plug
    void set_edid_bytes(const std::vector<uint8_t>& edid);
    std::vector<uint8_t> edid() const;

private:
    void publish();
    mutable std::mutex mu_;
    std::vector<uint8_t> edid_;
    bool plugged_ = false;
    std::shared_ptr<HdmiSplitterModel> splitter_;
    int port_ = 0;
};

}  // namespace vxboard

#endif
