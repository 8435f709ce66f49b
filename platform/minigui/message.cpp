// The GUI thread's messages: sent, notify and posted messages, paints and
// timers on the board clock, delivered in that order.
#include <algorithm>
#include <deque>

#include "port_clock.h"
#include "sim.h"

#include "minigui_impl.h"

using namespace vxminigui;
using namespace vxminigui::impl;

extern "C" {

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

namespace {
int queue_msg(std::deque<MSG>& q, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    Lock lk;
    if (!find_window(hWnd)) return -1;
    q.push_back(MSG{hWnd, nMsg, wParam, lParam, 0, nullptr});
    wake_gui();
    return 0;
}
}  // namespace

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
