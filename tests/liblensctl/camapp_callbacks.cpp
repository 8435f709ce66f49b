// camapp's side of what the lens library resolves from its process, for
// programs that close the focus loop with the real plug-in and media
// platform: the camera is on, and the picture path takes every request.
#include "lens_ctl.h"

extern "C" {

VX_INT32 Vx_Get_SystemStart(VX_CAMERA_PUBLIC_STATUS_S *status) {
    if (status) *status = VX_CAMERA_PUBLIC_STATUS_S{};
    return 0;
}
VX_INT32 Vx_AE_ExpLock(VX_INT32) { return 0; }
VX_INT32 Vx_SetDzoom(VX_INT32) { return 0; }
VX_INT32 Vx_2A_Set_Bright_Level(VX_INT32) { return 0; }
VX_INT32 Vx_2A_Set_3DNR(VX_INT32) { return 0; }

}  // extern "C"
