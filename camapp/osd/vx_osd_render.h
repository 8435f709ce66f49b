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

// One drawing step of a page, in drawing order.
struct VX_OSD_OP_S {
    // Pictures at half, a quarter or full size; a glyph text; the frame
    // around a row (left edge x, top y, height h) or around the corner icon.
    enum Kind { HALF, QUARTER, FULL, TEXT, FRAME, CORNER } eKind;
    std::string strArg;  // picture path, or the glyph text
    VX_INT32 s32X, s32Y, s32H;
    bool operator==(const VX_OSD_OP_S &o) const {
        return eKind == o.eKind && strArg == o.strArg && s32X == o.s32X && s32Y == o.s32Y && s32H == o.s32H;
    }
};
typedef std::vector<VX_OSD_OP_S> VX_OSD_PLAN;

// The page the record's position shows.
VX_OSD_PLAN Vx_Osd_MenuPlan(const VX_OSD_MENU_HDL_S *pstHdl);
// Carries out a plan on the menu surface.
VX_VOID Vx_Osd_DrawPlan(const VX_OSD_PLAN &plan);

// Draws the page of the current position into the menu surface; returns 0.
VX_INT32 vx_draw_menu(VX_VOID);

#endif
