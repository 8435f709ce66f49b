// The lens library's calls, for test programs that load no lens library:
// each call is logged by name and argument, and the lens reports ready when
// told to. Include from one source of a program only.
#ifndef VX_TEST_LENS_STANDIN_H
#define VX_TEST_LENS_STANDIN_H

#include <mutex>
#include <string>
#include <vector>

#include "lens_cmd.h"
#include "vx_peer_calls.h"

namespace vxtest {
// The mutex guards only the call log. ready and zoom are read without it, so a test sets them
// before other threads make lens calls.
struct LensStandin {
    std::mutex mu;
    std::vector<std::string> calls;
    int ready = 1;
    VX_UINT16 zoom = 0;
    // Returns 0 so that a lens function can log and report success in one expression.
    int log(const std::string& call) {
        std::lock_guard<std::mutex> lk(mu);
        calls.push_back(call);
        return 0;
    }
    // Swapping hands over the log and empties it under one lock, so each call shows up in exactly
    // one take(), even while other threads are logging.
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lk(mu);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};
// This object is inline, but the functions below are ordinary definitions, and a second source
// including them would fail to link.
inline LensStandin lens;
}  // namespace vxtest

extern "C" {
// Not logged, so polling for readiness leaves the call log unchanged.
VX_INT32 get_lens_init_status(VX_VOID) { return vxtest::lens.ready; }
// The entry is the name, a space and the decimal argument, such as "set_vsync_freq 50". Tests that
// compare entries depend on this exact form.
VX_INT32 set_vsync_freq(VX_INT32 v) { return vxtest::lens.log("set_vsync_freq " + std::to_string(v)); }
VX_INT32 lens_ctrl_usb_state(VX_INT32 v) { return vxtest::lens.log("lens_ctrl_usb_state " + std::to_string(v)); }
VX_INT32 set_disable_lens_command(VX_INT32 v) {
    return vxtest::lens.log("set_disable_lens_command " + std::to_string(v));
}
VX_INT32 lens_ctrl_menu_state(VX_INT32 v) { return vxtest::lens.log("lens_ctrl_menu_state " + std::to_string(v)); }
VX_INT32 lens_ctrl_menu_items(VX_INT32 v) { return vxtest::lens.log("lens_ctrl_menu_items " + std::to_string(v)); }
VX_INT32 lens_ctrl_rotate_state(VX_INT32 v) { return vxtest::lens.log("lens_ctrl_rotate_state " + std::to_string(v)); }
VX_INT32 lens_ctrl_rec_state(VX_INT32 v) { return vxtest::lens.log("lens_ctrl_rec_state " + std::to_string(v)); }
VX_INT32 setZoomStop(VX_VOID) { return vxtest::lens.log("setZoomStop"); }
// Only logged: the lens does not move. After setZoomDirect(1024), inqZoomPos still answers
// whatever the test put in zoom, 0 by default.
VX_INT32 setZoomDirect(VX_UINT16 p) { return vxtest::lens.log("setZoomDirect " + std::to_string(p)); }
VX_INT32 setFocusStop(VX_VOID) { return vxtest::lens.log("setFocusStop"); }
VX_INT32 setFocusDirect(VX_UINT16 p) { return vxtest::lens.log("setFocusDirect " + std::to_string(p)); }
VX_INT32 setAfModeZmTrig(VX_VOID) { return vxtest::lens.log("setAfModeZmTrig"); }
VX_INT32 setAfModeOnePush(VX_VOID) { return vxtest::lens.log("setAfModeOnePush"); }
VX_INT32 setOnePushAfTrig(VX_VOID) { return vxtest::lens.log("setOnePushAfTrig"); }
VX_INT32 setDzoomOn(VX_VOID) { return vxtest::lens.log("setDzoomOn"); }
VX_INT32 setDzoomOff(VX_VOID) { return vxtest::lens.log("setDzoomOff"); }
VX_INT32 setNdFilter(VX_INT32 v) { return vxtest::lens.log("setNdFilter " + std::to_string(v)); }
VX_INT32 setZoomTeleStd(VX_VOID) { return vxtest::lens.log("setZoomTeleStd"); }
VX_INT32 setZoomWideStd(VX_VOID) { return vxtest::lens.log("setZoomWideStd"); }
VX_INT32 setFocusNearStd(VX_VOID) { return vxtest::lens.log("setFocusNearStd"); }
VX_INT32 setFocusFarStd(VX_VOID) { return vxtest::lens.log("setFocusFarStd"); }
// Inquiries write through the pointer unchecked, so it must be valid, and they leave no log entry.
VX_INT32 inqZoomPos(VX_UINT16* pos) {
    *pos = vxtest::lens.zoom;
    return 0;
}
// The focus position is fixed at 0, whatever setFocusDirect was given.
VX_INT32 inqFocusPos(VX_UINT16* pos) {
    *pos = 0;
    return 0;
}
VX_INT32 inqLensInfo(VX_UINT32* info) {
    *info = 0;
    return 0;
}
}

#endif
