// The highlight and mask tools: one rectangle on the live picture, drawn,
// moved and resized with the pointer, and the two screens that show it.
// Rectangles are inclusive pixel ranges (left, top, right, bottom).
#include <stdlib.h>

#include "vx_gui_object.h"
#include "vx_gui_hit.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"

VX_INT32 Light[4], MASK[4];
VX_INT32 LightData[2][2], MaskData[2][2], OldLightData[2][2], OldMaskData[2][2];
VX_INT32 Light_Flag, Mask_Flag, Light_Show, Mask_Show;
VX_INT32 LightL, LightH, MaskL, MaskH;
VX_INT32 Light_First;

namespace {

typedef VX_INT32 Corners[2][2];

// One tool's variables.
struct Tool {
    VX_INT32 (&shown)[4];
    Corners &data, &old;
    VX_INT32 &flag, &show, &start, &l, &h;
};
Tool tool(bool bMask) {
    if (bMask) return {MASK, MaskData, OldMaskData, Mask_Flag, Mask_Show, Mask_Start, MaskL, MaskH};
    return {Light, LightData, OldLightData, Light_Flag, Light_Show, Light_Start, LightL, LightH};
}

enum { FLAG_NONE, FLAG_TOP, FLAG_BOTTOM, FLAG_LEFT, FLAG_RIGHT, FLAG_MOVE };

VX_VOID copy(Corners &to, const Corners &from) {
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) to[i][j] = from[i][j];
}
VX_VOID set(Corners &to, VX_INT32 l, VX_INT32 t, VX_INT32 r, VX_INT32 b) {
    to[0][0] = l;
    to[0][1] = t;
    to[1][0] = r;
    to[1][1] = b;
}
VX_VOID show_rect(VX_INT32 (&shown)[4], const Corners &c) {
    shown[0] = c[0][0];
    shown[1] = c[0][1];
    shown[2] = c[1][0];
    shown[3] = c[1][1];
}
// Working, stored and shown rectangle all take c.
VX_VOID store(Tool &t, const Corners &c) {
    if (&c != &t.data) copy(t.data, c);
    copy(t.old, c);
    show_rect(t.shown, c);
}

VX_INT32 clamp(VX_INT32 v, VX_INT32 lo, VX_INT32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// The first highlight: the first move anchors it, each later move spans it
// from the anchor to the pointer.
VX_BOOL first_rectangle(VX_INT32 s32Message, VX_INT32 x, VX_INT32 y) {
    if (s32Message != 4) return VX_FALSE;
    if (Light_Show == 0) {
        set(LightData, x, y, x, y);
        Light_Show = 1;
        return VX_FALSE;
    }
    LightData[1][0] = x;
    LightData[1][1] = y;
    const VX_INT32 ax = LightData[0][0], ay = LightData[0][1];
    if (x == ax || y == ay) return VX_FALSE;
    Light[0] = clamp(ax < x ? ax : x, VX_DRAG_LEFT, VX_DRAG_RIGHT);
    Light[1] = clamp(ay < y ? ay : y, VX_DRAG_TOP, VX_DRAG_BOTTOM);
    Light[2] = clamp(ax < x ? x : ax, VX_DRAG_LEFT, VX_DRAG_RIGHT);
    Light[3] = clamp(ay < y ? y : ay, VX_DRAG_TOP, VX_DRAG_BOTTOM);
    Light_Start = 1;
    return VX_TRUE;
}

// What a held button takes hold of: an edge (within 16 pixels above or
// below, 29 to the sides), else the inside well clear of the edges.
VX_VOID grab(Tool &t, VX_INT32 x, VX_INT32 y) {
    const VX_INT32 l = t.shown[0], tp = t.shown[1], r = t.shown[2], b = t.shown[3];
    if (t.flag == FLAG_MOVE) return;
    const bool bAcross = l < x && x < r, bAlong = tp < y && y < b;
    if (bAcross && abs(y - tp) <= 16)
        t.flag = FLAG_TOP;
    else if (bAcross && abs(y - b) <= 16)
        t.flag = FLAG_BOTTOM;
    else if (abs(x - l) <= 29 && bAlong)
        t.flag = FLAG_LEFT;
    else if (abs(x - r) <= 29 && bAlong)
        t.flag = FLAG_RIGHT;
    else if (t.flag == FLAG_NONE && l + 60 < x && x < r - 60 && tp + 35 < y && y < b - 35)
        t.flag = FLAG_MOVE;
}

// The whole rectangle follows the pointer at the offset it was grabbed
// with, its size kept, stopped at the limits.
VX_BOOL move(Tool &t, VX_INT32 x, VX_INT32 y) {
    if (t.show == 0) {
        set(t.data, t.shown[0], t.shown[1], t.shown[2], t.shown[3]);
        copy(t.old, t.data);
        t.l = (t.shown[2] - t.shown[0]) / 2;
        t.h = (t.shown[3] - t.shown[1]) / 2;
        t.show = 1;
        return VX_FALSE;
    }
    const VX_INT32 w = t.old[1][0] - t.old[0][0], hgt = t.old[1][1] - t.old[0][1];
    VX_INT32 l = x - t.l, tp = y - t.h;
    l = clamp(l, VX_DRAG_LEFT, VX_DRAG_RIGHT - w);
    tp = clamp(tp, VX_DRAG_TOP, VX_DRAG_BOTTOM - hgt);
    Corners c;
    set(c, l, tp, l + w, tp + hgt);
    store(t, c);
    t.start = 1;
    return VX_TRUE;
}

// The dragged edge follows the pointer; once the tool has been used, an
// edge pushed inwards stops at the smallest size.
VX_BOOL resize(Tool &t, VX_INT32 x, VX_INT32 y) {
    Corners &d = t.data;
    switch (t.flag) {
    case FLAG_TOP:
        d[0][1] = y < VX_DRAG_TOP + 1 ? VX_DRAG_TOP : y;
        break;
    case FLAG_BOTTOM:
        d[1][1] = y > VX_DRAG_BOTTOM - 1 ? VX_DRAG_BOTTOM : y;
        break;
    case FLAG_LEFT:
        d[0][0] = x < VX_DRAG_LEFT + 1 ? VX_DRAG_LEFT : x;
        break;
    default:
        d[1][0] = x > VX_DRAG_RIGHT - 1 ? VX_DRAG_RIGHT : x;
        break;
    }
    if (t.start == 1) {
        if (d[0][0] > t.old[0][0] && d[1][0] - d[0][0] < VX_DRAG_MIN_W) d[0][0] = d[1][0] - VX_DRAG_MIN_W;
        if (d[1][0] < t.old[1][0] && d[1][0] - d[0][0] < VX_DRAG_MIN_W) d[1][0] = d[0][0] + VX_DRAG_MIN_W;
        if (d[0][1] > t.old[0][1] && d[1][1] - d[0][1] < VX_DRAG_MIN_H) d[0][1] = d[1][1] - VX_DRAG_MIN_H;
        if (d[1][1] < t.old[1][1] && d[1][1] - d[0][1] < VX_DRAG_MIN_H) d[1][1] = d[0][1] + VX_DRAG_MIN_H;
        store(t, d);
    }
    if (t.show == 0)
        t.show = 1;
    else
        t.start = 1;
    return VX_TRUE;
}

// Button up: the first highlight is finished at the smallest size at
// least, growing away from the near limits; a drag ends.
VX_BOOL release(Tool &t, bool bMask) {
    if (!bMask && Light_First == 0 && Light_Start == 1) {
        Light_First = 1;
        VX_INT32 l = Light[0], tp = Light[1], r = Light[2], b = Light[3];
        if (r - l < VX_DRAG_MIN_W) {
            if (l < VX_DRAG_RIGHT - VX_DRAG_MIN_W + 1)
                r = l + VX_DRAG_MIN_W;
            else
                l = r - VX_DRAG_MIN_W;
        }
        if (b - tp < VX_DRAG_MIN_H) {
            if (tp < VX_DRAG_BOTTOM - VX_DRAG_MIN_H + 1)
                b = tp + VX_DRAG_MIN_H;
            else
                tp = b - VX_DRAG_MIN_H;
        }
        set(t.data, l, tp, r, b);
        store(t, t.data);
    }
    if (t.show != 1) return VX_FALSE;
    if (t.flag == FLAG_MOVE) {
        t.l = (t.shown[2] - t.shown[0]) / 2;
        t.h = (t.shown[3] - t.shown[1]) / 2;
    }
    t.show = 0;
    t.flag = FLAG_NONE;
    return VX_TRUE;
}

// Fills what lies inside `outer` around `inner` (both inclusive).
VX_VOID fill_around(HDC hdc, const RECT &outer, VX_INT32 l, VX_INT32 t, VX_INT32 r, VX_INT32 b) {
    const VX_INT32 top = t > outer.top ? t : outer.top, bottom = b < outer.bottom ? b : outer.bottom;
    FillBox(hdc, outer.left, outer.top, outer.right - outer.left + 1, t - outer.top);
    FillBox(hdc, outer.left, b + 1, outer.right - outer.left + 1, outer.bottom - b);
    FillBox(hdc, outer.left, top, l - outer.left, bottom - top + 1);
    FillBox(hdc, r + 1, top, outer.right - r, bottom - top + 1);
}

const RECT kScreen = {0, 0, 1919, 1079};
const uint32_t kDim = 0x80000000, kVeil = 0x30000000, kBlack = 0xFF000000;

VX_VOID camera_icon(HDC hdc) { Vx_Gui_Draw(hdc, Vx_Gui_Picture("Q40R_ICON_Cam.png"), 60, 987, 48, 48); }

}  // namespace

VX_VOID Vx_Gui_HighlightOpen(VX_VOID) {
    for (VX_INT32 &v : Light) v = 0;
    set(LightData, 0, 0, 0, 0);
    set(OldLightData, 0, 0, 0, 0);
    Light_First = Light_Flag = Light_Show = Light_Start = 0;
}

VX_VOID Vx_Gui_MaskOpen(VX_VOID) {
    set(MaskData, VX_DRAG_LEFT, VX_DRAG_TOP, VX_DRAG_RIGHT, VX_DRAG_BOTTOM);
    Tool t = tool(true);
    store(t, MaskData);
    Mask_Flag = Mask_Show = Mask_Start = 0;
}

VX_BOOL Vx_Gui_Drag(VX_BOOL bMask, VX_INT32 s32Message, VX_INT32 s32Type, VX_INT32 s32X, VX_INT32 s32Y) {
    Tool t = tool(bMask);
    if (s32Type == 0) return release(t, bMask);
    if (s32Type != 1) return VX_FALSE;
    if (!bMask && Light_First == 0) return first_rectangle(s32Message, s32X, s32Y);
    grab(t, s32X, s32Y);
    if (t.flag == FLAG_MOVE) return move(t, s32X, s32Y);
    if (t.flag != FLAG_NONE) return resize(t, s32X, s32Y);
    return VX_FALSE;
}

// Darkens everything but the rectangle, which keeps a faint veil; before the
// first rectangle, the hint on a dimmed screen.
VX_VOID MiniguiTest::Vx_MINIGUI_Highlight(HWND, HDC hdc) {
    SetBrushColor(hdc, kDim);
    if (Light_Start == 0) {
        FillBox(hdc, 0, 0, 1920, 1080);
        Vx_Gui_Draw(hdc, Vx_Gui_LangPicture("Message_Highlight1"), 540, 345, 840, 45);
        Vx_Gui_Draw(hdc, Vx_Gui_Picture("Q40R_HighlightRange.png"), 810, 390, 300, 300);
    } else {
        const RECT inner = {VX_DRAG_LEFT, VX_DRAG_TOP, VX_DRAG_RIGHT - 1, VX_DRAG_BOTTOM - 1};
        fill_around(hdc, kScreen, inner.left, inner.top, inner.right, inner.bottom);
        fill_around(hdc, inner, Light[0], Light[1], Light[2], Light[3]);
        SetBrushColor(hdc, kVeil);
        FillBox(hdc, Light[0], Light[1], Light[2] - Light[0] + 1, Light[3] - Light[1] + 1);
        if (MOUSE_Type == 1) return;  // no icon while dragging
    }
    camera_icon(hdc);
}

// Covers the rectangle with black over a faint veil elsewhere.
VX_VOID MiniguiTest::Vx_MINIGUI_Mask(HWND, HDC hdc) {
    SetBrushColor(hdc, kVeil);
    fill_around(hdc, kScreen, MASK[0], MASK[1], MASK[2], MASK[3]);
    SetBrushColor(hdc, kBlack);
    // The whole rectangle, its bottom row included: a row left out would let
    // the picture show through the mask.
    FillBox(hdc, MASK[0], MASK[1], MASK[2] - MASK[0] + 1, MASK[3] - MASK[1] + 1);
    if (MOUSE_Type == 1 && Mask_Start == 1) return;
    camera_icon(hdc);
}
