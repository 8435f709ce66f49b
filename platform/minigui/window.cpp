// Start and end, main windows, and the system cursor.
#include <algorithm>
#include <memory>
#include <string>

#include "minigui_impl.h"

using namespace vxminigui;
using namespace vxminigui::impl;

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
    if (hcsr && int(hcsr) - 1 != g.cursor) {
        g.cursor = int(hcsr) - 1;
        g.screen_changed = true;
    }
    return old;
}

// The pointer's place on the screen, where the cursor shows; the screen is
// written again once the GUI thread has nothing left to do.
void SetCursorPos(int x, int y) {
    Lock lk;
    if (x == g.cursor_x && y == g.cursor_y) return;
    g.cursor_x = x;
    g.cursor_y = y;
    g.screen_changed = true;
    wake_gui();
}

}  // extern "C"
