// 2D blitter requests for digital zoom and rotation.
#include "vx_g2d.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "g2d_dev.h"
#include "ion_mem.h"
#include "mpi_vi.h"
#include "plat_log.h"
#include "port_dev.h"
#include "vx_sdk_config.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

const VX_UINT32 kBltColor = 0xEE8899;
const VX_UINT32 kBltAlpha = 54;

// Rounds up to the next multiple of 16 and leaves exact multiples alone: 1080 becomes 1088, 1920
// stays 1920.
VX_UINT32 vx_align16(VX_UINT32 u32Value) { return (u32Value + 15) & ~15u; }

// One plain blit; logs and returns -1 when the blitter refuses it.
VX_INT32 vx_g2d_bitblt(VX_INT32 s32Fd, g2d_blt *pstBlt) {
    // Colour and alpha are set here for each plain blit, so callers fill in only the flag, images
    // and source rectangle. Whatever they leave out stays zero from their own memset.
    pstBlt->color = kBltColor;
    pstBlt->alpha = kBltAlpha;
    if (port_ioctl(s32Fd, G2D_CMD_BITBLT, pstBlt) < 0) {
        PLAT_LOGE("do G2D_CMD_BITBLT failed!!");
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

// The addresses are physical ones, one per plane; a plane that the format does not use is passed
// as 0.
g2d_image vx_g2d_image(VX_UINT32 u32Y, VX_UINT32 u32C, VX_UINT32 u32Third, VX_UINT32 u32W, VX_UINT32 u32H,
                       VX_UINT32 u32Format, VX_UINT32 u32Seq) {
    g2d_image stImage;
    stImage.addr[0] = u32Y;
    stImage.addr[1] = u32C;
    stImage.addr[2] = u32Third;
    stImage.w = u32W;
    stImage.h = u32H;
    stImage.format = u32Format;
    stImage.pixel_seq = u32Seq;
    return stImage;
}

// The blitter's format for the capture format (source and destination alike).
VX_INT32 vx_g2d_formats(VX_INT32 *ps32Src, VX_INT32 *ps32Dst) {
    if (convert_PIXEL_FORMAT_E_to_g2d_fmt_enh(PIXEL_FORMAT_YUV_SEMIPLANAR_420, ps32Src) != 0) {
        PLAT_LOGE("fatal error! src pixel format[0x%x] is invalid!", PIXEL_FORMAT_YUV_SEMIPLANAR_420);
        return VX_FAILURE;
    }
    if (convert_PIXEL_FORMAT_E_to_g2d_fmt_enh(PIXEL_FORMAT_YUV_SEMIPLANAR_420, ps32Dst) != 0) {
        PLAT_LOGE("fatal error! dst pixel format[0x%x] is invalid!", PIXEL_FORMAT_YUV_SEMIPLANAR_420);
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

// Both planes are needed. A failed allocation in Vx_G2D_Prepare_FrmBuff leaves the luma pointer
// null, so this one test also covers a frame whose preparation failed.
VX_BOOL vx_g2d_work_ready(const VX_G2D_FRMBUFF_S *pstWork) {
    return (pstWork->pLumaVir && pstWork->pChromaVir) ? VX_TRUE : VX_FALSE;
}

// Width and height describe the whole buffer, while the clip rectangle selects the part that is
// read or written. With fd at -1 and use_phy_addr set, the planes are found through laddr and not
// through a buffer descriptor.
g2d_image_enh vx_g2d_image_enh(VX_UINT32 u32Format, VX_UINT32 u32Y, VX_UINT32 u32C, VX_UINT32 u32Third, VX_UINT32 u32W,
                               VX_UINT32 u32H, g2d_rect stClip) {
    g2d_image_enh stImage;
    memset(&stImage, 0, sizeof(stImage));
    stImage.format = u32Format;
    stImage.laddr[0] = u32Y;
    stImage.laddr[1] = u32C;
    stImage.laddr[2] = u32Third;
    stImage.width = u32W;
    stImage.height = u32H;
    stImage.clip_rect = stClip;
    stImage.fd = -1;
    stImage.use_phy_addr = 1;
    return stImage;
}

// The frame shows its whole picture again: width, height and offsets of W x H.
VX_VOID vx_g2d_whole(VIDEO_FRAME_S *pstFrame, VX_UINT32 u32W, VX_UINT32 u32H) {
    // The offsets are edge positions, not margins: a 1920 x 1080 frame gets top 0, bottom 1080,
    // left 0 and right 1920.
    pstFrame->mWidth = u32W;
    pstFrame->mHeight = u32H;
    pstFrame->mOffsetTop = 0;
    pstFrame->mOffsetBottom = (VX_INT16)u32H;
    pstFrame->mOffsetLeft = 0;
    pstFrame->mOffsetRight = (VX_INT16)u32W;
}

}  // namespace

// Opens ION before the blitter, so a successful call holds both until Vx_G2d_G2dClose gives both
// back.
VX_INT32 Vx_G2d_G2dOpen(VX_VOID) {
    ion_memOpen();
    VX_INT32 s32Fd = port_open(VX_G2D_DEV, O_RDWR);
    if (s32Fd < 0) {
        PLAT_LOGE("fatal error! open /dev/g2d failed");
        ion_memClose();  // the caller's close sees no descriptor and would not close it
        return VX_FAILURE;
    }
    return s32Fd;
}

// Takes the descriptor by pointer so that it can be reset to -1. A second call, or one after a
// failed open, then does nothing, and ION is closed once for each successful open.
VX_INT32 Vx_G2d_G2dClose(VX_INT32 *ps32Fd) {
    if (*ps32Fd >= 1) {
        port_close(*ps32Fd);
        ion_memClose();
        *ps32Fd = -1;
    }
    return VX_SUCCESS;
}

// The caller sets width and height first. On success both planes exist and have physical
// addresses; on failure neither plane stays allocated by this call.
VX_INT32 Vx_G2D_Prepare_FrmBuff(VX_G2D_FRMBUFF_S *pstFrame) {
    // For 1920 x 1080 this is 1088 x 1920 = 2088960 bytes of luma, and the chroma plane below
    // takes 1044480.
    pstFrame->u32LumaSize = vx_align16(pstFrame->u32Height) * vx_align16(pstFrame->u32Width);
    pstFrame->u32ThirdPhy = 0;
    pstFrame->pLumaVir = ion_allocMem_extend(pstFrame->u32LumaSize);
    if (!pstFrame->pLumaVir) {
        PLAT_LOGE("malloc_src_frm_y_mem_failed");
        return VX_FAILURE;
    }
    pstFrame->pChromaVir = ion_allocMem_extend(pstFrame->u32LumaSize / 2);
    if (!pstFrame->pChromaVir) {
        PLAT_LOGE("malloc_src_frm_c_mem_failed");
        // The luma plane is given back so that no half-built frame remains; the null pointer keeps
        // Vx_G2D_Free_FrmBuff from freeing it again.
        ion_freeMem(pstFrame->pLumaVir);
        pstFrame->pLumaVir = VX_NULL;
        return VX_FAILURE;
    }
    // The CPU works through the virtual addresses and the blitter through the physical ones, so
    // both are kept.
    pstFrame->u32LumaPhy = ion_getMemPhyAddr(pstFrame->pLumaVir);
    pstFrame->u32ChromaPhy = ion_getMemPhyAddr(pstFrame->pChromaVir);
    return VX_SUCCESS;
}

VX_INT32 Vx_G2D_Prepare_CaptureBuff(VX_G2D_FRMBUFF_S *pstFrame, VX_INT32 s32Dev) {
    VI_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    AW_MPI_VI_GetVippAttr(s32Dev, &attr);
    // Clearing drops any plane pointers the structure still holds, so a frame that was prepared
    // before must be freed before it comes here again.
    memset(pstFrame, 0, sizeof *pstFrame);
    pstFrame->u32Width = attr.mWidth;
    pstFrame->u32Height = attr.mHeight;
    return Vx_G2D_Prepare_FrmBuff(pstFrame);
}

// Works on a zeroed, half-allocated or already freed frame, since each plane is tested and then
// nulled. The nulls also make later zoom and rotation calls refuse the frame.
VX_INT32 Vx_G2D_Free_FrmBuff(VX_G2D_FRMBUFF_S *pstFrame) {
    if (pstFrame->pLumaVir) {
        ion_freeMem(pstFrame->pLumaVir);
        pstFrame->pLumaVir = VX_NULL;
    }
    if (pstFrame->pChromaVir) {
        ion_freeMem(pstFrame->pChromaVir);
        pstFrame->pChromaVir = VX_NULL;
    }
    return VX_SUCCESS;
}

// Copies the picture into the work frame at the same size, with the blitter moving the pixels. The
// work frame must be at least as large as the picture.
VX_INT32 Vx_G2D_Copy(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd) {
    const VIDEO_FRAME_S &f = pstFrame->VFrame;
    g2d_blt stBlt;
    memset(&stBlt, 0, sizeof(stBlt));
    stBlt.flag = G2D_BLT_NONE;
    stBlt.src_image = vx_g2d_image(f.mPhyAddr[0], f.mPhyAddr[1], f.mPhyAddr[2], f.mWidth, f.mHeight, G2D_FMT_PYUV420UVC,
                                   G2D_SEQ_NORMAL);
    stBlt.src_rect = g2d_rect{0, 0, f.mWidth, f.mHeight};
    stBlt.dst_image = vx_g2d_image(pstWork->u32LumaPhy, pstWork->u32ChromaPhy, pstWork->u32ThirdPhy, f.mWidth,
                                   f.mHeight, G2D_FMT_PYUV420UVC, G2D_SEQ_NORMAL);
    return vx_g2d_bitblt(s32Fd, &stBlt);
}

VX_INT32 Vx_G2D_4K_Copy(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd) {
    // Each plane as raw 2-byte pixels: 3840 x 2160 luma bytes are 2048 x 2025
    // pixels, the chroma half of it 1440 x 1440.
    struct {
        // Source and destination use the same made-up shape, so the bytes land in the same order
        // although the rows do not match picture rows. The shapes are fixed: 2048 x 2025 x 2 =
        // 8294400 = 3840 x 2160, so this suits only frames of that size.
        VX_UINT32 u32Src, u32Dst, u32W, u32H;
    } astPlane[2] = {
        {pstFrame->VFrame.mPhyAddr[0], pstWork->u32LumaPhy, 2048, 2025},
        {pstFrame->VFrame.mPhyAddr[1], pstWork->u32ChromaPhy, 1440, 1440},
    };
    for (const auto &p : astPlane) {
        g2d_blt stBlt;
        memset(&stBlt, 0, sizeof(stBlt));
        stBlt.src_image = vx_g2d_image(p.u32Src, 0, 0, p.u32W, p.u32H, G2D_FMT_2BPP_RAW, G2D_SEQ_P10);
        stBlt.src_rect = g2d_rect{0, 0, p.u32W, p.u32H};
        stBlt.dst_image = vx_g2d_image(p.u32Dst, 0, 0, p.u32W, p.u32H, G2D_FMT_2BPP_RAW, G2D_SEQ_P10);
        if (vx_g2d_bitblt(s32Fd, &stBlt) != VX_SUCCESS) return VX_FAILURE;
    }
    return VX_SUCCESS;
}

// Works in two passes: the picture is copied to the work frame, then the window is scaled from
// there over the frame's own memory, so the scaler never reads pixels it has already overwritten.
// Success is also returned when the window is too wide or the scaler refuses, and the frame then
// passes on unzoomed.
VX_INT32 Vx_G2D_VeDzoom(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd, VX_INT32 s32Step,
                        VX_UINT8 u8Rotate) {
    VIDEO_FRAME_S &f = pstFrame->VFrame;
    const VX_UINT32 W = f.mWidth, H = f.mHeight;
    if (!vx_g2d_work_ready(pstWork)) return VX_FAILURE;  // no work frame: the frame passes unzoomed

    // The step also comes from the front-end's requests: outside 0..170 the
    // window sums divide by zero or leave the frame.
    if (s32Step < 0) s32Step = 0;
    if (s32Step > VX_DZOOM_MAX) s32Step = VX_DZOOM_MAX;
    // Step 18 is the first whose unrotated window passes the width test below: 3840 x 20 / 38 =
    // 2021 gives x = 909, while step 17 gives 2075 and x = 882, under 896.
    if (g_stSystemState.bTakePhoto && !g_stConfig.bUvcStreaming && W == 3840 && s32Step < 18) s32Step = 18;

    VX_UINT32 dx, dy;
    // Below step 40 the magnification is (step + 20) / 20, from there on (step - 10) / 10. Both
    // give 3 at step 40, so the zoom does not jump, and step 170 gives 16. For 1920 x 1080 at step
    // 20, dx is 960 and dy is 540.
    if (s32Step < 40) {
        dx = W - (W * 20) / (VX_UINT32)(s32Step + 20);
        dy = H - (H * 20) / (VX_UINT32)(s32Step + 20);
    } else {
        dx = W - (W * 10) / (VX_UINT32)(s32Step - 10);
        dy = H - (H * 10) / (VX_UINT32)(s32Step - 10);
    }
    VX_UINT32 x = dx / 2, y = dy / 2;
    // Taking twice the offset, not dx, keeps the window centred when dx is odd: dx = 1819 gives x
    // = 909 and a width of 2022.
    VX_UINT32 cw = W - 2 * x, ch = H - 2 * y;
    if (u8Rotate == 1 || u8Rotate == 3) {
        // The portrait window keeps the full window height and takes 3:4 of it as width for
        // 1536-line frames, 9:16 otherwise. At 1080 lines and step 0 it is 607 wide and starts at
        // x = 656. The larger x also lets a rotated 3840-wide frame pass the width test at step 0.
        const VX_UINT32 u32Portrait = H == 1536 ? ch * 3 / 4 : ch * 9 / 16;
        x += (cw - u32Portrait) / 2;
        cw = u32Portrait;
    }
    // The first zoom steps of the widest frames would need a window wider than 2048.
    if ((W == 3840 && x < 896) || (W == 3520 && x < 736)) return VX_SUCCESS;

    VX_INT32 s32SrcFmt = 0, s32DstFmt = 0;
    if (vx_g2d_formats(&s32SrcFmt, &s32DstFmt) != VX_SUCCESS) return VX_FAILURE;
    // The blitter bypasses the CPU cache, so cached lines of the work frame are flushed before it
    // uses that memory.
    ion_flushCache(pstWork->pLumaVir, pstWork->u32LumaSize);
    ion_flushCache(pstWork->pChromaVir, pstWork->u32LumaSize / 2);

    const VX_UINT8 u8Mode = Vx_State_GetMode();
    // While the picture is frozen in these modes the work frame is not refreshed. The last copied
    // picture stays the source, so the zoom step can still change over a still image.
    const VX_BOOL bKeepPicture =
        (g_stSystemState.bFreeze &&
         (u8Mode == VX_MODE_MIRACAST ||
          (u8Mode == VX_MODE_RECORD && g_stSystemData.stOsdData[VX_DATA_CURRENT].bDigitalZoom)))
            ? VX_TRUE
            : VX_FALSE;
    if (!bKeepPicture) {
        if (W == 3840)
            Vx_G2D_4K_Copy(pstWork, pstFrame, s32Fd);
        else
            Vx_G2D_Copy(pstWork, pstFrame, s32Fd);
    }

    g2d_blt_h stBlt;
    memset(&stBlt, 0, sizeof(stBlt));
    stBlt.flag_h = 0;
    stBlt.src_image_h =
        vx_g2d_image_enh((VX_UINT32)s32SrcFmt, pstWork->u32LumaPhy, pstWork->u32ChromaPhy, pstWork->u32ThirdPhy,
                         pstWork->u32Width, pstWork->u32Height, g2d_rect{(VX_INT32)x, (VX_INT32)y, cw, ch});
    // A 3840-wide frame is scaled only into its top left 2048 x 1152 corner, which keeps the 16:9
    // shape. The image size passed with it is still the full one, so the row length in memory does
    // not change.
    const g2d_rect stDstClip =
        W == 3840 ? g2d_rect{0, 0, 2048, 1152} : g2d_rect{0, 0, pstWork->u32Width, pstWork->u32Height};
    stBlt.dst_image_h = vx_g2d_image_enh((VX_UINT32)s32DstFmt, f.mPhyAddr[0], f.mPhyAddr[1], f.mPhyAddr[2],
                                         pstWork->u32Width, pstWork->u32Height, stDstClip);
    const VX_INT32 s32Ret = port_ioctl(s32Fd, G2D_CMD_SCALE_H, &stBlt);
    if (s32Ret < 0) {
        PLAT_LOGE("fatal error! bit-block(image) transfer failed[%d]", s32Ret);
        // Nothing was scaled: the frame keeps its whole picture, so the
        // encoder must read all of it, not the 2048x1152 corner.
        vx_g2d_whole(&f, W, H);
        return VX_SUCCESS;
    }
    // These edges must match the destination clip above. mWidth and mHeight stay at the full size
    // because the rows in memory are still that long; readers find the picture by the offsets.
    if (W == 3840) {
        f.mOffsetTop = 0;
        f.mOffsetBottom = 1152;
        f.mOffsetLeft = 0;
        f.mOffsetRight = 2048;
    } else {
        vx_g2d_whole(&f, W, H);
    }
    return VX_SUCCESS;
}

VX_INT32 Vx_G2D_VoRotate(VX_G2D_FRMBUFF_S *pstWork, VIDEO_FRAME_INFO_S *pstFrame, VX_INT32 s32Fd, VX_UINT8 u8Rotate) {
    // The configured rotation decides this early return, not the argument.
    if (g_stConfig.s8Rotate == 0) {
        printf("\nwhy rotate angle 0 in g2d!!!\n");
        return VX_SUCCESS;
    }
    if (!vx_g2d_work_ready(pstWork)) return VX_FAILURE;  // no work frame: no rotation
    VIDEO_FRAME_S &f = pstFrame->VFrame;
    const VX_UINT32 W = f.mWidth, H = f.mHeight;
    // The planes are sized to multiples of 16, so a 1080-line picture leaves 8 rows unfilled;
    // clearing keeps old pixels out of them.
    memset(pstWork->pLumaVir, 0, pstWork->u32LumaSize);
    memset(pstWork->pChromaVir, 0, pstWork->u32LumaSize / 2);
    VX_INT32 s32SrcFmt = 0, s32DstFmt = 0;
    if (vx_g2d_formats(&s32SrcFmt, &s32DstFmt) != VX_SUCCESS) return VX_FAILURE;
    // The CPU copies here, so the frame must be mapped and its rows packed without padding. At
    // 1920 x 1080 that is 2073600 bytes of luma and 1036800 of chroma, and the work frame must
    // hold as much.
    memcpy(pstWork->pLumaVir, f.mpVirAddr[0], (size_t)W * H);
    memcpy(pstWork->pChromaVir, f.mpVirAddr[1], (size_t)W * H / 2);
    // This must follow the copies and precede the blit: pixels still in the CPU cache would be
    // missing from the memory the blitter reads.
    ion_flushCache(pstWork->pLumaVir, pstWork->u32LumaSize);
    ion_flushCache(pstWork->pChromaVir, pstWork->u32LumaSize / 2);

    VX_UINT32 u32Flag;
    switch (u8Rotate) {
    case 0:
        u32Flag = G2D_BLT_NONE;
        break;
    case 1:
    case 3:
        u32Flag = G2D_BLT_ROTATE90;
        break;  // the other half turn is the capture's mirror and flip
    case 2:
        u32Flag = G2D_BLT_ROTATE180;
        break;
    // An unknown rotation is logged and the picture is copied back unturned, at its old size.
    default:
        PLAT_LOGE("fatal error! rotation[%d] is invalid!", u8Rotate);
        u32Flag = G2D_BLT_NONE;
        break;
    }
    // A quarter turn swaps the sides, 1920 x 1080 becoming 1080 x 1920. The byte count is the
    // same, so the result fits the frame's own memory.
    const VX_BOOL bQuarter = (u8Rotate == 1 || u8Rotate == 3) ? VX_TRUE : VX_FALSE;
    const VX_UINT32 u32OutW = bQuarter ? H : W, u32OutH = bQuarter ? W : H;
    g2d_blt stBlt;
    memset(&stBlt, 0, sizeof(stBlt));
    stBlt.flag = u32Flag;
    stBlt.src_image = vx_g2d_image(pstWork->u32LumaPhy, pstWork->u32ChromaPhy, pstWork->u32ThirdPhy, W, H,
                                   G2D_FMT_PYUV420UVC, G2D_SEQ_NORMAL);
    stBlt.src_rect = g2d_rect{0, 0, W, H};
    stBlt.dst_image =
        vx_g2d_image(f.mPhyAddr[0], f.mPhyAddr[1], f.mPhyAddr[2], u32OutW, u32OutH, G2D_FMT_PYUV420UVC, G2D_SEQ_NORMAL);
    if (vx_g2d_bitblt(s32Fd, &stBlt) != VX_SUCCESS) return VX_FAILURE;
    // The new size is recorded only after the blit succeeded; after a failure the frame still
    // describes its old shape.
    vx_g2d_whole(&f, u32OutW, u32OutH);
    return VX_SUCCESS;
}

// Refuses a step out of range where Vx_G2D_VeDzoom would clamp it, and a refusal leaves the stored
// step as it was. A running display is told at once; otherwise the step is only stored.
VX_INT32 Vx_SetDzoom(VX_INT32 s32Step) {
    if (g_stConfig.s32SrcFps == 60 || s32Step < 0 || s32Step > VX_DZOOM_MAX) return VX_FAILURE;
    g_stConfig.s32Dzoom = s32Step;
    if (g_stSystemState.bVoStart) Vx_Sdk_Video_SetVoDzoom(s32Step);
    return VX_SUCCESS;
}

VX_INT32 Vx_GetDzoom(VX_VOID) { return g_stConfig.s32Dzoom; }
