// The picture-in-picture and split views. The camera and the HDMI input are
// video layers the camera places after a layout message; stored pictures are
// drawn by the front-end into its own layer above them, so a pane that shows
// live video is left clear (or dimmed while a pointer is attached).
#include "vx_gui_views.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>

#include "vx_gui_object.h"
#include "vx_gui_browser.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_files.h"
#include "vx_gui_menu.h"
#include "vx_gui_state.h"

// Vx_Gui_OpenView fills the source slots and picks the layout codes, Vx_Gui_ViewKeys turns
// incoming codes into state changes and invalidated areas, and the three painters then do the
// visible work. A key on the composed view is only noted in key; Vx_MINIGUI_PinpAndSplit acts on
// it while painting and clears it. The painters share one off-screen surface that survives between
// paints, so PSFIRST, PINPFIRST and SplitFIRST decide whether its contents are rebuilt. Slots,
// picture paths, layout codes and the Frame rectangle describe the same view and have to change
// together.
VX_INT32 camlayout = 1, hdmilayout, SplitMode, FrameSplit, camfull;

namespace {

// Holds a width and a height, unlike RECT, which holds the right and bottom edges; kHdmiTile below
// is therefore 288 x 162.
struct Box {
    VX_INT32 x, y, w, h;
};

const Box kFull = {0, 0, 1920, 1080};
const Box kInset = {1357, 747, 512, 288};
const Box kNone = {0, 0, 0, 0};
const RECT kHdmiTile = {968, 80, 1256, 242};
const uint32_t kFrameColour = 0xFF3CB4F0;
// The X of the tool column doubles as a state: Frame_dx equal to kToolX means the frame stands on
// one of its two buttons.
const VX_INT32 kToolX = 60, kPickY = 927, kBackY = 987;

HDC s_view = HDC_INVALID;  // the composed view, kept between paints

// The rectangle of a layout code (kNone for 0 and unknown codes).
Box pane(VX_INT32 s32Code) {
    // Codes 1 to 4 run row by row, so slot i of the four-way split is code i + 1. Codes 7 and 8
    // are the halves of the two-way split, centred at (1080 - 540) / 2 = 270. Codes 5 and 6 are
    // the full screen and the small window.
    switch (s32Code) {
    case 1:
        return {0, 0, 960, 540};
    case 2:
        return {960, 0, 960, 540};
    case 3:
        return {0, 540, 960, 540};
    case 4:
        return {960, 540, 960, 540};
    case 5:
        return kFull;
    case 6:
        return kInset;
    case 7:
        return {0, 270, 960, 540};
    case 8:
        return {960, 270, 960, 540};
    default:
        return kNone;
    }
}

VX_VOID set_frame(const Box &b) {
    Frame_dx = b.x;
    Frame_dy = b.y;
    Frame_dw = b.w;
    Frame_dh = b.h;
}

uint32_t brush() { return MOUSE_Insert == 1 ? 0x30000000 : 0; }

VX_VOID fill(HDC hdc, const Box &b, uint32_t u32Colour) {
    SetBrushColor(hdc, u32Colour);
    SetMemDCAlpha(hdc, MEMDC_FLAG_NONE, 255);
    FillBox(hdc, b.x, b.y, b.w, b.h);
}

VX_VOID picture(HDC hdc, const VX_INT8 *ps8Path, const Box &b) {
    // set_slot stores an empty path when a listing path does not fit, and such a slot draws
    // nothing.
    if (ps8Path[0] != '\0') MiniguiTest::Vx_SHOW_Image(hdc, ps8Path, b.x, b.y, b.w, b.h);
}
VX_VOID named(HDC hdc, const VX_INT8 *ps8Name, const Box &b) {
    Vx_Gui_Draw(hdc, Vx_Gui_Picture(ps8Name), b.x, b.y, b.w, b.h);
}

// What stands in a pane for the HDMI input: black without a signal, the
// error picture of the pane's width for a wrong resolution, nothing for a
// 1080p input (the live picture shows).
VX_VOID hdmi_placeholder(HDC hdc, const Box &b) {
    // One copy serves both tests, so a change of the input between them cannot mix two states. The
    // 960 error picture also serves the 512 wide small window.
    const VX_INT32 s32State = HDMI_State;
    if (s32State == 0 || s32State == 1)
        named(hdc, "Q-40R_OSD_black.png", b);
    else if (s32State == 2)
        named(hdc, b.w == 1920 ? "Q40R_INPUT_Error_1920.png" : "Q40R_INPUT_Error_960.png", b);
}

// The layout message; the HDMI pane only for a 1080p input. Nothing while
// the input's state is unknown.
VX_VOID send_layout(VX_INT32 s32Mode) {
    const VX_INT32 s32State = HDMI_State;
    if (s32State < 0 || s32State > 3) return;
    // hdmilayout itself stays as it is, so the pane remains reserved for the placeholder while the
    // message says 0.
    VX_Send_VIDEO_Layout(s32Mode, camlayout, s32State == 3 ? hdmilayout : 0);
}

// States 1 and 2 count as present too, so a view can open with a placeholder in its HDMI pane.
bool hdmi_present() { return HDMI_State >= 1; }

// The loading notice, straight on the screen while the view is composed.
bool loading_start(HDC hdc) {
    // Pairs with loading_end, which must get the result: until it clears Loading, the pipe reader
    // goes on dropping plain codes. Returning true lets callers chain the call behind a condition
    // with &&.
    Loading = 1;
    VX_Send_SET_MESSAGE(INGLOADING);
    named(hdc, "Q40R_Message_Loading.png", {730, 310, 460, 460});
    return true;
}
VX_VOID loading_end(bool bStarted) {
    if (!bStarted) return;
    VX_Send_SET_MESSAGE(LOADINGOVER);
    Loading = 0;
}

HDC surface(HDC hdc) {
    // Created on first use and kept, which lets a painter touch up one spot and copy the rest
    // unchanged. back_to_live and Vx_Views_ResetState release it.
    if (s_view == HDC_INVALID) s_view = CreateCompatibleDCEx(hdc, 0, 0);
    return s_view;
}
VX_VOID release_surface() {
    if (s_view == HDC_INVALID) return;
    DeleteMemDC(s_view);
    s_view = HDC_INVALID;
}

// The path is copied into the slot so the picture stays available when TotalPath is loaded with
// another page. For an image, n must be a valid index of the current listing; it is not checked
// here. For other kinds n is ignored and the old path stays, unused because the painters test the
// kind first.
VX_VOID set_slot(VX_INT32 (*slots)[2], VX_INT8 (*paths)[VX_GUI_PATH_LEN], VX_INT32 i, VX_INT32 kind, VX_INT32 n) {
    slots[i][0] = kind;
    slots[i][1] = kind == VX_SLOT_IMAGE ? n : VX_SLOT_FREE;
    if (kind != VX_SLOT_IMAGE) return;
    // A listing path too long for the slot shows nothing rather than a cut one.
    const size_t len = strnlen(TotalPath[n], VX_GUI_PATH_LEN);
    if (len < VX_GUI_PATH_LEN)
        memcpy(paths[i], TotalPath[n], len + 1);
    else
        paths[i][0] = '\0';
}

// Page 1 of the picture listing of the first storage with pictures, trying
// the SD card, the USB stick and the internal storage in turn.
bool find_pictures() {
    Memory = VX_GUI_MEMORY_MMC;
    for (VX_INT32 i = 0; i < 3; ++i) {
        BeginCount = 0;
        ThumbnailPage = 1;
        MiniguiTest::Vx_Get_File(0);
        if (FileCount >= 1) return true;
        // Moves from the SD card to USB and then to the internal storage. After the third failed
        // try Memory stays on the internal storage.
        if (i < 2) Memory = Memory == VX_GUI_MEMORY_MMC ? VX_GUI_MEMORY_USB : VX_GUI_MEMORY_UDISK;
    }
    return false;
}

// The common part of a view that opened.
VX_VOID enter_view(VX_INT32 s32Mode) {
    GUI = GUI_PINPANDSPLIT;
    MiniGuiMode = s32Mode;
    MENUSHOW = 0;
    PSFIRST = 1;
    Play_Thumbnail = 0;
    Memory_Open = PlayOpen = 0;
    videotape = timelapsetape = FREEZE = 0;
    // A leftover OK (5) would make the first composition swap the windows or enlarge a pane.
    key = 0;
    Display_CAM = 1;
}

VX_BOOL open_split() {
    // Cleared before the sources are known, so the old slots are gone even when the function
    // returns FALSE.
    for (auto &s : SplitBuffer) s[0] = s[1] = VX_SLOT_FREE;
    const bool bPictures = find_pictures();
    const bool bHdmi = hdmi_present();
    if (!bPictures && !bHdmi) return FALSE;
    enter_view(MODE_SPLIT);
    SplitFIRST = 0;
    // Camera first, the HDMI input next when it fits, then pictures.
    VX_INT32 n = 0;
    set_slot(SplitBuffer, SplitImage, n++, VX_SLOT_CAMERA, 0);
    const VX_INT32 s32Pictures = bPictures ? FileCount : 0;
    // Three or more pictures fill the slots beside the camera, and the HDMI input gives way. With
    // HDMI and two pictures the order is camera, HDMI, picture, picture, so n is 4; with HDMI and
    // three pictures it is the camera and the three pictures.
    const bool bWithHdmi = bHdmi && s32Pictures < 3;
    if (bWithHdmi) set_slot(SplitBuffer, SplitImage, n++, VX_SLOT_HDMI, 0);
    for (VX_INT32 p = 0; p < s32Pictures && n < 4; ++p) set_slot(SplitBuffer, SplitImage, n++, VX_SLOT_IMAGE, p);
    SPNum = n;
    Display_HDMI = bWithHdmi ? 1 : 0;
    // At least one source was found, so n is 2 to 4. Two sources use the halves, codes 7 and 8;
    // more use the quarters. The HDMI input is always slot 1 here, hence 8 or 2.
    if (n == 2) {
        SplitMode = 0;
        camlayout = 7;
        hdmilayout = bWithHdmi ? 8 : 0;
        set_frame(pane(7));
    } else {
        SplitMode = 1;
        camlayout = 1;
        hdmilayout = bWithHdmi ? 2 : 0;
        set_frame(pane(1));
    }
    return TRUE;
}

VX_BOOL open_pinp() {
    const bool bPictures = find_pictures();
    const bool bHdmi = hdmi_present();
    if (!bPictures && !bHdmi) return FALSE;
    enter_view(MODE_PINP);
    SPNum = 2;
    PINPFIRST = 0;
    camlayout = 5;
    set_slot(PINPBuffer, PINPImage, 0, VX_SLOT_CAMERA, 0);
    // The HDMI input wins the small window over a picture. No layout message is sent here; the
    // first composition sends it because enter_view set PSFIRST.
    if (bHdmi || !bPictures) {
        set_slot(PINPBuffer, PINPImage, 1, VX_SLOT_HDMI, 0);
        Display_HDMI = 1;
        hdmilayout = 6;
    } else {
        set_slot(PINPBuffer, PINPImage, 1, VX_SLOT_IMAGE, 0);
        Display_HDMI = 0;
        hdmilayout = 0;
    }
    set_frame(kInset);
    return TRUE;
}

VX_VOID back_to_live(HWND hwnd) {
    MiniGuiMode = MODE_CAMERA;
    GUI = GUI_NONE;
    FREEZE = 0;
    Vx_Gui_ResetViews();
    // Frees the surface so the next view starts on a new one. The slots are already empty at this
    // point, and the erasing repaint takes the view's pictures off the screen.
    release_surface();
    VX_Send_SET_MESSAGE(CamMode);
    InvalidateRect(hwnd, nullptr, TRUE);
}

bool any_picture(const VX_INT32 (*slots)[2], VX_INT32 n) {
    for (VX_INT32 i = 0; i < n; ++i)
        if (slots[i][0] == VX_SLOT_IMAGE) return true;
    return false;
}

// The storage a view's pictures come from went or came.
bool storage_changed(VX_INT32 s32Code) {
    // Memory names the storage last listed. The internal storage has no codes here, so views fed
    // from it are not affected by cards or sticks.
    if (s32Code == MMC_CONNECT || s32Code == MMC_DISCONNECT) return Memory == VX_GUI_MEMORY_MMC;
    if (s32Code == USB_CONNECT || s32Code == USB_DISCONNECT) return Memory == VX_GUI_MEMORY_USB;
    return false;
}

// GUI_PINPANDSPLIT is shared by both views, so MiniGuiMode has to tell them apart; the tool
// screens have a GUI value each.
bool in_pinp() { return GUI == GUI_PINP || (GUI == GUI_PINPANDSPLIT && MiniGuiMode == MODE_PINP); }
bool in_split() { return GUI == GUI_SPLIT || (GUI == GUI_PINPANDSPLIT && MiniGuiMode == MODE_SPLIT); }

// The slot index of a source kind, or -1.
VX_INT32 slot_of(const VX_INT32 (*slots)[2], VX_INT32 n, VX_INT32 kind) {
    for (VX_INT32 i = 0; i < n; ++i)
        if (slots[i][0] == kind) return i;
    return -1;
}

VX_VOID load_picker_page() {
    // Pages count from 1: page 3 starts at entry 40.
    BeginCount = VX_GUI_PAGE_FILES * (ThumbnailPage - 1);
    MiniguiTest::Vx_Get_File(Play_Thumbnail);
}

// Done on the picker: the view with the chosen slots.
VX_VOID picker_done() {
    PSFIRST = 1;
    MENUSHOW = 0;
    GUI = GUI_PINPANDSPLIT;
    key = 0;
    if (MiniGuiMode == MODE_PINP) {
        PINPFIRST = 0;
        set_frame(kInset);
        camlayout = hdmilayout = 0;
        for (VX_INT32 i = 0; i < 2; ++i) {
            // Slot 0 is the full screen (5) and slot 1 the small window (6). A source in neither
            // slot keeps 0, which hides its layer.
            if (PINPBuffer[i][0] == VX_SLOT_CAMERA) camlayout = 5 + i;
            if (PINPBuffer[i][0] == VX_SLOT_HDMI) hdmilayout = 5 + i;
        }
        VX_Send_VIDEO_Layout(PINP, camlayout, HDMI_State == 3 ? hdmilayout : 0);
        return;
    }
    SplitFIRST = 0;
    FrameSplit = 0;
    const VX_INT32 s32Cam = slot_of(SplitBuffer, SPNum, VX_SLOT_CAMERA);
    const VX_INT32 s32Hdmi = slot_of(SplitBuffer, SPNum, VX_SLOT_HDMI);
    // The code is the base plus the slot. A camera in slot 2 of three gives 1 + 2 = 3, the lower
    // left quarter; an HDMI input in slot 1 of two gives 7 + 1 = 8.
    const VX_INT32 s32Base = SPNum < 3 ? 7 : 1;
    SplitMode = SPNum < 3 ? 0 : 1;
    camlayout = s32Cam < 0 ? 0 : s32Base + s32Cam;
    hdmilayout = s32Hdmi < 0 ? 0 : s32Base + s32Hdmi;
    set_frame(pane(s32Base));
    // The camera full screen until the composed view sends the real layout.
    VX_Send_VIDEO_Layout(SPLIT, 5, 0);
    printf("\n camlayout = %d, hdmilayout = %d \n", camlayout, hdmilayout);
}

// The frame's corner is the only record of which button has the focus, so the coordinates tested
// must match exactly those the frame is moved to.
bool at(VX_INT32 x, VX_INT32 y) { return Frame_dx == x && Frame_dy == y; }

// OK on the picker. False when nothing changed (no repaint).
bool picker_ok() {
    const bool bThumb = Frame_dx >= 210 && Frame_dx <= 1422 && Frame_dy >= 252 && Frame_dy <= 768;
    const bool bTile = Frame_dy == 80 && Frame_dx >= 655 && Frame_dx <= 968;
    if (bThumb || bTile) {
        Vx_MINIGUI_ImageFileLocation();
        return true;
    }
    if (Frame_dx == 840) {
        if (Memory_Open == 1) {
            const VX_INT32 s32Row = Frame_dy == 830 ? 0 : Frame_dy == 890 ? 1 : Frame_dy == 950 ? 2 : -1;
            if (s32Row < 0) return false;
            Frame_dy = 950;
            // Drops the chosen sources, since they came from the storage being left. It also
            // closes the list and zeroes Play_Thumbnail, which load_picker_page passes on, so it
            // has to run first.
            Vx_Gui_ResetViews();
            Memory = s32Row;
            ImgChoiceFIRST = 1;
            ThumbnailPage = 1;
            load_picker_page();
        } else if (Frame_dy == 950) {
            Memory_Open = 1;
            ImgChoiceFIRST = 2;
        }
        return true;
    }
    if (at(kToolX, 510) || at(1812, 510)) {
        if (FileCount <= VX_GUI_PAGE_FILES) return false;
        // Rounds up: 41 files give 60 / 20 = 3 pages. Going back from page 1 wraps to page 3, and
        // forward from page 3 to page 1.
        const VX_INT32 s32Last = (FileCount + VX_GUI_PAGE_FILES - 1) / VX_GUI_PAGE_FILES;
        if (Frame_dx == kToolX)
            ThumbnailPage = ThumbnailPage <= 1 ? s32Last : ThumbnailPage - 1;
        else
            ThumbnailPage = ThumbnailPage >= s32Last ? 1 : ThumbnailPage + 1;
        ImgChoiceFIRST = 1;
        Memory_Open = PlayOpen = 0;
        load_picker_page();
        return true;
    }
    if (at(960, 950)) {
        if (SPNum < 2) return false;  // the button is greyed until two sources are chosen
        picker_done();
        return true;
    }
    return false;
}

// OK on the tool column of GUI_PINP / GUI_SPLIT: choose pictures or go live.
VX_VOID tool_column_ok(VX_INT32 s32Layout, HWND hwnd) {
    if (at(kToolX, kPickY)) {
        // Shows the camera full screen behind the picker without changing camlayout or hdmilayout;
        // picker_done works out new codes from the slots.
        VX_Send_VIDEO_Layout(s32Layout, 5, 0);
        GUI = GUI_IMAGECHOICE;
        BeginCount = 0;
        Memory_Open = 0;
        ThumbnailPage = 1;
        MiniguiTest::Vx_Get_File(Play_Thumbnail);
        set_frame({665, 80, 288, 162});  // on the camera tile, the whole picker drawn
        ImgChoiceFIRST = 1;
        Play_Thumbnail = 0;
        InvalidateRect(hwnd, nullptr, FALSE);
    } else if (at(kToolX, kBackY)) {
        back_to_live(hwnd);
    } else {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

// An arrow on a split pane that would reach the empty fourth quarter.
bool refused_split_arrow(VX_INT32 s32Code) {
    // With three sources the lower right quarter is empty. It could be reached vertically from the
    // upper right pane or horizontally from the lower left one, so just these two moves are
    // refused.
    if (SplitMode != 1 || SPNum > 3) return false;
    if ((s32Code == KEYUP || s32Code == KEYDOWN) && Frame_dx == 960) return true;
    if ((s32Code == KEYLEFT || s32Code == KEYRIGH) && Frame_dy == 540) return true;
    return false;
}

bool is_arrow(VX_INT32 s32Code) { return s32Code >= KEYUP && s32Code <= KEYRIGH; }

VX_VOID view_screen(VX_INT32 s32Code, HWND hwnd) {
    // Kept for the next paint, which reads 1 and 2 as vertical moves, 3 and 4 as horizontal ones
    // and 5 as OK.
    if (s32Code >= KEYUP && s32Code <= KEYSURE) key = s32Code - KEYUP + 1;
    // The freeze indicator follows the camera's pane, in both views.
    if (s32Code == KEYSURE || s32Code == NUSBMENU || s32Code == MENUOVER || s32Code == FREEZE_N ||
        s32Code == FREEZE_P) {
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    if (!is_arrow(s32Code)) return;
    const bool bPane = MiniGuiMode == MODE_SPLIT && Frame_dw == 960 && Frame_dh == 540;
    // Besides the empty quarter this refuses vertical arrows between the two halves, and every
    // arrow in picture-in-picture or on an enlarged pane. Clearing key stops a later paint from
    // acting on the refused arrow.
    if (!bPane || (SplitMode == 0 && (s32Code == KEYUP || s32Code == KEYDOWN)) || refused_split_arrow(s32Code)) {
        key = 0;
        if (bPane) Message = 0;
        return;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

// The tool column's keys: up and down move between its two buttons here.
VX_VOID tool_screen(VX_INT32 s32Code, VX_INT32 s32Layout, HWND hwnd) {
    switch (s32Code) {
    case KEYUP:
    case KEYDOWN: {
        key = 0;
        if (Frame_dx != kToolX) return;
        Frame_dy = Frame_dy == kPickY ? kBackY : kPickY;
        // Covers both 48 pixel icons with their 3 pixel outline, X 57 to 111 and Y 924 to 1038, so
        // the old and the new outline are both repainted.
        const RECT rc = {kToolX - 3, kPickY - 3, kToolX + 51, kBackY + 51};
        InvalidateRect(hwnd, &rc, FALSE);
        return;
    }
    case KEYSURE:
        tool_column_ok(s32Layout, hwnd);
        return;
    default:
        return;
    }
}

VX_VOID picker_screen(VX_INT32 s32Code, HWND hwnd) {
    if (s32Code == KEYSURE) {
        if (picker_ok()) InvalidateRect(hwnd, nullptr, GUI == GUI_NONE);
        return;
    }
    if (is_arrow(s32Code)) {
        key = s32Code - KEYUP + 1;
        InvalidateRect(hwnd, nullptr, FALSE);
        return;
    }
    if (s32Code >= HDMI_DISINSERT && s32Code <= HDMI_INSERT_RES1080) {
        // A change of the input affects one tile of the picker, so the rest is not repainted.
        InvalidateRect(hwnd, &kHdmiTile, TRUE);
        return;
    }
    if (s32Code == PLAYCHOICE) VX_Send_SET_MESSAGE(PLAYCHOICE);
}

// Codes that act on every view screen alike: storage and HDMI changes.
bool view_changes(VX_INT32 s32Code, HWND hwnd) {
    // Runs before the handlers of the single screens; true means the code is used up. In the
    // picker an HDMI code yields false, so picker_screen can still repaint its tile.
    const bool bStorage = storage_changed(s32Code);
    const bool bHdmi = s32Code >= HDMI_DISINSERT && s32Code <= HDMI_INSERT_RES1080;
    if (GUI == GUI_IMAGECHOICE) {
        if (!bStorage) return false;
        set_frame({665, 80, 288, 162});
        // The chosen pictures may be gone with the storage, so the choices are dropped before the
        // storages are searched again from the SD card on.
        Vx_Gui_ResetViews();
        ImgChoiceFIRST = 1;
        find_pictures();
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
    }
    // A view with an HDMI pane ends on any change of the input, even to a better signal. Without
    // such a pane the code passes on and the screens ignore it.
    if (bHdmi && hdmilayout >= 1) {
        back_to_live(hwnd);
        return true;
    }
    if (!bStorage) return false;
    bool bLeave = false;
    if (in_pinp())
        bLeave = any_picture(PINPBuffer, 2) || (PINPFIRST == 0 && FileCount > 0 && !hdmi_present());
    else if (in_split())
        bLeave = any_picture(SplitBuffer, 4);
    if (bLeave) back_to_live(hwnd);
    return true;
}

// ---- painting ----

// Where the freeze indicator goes for the camera's layout.
Box freeze_spot() {
    // A one pixel box rather than kNone: freeze_indicator skips boxes of width 0 but still draws
    // this one.
    if (camlayout == 0) return {0, 0, 1, 1};
    if (MiniGuiMode == MODE_PINP) {
        if (camlayout == 5) return {15, 15, 60, 60};
        if (camlayout == 6) return {1372, 762, 30, 30};
        return kNone;
    }
    // An enlarged camera has the indicator at the top right, 1920 - 75 = 1845, because enlarge
    // puts the split icon at the top left.
    if (Frame_dw == 1920) return camfull == 1 ? Box{1845, 15, 60, 60} : kNone;
    switch (camlayout) {
    case 1:
        return {15, 15, 45, 45};
    case 2:
        return {975, 15, 45, 45};
    case 3:
        return {15, 555, 45, 45};
    case 4:
        return {975, 555, 45, 45};
    case 7:
        return {0, 285, 45, 45};
    case 8:
        return {975, 285, 45, 45};
    default:
        return kNone;
    }
}

VX_VOID freeze_indicator(HDC hdc, const Box &b) {
    if (b.w == 0) return;
    if (FREEZE == 1)
        named(hdc, "Q40R_Indicator_Freeze.png", b);
    else
        fill(hdc, b, brush());
}

// The four-way quarter of a split slot, the halves of the two-way split.
Box slot_pane(VX_INT32 i) { return pane(SplitMode == 1 ? i + 1 : 7 + i); }

VX_VOID pinp_contents(HDC mem) {
    // Drawn from back to front: slot 0 fills the screen and would cover the small window if it
    // came later.
    if (PINPBuffer[0][0] == VX_SLOT_IMAGE) picture(mem, PINPImage[0], kFull);
    if (hdmilayout == 5 || hdmilayout == 6) hdmi_placeholder(mem, pane(hdmilayout));
    if (PINPBuffer[1][0] == VX_SLOT_IMAGE) picture(mem, PINPImage[1], kInset);
    // Live video in the small window shows through whatever the main picture is.
    if (camlayout == 6 || (hdmilayout == 6 && HDMI_State == 3)) fill(mem, kInset, brush());
}

VX_VOID compose_pinp(HDC mem) {
    if (key == 5) {
        // Slots, paths and layout codes must swap together, or a picture would be drawn in the
        // pane of a live layer. 11 - code exchanges 5 and 6; a layer that is off keeps its 0.
        std::swap(PINPBuffer[0], PINPBuffer[1]);
        std::swap(PINPImage[0], PINPImage[1]);
        for (VX_INT32 *l : {&camlayout, &hdmilayout})
            if (*l == 5 || *l == 6) *l = 11 - *l;
    }
    send_layout(PINP);
    pinp_contents(mem);
}

// OK on a pane: its content alone, full screen.
VX_VOID enlarge(HDC mem) {
    // Turns the frame's corner back into a layout code: (960, 540) gives 3 + 1 = 4, and (960, 270)
    // gives 7 + 1 = 8. It must be read before set_frame below, and FrameSplit keeps it so a second
    // OK can return to the same pane.
    FrameSplit = (Frame_dy == 0 ? 1 : Frame_dy == 540 ? 3 : 7) + (Frame_dx == 960 ? 1 : 0);
    const VX_INT32 s32Slot = SplitMode == 1 ? FrameSplit - 1 : FrameSplit - 7;
    const VX_INT32 s32Kind = s32Slot >= 0 && s32Slot < 4 ? SplitBuffer[s32Slot][0] : VX_SLOT_FREE;
    if (s32Kind == VX_SLOT_CAMERA) {
        VX_Send_VIDEO_Layout(SPLIT, 5, 0);
        camfull = 1;
    } else if (s32Kind == VX_SLOT_HDMI) {
        if (HDMI_State == 3) {
            VX_Send_VIDEO_Layout(SPLIT, 0, 5);
        } else if (HDMI_State >= 0 && HDMI_State <= 2) {
            // No usable signal: the placeholder stands alone with both video layers off. An
            // unknown state leaves the layout as it was.
            hdmi_placeholder(mem, kFull);
            VX_Send_VIDEO_Layout(SPLIT, 0, 0);
        }
    } else {
        VX_Send_VIDEO_Layout(SPLIT, 0, 0);
        if (s32Kind == VX_SLOT_IMAGE) picture(mem, SplitImage[s32Slot], kFull);
    }
    // A frame 1920 wide marks the enlarged state for compose_split, freeze_spot and clear_live.
    set_frame(kFull);
    named(mem, "Q40R_Indicator_Split.png", {15, 15, 60, 60});
}

VX_VOID split_contents(HDC mem) {
    const bool bTools = Frame_dx == kToolX;
    if (SplitMode == 0) {
        if (bTools) {
            // On return from the tool column the surface was not cleared. The halves end at Y 810,
            // above the icons, so wiping the strip below them is enough. In the four-way split the
            // icons lie on the lower left quarter, and the panes are drawn again.
            fill(mem, {0, 816, 1920, 274}, brush());
        } else {
            if (hdmilayout == 7 || hdmilayout == 8) hdmi_placeholder(mem, pane(hdmilayout));
            for (VX_INT32 i = 0; i < 2; ++i)
                if (SplitBuffer[i][0] == VX_SLOT_IMAGE) picture(mem, SplitImage[i], slot_pane(i));
        }
    } else {
        for (VX_INT32 i = 0; i < SPNum && i < 4; ++i) {
            if (SplitBuffer[i][0] == VX_SLOT_IMAGE) picture(mem, SplitImage[i], slot_pane(i));
            if (SplitBuffer[i][0] == VX_SLOT_HDMI) hdmi_placeholder(mem, slot_pane(i));
        }
        if (SPNum == 3) named(mem, "Q-40R_OSD_black.png", pane(4));
    }
    // Puts the frame back on the pane it left for the tool column; bTools was read earlier because
    // this overwrites Frame_dx.
    if (bTools) set_frame(pane(FrameSplit));
    send_layout(SPLIT);
}

VX_VOID compose_split(HDC mem) {
    if (key == 5 && Frame_dw == 960 && Frame_dh == 540) return enlarge(mem);
    // A second OK returns from the enlarged pane. The restored frame is 960 wide, so the test
    // below then draws all panes again.
    if (key == 5 && Frame_dw == 1920 && Frame_dh == 1080) {
        set_frame(pane(FrameSplit));
        camfull = 0;
    }
    if (Frame_dw != 1920) split_contents(mem);
}

// Arrows between the panes the view uses.
VX_VOID move_split_frame() {
    if (Frame_dw != 960 || Frame_dh != 540) return;
    const bool bFour = SPNum == 4;
    if (key == 1 || key == 2) {
        // 540 - Frame_dy flips between 0 and 540, so up and down do the same and the move wraps.
        // With three sources the frame goes from (0, 0) to (0, 540) or (960, 0), but not to (960,
        // 540).
        if (Frame_dx == 0 && (Frame_dy == 0 || Frame_dy == 540))
            Frame_dy = 540 - Frame_dy;
        else if (Frame_dx == 960 && Frame_dy == 0 && bFour)
            Frame_dy = 540;
        else if (Frame_dx == 960 && Frame_dy == 540)
            Frame_dy = 0;
    } else if (key == 3 || key == 4) {
        if (Frame_dx == 0 && (Frame_dy != 540 || bFour))
            Frame_dx = 960;
        else if (Frame_dx == 960)
            Frame_dx = 0;
    }
}

// Clears the panes that show live video so it shows through.
VX_VOID clear_live(HDC mem, bool bComposed) {
    const bool bHdmiLive = HDMI_State == 3;
    if (MiniGuiMode == MODE_PINP) {
        if (bComposed && (camlayout == 5 || (hdmilayout == 5 && bHdmiLive))) fill(mem, {57, 924, 112, 1038}, brush());
        return;
    }
    // An enlarged pane fills the whole surface, and clearing quarters would cut holes in it.
    if (Frame_dw == 1920) return;
    for (VX_INT32 c : {1, 2, 3, 4, 7, 8}) {
        // The HDMI pane is cleared at state 3 alone; in the other states it holds a placeholder
        // that must stay.
        if (camlayout == c || (bHdmiLive && hdmilayout == c)) fill(mem, pane(c), brush());
    }
}

// The nested outline of the view's frame.
VX_VOID view_frame(HDC hdc) {
    SetPenColor(hdc, kFrameColour);
    // Seven one pixel outlines, each one pixel further in, make a border 7 thick. It goes on the
    // screen and not on the surface, so the next copy removes it without a trace.
    for (VX_INT32 k = 0; k < 7; ++k)
        Rectangle(hdc, Frame_dx + k, Frame_dy + k, Frame_dx + Frame_dw - k - 1, Frame_dy + Frame_dh - k - 1);
}

VX_VOID tool_icons(HDC mem) {
    named(mem, "Q40R_ICON_Switching.png", {kToolX, kPickY, 48, 48});
    named(mem, "Q40R_ICON_Cam.png", {kToolX, kBackY, 48, 48});
}

// The icon's old outline, cleared where live video lies under the tool column.
VX_VOID clear_icon_border(HDC hdc) {
    const VX_INT32 y = Frame_dy;
    if (y != kPickY && y != kBackY) return;
    // Four strips 3 pixels wide around the 48 pixel icon, each starting where another ends, so the
    // corners are covered once and the icon is untouched.
    for (const Box &b : {Box{57, y - 3, 51, 3}, Box{60, y + 48, 51, 3}, Box{108, y - 3, 3, 51}, Box{57, y, 3, 51}})
        fill(hdc, b, brush());
}

VX_VOID copy(HDC mem, HDC hdc) { BitBlt(mem, 0, 0, 1920, 1080, hdc, 0, 0, 0); }

}  // namespace

VX_VOID MiniguiTest::Vx_MINIGUI_PinpAndSplit(HWND, HDC hdc) {
    bool bLoading = false;
    // OK and the return from the menu rebuild the view, which may load pictures from storage, so
    // the loading notice is shown meanwhile.
    if (Message == KEYSURE || Message == MENUOVER) {
        if (Message == KEYSURE) fill(hdc, kFull, 0);
        PSFIRST = 1;
        bLoading = loading_start(hdc);
    }
    if (MiniGuiMode == MODE_PINP)
        set_frame(kInset);
    else
        move_split_frame();
    const HDC mem = surface(hdc);
    const bool bCompose = PSFIRST == 1;
    if (bCompose) {
        // Coming from the tool column the old contents stay, since split_contents redraws what the
        // icons covered.
        if (Frame_dx != kToolX) fill(mem, kFull, brush());
        if (MiniGuiMode == MODE_PINP)
            compose_pinp(mem);
        else
            compose_split(mem);
    }
    // Has to precede the freeze indicator, which lies inside the camera's pane and would be wiped
    // with it.
    clear_live(mem, bCompose);
    if ((Message >= KEYUP && Message <= KEYSURE) || Message == FREEZE_N || Message == FREEZE_P)
        freeze_indicator(mem, freeze_spot());
    copy(mem, hdc);
    // Both are used up by this paint. A key left set would move the frame or swap the windows
    // again at the next one.
    PSFIRST = 0;
    key = 0;
    view_frame(hdc);
    loading_end(bLoading);
}

VX_VOID MiniguiTest::Vx_MINIGUI_Pinp(HWND hwnd, HDC hdc) {
    const bool bLoading = Message == NUSBMENU && loading_start(hdc);
    const HDC mem = surface(hdc);
    // The contents and the icons are drawn once after the screen opens; later paints refresh the
    // freeze spot and the frame and reuse the surface.
    if (PINPFIRST == 0) {
        fill(mem, kFull, brush());
        pinp_contents(mem);
        tool_icons(mem);
        PINPFIRST = 1;
    }
    freeze_indicator(mem, freeze_spot());
    copy(mem, hdc);
    if (camlayout == 5 || (hdmilayout == 5 && HDMI_State == 3)) clear_icon_border(hdc);
    Vx_MINIGUI_SetFrame(hwnd, hdc, 9);
    loading_end(bLoading);
}

VX_VOID MiniguiTest::Vx_MINIGUI_Split(HWND hwnd, HDC hdc) {
    const bool bLoading = Message == NUSBMENU && loading_start(hdc);
    const HDC mem = surface(hdc);
    if (SplitFIRST == 0) {
        if (SplitMode == 0) {
            const VX_INT32 i = FrameSplit == 8 ? 1 : 0;
            if (FrameSplit == 7 || FrameSplit == 8) {
                // Just the pane FrameSplit names is drawn again; the other half is still on the
                // surface.
                if (hdmilayout == FrameSplit) hdmi_placeholder(mem, pane(FrameSplit));
                if (SplitBuffer[i][0] == VX_SLOT_IMAGE) picture(mem, SplitImage[i], pane(FrameSplit));
            }
        } else {
            const VX_INT32 i = FrameSplit - 1;
            if (i >= 0 && i < 4 && SplitBuffer[i][0] == VX_SLOT_IMAGE) picture(mem, SplitImage[i], pane(FrameSplit));
            if (hdmilayout >= 1 && hdmilayout <= 4) {
                const VX_INT32 s32State = HDMI_State;
                if (s32State == 3)
                    fill(mem, pane(hdmilayout), brush());
                else
                    hdmi_placeholder(mem, pane(hdmilayout));
            }
            if (SPNum == 3) named(mem, "Q-40R_OSD_black.png", pane(4));
        }
        // Last on the surface, because the lower left quarter drawn above would cover the icons.
        tool_icons(mem);
        SplitFIRST = 1;
    }
    const Box spot = camlayout == 5 || camlayout == 6 ? kNone : freeze_spot();
    freeze_indicator(mem, spot);
    copy(mem, hdc);
    // Clears the outline where no picture lies under the icons: live video in the lower left
    // quarter, or the free strip below the two halves.
    if (camlayout == 3 || (hdmilayout == 3 && HDMI_State == 3) || SplitMode == 0) clear_icon_border(hdc);
    Vx_MINIGUI_SetFrame(hwnd, hdc, 10);
    loading_end(bLoading);
}

// Every mode other than MODE_SPLIT opens picture-in-picture. FALSE means neither pictures nor an
// HDMI input were found and the screen stays as it was.
VX_BOOL Vx_Gui_OpenView(VX_INT32 s32Mode) { return s32Mode == MODE_SPLIT ? open_split() : open_pinp(); }

VX_INT32 Vx_Gui_SplitPane(VX_INT32 x, VX_INT32 y) {
    // The inverse of pane for the split codes. Code 5 is left out because it shares the corner (0,
    // 0) with code 1; a corner of no pane gives 0.
    for (VX_INT32 c : {1, 2, 3, 4, 7, 8})
        if (pane(c).x == x && pane(c).y == y) return c;
    return 0;
}

VX_VOID Vx_Gui_ResetViews(VX_VOID) {
    for (auto &s : PINPBuffer) s[0] = s[1] = VX_SLOT_FREE;
    for (auto &s : SplitBuffer) s[0] = s[1] = VX_SLOT_FREE;
    // Zeroing PINPFIRST and SplitFIRST makes the next tool screen draw in full. The layout codes,
    // the stored paths and Memory are left alone.
    Display_CAM = Display_HDMI = SPNum = PINPFIRST = SplitFIRST = 0;
    Play_Thumbnail = 0;
    Memory_Open = PlayOpen = 0;
}

VX_BOOL Vx_Gui_ViewKeys(VX_INT32 s32Code, HWND hwnd) {
    if (GUI != GUI_PINPANDSPLIT && GUI != GUI_PINP && GUI != GUI_SPLIT && GUI != GUI_IMAGECHOICE) return FALSE;
    // May leave the view and change GUI, so the switch below must not run after it has handled the
    // code.
    if (view_changes(s32Code, hwnd)) return TRUE;
    switch (GUI) {
    case GUI_PINPANDSPLIT:
        view_screen(s32Code, hwnd);
        break;
    case GUI_PINP:
        tool_screen(s32Code, PINP, hwnd);
        break;
    case GUI_SPLIT:
        tool_screen(s32Code, SPLIT, hwnd);
        break;
    default:
        picker_screen(s32Code, hwnd);
        break;
    }
    return TRUE;
}

VX_VOID Vx_Views_ResetState(VX_VOID) {
    // The next paint creates a new surface. The source slots are not touched here;
    // Vx_Gui_ResetViews empties them.
    release_surface();
    camlayout = 1;
    hdmilayout = SplitMode = FrameSplit = camfull = 0;
}
