// Video-output layer layouts.
#include "vx_layout.h"

#include <string.h>

#include "vx_sdk_config.h"
#include "vx_system_state.h"

namespace {

// Judged by height, except that 480 lines count as 4:3 only together with a width of 640.
VX_BOOL vx_is_43(VX_INT32 W, VX_INT32 H) {
    return (H == 1440 || H == 2880 || H == 960 || H == 768 || (W == 640 && H == 480)) ? VX_TRUE : VX_FALSE;
}

VX_BOOL vx_is_vga(VX_INT32 W, VX_INT32 H) { return (W == 640 && H == 480) ? VX_TRUE : VX_FALSE; }

// The casts to unsigned turn a negative width or height into a huge one, so callers must pass
// sizes of at least 0.
RECT_S vx_rect(VX_INT32 x, VX_INT32 y, VX_INT32 w, VX_INT32 h) { return RECT_S{x, y, (VX_UINT32)w, (VX_UINT32)h}; }

// The picture-in-picture window, the same for both layers.
RECT_S vx_window(VX_INT32 W, VX_INT32 H) {
    // Positions and sizes are fractions of a 3840 x 2160 design, moved in by 6 pixels on each
    // side, hence the 12 off the size. The products come before the division so that little is
    // lost to rounding.
    if (H == 768) return vx_rect(W * 2714 / 3840 + 6, H * 1494 / 2160 + 6, W * 1024 / 3840 - 12, H * 576 / 2160 - 12);
    // The height is taken as 9 * (W / 16) instead of H, with the 9 already multiplied in (13446 =
    // 9 * 1494, 5184 = 9 * 576), so the window keeps its shape on a taller display. W = 1920 gives
    // 1363, 753 and 500 x 276.
    return vx_rect(W * 2714 / 3840 + 6, (W / 16) * 13446 / 2160 + 6, W * 1024 / 3840 - 12, (W / 16) * 5184 / 2160 - 12);
}

// Layout 9 (the image-choice screen) at x.
RECT_S vx_choice(VX_INT32 x, VX_INT32 W, VX_INT32 H) {
    // Here the height is 3 * (W / 4), with the 3 multiplied into 480 and 972. 1024 x 768 gives y
    // 56 and 153 x 115.
    if (H == 768) return vx_rect(x, (W / 4) * 480 / 2160, W * 576 / 3840, (W / 4) * 972 / 2160);
    // W = 1920 gives y 80 and 288 x 162. The camera then starts at x 664 and ends at 952, and the
    // HDMI picture starts at 967, so the two stand side by side.
    return vx_rect(x, (W / 16) * 1440 / 2160, W * 576 / 3840, (W / 16) * 2916 / 2160);
}

RECT_S vx_camera_169(VX_INT32 W, VX_INT32 H, VX_UINT8 u8Layout, const RECT_S &cur) {
    const VX_INT32 w = W / 2, h = H / 2;
    switch (u8Layout) {
    case 0:
        // Layout 0 shrinks the layer to one pixel in the bottom right corner.
        return vx_rect(W - 1, H - 1, 1, 1);
    case 1:
        return vx_rect(0, 0, w, h);
    case 2:
        return vx_rect(W / 2, 0, w, h);
    case 3:
        return vx_rect(0, H / 2, w, h);
    case 4:
        return vx_rect(W / 2, H / 2, w, h);
    case 5:
        return vx_rect(0, 0, W, H);
    case 6:
        return vx_window(W, H);
    case 7:
        // Starting at a quarter of the height centres the half-height picture: 270 + 540 + 270 =
        // 1080.
        return vx_rect(0, H / 4, w, h);
    case 8:
        return vx_rect(W / 2, H / 4, w, h);
    case 9:
        return vx_choice(W * 1329 / 3840, W, H);
    default:
        return vx_rect(cur.X, cur.Y, w, h);
    }
}

RECT_S vx_camera_43(VX_INT32 W, VX_INT32 H, VX_UINT8 u8Layout, const RECT_S &cur) {
    const VX_BOOL bVga = vx_is_vga(W, H), b768 = H == 768 ? VX_TRUE : VX_FALSE;
    // Each 4:3 picture is centred in its half of the width. For W = 1920, m is 120 and the size
    // 720 x 540, so the left one spans 120 to 840 and the right one starts at 1080.
    VX_INT32 m = W / 4 - 3 * (W / 16), w = 3 * (W / 8), h = 9 * (W / 32);
    if (bVga) {
        m = 20;
        w = 320;
        h = 240;
    } else if (b768) {
        w = W / 2;
        h = H / 2;
    }
    const VX_INT32 xLeft = b768 ? 0 : m;
    // On 640 x 480 the right picture spans 380 to 700, so X is not bounded by W there.
    const VX_INT32 xRight = bVga ? 380 : (b768 ? W / 2 : W / 2 + m);
    const VX_INT32 yLow = bVga ? 240 : (b768 ? H / 2 : 9 * (W / 32));
    const VX_INT32 yMid = bVga ? 120 : (b768 ? H / 4 : 9 * W / 64);
    switch (u8Layout) {
    case 0:
        return vx_rect(W - 1, H - 1, 1, 1);
    case 1:
        return vx_rect(xLeft, 0, w, h);
    case 2:
        return vx_rect(xRight, 0, w, h);
    case 3:
        return vx_rect(m, yLow, w, h);
    case 4:
        return vx_rect(xRight, yLow, w, h);
    case 5:
        if (bVga) return vx_rect(40, 0, W, H);
        if (b768) return vx_rect(0, 0, W, H);
        // Centres a 4:3 picture using H alone, W / 2 being 2 * (H / 3) on a 4:3 display. 1920 x
        // 1440 gives x 240 and 1440 x 1080.
        return vx_rect(2 * (H / 3) - H / 2, 0, H, 3 * (H / 4));
    case 6:
        return vx_window(W, H);
    case 7:
        return vx_rect(xLeft, yMid, w, h);
    case 8:
        return vx_rect(xRight, yMid, w, h);
    case 9:
        return vx_choice(W * 1329 / 3840, W, H);
    default:
        return vx_rect(cur.X, cur.Y, w, h);
    }
}

}  // namespace

VX_LAYOUT_S Vx_Layout_Camera(VX_INT32 W, VX_INT32 H, VX_UINT8 u8Layout, VX_UINT8 u8Mode, const RECT_S *pstCurrent) {
    VX_LAYOUT_S stOut;
    // The current rectangle is dereferenced for every layout, so pstCurrent must not be null even
    // where its position goes unused.
    stOut.stRect =
        vx_is_43(W, H) ? vx_camera_43(W, H, u8Layout, *pstCurrent) : vx_camera_169(W, H, u8Layout, *pstCurrent);
    stOut.u32Priority = 1;
    // Full screen in split mode gets 6, above the 4 of a half-size HDMI layer, and the window's 11
    // is above both.
    if (u8Layout == VX_LAYOUT_FULL && u8Mode == VX_MODE_SPLIT)
        stOut.u32Priority = 6;
    else if (u8Layout == VX_LAYOUT_WINDOW)
        stOut.u32Priority = 11;
    return stOut;
}

VX_LAYOUT_S Vx_Layout_Hdmi(VX_INT32 W, VX_INT32 H, VX_UINT8 u8Layout, VX_UINT8 u8Mode, const RECT_S *pstCurrent) {
    const VX_BOOL bVga = vx_is_vga(W, H);
    const VX_BOOL bFullHeight = (bVga || H == 768) ? VX_TRUE : VX_FALSE;
    // Height of a 16:9 picture of full width. On 1920 x 1440 it is 1080, so a half-size picture is
    // 960 x 540 and not 720 high.
    const VX_INT32 h16 = 9 * W / 16;
    const VX_INT32 w = W / 2, h = bFullHeight ? H / 2 : h16 / 2;
    RECT_S r;
    switch (u8Layout) {
    case 0:
        r = vx_rect(W / 2, H / 2, 1, 1);
        break;
    case 1:
        r = vx_rect(0, 0, w, h);
        break;
    case 2:
        r = vx_rect(W / 2, 0, w, h);
        break;
    case 3:
        r = vx_rect(0, h16 / 2, w, h);
        break;
    case 4:
        r = vx_rect(W / 2, h16 / 2, w, h);
        break;
    case 5:
        r = vx_rect(bVga ? 40 : 0, 0, W, bFullHeight ? H : h16);
        break;
    case 6:
        r = vx_window(W, H);
        break;
    case 7:
        r = vx_rect(0, H / 4, w, h);
        break;
    case 8:
        r = vx_rect(W / 2, H / 4, w, h);
        break;
    case 9:
        r = vx_choice(W * 1935 / 3840, W, H);
        break;
    default:
        r = vx_rect(pstCurrent->X, pstCurrent->Y, w, h);
        break;
    }
    VX_LAYOUT_S stOut;
    stOut.stRect = r;
    // The values interlock with the camera's: hidden (0) is below its usual 1, and the ordinary
    // layouts (4) are above it.
    if (u8Layout == VX_LAYOUT_FULL && u8Mode == VX_MODE_SPLIT)
        stOut.u32Priority = 6;
    else if (u8Layout == VX_LAYOUT_WINDOW)
        stOut.u32Priority = 11;
    else if (u8Layout == VX_LAYOUT_HIDDEN)
        stOut.u32Priority = 0;
    else
        stOut.u32Priority = 4;
    return stOut;
}

// Gives the camera the rectangle of its layout 5, but with priority 1 whatever the mode. Other
// layers get the whole display, even a 4:3 one.
VX_LAYOUT_S Vx_Layout_Full(VX_INT32 W, VX_INT32 H, VX_BOOL bCameraLayer) {
    VX_LAYOUT_S stOut;
    stOut.u32Priority = 1;
    if (bCameraLayer && vx_is_43(W, H)) {
        if (vx_is_vga(W, H))
            stOut.stRect = vx_rect(40, 0, W, H);
        else if (H == 768)
            stOut.stRect = vx_rect(0, 0, W, H);
        else
            stOut.stRect = vx_rect(2 * (H / 3) - H / 2, 0, H, 3 * (H / 4));
    } else {
        stOut.stRect = vx_rect(0, 0, W, H);
    }
    return stOut;
}

namespace {

// Reads the layer, changes only its rectangle, writes it back, then the priority.
template <class F>
VX_VOID vx_apply(VX_INT32 s32Layer, F fnLayout) {
    VO_VIDEO_LAYER_ATTR_S stAttr;
    // The result of the read below is not checked, so the zeros keep the fields defined if it
    // fills in nothing.
    memset(&stAttr, 0, sizeof(stAttr));
    AW_MPI_VO_GetVideoLayerAttr(s32Layer, &stAttr);
    // The layout sees the rectangle as it was read and returns a copy, so this must come before
    // the assignment that overwrites it.
    const VX_LAYOUT_S stOut = fnLayout(stAttr.stDispRect);
    stAttr.stDispRect = stOut.stRect;
    AW_MPI_VO_SetVideoLayerAttr(s32Layer, &stAttr);
    AW_MPI_VO_SetVideoLayerPriority(s32Layer, stOut.u32Priority);
}

}  // namespace

// Display size and mode are read at the time of the call, so a later change of either needs
// another call to move the layer.
VX_VOID Vx_Video_ChangeArea(VX_INT32 s32Layer, VX_UINT8 u8Layout) {
    vx_apply(s32Layer, [u8Layout](const RECT_S &cur) {
        return Vx_Layout_Camera(g_stConfig.s32VoWidth, g_stConfig.s32VoHeight, u8Layout, Vx_State_GetMode(), &cur);
    });
}

VX_VOID Vx_Video_ChangeHDMI(VX_INT32 s32Layer, VX_UINT8 u8Layout) {
    vx_apply(s32Layer, [u8Layout](const RECT_S &cur) {
        return Vx_Layout_Hdmi(g_stConfig.s32VoWidth, g_stConfig.s32VoHeight, u8Layout, Vx_State_GetMode(), &cur);
    });
}

VX_VOID Vx_Video_FullScreen(VX_INT32 s32Layer) {
    // Only the layer stored in s32Hlay0 gets the 4:3 treatment.
    const VX_BOOL bCamera = s32Layer == g_stConfig.s32Hlay0 ? VX_TRUE : VX_FALSE;
    vx_apply(s32Layer, [bCamera](const RECT_S &) {
        return Vx_Layout_Full(g_stConfig.s32VoWidth, g_stConfig.s32VoHeight, bCamera);
    });
}
