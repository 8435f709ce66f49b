// Test face of the windowing library's stand-in: the composed screen (a
// 1920 x 1080 ARGB surface: the visible windows over full transparency), its
// pixels and PNG, the drawing log of every paint, the GUI thread's idleness
// and the start-up result. Firmware never includes it.
#ifndef VX_MINIGUI_SIM_H
#define VX_MINIGUI_SIM_H

#include <cstdint>
#include <string>
#include <vector>

#include "minigui/common.h"

namespace vxminigui {

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;

// One drawing operation. `paint` is the number of the paint it ran in (paints
// count from 1 in the order BeginPaint was called), 0 outside any paint;
// `window` is true when it drew on a window (client or paint context), false
// in a memory context.
struct Op {
    enum Kind { Picture, Fill, Frame, Blit, Erase };
    Kind kind;
    int paint;
    bool window;
    std::string path;  // Picture: the file
    RECT box;          // where it drew, before clipping
    uint32_t colour;   // Fill, Erase: the pixel; Frame: the pen
    bool operator==(const Op& o) const;
};
std::string to_string(const Op& op);

// Forgets every window, context, timer, message and log entry (between tests).
void reset();

// ---- the screen ----
uint32_t pixel(int x, int y);  // 0xAARRGGBB of the composed screen
// The composed screen as PNG at a host path; with `under` (kScreenW x kScreenH
// ARGB pixels, the video output's picture) the screen is laid over it, as a
// person at the monitor sees it.
bool save_png(const std::string& host_path, const std::vector<uint32_t>* under = nullptr);

// ---- what was drawn ----
std::vector<Op> ops();
void clear_ops();
// Pixels of the screen that drawing on windows touched since the last
// clear_ops (or reset), each counted once, after clipping: what a repaint
// costs the screen. -1 when too much was drawn since to keep count.
int64_t screen_pixels_drawn();
int paints();  // paints begun so far
// The invalid rectangles a window holds now (what its next paint may draw).
std::vector<RECT> invalid(HWND hwnd);
HWND window(const std::string& caption);  // a live window by caption, else 0
bool window_visible(HWND hwnd);
int cursor();           // the system cursor last set
int live_memory_dcs();  // memory contexts created and not deleted
// Real time (ns) spent decoding pictures and scaling them into their boxes:
// the board's codec and blitter work, for benchmarks that count the
// firmware's own cost apart.
int64_t picture_ns();

// ---- the GUI thread ----
// True while the GUI thread waits for messages with nothing to do: no message
// queued, no thread inside a send to it, no window to paint, no timer due.
bool idle();
// Messages waiting for the GUI thread (sent, notify and posted).
int queued();
// Holds the board clock and waits (real time, at most timeout_ms) until idle.
bool wait_idle(int timeout_ms = 10000);

// What InitGUI returns (888 by default: the program configures the display
// layer of its user interface itself).
void set_init_result(int result);

}  // namespace vxminigui

#endif
