// Digital zoom and quarter-turn rotation on the 2D blitter ("/dev/g2d") with
// work frames in ION memory. Each media path opens its own descriptor and
// keeps its own work frame; a descriptor below 1 means "not open".
#ifndef VX_G2D_H
#define VX_G2D_H

#include "mpi_common.h"
#include "vx_type.h"

#define VX_G2D_DEV   "/dev/g2d"
#define VX_DZOOM_MAX 170

typedef struct {
    VX_UINT32 u32Width;
    VX_UINT32 u32Height;
    VX_VOID *pLumaVir;  // 0 when not allocated
    VX_VOID *pChromaVir;
    VX_UINT32 u32LumaPhy;
    VX_UINT32 u32ChromaPhy;
    VX_UINT32 u32ThirdPhy;  // always 0
    VX_UINT32 u32LumaSize;  // 16-aligned height x 16-aligned width; chroma has half
} VX_G2D_FRMBUFF_S;

VX_INT32 Vx_G2d_G2dOpen(VX_VOID);
VX_INT32 Vx_G2d_G2dClose(VX_INT32 *ps32Fd);
VX_INT32 Vx_G2D_Prepare_FrmBuff(VX_G2D_FRMBUFF_S *pstFrame);
VX_INT32 Vx_G2D_Free_FrmBuff(VX_G2D_FRMBUFF_S *pstFrame);
// A work frame the size of capture device s32Dev's pictures (zeroed first).
VX_INT32 Vx_G2D_Prepare_CaptureBuff(VX_G2D_FRMBUFF_S *pstFrame, VX_INT32 s32Dev);
VX_INT32 Vx_G2D_Copy(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd);
VX_INT32 Vx_G2D_4K_Copy(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd);
// Crops the zoom window of step s32Step (a portrait window for rotation 1 or
// 3) and scales it back into the frame's own memory.
VX_INT32 Vx_G2D_VeDzoom(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd, VX_INT32 s32Step,
                        VX_UINT8 u8Rotate);
// Turns a display frame in place by the rotation r (1 and 3 a quarter, 2 a half).
VX_INT32 Vx_G2D_VoRotate(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd, VX_UINT8 u8Rotate);

// Digital zoom step 0..170; refused (-1) outside it and at 60 frames per
// second. Exported for the lens library.
extern "C" VX_INT32 Vx_SetDzoom(VX_INT32 s32Step);
VX_INT32 Vx_GetDzoom(VX_VOID);

#endif
