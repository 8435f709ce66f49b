// The on-screen menu's pages: which pictures, digits, texts and which frame
// a menu position shows (the page plan), and its drawing into the menu
// surface. The plan is worked out apart from the drawing so that the choice of
// pictures can be checked without decoding any.
#ifndef VX_OSD_RENDER_H
#define VX_OSD_RENDER_H

#include <string>
#include <vector>

#include "vx_osd_menu.h"
#include "vx_type.h"

#define VX_OSD_IMAGE_DIR "/mnt/app_data/MINIGUI_Image/"
#define VX_OSD_WIDTH     640
#define VX_OSD_HEIGHT    368
#define VX_OSD_FRAME     3  // frame thickness

// One drawing step of a page, in drawing order.
struct VX_OSD_OP_S {
    enum Kind { HALF, QUARTER, FULL, TEXT, FRAME } eKind;
    std::string strArg;  // picture path, or the glyph text
    VX_INT32 s32X, s32Y;
    VX_INT32 as32Rect[4][4];  // FRAME: top, bottom, left, right as x, y, w, h
};
typedef std::vector<VX_OSD_OP_S> VX_OSD_PLAN;

// The picture of a per-language entry ("Q40R_<name>_<letter>.png" in the
// language's folder), or "" for a language outside 0..4.
std::string Vx_Osd_LangPath(const VX_INT8 *ps8Name, VX_INT32 s32Lang);
// The page the record's position shows.
VX_OSD_PLAN Vx_Osd_MenuPlan(const VX_OSD_MENU_HDL_S *pstHdl);
// The frame around a row with left edge x, top y and height h, centred on
// the surface's middle line; and the square around the corner icon.
VX_OSD_OP_S Vx_Osd_RowFrame(VX_INT32 s32X, VX_INT32 s32Y, VX_INT32 s32H);
VX_OSD_OP_S Vx_Osd_CornerFrame(VX_VOID);
// Carries out a plan on the menu surface.
VX_VOID Vx_Osd_DrawPlan(const VX_OSD_PLAN &plan);
VX_VOID Vx_Osd_DrawFrame(const VX_OSD_OP_S &op);

// Draws the page of the current position into the menu surface; returns 0.
VX_INT32 vx_draw_menu(VX_VOID);

#endif
