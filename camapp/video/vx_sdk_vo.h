// The display output: the live picture from capture channel 1 on a video
// layer of display device 0 under the front-end's graphics layer, its freeze,
// the display-side digital zoom, the mirror and flip of the capture channels,
// and the HDMI-input pass-through (capture channel 4 bound to display device 1).
#ifndef VX_SDK_VO_H
#define VX_SDK_VO_H

#include "mpi_common.h"
#include "vx_sdk_config.h"
#include "vx_type.h"

#define VX_VO_UI_LAYER         8  // the front-end's graphics layer
#define VX_VO_UI_PRIORITY      10
#define VX_VO_VIDEO_PRIORITY   1
#define VX_VO_LAYER_SEARCH_END 16  // layers 0..15
#define VX_VO_CHN_SEARCH_END   32  // channels 0..31
#define VX_VO_DISP_BUF_NUM     2

// 0; nothing while the display runs.
VX_INT32 Sdk_Video_StartVo(VX_SDK_CONTEXT_S *pstContext);
// 0; nothing unless the display runs.
VX_INT32 Sdk_Video_StopVo(VX_SDK_CONTEXT_S *pstContext);
// 1 pauses, 0 resumes the display channel while the display runs; 0.
VX_INT32 Vx_COMM_VIDEO_SetFreeze(VX_INT32 bOn, VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 s32Flip, VX_INT32 s32Mirror);
VX_INT32 Vx_COMM_VIDEO_GetVideoMirrorAndFlip(VX_INT32 *ps32Flip, VX_INT32 *ps32Mirror);
VX_INT32 Vx_COMM_VIDEO_SetMiAndFlipFollowSYS(VX_VOID);
// The display channel's crop region for digital zoom step 0..170. While
// another thread changes the region, the request is left to the display
// thread (bVoDzoomUpdate), which applies the newest step after its next frame.
VX_VOID Vx_Sdk_Video_SetVoDzoom(VX_INT32 s32Step);
VX_INT32 Sdk_Video_Start_HdmiInPut(VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Sdk_Video_Stop_HdmiInPut(VX_SDK_CONTEXT_S *pstContext);
ERRORTYPE vx_vo_callback(VX_VOID *pContext, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData);
VX_VOID stop_VoTaskEnable(VX_VOID);

#endif
