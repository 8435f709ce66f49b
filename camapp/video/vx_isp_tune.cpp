// ISP picture tuning over the media platform's ISP calls and configuration blocks.
#include "vx_isp_tune.h"

#include <stdio.h>
#include <string.h>

#include "mpi_isp.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_tool.h"

namespace {

// ISP brightness for each level. The values must stay distinct, because Vx_2A_Get_Bright_Level
// searches this table to turn a value back into its level.
const VX_INT32 s_as32BrightnessMap[VX_BRIGHT_LEVELS] = {-6, -5, -3, -2, 0, 15, 35, 65, 85, 100, 105, 110, 115};

// Row L holds s_L, s_L - 1, .. s_L - 13.
const VX_UINT32 s_au32AeTargetStart[VX_BRIGHT_LEVELS] = {70, 75, 80, 85, 90, 95, 105, 115, 120, 125, 130, 135, 140};

// Entry i of row L is the smaller of 255 and base_i + 18 x L (two runs).
const VX_UINT32 s_au32TdfBase[2][VX_AE_GAIN_STEPS] = {
    {105, 105, 138, 105, 72, 72, 149, 255, 72, 72, 72, 72, 72, 72},
    {94, 94, 116, 94, 72, 72, 127, 239, 72, 72, 72, 72, 72, 72},
};

// Two 8 x 8 grids: the first weighs the whole picture equally, the second rises from 1 at the
// border to 6 in the middle four cells.
const VX_INT32 s_Vx_Weight[2][ISP_AE_WEIGHT_ROWS * ISP_AE_WEIGHT_COLS] = {
    {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
     6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 4, 4, 4, 4, 2, 1, 1, 2, 4, 6, 6, 4, 2, 1,
     1, 2, 4, 6, 6, 4, 2, 1, 1, 2, 4, 4, 4, 4, 2, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
};

// The lens library's adjust mode passes a byte from its request file
// unchecked: keep every level inside its table.
VX_INT32 vx_clamp_level(VX_INT32 s32Level, VX_INT32 s32Count) {
    if (s32Level < 0) return 0;
    // The highest valid level is one below the count, so 20 with 13 levels becomes 12.
    return s32Level >= s32Count ? s32Count - 1 : s32Level;
}

VX_UINT32 vx_tdf_value(VX_INT32 s32Level, VX_INT32 s32Run, VX_INT32 s32Step) {
    // The board's table has 256 in these three slots of row 9.
    if (s32Level == 9 && s32Run == 1 && (s32Step == 0 || s32Step == 1 || s32Step == 3)) return 256;
    // Level 3, run 1, step 2 gives 116 + 54 = 170; level 9, run 0, step 0 would be 267 and is held
    // at 255.
    VX_UINT32 u32Value = s_au32TdfBase[s32Run][s32Step] + 18u * (VX_UINT32)s32Level;
    return u32Value > 255 ? 255 : u32Value;
}

// Noise reduction weakens as the brightness level rises, from 50 up to level 4 down to 10 from
// level 7.
VX_INT32 vx_nr_strength(VX_INT32 s32Level) {
    if (s32Level <= 4) return 50;
    if (s32Level == 5) return 40;
    if (s32Level == 6) return 20;
    return 10;
}

}  // namespace

// Sets the exposure targets and the noise reduction that belong to a level, but not the ISP
// brightness value, which Vx_2A_Set_Bright_Level adds.
VX_INT32 vx_set_brightness(VX_INT32 s32Level) {
    const VX_INT32 s32Dev = g_stConfig.s32IspDev;
    s32Level = vx_clamp_level(s32Level, VX_BRIGHT_LEVELS);
    VX_UINT8 au8Cfg[VX_ISP_AE_BLOCK_SIZE];
    memset(au8Cfg, 0, sizeof(au8Cfg));
    // The block is read first so that the fields not touched below go back with the values they
    // had.
    isp_get_cfg(s32Dev, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_AE_TARGET, au8Cfg);
    // One target per gain step, each 1 lower than the last: level 4 writes 90, 89 and so on down
    // to 77. The last lands at offset 768, inside the 1024-byte block.
    for (VX_INT32 i = 0; i < VX_AE_GAIN_STEPS; i++)
        Vx_Tool_U328ToByte(&au8Cfg[40 + 56 * i], s_au32AeTargetStart[s32Level] - (VX_UINT32)i);
    isp_set_cfg(s32Dev, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_AE_TARGET, au8Cfg);
    AW_MPI_ISP_Set3NRAttr(s32Dev, vx_nr_strength(s32Level));
    isp_update(s32Dev);
    return 0;
}

VX_INT32 Vx_2A_Set_Bright_Level(VX_INT32 s32Level) {
    // Clamped here as well as in vx_set_brightness, because the level also indexes the brightness
    // map below.
    s32Level = vx_clamp_level(s32Level, VX_BRIGHT_LEVELS);
    vx_set_brightness(s32Level);
    return AW_MPI_ISP_SetBrightness(g_stConfig.s32IspDev, s_as32BrightnessMap[s32Level]);
}

// Works only for values found in the map. A value set by other means matches no level, and the
// answer is then 8, the level of brightness 85.
VX_INT32 Vx_2A_Get_Bright_Level(VX_VOID) {
    VX_INT32 s32Value = 0;
    AW_MPI_ISP_GetBrightness(g_stConfig.s32IspDev, &s32Value);
    for (VX_INT32 i = 0; i < VX_BRIGHT_LEVELS; i++)
        if (s_as32BrightnessMap[i] == s32Value) return i;
    printf("Error Vx_BottonTsk_Get_Bright_Level...........\r");
    return 8;
}

VX_INT32 Vx_2A_Set_Fps(VX_INT32 s32Fps) {
    const VX_INT32 s32Dev = g_stConfig.s32IspDev;
    VX_UINT8 au8Cfg[VX_ISP_FPS_BLOCK_SIZE];
    memset(au8Cfg, 0, sizeof(au8Cfg));
    isp_get_cfg(s32Dev, VX_ISP_GRP_SENSOR, VX_ISP_CFG_FPS_A, au8Cfg);
    // The rate goes into three fields of the one block read from the first id; that same block is
    // then written to all three ids, with an update after each.
    Vx_Tool_U328ToByte(&au8Cfg[8], (VX_UINT32)s32Fps);
    Vx_Tool_U328ToByte(&au8Cfg[28], (VX_UINT32)s32Fps);
    Vx_Tool_U328ToByte(&au8Cfg[32], (VX_UINT32)s32Fps);
    const unsigned int au32Ids[] = {VX_ISP_CFG_FPS_A, VX_ISP_CFG_FPS_B, VX_ISP_CFG_FPS_C};
    for (unsigned int u32Id : au32Ids) {
        isp_set_cfg(s32Dev, VX_ISP_GRP_SENSOR, u32Id, au8Cfg);
        isp_update(s32Dev);
    }
    return 0;
}

VX_INT32 Vx_2A_Set_3DNR(VX_INT32 s32Level) {
    const VX_INT32 s32Dev = g_stConfig.s32IspDev;
    s32Level = vx_clamp_level(s32Level, VX_TDF_LEVELS);
    VX_UINT8 au8Cfg[VX_ISP_3DNR_BLOCK_SIZE];
    memset(au8Cfg, 0, sizeof(au8Cfg));
    // The block is built from zeros, not read first, so everything outside these two runs is sent
    // as 0.
    for (VX_INT32 i = 0; i < VX_AE_GAIN_STEPS; i++) {
        Vx_Tool_U328ToByte(&au8Cfg[20 + 48 * i], vx_tdf_value(s32Level, 0, i));
        Vx_Tool_U328ToByte(&au8Cfg[36 + 48 * i], vx_tdf_value(s32Level, 1, i));
    }
    isp_set_cfg(s32Dev, VX_ISP_GRP_DYNAMIC, VX_ISP_CFG_3DNR, au8Cfg);
    isp_update(s32Dev);
    return 0;
}

VX_INT32 Vx_Set_AeWeight_Center(VX_INT32 s32Table) {
    // Only tables 0 and 1 exist; any other number is refused before it can index past them.
    if (s32Table < 0 || s32Table > 1) return VX_FAILURE;
    ISP_AE_WEIGHT_S stWeight;
    memcpy(stWeight.weight, s_Vx_Weight[s32Table], sizeof(stWeight.weight));
    return AW_MPI_ISP_AE_SetWeightAttr(0, &stWeight);
}

// The two slopes meet at 31: 31 gives 496, 32 gives 547 and 41 gives 1006.
VX_INT32 Vx_2A_SaturationToIsp(VX_INT32 s32Value) { return s32Value < 32 ? 16 * s32Value : (s32Value - 31) * 51 + 496; }

VX_INT32 Vx_Load2A(VX_SDK_CONTEXT_S *pstContext) {
    const VX_INT32 s32Dev = pstContext->s32IspDev;
    const VX_UVC_DATA_S &stUvc = g_stSystemData.stUvcData[VX_DATA_CURRENT];

    Vx_2A_Set_Bright_Level(stUvc.s32Brightness);
    // A saved 10 is neutral: 10 gives 0, 15 gives 30.
    AW_MPI_ISP_SetContrast(s32Dev, ((VX_INT32)(VX_UINT8)stUvc.s8Contrast - 10) * 6);
    // The division drops the fraction, and negative hues are moved up by 45 before scaling: 90
    // ends as 40, -90 as (-10 + 45) x 4 = 140.
    VX_INT32 s32Hue = stUvc.s32Hue / 9;
    if (stUvc.s32Hue < 0) s32Hue += 45;
    AW_MPI_ISP_SetHue(s32Dev, 4 * s32Hue);
    // One slope for every saved value; the host's control is steeper above 31,
    // so a saved value above 32 reads back lower through it.
    AW_MPI_ISP_SetSaturation(s32Dev, 16 * (VX_INT32)(VX_UINT8)stUvc.s8Saturation);
    AW_MPI_ISP_SetSharpness(s32Dev, (VX_INT32)(VX_UINT8)stUvc.s8Sharpness - 7);
    // With automatic balance off, the mode is switched first and the saved colour temperature
    // follows; with it on, the saved temperature is not sent.
    AW_MPI_ISP_AWB_SetMode(s32Dev, stUvc.bAutoBalance == 0 ? 1 : 0);
    if (stUvc.bAutoBalance == 0) AW_MPI_ISP_AWB_SetColorTemp(s32Dev, stUvc.s16Balance);
    AW_MPI_ISP_SetFlicker(s32Dev, (VX_UINT8)stUvc.s8Frequency);
    Vx_2A_Set_Fps(pstContext->s32SrcFps);
    // Must come after the saved brightness is applied, since it replaces that level with 7 in
    // microscope mode without changing the setting.
    if (Vx_State_GetMode() == VX_MODE_MICROSCOPE) Vx_2A_Set_Bright_Level(7);
    isp_update(s32Dev);
    return 0;
}

// Overrides the picture without touching the saved settings, so Vx_Load2A can bring those back. On
// its scales these values equal a saved contrast of 9 and saturation of 20.
VX_INT32 Vx_Set_DLPMode(VX_SDK_CONTEXT_S *pstContext) {
    AW_MPI_ISP_SetContrast(pstContext->s32IspDev, -6);
    AW_MPI_ISP_SetSaturation(pstContext->s32IspDev, 320);
    isp_update(pstContext->s32IspDev);
    return 0;
}

VX_INT32 Vx_Set_NormalMode(VX_SDK_CONTEXT_S *pstContext) {
    // A fixed value, not the saved one; it equals a saved saturation of 16 in Vx_Load2A.
    AW_MPI_ISP_SetSaturation(pstContext->s32IspDev, 256);
    isp_update(pstContext->s32IspDev);
    return 0;
}

VX_INT32 Vx_AE_ExpLock(VX_INT32 bLock) { return AW_MPI_ISP_AE_ExpLock(0, bLock); }
