// The windowing library's stand-in on SDL2: main windows with their own
// pixels composed into one ARGB screen, one GUI thread's message queue (sent,
// notify and posted messages, paints, timers on the board clock), paint,
// client and memory contexts, fills, frames, blits and pictures.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "minigui/common.h"
#include "minigui_sim.h"
#include "port_clock.h"
#include "sim.h"
#include "ui_framebuffer.h"

namespace vxminigui {
namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// SDL keeps its error text per thread and frees it only for threads it
// started itself: a call that may fail drops it again before it returns.
struct ErrorTextScope {
    ErrorTextScope() = default;
    ~ErrorTextScope() { SDL_TLSCleanup(); }
    ErrorTextScope(const ErrorTextScope&) = delete;
    ErrorTextScope& operator=(const ErrorTextScope&) = delete;
};

SurfacePtr make_surface(int w, int h) {
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    if (s) SDL_FillRect(s.get(), nullptr, 0);
    return s;
}

struct Inval {
    SDL_Rect r;
    bool erase;
};

struct Window {
    HWND id = 0;
    std::string caption;
    bool visible = false;
    bool destroyed = false;
    WNDPROC proc = nullptr;
    uintptr_t add = 0;
    gal_pixel bk = 0;
    SDL_Rect rc{};
    SurfacePtr surf{nullptr, SDL_FreeSurface};
    std::vector<Inval> inval;
};

enum class DcKind { Client, Paint, Mem };

struct Dc {
    HDC id = 0;
    DcKind kind = DcKind::Client;
    HWND wnd = 0;
    SDL_Surface* surf = nullptr;  // the window's or the memory context's own
    SurfacePtr own{nullptr, SDL_FreeSurface};
    bool clip_all = true;
    std::vector<SDL_Rect> clip;  // without clip_all: the only places it draws
    uint32_t brush = 0xFFFFFFFF;
    uint32_t pen = 0xFF000000;
    DWORD alpha_flags = MEMDC_FLAG_NONE;
    uint8_t alpha = 255;
    int paint = 0;  // the paint it belongs to (paint contexts)
};

struct Timer {
    HWND wnd;
    LINT id;
    int64_t period_ns;
    int64_t due_ns;
};

struct Sent {
    MSG msg;
    bool done = false;
    LRESULT result = 0;
};

const int64_t kIdleWaitNs = 3600LL * 1000000000LL;  // a wait with nothing due looks again after this
const size_t kMaxInval = 32;                        // beyond this a window's list becomes its bounding box
const size_t kDrawnKept = size_t(1) << 16;          // drawn rectangles kept between clear_ops

pthread_mutex_t g_mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_gui_cv = PTHREAD_COND_INITIALIZER;   // the GUI thread's wake-up
pthread_cond_t g_done_cv = PTHREAD_COND_INITIALIZER;  // senders: a sent message was handled

struct State {
    std::vector<std::unique_ptr<Window>> windows;  // in creation order: the later on top
    std::map<HDC, std::unique_ptr<Dc>> dcs;
    std::multimap<std::pair<int, int>, SurfacePtr> mem_pool;  // freed memory contexts, pixels kept
    std::vector<Timer> timers;
    std::deque<Sent*> sent;
    std::deque<MSG> notify;
    std::deque<MSG> posted;
    bool quit = false;
    bool has_gui = false;
    pthread_t gui{};
    bool waiting = false;  // the GUI thread waits with nothing to do
    int senders = 0;       // threads inside a cross-thread SendMessage
    GHANDLE next_handle = 0x100;
    std::vector<Op> ops;
    std::vector<SDL_Rect> drawn;  // on the screen, clipped: what window drawing touched since clear_ops
    bool drawn_full = false;      // more than kDrawnKept of them: the count is lost
    int paints = 0;
    std::vector<int> paint_stack;
    struct Loaded {
        std::string path;
        SurfacePtr pixels;
    };
    std::map<const void*, Loaded> bitmaps;  // what LoadBitmapFromFile handed out, by its pixels
    int cursor = 0;
    int init_result = 888;
    bool screen_changed = false;  // drawn on a window, or a window shown or gone, since the last write
    int64_t written_ns = -1;      // board time of the last write to the framebuffer (-1: none yet)
};
std::atomic<int64_t> g_picture_ns{0};

int64_t real_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Adds the real time of its scope to the pictures' account.
struct PictureTime {
    int64_t t0 = real_ns();
    PictureTime() = default;
    ~PictureTime() { g_picture_ns += real_ns() - t0; }
    PictureTime(const PictureTime&) = delete;
    PictureTime& operator=(const PictureTime&) = delete;
};
State g;

struct Lock {
    Lock() { pthread_mutex_lock(&g_mu); }
    ~Lock() { pthread_mutex_unlock(&g_mu); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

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
void log_drawn(const Dc& dc, const SDL_Rect& box) {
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

// Runs draw(clip) once per place the context may draw, with the surface's clip set there.
template <typename Fn>
void each_clip(Dc& dc, Fn draw) {
    if (dc.clip_all) {
        SDL_SetClipRect(dc.surf, nullptr);
        draw();
        return;
    }
    for (const SDL_Rect& r : dc.clip) {
        SDL_SetClipRect(dc.surf, &r);
        draw();
    }
    SDL_SetClipRect(dc.surf, nullptr);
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

SurfacePtr compose() {
    SurfacePtr screen = make_surface(kScreenW, kScreenH);
    if (!screen) return screen;
    for (auto& w : g.windows) {
        if (!w->visible || w->destroyed || !w->surf) continue;
        SDL_Rect dst = w->rc;
        SDL_SetSurfaceBlendMode(w->surf.get(), SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(w->surf.get(), nullptr, screen.get(), &dst);
    }
    return screen;
}

// The board's framebuffer, which the camera's process sets up and its video
// output shows on the UI layer (ui_framebuffer.h). The screen is written
// there when it changed: once the GUI thread has nothing left to do, and
// during a long run of paints at most every kWriteEveryNs of board time.
vxsim::UiFramebuffer g_fb;
const int64_t kWriteEveryNs = 100000000;

// Caller holds g_mu.
void write_framebuffer(bool idle) {
    if (!g.screen_changed) return;
    const int64_t now = board_now_ns();
    if (!idle && g.written_ns >= 0 && now - g.written_ns < kWriteEveryNs) return;
    // No board set one up (a test's own process), or not yet.
    if (!g_fb.attached() && !g_fb.attach(vxsim::host_path(vxsim::kUiFbPath))) return;
    if (g_fb.width() != kScreenW || g_fb.height() != kScreenH) return;
    SurfacePtr screen = compose();
    if (!screen) return;
    g_fb.write_screen(static_cast<const uint32_t*>(screen->pixels), screen->pitch / 4);
    g.screen_changed = false;
    g.written_ns = now;
}

// The screen written after every paint to the file $VX_MINIGUI_SNAPSHOT names
// (host path), for a test that watches a front-end running as its own process.
void snapshot_if_asked() {
    const char* path = getenv("VX_MINIGUI_SNAPSHOT");
    if (!path || !*path) return;
    SurfacePtr screen{nullptr, SDL_FreeSurface};
    {
        Lock lk;
        screen = compose();
    }
    const std::string tmp = std::string(path) + ".tmp";
    ErrorTextScope scope;
    if (screen && IMG_SavePNG(screen.get(), tmp.c_str()) == 0) rename(tmp.c_str(), path);
}

// With a display and $VX_MINIGUI_WINDOW set, a window on the host shows the
// screen at half size after every paint. Whatever the host's keyboard and
// mouse do there is thrown away: the front-end takes its input from the
// pipes and the board's input devices only. GUI thread only.
void show_if_asked() {
    static SDL_Window* window = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char* want = getenv("VX_MINIGUI_WINDOW");
        if (!want || !*want || (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))) return;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("board screen", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kScreenW / 2,
                                  kScreenH / 2, 0);
    }
    if (!window) return;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Surface* shown = SDL_GetWindowSurface(window);
    SurfacePtr screen{nullptr, SDL_FreeSurface};
    {
        Lock lk;
        screen = compose();
    }
    if (!shown || !screen) return;
    SDL_FillRect(shown, nullptr, SDL_MapRGB(shown->format, 0, 0, 0));
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_BLEND);
    SDL_BlitScaled(screen.get(), nullptr, shown, nullptr);
    SDL_UpdateWindowSurface(window);
}

}  // namespace

// ---- test face ----

bool Op::operator==(const Op& o) const {
    return kind == o.kind && paint == o.paint && window == o.window && path == o.path && box.left == o.box.left &&
           box.top == o.box.top && box.right == o.box.right && box.bottom == o.box.bottom && colour == o.colour;
}

std::string to_string(const Op& op) {
    static const char* const kNames[] = {"picture", "fill", "frame", "blit", "erase"};
    char buf[512];
    snprintf(buf, sizeof buf, "%s paint %d %s (%d,%d)-(%d,%d) %08X %s", kNames[op.kind], op.paint,
             op.window ? "window" : "memory", op.box.left, op.box.top, op.box.right, op.box.bottom, op.colour,
             op.path.c_str());
    return buf;
}

void reset() {
    Lock lk;
    finish_sends(0, true);
    g.windows.clear();
    g.dcs.clear();
    g.mem_pool.clear();
    g.timers.clear();
    g.notify.clear();
    g.posted.clear();
    g.quit = false;
    g.has_gui = false;
    g.waiting = false;
    g.senders = 0;
    g.ops.clear();
    g.drawn.clear();
    g.drawn_full = false;
    g.paints = 0;
    g.paint_stack.clear();
    g.bitmaps.clear();
    g.cursor = 0;
    g.init_result = 888;
    g.screen_changed = false;
    g.written_ns = -1;
    g_fb.detach();
}

uint32_t pixel(int x, int y) {
    Lock lk;
    uint32_t v = 0;
    for (auto& w : g.windows) {
        if (!w->visible || w->destroyed || !w->surf) continue;
        const int wx = x - w->rc.x, wy = y - w->rc.y;
        if (wx < 0 || wy < 0 || wx >= w->rc.w || wy >= w->rc.h) continue;
        const uint32_t p = static_cast<const uint32_t*>(w->surf->pixels)[size_t(wy) * (w->surf->pitch / 4) + wx];
        const uint32_t a = p >> 24;
        if (a == 255 || v == 0) {
            v = a ? p : v;
        } else if (a) {  // the blend the composition uses
            auto ch = [&](int s) { return (((p >> s) & 0xFF) * a + ((v >> s) & 0xFF) * (255 - a)) / 255; };
            const uint32_t out_a = a + ((v >> 24) * (255 - a)) / 255;
            v = (out_a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
        }
    }
    return v;
}

bool save_png(const std::string& host_path, const std::vector<uint32_t>* under) {
    SurfacePtr screen{nullptr, SDL_FreeSurface};
    {
        Lock lk;
        screen = compose();
    }
    if (!screen) return false;
    if (under && under->size() == size_t(kScreenW) * kScreenH) {
        SurfacePtr base = make_surface(kScreenW, kScreenH);
        if (!base) return false;
        for (int y = 0; y < kScreenH; ++y)
            memcpy(static_cast<uint8_t*>(base->pixels) + size_t(y) * base->pitch, under->data() + size_t(y) * kScreenW,
                   size_t(kScreenW) * 4);
        SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(screen.get(), nullptr, base.get(), nullptr);
        screen = std::move(base);
    }
    return IMG_SavePNG(screen.get(), host_path.c_str()) == 0;
}

std::vector<Op> ops() {
    Lock lk;
    return g.ops;
}

void clear_ops() {
    Lock lk;
    g.ops.clear();
    g.drawn.clear();
    g.drawn_full = false;
}

int64_t screen_pixels_drawn() {
    std::vector<SDL_Rect> drawn;
    {
        Lock lk;
        if (g.drawn_full) return -1;
        drawn = g.drawn;
    }
    std::vector<uint8_t> hit(size_t(kScreenW) * kScreenH, 0);
    const SDL_Rect screen{0, 0, kScreenW, kScreenH};
    int64_t n = 0;
    for (const SDL_Rect& d : drawn) {
        SDL_Rect r;
        if (!SDL_IntersectRect(&d, &screen, &r)) continue;
        for (int y = r.y; y < r.y + r.h; ++y) {
            uint8_t* row = &hit[size_t(y) * kScreenW];
            for (int x = r.x; x < r.x + r.w; ++x) {
                n += !row[x];
                row[x] = 1;
            }
        }
    }
    return n;
}

int paints() {
    Lock lk;
    return g.paints;
}

std::vector<RECT> invalid(HWND hwnd) {
    Lock lk;
    std::vector<RECT> out;
    if (Window* w = find_window(hwnd))
        for (const Inval& i : w->inval) out.push_back(to_rect(i.r));
    return out;
}

HWND window(const std::string& caption) {
    Lock lk;
    for (auto& w : g.windows)
        if (!w->destroyed && w->caption == caption) return w->id;
    return 0;
}

bool window_visible(HWND hwnd) {
    Lock lk;
    Window* w = find_window(hwnd);
    return w && w->visible;
}

int cursor() {
    Lock lk;
    return g.cursor;
}

int64_t picture_ns() { return g_picture_ns.load(); }

int live_memory_dcs() {
    Lock lk;
    int n = 0;
    for (auto& d : g.dcs) n += d.second->kind == DcKind::Mem;
    return n;
}

bool idle() {
    Lock lk;
    if (!g.waiting || g.senders > 0 || !g.sent.empty() || !g.notify.empty() || !g.posted.empty() || g.quit)
        return false;
    for (auto& w : g.windows)
        if (!w->destroyed && w->visible && !w->inval.empty()) return false;
    const int64_t now = board_now_ns();
    for (const Timer& t : g.timers)
        if (t.due_ns <= now) return false;
    return true;
}

int queued() {
    Lock lk;
    return int(g.sent.size() + g.notify.size() + g.posted.size());
}

bool wait_idle(int timeout_ms) {
    return vxsim::clock_hold_until([] { return idle(); }, timeout_ms);
}

void set_init_result(int result) {
    Lock lk;
    g.init_result = result;
}

}  // namespace vxminigui

using namespace vxminigui;

extern "C" {

// ---- start and end ----

int InitGUI(int, const char*[]) {
    Lock lk;
    return g.init_result;
}

void TerminateGUI(int) {}

// ---- windows ----

HWND CreateMainWindowEx(PMAINWINCREATE ci, const char*, const void*, const char*, const char*) {
    if (!ci) return HWND_INVALID;
    auto w = std::make_unique<Window>();
    w->caption = ci->spCaption ? ci->spCaption : "";
    w->proc = ci->MainWindowProc;
    w->add = ci->dwAddData;
    w->bk = ci->iBkColor;
    w->rc = to_sdl(ci->lx, ci->ty, ci->rx, ci->by);
    w->surf = make_surface(std::max(1, w->rc.w), std::max(1, w->rc.h));
    if (!w->surf) return HWND_INVALID;
    Lock lk;
    if (!g.has_gui) {  // the thread that makes the first window runs them all
        g.has_gui = true;
        g.gui = pthread_self();
    }
    w->id = g.next_handle++;
    const HWND h = w->id;
    if (ci->dwStyle & WS_VISIBLE) {
        w->visible = true;
        add_inval(*w, SDL_Rect{0, 0, w->rc.w, w->rc.h}, true);
    }
    g.windows.push_back(std::move(w));
    return h;
}

BOOL DestroyMainWindow(HWND hWnd) {
    Lock lk;
    Window* w = find_window(hWnd);
    if (!w) return FALSE;
    w->destroyed = true;
    g.screen_changed = g.screen_changed || w->visible;
    w->visible = false;
    g.timers.erase(std::remove_if(g.timers.begin(), g.timers.end(), [&](const Timer& t) { return t.wnd == hWnd; }),
                   g.timers.end());
    for (auto* q : {&g.notify, &g.posted})
        q->erase(std::remove_if(q->begin(), q->end(), [&](const MSG& m) { return m.hwnd == hWnd; }), q->end());
    finish_sends(hWnd, false);
    return TRUE;
}

void MainWindowThreadCleanup(HWND hMainWnd) {
    Lock lk;
    g.windows.erase(std::remove_if(g.windows.begin(), g.windows.end(),
                                   [&](const std::unique_ptr<Window>& w) { return w->id == hMainWnd && w->destroyed; }),
                    g.windows.end());
}

BOOL ShowWindow(HWND hWnd, int iCmdShow) {
    Lock lk;
    Window* w = find_window(hWnd);
    if (!w) return FALSE;
    if (iCmdShow == SW_HIDE) {
        g.screen_changed = g.screen_changed || w->visible;
        w->visible = false;
    } else if (!w->visible) {  // showing a shown window changes nothing
        w->visible = true;
        add_inval(*w, SDL_Rect{0, 0, w->rc.w, w->rc.h}, true);
    }
    return TRUE;
}

BOOL IsWindowVisible(HWND hWnd) {
    Lock lk;
    Window* w = find_window(hWnd);
    return w && w->visible;
}

uintptr_t GetWindowAdditionalData(HWND hWnd) {
    Lock lk;
    Window* w = find_window(hWnd);
    return w ? w->add : 0;
}

// What a procedure leaves to it: a paint validates what is still invalid.
LRESULT DefaultMainWinProc(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message == MSG_PAINT) {
        Lock lk;
        if (Window* w = find_window(hWnd)) w->inval.clear();
    }
    return 0;
}

HCURSOR GetSystemCursor(int csrid) { return HCURSOR(csrid + 1); }

HCURSOR SetCursorEx(HCURSOR hcsr, BOOL) {
    Lock lk;
    const HCURSOR old = HCURSOR(g.cursor + 1);
    if (hcsr) g.cursor = int(hcsr) - 1;
    return old;
}

void SetCursorPos(int, int) {}

// ---- messages ----

BOOL PeekMessageEx(PMSG pMsg, HWND, UINT, UINT, BOOL bWait, UINT uRemoveMsg) {
    if (!pMsg) return FALSE;
    for (;;) {
        Lock lk;
        g.waiting = false;
        // Sent messages run here, before anything is returned.
        if (!g.sent.empty()) {
            Sent* s = g.sent.front();
            g.sent.pop_front();
            pthread_mutex_unlock(&g_mu);
            const LRESULT r = call_proc(s->msg.hwnd, s->msg.message, s->msg.wParam, s->msg.lParam);
            pthread_mutex_lock(&g_mu);
            s->result = r;
            s->done = true;
            pthread_cond_broadcast(&g_done_cv);
            continue;
        }
        for (auto* q : {&g.notify, &g.posted}) {
            if (q->empty()) continue;
            *pMsg = q->front();
            if (uRemoveMsg == PM_REMOVE) q->pop_front();
            return TRUE;
        }
        if (g.quit) {
            *pMsg = MSG{0, MSG_QUIT, 0, 0, 0, nullptr};
            if (uRemoveMsg == PM_REMOVE) g.quit = false;
            return FALSE;
        }
        for (auto it = g.windows.rbegin(); it != g.windows.rend(); ++it) {
            Window& w = **it;
            if (w.destroyed || !w.visible || w.inval.empty()) continue;
            *pMsg = MSG{w.id, MSG_PAINT, 0, 0, 0, nullptr};
            return TRUE;
        }
        const int64_t now = board_now_ns();
        int64_t next = now + kIdleWaitNs;
        for (Timer& t : g.timers) {
            if (t.due_ns <= now) {
                *pMsg = MSG{t.wnd, MSG_TIMER, WPARAM(t.id), 0, 0, nullptr};
                if (uRemoveMsg == PM_REMOVE) {
                    // Expiries missed while the thread was busy give this one
                    // message; the next stays on the timer's own period.
                    while (t.due_ns <= now) t.due_ns += t.period_ns;
                }
                return TRUE;
            }
            next = std::min(next, t.due_ns);
        }
        if (!bWait) return FALSE;
        write_framebuffer(true);
        g.waiting = true;
        if (vxsim::clock_is_virtual()) {
            // On the virtual clock the thread stays asleep at its deadline
            // while it waits, so an advance fires its timers at their own
            // instants; a wake-up (wake_gui) ends the wait at once.
            pthread_mutex_unlock(&g_mu);
            vxsim::clock_wait_for(next - now, [] {
                Lock relock;
                return !g.waiting;
            });
            pthread_mutex_lock(&g_mu);
        } else {
            const timespec deadline = to_timespec(next);
            port_cond_timedwait(&g_gui_cv, &g_mu, CLOCK_MONOTONIC, &deadline);
        }
    }
}

BOOL TranslateMessage(PMSG) { return FALSE; }

LRESULT DispatchMessage(PMSG pMsg) {
    if (!pMsg) return 0;
    return call_proc(pMsg->hwnd, pMsg->message, pMsg->wParam, pMsg->lParam);
}

LRESULT SendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    Lock lk;
    if (!find_window(hWnd)) return 0;
    if (on_gui_thread()) {
        pthread_mutex_unlock(&g_mu);
        const LRESULT r = call_proc(hWnd, nMsg, wParam, lParam);
        pthread_mutex_lock(&g_mu);
        return r;
    }
    // Another thread waits, on the board clock, until the window's thread has
    // run it (also when that thread has not begun its loop yet).
    Sent s{MSG{hWnd, nMsg, wParam, lParam, 0, nullptr}};
    ++g.senders;
    g.sent.push_back(&s);
    wake_gui();
    while (!s.done) {
        const timespec deadline = to_timespec(board_now_ns() + kIdleWaitNs);
        port_cond_timedwait(&g_done_cv, &g_mu, CLOCK_MONOTONIC, &deadline);
    }
    --g.senders;
    return s.result;
}

static int queue_msg(std::deque<MSG>& q, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    Lock lk;
    if (!find_window(hWnd)) return -1;
    q.push_back(MSG{hWnd, nMsg, wParam, lParam, 0, nullptr});
    wake_gui();
    return 0;
}

int SendNotifyMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    return queue_msg(g.notify, hWnd, nMsg, wParam, lParam);
}

int PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    return queue_msg(g.posted, hWnd, nMsg, wParam, lParam);
}

int PostQuitMessage(HWND) {
    Lock lk;
    g.quit = true;
    wake_gui();
    return 0;
}

// ---- painting ----

// A context that draws on a window's pixels.
static std::unique_ptr<Dc> window_dc(Window& w, DcKind kind) {
    auto dc = std::make_unique<Dc>();
    dc->kind = kind;
    dc->wnd = w.id;
    dc->surf = w.surf.get();
    return dc;
}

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
    // as the board's allocator hands back the block it just took.
    auto it = g.mem_pool.find({width, height});
    if (it != g.mem_pool.end()) {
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
    if (g.mem_pool.count(size) < 4) g.mem_pool.emplace(size, std::move(dc->own));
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
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    Uint8 alpha = 255;
    if (src->alpha_flags & MEMDC_FLAG_SRCPIXELALPHA) mode = SDL_BLENDMODE_BLEND;
    if (src->alpha_flags & MEMDC_FLAG_SRCALPHA) {
        mode = SDL_BLENDMODE_BLEND;
        alpha = src->alpha;
    }
    SDL_SetSurfaceBlendMode(src->surf, mode);
    SDL_SetSurfaceAlphaMod(src->surf, alpha);
    if (src->surf == dst->surf) {  // an overlapping copy within one context goes through a copy
        SurfacePtr tmp = make_surface(sw, sh);
        if (!tmp) return;
        SDL_SetClipRect(src->surf, nullptr);
        SDL_BlitSurface(src->surf, &from, tmp.get(), nullptr);
        SDL_SetSurfaceBlendMode(tmp.get(), mode);
        SDL_SetSurfaceAlphaMod(tmp.get(), alpha);
        each_clip(*dst, [&] {
            SDL_Rect to = box;
            SDL_BlitSurface(tmp.get(), nullptr, dst->surf, &to);
        });
    } else {
        each_clip(*dst, [&] {
            SDL_Rect to = box;
            SDL_BlitSurface(src->surf, &from, dst->surf, &to);
        });
    }
    SDL_SetSurfaceBlendMode(src->surf, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceAlphaMod(src->surf, 255);
}

// Pictures are read from the file at every call: nothing is cached.
int LoadBitmapFromFile(HDC, PBITMAP pBitmap, const char* spFileName) {
    if (!pBitmap || !spFileName) return ERR_BMP_CANT_READ;
    memset(pBitmap, 0, sizeof *pBitmap);
    const std::string host = vxsim::host_path(spFileName);
    if (access(host.c_str(), R_OK) != 0) return ERR_BMP_CANT_READ;
    ErrorTextScope scope;
    PictureTime timed;
    SurfacePtr loaded(IMG_Load(host.c_str()), SDL_FreeSurface);
    if (!loaded) return ERR_BMP_UNKNOWN_TYPE;
    const bool has_alpha = SDL_ISPIXELFORMAT_ALPHA(loaded->format->format) || loaded->format->palette;
    SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    if (!argb) return ERR_BMP_MEM;
    // A picture whose pixels are all opaque is copied, not blended.
    bool translucent = false;
    for (int y = 0; has_alpha && !translucent && y < argb->h; ++y) {
        const uint32_t* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + size_t(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            if ((row[x] >> 24) != 0xFF) {
                translucent = true;
                break;
            }
    }
    pBitmap->bmType = translucent ? 1 : 0;
    pBitmap->bmBitsPerPixel = 32;
    pBitmap->bmBytesPerPixel = 4;
    pBitmap->bmAlpha = 255;
    pBitmap->bmWidth = uint32_t(argb->w);
    pBitmap->bmHeight = uint32_t(argb->h);
    pBitmap->bmPitch = uint32_t(argb->pitch);
    pBitmap->bmBits = static_cast<uint8_t*>(argb->pixels);
    Lock lk;
    const void* key = argb->pixels;
    g.bitmaps.erase(key);
    g.bitmaps.emplace(key, State::Loaded{spFileName, std::move(argb)});
    return ERR_BMP_OK;
}

// Scales the picture into the box (a zero width or height takes the
// picture's own); a picture with an alpha channel is laid over what is there.
BOOL FillBoxWithBitmap(HDC hdc, int x, int y, int w, int h, const BITMAP* pBitmap) {
    if (!pBitmap || !pBitmap->bmBits) return FALSE;
    PictureTime timed;
    if (w <= 0) w = int(pBitmap->bmWidth);
    if (h <= 0) h = int(pBitmap->bmHeight);
    SurfacePtr pic(SDL_CreateRGBSurfaceWithFormatFrom(pBitmap->bmBits, int(pBitmap->bmWidth), int(pBitmap->bmHeight),
                                                      32, int(pBitmap->bmPitch), SDL_PIXELFORMAT_ARGB8888),
                   SDL_FreeSurface);
    if (!pic) return FALSE;
    SDL_SetSurfaceBlendMode(pic.get(), SDL_BLENDMODE_NONE);
    SurfacePtr scaled{nullptr, SDL_FreeSurface};
    if (w != int(pBitmap->bmWidth) || h != int(pBitmap->bmHeight)) {
        scaled = make_surface(w, h);
        if (!scaled) return FALSE;
        SDL_BlitScaled(pic.get(), nullptr, scaled.get(), nullptr);
    }
    SDL_Surface* from = scaled ? scaled.get() : pic.get();
    SDL_SetSurfaceBlendMode(from, pBitmap->bmType ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    Lock lk;
    Dc* dc = find_dc(hdc);
    if (!dc) return FALSE;
    const SDL_Rect box{x, y, w, h};
    auto it = g.bitmaps.find(pBitmap->bmBits);
    log_op(Op::Picture, *dc, it == g.bitmaps.end() ? "" : it->second.path, box, 0);
    each_clip(*dc, [&] {
        SDL_Rect to = box;
        SDL_BlitSurface(from, nullptr, dc->surf, &to);
    });
    return TRUE;
}

void UnloadBitmap(PBITMAP pBitmap) {
    if (!pBitmap || !pBitmap->bmBits) return;
    Lock lk;
    g.bitmaps.erase(pBitmap->bmBits);
    pBitmap->bmBits = nullptr;
}

// ---- timers ----

BOOL SetTimerEx(HWND hWnd, LINT id, DWORD speed, TIMERPROC) {
    Lock lk;
    if (!find_window(hWnd) || speed == 0) return FALSE;
    const int64_t period = int64_t(speed) * 10000000LL;
    const int64_t due = board_now_ns() + period;
    for (Timer& t : g.timers)
        if (t.wnd == hWnd && t.id == id) {  // setting it again starts it again
            t.period_ns = period;
            t.due_ns = due;
            wake_gui();
            return TRUE;
        }
    g.timers.push_back(Timer{hWnd, id, period, due});
    wake_gui();
    return TRUE;
}

BOOL KillTimer(HWND hWnd, LINT id) {
    Lock lk;
    const size_t before = g.timers.size();
    g.timers.erase(
        std::remove_if(g.timers.begin(), g.timers.end(), [&](const Timer& t) { return t.wnd == hWnd && t.id == id; }),
        g.timers.end());
    return g.timers.size() != before;
}

}  // extern "C"
