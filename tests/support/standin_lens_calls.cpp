// The lens library's commands and notices the mode control calls, for test
// programs that load no lens library: the lens answers at once and is idle.
// Weak, so a program that brings its own (to log or steer them) takes those.
#include "lens_cmd.h"
#include "vx_type.h"

#define VX_STANDIN __attribute__((weak))

extern "C" {
VX_STANDIN VX_INT32 lens_ctrl_menu_items(VX_INT32) { return 0; }
VX_STANDIN VX_INT32 lens_ctrl_rotate_state(VX_INT32) { return 0; }
VX_STANDIN VX_INT32 lens_ctrl_rec_state(VX_INT32) { return 0; }
VX_STANDIN VX_INT32 setZoomStop(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setZoomTeleStd(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setZoomWideStd(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setZoomDirect(VX_UINT16) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setFocusStop(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setAfModeZmTrig(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setAfModeOnePush(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setOnePushAfTrig(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setDzoomOn(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setDzoomOff(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setNdFilter(VX_INT32) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 inqZoomPos(VX_UINT16 *pos) {
    *pos = 0;
    return LENS_RES_COMPLETION;
}
VX_STANDIN VX_INT32 inqLensInfo(VX_UINT32 *info) {
    *info = 0;
    return LENS_RES_COMPLETION;
}
VX_STANDIN VX_INT32 setFocusNearStd(VX_VOID) { return LENS_RES_COMPLETION; }
VX_STANDIN VX_INT32 setFocusFarStd(VX_VOID) { return LENS_RES_COMPLETION; }
}
