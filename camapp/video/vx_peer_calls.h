// Calls the USB camera path and the GUI link make into the mode-control
// operations, the GUI link and the lens library. Each is defined with its own
// module (the lens library's in the library the program loads); the display
// output's calls are declared in vx_sdk_vo.h, the picture mode's in
// vx_pic_mode.h.
#ifndef VX_PEER_CALLS_H
#define VX_PEER_CALLS_H

#include "vx_sdk_config.h"
#include "vx_type.h"

// Mode control.
VX_VOID SetChangeHdmi(VX_VOID);
VX_VOID Vx_Miracast_Stop(VX_VOID);
VX_VOID vx_record_stop(VX_VOID);

// GUI link and on-screen menu.
VX_INT32 VX_Send_SET_MESSAGE(VX_INT32 s32Code);
VX_INT32 Vx_Set_Cmera_Mode(VX_VOID);
VX_INT32 Vx_Range_Close(VX_VOID);

// Still capture: in recording mode it writes only the newest video's thumbnail.
VX_INT32 Vx_Storage_TakePhoto(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Path);

// The lens library, which exports them with C linkage.
extern "C" {
VX_INT32 set_vsync_freq(VX_INT32 rate);
VX_INT32 lens_ctrl_usb_state(VX_INT32 value);
VX_INT32 set_disable_lens_command(VX_INT32 value);
VX_INT32 lens_ctrl_menu_state(VX_INT32 value);
VX_INT32 lens_ctrl_menu_items(VX_INT32 value);
VX_INT32 get_lens_init_status(VX_VOID);  // 1 once the lens has finished starting
// Start-up and stop of the lens library, the lens module's MCU text.
VX_INT32 kv_lens_init(VX_VOID);
VX_INT32 kv_lens_exit(VX_VOID);
VX_INT32 getMCU_data(VX_UINT8 *buffer);
VX_INT32 setMCU_data(VX_UINT8 *buffer);
// The AF plug-in's version text.
const char *VX_Get_AFLibVersion(void);
// The AF plug-in's control (command 1: the five windows' focus values).
VX_INT32 VX_AfCtrl(VX_INT32 s32Handle, VX_UINT32 u32Cmd, VX_VOID *pValue);
}

#endif
