// The operations that change what the camera is doing: wireless display,
// recording and still capture, freeze, rotation, the lens settings pushed once
// after power-on, the error icon, the zoom-bar report, the return to the
// playback thumbnails and the steps around a mode change. They run on the
// caller's thread (key scan, output monitor, GUI command reader, USB event
// thread, worker threads).
#ifndef VX_MODE_CTRL_H
#define VX_MODE_CTRL_H

#include <atomic>

#include "vx_peer_calls.h"
#include "vx_type.h"

// The status record the lens library asks for (same layout as its own).
typedef struct {
    VX_INT32 s32RotateAngle;  // degrees
    VX_INT32 bMenuState;
    VX_INT32 bMenuMode;
    VX_INT32 bRecordState;
    VX_INT32 bUsbState;
} VX_CAMERA_PUBLIC_STATUS_S;

// Output restart request, acted on by the output monitor (initially 1).
extern std::atomic<VX_UINT8> u8Flg;
// The outside wireless-display stream runs (shared with the output monitor).
extern std::atomic<VX_INT32> s_miracast_poweron;
// The lens settings have been pushed once.
extern std::atomic<VX_UINT8> s_u8CheckKova;
// The output monitor's error-icon counters: 1 icon 1 shown, 2 another icon.
extern std::atomic<VX_INT8> s_s8IconFlag;
extern std::atomic<VX_UINT16> u16Ledtime;

// Result bits of Vx_ModeSwitch_MotorState.
#define VX_MOTOR_ZOOM_IDLE  0x01
#define VX_MOTOR_FOCUS_IDLE 0x02

// Bit rate of a recording quality that matches no row: refused by the start.
#define VX_MBPS_NONE 0.0

VX_VOID SetChangeHdmi(VX_VOID);
VX_VOID Vx_Set_Delay(VX_INT32 s32Ms);
extern "C" VX_INT32 Vx_Get_SystemStart(VX_CAMERA_PUBLIC_STATUS_S *pstStatus);
// The wireless-display stream's callback: nothing to do.
VX_VOID Function(VX_INT32 s32Event, VX_VOID *pData);

VX_VOID Vx_Miracast_Start(VX_VOID);
VX_VOID Vx_Miracast_Stop(VX_VOID);
VX_VOID vx_set_lens(VX_VOID);
VX_VOID vx_return_thumb(VX_VOID);
VX_VOID vx_inq_zoompos(VX_VOID);
VX_INT32 vx_freeze_setstate(VX_INT32 s32State);
VX_INT32 vx_set_erroricon(VX_INT32 s32Icon);
// Whether the medium the next file goes to can take it: the write
// protection of an SD card (icon 2), a medium that cannot be read (icon 1),
// 51200 KiB or less free (icon 3). Returns the medium (VX_STORAGE_ROOT_*),
// or -1 after showing the icon.
VX_INT32 vx_storage_check(VX_VOID);
VX_VOID vx_set_mbps(VX_UINT8 u8Angle, VX_UINT8 u8Resolution, VX_UINT8 u8Quality);
// 0 started; -1 no file name, an invalid quality or the recorder refused
// (error icon shown, mode unchanged).
VX_INT32 vx_record_start(VX_VOID);
VX_VOID vx_record_stop(VX_VOID);
VX_VOID Vx_ReadyChnage_Mode(VX_VOID);
VX_VOID Vx_Reset_Mode(VX_VOID);
VX_INT32 vx_take_snap(VX_VOID);
VX_VOID vx_rotate_setroll(VX_VOID);
VX_VOID vx_rotate_add(VX_VOID);
VX_VOID vx_rotate_setindex(VX_VOID);
VX_UINT8 Vx_ModeSwitch_MotorState(VX_VOID);

#endif
