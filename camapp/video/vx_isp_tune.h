// ISP picture tuning: brightness levels (AE targets and 3D noise reduction
// together), contrast, hue, saturation, sharpness, white balance, flicker,
// the ISP frame rate, the 3D-noise-reduction table, the AE weight tables, the
// projector and normal picture modes and the AE lock, and Vx_Load2A, which
// re-applies every saved picture setting.
#ifndef VX_ISP_TUNE_H
#define VX_ISP_TUNE_H

#include "vx_sdk_config.h"
#include "vx_type.h"

#define VX_BRIGHT_LEVELS 13  // brightness levels 0..12
#define VX_TDF_LEVELS    16  // 3D-noise-reduction table rows 0..15
#define VX_AE_GAIN_STEPS 14  // AE targets and 3DNR values per gain step

// The ISP configuration blocks written here: (group, id) and bytes used.
#define VX_ISP_GRP_DYNAMIC     5
#define VX_ISP_CFG_AE_TARGET   0x4000
#define VX_ISP_CFG_3DNR        0x2000
#define VX_ISP_GRP_SENSOR      2
#define VX_ISP_CFG_FPS_A       2
#define VX_ISP_CFG_FPS_B       8
#define VX_ISP_CFG_FPS_C       4
#define VX_ISP_AE_BLOCK_SIZE   1024
#define VX_ISP_3DNR_BLOCK_SIZE 2048
#define VX_ISP_FPS_BLOCK_SIZE  1024

// Exported for the lens library (adjust mode and its vsync thread). Levels
// outside the tables are taken as the nearest end of the table.
extern "C" VX_INT32 Vx_2A_Set_Bright_Level(VX_INT32 s32Level);
extern "C" VX_INT32 Vx_2A_Set_3DNR(VX_INT32 s32Level);
extern "C" VX_INT32 Vx_AE_ExpLock(VX_INT32 bLock);

VX_INT32 vx_set_brightness(VX_INT32 s32Level);
VX_INT32 Vx_2A_Get_Bright_Level(VX_VOID);
VX_INT32 Vx_2A_Set_Fps(VX_INT32 s32Fps);
VX_INT32 Vx_Set_AeWeight_Center(VX_INT32 s32Table);
VX_INT32 Vx_Load2A(VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Vx_Set_DLPMode(VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Vx_Set_NormalMode(VX_SDK_CONTEXT_S *pstContext);

// The ISP saturation the host's control sets for 0..41: 16 per step up to
// 31, 51 per step above. Vx_Load2A applies a saved value at 16 per step.
VX_INT32 Vx_2A_SaturationToIsp(VX_INT32 s32Value);

#endif
