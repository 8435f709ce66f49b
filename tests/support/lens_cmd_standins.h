// Recording stand-ins for the lens library's calls the front-end's commands
// make (the rest come from the weak stand-ins of the support library). Include
// from one source of a program only. Each call is logged as a line such as
// "nd 2" and answers with vxtest::lens_result.
#ifndef VX_TEST_LENS_CMD_STANDINS_H
#define VX_TEST_LENS_CMD_STANDINS_H

#include <mutex>
#include <string>
#include <vector>

#include "lens_cmd.h"
#include "vx_peer_calls.h"

namespace vxtest {

inline std::mutex lens_mu;
inline std::vector<std::string> lens_log;
inline int lens_result = LENS_RES_COMPLETION;

inline int lens_call(const std::string& call) {
    std::lock_guard<std::mutex> lk(lens_mu);
    lens_log.push_back(call);
    return lens_result;
}

// The calls since the last look.
inline std::vector<std::string> lens_calls() {
    std::lock_guard<std::mutex> lk(lens_mu);
    std::vector<std::string> c;
    c.swap(lens_log);
    return c;
}

}  // namespace vxtest

extern "C" {
VX_INT32 set_vsync_freq(VX_INT32 r) { return vxtest::lens_call("vsync " + std::to_string(r)); }
// A state setter, not a command: it answers with its argument, as the library's does.
VX_INT32 lens_ctrl_menu_items(VX_INT32 v) { return vxtest::lens_call("menu_items " + std::to_string(v)), v; }
VX_INT32 lens_ctrl_menu_state(VX_INT32 v) { return vxtest::lens_call("menu_state " + std::to_string(v)); }
VX_INT32 setNdFilter(VX_INT32 v) { return vxtest::lens_call("nd " + std::to_string(v)); }
VX_INT32 setAfModeOnePush(VX_VOID) { return vxtest::lens_call("af onepush"); }
VX_INT32 setAfModeZmTrig(VX_VOID) { return vxtest::lens_call("af zmtrig"); }
VX_INT32 setDzoomOn(VX_VOID) { return vxtest::lens_call("dzoom on"); }
VX_INT32 setDzoomOff(VX_VOID) { return vxtest::lens_call("dzoom off"); }
VX_INT32 setOnePushAfTrig(VX_VOID) { return vxtest::lens_call("af trig"); }
VX_INT32 setZoomDirect(VX_UINT16 p) { return vxtest::lens_call("zoom " + std::to_string(p)); }
VX_INT32 setFocusDirect(VX_UINT16 p) { return vxtest::lens_call("focus " + std::to_string(p)); }
VX_INT32 inqFocusPos(VX_UINT16* pos) { return *pos = 0, LENS_RES_COMPLETION; }
VX_INT32 lens_ctrl_usb_state(VX_INT32) { return 0; }
VX_INT32 set_disable_lens_command(VX_INT32) { return 0; }
VX_INT32 get_lens_init_status(VX_VOID) { return 1; }
}

#endif
