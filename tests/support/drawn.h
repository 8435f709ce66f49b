// What the front-end's paints drew, read from the windowing library's
// drawing log.
#ifndef VX_TEST_DRAWN_H
#define VX_TEST_DRAWN_H

#include <string>

#include "minigui_sim.h"

namespace vxtest {

// As `since`: every drawing, inside a paint or not.
constexpr int kAnyPaint = -1;

// Whether a paint after `since` drew the picture at `path` into the box at
// (x, y), w x h.
inline bool drew(const std::string& path, int x, int y, int w, int h, int since) {
    for (const vxminigui::Op& op : vxminigui::ops())
        if (op.paint > since && op.kind == vxminigui::Op::Picture && op.path == path && op.box.left == x &&
            op.box.top == y && op.box.right == x + w && op.box.bottom == y + h)
            return true;
    return false;
}

// Whether a paint after `since` drew the picture anywhere (with `width`
// above 0: that wide).
inline bool drew_any(const std::string& path, int since, int width = 0) {
    for (const vxminigui::Op& op : vxminigui::ops())
        if (op.paint > since && op.kind == vxminigui::Op::Picture && op.path == path &&
            (width == 0 || op.box.right - op.box.left == width))
            return true;
    return false;
}

}  // namespace vxtest

#endif
