/*
 * Creates the overlay regions, ties them to a video channel and copies SDL surfaces into them as
 * bitmaps. vx_overlay_init comes first; after that a caller attaches a region, draws into its
 * surface and calls vx_region_update to bring the pixels over. The stream mode in g_stConfig
 * decides both the channel and the strip surface, and it is looked up again on each call.
 * s_attached remembers where each region really sits, so detaching does not depend on the current
 * mode. Attach, detach, update and exit hold vx_osd_mutex, which they may take again when they
 * call each other.
 */
#include "vx_region.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mpi_region.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"

namespace {

// One alpha bit, then five bits each of red, green and blue. This is the layout of
// PIXEL_FORMAT_RGB_1555, so surface rows go into a region bitmap without conversion.
constexpr Uint32 kRmask = 0x7C00, kGmask = 0x03E0, kBmask = 0x001F, kAmask = 0x8000;

struct RegionGeometry {
    VX_INT32 s32Handle;
    VX_UINT32 u32Width;
    VX_UINT32 u32Height;
};
constexpr RegionGeometry kRegions[] = {
    {VX_RGN_MENU, VX_OSD_SCREEN_W, VX_OSD_SCREEN_H},
    {VX_RGN_NOTIFY, VX_OSD_NOTIFY_W, VX_OSD_NOTIFY_H},
    {VX_RGN_SPARE, VX_OSD_NOTIFY_YUV_W, VX_OSD_NOTIFY_H},
};

SDL_Surface *s_screen = nullptr;
SDL_Surface *s_notify = nullptr;
SDL_Surface *s_notifyYUV = nullptr;

// Where each region is attached (valid while bAttached).
struct Attached {
    bool bAttached;
    MPP_CHN_S stChn;
};
// Indexed directly by region handle, so an entry point must pass its handle through known() or a
// fixed handle list before using it.
Attached s_attached[VX_RGN_SPARE + 1];

MPP_CHN_S target_channel() {
    if (vx_region_on_capture()) return MPP_CHN_S{MOD_ID_VIU, g_stConfig.s32CapDev0, g_stConfig.s32Vipp2Mj};
    return MPP_CHN_S{MOD_ID_VENC, g_stConfig.s32CapDev0, g_stConfig.s32VencChnMj};
}

bool same_channel(const MPP_CHN_S &a, const MPP_CHN_S &b) {
    return a.mModId == b.mModId && a.mDevId == b.mDevId && a.mChnId == b.mChnId;
}

bool known(VX_INT32 h) { return h == VX_RGN_MENU || h == VX_RGN_NOTIFY || h == VX_RGN_SPARE; }

SDL_Surface *make_surface(int w, int h) { return SDL_CreateRGBSurface(0, w, h, 16, kRmask, kGmask, kBmask, kAmask); }

// Copies the surface's rows into the w x h bitmap at its top left; never more
// than the surface holds, whatever its pitch.
void copy_rows(SDL_Surface *src, VX_UINT16 *dst, int w, int h) {
    SDL_LockSurface(src);
    // The smaller of both sizes wins. With the 640 wide strip surface and a 1920 wide bitmap, cw
    // is 640 and the other 1280 pixels of each row keep what the caller put there.
    const int cw = src->w < w ? src->w : w, ch = src->h < h ? src->h : h;
    // The two strides differ in unit: dst advances by w pixels, src by its pitch in bytes, which
    // SDL may pad beyond two bytes per pixel.
    for (int y = 0; y < ch; ++y)
        memcpy(dst + size_t(y) * size_t(w), static_cast<const VX_UINT8 *>(src->pixels) + size_t(y) * size_t(src->pitch),
               size_t(cw) * 2);
    SDL_UnlockSurface(src);
}

}  // namespace

bool vx_region_on_capture(VX_VOID) {
    const VX_INT32 mode = g_stConfig.s32StreamMode;
    return g_stConfig.bUvcStreaming && (mode == VX_STREAM_MODE_YUYV || mode == VX_STREAM_MODE_YUYV_VO);
}

VX_VOID vx_region_position(VX_INT32 s32Handle, VX_INT32 *ps32X, VX_INT32 *ps32Y) {
    VX_INT32 x = 0, y = 0;
    if (s32Handle == VX_RGN_MENU) {
        // Centred, then rounded down to a multiple of 16. For a 1920 x 1080 stream x is 640, and y
        // is 712 / 2 = 356, which becomes 352. Other regions stay at 0, 0.
        x = ((g_stConfig.s32UvcWidth - VX_OSD_SCREEN_W) / 2) & ~15;
        y = ((g_stConfig.s32UvcHeight - VX_OSD_SCREEN_H) / 2) & ~15;
    }
    *ps32X = x;
    *ps32Y = y;
}

VX_INT32 vx_region_init(VX_VOID) {
    for (const RegionGeometry &g : kRegions) {
        RGN_ATTR_S attr;
        memset(&attr, 0, sizeof attr);
        attr.enType = OVERLAY_RGN;
        attr.unAttr.stOverlay.mPixelFmt = PIXEL_FORMAT_RGB_1555;
        attr.unAttr.stOverlay.mSize.Width = g.u32Width;
        attr.unAttr.stOverlay.mSize.Height = g.u32Height;
        attr.unAttr.stOverlay.mBgColor = 0;
        AW_MPI_RGN_Create(g.s32Handle, &attr);
        s_attached[g.s32Handle].bAttached = false;
    }
    return 0;
}

VX_INT32 vx_region_exit(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    // The surfaces are not freed here, so a later vx_surface_init finds them and keeps them.
    for (VX_INT32 h : {VX_RGN_MENU, VX_RGN_NOTIFY}) {
        AW_MPI_RGN_Destroy(h);
        s_attached[h].bAttached = false;
    }
    return 0;
}

VX_INT32 vx_region_attach(VX_INT32 s32Handle) {
    if (!known(s32Handle)) return 0;
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    const MPP_CHN_S chn = target_channel();
    Attached &a = s_attached[s32Handle];
    if (a.bAttached && same_channel(a.stChn, chn)) return 0;
    // The old channel must be left before a.stChn is overwritten below, as it is the only record
    // of where the region sits.
    if (a.bAttached) vx_region_detach(s32Handle);
    const bool capture = chn.mModId == MOD_ID_VIU;
    RGN_CHN_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    attr.bShow = 1;
    attr.enType = OVERLAY_RGN;
    OVERLAY_CHN_ATTR_S &o = attr.unChnAttr.stOverlayChn;
    vx_region_position(s32Handle, &o.stPoint.X, &o.stPoint.Y);
    o.mFgAlpha = capture ? 255 : 0;
    o.mBgAlpha = 0;
    o.mLayer = 0;
    o.stInvertColor.stInvColArea.Width = 16;
    o.stInvertColor.stInvColArea.Height = 16;
    o.stInvertColor.mLumThresh = 60;
    o.stInvertColor.bInvColEn = 0;
    const ERRORTYPE r = AW_MPI_RGN_AttachToChn(s32Handle, &chn, &attr);
    if (capture)
        Vx_Sdk_CheckResult(r, "AW_MPI_RGN_AttachToChn(s32RegionHdl, &ViChn1, &stRgnChnAttr)", __LINE__);
    else
        Vx_Sdk_CheckResult(r, "AW_MPI_RGN_AttachToChn(s32RegionHdl, &VEnChn1, &stRgnChnAttr)", __LINE__);
    // Recorded only on success, so after a failed attach the next call tries again instead of
    // returning early.
    if (r == SUCCESS) a = Attached{true, chn};
    return 0;
}

VX_INT32 vx_region_detach(VX_INT32 s32Handle) {
    if (!known(s32Handle)) return 0;
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    Attached &a = s_attached[s32Handle];
    if (!a.bAttached) return 0;
    // Uses the remembered channel and not target_channel(), which may already name another one
    // after a mode change.
    AW_MPI_RGN_DetachFromChn(s32Handle, &a.stChn);
    a.bAttached = false;
    return 0;
}

VX_INT32 vx_region_update(VX_INT32 s32Handle) {
    if (s32Handle != VX_RGN_MENU && s32Handle != VX_RGN_NOTIFY) return 0;
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    const bool menu = s32Handle == VX_RGN_MENU;
    SDL_Surface *src = menu ? s_screen : vx_notify_surface();
    if (!src) return -1;
    BITMAP_S bmp;
    memset(&bmp, 0, sizeof bmp);
    bmp.mPixelFormat = PIXEL_FORMAT_RGB_1555;
    bmp.mWidth = menu ? VX_OSD_SCREEN_W : VX_OSD_NOTIFY_W;
    bmp.mHeight = menu ? VX_OSD_SCREEN_H : VX_OSD_NOTIFY_H;
    // Computed from the pixel format, width and height, so those three must be filled in first.
    const VX_UINT32 size = BITMAP_S_GetdataSize(&bmp);
    bmp.mpData = malloc(size);
    if (!bmp.mpData) return -1;
    // Zero pixels have their alpha bit clear; they fill the part of the bitmap that a narrower
    // surface does not cover.
    memset(bmp.mpData, 0, size);
    copy_rows(src, static_cast<VX_UINT16 *>(bmp.mpData), int(bmp.mWidth), int(bmp.mHeight));
    AW_MPI_RGN_SetBitMap(s32Handle, &bmp);
    free(bmp.mpData);
    return 0;
}

VX_INT32 vx_surface_init(VX_VOID) {
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    // Each surface is made only while its pointer is null, so repeated calls are harmless and a
    // retry after a failure continues with the missing ones.
    if (!s_screen) s_screen = make_surface(VX_OSD_SCREEN_W, VX_OSD_SCREEN_H);
    if (!s_screen) {
        vx_region_exit();
        return -1;
    }
    if (!s_notify) s_notify = make_surface(VX_OSD_NOTIFY_W, VX_OSD_NOTIFY_H);
    if (!s_notify) {
        printf("Create notify error.......................%s\r\n", SDL_GetError());
        vx_region_exit();
        return -1;
    }
    if (!s_notifyYUV) s_notifyYUV = make_surface(VX_OSD_NOTIFY_YUV_W, VX_OSD_NOTIFY_H);
    if (!s_notifyYUV) {
        printf("Create notify for YUV error.......................%s\r\n", SDL_GetError());
        vx_region_exit();
        return -1;
    }
    return 0;
}

VX_INT32 vx_overlay_init(VX_VOID) {
    // Regions come first because vx_surface_init destroys them again when a surface cannot be
    // made.
    vx_region_init();
    return vx_surface_init();
}

SDL_Surface *vx_screen_surface(VX_VOID) { return s_screen; }

// The answer changes with the stream mode, so fetch the pointer for each drawing rather than
// keeping it.
SDL_Surface *vx_notify_surface(VX_VOID) { return vx_region_on_capture() ? s_notifyYUV : s_notify; }
