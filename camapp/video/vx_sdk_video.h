// Media platform start, capture channel set-up and ISP ownership, shared by
// the USB camera path and the display path; the result lines that every
// checked platform call prints.
#ifndef VX_SDK_VIDEO_H
#define VX_SDK_VIDEO_H

#include <atomic>

#include "mpi_common.h"
#include "vx_sdk_config.h"
#include "vx_type.h"

// Stream types of Vx_COMM_StartViChn.
#define VX_VI_STREAM_UVC_VO   0  // USB camera or display
#define VX_VI_STREAM_MIRACAST 1
#define VX_VI_STREAM_RECORD   2
#define VX_VI_STREAM_PHOTO    3

#define VX_LENSVSYNC_SEL_CAP0 "echo 0 > /sys/module/lensvsync/parameters/lensvsync_sel"
#define VX_LENSVSYNC_SEL_CAP1 "echo 1 > /sys/module/lensvsync/parameters/lensvsync_sel"

// Prints "<call>:OK 0x0" for a success, else the error line with the source
// path, the line and the call text; returns ret.
ERRORTYPE Vx_Sdk_CheckResult(ERRORTYPE ret, const char *pcCall, VX_INT32 s32Line);
#define VX_SDK_CHECK(call) Vx_Sdk_CheckResult((call), #call, __LINE__)

VX_INT32 Sdk_Video_Init(VX_VOID);
VX_VOID Vx_COMM_StartViChn(VX_INT32 s32VippChannel, VX_INT32 s32width, VX_INT32 s32Height, VX_INT32 fps,
                           VX_INT32 s32PixFmt, VX_INT32 s32SteamType);
// 1 starts the ISP unless started; 0 stops it if started.
VX_VOID Sdk_Video_SetIsp(VX_INT32 bOn);
VX_INT32 Vx_Sdk_IspStarted(VX_VOID);

// One frame of the 3D-noise-reduction restore after a rotation change: the
// frame threads count together; the 16th frame sets the strength back to
// 20 x the saved denoise level and ends the restore.
VX_VOID Vx_Sdk_DenoiseRestoreStep(VX_SDK_CONTEXT_S *pstContext);

#endif
