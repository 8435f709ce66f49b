// The camera program's messages to the front-end, each written whole to the
// pipe MINIGUI_READ (vx_fifo.h). Every sender returns 0, also when the
// message could not be made or written (a write that did not go out whole is
// reported with its code).
#ifndef VX_GUI_SEND_H
#define VX_GUI_SEND_H

#include "vx_type.h"

// 3025 {"type"}: storage error indicator, kind 1..7.
VX_INT32 VX_Set_ErrorIcon(VX_INT32 s32Icon);
// 3040 {"Optical", "Digital"}: zoom bands, optical 0..8, digital 0..6.
VX_INT32 VX_Set_Zoom(VX_INT32 s32Optical, VX_INT32 s32Digital);
// 3223 {"UVC", "Fps", "RGB"}: the camera mode; also clears the overlay state,
// the full-menu flag and the lens library's menu state.
VX_INT32 Vx_Set_Cmera_Mode(VX_VOID);
// 3050 {"State"}: HDMI input state 0..3.
VX_INT32 Vx_Set_HDMI_State(VX_INT32 s32State);
// {"cmdType": code, "L1Lv", "L2Lv", "L3Lv"}.
VX_INT32 VX_Set_Menu(VX_INT32 s32Code, VX_INT32 s32L1, VX_INT32 s32L2, VX_INT32 s32L3);
// The settings snapshot (3199) from the current settings and the MAC text.
VX_INT32 VX_Send_SET_VERSION(VX_INT32 s32Code);
// {"cmdType": code}: any code without members.
VX_INT32 VX_Send_SET_MESSAGE(VX_INT32 s32Code);
// 666 {"TotalTime", "NowTime"}: playback duration and position in ms.
VX_INT32 VX_Send_VIDEO_Time(VX_INT32 s32Total, VX_INT32 s32Now);

#endif
