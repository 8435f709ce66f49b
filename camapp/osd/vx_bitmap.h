// Drawing on the overlay surfaces: PNG pictures from the picture folder,
// blitted at half, a quarter or their full size (sizes truncated; nothing is
// cached, every call loads the file anew), the glyph text made of one picture
// per character, and the highlight frame around a selected item.
#ifndef VX_BITMAP_H
#define VX_BITMAP_H

#include <stddef.h>

#include <SDL2/SDL.h>

#include "vx_type.h"

#define VX_IMAGE_DIR      "/mnt/app_data/MINIGUI_Image/"
#define VX_LANGUAGE_COUNT 5
// The glyph text's work buffer: texts of up to 255 bytes are drawn whole.
#define VX_TXT_BUF_SIZE   256
#define VX_TXT_ADVANCE    9

// The picture at path onto the menu surface at x, y, half size; -1 when it
// cannot be loaded.
VX_INT32 vx_draw_image(const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y);
// As vx_draw_image at a quarter of the size (flag 1) or at full size.
VX_INT32 vx_change_image(const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y, VX_INT32 s32Flag);
// The same two onto any surface (the notify strip takes the same blits).
VX_INT32 vx_draw_image_on(SDL_Surface *pDst, const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y);
VX_INT32 vx_change_image_on(SDL_Surface *pDst, const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y, VX_INT32 s32Flag);
// The whole picture (w x h) scaled into x, y, w / 2, h / 2 of dst; SDL's result.
VX_INT32 vx_bitmap_fillbox(SDL_Surface *pDst, VX_INT32 x, VX_INT32 y, VX_INT32 w, VX_INT32 h, SDL_Surface *pPic);
// Into x, y, w / 4, h / 4 (flag 1), else x, y, w, h.
VX_INT32 vx_bitmap_changebox(SDL_Surface *pDst, VX_INT32 x, VX_INT32 y, VX_INT32 w, VX_INT32 h, SDL_Surface *pPic,
                             VX_INT32 s32Flag);
VX_VOID vx_bitmap_unload(SDL_Surface *pPic);
// The picture at a board path, or null when it cannot be loaded; free it
// with vx_bitmap_unload.
SDL_Surface *vx_bitmap_load(const VX_INT8 *pPath);
// The text as a row of glyph pictures on the menu surface from x, y, one
// every 9 pixels; a text longer than the work buffer is cut at the last whole
// character that fits. Returns the length in bytes of what was drawn.
VX_INT32 vx_draw_txt(const VX_INT8 *pText, VX_INT32 x, VX_INT32 y);

// The glyph picture's file name for one character ("" when it has none).
const VX_INT8 *vx_glyph_name(VX_UINT32 u32Char, VX_INT8 *pBuf, size_t len);
// The path of a picture of the menu language s32Lang (0..4): the language's
// folder, "Q40R_", the name, "_" and its letter, ".png"; a language out of
// range gives "" (nothing is drawn).
const VX_INT8 *vx_lang_image(VX_INT8 *pBuf, size_t len, const VX_INT8 *pName, VX_INT32 s32Lang);
// The path of a picture without a language.
const VX_INT8 *vx_plain_image(VX_INT8 *pBuf, size_t len, const VX_INT8 *pFile);

// A table of picture names. An index outside it names no picture: nothing
// is drawn and the first such index is logged (once per table).
typedef struct {
    const VX_INT8 *pWhat;  // what the table holds, for the log line
    const VX_INT8 *const *ppNames;
    VX_INT32 s32Count;
    VX_INT32 bLogged;
} VX_PIC_TABLE_S;
#define VX_PIC_TABLE(what, names) \
    { (what), (names), (VX_INT32)(sizeof(names) / sizeof((names)[0])), 0 }
// The entry, or null for an index out of range.
const VX_INT8 *vx_pic_entry(VX_PIC_TABLE_S *pTable, VX_INT32 s32Index);

// The selection frame (opaque 60, 180, 240, 3 pixels thick) around a row
// whose left edge is x, top y and height h, mirrored about the surface's
// vertical middle.
VX_INT32 vx_draw_frame(SDL_Surface *pDst, VX_INT32 x, VX_INT32 y, VX_INT32 h);
// The square frame around the corner icon.
VX_INT32 vx_draw_corner_frame(SDL_Surface *pDst);
// Four filled rectangles in the frame colour.
VX_INT32 vx_fill_rects(SDL_Surface *pDst, const SDL_Rect *pRects, VX_INT32 s32Count);

#endif
