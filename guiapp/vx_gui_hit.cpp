// Pointer presses: each screen's areas, first matching row wins, and the
// press handler that carries the answer out. All areas are inclusive pixel
// ranges of the pointer position.
#include "vx_gui_hit.h"

#include <stdio.h>

#include <algorithm>

#include "vx_gui_object.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"

// The views' and the daemon link's units own these.
extern VX_INT32 SplitMode, Miracast_ObjectNum, Miracast_ObjectPage;

namespace {

bool in(VX_INT32 v, VX_INT32 lo, VX_INT32 hi) { return v >= lo && v <= hi; }

// The value -1 means that the press carries no choice, which take_choice relies on, since 0 is a
// real one.
VX_HIT_S none() { return {HIT_NONE, VX_FALSE, 0, 0, 0, 0, VX_FALSE, -1, 0}; }
// An action that leaves the frame alone; s32Value is for the actions that need a number, such as a
// page or a swatch.
VX_HIT_S act(VX_INT32 s32Act, VX_INT32 s32Value = -1) { return {s32Act, VX_FALSE, 0, 0, 0, 0, VX_FALSE, s32Value, 0}; }
// Post OK with the frame moved (w, h 0: the frame keeps its size).
VX_HIT_S ok_at(VX_INT32 x, VX_INT32 y, VX_INT32 w = 0, VX_INT32 h = 0) {
    return {HIT_OK, VX_TRUE, x, y, w, h, VX_FALSE, -1, 0};
}
// Post OK, the frame where it is.
VX_HIT_S ok() { return {HIT_OK, VX_FALSE, 0, 0, 0, 0, VX_FALSE, -1, 0}; }
// The screen's choice takes a value before the OK.
VX_HIT_S choose(VX_HIT_S h, VX_INT32 s32Value) {
    // Unlike click, this does not mark the answer as a click, so carrying it out leaves
    // MOUSE_SETOK as it was.
    h.s32Value = s32Value;
    return h;
}
// A click on an entry: the dispatcher takes the value chosen.
VX_HIT_S click(VX_HIT_S h, VX_INT32 s32Value = -1) {
    h.bClick = VX_TRUE;
    return choose(h, s32Value);
}
// The size stays 0 because HIT_VIEW uses only the position, to name the pane that was pressed.
VX_HIT_S view_at(VX_INT32 x, VX_INT32 y) { return {HIT_VIEW, VX_TRUE, x, y, 0, 0, VX_FALSE, -1, 0}; }

// The tool column's icons: X 61..107 at the icon's Y + 1 .. + 47.
bool column(const VX_HIT_IN_S &s, VX_INT32 y) { return in(s.s32X, 61, 107) && in(s.s32Y, y + 1, y + 47); }
bool box(const VX_HIT_IN_S &s, VX_INT32 x0, VX_INT32 y0, VX_INT32 x1, VX_INT32 y1) {
    return in(s.s32X, x0, x1) && in(s.s32Y, y0, y1);
}

// ---- screen 0: picture-in-picture and split views ----
VX_HIT_S views(const VX_HIT_IN_S &s) {
    // Picture-in-picture has no panes to tell apart, so a press anywhere on the screen gives the
    // same answer and the frame stays.
    if (s.s32Mode == MODE_PINP) return box(s, 0, 0, 1920, 1080) ? act(HIT_VIEW) : none();
    if (s.s32Mode != MODE_SPLIT) return none();
    if (s.s32FrameW == 1920 && s.s32FrameH == 1080) return act(HIT_VIEW);  // enlarged: back to the panes
    // The borders between the panes belong to none.
    if (s.s32SplitMode == 1) {
        if (box(s, 1, 1, 959, 539)) return view_at(0, 0);
        if (box(s, 961, 1, 1919, 539)) return view_at(960, 0);
        if (box(s, 961, 541, 1919, 1079)) return s.s32SPNum == 4 ? view_at(960, 540) : none();
        if (box(s, 1, 541, 959, 1079)) return view_at(0, 540);
        return none();
    }
    // Two panes side by side, at half height and centred: y 270 to 810.
    if (box(s, 1, 271, 959, 809)) return view_at(0, 270);
    if (box(s, 961, 271, 1919, 809)) return view_at(960, 270);
    return none();
}

// ---- screen 2: the live tool bar and the pen palette ----
VX_HIT_S swatch(const VX_HIT_IN_S &s, VX_INT32 s32Act) {
    // Each swatch is 33 pixels wide at a pitch of 38, so they cover 138 to 170, 176 to 208 and 214
    // to 246. Elsewhere in the row the press is still taken, but chooses nothing.
    for (VX_INT32 i = 0; i < 3; ++i)
        if (in(s.s32X, 138 + 38 * i, 170 + 38 * i)) return act(s32Act, i);
    return act(HIT_PALETTE_ROW);
}

VX_HIT_S tool_bar(const VX_HIT_IN_S &s) {
    // Tested before the palette rows because they cross the pen icon's height; after them, a press
    // on the icon with the palette open could not close it.
    if (column(s, 567) && s.s32Cursor != 2) return s.s32PenOpen == 1 ? act(HIT_PEN_CLOSE) : none();
    if (box(s, 115, 576, 131, 606)) return act(HIT_PALETTE);
    // While the palette is open its rows take every press across the screen.
    if (s.s32PenOpen == 1 && in(s.s32Y, 576, 601)) return swatch(s, HIT_PEN_COLOUR);
    if (s.s32PenOpen == 1 && in(s.s32Y, 614, 644)) return swatch(s, HIT_PEN_WIDTH);
    // An open palette comes first: its lower row spans y 614 to 644 and this icon 628 to 674, so a
    // press at y 640 belongs to the palette and one at 660 reaches the icon.
    if (column(s, 627) && s.s32Cursor != 1) return act(HIT_CLEAR);
    if (column(s, 687)) return act(HIT_FREEZE);
    if (column(s, 747)) return act(HIT_HIGHLIGHT);
    if (column(s, 807)) return act(HIT_MASK);
    // These icons have no action of their own: the frame goes to the icon and the OK acts on that
    // position, as if chosen by key.
    for (VX_INT32 y : {867, 927, 987})
        if (column(s, y)) return ok_at(60, y);
    return none();
}

// ---- screen 7: the video controls ----
VX_HIT_S video(const VX_HIT_IN_S &s) {
    // Hidden controls take no press.
    if (s.s32MenuShow != 1) return none();
    if (column(s, 987)) return ok_at(60, 987, 48, 48);
    if (s.s32VolumeShow == 1 && box(s, 70, 484, 98, 513)) return ok_at(69, 483, 30, 30);
    if (s.s32VolumeShow == 1 && box(s, 70, 885, 98, 914)) return ok_at(69, 885, 30, 30);
    if (!in(s.s32Y, 928, 974)) return none();
    // The same positions as the ring the arrow keys follow, so a press leaves the frame where the
    // keys can carry on.
    for (VX_INT32 x : {60, 864, 936, 1008, 1200})
        if (in(s.s32X, x, x + 48)) return ok_at(x, 927, 48, 48);
    return none();
}

// ---- screen 20: wireless-display pairing ----
VX_HIT_S pairing(const VX_HIT_IN_S &s) {
    if (s.s32MenuShow != 1) return none();
    if (s.s32MiracastMenu != 1) {
        if (column(s, 927)) return ok_at(60, 927, 48, 48);
        if (column(s, 987)) return ok_at(60, 987, 48, 48);
        return none();
    }
    // Counts from 1, with three peers to a page.
    const VX_INT32 page = s.s32PeerPage;
    if (box(s, 1250, 352, 1272, 374)) return ok_at(1249, 351, 24, 24);
    // The arrow first puts the index on the page's first peer, 4 on page 2, and then sends the up
    // key, so the step starts from the page's edge and not from the row last chosen.
    if (s.s32Peers > 3 && box(s, 1244, 387, 1272, 410))
        return {HIT_ARROW, VX_FALSE, 0, 0, 0, 0, VX_FALSE, page * 3 - 2, KEYUP};
    // Likewise the last peer of the page, held to the number of peers: page 2 with 5 peers gives
    // min(6, 5) = 5.
    if (s.s32Peers > 3 && box(s, 1244, 671, 1272, 695))
        return {HIT_ARROW, VX_FALSE, 0, 0, 0, 0, VX_FALSE, std::min(page * 3, s.s32Peers), KEYDOWN};
    for (VX_INT32 r = 0; r < 3; ++r) {
        // On page 2 the middle row is peer 5 at y 498. A row past the last peer, or any row on a
        // page below 1, falls outside the test that follows and answers nothing.
        const VX_INT32 y = 393 + 105 * r, peer = (page - 1) * 3 + r + 1;
        if (box(s, 710, y + 1, 1209, y + 89))
            return peer >= 1 && peer <= s.s32Peers ? choose(ok_at(710, y, 500, 90), peer) : none();
    }
    return none();
}

// ---- screens 3..5: the settings menu ----
VX_HIT_S layer1(const VX_HIT_IN_S &s) {
    const VX_INT32 page = s.s32Layerpage;
    // The four pages form a ring: up from page 1 gives 4, and down from page 4 gives 1.
    if (box(s, 1244, 398, 1272, 428)) return click(act(HIT_PAGE), page <= 1 ? 4 : page - 1);
    if (box(s, 1244, 683, 1272, 713)) return click(act(HIT_PAGE), page >= 4 ? 1 : page + 1);
    // A y above the rows must be refused before the division: 390 gives -8 / 32 = 0 and would pass
    // as the first row.
    if (!in(s.s32X, 731, 1189) || s.s32Y < 398) return none();
    const VX_INT32 k = (s.s32Y - 398) / 32;
    // Rows are 28 high with 4-pixel gaps; page 4 holds six items.
    if ((s.s32Y - 398) % 32 > 27 || k > (page == 4 ? 5 : 9)) return none();
    // At y 470 on page 2, 72 / 32 gives k 2, so the item is 13 and the frame goes to 462, the same
    // y the arrow keys use for lv 13.
    return click(ok_at(730, 398 + 32 * k), (page - 1) * 10 + k + 1);
}

// Value rows of layer 2 by the number of values (first row's Y, row pitch 42).
VX_HIT_S value_rows(const VX_HIT_IN_S &s, VX_INT32 s32Count) {
    // Rows exist only for 2 to 6 values; another count means the item has no plain rows.
    if (!in(s.s32X, 858, 1063) || s32Count < 2 || s32Count > 6) return none();
    // Longer lists start higher: three values are at 519, 561 and 603, four or more begin at 435.
    const VX_INT32 y0 = s32Count <= 3 ? 519 : 435;
    for (VX_INT32 i = 0; i < s32Count; ++i) {
        const VX_INT32 y = y0 + 42 * i;
        if (in(s.s32Y, y, y + (i == 5 ? 30 : 27))) return click(ok(), i);  // the sixth row is taller
    }
    return none();
}

VX_HIT_S layer2(const VX_HIT_IN_S &s) {
    // The stepper items: the upper button is value 0 and the lower one value 1. No other area
    // answers for them.
    if (s.s32Lv == 11 || s.s32Lv == 27 || s.s32Lv == 28 || s.s32Lv == 30) {
        if (box(s, 946, 473, 974, 503)) return click(ok_at(945, 473), 0);
        if (box(s, 946, 577, 974, 607)) return click(ok_at(945, 577), 1);
        return none();
    }
    const VX_HIT_S h = value_rows(s, s.s32L2mx);
    // Item 4 has wide rows besides. They count only left and right of the plain rows' columns;
    // between 858 and 1063 the answer of value_rows stands, so no press is judged by two sets of
    // rows.
    if (h.s32Act != HIT_NONE || s.s32Lv != 4 || !in(s.s32X, 731, 1189) || in(s.s32X, 858, 1063)) return h;
    if (in(s.s32Y, 526, 553)) return click(ok(), 0);
    if (in(s.s32Y, 558, 585)) return click(ok(), 1);
    return none();
}

VX_HIT_S menu(const VX_HIT_IN_S &s) {
    // The corner button is common to all three layers and comes first. It carries no choice, so
    // lv, L2lv and L3lv stay as they are.
    if (box(s, 1250, 364, 1272, 386)) return click(ok_at(1249, 363));
    if (s.s32Gui == GUI_SETMENU_LAYER1) return layer1(s);
    if (s.s32Gui == GUI_SETMENU_LAYER2) return layer2(s);
    // What remains is layer 3, which has two rows.
    if (box(s, 858, 519, 1063, 546)) return click(ok(), 0);
    if (box(s, 858, 561, 1063, 588)) return click(ok(), 1);
    return none();
}

// ---- screens 6, 16, 19: the file browser ----
const VX_INT32 kRowsBrowser[] = {161, 338, 515, 692}, kRowsPicker[] = {252, 424, 596, 768};

// The thumbnail under the pointer: inside the grid's area, on a thumbnail
// that holds a file. None in the gaps and past the last file.
VX_HIT_S grid(const VX_HIT_IN_S &s, const VX_INT32 (&rows)[4], VX_INT32 h) {
    for (VX_INT32 r = 0; r < 4; ++r)
        for (VX_INT32 k = 0; k < 5; ++k) {
            const VX_INT32 x = 210 + 303 * k, y = rows[r];
            if (!box(s, x, y, x + 288, y + h)) continue;
            // The index counts from 0: with pages of 20, column 2 of row 1 on page 2 is 20 + 5 + 2
            // = 27, which needs at least 28 files. The arrow keys apply the same limit.
            if ((s.s32ThumbnailPage - 1) * VX_GUI_PAGE_FILES + r * 5 + k >= s.s32FileCount) return none();
            return ok_at(x, y, 288, 162);
        }
    return none();
}
// The area around the whole grid, gaps included. Once a press is inside it, the caller returns
// grid's answer even when that is none.
bool in_grid(const VX_HIT_IN_S &s, VX_INT32 y0, VX_INT32 y1) { return box(s, 211, y0, 1709, y1); }

// The page arrows (more than a page of files).
bool page_arrows(const VX_HIT_IN_S &s, VX_HIT_S &h) {
    // With a page or less there is nowhere to turn to. h is written only together with true, so
    // after false the caller's none still holds.
    if (s.s32FileCount <= VX_GUI_PAGE_FILES) return false;
    if (box(s, 61, 511, 107, 557)) return h = ok_at(60, 510, 60, 60), true;
    if (box(s, 1813, 511, 1859, 557)) return h = ok_at(1812, 510, 60, 60), true;
    return false;
}
bool bottom_button(const VX_HIT_IN_S &s, VX_INT32 x) { return box(s, x + 1, 951, x + 59, 1009); }

VX_HIT_S thumbnails(const VX_HIT_IN_S &s) {
    VX_HIT_S h = none();
    // While the file error shows, a press anywhere confirms it, so this comes before all areas.
    if (s.s32FileError == 1) return ok();
    if (column(s, 987)) return ok_at(60, 987);
    // The open list covers part of the thumbnails, so it takes its whole column: a press above the
    // entries gives none instead of opening the file beneath. The entries are split at 890 and
    // 950, so no pixel belongs to two.
    if (s.s32MemoryOpen == 1 && in(s.s32X, 841, 899)) {
        for (VX_INT32 y : {830, 890, 950})
            if (in(s.s32Y, y == 830 ? 830 : y + 1, y + 60)) return ok_at(840, y, 60, 60);
        return none();
    }
    if (s.s32PlayOpen == 1 && in(s.s32X, 931, 989)) {
        for (VX_INT32 y : {890, 950})
            if (in(s.s32Y, y + 1, y + 60)) return ok_at(930, y, 60, 60);
        return none();
    }
    if (s.s32PlayOpen != 1 && bottom_button(s, 930)) return ok_at(930, 950, 60, 60);
    if (s.s32MemoryOpen != 1 && bottom_button(s, 840)) return ok_at(840, 950, 60, 60);
    if (in_grid(s, 162, 853)) return grid(s, kRowsBrowser, 162);
    if (page_arrows(s, h)) return h;
    // This button needs at least one file in the listing.
    if (s.s32FileCount >= 1 && bottom_button(s, 1020)) return ok_at(1020, 950, 60, 60);
    return none();
}

VX_HIT_S selection(const VX_HIT_IN_S &s) {
    VX_HIT_S h = none();
    // The two questions with rows at 519 and 561. CopyMode 1 has its own pair, at 477 and 519.
    const bool bQuestion = s.s32DeleteMode == 1 || s.s32CopyMode == 2;
    // The thumbnails answer only while no copy or delete dialog is up, because the dialogs lie
    // over them.
    if (s.s32CopyMode == 0 && s.s32DeleteMode == 0 && in_grid(s, 162, 853)) return grid(s, kRowsBrowser, 162);
    if (column(s, 987)) return ok_at(60, 987);
    if (bottom_button(s, 750)) return ok_at(750, 950);
    if (page_arrows(s, h)) return h;
    if (bottom_button(s, 840)) return ok_at(840, 950, 60, 60);
    // Only with at least one file ticked.
    if (s.s32CheckNum >= 1 && bottom_button(s, 1020)) return ok_at(1020, 950);
    if (bottom_button(s, 930)) return ok_at(930, 950);
    // The frame's y tells the OK which row was pressed, so these must be the same rows the arrow
    // keys swap between. In CopyMode 1 the second row's area is taller, down to 587.
    if (in(s.s32X, 871, 1049)) {
        if (s.s32CopyMode == 1 && in(s.s32Y, 478, 503)) return ok_at(870, 477);
        if ((s.s32CopyMode == 1 && in(s.s32Y, 520, 587)) || (bQuestion && in(s.s32Y, 520, 545))) return ok_at(870, 519);
        if (bQuestion && in(s.s32Y, 562, 587)) return ok_at(870, 561);
    }
    // A message with nothing to choose: a press anywhere in its box confirms it.
    if ((s.s32DeleteMode == 2 || s.s32CopyMode == 3) && box(s, 641, 361, 1279, 719)) return ok();
    return none();
}

VX_HIT_S picker(const VX_HIT_IN_S &s) {
    VX_HIT_S h = none();
    if (column(s, 987)) return ok_at(60, 987);
    if (s.s32MemoryOpen != 1 && bottom_button(s, 840)) return ok_at(840, 950, 60, 60);
    // Unlike in the browser, a press in this column that misses the three entries goes on to the
    // tiles and the grid.
    if (s.s32MemoryOpen == 1 && in(s.s32X, 841, 899)) {
        if (in(s.s32Y, 831, 890)) return ok_at(840, 830, 60, 60);
        if (in(s.s32Y, 891, 950)) return ok_at(840, 890, 60, 60);
        if (in(s.s32Y, 951, 1009)) return ok_at(840, 950, 60, 60);
    }
    if (box(s, 665, 81, 953, 241)) return ok_at(665, 80, 288, 162);
    if (box(s, 968, 81, 1255, 241)) return ok_at(968, 80, 288, 162);
    if (in_grid(s, 253, 929)) return grid(s, kRowsPicker, 162);
    if (page_arrows(s, h)) return h;
    // The same condition as for the arrow keys: the button takes part from two chosen pictures on.
    if (s.s32SPNum >= 2 && box(s, 961, 951, 1079, 1009)) return ok_at(960, 950, 120, 60);
    return none();
}

// ---- carrying a press out ----
const RECT kPenButton = {60, 567, 108, 615};
const RECT kPalette = {137, 574, 247, 646};
// The palette together with its handle, for closing both in one repaint.
const RECT kPaletteAll = {114, 574, 247, 646};
const RECT kHandle = {114, 574, 132, 607};
const RECT kFreezeButton = {60, 687, 108, 735};

VX_VOID post(VX_INT32 s32Code) { SendNotifyMessage(hMainWnd, s32Code, 0, 0); }

VX_VOID move_frame(const VX_HIT_S &h) {
    // Answers without a frame must stop here, because their x and y are 0 and would send the frame
    // to the screen's corner.
    if (!h.bFrame) return;
    Frame_dx = h.x;
    Frame_dy = h.y;
    if (h.w) Frame_dw = h.w;
    if (h.h) Frame_dh = h.h;
}

// The choice an OK on this screen acts on.
VX_VOID take_choice(VX_INT32 s32Value) {
    // A press without a choice keeps the one made before, for example with the arrow keys.
    if (s32Value < 0) return;
    switch (GUI) {
    case GUI_SETMENU_LAYER1:
        lv = s32Value;
        break;
    case GUI_SETMENU_LAYER2:
        L2lv = s32Value;
        break;
    case GUI_SETMENU_LAYER3:
        L3lv = s32Value;
        break;
    case GUI_MIRACAST:
        Miracast_lv = s32Value;
        break;
    case GUI_RECORD_DIALOGBOX:
        RecordLv = s32Value;
        break;
    default:
        break;
    }
}

VX_VOID freeze(HWND hwnd) {
    // Set by each tool action that repaints the tool bar, before the repaint is asked for.
    LMenuFIRST = 1;
    if (FREEZE == 0) {
        AFTAPE = 0;
        FREEZE = 1;
        VX_Send_SET_MESSAGE(FREEZE_P);
        Message = FREEZE_P;
    } else {
        FREEZE = 0;
        VX_Send_SET_MESSAGE(FREEZE_N);
        Message = FREEZE_N;
    }
    // The mark to repaint is at x 90 instead of 15 while a recording or a time lapse runs.
    const RECT rc = videotape == 1 || timelapsetape == 1 ? RECT{90, 15, 150, 75} : RECT{15, 15, 75, 75};
    InvalidateRect(hwnd, &rc, FALSE);
    InvalidateRect(hwnd, &kFreezeButton, FALSE);
}

VX_VOID clear_pen_layer(HWND hwnd) {
    LMenuFIRST = 1;
    // The layer is cleared only when the draw buffer is open; otherwise a line is printed. The
    // window is repainted in both cases.
    if (DrawBF_State == 1)
        Vx_Gui_ClearPenLayer();
    else
        printf("\n Drawbuffer failed to open.\n");
    InvalidateRect(hwnd, nullptr, FALSE);
}

VX_VOID open_tool(HWND hwnd, bool bMask) {
    if (bMask) {
        GUI = GUI_MASK;
        MiniGuiMode = MODE_MASK;
        Vx_Gui_MaskOpen();
    } else {
        GUI = GUI_HIGHLIGHT;
        MiniGuiMode = MODE_HIGHLIGHT;
        Vx_Gui_HighlightOpen();
    }
    // The press that opened the tool is used up, so the next event on the new screen does not take
    // it for a first press there.
    MOUSE_Type = 0;
    VX_Send_SET_MESSAGE(COLESHDMI);
    InvalidateRect(hwnd, nullptr, TRUE);
}

VX_VOID carry_out(const VX_HIT_S &h, HWND hwnd) {
    switch (h.s32Act) {
    case HIT_OK:
        // The frame and the choice are set before the post, because the handler of KEYSURE acts on
        // them.
        move_frame(h);
        take_choice(h.s32Value);
        if (h.bClick) MOUSE_SETOK = 1;
        post(KEYSURE);
        break;
    case HIT_ARROW:
        // The index comes first: the key that follows steps from it.
        Miracast_lv = h.s32Value;
        post(h.s32Code);
        break;
    case HIT_VIEW:
        // Without a frame, as in picture-in-picture or when leaving an enlarged pane, the position
        // stays as it was.
        if (h.bFrame) {
            Frame_dx = h.x;
            Frame_dy = h.y;
        }
        PSFIRST = 1;
        // Equal to KEY_OK in the frame code. No message is posted; the repaint carries the key on.
        key = 5;
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case HIT_PAGE:
        // Equal to KEY_UP in the frame code, which then brings the frame to the row of lv. The new
        // page starts at its first item: page 3 gives lv 21, at y 398.
        key = 1;
        Layer1FIRST = 1;
        Layerpage = h.s32Value;
        lv = (h.s32Value - 1) * 10 + 1;
        MOUSE_SETOK = 1;
        InvalidateRect(hwnd, nullptr, FALSE);
        VX_Set_Menu(GUI, lv, 255, 255, 0);
        break;
    case HIT_PEN_CLOSE:
        penopen = 0;
        LMenuFIRST = 1;
        InvalidateRect(hwnd, &kPaletteAll, FALSE);
        break;
    case HIT_PALETTE:
        Message = KEYSURE;
        LMenuFIRST = 1;
        // The same handle opens and closes the palette.
        penopen = penopen == 0 ? 1 : 0;
        InvalidateRect(hwnd, &kHandle, FALSE);
        InvalidateRect(hwnd, &kPalette, FALSE);
        break;
    case HIT_PEN_COLOUR:
        pencolour = h.s32Value;
        LMenuFIRST = 1;
        InvalidateRect(hwnd, &kPalette, FALSE);
        // A new colour repaints the pen button as well, which a new width does not.
        InvalidateRect(hwnd, &kPenButton, FALSE);
        break;
    case HIT_PEN_WIDTH:
        penWidth = h.s32Value;
        LMenuFIRST = 1;
        InvalidateRect(hwnd, &kPalette, FALSE);
        break;
    case HIT_PALETTE_ROW:
        // Nothing was chosen, so the palette is repainted only if a tool bar repaint is already
        // marked.
        if (LMenuFIRST == 1) InvalidateRect(hwnd, &kPalette, FALSE);
        break;
    case HIT_CLEAR:
        clear_pen_layer(hwnd);
        break;
    case HIT_FREEZE:
        freeze(hwnd);
        break;
    case HIT_HIGHLIGHT:
    case HIT_MASK:
        open_tool(hwnd, h.s32Act == HIT_MASK);
        break;
    default:
        break;
    }
}

// The highlight and mask screens: the camera icon leaves the tool (on a
// press, not while dragging across it); everything else drags.
VX_VOID tool_event(HWND hwnd, VX_INT32 s32Type, VX_INT32 x, VX_INT32 y) {
    // Both tools share this path and differ only in which points are cleared and which are
    // dragged.
    const bool bMask = GUI == GUI_MASK;
    if (Message == Mouse_ACTION && s32Type == 1 && in(x, 60, 108) && in(y, 987, 1035)) {
        if (bMask) {
            // The two corner points and the start mark are cleared, so the next use does not begin
            // with the old area.
            MaskData[0][0] = MaskData[0][1] = MaskData[1][0] = MaskData[1][1] = 0;
            Mask_Start = 0;
        } else {
            LightData[0][0] = LightData[0][1] = LightData[1][0] = LightData[1][1] = 0;
            Light_Start = 0;
        }
        MiniGuiMode = MODE_CAMERA;
        GUI = GUI_NONE;
        VX_Send_SET_MESSAGE(CamMode);
        InvalidateRect(hwnd, nullptr, TRUE);
        // Leaving ends here; otherwise the same press would also start a drag.
        return;
    }
    if (Vx_Gui_Drag(bMask, Message, s32Type, x, y)) InvalidateRect(hwnd, nullptr, FALSE);
}

}  // namespace

VX_HIT_S Vx_Gui_Hit(const VX_HIT_IN_S *pstIn) {
    // From here on only the given state is read and no global is changed, so one state always
    // gives one answer and carry_out alone has effects. pstIn must not be null.
    const VX_HIT_IN_S &s = *pstIn;
    switch (s.s32Gui) {
    case GUI_PINPANDSPLIT:
        return views(s);
    case GUI_LOGOMENU:
        return tool_bar(s);
    case GUI_SETMENU_LAYER1:
    case GUI_SETMENU_LAYER2:
    case GUI_SETMENU_LAYER3:
        return menu(s);
    case GUI_PLAYBACK:
        return thumbnails(s);
    case GUI_PLAYVIDEO:
        return video(s);
    case GUI_PLAYIMAGE:
    case GUI_MICROSCOPE:
    case GUI_MIRROR:
        // The back icon is the only area on these screens, and it answers only while the menu
        // shows.
        return s.s32MenuShow == 1 && column(s, 987) ? ok_at(60, 987, 48, 48) : none();
    case GUI_PLAYBACK_FILE:
        return selection(s);
    case GUI_PINP:
    case GUI_SPLIT:
        // These mode bars do not depend on MenuShow.
        if (column(s, 927)) return ok_at(60, 927, 48, 48);
        return column(s, 987) ? ok_at(60, 987, 48, 48) : none();
    case GUI_IMAGECHOICE:
        return picker(s);
    case GUI_MIRACAST:
        return pairing(s);
    case GUI_RECORD_DIALOGBOX:
        // The frame does not move here; the row travels as the value and take_choice puts it into
        // RecordLv.
        if (box(s, 858, 519, 1063, 546)) return click(ok(), 0);
        return box(s, 858, 561, 1063, 588) ? click(ok(), 1) : none();
    default:  // the live picture and the indicator screens ignore the pointer
        return none();
    }
}

VX_HIT_IN_S Vx_Gui_HitState(VX_VOID) {
    // A copy of the globals at the moment of the press. A field added to the struct needs its line
    // here, or Vx_Gui_Hit will not see the global behind it.
    VX_HIT_IN_S s;
    s.s32Gui = GUI;
    s.s32Mode = MiniGuiMode;
    s.s32X = MOUSE_X;
    s.s32Y = MOUSE_Y;
    s.s32Cursor = Cursor;
    s.s32FrameW = Frame_dw;
    s.s32FrameH = Frame_dh;
    s.s32SplitMode = SplitMode;
    s.s32SPNum = SPNum;
    s.s32PenOpen = penopen;
    s.s32MenuShow = MENUSHOW;
    s.s32VolumeShow = Volumeshow;
    s.s32MiracastMenu = Miracast_Menu;
    s.s32Peers = Miracast_ObjectNum;
    s.s32PeerPage = Miracast_ObjectPage;
    s.s32Layerpage = Layerpage;
    s.s32L2mx = L2mx;
    s.s32Lv = lv;
    s.s32FileError = fileerror;
    s.s32MemoryOpen = Memory_Open;
    s.s32PlayOpen = PlayOpen;
    s.s32FileCount = FileCount;
    s.s32ThumbnailPage = ThumbnailPage;
    s.s32CopyMode = copymode;
    s.s32DeleteMode = deletemode;
    s.s32CheckNum = CheckNum;
    return s;
}

VX_VOID MiniguiTest::Vx_GET_MouseMessage(HWND hwnd, HDC) {
    const VX_INT32 s32Type = MOUSE_Type, x = MOUSE_X, y = MOUSE_Y;
    // The two drag tools come before the type test because they need moves and releases too, not
    // only presses.
    if (GUI == GUI_HIGHLIGHT || GUI == GUI_MASK) return tool_event(hwnd, s32Type, x, y);
    // All other screens act on type 1 alone, so moving or letting go does not repeat an action.
    if (s32Type != 1) return;
    const VX_HIT_IN_S stIn = Vx_Gui_HitState();
    carry_out(Vx_Gui_Hit(&stIn), hwnd);
}
