// The menu key, the live tool bar's keys and the settings menu's keys: what
// each key does to the screen state, what goes to the camera, and what is
// repainted.
#include "vx_gui_menu.h"

#include <stdio.h>
#include <string.h>

#include "vx_gui_object.h"
#include "port_clock.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_state.h"
#include "vx_gui_views.h"
#include "vx_gui_wds.h"

// L2mx is the number of layer-2 rows of the open item; layer1_ok sets it and menu_arrow wraps
// within it. Zero means there is no row to move to. INITIALIZE keeps the last answer given on
// items 19, 20 and 35.
VX_INT32 L2mx, INITIALIZE;

namespace {

// Repaints inside the settings menu are limited to this rectangle, which leaves the picture around
// it alone.
const RECT kCentre = {640, 360, 1280, 720};
// Spans the three indicator slots, at x 15, 90 and 165, each 60 wide.
const RECT kIconRow = {15, 15, 225, 75};
const int kListX = 730;
const int kRowX = 857;  // the value rows of layers 2 and 3
// This x doubles as the mark that the corner button has the focus (on_corner), so no list row may
// use it as its column.
const int kCornerBack = 1249;

// Only the globals change here; the frame appears on the screen with the next paint, so the caller
// has to invalidate.
VX_VOID set_frame(int x, int y, int w, int h) {
    Frame_dx = x;
    Frame_dy = y;
    Frame_dw = w;
    Frame_dh = h;
}

// Ten items share a page, 32 pixels apart: item 1 is at 398, item 9 at 654. Items 10, 20 and 30
// have remainder 0, which would land above the first row, so they get the tenth row's 686.
int item_row_y(int s32Lv) { return s32Lv % 10 == 0 ? 686 : 366 + 32 * (s32Lv % 10); }
VX_VOID frame_on_item() { set_frame(kListX, item_row_y(lv), 460, 27); }
bool on_corner() { return Frame_dx == kCornerBack; }

// Layer-2 rows of an item (1..36): count, first y, and the frame's column.
struct Rows {
    int count, y, x, w, h, step;
};
// Row n of an item sits at y + step * n. Item 7, for example, has rows at 435, 477, 519 and 561,
// and a stepper has its buttons at 473 and 577. The count must match what the layer's picture
// shows, since the arrow keys wrap by it.
Rows rows_of(int s32Lv) {
    switch (s32Lv) {
    case 4:
        return {2, 526, kListX, 460, 27, 32};
    case 7:
        return {4, 435, 857, 207, 27, 42};
    case 14:
    case 17:
    case 18:
        return {5, 435, 857, 207, 27, 42};
    case 16:
        return {6, 435, 857, 207, 27, 42};
    case 25:
    case 26:
        return {4, 435, 857, 207, 27, 42};
    case 11:
    case 27:
    case 28:
    case 30:
        return {2, 473, 945, 30, 30, 104};  // the stepper's up and down buttons
    default:
        return {2, 519, 857, 207, 27, 42};
    }
}
// lv and L2lv must be set before the call, as the position is worked out from both.
VX_VOID frame_on_row() {
    const Rows r = rows_of(lv);
    set_frame(r.x, r.y + r.step * L2lv, r.w, r.h);
}
// Relies on L3dy, which layer2_ok sets when it opens layer 3: 519 puts the two rows at 519 and
// 561.
VX_VOID frame_on_l3_row() { set_frame(857, L3dy + 42 * L3lv, 207, 27); }
VX_VOID frame_on_corner() { set_frame(kCornerBack, VX_CORNER_Y, 24, 24); }

// The frame's three-pixel outline around the framed box.
RECT frame_outline() { return {Frame_dx - 3, Frame_dy - 3, Frame_dx + Frame_dw + 3, Frame_dy + Frame_dh + 3}; }

bool recording() { return videotape == 1 || timelapsetape == 1; }
bool streaming() { return UVC_State == 1; }

// The screen a closed menu leaves behind.
VX_INT32 screen_underneath() {
    // The order is a priority: a recording that is also frozen goes back to the recording's
    // screen, and freeze counts only when nothing is being recorded.
    if (videotape == 1) return GUI_VIDEOTAPE;
    if (timelapsetape == 1) return GUI_TIMELAPSEMODE;
    if (FREEZE == 1) return GUI_FREEZE;
    return GUI_NONE;
}

// Sets the state only; the caller tells the camera and repaints. 398 is the row of item 1, and
// Layer1FIRST asks the painter for the whole layer.
VX_VOID open_layer1() {
    lv = 1;
    Layerpage = 1;
    Layer1FIRST = 1;
    MENUSHOW = 1;
    set_frame(kListX, 398, 460, 27);
    GUI = GUI_SETMENU_LAYER1;
}

// The mirror or microscope mode from the menu.
VX_VOID enter_view_mode(VX_INT32 s32Gui, VX_INT32 s32Mode, VX_INT32 s32Code) {
    // The focus is left on the position of the tool bar's settings button, the place menu_key also
    // uses for these modes.
    set_frame(60, 987, 48, 48);
    GUI = s32Gui;
    MiniGuiMode = s32Mode;
    MENUSHOW = 0;
    videotape = timelapsetape = FREEZE = 0;
    VX_Send_SET_MESSAGE(s32Code);
}

// The menu key, by operating mode.
VX_VOID menu_key(HWND hwnd) {
    key = 0;
    switch (MiniGuiMode) {
    case MODE_CAMERA:
        // Menu chooses between the tool bar and going straight to layer 1 of the settings.
        if (Menu == 1) {
            VX_Send_SET_MESSAGE(OPENHDMI);
            // Blocks the front-end for half a second between opening HDMI and asking for its
            // state, so the question does not follow at once.
            port_usleep(500000);
            VX_Send_SET_MESSAGE(ASK_HDMISTATE);
            penopen = 0;
            GUI = GUI_LOGOMENU;
            MenuLv = 1;
            LMenuFIRST = 1;
            MENUSHOW = 1;
            // With a pointer device the bar starts at its topmost icon, the pen at 567; without
            // one that icon isn't drawn and the focus starts on the split button at 867, matching
            // MenuLv 1.
            Menudy = MOUSE_Insert == 1 ? 567 : 867;
            if (MOUSE_Insert == 1) Cursor = 2;
            set_frame(60, Menudy, 48, 48);
        } else {
            open_layer1();
            VX_Send_SET_MESSAGE(ASK_CAMINFO);
        }
        break;
    case MODE_PINP:
        if (GUI == GUI_IMAGECHOICE) return;
        MENUSHOW = 1;
        GUI = GUI_PINP;
        set_frame(60, 987, 48, 48);
        PINPFIRST = 0;
        break;
    case MODE_SPLIT:
        // An enlarged pane and an open picture choice keep the screen to themselves, so the key is
        // dropped there.
        if (GUI == GUI_IMAGECHOICE || Frame_dw == 1920 || Frame_dh == 1080) return;
        // The frame's position is the record of the chosen pane, so it is saved in FrameSplit
        // before set_frame overwrites it. A result of 0 leaves the earlier choice in place.
        if (const VX_INT32 s32Pane = Vx_Gui_SplitPane(Frame_dx, Frame_dy)) FrameSplit = s32Pane;
        set_frame(60, 987, 48, 48);
        SplitFIRST = 0;
        GUI = GUI_SPLIT;
        MENUSHOW = 1;
        break;
    case MODE_PLAYIMAGE:
    case MODE_PLAYVIDEO:
    case MODE_MICROSCOPE:
    case MODE_MIRROR: {
        // The table is indexed by the distance from MODE_PLAYIMAGE, so these four modes must stay
        // consecutive and in this order.
        const VX_INT32 s32Gui[] = {GUI_PLAYIMAGE, GUI_PLAYVIDEO, GUI_MICROSCOPE, GUI_MIRROR};
        GUI = s32Gui[MiniGuiMode - MODE_PLAYIMAGE];
        MENUSHOW = 1;
        set_frame(60, 987, 48, 48);
        break;
    }
    default:
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// A view with nothing to show (no picture on any storage, no HDMI input).
VX_VOID view_unavailable() {
    printf("\n Split open error \n");
    // Row 888 matches none of the button rows toolbar_key compares with, so a further OK without a
    // new position doesn't try the view again.
    if (MOUSE_Insert == 1) set_frame(666, 888, Frame_dw, Frame_dh);
    // The tool bar painter answers this value with the error indicator, then clears it.
    key = 6;
}

// OK finds its button by Frame_dy, not by MenuLv. Keys that do not apply in the current pointer
// mode break out to the end, where key is cleared and nothing is repainted.
VX_VOID toolbar_key(VX_INT32 s32Code, HWND hwnd) {
    if (s32Code == NUSBMENU) return;
    switch (s32Code) {
    case KEYUP:
    case KEYDOWN:
        if (MOUSE_Insert == 1) break;
        // Wraps within the three lower buttons: up from 1 goes to 3, down from 3 to 1.
        MenuLv = s32Code == KEYUP ? (MenuLv <= 1 ? 3 : MenuLv - 1) : (MenuLv >= 3 ? 1 : MenuLv + 1);
        key = s32Code - KEYUP + 1;
        // The painter wipes the frame where it stands, then places it.
        {
            // From Menudy 867 this reaches from 864 to 1038, all three buttons with their frames,
            // so both the old and the new position fall inside.
            const RECT rc = {60 - 3, Menudy - 3, 108 + 3, Menudy + 168 + 3};
            InvalidateRect(hwnd, &rc, FALSE);
        }
        return;
    case KEYRIGH:
        if (MOUSE_Insert != 1) break;
        // The right key toggles freeze, with a pointer device only. Freezing also ends the AF
        // indicator, which would share its slot, and stops the one-shot timer.
        if (FREEZE == 0) {
            FREEZE = 1;
            VX_Send_SET_MESSAGE(FREEZE_P);
            AFTAPE = 0;
            KillTimer(hwnd, VX_TIMER_ONESHOT);
        } else {
            FREEZE = 0;
            VX_Send_SET_MESSAGE(FREEZE_N);
        }
        LMenuFIRST = 1;
        key = 0;
        InvalidateRect(hwnd, &kIconRow, FALSE);
        return;
    case KEYLEFT:
        if (MOUSE_Insert == 1) VX_Send_SET_MESSAGE(ROTATE_0);
        key = 0;
        return;
    case KEYSURE:
        key = 5;
        if (Frame_dy == 867 || Frame_dy == 927) {
            // The view opens only when Vx_Gui_OpenView accepts it; then the whole window is
            // repainted. Otherwise the bar stays, and just the indicator row is invalidated for
            // the error picture.
            if (Vx_Gui_OpenView(Frame_dy == 867 ? MODE_SPLIT : MODE_PINP)) {
                InvalidateRect(hwnd, nullptr, FALSE);
                return;
            }
            view_unavailable();
            SetTimerEx(hwnd, VX_TIMER_ONESHOT, 100, nullptr);
            LMenuFIRST = 1;
            InvalidateRect(hwnd, &kIconRow, FALSE);
            return;
        }
        if (Frame_dy == 987) {
            open_layer1();
            MENUSHOW = 1;
            VX_Send_SET_MESSAGE(ASK_CAMINFO);
            port_usleep(500000);
            VX_Send_SET_MESSAGE(OPENFULLMENU);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    default:
        break;
    }
    key = 0;
}

// Refuses the item under the focus: layer 1 stays, redrawn whole.
VX_VOID refuse(bool bReport) {
    GUI = GUI_SETMENU_LAYER1;
    frame_on_item();
    if (bReport) VX_Set_Menu(GUI_SETMENU_LAYER1, lv, 255, 255, 0);
    Layer1FIRST = 1;
}

// OK on an item of layer 1. False when the item was refused.
bool layer1_ok() {
    // The corner button closes the menu. Miracast keeps its mode and gets GUI_NONE; any other mode
    // returns to the camera, on the screen that its recording or freeze state calls for.
    if (on_corner()) {
        GUI = GUI_NONE;
        if (MiniGuiMode != MODE_MIRACAST) {
            GUI = screen_underneath();
            MiniGuiMode = MODE_CAMERA;
            UVC_State = 0;
        }
        MENUSHOW = 0;
        VX_Send_SET_MESSAGE(MENUOVER);
        return true;
    }
    const bool bMiracast = MiniGuiMode == MODE_MIRACAST;
    // Set ahead of the switch as the normal outcome: refused items and those that open a screen of
    // their own overwrite GUI, while the rest fall through to the layer-2 setup. Row 0 is the
    // first choice each time.
    L2lv = 0;
    GUI = GUI_SETMENU_LAYER2;
    switch (lv) {
    case 2:
    case 3:
        if (bMiracast) return refuse(true), false;
        if (lv == 2)
            enter_view_mode(GUI_MIRROR, MODE_MIRROR, Mirror_Reversal);
        else
            enter_view_mode(GUI_MICROSCOPE, MODE_MICROSCOPE, MICROSCOPE_OPEN);
        return true;
    case 5:
        if (streaming()) return refuse(true), false;
        break;
    case 6: {
        // Pairing needs an idle USB stream, a region that has it and an
        // upright picture.
        const VX_INT8 *ps8Fw = VX_Get_FWver();
        // The length test comes first because the eleventh character is read; a shorter version
        // string counts as a region that has pairing.
        const bool bRegionOk = !(strlen(ps8Fw) > 10 && ps8Fw[10] == '3');
        if (streaming() || !bRegionOk || Rotate == 90 || Rotate == 270) return refuse(streaming()), false;
        // When Miracast is already running, its mode is not opened a second time and
        // Vx_Gui_WdsOpen gets false. The first entry switches the mode and drops recording and
        // freeze.
        if (bMiracast) {
            if (MOUSE_SETOK == 1) VX_Send_SET_MESSAGE(CLOSERANGE);
        } else {
            VX_Send_SET_MESSAGE(MIRCAST_OPEN);
            MiniGuiMode = MODE_MIRACAST;
            videotape = timelapsetape = FREEZE = 0;
        }
        GUI = GUI_MIRACAST;
        Vx_Gui_WdsOpen(!bMiracast);
        return true;
    }
    case 7:
    case 8:
        if (bMiracast || streaming()) return refuse(true), false;
        break;
    case 19:
    case 20:
    case 31:
    case 35:
        // Refused during a recording without a report; items 19, 20 and 35 lead to the initialize
        // commands in layer2_ok.
        if (recording()) return refuse(false), false;
        break;
    case 24:
        if (recording()) return refuse(false), false;
        if (bMiracast || streaming()) return refuse(true), false;
        break;
    default:
        break;
    }
    // Item 36 has no rows to choose from, so the corner button is the one place the focus can be.
    if (lv == 36) {
        L2mx = 0;
        frame_on_corner();
    } else {
        const Rows r = rows_of(lv);
        L2mx = r.count;
        // Kept for later: layer3_ok uses it to put the frame back on the layer-2 row when layer 3
        // is left.
        L2dy = r.y;
        frame_on_row();
    }
    Layer2FIRST = 1;
    if ((MOUSE_SETOK == 1 && bMiracast) || (streaming() && lv != 5)) VX_Set_Menu(GUI, lv, L2lv, 255, 0);
    return true;
}

// Items count from 1 but the variable table from 0. The result can be null, so it needs a test
// unless the item is known to have a variable.
std::atomic<VX_INT32> *variable_of(int s32Lv) { return Vx_Gui_MenuVariable(s32Lv - 1); }

VX_VOID back_to_layer1() {
    GUI = GUI_SETMENU_LAYER1;
    PageChange = 0;
    Layer1FIRST = 1;
    frame_on_item();
}

// The special items are handled first and return: corner, item 36, steppers, item 4 with its third
// layer, and the initialize items. What remains stores the row number as the setting's value.
VX_VOID layer2_ok() {
    const bool bPointer = MOUSE_SETOK == 1;
    VX_INT32 lo, hi;
    if (on_corner()) {
        back_to_layer1();
        if (bPointer) VX_Set_Menu(GUI_SETMENU_LAYER2, lv, 255, 255, 1);
        return;
    }
    if (lv == 36) return;
    // An item with a range is a stepper. The frame's y tells which button was pressed, 473 for up
    // and otherwise down, and the value wraps at both ends: in a range of 1 to 5, up from 5 gives
    // 1 and down from 1 gives 5.
    if (Vx_Gui_MenuRange(lv - 1, &lo, &hi)) {
        std::atomic<VX_INT32> &v = *variable_of(lv);
        // Out-of-range values (a damaged snapshot) restart from the range's end.
        if (Frame_dy == 473)
            v = v >= hi || v < lo ? lo : v + 1;
        else
            v = v <= lo || v > hi ? hi : v - 1;
        PageChange = 1;
        Layer2FIRST = 1;
        if (bPointer) VX_Set_Menu(GUI_SETMENU_LAYER2, lv, L2lv, L3lv, 1);
        return;
    }
    PageChange = 1;
    Layer2FIRST = 1;
    // The row picks which setting layer 3 edits, by way of Flicker. L3dy has to be set before
    // frame_on_l3_row, which computes from it.
    if (lv == 4) {
        Flicker = L2lv;
        GUI = GUI_SETMENU_LAYER3;
        L3lv = 0;
        PageChange = 0;
        Layer3FIRST = 1;
        L3dy = 519;
        frame_on_l3_row();
        if (bPointer) {
            VX_Set_Menu(GUI_SETMENU_LAYER3, lv, L2lv, L3lv, 0);
            port_usleep(200000);
        }
        return;
    }
    if (lv == 19 || lv == 20 || lv == 35) {
        // Row 1 sends the command, row 0 just goes back. Because layer 2 opens on row 0, the focus
        // has to be moved on purpose before OK erases anything.
        INITIALIZE = L2lv;
        if (INITIALIZE == 1 && PageChange == 1)
            VX_Send_SET_MESSAGE(lv == 19 ? INITIALIZE_SD : lv == 20 ? INITIALIZE_USB : INITIALIZE_Memory);
        else if (INITIALIZE == 0 && bPointer) {
            VX_Set_Menu(GUI_SETMENU_LAYER1, lv, 255, 255, 0);
            port_usleep(200000);
        }
        back_to_layer1();
        return;
    }
    if (std::atomic<VX_INT32> *v = variable_of(lv)) *v = L2lv;
    // Digital zoom and freeze of the recording exclude each other.
    if (lv == 24 && L2lv == 1) RECFreeze = 0;
    // Only switching one of the two on clears the other; switching one off leaves the other as it
    // was.
    if (lv == 32 && L2lv == 1) Digitalzoom = 0;
    if (bPointer) {
        VX_Set_Menu(GUI_SETMENU_LAYER2, lv, L2lv, L3lv, 1);
        port_usleep(200000);
    }
}

VX_VOID layer3_ok() {
    const bool bPointer = MOUSE_SETOK == 1;
    PageChange = 1;
    if (on_corner()) {
        Layer2FIRST = 1;
        GUI = GUI_SETMENU_LAYER2;
        // Returns to the row that opened this layer: with L2dy 526 and L2lv 1 the frame goes to
        // 558.
        set_frame(kListX, L2dy + 32 * L2lv, 460, 27);
        PageChange = 0;
        L2mx = 2;
        if (bPointer) VX_Set_Menu(GUI_SETMENU_LAYER3, lv, L2lv, 255, 1);
        return;
    }
    // The two settings count differently: the rows give HZ 1 or 2, but ND 0 or 1.
    if (Flicker == 0)
        HZ = L3lv + 1;
    else
        ND = L3lv;
    Layer3FIRST = 1;
    if (bPointer) {
        VX_Set_Menu(GUI_SETMENU_LAYER3, lv, L2lv, L3lv, 1);
        port_usleep(200000);
    }
}

// Up and down; false when the key is refused (nothing redrawn).
bool menu_arrow(VX_INT32 s32Code) {
    const bool bUp = s32Code == KEYUP;
    if (GUI == GUI_SETMENU_LAYER3) {
        L3lv ^= 1;
        if (on_corner()) return false;
        frame_on_l3_row();
        return true;
    }
    if (on_corner()) return false;
    if (GUI == GUI_SETMENU_LAYER2) {
        if (lv == 36 || L2mx <= 0) return false;
        // Wraps within L2mx: with four rows, up from 0 gives 3 and down from 3 gives 0.
        L2lv = bUp ? (L2lv <= 0 ? L2mx - 1 : L2lv - 1) : (L2lv >= L2mx - 1 ? 0 : L2lv + 1);
        frame_on_row();
        return true;
    }
    lv = bUp ? (lv <= 1 ? 36 : lv - 1) : (lv >= 36 ? 1 : lv + 1);
    // Rounds up to the page: item 10 gives 19 / 10 = 1, item 11 gives 2 and item 36 gives 4.
    const VX_INT32 s32Page = (lv + 9) / 10;
    if (s32Page != Layerpage) {
        Layerpage = s32Page;
        // A page change needs the whole list redrawn; setmenu_key sees this flag and invalidates
        // the centre instead of the two frame outlines.
        Layer1FIRST = 1;
    }
    frame_on_item();
    return true;
}

// Left and right between the list and the corner button.
bool menu_side(VX_INT32 s32Code) {
    if (s32Code == KEYLEFT) {
        if (Frame_dx == kListX || Frame_dx == kRowX) return false;  // already on the list
        if (GUI == GUI_SETMENU_LAYER1)
            frame_on_item();
        else if (GUI == GUI_SETMENU_LAYER3)
            frame_on_l3_row();
        else if (lv != 36)
            frame_on_row();
        else
            return false;
        return true;
    }
    if (on_corner()) return false;
    frame_on_corner();
    return true;
}

VX_VOID setmenu_key(VX_INT32 s32Code, HWND hwnd) {
    switch (s32Code) {
    case KEYUP:
    case KEYDOWN:
    case KEYLEFT:
    case KEYRIGH: {
        key = s32Code - KEYUP + 1;
        // Must be taken before the move: the menu functions overwrite the frame's globals, and the
        // old outline would otherwise stay on the screen.
        const RECT rcOld = frame_outline();
        // The comparison relies on the up and down codes coming before left and right.
        const bool bMoved = s32Code <= KEYDOWN ? menu_arrow(s32Code) : menu_side(s32Code);
        if (!bMoved) {
            key = 0;
            return;
        }
        if (Layer1FIRST == 1 && GUI == GUI_SETMENU_LAYER1) {  // a new page
            InvalidateRect(hwnd, &kCentre, FALSE);
            return;
        }
        // Only where the frame was and where it goes: the layer's picture
        // comes back from its memory context there.
        const RECT rcNew = frame_outline();
        InvalidateRect(hwnd, &rcOld, FALSE);
        InvalidateRect(hwnd, &rcNew, FALSE);
        return;
    }
    case KEYSURE: {
        key = 5;
        const VX_INT32 s32Was = GUI;
        bool bAccepted = true;
        if (s32Was == GUI_SETMENU_LAYER1)
            bAccepted = layer1_ok();
        else if (s32Was == GUI_SETMENU_LAYER2)
            layer2_ok();
        else
            layer3_ok();
        // Leaving the settings layers or refusing an item repaints the whole window, because more
        // than the centre may have changed. The background is erased only when the new screen is
        // GUI_NONE or lies beyond the settings layers.
        if (!bAccepted || GUI < GUI_SETMENU_LAYER1 || GUI > GUI_SETMENU_LAYER3)
            InvalidateRect(hwnd, nullptr, GUI == GUI_NONE || GUI > GUI_SETMENU_LAYER3);
        else
            InvalidateRect(hwnd, &kCentre, FALSE);
        return;
    }
    default:
        return;
    }
}

}  // namespace

// The menu key is taken on every screen, whereas the arrows and OK are taken only on the tool bar
// and the settings layers. FALSE means the key was not used here and nothing was changed.
VX_BOOL Vx_Gui_MenuKeys(VX_INT32 s32Code, HWND hwnd) {
    if (s32Code == NUSBMENU) {
        menu_key(hwnd);
        return TRUE;
    }
    if (s32Code < KEYUP || s32Code > KEYSURE) return FALSE;
    if (GUI == GUI_LOGOMENU) {
        toolbar_key(s32Code, hwnd);
        return TRUE;
    }
    if (GUI >= GUI_SETMENU_LAYER1 && GUI <= GUI_SETMENU_LAYER3) {
        setmenu_key(s32Code, hwnd);
        return TRUE;
    }
    return FALSE;
}

VX_VOID Vx_Gui_MenuReset(VX_VOID) { L2mx = INITIALIZE = 0; }

std::string Vx_Gui_Picture(const VX_INT8 *ps8Name) { return std::string(VX_GUI_IMAGE_DIR) + ps8Name; }

std::string Vx_Gui_LangPicture(const std::string &stem) {
    static const VX_INT8 *const folders[] = {"Jap/", "Eng/", "Ger/", "Fre/", "Chi/"};
    static const VX_INT8 *const endings[] = {"_J", "_E", "_G", "_F", "_C"};
    const VX_INT32 l = Vx_Gui_Index(Language, 5, "Language");
    // An unusable language gives an empty path, which Vx_Gui_Draw skips, so the picture is left
    // out. With Language 1 the path takes the folder Eng/ and the ending _E.
    if (l < 0) return "";
    return std::string(VX_GUI_IMAGE_DIR) + folders[l] + "Q40R_" + stem + endings[l] + ".png";
}

VX_VOID Vx_Gui_Draw(HDC hdc, const std::string &path, int x, int y, int w, int h) {
    if (!path.empty()) MiniguiTest::Vx_SHOW_Image(hdc, path.c_str(), x, y, w, h);
}
