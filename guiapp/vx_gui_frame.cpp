// The focus frame: where an arrow key moves it on each screen, and the
// three-pixel outline drawn just outside the framed rectangle.
#include <stdio.h>

#include "vx_gui_object.h"
#include "vx_gui_state.h"

namespace {

const uint32_t kFrameColour = 0xFF3CB4F0;

// A focus position: the top-left corner and the size of the framed area; the outline itself lies
// outside it.
struct Pos {
    VX_INT32 x, y, w, h;
};

// The order is the numbering: the global key is compared with these as a plain number, so KEY_UP
// is 1 and KEY_OK is 5. The pointer code writes those two numbers into key directly, so a new name
// must not shift them.
enum Key { KEY_NONE, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_OK };

// Only the corner is compared, so a position is recognised whatever size the frame has at the
// moment. The match is exact: a frame one pixel off belongs to no button.
bool at(VX_INT32 x, VX_INT32 y) { return Frame_dx == x && Frame_dy == y; }
// Replaces all four values, so the old size never stays behind on a target of another size.
VX_VOID go(const Pos &p) {
    Frame_dx = p.x;
    Frame_dy = p.y;
    Frame_dw = p.w;
    Frame_dh = p.h;
}

// ---- settings layers ----
const Pos kCorner = {1249, 363, 24, 24};

// The ten rows of a page are 32 apart, and a multiple of ten is the tenth row, not row zero: lv 13
// gives 366 + 96 = 462, lv 20 gives 686.
VX_INT32 layer1_row() { return lv % 10 == 0 ? 686 : 366 + 32 * (lv % 10); }

// Reads lv but does not change it: up and down only bring the frame to the row lv already names.
// On the corner button they leave the frame alone, and left is the way back to the rows.
VX_VOID layer1(VX_INT32 k) {
    if ((k == KEY_UP || k == KEY_DOWN) && Frame_dx != kCorner.x) Frame_dy = layer1_row();
    if (k == KEY_LEFT) go({730, layer1_row(), 460, 27});
    if (k == KEY_RIGHT) go(kCorner);
}

// The value row L2lv of the item's kind: stepper buttons, the two flicker
// items, or plain value rows.
Pos layer2_row() {
    // The two buttons are 104 apart, the same spacing as the pointer areas at y 473 and 577, so
    // with L2dy at 473 the values 0 and 1 land on exactly those.
    if (lv == 11 || lv == 27 || lv == 28 || lv == 30) return {945, L2dy + 104 * L2lv, 30, 30};
    if (lv == 4) return {730, L2dy + 32 * L2lv, 460, 27};
    return {857, L2dy + 42 * L2lv, 207, 27};
}

// Same scheme as layer1 with L2lv as the row. OK also places the frame with its full size, since
// the row width depends on the item and the frame may still have the size from the layer before.
VX_VOID layer2(VX_INT32 k) {
    const bool bCorner = Frame_dx == kCorner.x;
    if ((k == KEY_UP || k == KEY_DOWN) && !bCorner) Frame_dy = layer2_row().y;
    // Items 2, 3 and 6 are left out: left and OK do not move the frame there.
    if ((k == KEY_LEFT || (k == KEY_OK && !bCorner)) && lv != 2 && lv != 3 && lv != 6) go(layer2_row());
    if (k == KEY_RIGHT) go(kCorner);
    if (lv == 36) go(kCorner);  // the information page has nothing to choose
}

// As layer2, but every item has the same plain rows, so none is left out.
VX_VOID layer3(VX_INT32 k) {
    const bool bCorner = Frame_dx == kCorner.x;
    if ((k == KEY_UP || k == KEY_DOWN) && !bCorner) Frame_dy = L3dy + 42 * L3lv;
    if (k == KEY_LEFT || (k == KEY_OK && !bCorner)) go({857, L3dy + 42 * L3lv, 207, 27});
    if (k == KEY_RIGHT) go(kCorner);
}

// ---- the thumbnail grids (browser, file selection, picture picker) ----
const Pos kPrev = {60, 510, 60, 60}, kNext = {1812, 510, 60, 60}, kBack = {60, 987, 48, 48};
// The buttons of the bottom row share one y and one size; only x tells them apart.
Pos button(VX_INT32 x) { return {x, 950, 60, 60}; }

// Five columns by four rows of thumbnails, k counting columns and r rows, both from 0. The browser
// and the picker differ only in the first row and the row pitch.
struct Grid {
    VX_INT32 y0, dy;  // first row and row pitch
    // kBrowser's thumb(2, 1) is at x 210 + 606 = 816 and y 161 + 177 = 338. The pointer code
    // places the frame from its own row tables, and on() needs the same numbers there to recognise
    // the thumbnail.
    Pos thumb(VX_INT32 k, VX_INT32 r) const { return {210 + 303 * k, y0 + dy * r, 288, 162}; }
    // True when the slot on the current page holds a file. With pages of 20, slot (0, 1) of page 2
    // is file 20 + 5 + 0 + 1 = 26, so it needs a FileCount of at least 26.
    bool file(VX_INT32 k, VX_INT32 r) const {
        return FileCount >= VX_GUI_PAGE_FILES * (ThumbnailPage - 1) + 5 * r + k + 1;
    }
    bool any() const { return file(0, 0); }
    // Column and row of the frame when it is on a thumbnail.
    bool on(VX_INT32 &k, VX_INT32 &r) const {
        // The results are left in k and r through the loop variables; after false they are past
        // the grid (5 and 4) and must not be used.
        for (r = 0; r < 4; ++r)
            for (k = 0; k < 5; ++k)
                if (at(thumb(k, r).x, thumb(k, r).y)) return true;
        return false;
    }
    // The first thumbnail of the lowest row that has a file: 12 files on the page give row 2. On
    // an empty page p is left untouched, which picker uses to keep its own defaults.
    bool last_row(Pos &p) const {
        for (VX_INT32 r = 3; r >= 0; --r)
            if (file(0, r)) return p = thumb(0, r), true;
        return false;
    }
    // The rightmost filled thumbnail of the top row; p is again left untouched when the page is
    // empty.
    bool last_of_row0(Pos &p) const {
        for (VX_INT32 k = 4; k >= 0; --k)
            if (file(k, 0)) return p = thumb(k, 0), true;
        return false;
    }
    // The moves inside the grid; `below` is where down from the last row goes.
    bool move(VX_INT32 key, const Pos &above, const Pos &below) const {
        VX_INT32 k, r;
        // False only when the frame is not on a thumbnail. Otherwise the answer is true even if
        // the key moved nothing, so the caller stops and does not try its other areas.
        if (!on(k, r)) return false;
        if (key == KEY_UP) go(r > 0 ? thumb(k, r - 1) : above);
        // With 7 files, down from column 3 of the top row finds no file 9 below it, but row 1 has
        // file 6, so the frame goes to that row's first thumbnail. The r < 3 tests matter: a row 4
        // would be counted as the first row of the next page.
        if (key == KEY_DOWN) {
            if (r < 3 && file(k, r + 1))
                go(thumb(k, r + 1));
            else if (r < 3 && file(0, r + 1))
                go(thumb(0, r + 1));
            else
                go(below);
        }
        if (key == KEY_LEFT) go(k > 0 ? thumb(k - 1, r) : kPrev);
        // Without k < 4 a column 5 would be counted as the first slot of the next row.
        if (key == KEY_RIGHT) go(k < 4 && file(k + 1, r) ? thumb(k + 1, r) : kNext);
        return true;
    }
};
const Grid kBrowser = {161, 177}, kPicker = {252, 172};

// Up to the last row and down to the first thumbnail, when there are files.
VX_VOID grid_vertical(const Grid &g, VX_INT32 key) {
    Pos p;
    if (key == KEY_UP && g.last_row(p)) go(p);
    if (key == KEY_DOWN && g.any()) go(g.thumb(0, 0));
}

// Cycles of the storage list's entries (y of 830, 890, 950) and the
// photo/video list's (890, 950).
VX_VOID storage_list(VX_INT32 key) {
    // The values not tested for lead to 950, so a frame at some other y comes back into the list.
    if (key == KEY_UP) Frame_dy = Frame_dy == 950 ? 890 : Frame_dy == 890 ? 830 : 950;
    if (key == KEY_DOWN) Frame_dy = Frame_dy == 950 ? 830 : Frame_dy == 830 ? 890 : 950;
}

// The page arrows of the browser and the file selection; `below` is where down goes.
bool page_arrows(VX_INT32 key, const Pos &below) {
    // Set by last_of_row0 only when it returns true, so on an empty page up and left on the
    // next-page arrow do nothing.
    Pos p;
    if (at(kPrev.x, kPrev.y)) {
        if (key == KEY_UP || key == KEY_RIGHT) go(kBrowser.thumb(0, 0));
        if (key == KEY_LEFT) go(kNext);
    } else if (at(kNext.x, kNext.y)) {
        if ((key == KEY_UP || key == KEY_LEFT) && kBrowser.last_of_row0(p)) go(p);
        if (key == KEY_RIGHT) go(kPrev);
    } else {
        return false;
    }
    // Shared by both arrows. The answer is true whenever the frame is on an arrow, moved or not.
    if (key == KEY_DOWN) go(below);
    return true;
}

VX_VOID browser(VX_INT32 key) {
    const Pos pv = button(930);
    if (kBrowser.move(key, pv, pv)) return;
    if (page_arrows(key, pv)) return;
    if (at(kBack.x, kBack.y)) {
        grid_vertical(kBrowser, key);
        if (key == KEY_LEFT) go(button(1020));
        if (key == KEY_RIGHT) go(button(840));
    } else if (Frame_dx == 840 && Memory_Open == 1) {
        storage_list(key);
        if (key == KEY_LEFT) go(kBack);
        if (key == KEY_RIGHT) go(pv);
    } else if (Frame_dx == 930 && PlayOpen == 1) {
        // Two entries only, so up and down are the same swap.
        if (key == KEY_UP || key == KEY_DOWN) Frame_dy = Frame_dy == 950 ? 890 : 950;
        if (key == KEY_LEFT) go(button(840));
        if (key == KEY_RIGHT) go(button(1020));
    } else if (Frame_dy == 950) {
        grid_vertical(kBrowser, key);
        const VX_INT32 x = Frame_dx;
        // The row runs 840, 930, 1020 and then the back button, closed to a ring. Another x keeps
        // its place and only takes the 60 by 60 size.
        if (key == KEY_LEFT)
            go(x == 840 ? kBack : x == 930 ? button(840) : x == 1020 ? button(930) : Pos{x, 950, 60, 60});
        if (key == KEY_RIGHT)
            go(x == 840 ? button(930) : x == 930 ? button(1020) : x == 1020 ? kBack : Pos{x, 950, 60, 60});
    }
}

VX_VOID file_selection(VX_INT32 key) {
    // An open question holds the frame: only its two rows can be reached, at y 477 and 519 for
    // copymode 1 and at 519 and 561 for the others. Left and right are dropped here.
    if (copymode == 1 || copymode == 2 || deletemode == 1) {
        const VX_INT32 a = copymode == 1 ? 477 : 519, b = a + 42;
        if (key == KEY_UP || key == KEY_DOWN) Frame_dy = Frame_dy == a ? b : a;
        return;
    }
    // Ticked files add two buttons to the bottom row, so the way down from the grid and the ends
    // of the ring depend on it.
    const bool bTicked = CheckNum != 0;
    const Pos target = button(bTicked ? 930 : 840);
    if (kBrowser.move(key, target, target)) return;
    if (page_arrows(key, target)) return;
    if (at(kBack.x, kBack.y)) {
        grid_vertical(kBrowser, key);
        if (key == KEY_LEFT) go(button(bTicked ? 1020 : 840));
        if (key == KEY_RIGHT) go(button(750));
    } else if (Frame_dy == 950) {
        grid_vertical(kBrowser, key);
        // The bottom row left to right, with the back button after its end.
        static const VX_INT32 kTicked[] = {750, 840, 930, 1020}, kNone[] = {750, 840};
        const VX_INT32 *row = bTicked ? kTicked : kNone;
        const VX_INT32 n = bTicked ? 4 : 2;
        // An x that is not in the current row, such as 930 with nothing ticked, finds no match and
        // ignores left and right.
        for (VX_INT32 i = 0; i < n; ++i) {
            if (Frame_dx != row[i]) continue;
            if (key == KEY_LEFT) go(i == 0 ? kBack : button(row[i - 1]));
            if (key == KEY_RIGHT) go(i == n - 1 ? kBack : button(row[i + 1]));
            break;
        }
    }
}

VX_VOID picker(VX_INT32 key) {
    const Pos kTileL = {665, 80, 288, 162}, kTileR = {968, 80, 288, 162};
    const Pos storage = button(840), view = {960, 950, 120, 60};
    const bool bView = SPNum > 1;
    // The defaults stand for an empty page: the two calls below overwrite them only when there is
    // a file, so their results need no test.
    Pos lastRow = kTileL, lastOf0 = kTileR;
    kPicker.last_row(lastRow);
    kPicker.last_of_row0(lastOf0);
    const Pos first = kPicker.any() ? kPicker.thumb(0, 0) : kTileL;
    if (kPicker.move(key, kTileL, storage)) return;
    if (at(kTileL.x, kTileL.y) || at(kTileR.x, kTileR.y)) {
        const bool bLeft = Frame_dx == kTileL.x;
        if (key == KEY_UP) go(storage);
        if (key == KEY_DOWN) go(kPicker.any() ? kPicker.thumb(0, 0) : storage);
        if (key == KEY_LEFT) go(bLeft ? kPrev : kTileL);
        if (key == KEY_RIGHT) go(bLeft ? kTileR : kNext);
    } else if (at(kPrev.x, kPrev.y)) {
        if (key == KEY_UP || key == KEY_RIGHT) go(first);
        if (key == KEY_DOWN) go(storage);
        if (key == KEY_LEFT) go(kNext);
    } else if (at(kNext.x, kNext.y)) {
        if (key == KEY_UP || key == KEY_LEFT) go(lastOf0);
        if (key == KEY_DOWN) go(storage);
        if (key == KEY_RIGHT) go(kPrev);
    } else if (at(kBack.x, kBack.y) || at(storage.x, storage.y) || at(view.x, view.y) ||
               (Frame_dx == storage.x && Memory_Open == 1)) {
        const bool bStorage = Frame_dx == storage.x;
        // In the open list up and down stay inside it; left and right go on below and leave it.
        if (bStorage && Memory_Open == 1 && (key == KEY_UP || key == KEY_DOWN)) return storage_list(key);
        if (key == KEY_UP) go(lastRow);
        if (key == KEY_DOWN) go(kTileL);
        if (Frame_dx == kBack.x) {
            // The ring is back, storage, view. The view button takes part only with more than one
            // picture chosen; otherwise back and storage are each other's neighbour both ways.
            if (key == KEY_LEFT) go(bView ? view : storage);
            if (key == KEY_RIGHT) go(storage);
        } else if (bStorage) {
            if (key == KEY_LEFT) go(kBack);
            if (key == KEY_RIGHT) go(bView ? view : kBack);
        } else {
            if (key == KEY_LEFT) go(storage);
            if (key == KEY_RIGHT) go(kBack);
        }
    }
}

// ---- the video-playing screen ----
VX_VOID video(VX_INT32 key) {
    if (MENUSHOW != 1) return;
    const Pos bar = {60, 927, 48, 48}, volUp = {69, 483, 30, 30}, volDown = {69, 885, 30, 30};
    const bool bVol = Volumeshow == 1;
    if (key == KEY_UP) {
        // Up goes from back to the bar, then through volume down and volume up when they show, and
        // back again. On the bar only the leftmost button, x 60, reacts to up and down.
        if (at(kBack.x, kBack.y))
            go(bar);
        else if (at(bar.x, bar.y))
            go(bVol ? volDown : kBack);
        else if (at(volDown.x, volDown.y))
            go(volUp);
        else if (at(volUp.x, volUp.y))
            go(kBack);
    } else if (key == KEY_DOWN) {
        if (at(volUp.x, volUp.y))
            go(volDown);
        else if (at(volDown.x, volDown.y))
            go(bar);
        else if (at(bar.x, bar.y))
            go(kBack);
        else if (at(kBack.x, kBack.y))
            go(bVol ? volUp : bar);
    } else if (key == KEY_LEFT || key == KEY_RIGHT) {
        // The bar's buttons in a ring; the volume buttons count as its first.
        static const VX_INT32 kRing[] = {60, 864, 936, 1008, 1200};
        if (Frame_dy != 927 && Frame_dx != 69) return;
        // A frame on a volume button counts as x 60, index 0: left gives (0 + 4) % 5 = 4, the
        // button at 1200, and right gives the one at 864. Adding 4 avoids a negative index.
        const VX_INT32 x = Frame_dx == 69 ? 60 : Frame_dx;
        for (VX_INT32 i = 0; i < 5; ++i) {
            if (kRing[i] != x) continue;
            const VX_INT32 j = key == KEY_LEFT ? (i + 4) % 5 : (i + 1) % 5;
            go({kRing[j], 927, 48, 48});
            break;
        }
    }
}

// Up and down swap the frame between two rows at x 60.
VX_VOID bar_rows(VX_INT32 key) {
    if ((key == KEY_UP || key == KEY_DOWN) && Frame_dx == 60) Frame_dy = Frame_dy == 927 ? 987 : 927;
}

VX_VOID miracast(VX_INT32 key) {
    if (MENUSHOW != 1) return;
    if (Miracast_Menu == 0) return bar_rows(key);
    if (Miracast_Menu != 1) return;
    const Pos corner = {1249, 351, 24, 24};
    // Index 5 gives row 1 at y 498. For index 0 the inner remainder is -1, and adding 3 turns it
    // into row 2 at y 603.
    const VX_INT32 s32Row = ((Miracast_lv - 1) % 3 + 3) % 3;  // a pairing index below 1 still names a row
    const Pos row = {710, 393 + 105 * s32Row, 500, 90};
    const bool bCorner = Frame_dx == corner.x;
    if ((key == KEY_UP || key == KEY_DOWN) && !bCorner) go(row);
    if (key == KEY_LEFT && bCorner) go(row);
    if (key == KEY_RIGHT) go(corner);
}

VX_VOID record_dialog(VX_INT32 key) {
    if (key != KEY_UP && key != KEY_DOWN) return;
    Frame_dy = Frame_dy == 519 ? 561 : 519;
    // The choice follows the frame: y 519 is 0 and 561 is 1, so both must change together.
    RecordLv = Frame_dy == 519 ? 0 : 1;
}

}  // namespace

VX_VOID MiniguiTest::Vx_MINIGUI_SetFrame(HWND, HDC hdc, int screen) {
    SetPenColor(hdc, kFrameColour);
    switch (screen) {
    case 0:
        // MenuLv counts from 1, so entry 1 sits at Menudy and the others follow at 60 each.
        if (key == KEY_UP || key == KEY_DOWN) Frame_dy = 60 * (MenuLv - 1) + Menudy;
        break;
    case 1:
        layer1(key);
        break;
    case 2:
        layer2(key);
        break;
    case 3:
        layer3(key);
        break;
    case 4:
        browser(key);
        break;
    case 6:
        video(key);
        break;
    case 7:
        // One button only, so the frame is put there whatever the key.
        go({60, 987, 60, 60});
        break;
    case 8:
        file_selection(key);
        break;
    case 9:
    case 10:
        bar_rows(key);
        break;
    case 11:
        miracast(key);
        break;
    case 12:
        picker(key);
        break;
    case 13:
        record_dialog(key);
        break;
    default:  // the mode bars: the frame stays
        break;
    }
    // With a pointer the tool bar shows the pointer instead of a frame.
    const bool bDraw = GUI != GUI_PINPANDSPLIT && (MOUSE_Insert == 0 || (MOUSE_Insert == 1 && GUI != GUI_LOGOMENU));
    if (bDraw) {
        // Three nested outlines, growing outwards so the framed picture is not painted over: for x
        // 60 and width 48 the first has its sides at 59 and 108, next to the pixels 60 to 107.
        for (VX_INT32 i = 1; i <= 3; ++i)
            Rectangle(hdc, Frame_dx - i, Frame_dy - i, Frame_dx + Frame_dw + i - 1, Frame_dy + Frame_dh + i - 1);
    }
    printf("FILE: source/main, LINE: %d: \n Frame_dx = %d, Frame_dy = %d, Frame_dw = %d, Frame_dh = %d \n\n", __LINE__,
           Frame_dx, Frame_dy, Frame_dw, Frame_dh);
    // The key is used up here; left set, each later repaint would move the frame one more step.
    key = 0;
}
