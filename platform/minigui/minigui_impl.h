// The windowing library's stand-in, shared by its parts: the windows, the
// contexts, the GUI thread's queues and timers, all under one lock (g_mu),
// and the helpers the parts call with it held. Private to the stand-in.
#ifndef VX_MINIGUI_IMPL_H
#define VX_MINIGUI_IMPL_H

#include <SDL2/SDL.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "minigui/common.h"
#include "minigui_sim.h"

namespace vxminigui {
namespace impl {

using SurfacePtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// SDL keeps its error text per thread and frees it only for threads it
// started itself: a call that may fail drops it again before it returns.
struct ErrorTextScope {
    ErrorTextScope() = default;
    ~ErrorTextScope() { SDL_TLSCleanup(); }
    ErrorTextScope(const ErrorTextScope&) = delete;
    ErrorTextScope& operator=(const ErrorTextScope&) = delete;
};

SurfacePtr make_surface(int w, int h);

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

extern pthread_mutex_t g_mu;
extern pthread_cond_t g_gui_cv;   // the GUI thread's wake-up
extern pthread_cond_t g_done_cv;  // senders: a sent message was handled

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
    int cursor_x = kScreenW / 2, cursor_y = kScreenH / 2;  // the pointer's place
    int init_result = 888;
    bool screen_changed = false;  // drawn on a window, or a window shown or gone, since the last write
    int64_t written_ns = -1;      // board time of the last write to the framebuffer (-1: none yet)
};
extern State g;
extern std::atomic<int64_t> g_picture_ns;  // real time spent on pictures

struct Lock {
    Lock() { pthread_mutex_lock(&g_mu); }
    ~Lock() { pthread_mutex_unlock(&g_mu); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

int64_t board_now_ns();
timespec to_timespec(int64_t ns);

// Caller holds g_mu (all below).
Window* find_window(HWND h);
Dc* find_dc(HDC h);
bool on_gui_thread();
RECT to_rect(const SDL_Rect& r);
SDL_Rect to_sdl(int l, int t, int r, int b);
bool contains(const SDL_Rect& outer, const SDL_Rect& inner);
void log_op(Op::Kind kind, const Dc& dc, const std::string& path, const SDL_Rect& box, uint32_t colour);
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
void fill(Dc& dc, const SDL_Rect& r, uint32_t colour);
void wake_gui();
// Adds a rectangle (window coordinates) to the window's list.
void add_inval(Window& w, SDL_Rect r, bool erase);
HDC new_dc(std::unique_ptr<Dc> dc);
// Ends the sends waiting for the window (all: every send).
void finish_sends(HWND h, bool all);
// Runs the window's procedure without the lock (the caller does not hold it).
LRESULT call_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// The screen (screen.cpp): composed with the cursor; written to the board's
// framebuffer, to a snapshot file and to a host window when asked.
SurfacePtr compose();
void write_framebuffer(bool idle);
void detach_framebuffer();
void snapshot_if_asked();  // without the lock
void show_if_asked();      // without the lock, on the GUI thread

}  // namespace impl
}  // namespace vxminigui

#endif
