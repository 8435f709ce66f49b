// The USB video gadget's two operation tables (the camera object that the
// start and stop functions call, and the UVC object that owns the video
// node), the registration of the image-control and stream callback tables,
// and the gadget threads "uvc_thread" (events) and "uvc_thread->send".
#ifndef VX_UVC_CAMERA_H
#define VX_UVC_CAMERA_H

#include <atomic>

#include "vx_2a_param.h"
#include "vx_type.h"
#include "vx_uvc_stream.h"

typedef struct {
    VX_INT32 (*init)(VX_VOID);
    VX_INT32 (*open)(VX_VOID);
    VX_INT32 (*close)(VX_VOID);
    // Camera: the argument names the u8 run flag to copy; UVC: the int flag to watch.
    VX_INT32 (*run)(VX_VOID *pArg);
} VX_UVC_OPS_S;

extern VX_UVC_OPS_S stVxCamera;
extern VX_UVC_OPS_S stVxUvc;
extern std::atomic<VX_INT32> g_stUVCEnable;

VX_STREAM_FUNC_S *VX_RegsiterVexorVedio(VX_STREAM_FUNC_S *pstStream);
VX_STREAM_FUNC_S *get_vxstream(VX_VOID);
VX_VOID *release_histream(VX_VOID *p);
// Hands the table to the USB video control requests, which plugs them into the gadget.
const VX_2A_FUNC_S *VX_Regsiter2AParam(const VX_2A_FUNC_S *pst2A);
const VX_2A_FUNC_S *get_vx2aparam(VX_VOID);
VX_UVC_OPS_S *get_vxcamera(VX_VOID);
VX_VOID *release_vxcamera(VX_VOID *p);
VX_UVC_OPS_S *get_vxuvc(VX_VOID);
VX_VOID *release_vxuvc(VX_VOID *p);
// Stops and joins the gadget threads; nothing to do when none runs.
VX_VOID VX_Close_UvcThread(VX_VOID);

#endif
