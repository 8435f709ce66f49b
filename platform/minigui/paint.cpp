// Paint, client and memory contexts and the invalid rectangles a paint clips to.
#include <algorithm>
#include <iterator>
#include <memory>

#include "minigui_impl.h"

using namespace vxminigui;
using namespace vxminigui::impl;

extern "C" {

// ---- painting ----

// A context that draws on a window's pixels.
namespace {
std::unique_ptr<Dc> window_dc(Window& w, DcKind kind) {
    auto dc = std::make_unique<Dc>();
    dc->kind = kind;
    dc->wnd = w.id;
    dc->surf = w.surf.get();
    return dc;
}
}  // namespace

HDC BeginPaint(HWND hWnd) {
    Lock lk;
    Window* w = find_window(hWnd);
    if (!w) return HDC_INVALID;
    std::unique_ptr<Dc> dc = window_dc(*w, DcKind::Paint);
    dc->clip_all = false;
    dc->paint = ++g.paints;
    g.paint_stack.push_back(dc->paint);
    for (const Inval& i : w->inval) {
        dc->clip.push_back(i.r);
        if (!i.erase) continue;
        SDL_FillRect(w->surf.get(), &i.r, w->bk);
        log_op(Op::Erase, *dc, "", i.r, w->bk);
    }
    w->inval.clear();
    return new_dc(std::move(dc));
}

void EndPaint(HWND, HDC hdc) {
    {
        Lock lk;
        Dc* dc = find_dc(hdc);
        if (!dc || dc->kind != DcKind::Paint) return;
        auto it = std::find(g.paint_stack.begin(), g.paint_stack.end(), dc->paint);
        if (it != g.paint_stack.end()) g.paint_stack.erase(it);
        g.dcs.erase(hdc);
        write_framebuffer(false);
    }
    snapshot_if_asked();
    show_if_asked();
}

HDC GetClientDC(HWND hWnd) {
    Lock lk;
    Window* w = find_window(hWnd);
    if (!w) return HDC_INVALID;
    return new_dc(window_dc(*w, DcKind::Client));
}

void ReleaseDC(HDC hdc) {
    Lock lk;
    Dc* dc = find_dc(hdc);
    if (dc && dc->kind == DcKind::Client) g.dcs.erase(hdc);
}

BOOL InvalidateRect(HWND hWnd, const RECT* prc, BOOL bEraseBkgnd) {
    Lock lk;
    Window* w = find_window(hWnd);
    if (!w) return FALSE;
    const SDL_Rect r = prc ? to_sdl(prc->left, prc->top, prc->right, prc->bottom) : SDL_Rect{0, 0, w->rc.w, w->rc.h};
    add_inval(*w, r, bEraseBkgnd != FALSE);
    return TRUE;
}

void UpdateWindow(HWND hWnd, BOOL bErase) {
    if (!InvalidateRect(hWnd, nullptr, bErase)) return;
    SendMessage(hWnd, MSG_PAINT, 0, 0);
}

HDC CreateCompatibleDCEx(HDC hdc, int width, int height) {
    Lock lk;
    Dc* ref = find_dc(hdc);
    if (!ref) return HDC_INVALID;
    if (width <= 0 || height <= 0) {
        width = ref->surf->w;
        height = ref->surf->h;
    }
    auto dc = std::make_unique<Dc>();
    dc->kind = DcKind::Mem;
    // A context of the size of one deleted before comes back with its pixels,
    // as the board's allocator hands back the block it just took: the one
    // freed last first.
    const auto range = g.mem_pool.equal_range({width, height});
    if (range.first != range.second) {
        const auto it = std::prev(range.second);
        dc->own = std::move(it->second);
        g.mem_pool.erase(it);
    } else {
        dc->own = make_surface(width, height);
        if (!dc->own) return HDC_INVALID;
    }
    dc->surf = dc->own.get();
    return new_dc(std::move(dc));
}

void DeleteMemDC(HDC mem_dc) {
    Lock lk;
    Dc* dc = find_dc(mem_dc);
    if (!dc || dc->kind != DcKind::Mem) return;
    const std::pair<int, int> size{dc->surf->w, dc->surf->h};
    // Kept in the order freed (a multimap adds equal keys last); the oldest
    // of a size goes beyond four.
    if (g.mem_pool.count(size) >= 4) g.mem_pool.erase(g.mem_pool.find(size));
    g.mem_pool.emplace(size, std::move(dc->own));
    g.dcs.erase(mem_dc);
}

BOOL SetMemDCAlpha(HDC mem_dc, DWORD flags, uint8_t alpha) {
    Lock lk;
    Dc* dc = find_dc(mem_dc);
    if (!dc || dc->kind != DcKind::Mem) return FALSE;
    dc->alpha_flags = flags;
    dc->alpha = alpha;
    return TRUE;
}

}  // extern "C"
