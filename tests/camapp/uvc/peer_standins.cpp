#include "peer_standins.h"

#include <atomic>
#include <mutex>

#include "lens_cmd.h"
#include "vx_peer_calls.h"

namespace peer {
namespace {

std::mutex mu;
std::vector<std::string> log;

VX_INT32 add(const std::string& line) {
    std::lock_guard<std::mutex> lk(mu);
    log.push_back(line);
    return 0;
}

}  // namespace

std::vector<std::string> calls() {
    std::lock_guard<std::mutex> lk(mu);
    return log;
}

std::vector<std::string> calls_of(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& c : calls())
        if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
}

void clear() {
    std::lock_guard<std::mutex> lk(mu);
    log.clear();
}

}  // namespace peer

using peer::add;

VX_VOID SetChangeHdmi(VX_VOID) { add("SetChangeHdmi"); }
VX_VOID Vx_Miracast_Stop(VX_VOID) { add("Vx_Miracast_Stop"); }
// Weak: a program that links the mode control takes its own.
__attribute__((weak)) VX_VOID vx_record_stop(VX_VOID) { add("vx_record_stop"); }
VX_INT32 VX_Send_SET_MESSAGE(VX_INT32 code) { return add("VX_Send_SET_MESSAGE " + std::to_string(code)); }
VX_INT32 Vx_Set_Cmera_Mode(VX_VOID) { return add("Vx_Set_Cmera_Mode"); }
// Weak: a program that runs the on-screen menu itself links the menu's own.
__attribute__((weak)) VX_INT32 Vx_Range_Close(VX_VOID) { return add("Vx_Range_Close"); }
VX_INT32 set_vsync_freq(VX_INT32 rate) { return add("set_vsync_freq " + std::to_string(rate)); }
VX_INT32 lens_ctrl_usb_state(VX_INT32 value) { return add("lens_ctrl_usb_state " + std::to_string(value)); }
VX_INT32 set_disable_lens_command(VX_INT32 value) { return add("set_disable_lens_command " + std::to_string(value)); }

// The lens library's direct moves and inquiries the image controls use: the
// lens arrives at once.
namespace {
std::atomic<VX_UINT16> s_zoom{0}, s_focus{0};
}  // namespace
VX_INT32 setZoomDirect(VX_UINT16 position) {
    add("setZoomDirect " + std::to_string(position));
    s_zoom = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setFocusDirect(VX_UINT16 position) {
    add("setFocusDirect " + std::to_string(position));
    s_focus = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setOnePushAfTrig(VX_VOID) {
    add("setOnePushAfTrig");
    return LENS_RES_COMPLETION;
}
VX_INT32 inqZoomPos(VX_UINT16* pos) {
    *pos = s_zoom;
    return LENS_RES_COMPLETION;
}
VX_INT32 inqFocusPos(VX_UINT16* pos) {
    *pos = s_focus;
    return LENS_RES_COMPLETION;
}
