// The screen as the board shows it: the windows composed with the system
// cursor over them, written to the board's framebuffer, and on request to a
// snapshot file and a window on the host.
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim.h"
#include "ui_framebuffer.h"

#include "minigui_impl.h"

namespace vxminigui {
namespace impl {

// The system cursors, drawn over the windows with the hot spot at the
// pointer: 0 the arrow (its tip), 1 the eraser (its top left corner), 2 the
// pen (its nib, the body rising to the right); other numbers show none.
// Each pixel of a shape is outline (black) or body (white).
enum class Ink { None, Outline, Body };

Ink arrow(int dx, int dy) {
    if (dy >= 0 && dy < 12 && dx >= 0 && dx <= dy) {
        const bool stem_opening = dy == 11 && dx >= 5 && dx <= 6;
        return dx == 0 || dx == dy || (dy == 11 && !stem_opening) ? Ink::Outline : Ink::Body;
    }
    if (dy >= 11 && dy < 18 && dx >= 4 && dx <= 7) return dx == 4 || dx == 7 || dy == 17 ? Ink::Outline : Ink::Body;
    return Ink::None;
}

Ink eraser(int dx, int dy) {
    if (dx < 0 || dy < 0 || dx >= 16 || dy >= 16) return Ink::None;
    return dx == 0 || dy == 0 || dx == 15 || dy == 15 ? Ink::Outline : Ink::Body;
}

Ink pen(int dx, int dy) {
    const int across = dx + dy, along = dx - dy;  // off the diagonal, and up it (two per pixel)
    if (across < -2 || across > 2 || along < 0 || along > 30) return Ink::None;
    return across == -2 || across == 2 || along <= 4 || along >= 29 ? Ink::Outline : Ink::Body;
}

// Caller holds g_mu.
void draw_cursor(SDL_Surface* screen) {
    Ink (*const shapes[])(int, int) = {arrow, eraser, pen};
    if (g.cursor < 0 || g.cursor > 2) return;
    auto* px = static_cast<uint32_t*>(screen->pixels);
    const int pitch = screen->pitch / 4;
    for (int dy = -16; dy < 18; ++dy)
        for (int dx = 0; dx < 18; ++dx) {
            const Ink ink = shapes[g.cursor](dx, dy);
            const int x = g.cursor_x + dx, y = g.cursor_y + dy;
            if (ink == Ink::None || x < 0 || y < 0 || x >= screen->w || y >= screen->h) continue;
            px[size_t(y) * pitch + x] = ink == Ink::Outline ? 0xFF000000 : 0xFFFFFFFF;
        }
}

// The screen as the monitor shows it: the windows, the cursor over them.
SurfacePtr compose() {
    SurfacePtr screen = make_surface(kScreenW, kScreenH);
    if (!screen) return screen;
    for (auto& w : g.windows) {
        if (!w->visible || w->destroyed || !w->surf) continue;
        SDL_Rect dst = w->rc;
        SDL_SetSurfaceBlendMode(w->surf.get(), SDL_BLENDMODE_BLEND);
        SDL_BlitSurface(w->surf.get(), nullptr, screen.get(), &dst);
    }
    draw_cursor(screen.get());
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

void detach_framebuffer() { g_fb.detach(); }

}  // namespace impl
}  // namespace vxminigui
