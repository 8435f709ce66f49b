// The saved picture mode applied to the ISP.
#include "vx_pic_mode.h"

#include "mpi_isp.h"
#include "vx_isp_tune.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"

VX_INT32 Vx_Set_IspAnd2A(VX_VOID) {
    AW_MPI_ISP_SwitchIspConfig(g_stConfig.s32IspDev, 0);
    return Vx_Load2A(&g_stConfig);
}

// Modes 0 to 2 have branches below; emphasis gets configuration 0 and the saved settings with
// nothing on top.
VX_VOID Vx_Set_PicMode(VX_VOID) {
    const VX_INT8 s8Mode = g_stSystemData.stUvcData[VX_DATA_CURRENT].s8PictureMode;
    if (s8Mode == VX_PICMODE_MONO) {
        AW_MPI_ISP_SwitchIspConfig(g_stConfig.s32IspDev, 1);
        return;
    }
    // Has to run before the mode's own tuning, because it re-applies the saved picture settings.
    Vx_Set_IspAnd2A();
    if (s8Mode == VX_PICMODE_PROJECTOR)
        Vx_Set_DLPMode(&g_stConfig);
    else if (s8Mode == VX_PICMODE_NORMAL)
        Vx_Set_NormalMode(&g_stConfig);
}
