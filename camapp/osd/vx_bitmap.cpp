/*
 * Turns picture names and text into blits on overlay surfaces. The name helpers write a path, or
 * an empty string, into the caller's buffer, and the loader answers an empty path with null, so an
 * unknown name ends in nothing drawn. Each picture call loads its PNG, takes the overlay mutex,
 * scales the picture onto the surface and frees it. Text goes glyph by glyph through the same
 * calls while vx_draw_txt holds the mutex, which therefore has to be recursive. Frames are plain
 * rectangles filled through a short-lived software renderer.
 */
#include "vx_bitmap.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

#include <SDL2/SDL_image.h>

#include "port_path.h"
#include "vx_region.h"

namespace {

// Shares its index with kLangLetter: 1 means "Eng/" here and "E" there, so a new language needs an
// entry at the same place in both.
const VX_INT8 *const kLangFolder[VX_LANGUAGE_COUNT] = {"Jap/", "Eng/", "Ger/", "Fre/", "Chi/"};
const VX_INT8 *const kLangLetter[VX_LANGUAGE_COUNT] = {"J", "E", "G", "F", "C"};
VX_PIC_TABLE_S s_langTable = VX_PIC_TABLE("language", kLangFolder);

// Characters with a symbol picture of their own, and its name.
struct Symbol {
    VX_UINT8 c;
    const VX_INT8 *name;
};
constexpr Symbol kSymbols[] = {
    {'&', "and"},         {'<', "AngleBracket_L"}, {'>', "AngleBracket_R"}, {'*', "asterisk"},
    {'@', "atsign"},      {':', "colon"},          {',', "comma"},          {'.', "dot"},
    {'!', "Exclamation"}, {'-', "hyphen"},         {'(', "paren_L"},        {')', "paren_R"},
    {'%', "percent"},     {'?', "Question"},       {'#', "sharp"},          {'/', "slash"},
    {'_', "Underbar"},
};
constexpr VX_INT8 kSpaceGlyph[] = "Q-40R_OSD_J_23.png";

// Characters drawn at half size; every other glyph at a quarter.
bool half_size(VX_UINT32 c) { return c == '&' || c == '<' || c == '>' || c == '-' || c == ':'; }

// Bytes of the UTF-8 character at t: its lead byte and the continuation
// bytes that follow it (a stray byte is a character of its own).
size_t char_span(const VX_INT8 *t) {
    // Unsigned, because with a signed char a lead byte such as 0xE3 would be negative and miss
    // every range below.
    const VX_UINT8 b = VX_UINT8(t[0]);
    const size_t want = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xC0 && b < 0xE0 ? 2 : 1;
    // The loop stops at the first byte that is no continuation byte, the closing zero included, so
    // a broken character at the end is not read past: E3 81 00 gives 2.
    size_t k = 1;
    while (k < want && (VX_UINT8(t[k]) & 0xC0) == 0x80) ++k;
    return k;
}

// The longest head of the text that fits in n bytes and ends at a character boundary.
size_t cut_length(const VX_INT8 *t, size_t n) {
    // With n = 255, 254 ASCII bytes and then a three-byte character, 254 + 3 is over the limit and
    // the result is 254.
    size_t i = 0;
    while (t[i]) {
        const size_t k = char_span(t + i);
        if (i + k > n) break;
        i += k;
    }
    return i;
}

}  // namespace

const VX_INT8 *vx_pic_entry(VX_PIC_TABLE_S *pTable, VX_INT32 s32Index) {
    if (s32Index >= 0 && s32Index < pTable->s32Count) return pTable->ppNames[s32Index];
    // An index in range is answered without the lock, which guards the logged flag.
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    if (!pTable->bLogged) {
        pTable->bLogged = 1;
        printf("osd: %s picture %d out of range 0..%d, not drawn\n", pTable->pWhat, s32Index, pTable->s32Count - 1);
    }
    return nullptr;
}

const VX_INT8 *vx_lang_image(VX_INT8 *pBuf, size_t len, const VX_INT8 *pName, VX_INT32 s32Lang) {
    // Looked up before kLangLetter is indexed: a null folder also means that the letter table has
    // no such entry.
    const VX_INT8 *folder = vx_pic_entry(&s_langTable, s32Lang);
    if (!folder || !pName) {
        if (len) pBuf[0] = 0;
        return pBuf;
    }
    // Language 1 and the name "X" give the folder "Eng/" and the file "Q40R_X_E.png".
    snprintf(pBuf, len, VX_IMAGE_DIR "%sQ40R_%s_%s.png", folder, pName, kLangLetter[s32Lang]);
    return pBuf;
}

const VX_INT8 *vx_plain_image(VX_INT8 *pBuf, size_t len, const VX_INT8 *pFile) {
    if (!pFile) {
        if (len) pBuf[0] = 0;
        return pBuf;
    }
    snprintf(pBuf, len, VX_IMAGE_DIR "%s", pFile);
    return pBuf;
}

// Letters, digits and the space get their name by rule, the rest from kSymbols: 'a' gives
// "Q40R_TEXT_b_Small_a.png", ':' gives "Q40R_TEXT_s_colon.png" and '+' gives "".
const VX_INT8 *vx_glyph_name(VX_UINT32 u32Char, VX_INT8 *pBuf, size_t len) {
    if (u32Char >= 'A' && u32Char <= 'Z')
        snprintf(pBuf, len, "Q40R_TEXT_b_Big_%c.png", char(u32Char));
    else if (u32Char >= 'a' && u32Char <= 'z')
        snprintf(pBuf, len, "Q40R_TEXT_b_Small_%c.png", char(u32Char));
    else if (u32Char >= '0' && u32Char <= '9')
        snprintf(pBuf, len, "Q40R_TEXT_b_%c.png", char(u32Char));
    else if (u32Char == ' ')
        snprintf(pBuf, len, "%s", kSpaceGlyph);
    else {
        if (len) pBuf[0] = 0;
        for (const Symbol &s : kSymbols)
            if (s.c == u32Char) snprintf(pBuf, len, "Q40R_TEXT_s_%s.png", s.name);
    }
    return pBuf;
}

VX_INT32 vx_bitmap_fillbox(SDL_Surface *pDst, VX_INT32 x, VX_INT32 y, VX_INT32 w, VX_INT32 h, SDL_Surface *pPic) {
    // Whole-number division: a picture of 25 x 31 lands in 12 x 15. SDL writes the clipped
    // rectangle back into dst, hence a local one.
    SDL_Rect dst{x, y, w / 2, h / 2};
    return SDL_UpperBlitScaled(pPic, nullptr, pDst, &dst);
}

VX_INT32 vx_bitmap_changebox(SDL_Surface *pDst, VX_INT32 x, VX_INT32 y, VX_INT32 w, VX_INT32 h, SDL_Surface *pPic,
                             VX_INT32 s32Flag) {
    SDL_Rect dst{x, y, s32Flag == 1 ? w / 4 : w, s32Flag == 1 ? h / 4 : h};
    return SDL_UpperBlitScaled(pPic, nullptr, pDst, &dst);
}

VX_VOID vx_bitmap_unload(SDL_Surface *pPic) { SDL_FreeSurface(pPic); }

SDL_Surface *vx_bitmap_load(const VX_INT8 *pPath) {
    if (!pPath || !pPath[0]) return nullptr;
    char host[PATH_MAX];
    if (port_path_map(pPath, host, sizeof host) != 0) return nullptr;
    return IMG_Load(host);
}

VX_INT32 vx_draw_image_on(SDL_Surface *pDst, const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y) {
    if (!pDst) return -1;
    // Loaded before the lock is taken, so reading and decoding the file does not hold up other
    // drawing.
    SDL_Surface *pic = vx_bitmap_load(pPath);
    if (!pic) return -1;
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    vx_bitmap_fillbox(pDst, x, y, pic->w, pic->h, pic);
    vx_bitmap_unload(pic);
    return 0;
}

VX_INT32 vx_change_image_on(SDL_Surface *pDst, const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y, VX_INT32 s32Flag) {
    if (!pDst) return -1;
    SDL_Surface *pic = vx_bitmap_load(pPath);
    if (!pic) return -1;
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    vx_bitmap_changebox(pDst, x, y, pic->w, pic->h, pic, s32Flag);
    vx_bitmap_unload(pic);
    return 0;
}

VX_INT32 vx_draw_image(const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y) {
    return vx_draw_image_on(vx_screen_surface(), pPath, x, y);
}

VX_INT32 vx_change_image(const VX_INT8 *pPath, VX_INT32 x, VX_INT32 y, VX_INT32 s32Flag) {
    return vx_change_image_on(vx_screen_surface(), pPath, x, y, s32Flag);
}

VX_INT32 vx_draw_txt(const VX_INT8 *pText, VX_INT32 x, VX_INT32 y) {
    if (!pText) return 0;
    VX_INT8 text[VX_TXT_BUF_SIZE];
    const size_t n = cut_length(pText, sizeof text - 1);
    memcpy(text, pText, n);
    text[n] = 0;
    // Held for the whole row, so no other drawing under this mutex comes between two glyphs.
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    VX_INT8 glyph[64] = "";  // the last glyph chosen: repeated for a character without one
    // The step of x sits in the loop header, so a skipped character still takes its 9 pixels.
    // "A+B" from x = 10 draws A at 10, A again at 19 for the missing plus, and B at 28.
    for (size_t i = 0; i < n; x += VX_TXT_ADVANCE) {
        const size_t l = char_span(text + i);
        const VX_UINT32 c = l == 1 ? VX_UINT8(text[i]) : 0x80;  // none of the glyphs is beyond ASCII
        i += l;
        VX_INT8 name[64];
        if (vx_glyph_name(c, name, sizeof name)[0]) memcpy(glyph, name, sizeof glyph);
        if (!glyph[0]) continue;  // a first character without a glyph: only its place
        VX_INT8 path[128];
        vx_plain_image(path, sizeof path, glyph);
        if (half_size(c))
            vx_draw_image(path, x, y);
        else
            vx_change_image(path, x, y, 1);
    }
    return VX_INT32(n);
}

VX_INT32 vx_fill_rects(SDL_Surface *pDst, const SDL_Rect *pRects, VX_INT32 s32Count) {
    if (!pDst) return -1;
    std::lock_guard<std::recursive_mutex> lk(vx_osd_mutex());
    SDL_Renderer *r = SDL_CreateSoftwareRenderer(pDst);
    if (!r) return -1;
    SDL_SetRenderDrawColor(r, 60, 180, 240, 255);
    SDL_RenderFillRects(r, pRects, s32Count);
    SDL_DestroyRenderer(r);
    return 0;
}

VX_INT32 vx_draw_frame(SDL_Surface *pDst, VX_INT32 x, VX_INT32 y, VX_INT32 h) {
    // With x = 20, y = 100 and h = 40 the left bar covers 17 to 20, the right bar begins 20 pixels
    // before the screen's edge, and the bars run from y = 97 to 140.
    const VX_INT32 t = 3, w = VX_OSD_SCREEN_W - 2 * (x - t);
    const SDL_Rect rects[4] = {
        {x - t, y - t, w, t},
        {x - t, y - t + h, w, t},
        {x - t, y - t, t, h + t},
        {VX_OSD_SCREEN_W - x, y - t, t, h + t},
    };
    return vx_fill_rects(pDst, rects, 4);
}

VX_INT32 vx_draw_corner_frame(SDL_Surface *pDst) {
    // Outer size 30 x 30 at the top edge: the horizontal bars end at 633 and the right bar, 633 to
    // 636, closes both corners.
    const SDL_Rect rects[4] = {{606, 0, 27, 3}, {606, 27, 27, 3}, {606, 0, 3, 30}, {633, 0, 3, 30}};
    return vx_fill_rects(pDst, rects, 4);
}
