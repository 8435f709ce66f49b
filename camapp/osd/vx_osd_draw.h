// Overlay regions, surfaces and picture drawing the menu uses.
#ifndef VX_OSD_DRAW_H
#define VX_OSD_DRAW_H

#include <SDL2/SDL.h>

#include "vx_type.h"

// Also used for the record dialog, which is drawn in place of a menu page.
#define VX_RGN_MENU   0
// A region of its own lets the strip be hidden without touching the menu.
#define VX_RGN_NOTIFY 2

VX_INT32 vx_region_init(VX_VOID);
VX_INT32 vx_region_attach(VX_INT32 s32Handle);
VX_INT32 vx_region_detach(VX_INT32 s32Handle);
VX_INT32 vx_region_update(VX_INT32 s32Handle);
VX_INT32 vx_surface_init(VX_VOID);
SDL_Surface *vx_screen_surface(VX_VOID);
VX_INT32 vx_draw_image(const VX_INT8 *ps8Path, VX_INT32 s32X, VX_INT32 s32Y);
// The renderer passes flag 1 for check marks and 0 for the digits of a value page.
VX_INT32 vx_change_image(const VX_INT8 *ps8Path, VX_INT32 s32X, VX_INT32 s32Y, VX_INT32 s32Flag);
VX_INT32 vx_draw_txt(const VX_INT8 *ps8Text, VX_INT32 s32X, VX_INT32 s32Y);
VX_INT32 vx_draw_choosehdmi(VX_VOID);
VX_INT32 vx_draw_frame(SDL_Surface *pDst, VX_INT32 x, VX_INT32 y, VX_INT32 h);
VX_INT32 vx_draw_corner_frame(SDL_Surface *pDst);

#endif
