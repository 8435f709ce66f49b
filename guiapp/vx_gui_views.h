// The picture-in-picture and split views: opening them from the tool bar,
// their keys and the picture picker's, and the layout codes sent to the
// camera, which places the live camera and the HDMI input under the
// front-end's layer. The painters are MiniguiTest's (Vx_MINIGUI_PinpAndSplit,
// _Pinp, _Split).
#ifndef VX_GUI_VIEWS_H
#define VX_GUI_VIEWS_H

#include <minigui/common.h>

#include "vx_type.h"

// Kinds of a view slot {kind, index}: the letters of camera, HDMI, image, free.
#define VX_SLOT_CAMERA 67
#define VX_SLOT_HDMI   72
#define VX_SLOT_IMAGE  73
#define VX_SLOT_FREE   70

// Layout codes: 0 not shown, 1..4 quarters, 5 full screen, 6 the small
// window, 7 and 8 the halves of the two-way split.
extern VX_INT32 camlayout, hdmilayout;
// 0 two-way split, 1 four quarters; the pane whose menu is open or that is
// enlarged (1..4, 7, 8); 1 while the enlarged pane is the camera.
extern VX_INT32 SplitMode, FrameSplit, camfull;

// Tool-bar OK on the split (MODE_SPLIT) or picture-in-picture (MODE_PINP)
// button: the view with what the storages and the HDMI input offer. False
// when there is nothing to show (the tool bar stays).
VX_BOOL Vx_Gui_OpenView(VX_INT32 s32Mode);
// The pane under a focus frame at (x, y): 1..4, 7, 8, or 0.
VX_INT32 Vx_Gui_SplitPane(VX_INT32 x, VX_INT32 y);
// Every slot free, no source shown, the first-paint flags and lists cleared.
VX_VOID Vx_Gui_ResetViews(VX_VOID);
// Codes on the view screens and the picker (GUI 0, 17, 18, 19): state change
// and repaint. True when the code was handled here.
VX_BOOL Vx_Gui_ViewKeys(VX_INT32 s32Code, HWND hwnd);

// Puts the views' state back to its start values (a fresh start).
VX_VOID Vx_Views_ResetState(VX_VOID);

#endif
