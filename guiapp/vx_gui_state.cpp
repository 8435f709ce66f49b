#include "vx_gui_state.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <set>
#include <string>

#include "minigui_test.h"
#include "port_dev.h"
#include "vx_gui_code.h"

VX_INT32 GUI = GUI_NONE;
VX_INT32 MiniGuiMode = MODE_CAMERA;
VX_INT32 Message, key, MENUSHOW;
VX_INT32 Frame_dx, Frame_dy, Frame_dw, Frame_dh;
VX_INT32 LMenuFIRST, Layer1FIRST, Layer2FIRST, Layer3FIRST, PlakBackFIRST, PSFIRST, SplitFIRST, PINPFIRST,
    ImgChoiceFIRST;
VX_INT32 MenuLv, Menudy, LIGHT = 5, FREEZE, videotape, timelapsetape, AFTAPE, penopen, pencolour, penWidth;
VX_INT32 lv = 1, Flicker, Layerpage = 1, PageChange, L2lv, L2dy, L3lv, L3dy;
VX_INT32 SPNum, Volumeshow, Miracast_lv = 1, RecordLv;
VX_INT32 FileCount, CheckNum, Memory_Open, PlayOpen;
VX_INT8 ThumbPath[VX_GUI_PAGE_FILES][128];
VX_INT32 Check[VX_GUI_PAGE_FILES];
VX_INT32 PINPBuffer[2][2], SplitBuffer[4][2];
VX_INT32 Memory, Play_Thumbnail, FileNum, ThumbnailPage = 1, fileerror, copymode, copystate, copystorage, deletemode,
                                          deletestate;
VX_INT32 Miracast_Menu, Miracast_AutoConnect;
VX_INT8 ObjecMacdata[64];
VX_INT32 MOUSE_Insert, MOUSE_SETOK, MOUSE_Type, MOUSE_X = 960, MOUSE_Y = 540, MOUSE_fd = -1, Cursor, Pre_x, Pre_y,
                                                Pre_First;
std::atomic<VX_INT64> TIMENOW{0}, TIMEMAX{999};
std::atomic<VX_INT32> Loading{0};
std::atomic<VX_INT32> MenuStop{0};

namespace {

const uint32_t kPenLayerColour = 0x30000000;  // the pen layer's empty state: a faint veil

std::mutex s_indexMu;
std::set<std::string> s_indexLogged;  // tables already reported

VX_VOID clear_pen_layer() {
    SetBrushColor(hDrawDC, kPenLayerColour);
    SetMemDCAlpha(hDrawDC, MEMDC_FLAG_NONE, 255);
    FillBox(hDrawDC, 0, 0, 1920, 1080);
}

}  // namespace

VX_INT32 Vx_Gui_Index(VX_INT32 s32Value, VX_INT32 s32Count, const VX_INT8 *ps8Table) {
    if (s32Value >= 0 && s32Value < s32Count) return s32Value;
    std::lock_guard<std::mutex> lk(s_indexMu);
    if (s_indexLogged.insert(ps8Table).second)
        printf("guiapp: %s %d outside its table of %d, nothing drawn\n", ps8Table, s32Value, s32Count);
    return -1;
}

VX_VOID Vx_Gui_ResetState(VX_VOID) {
    GUI = GUI_NONE;
    MiniGuiMode = MODE_CAMERA;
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
                        &PlayOpen})
        *v = 0;
    memset(ThumbPath, 0, sizeof ThumbPath);
    memset(Check, 0, sizeof Check);
    memset(PINPBuffer, 0, sizeof PINPBuffer);
    memset(SplitBuffer, 0, sizeof SplitBuffer);
    LIGHT = 5;
    lv = 1;
    Layerpage = 1;
    Miracast_lv = 1;
    ThumbnailPage = 1;
    MOUSE_X = 960;
    MOUSE_Y = 540;
    MOUSE_fd = -1;
    ObjecMacdata[0] = '\0';
    TIMENOW = 0;
    TIMEMAX = 999;
    Loading = 0;
    MenuStop = 0;
    hDrawDC = HDC_INVALID;
    std::lock_guard<std::mutex> lk(s_indexMu);
    s_indexLogged.clear();
}

VX_VOID MiniguiTest::Vx_Set_VideoTime(int total, VX_INT64 ms) { (total ? TIMEMAX : TIMENOW) = ms; }

VX_VOID MiniguiTest::Vx_GET_Data(int state, HDC hdc, HWND hwnd) {
    printf("\n GUI = %d, MiniGuiMode = %d, Cursor = %d \n", state, MiniGuiMode, Cursor);
    if (MOUSE_Insert == 1 && state != GUI_LOGOMENU && Cursor != 0) Cursor = 0;

    // The pen layer lives while the tool bar is up with a pointer attached.
    if (DrawBF_State == 1 && (MOUSE_Insert != 1 || state != GUI_LOGOMENU)) {
        DrawBF_State = 0;
        clear_pen_layer();
        DeleteMemDC(hDrawDC);
        hDrawDC = HDC_INVALID;
    }
    if (DrawBF_State == 0 && state == GUI_LOGOMENU && MOUSE_Insert == 1) {
        DrawBF_State = 1;
        const HDC hClient = GetClientDC(hDrawWnd);
        hDrawDC = CreateCompatibleDCEx(hClient, 0, 0);
        ReleaseDC(hClient);
        clear_pen_layer();
    }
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
        if (Message == USBN1080P) Vx_SHOW_Image(hdc, VX_GUI_INPUT_ERROR, 0, 0, 1920, 1080);
        break;
    default:  // not a screen: nothing
        break;
    }
    MOUSE_SETOK = 0;
}

// The dispatcher's frame: the codes every screen handles alike that the
// screen state needs, then the common repaint step. The screens' own keys
// are handled by their units.
VX_VOID MiniguiTest::Vx_GET_Message(int code, HWND hwnd, HDC) {
    if (code == CamMode) {
        Loading = 0;
        videotape = timelapsetape = FREEZE = MENUSHOW = 0;
        GUI = GUI_NONE;
        MiniGuiMode = MODE_CAMERA;
    }
    if (code < 3001 || code > 4000 || code == Mouse_ACTION) return;
    const bool bAsOk = (code >= MMC_CONNECT && code <= USB_DISCONNECT) || code == FILE_ERROR || code == MOUSESTATE;
    Message = bAsOk ? KEYSURE : code;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    if (GUI == GUI_NONE && code != MOUSESTATE) InvalidateRect(hwnd, nullptr, TRUE);
}
