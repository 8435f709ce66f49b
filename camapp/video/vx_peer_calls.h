// Calls the USB camera path makes into the display output, the mode-control
// operations, the GUI link and the lens library. Each is defined with its own
// module (the lens library's in the library the program loads).
#ifndef VX_PEER_CALLS_H
#define VX_PEER_CALLS_H

#include "vx_sdk_config.h"
#include "vx_type.h"

// Display output and HDMI-input pass-through.
VX_INT32 Sdk_Video_StartVo(VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Sdk_Video_StopVo(VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Vx_COMM_VIDEO_SetFreeze(VX_INT32 bOn, VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 s32Flip, VX_INT32 s32Mirror);
VX_INT32 Vx_COMM_VIDEO_GetVideoMirrorAndFlip(VX_INT32 *ps32Flip, VX_INT32 *ps32Mirror);
VX_INT32 Sdk_Video_Stop_HdmiInPut(VX_SDK_CONTEXT_S *pstContext);

// Mode control.
VX_VOID SetChangeHdmi(VX_VOID);
VX_VOID Vx_Miracast_Stop(VX_VOID);
VX_VOID vx_record_stop(VX_VOID);

// GUI link and on-screen menu.
VX_INT32 VX_Send_SET_MESSAGE(VX_INT32 s32Code);
VX_INT32 Vx_Set_Cmera_Mode(VX_VOID);
VX_INT32 Vx_Range_Close(VX_VOID);
VX_INT32 Vx_Set_PicMode(VX_VOID);

// The lens library.
VX_INT32 set_vsync_freq(VX_INT32 rate);
VX_INT32 lens_ctrl_usb_state(VX_INT32 value);
VX_INT32 set_disable_lens_command(VX_INT32 value);

#endif
