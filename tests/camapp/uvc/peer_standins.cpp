#include "peer_standins.h"

#include <mutex>

#include "vx_peer_calls.h"
#include "vx_system_state.h"

namespace peer {
namespace {

std::mutex mu;
std::vector<std::string> log;
int s_flip = 0, s_mirror = 0;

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
    s_flip = s_mirror = 0;
}

void set_mirror_flip(int flip, int mirror) {
    std::lock_guard<std::mutex> lk(mu);
    s_flip = flip;
    s_mirror = mirror;
}

}  // namespace peer

using peer::add;

VX_INT32 Sdk_Video_StartVo(VX_SDK_CONTEXT_S*) { return add("Sdk_Video_StartVo"); }
VX_INT32 Sdk_Video_StopVo(VX_SDK_CONTEXT_S*) { return add("Sdk_Video_StopVo"); }
VX_INT32 Vx_COMM_VIDEO_SetFreeze(VX_INT32 bOn, VX_SDK_CONTEXT_S*) {
    return add("Vx_COMM_VIDEO_SetFreeze " + std::to_string(bOn));
}
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 flip, VX_INT32 mirror) {
    return add("Vx_COMM_VIDEO_SetVideoMirrorAndFlip " + std::to_string(flip) + " " + std::to_string(mirror));
}
VX_INT32 Vx_COMM_VIDEO_GetVideoMirrorAndFlip(VX_INT32* flip, VX_INT32* mirror) {
    {
        std::lock_guard<std::mutex> lk(peer::mu);
        *flip = peer::s_flip;
        *mirror = peer::s_mirror;
    }
    return add("Vx_COMM_VIDEO_GetVideoMirrorAndFlip");
}
VX_INT32 Sdk_Video_Stop_HdmiInPut(VX_SDK_CONTEXT_S*) {
    g_stSystemState.bHdmiInStart = 0;
    return add("Sdk_Video_Stop_HdmiInPut");
}
VX_VOID SetChangeHdmi(VX_VOID) { add("SetChangeHdmi"); }
VX_VOID Vx_Miracast_Stop(VX_VOID) { add("Vx_Miracast_Stop"); }
VX_VOID vx_record_stop(VX_VOID) { add("vx_record_stop"); }
VX_INT32 VX_Send_SET_MESSAGE(VX_INT32 code) { return add("VX_Send_SET_MESSAGE " + std::to_string(code)); }
VX_INT32 Vx_Set_Cmera_Mode(VX_VOID) { return add("Vx_Set_Cmera_Mode"); }
VX_INT32 Vx_Range_Close(VX_VOID) { return add("Vx_Range_Close"); }
VX_INT32 Vx_Set_PicMode(VX_VOID) { return add("Vx_Set_PicMode"); }
VX_INT32 set_vsync_freq(VX_INT32 rate) { return add("set_vsync_freq " + std::to_string(rate)); }
VX_INT32 lens_ctrl_usb_state(VX_INT32 value) { return add("lens_ctrl_usb_state " + std::to_string(value)); }
VX_INT32 set_disable_lens_command(VX_INT32 value) { return add("set_disable_lens_command " + std::to_string(value)); }
