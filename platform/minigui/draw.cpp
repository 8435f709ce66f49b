// Drawing on a context: its brush and pen, fills, frames and blits.
#include <algorithm>
#include <utility>

#include "minigui_impl.h"

using namespace vxminigui;
using namespace vxminigui::impl;

extern "C" {

uint32_t SetDCAttr(HDC hdc, int attr, uint32_t value) {
    Lock lk;
    Dc* dc = find_dc(hdc);
    if (!dc) return 0;
    uint32_t* slot = attr == DC_ATTR_BRUSH_COLOR ? &dc->brush : attr == DC_ATTR_PEN_COLOR ? &dc->pen : nullptr;
    if (!slot) return 0;
    const uint32_t old = *slot;
    *slot = value;
    return old;
}

void FillBox(HDC hdc, int x, int y, int w, int h) {
    Lock lk;
    Dc* dc = find_dc(hdc);
    if (!dc || w <= 0 || h <= 0) return;
    const SDL_Rect r{x, y, w, h};
    log_op(Op::Fill, *dc, "", r, dc->brush);
    fill(*dc, r, dc->brush);
}

void Rectangle(HDC hdc, int x0, int y0, int x1, int y1) {
    Lock lk;
    Dc* dc = find_dc(hdc);
    if (!dc) return;
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    log_op(Op::Frame, *dc, "", SDL_Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1}, dc->pen);
    const SDL_Rect sides[] = {
        {x0, y0, x1 - x0 + 1, 1}, {x0, y1, x1 - x0 + 1, 1}, {x0, y0, 1, y1 - y0 + 1}, {x1, y0, 1, y1 - y0 + 1}};
    for (const SDL_Rect& s : sides) fill(*dc, s, dc->pen);
}

void BitBlt(HDC hsdc, int sx, int sy, int sw, int sh, HDC hddc, int dx, int dy, DWORD) {
    Lock lk;
    Dc* src = find_dc(hsdc);
    Dc* dst = find_dc(hddc);
    if (!src || !dst) return;
    if (sw <= 0 || sh <= 0) {
        sw = src->surf->w;
        sh = src->surf->h;
    }
    SDL_Rect from{sx, sy, sw, sh};
    const SDL_Rect box{dx, dy, sw, sh};
    log_op(Op::Blit, *dst, "", box, 0);
    // The per-pixel flag blends by each pixel's alpha; the source-alpha flag
    // alone is one alpha for the whole context, its pixels' own ignored (255
    // copies); both together multiply the two.
    const bool pixel_alpha = src->alpha_flags & MEMDC_FLAG_SRCPIXELALPHA;
    const bool const_alpha = (src->alpha_flags & MEMDC_FLAG_SRCALPHA) && src->alpha != 255;
    const Uint8 alpha = const_alpha ? src->alpha : 255;
    // What is blitted: the source itself, or a copy when it overlaps the
    // target or its pixels' alpha must not count.
    SDL_Surface* from_surf = src->surf;
    SurfacePtr tmp{nullptr, SDL_FreeSurface};
    if (src->surf == dst->surf || (const_alpha && !pixel_alpha)) {
        tmp.reset(SDL_CreateRGBSurfaceWithFormat(0, sw, sh, 32,
                                                 pixel_alpha ? SDL_PIXELFORMAT_ARGB8888 : SDL_PIXELFORMAT_RGB888));
        if (!tmp) return;
        SDL_SetClipRect(src->surf, nullptr);
        SDL_SetSurfaceBlendMode(src->surf, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(src->surf, &from, tmp.get(), nullptr);
        from_surf = tmp.get();
        from = SDL_Rect{0, 0, sw, sh};
    }
    SDL_SetSurfaceBlendMode(from_surf, pixel_alpha || const_alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_SetSurfaceAlphaMod(from_surf, alpha);
    each_clip(*dst, [&] {
        SDL_Rect to = box;
        SDL_BlitSurface(from_surf, &from, dst->surf, &to);
    });
    SDL_SetSurfaceBlendMode(src->surf, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceAlphaMod(src->surf, 255);
}

}  // extern "C"
