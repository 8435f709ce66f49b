// Pointer presses on the front-end's screens. Every screen is worked with
// keys; a press is mapped onto that model: it moves the focus frame onto the
// item under the pointer and posts OK, so the dispatcher runs the same code
// as for the OK key. A few controls act directly (pen palette, clear-all,
// freeze, the view panes, the highlight and mask tools).
//
// What a press does is a pure function of the screen state (Vx_Gui_Hit), so
// every screen's areas can be checked row by row; Vx_GET_MouseMessage takes
// the state from the globals, asks it and carries the answer out.
#ifndef VX_GUI_HIT_H
#define VX_GUI_HIT_H

#include "vx_type.h"

// The state a press is judged by (the globals of the same meaning).
typedef struct {
    VX_INT32 s32Gui, s32Mode;            // GUI, MiniGuiMode
    VX_INT32 s32X, s32Y;                 // MOUSE_X, MOUSE_Y
    VX_INT32 s32Cursor;                  // Cursor
    VX_INT32 s32FrameW, s32FrameH;       // Frame_dw, Frame_dh (an enlarged split pane is 1920 x 1080)
    VX_INT32 s32SplitMode, s32SPNum;     // SplitMode (0 two-way, 1 four-way), SPNum
    VX_INT32 s32PenOpen, s32LMenuFirst;  // penopen, LMenuFIRST
    VX_INT32 s32MenuShow, s32VolumeShow;
    VX_INT32 s32MiracastMenu, s32Peers, s32PeerPage;  // Miracast_Menu, Miracast_ObjectNum, Miracast_ObjectPage
    VX_INT32 s32Layerpage, s32L2mx, s32Lv;            // settings menu
    VX_INT32 s32FileError, s32MemoryOpen, s32PlayOpen, s32FileCount, s32ThumbnailPage;
    VX_INT32 s32CopyMode, s32DeleteMode, s32CheckNum;
} VX_HIT_IN_S;

// What a press does.
enum VX_HIT_ACT_E {
    HIT_NONE = 0,
    HIT_OK,           // the frame (when bFrame) and post OK; the screen's choice takes s32Value (>= 0)
    HIT_ARROW,        // the peer choice takes s32Value, then post s32Code (up or down)
    HIT_VIEW,         // a view's pane or picture: the frame position (when bFrame), PSFIRST 1, key 5, redraw all
    HIT_PAGE,         // settings page s32Value, its first item chosen, redraw all, the position reported
    HIT_PEN_CLOSE,    // pen button: the palette closes
    HIT_PALETTE,      // palette handle: the palette opens or closes
    HIT_PEN_COLOUR,   // pencolour s32Value
    HIT_PEN_WIDTH,    // penWidth s32Value
    HIT_PALETTE_ROW,  // a palette row outside its swatches
    HIT_CLEAR,        // clear-all: the pen layer emptied
    HIT_FREEZE,       // freeze on or off
    HIT_HIGHLIGHT,    // open the highlight tool
    HIT_MASK,         // open the mask tool
};

typedef struct {
    VX_INT32 s32Act;  // VX_HIT_ACT_E
    VX_BOOL bFrame;   // the frame moves to x, y (and w, h when not 0)
    VX_INT32 x, y, w, h;
    VX_BOOL bClick;     // MOUSE_SETOK 1: the OK comes from a click on an entry
    VX_INT32 s32Value;  // the choice (lv, L2lv, L3lv, RecordLv, Miracast_lv, page, pen value); -1 none
    VX_INT32 s32Code;   // HIT_ARROW: the code posted
} VX_HIT_S;

// What a press (button down) at the input's position does on its screen.
VX_HIT_S Vx_Gui_Hit(const VX_HIT_IN_S *pstIn);
// The input from the front-end's globals.
VX_HIT_IN_S Vx_Gui_HitState(VX_VOID);

// ---- the highlight and mask tools' rectangle ----

#define VX_DRAG_LEFT   60  // the rectangle stays inside X 60..1860, Y 35..1045
#define VX_DRAG_TOP    35
#define VX_DRAG_RIGHT  1860
#define VX_DRAG_BOTTOM 1045
#define VX_DRAG_MIN_W  240  // smallest size after a resize
#define VX_DRAG_MIN_H  135

// The shown rectangles (left, top, right, bottom), read by the painters.
extern VX_INT32 Light[4], MASK[4];
// Working rectangle and the one after the previous event: (left, top), (right, bottom).
extern VX_INT32 LightData[2][2], MaskData[2][2], OldLightData[2][2], OldMaskData[2][2];
// What is dragged: 0 nothing, 1 top, 2 bottom, 3 left, 4 right edge, 5 the whole rectangle.
extern VX_INT32 Light_Flag, Mask_Flag;
// 1 while a drag is in progress.
extern VX_INT32 Light_Show, Mask_Show;
// Half width and height of the rectangle being moved.
extern VX_INT32 LightL, LightH, MaskL, MaskH;
// Highlight: 0 until its first rectangle has been drawn.
extern VX_INT32 Light_First;

// Puts a tool's rectangle to its opening state (highlight: none yet; mask: the whole area).
VX_VOID Vx_Gui_HighlightOpen(VX_VOID);
VX_VOID Vx_Gui_MaskOpen(VX_VOID);

// One pointer event on the highlight (bMask false) or mask screen: s32Message
// 4 for a move, 3194 for a button change; button state and position as the
// pointer globals hold them. True when the screen must be redrawn. Leaving
// the tool by its camera icon is the caller's (Vx_GET_MouseMessage).
VX_BOOL Vx_Gui_Drag(VX_BOOL bMask, VX_INT32 s32Message, VX_INT32 s32Type, VX_INT32 s32X, VX_INT32 s32Y);

#endif
