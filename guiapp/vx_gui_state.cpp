/*
 * Keeps the screen state shared by the GUI units as plain globals, turns incoming codes into
 * changes of that state, and paints the screen the state selects. A code enters through
 * Vx_GET_Message: the common handling runs first and may already change GUI, then the menu, view
 * and browser units may claim the code, and what they leave ends in a repaint chosen by the new
 * GUI. Those steps mostly just invalidate rectangles; drawing happens in Vx_GET_Data, which first
 * brings the pen layer in line with the screen and then calls one painter. Vx_Gui_ResetState puts
 * the whole set back to its starting values.
 */
#include "vx_gui_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <set>
#include <string>

#include "vx_gui_object.h"
#include "port_dev.h"
#include "port_clock.h"
#include "vx_gui_browser.h"
#include "vx_gui_browser_keys.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_menu.h"
#include "vx_gui_views.h"
#include "vx_gui_wds.h"
#include "vx_gui_wds_link.h"
#include "vx_gui_pointer.h"

VX_INT32 GUI = GUI_NONE;
VX_INT32 MiniGuiMode = MODE_CAMERA;
VX_INT32 Message, key, MENUSHOW;
VX_INT32 Frame_dx, Frame_dy, Frame_dw, Frame_dh;
// Handlers here set a screen's flag to 1 before they ask for its repaint. SplitFIRST and PINPFIRST
// go the other way on a pointer change: mouse_state sets them to 0.
VX_INT32 LMenuFIRST, Layer1FIRST, Layer2FIRST, Layer3FIRST, PlakBackFIRST, PSFIRST, SplitFIRST, PINPFIRST,
    ImgChoiceFIRST;
// A start value other than 0, such as LIGHT = 5, has to be restored by its own line in
// Vx_Gui_ResetState, because the loop there only writes zeros.
VX_INT32 MenuLv, Menudy, LIGHT = 5, FREEZE, videotape, timelapsetape, AFTAPE, penopen, pencolour, penWidth;
VX_INT32 lv = 1, Flicker, Layerpage = 1, PageChange, L2lv, L2dy, L3lv, L3dy;
VX_INT32 SPNum, Volumeshow, Miracast_lv = 1, RecordLv, videoplay, Display_HDMI, Display_CAM;
VX_INT32 Light_Start, Mask_Start, MOUSE_First;
VX_INT32 FileCount, CheckNum, Memory_Open, PlayOpen;
VX_INT8 ThumbPath[VX_GUI_PAGE_FILES][128];
VX_INT32 Check[VX_GUI_PAGE_FILES];
VX_INT32 PINPBuffer[2][2], SplitBuffer[4][2];
VX_INT32 Memory, Play_Thumbnail, FileNum, ThumbnailPage = 1, fileerror, copymode, copystate, copystorage, deletemode,
                                          deletestate;
VX_INT32 Miracast_Menu, Miracast_AutoConnect;
VX_INT8 ObjecMacdata[64];
// 960, 540 is the centre of the 1920 x 1080 screen, and -1 stands for no open descriptor.
VX_INT32 MOUSE_Insert, MOUSE_SETOK, MOUSE_Type, MOUSE_X = 960, MOUSE_Y = 540, MOUSE_fd = -1, Cursor, Pre_x, Pre_y,
                                                Pre_First;
// Each load is atomic by itself, but the pair is not read as one. Starting at 0 and 999 keeps the
// two unequal, so the end-of-video test in Vx_GET_Message does not match before real times arrive.
std::atomic<VX_INT64> TIMENOW{0}, TIMEMAX{999};
std::atomic<VX_INT32> Loading{0};
std::atomic<VX_INT32> MenuStop{0};

namespace {

const uint32_t kPenLayerColour = 0x30000000;  // the pen layer's empty state: a faint veil

// Guards s_indexLogged, which Vx_Gui_Index fills and Vx_Gui_ResetState empties.
std::mutex s_indexMu;
std::set<std::string> s_indexLogged;  // tables already reported

// Wipes the whole layer, strokes included. hDrawDC must be a live memory DC, which holds while
// DrawBF_State is 1.
VX_VOID clear_pen_layer() {
    SetBrushColor(hDrawDC, kPenLayerColour);
    SetMemDCAlpha(hDrawDC, MEMDC_FLAG_NONE, 255);
    FillBox(hDrawDC, 0, 0, 1920, 1080);
}

// Rectangles the dispatcher repaints (left, top, right, bottom).
const RECT kIconRow = {15, 15, 225, 75};
// Icon slots are 60 wide with a gap of 15, so they start at 15, 90 and 165. kIconRow spans all
// three, from 15 to 225.
const RECT kRecordingSlot = {15, 15, 75, 75};
const RECT kSecondSlot = {90, 15, 150, 75};
// The freeze icon is drawn at 60, 687, 48 x 48: its repaint covers all of
// it, so a clipped repaint leaves no column or row of the old look.
const RECT kFreezeButton = {59, 687, 108, 736};
const RECT kPenPalette = {114, 574, 247, 646};
// The middle third of the screen in both directions: 640 to 1280 of 1920, and 360 to 720 of 1080.
const RECT kCentreWindow = {640, 360, 1280, 720};
const RECT kPlayButton = {936, 927, 984, 975};
const RECT kTimeBar = {579, 980, 1341, 1010};

bool recording() { return videotape == 1 || timelapsetape == 1; }
// Relies on the screens from GUI_LOGOMENU to GUI_SETMENU_LAYER3 having consecutive values; a new
// screen placed between them would count as a layer. bar_hidden_screen depends on the order in the
// same way.
bool in_layers(VX_INT32 g) { return g >= GUI_LOGOMENU && g <= GUI_SETMENU_LAYER3; }
bool bar_hidden_screen() { return GUI >= GUI_MIRACAST && GUI <= GUI_MIRROR && MENUSHOW == 0; }
bool gui_in(std::initializer_list<VX_INT32> l) {
    for (VX_INT32 g : l)
        if (GUI == g) return true;
    return false;
}
// Modes whose own screens stay up through a freeze.
bool keeps_screen_on_freeze() {
    return MiniGuiMode == MODE_PINP || MiniGuiMode == MODE_SPLIT ||
           (MiniGuiMode >= MODE_MICROSCOPE && MiniGuiMode <= MODE_MASK);
}

// The old timer is killed first so that a repeated code gets a full period again. Two ZOOM codes
// in a row leave one timer, running 300 from the second.
VX_VOID restart_timer(HWND hwnd, DWORD speed) {
    KillTimer(hwnd, VX_TIMER_ONESHOT);
    SetTimerEx(hwnd, VX_TIMER_ONESHOT, speed, nullptr);
}

VX_VOID set_frame(VX_INT32 x, VX_INT32 y, VX_INT32 w, VX_INT32 h) {
    Frame_dx = x;
    Frame_dy = y;
    Frame_dw = w;
    Frame_dh = h;
}

VX_VOID end_tool() {
    Light_Start = 0;
    Mask_Start = 0;
}

// The mode screen after a live one ends: the later test wins.
VX_VOID live_screen(bool bFreeze) {
    GUI = GUI_NONE;
    // The first match is taken: video before timelapse, and both before freeze. With videotape and
    // FREEZE both 1 the result is GUI_VIDEOTAPE.
    if (videotape == 1)
        GUI = GUI_VIDEOTAPE;
    else if (timelapsetape == 1)
        GUI = GUI_TIMELAPSEMODE;
    else if (bFreeze && FREEZE == 1)
        GUI = GUI_FREEZE;
}

// Expects FREEZE to be updated already. An open menu layer keeps its screen and only has its icons
// repainted, some modes keep their screen untouched, and otherwise GUI itself moves to or from
// GUI_FREEZE.
VX_VOID freeze_changed(HWND hwnd) {
    if (in_layers(GUI)) {
        if (MOUSE_Insert == 0) {
            InvalidateRect(hwnd, &kIconRow, TRUE);
        } else {
            if (GUI == GUI_LOGOMENU) InvalidateRect(hwnd, &kFreezeButton, FALSE);
            // The freeze icon sits one slot further right while a recording is on, the same layout
            // Vx_Gui_IconSlot works from.
            InvalidateRect(hwnd, recording() ? &kSecondSlot : &kRecordingSlot, FALSE);
            LMenuFIRST = 1;
        }
        return;
    }
    if (keeps_screen_on_freeze()) return;
    if (FREEZE == 1) {
        // Freezing replaces even the Miracast and playback screens when the mode allows it; the
        // exception for those two applies only to unfreezing.
        GUI = GUI_FREEZE;
    } else if (GUI != GUI_MIRACAST && GUI != GUI_PLAYBACK) {
        GUI = GUI_NONE;
        // Two separate tests, so timelapse wins if both flags are 1, unlike the order in
        // live_screen.
        if (videotape == 1) GUI = GUI_VIDEOTAPE;
        if (timelapsetape == 1) GUI = GUI_TIMELAPSEMODE;
    }
}

// Runs when the pointer comes or goes, with MOUSE_Insert already holding the new state. Screens
// that break out of the switch share the full repaint without erase at the end; those that return
// have done their own or need none.
VX_VOID mouse_state(HWND hwnd) {
    if (MOUSE_Insert == 1) {
        Cursor = 0;
        if (MOUSE_First == 0) MOUSE_First = 1;
    } else {
        Cursor = 3;
    }
    switch (GUI) {
    case GUI_PINPANDSPLIT:
        PSFIRST = 1;
        break;
    case GUI_LOGOMENU:
        LMenuFIRST = 1;
        if (MOUSE_Insert == 1) {
            Frame_dx = 666;  // off screen: the pointer takes over
            Frame_dy = 888;
            Cursor = 2;
        }
        break;
    case GUI_SETMENU_LAYER1:
    case GUI_SETMENU_LAYER2:
        Layer1FIRST = Layer2FIRST = Layer3FIRST = 1;
        break;
    case GUI_PLAYVIDEO:
        break;
    case GUI_PINP:
    case GUI_SPLIT:
        SplitFIRST = PINPFIRST = 0;
        break;
    case GUI_MIRACAST:
        if (MENUSHOW != 1) return;
        break;
    case GUI_MICROSCOPE:
    case GUI_MIRROR:
        if (MENUSHOW == 1) InvalidateRect(hwnd, nullptr, TRUE);
        return;
    case GUI_HIGHLIGHT:
    case GUI_MASK:
        // Highlight and mask do not survive a pointer change in either direction: the tool ends
        // and the camera mode is restored.
        end_tool();
        GUI = GUI_NONE;
        MiniGuiMode = MODE_CAMERA;
        VX_Send_SET_MESSAGE(CamMode);
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    case GUI_RECORD_DIALOGBOX:
        GUI = GUI_NONE;
        MiniGuiMode = MODE_CAMERA;
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    default:
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Codes every screen handles alike.
VX_VOID common_codes(int code, HWND hwnd) {
    // With the bar hidden these screens count as idle, so capture, focus, zoom, light and error
    // indicators may replace them. With MENUSHOW at 1 they stay up.
    const bool bLiveOrIndicator = bar_hidden_screen();
    switch (code) {
    case MOUSESTATE:
        mouse_state(hwnd);
        break;
    case SETMENU_1:
        if (MiniGuiMode == MODE_CAMERA) UVC_State = 1;
        lv = 1;
        Layerpage = 1;
        Layer1FIRST = 1;
        MENUSHOW = 1;
        GUI = GUI_SETMENU_LAYER1;
        set_frame(730, 398, 460, 27);
        VX_Send_SET_MESSAGE(ASK_CAMINFO);
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case ASK_MENU:
        videotape = timelapsetape = FREEZE = 0;
        // The flags above are cleared on any screen, but the menu position is handed over only
        // while one of the three menu layers is open.
        if (GUI >= GUI_SETMENU_LAYER1 && GUI <= GUI_SETMENU_LAYER3) VX_Set_Menu(GUI, lv, L2lv, L3lv, 0);
        break;
    case PenMenu:
        if (GUI != GUI_LOGOMENU) break;
        LMenuFIRST = 1;
        penopen = penopen == 0 ? 1 : 0;
        InvalidateRect(hwnd, &kPenPalette, FALSE);
        break;
    case MENUOVER:
        key = 0;
        MENUSHOW = 0;
        PageChange = 0;
        // Picture-in-picture and split step back to their chooser only if their own screen is up.
        // Modes without a branch here keep GUI and just lose the bar.
        if (MiniGuiMode == MODE_CAMERA) {
            live_screen(true);
            VX_Send_SET_MESSAGE(COLESHDMI);
        } else if (MiniGuiMode == MODE_PINP && GUI == GUI_PINP) {
            GUI = GUI_PINPANDSPLIT;
            PSFIRST = 1;
        } else if (MiniGuiMode == MODE_SPLIT && GUI == GUI_SPLIT) {
            GUI = GUI_PINPANDSPLIT;
            // Half the screen in each direction, so the frame covers one quarter of it.
            Frame_dw = 960;
            Frame_dh = 540;
            PSFIRST = 1;
        } else if (MiniGuiMode == MODE_MIRACAST) {
            GUI = GUI_NONE;
        }
        break;
    case IMAGEMENU:
        if (GUI == GUI_PLAYBACK) GUI = GUI_PLAYIMAGE;
        break;
    case VIDEOMENU:
        if (GUI != GUI_PLAYBACK) break;
        GUI = GUI_PLAYVIDEO;
        VX_Send_SET_MESSAGE(VIDEO_PLAY);
        set_frame(60, 987, 48, 48);
        break;
    case FREEZE_N:
    case FREEZE_P:
        FREEZE = code == FREEZE_P ? 1 : 0;
        // Freezing drops the mark that FOCUS sets; unfreezing leaves it alone.
        if (FREEZE == 1) AFTAPE = 0;
        freeze_changed(hwnd);
        break;
    case CAPTURE:
        if (gui_in({GUI_FOCUS, GUI_FREEZE, GUI_NONE}) || bLiveOrIndicator) {
            GUI = GUI_CAPTURE;
            AFTAPE = 0;
            printf("\n CAPTURE \n");
            restart_timer(hwnd, 100);
        }
        break;
    case VIDEOTAPE:
        // The flag is set even under another screen. If a menu is open in camera mode, GUI stays
        // as it is now and MENUOVER later picks GUI_VIDEOTAPE through live_screen.
        videotape = 1;
        if (GUI == GUI_NONE) GUI = GUI_VIDEOTAPE;
        break;
    case TimelapseMode:
        timelapsetape = 1;
        if (GUI == GUI_NONE) GUI = GUI_TIMELAPSEMODE;
        break;
    case INDICATOROVER:
        GUI = GUI_NONE;
        videotape = timelapsetape = 0;
        if (FREEZE == 1) GUI = GUI_FREEZE;
        // The last test wins, so in mirror mode GUI ends as GUI_MIRROR even with FREEZE at 1.
        if (MiniGuiMode == MODE_MIRROR) GUI = GUI_MIRROR;
        break;
    case INDICATOR_ERROR:
        if (gui_in({GUI_FREEZE, GUI_NONE, GUI_VIDEOTAPE, GUI_MEMORY_ERROR, GUI_FOCUS, GUI_TIMELAPSEMODE}) ||
            bLiveOrIndicator) {
            GUI = GUI_MEMORY_ERROR;
            restart_timer(hwnd, 200);
        }
        break;
    case FOCUS:
        // Focus takes over the screen only from idle or from another indicator. Under a visible
        // bar or a menu layer the screen stays, AFTAPE is raised and just the icon area is
        // repainted.
        if (gui_in({GUI_ZOOM, GUI_LIGHT, GUI_VIDEOTAPE, GUI_MEMORY_ERROR, GUI_FOCUS, GUI_TIMELAPSEMODE, GUI_NONE}) ||
            bLiveOrIndicator) {
            AFTAPE = 1;
            GUI = GUI_FOCUS;
            restart_timer(hwnd, 200);
        } else if ((GUI == GUI_MICROSCOPE || GUI == GUI_MIRROR) && MENUSHOW == 1) {
            AFTAPE = 1;
            restart_timer(hwnd, 200);
            InvalidateRect(hwnd, &kIconRow, FALSE);
        } else if (in_layers(GUI)) {
            AFTAPE = 1;
            restart_timer(hwnd, 200);
            if (GUI == GUI_LOGOMENU) LMenuFIRST = 1;
            const RECT rc = Vx_Gui_IconSlot();
            InvalidateRect(hwnd, &rc, FALSE);
        }
        break;
    case ZOOM:
        // GUI_FREEZE and GUI_MEMORY_ERROR are left out of the list, so a zoom code does not cover
        // either of them.
        if (gui_in({GUI_ZOOM, GUI_LIGHT, GUI_VIDEOTAPE, GUI_FOCUS, GUI_TIMELAPSEMODE, GUI_NONE}) || bLiveOrIndicator) {
            GUI = GUI_ZOOM;
            restart_timer(hwnd, 300);
        }
        break;
    case Open_Record_DialogBox:
        GUI = GUI_RECORD_DIALOGBOX;
        set_frame(857, 519, 207, 27);
        RecordLv = 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case CamMode:
        Loading = 0;
        videotape = timelapsetape = FREEZE = MENUSHOW = 0;
        // These tests read the screen and mode being left, so they must come before GUI and
        // MiniGuiMode are overwritten at the end of the case.
        if (GUI == GUI_HIGHLIGHT || GUI == GUI_MASK) end_tool();
        if (GUI == GUI_PLAYBACK_FILE) Vx_Gui_BrowserRelease();
        if (MiniGuiMode == MODE_PINP || MiniGuiMode == MODE_SPLIT) {
            Display_HDMI = Display_CAM = SPNum = 0;
            // Only the first value of each pair is set; the second keeps its content.
            for (auto &e : PINPBuffer) e[0] = 70;
            for (auto &e : SplitBuffer) e[0] = 70;
            // The calling thread sleeps half a second here before the mode change is sent.
            port_usleep(500000);
            VX_Send_SET_MESSAGE(CamMode);
        }
        GUI = GUI_NONE;
        MiniGuiMode = MODE_CAMERA;
        break;
    default:
        if (code >= LIGHTLV0 && code <= LIGHTLV12) {
            // The codes are consecutive, so the difference is the level: the eighth code gives 7,
            // and the range is 0 to 12. The level is stored even when the current screen does not
            // let the indicator show.
            LIGHT = code - LIGHTLV0;
            if (gui_in({GUI_ZOOM, GUI_LIGHT, GUI_VIDEOTAPE, GUI_TIMELAPSEMODE, GUI_NONE}) || bLiveOrIndicator) {
                GUI = GUI_LIGHT;
                restart_timer(hwnd, 300);
            }
        }
        break;
    }
}

bool is_arrow(int code) { return code >= KEYUP && code <= KEYRIGH; }

// The repaint every code ends with, by the screen it left up.
VX_VOID repaint(int code, HWND hwnd) {
    switch (GUI) {
    case GUI_SETMENU_LAYER1:
    case GUI_SETMENU_LAYER2:
    case GUI_SETMENU_LAYER3:
        // Key codes here change only the centre window, so the rest of the screen is not redrawn.
        // This compares the raw code, not Message, so device codes stored there as KEYSURE do not
        // match.
        if (is_arrow(code) || code == KEYSURE) {
            InvalidateRect(hwnd, &kCentreWindow, FALSE);
        } else if (code == NUSBMENU) {
            InvalidateRect(hwnd, nullptr, FALSE);
        } else if (code == INITIALIZE_Memory) {
            Layer1FIRST = 1;
            InvalidateRect(hwnd, &kCentreWindow, FALSE);
            if (lv == 32) VX_Send_SET_MESSAGE(ASK_CAMINFO);
        }
        break;
    case GUI_MICROSCOPE:
    case GUI_MIRROR:
        if (code == KEYSURE || code == NUSBMENU || code == MENUOVER || code == FREEZE_N || code == FREEZE_P ||
            code == VIDEOTAPE || code == INDICATOROVER)
            InvalidateRect(hwnd, nullptr, FALSE);
        key = 0;
        break;
    case GUI_ZOOM:
    case GUI_LIGHT:
    case GUI_MEMORY_ERROR:
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case GUI_FREEZE:
    case GUI_CAPTURE:
    case GUI_VIDEOTAPE:
    case GUI_FOCUS:
    case GUI_TIMELAPSEMODE:
        // Redraws the window at once, with erase, where the other cases only mark an area for a
        // later paint.
        UpdateWindow(hwnd, TRUE);
        break;
    case GUI_RECORD_DIALOGBOX:
        if (code == KEYUP || code == KEYDOWN) InvalidateRect(hwnd, &kCentreWindow, FALSE);
        break;
    case GUI_NONE:
        // mouse_state has already requested a repaint when it ended a tool or dialog. A pointer
        // change on the plain live screen needs none.
        if (code != MOUSESTATE) InvalidateRect(hwnd, nullptr, TRUE);
        break;
    default:  // the other screens repaint in their own units
        break;
    }
}

}  // namespace

// Gives the slot after the icons in front of it: recording and freeze each push it one place
// right. With neither it starts at 15, with one at 90, with both at 165. Any FREEZE value other
// than 0 or 1 yields the whole row.
RECT Vx_Gui_IconSlot(VX_VOID) {
    if (FREEZE == 0) return recording() ? kSecondSlot : kRecordingSlot;
    if (FREEZE == 1) return recording() ? RECT{165, 15, 225, 75} : kSecondSlot;
    return kIconRow;
}

// Makes no check of its own, so callers need the layer to exist.
VX_VOID Vx_Gui_ClearPenLayer(VX_VOID) { clear_pen_layer(); }

// Returns the value if it can index a table of s32Count entries, otherwise -1, which the caller
// must test before indexing. With a count of 13, 12 passes while 13 and -1 are refused. The lock
// is taken only for refused values.
VX_INT32 Vx_Gui_Index(VX_INT32 s32Value, VX_INT32 s32Count, const VX_INT8 *ps8Table) {
    if (s32Value >= 0 && s32Value < s32Count) return s32Value;
    std::lock_guard<std::mutex> lk(s_indexMu);
    // insert reports true only for a name not yet in the set, so a bad value repainted many times
    // prints one line per table name until the next reset.
    if (s_indexLogged.insert(ps8Table).second)
        printf("guiapp: %s %d outside its table of %d, nothing drawn\n", ps8Table, s32Value, s32Count);
    return -1;
}

VX_VOID Vx_Gui_ResetState(VX_VOID) {
    Vx_Views_ResetState();
    SDLOCK = 0;
    GUI = GUI_NONE;
    MiniGuiMode = MODE_CAMERA;
    // Only for 32-bit globals that start at 0. A new one belongs in this list, or it keeps its
    // value across a reset.
    for (VX_INT32 *v : {&Message,        &key,
                        &MENUSHOW,       &Frame_dx,
                        &Frame_dy,       &Frame_dw,
                        &Frame_dh,       &LMenuFIRST,
                        &Layer1FIRST,    &Layer2FIRST,
                        &Layer3FIRST,    &PlakBackFIRST,
                        &PSFIRST,        &SplitFIRST,
                        &PINPFIRST,      &ImgChoiceFIRST,
                        &MenuLv,         &FREEZE,
                        &videotape,      &timelapsetape,
                        &AFTAPE,         &penopen,
                        &Flicker,        &Memory,
                        &Play_Thumbnail, &FileNum,
                        &fileerror,      &copymode,
                        &copystate,      &copystorage,
                        &deletemode,     &deletestate,
                        &Miracast_Menu,  &Miracast_AutoConnect,
                        &MOUSE_Insert,   &MOUSE_SETOK,
                        &MOUSE_Type,     &Cursor,
                        &Pre_x,          &Pre_y,
                        &Pre_First,      &DrawBF_State,
                        &Menudy,         &pencolour,
                        &penWidth,       &PageChange,
                        &L2lv,           &L2dy,
                        &L3lv,           &L3dy,
                        &SPNum,          &Volumeshow,
                        &RecordLv,       &FileCount,
                        &CheckNum,       &Memory_Open,
                        &PlayOpen,       &videoplay,
                        &Display_HDMI,   &Display_CAM,
                        &Light_Start,    &Mask_Start,
                        &MOUSE_First})
        *v = 0;
    memset(ThumbPath, 0, sizeof ThumbPath);
    memset(Check, 0, sizeof Check);
    memset(PINPBuffer, 0, sizeof PINPBuffer);
    memset(SplitBuffer, 0, sizeof SplitBuffer);
    LIGHT = 5;
    lv = 1;
    Layerpage = 1;
    Miracast_lv = 1;
    Vx_Gui_MenuReset();
    ThumbnailPage = 1;
    MOUSE_X = 960;
    MOUSE_Y = 540;
    MOUSE_fd = -1;
    // Makes the string empty; the bytes after the first are left as they were.
    ObjecMacdata[0] = '\0';
    TIMENOW = 0;
    TIMEMAX = 999;
    Loading = 0;
    MenuStop = 0;
    // Goes together with DrawBF_State = 0 above: the next paint of the tool bar with a pointer
    // then creates a new layer instead of using an old handle.
    hDrawDC = HDC_INVALID;
    Vx_Files_ResetState();
    Vx_Browser_ResetState();
    Vx_Miracast_ResetState();
    Vx_Pointer_ResetState();
    // The mutex is not recursive and Vx_Gui_Index locks it too, so it is taken only after the
    // other units have finished their resets.
    std::lock_guard<std::mutex> lk(s_indexMu);
    s_indexLogged.clear();
}

// Paints the screen given in state, which is a parameter and not read from GUI. The pen layer is
// settled first, so the tool bar painter finds it ready.
VX_VOID MiniguiTest::Vx_GET_Data(int state, HDC hdc, HWND hwnd) {
    printf("\n GUI = %d, MiniGuiMode = %d, Cursor = %d \n", state, MiniGuiMode, Cursor);
    // With a pointer attached, a non-zero Cursor is kept only on the tool bar screen.
    if (MOUSE_Insert == 1 && state != GUI_LOGOMENU && Cursor != 0) Cursor = 0;

    // The pen layer lives while the tool bar is up with a pointer attached.
    if (DrawBF_State == 1 && (MOUSE_Insert != 1 || state != GUI_LOGOMENU)) {
        DrawBF_State = 0;
        clear_pen_layer();
        DeleteMemDC(hDrawDC);
        hDrawDC = HDC_INVALID;
    }
    // This condition is the exact opposite of the one above, so a single call either drops the
    // layer or creates it, not both.
    if (DrawBF_State == 0 && state == GUI_LOGOMENU && MOUSE_Insert == 1) {
        DrawBF_State = 1;
        // The client DC serves only as the model for the memory DC and is released straight after.
        const HDC hClient = GetClientDC(hDrawWnd);
        hDrawDC = CreateCompatibleDCEx(hClient, 0, 0);
        ReleaseDC(hClient);
        clear_pen_layer();
    }
    // Message keeps the last accepted code, so every tool bar paint while it is still NUSBMENU
    // wipes the strokes again.
    if (DrawBF_State == 1 && state == GUI_LOGOMENU && Message == NUSBMENU) clear_pen_layer();

    switch (state) {
    case GUI_PINPANDSPLIT:
        Vx_MINIGUI_PinpAndSplit(hwnd, hdc);
        break;
    case GUI_LOGOMENU:
        Vx_MINIGUI_LogoMenu(hwnd, hdc);
        break;
    case GUI_SETMENU_LAYER1:
        Vx_MINIGUI_SetMenu_Layer1(hwnd, hdc);
        break;
    case GUI_SETMENU_LAYER2:
        // lv counts from 1 and the painter takes an index from 0, so the first line passes 0.
        Vx_MINIGUI_SetMenu_Layer2(hwnd, hdc, lv - 1);
        break;
    case GUI_SETMENU_LAYER3:
        Vx_MINIGUI_SetMenu_Layer3(hwnd, hdc, Flicker);
        break;
    case GUI_PLAYBACK:
        Vx_MINIGUI_PlayBack(hwnd, hdc);
        break;
    case GUI_PLAYVIDEO:
        Vx_MINIGUI_PlayVideo(hwnd, hdc);
        break;
    case GUI_PLAYIMAGE:
        Vx_MINIGUI_PlayImage(hwnd, hdc);
        break;
    case GUI_ZOOM:
        Vx_MINIGUI_ZOOM(hdc);
        break;
    case GUI_LIGHT:
        Vx_MINIGUI_LIGHT(hdc, LIGHT);
        break;
    case GUI_FREEZE:
        Vx_MINIGUI_FREEZE(hdc, FREEZE);
        break;
    case GUI_CAPTURE:
        Vx_MINIGUI_CAPTURE(hdc);
        break;
    case GUI_VIDEOTAPE:
        Vx_MINIGUI_VIDEOTAPE(hdc);
        break;
    case GUI_MEMORY_ERROR:
        Vx_MINIGUI_MEMORY_ERROR(hdc);
        break;
    case GUI_FOCUS:
        Vx_MINIGUI_FOCUS(hdc);
        break;
    case GUI_PLAYBACK_FILE:
        Vx_MINIGUI_PlayBack_File(hwnd, hdc);
        break;
    case GUI_PINP:
        Vx_MINIGUI_Pinp(hwnd, hdc);
        break;
    case GUI_SPLIT:
        Vx_MINIGUI_Split(hwnd, hdc);
        break;
    case GUI_IMAGECHOICE:
        Vx_MINIGUI_ImageChoice(hwnd, hdc);
        break;
    case GUI_MIRACAST:
        Vx_MINIGUI_Miracast(hwnd, hdc);
        break;
    case GUI_MICROSCOPE:
    case GUI_MIRROR:
        Vx_MINIGUI_MicroscopeOrMirror(hwnd, hdc);
        break;
    case GUI_TIMELAPSEMODE:
        Vx_MINIGUI_TimelapseMode(hdc);
        break;
    case GUI_HIGHLIGHT:
        Vx_MINIGUI_Highlight(hwnd, hdc);
        break;
    case GUI_MASK:
        Vx_MINIGUI_Mask(hwnd, hdc);
        break;
    case GUI_RECORD_DIALOGBOX:
        Vx_MINIGUI_Record_DialogBox(hwnd, hdc);
        break;
    case GUI_NONE:
        // The live view has nothing of its own to draw, except a full-screen picture while this is
        // the last accepted code.
        if (Message == USBN1080P) Vx_SHOW_Image(hdc, VX_GUI_INPUT_ERROR, 0, 0, 1920, 1080);
        break;
    default:  // not a screen: nothing
        break;
    }
    // A confirm by pointer lasts for one paint; left set, the next paint would see it again.
    MOUSE_SETOK = 0;
}

// The dispatcher: the codes every screen handles alike, then the common
// repaint step. The screens' own keys are handled by their units.
VX_VOID MiniguiTest::Vx_GET_Message(int code, HWND hwnd, HDC) {
    // Handled apart and returned early, so the time ticks neither replace Message nor repaint more
    // than the play button and the time bar.
    if (code == VIDEO_TIME) {
        if (TIMENOW == TIMEMAX && Repeat == 0) videoplay = 0;  // the play button back to its play state
        if (MENUSHOW == 1) {
            InvalidateRect(hwnd, &kPlayButton, FALSE);
            InvalidateRect(hwnd, &kTimeBar, FALSE);
        }
        return;
    }
    common_codes(code, hwnd);
    // Codes outside 3001 to 4000 have had their effect in common_codes by now, but they leave
    // Message alone and cause no general repaint.
    if (code < 3001 || code > 4000 || code == Mouse_ACTION) return;
    const bool bAsOk = (code >= MMC_CONNECT && code <= USB_DISCONNECT) || code == FILE_ERROR || code == MOUSESTATE;
    // Painters that look at Message see these events as a confirm key, while the handlers below
    // still get the real code.
    Message = bAsOk ? KEYSURE : code;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    // A true result means the unit has dealt with the code and its repaint. Vx_Gui_WdsCodes cannot
    // claim a code, and the browser is asked only if the views decline.
    if (Vx_Gui_MenuKeys(code, hwnd)) return;
    Vx_Gui_WdsCodes(code, hwnd);
    if (Vx_Gui_ViewKeys(code, hwnd) || Vx_Gui_BrowserKeys(code, hwnd)) return;
    if (MiniGuiMode == MODE_MIRACAST && GUI != GUI_MIRACAST) {
        if (code == MIRCAST_CONNECT) {
            SetTimerEx(hwnd, VX_TIMER_ONESHOT, 200, nullptr);
            printf("  MIRCAST_CONNECT\n");
        } else if (code == MIRCAST_PIN_INPUT) {
            GUI = GUI_MIRACAST;
        }
    }
    // Comes last because it chooses by the GUI value the handlers above have left.
    repaint(code, hwnd);
    Vx_Gui_WdsRepaint(code, hwnd);
}
