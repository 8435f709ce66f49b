// Pen strokes and the eraser on the tool-bar screen. Each step paints the
// pen layer and the window at once, so the strokes outlive the screen's
// repaints; the tool buttons, the palette handle and the status icons are
// never painted over.
#include <algorithm>

#include "vx_gui_object.h"
#include "vx_gui_state.h"

namespace {

const uint32_t kEraserColour = 0x30000000;  // the pen layer's see-through background
const uint32_t kPenColours[] = {0xFFFF0000, 0xFF0000FF, 0xFF000000};
const int kPenSizes[] = {2, 6, 8};
const int kEraserBox = 30;
// Swatch columns of the open palette (inclusive).
const int kSwatchX[3][2] = {{139, 169}, {177, 207}, {215, 245}};

int s_penSize = 2;  // a width out of range keeps the size of the step before

bool recording() { return videotape == 1 || timelapsetape == 1; }

// A stroke square of size w at (x, y) would cover a tool button, the
// palette handle or a status icon.
bool stroke_protected(float x, float y, int w) {
    if (x > 59 - w && x < 109)
        for (int b = 566; b <= 986; b += 60)
            if (y > b - w && y < b + 49) return true;
    if (x > 114 - w && x < 133 && y > 575 - w && y < 608) return true;
    if (y > 14 - w && y < 75) {
        const bool bRec = recording(), bFrozen = FREEZE == 1;
        if (bRec && bFrozen) return (x > 14 - w && x < 75) || (x > 90 - w && x < 151);
        if (bRec || bFrozen) return x >= 14 - w && x <= 75;
    }
    return false;
}

bool in_swatch_column(int x) {
    for (const auto &c : kSwatchX)
        if (x >= c[0] && x <= c[1]) return true;
    return false;
}

bool eraser_protected(int x, int y) {
    if (x >= 60 && x <= 108) {
        for (int b = 567; b <= 927; b += 60)
            if (y >= b && y <= b + 48) return true;
        if (y >= 987 && y <= 1034) return true;
    }
    if (x >= 114 && x <= 132 && y >= 574 && y <= 609) return true;
    if (penopen == 1 && in_swatch_column(x) && ((y >= 576 && y <= 606) || (y >= 614 && y <= 644))) return true;
    const bool bRec = recording(), bFrozen = FREEZE == 1;
    if (y >= 15 && y <= 74 && (bRec || bFrozen)) {
        if (x >= 15 && x <= (bRec && bFrozen ? 75 : 74)) return true;
        if (bRec && bFrozen && x >= 90 && x <= 149) return true;
    }
    return false;
}

// The eraser's box for the pointer at (x, y), clipped against its neighbours.
VX_VOID erase_at(HDC hdc, int x, int y) {
    if (eraser_protected(x, y)) return;
    const bool bRec = recording(), bFrozen = FREEZE == 1, bOpen = penopen == 1;
    const bool bColumn = x >= 60 && x <= 108;
    int bx = x, by = y, w = kEraserBox, h = kEraserBox;
    if (y >= 15 && y <= 74 && x <= 14 && (bRec || bFrozen)) {
        bx = 0;
        w = 16;
    } else if (y >= 15 && y <= 74 && x >= 76 && x <= 89 && bRec && bFrozen) {
        bx = 75;
        w = 16;
    } else if (y >= 15 && y <= 74) {
    } else if (y <= 14) {
        h = 15 - y;
    } else if (y >= 538 && x >= 30 && x <= 60) {
        w = 60 - x;
    } else if (bColumn && y >= 537 && y <= 566) {
        h = 567 - y;
    } else if (bColumn && y >= 616 && y <= 986 && (y - 616) % 60 <= 10) {
        by = 615 + (y - 616) / 60 * 60;
        h = 11;
    } else if (bColumn) {
        if (x == 61 || x == 62) bx = 60;
    } else if (x >= 109 && x <= 113 && y >= 575 && y <= 606) {
        bx = 109;
        by = 575;
        w = 5;
        h = 32;
    } else if (x >= 109 && x <= 132 && y >= 545 && y <= 575) {
        h = 575 - y;
    } else if (bOpen && y >= 575 && y <= 645 && ((x >= 170 && x <= 176) || (x >= 208 && x <= 214))) {
        bx = x <= 176 ? 170 : 208;
        w = 5;
    } else if (bOpen && y >= 607 && y <= 613 &&
               ((x >= 138 && x <= 170) || (x >= 176 && x <= 208) || (x >= 214 && x <= 246))) {
        by = 607;
        h = 5;
    } else if (bOpen && x >= 132 && x <= 138 && y >= 575 && y <= 606) {
        bx = 132;
        w = 5;
    } else if (bOpen && x >= 108 && x <= 138 && y >= 607 && y <= 644) {
        bx = 108;
    } else if (bOpen && x >= 132 && x <= 246 && y >= 545 && y <= 575) {
        h = 575 - y;
    }
    FillBox(hdc, bx, by, w, h);
}

}  // namespace

VX_VOID MiniguiTest::Vx_Draw(HDC hdc) {
    if (Cursor == 2 && MOUSE_Type == 1) {
        if (pencolour >= 0 && pencolour <= 2) SetPenColor(hdc, kPenColours[pencolour]);
        Vx_DrawLines(hdc, Pre_x, Pre_y, MOUSE_X, MOUSE_Y);
    } else if (Cursor == 1 && MOUSE_Type == 2) {
        SetBrushColor(hdc, kEraserColour);
        erase_at(hdc, MOUSE_X, MOUSE_Y);
    }
}

VX_VOID MiniguiTest::Vx_DrawLines(HDC hdc, int x1, int y1, int x2, int y2) {
    const int dx = x2 - x1, dy = y2 - y1;
    const int steps = std::max(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy);
    if (steps == 0) return;
    const float xInc = float(dx) / float(steps), yInc = float(dy) / float(steps);
    float x = float(x1), y = float(y1);
    for (int j = 1; j <= steps; ++j) {
        if (pencolour >= 0 && pencolour <= 2) SetBrushColor(hdc, kPenColours[pencolour]);
        if (penWidth >= 0 && penWidth <= 2) s_penSize = kPenSizes[penWidth];
        if (!stroke_protected(x, y, s_penSize)) FillBox(hdc, int(x), int(y), s_penSize, s_penSize);
        x += xInc;
        y += yInc;
    }
}

VX_VOID MiniguiTest::Vx_Eraser(HDC hdc, int x, int y, int w, int h) {
    const bool bSwatchRow = penopen == 1 && ((y >= 576 && y <= 606) || (y >= 614 && y <= 644));
    SetBrushColor(hdc, kEraserColour);
    for (int i = 0; i < w; ++i) {
        if (bSwatchRow && in_swatch_column(x + i)) continue;
        for (int j = 0; j < h; ++j) FillBox(hdc, x + i, y + j, 1, 1);
    }
}
