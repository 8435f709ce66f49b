// The stand-in's shared state and the helpers its parts call under its lock:
// finding windows and contexts, logging drawing, clipping, invalid
// rectangles, waking the GUI thread, running a window's procedure.
#include <algorithm>
#include <string>

#include "port_clock.h"

#include "minigui_impl.h"

namespace vxminigui {
namespace impl {

pthread_mutex_t g_mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_gui_cv = PTHREAD_COND_INITIALIZER;
pthread_cond_t g_done_cv = PTHREAD_COND_INITIALIZER;
State g;
std::atomic<int64_t> g_picture_ns{0};

SurfacePtr make_surface(int w, int h) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    if (s) SDL_FillRect(s.get(), nullptr, 0);
    return s;
}

int64_t board_now_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

timespec to_timespec(int64_t ns) { return timespec{time_t(ns / 1000000000LL), long(ns % 1000000000LL)}; }

// Caller holds g_mu.
Window* find_window(HWND h) {
    for (auto& w : g.windows)
        if (w->id == h && !w->destroyed) return w.get();
    return nullptr;
}

Dc* find_dc(HDC h) {
    auto it = g.dcs.find(h);
    return it == g.dcs.end() ? nullptr : it->second.get();
}

bool on_gui_thread() { return g.has_gui && pthread_equal(pthread_self(), g.gui); }

RECT to_rect(const SDL_Rect& r) { return RECT{r.x, r.y, r.x + r.w, r.y + r.h}; }

SDL_Rect to_sdl(int l, int t, int r, int b) { return SDL_Rect{l, t, std::max(0, r - l), std::max(0, b - t)}; }

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Where a window context's drawing in box lands on the screen: box within
// the context's clip and its window's surface, moved to the window's place.
static void log_drawn(const Dc& dc, const SDL_Rect& box) {
    const Window* w = find_window(dc.wnd);
    if (!w || !dc.surf) return;
    const SDL_Rect whole{0, 0, dc.surf->w, dc.surf->h};
    auto add = [&](const SDL_Rect& clip) {
        SDL_Rect in, out;
        if (!SDL_IntersectRect(&box, &clip, &in) || !SDL_IntersectRect(&in, &whole, &out)) return;
        if (g.drawn.size() >= kDrawnKept) {
            g.drawn_full = true;
            return;
        }
        g.drawn.push_back(SDL_Rect{out.x + w->rc.x, out.y + w->rc.y, out.w, out.h});
    };
    if (dc.clip_all) {
        add(whole);
        return;
    }
    for (const SDL_Rect& c : dc.clip) add(c);
}

void log_op(Op::Kind kind, const Dc& dc, const std::string& path, const SDL_Rect& box, uint32_t colour) {
    if (dc.kind != DcKind::Mem) {
        g.screen_changed = true;
        log_drawn(dc, box);
    }
    const int paint = g.paint_stack.empty() ? 0 : g.paint_stack.back();
    g.ops.push_back(Op{kind, paint, dc.kind != DcKind::Mem, path, to_rect(box), colour});
}

void fill(Dc& dc, const SDL_Rect& r, uint32_t colour) {
    each_clip(dc, [&] { SDL_FillRect(dc.surf, &r, colour); });
}

void wake_gui() {
    g.waiting = false;
    pthread_cond_broadcast(&g_gui_cv);
}

// Adds a rectangle (window coordinates) to the window's list: one already
// covered is dropped unless it asks for erasing that the cover does not, and
// the ones it covers go. Caller holds g_mu.
void add_inval(Window& w, SDL_Rect r, bool erase) {
    const SDL_Rect whole{0, 0, w.rc.w, w.rc.h};
    SDL_Rect cut;
    if (!SDL_IntersectRect(&r, &whole, &cut)) return;
    for (const Inval& i : w.inval)
        if (contains(i.r, cut) && (i.erase || !erase)) return;
    w.inval.erase(std::remove_if(w.inval.begin(), w.inval.end(),
                                 [&](const Inval& i) { return contains(cut, i.r) && (erase || !i.erase); }),
                  w.inval.end());
    w.inval.push_back(Inval{cut, erase});
    if (w.inval.size() > kMaxInval) {
        SDL_Rect box = w.inval[0].r;
        bool any_erase = false;
        for (const Inval& i : w.inval) {
            SDL_UnionRect(&box, &i.r, &box);
            any_erase = any_erase || i.erase;
        }
        w.inval.assign(1, Inval{box, any_erase});
    }
    wake_gui();
}

HDC new_dc(std::unique_ptr<Dc> dc) {
    const HDC h = g.next_handle++;
    dc->id = h;
    g.dcs[h] = std::move(dc);
    return h;
}

void finish_sends(HWND h, bool all) {
    for (auto it = g.sent.begin(); it != g.sent.end();) {
        if (all || (*it)->msg.hwnd == h) {
            (*it)->done = true;
            it = g.sent.erase(it);
        } else {
            ++it;
        }
    }
    pthread_cond_broadcast(&g_done_cv);
}

LRESULT call_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC proc;
    {
        Lock lk;
        Window* w = find_window(h);
        if (!w || !w->proc) return 0;
        proc = w->proc;
    }
    return proc(h, msg, wp, lp);
}

}  // namespace impl
}  // namespace vxminigui
