// Video-output layer layouts: the front-end's layout numbers 0..9 for the
// camera layer and the HDMI-input layer (split view, picture-in-picture,
// image-choice screen) turned into display rectangles and priorities.
#ifndef VX_LAYOUT_H
#define VX_LAYOUT_H

#include "mpi_vo.h"
#include "vx_type.h"

#define VX_LAYOUT_HIDDEN 0
#define VX_LAYOUT_FULL   5
#define VX_LAYOUT_WINDOW 6
#define VX_LAYOUT_CHOICE 9

typedef struct {
    RECT_S stRect;
    VX_UINT32 u32Priority;
} VX_LAYOUT_S;

// The decisions alone, for a W x H display and operating mode u8Mode. A
// layout above 9 gives the default size at the position in *pstCurrent.
VX_LAYOUT_S Vx_Layout_Camera(VX_INT32 W, VX_INT32 H, VX_UINT8 u8Layout, VX_UINT8 u8Mode, const RECT_S *pstCurrent);
VX_LAYOUT_S Vx_Layout_Hdmi(VX_INT32 W, VX_INT32 H, VX_UINT8 u8Layout, VX_UINT8 u8Mode, const RECT_S *pstCurrent);
VX_LAYOUT_S Vx_Layout_Full(VX_INT32 W, VX_INT32 H, VX_BOOL bCameraLayer);

// Applied to a layer: its attributes read, the rectangle changed and written
// back, then the priority. The display size is that of g_stConfig.
VX_VOID Vx_Video_ChangeArea(VX_INT32 s32Layer, VX_UINT8 u8Layout);
VX_VOID Vx_Video_ChangeHDMI(VX_INT32 s32Layer, VX_UINT8 u8Layout);
VX_VOID Vx_Video_FullScreen(VX_INT32 s32Layer);

#endif
