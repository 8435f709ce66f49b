// The stand-in's test face (minigui_sim.h): the composed screen, the drawing
// log, the GUI thread's idleness and the start-up result.
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim.h"

#include "minigui_impl.h"

namespace vxminigui {

using namespace impl;

// Every field counts, the paint number included, so the same drawing made in two different paints
// compares unequal.
bool Op::operator==(const Op& o) const {
    return kind == o.kind && paint == o.paint && window == o.window && path == o.path && box.left == o.box.left &&
           box.top == o.box.top && box.right == o.box.right && box.bottom == o.box.bottom && colour == o.colour;
}

std::string to_string(const Op& op) {
    // Indexed by Op::Kind, so the names must stay in the order of the enum: Picture is 0, Erase is
    // 4.
    static const char* const kNames[] = {"picture", "fill", "frame", "blit", "erase"};
    char buf[512];
    // The path goes last because snprintf cuts the text at 511 characters: a long path loses its
    // end, the numbers stay.
    snprintf(buf, sizeof buf, "%s paint %d %s (%d,%d)-(%d,%d) %08X %s", kNames[op.kind], op.paint,
             op.window ? "window" : "memory", op.box.left, op.box.top, op.box.right, op.box.bottom, op.colour,
             op.path.c_str());
    return buf;
}

// The handle counter is left running, so a context handle kept from before the reset does not name
// a context made after it.
void reset() {
    Lock lk;
    // The queue holds plain pointers to the senders' entries, so they are marked done and their
    // threads woken; this also empties g.sent, which is why it is not cleared below.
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
    g.cursor_x = kScreenW / 2;
    g.cursor_y = kScreenH / 2;
    g.init_result = 888;
    g.screen_changed = false;
    // A negative time lets the next changed screen be written at once, without the wait between
    // writes.
    g.written_ns = -1;
    detach_framebuffer();
}

// Works the pixel out from the windows alone, from the lowest to the topmost, without composing a
// whole screen; the cursor is not in it.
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
            // For example 0x80FF0000 over 0xFF0000FF: a is 128, red becomes 128, blue 255 * 127 /
            // 255 = 127 and alpha 128 + 127 = 255, giving 0xFF80007F.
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
        // The composed surface is a copy of its own, so the lock is dropped before the slow PNG
        // encoding.
        Lock lk;
        screen = compose();
    }
    if (!screen) return false;
    // A picture of any other size is ignored, and the screen is saved with its transparency.
    if (under && under->size() == size_t(kScreenW) * kScreenH) {
        SurfacePtr base = make_surface(kScreenW, kScreenH);
        if (!base) return false;
        // Copied row by row, since a surface's pitch may be wider than its pixels.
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

// The paint count goes on, so later entries keep rising paint numbers.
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
    // One mark per screen pixel, so overlaps count once: two 10 x 10 rectangles sharing 5 columns
    // give 150, not 200.
    std::vector<uint8_t> hit(size_t(kScreenW) * kScreenH, 0);
    const SDL_Rect screen{0, 0, kScreenW, kScreenH};
    int64_t n = 0;
    for (const SDL_Rect& d : drawn) {
        SDL_Rect r;
        // Logged rectangles were clipped to their window, which may reach past the screen; uncut
        // they would index outside the marks.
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

// When captions repeat, the window created first is returned.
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

// Deleted contexts have left g.dcs for the pool, so they are not counted.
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
    // Hidden windows may keep invalid rectangles without holding up idleness.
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

// The condition takes g_mu itself on each check, so the caller must not hold it.
bool wait_idle(int timeout_ms) {
    return vxsim::clock_hold_until([] { return idle(); }, timeout_ms);
}

void set_init_result(int result) {
    Lock lk;
    g.init_result = result;
}

}  // namespace vxminigui
