// Which screen the front-end shows (GUI) and the operating mode behind it
// (MiniGuiMode), with the screen variables the dispatcher sets and the
// painters read. All of them belong to the GUI thread, except the few the
// pipe reader also touches (atomics).
#ifndef VX_GUI_STATE_H
#define VX_GUI_STATE_H

#include <atomic>

#include "vx_type.h"

enum VX_GUI_E {
    GUI_PINPANDSPLIT = 0,
    GUI_LOGOMENU = 2,
    GUI_SETMENU_LAYER1 = 3,
    GUI_SETMENU_LAYER2 = 4,
    GUI_SETMENU_LAYER3 = 5,
    GUI_PLAYBACK = 6,
    GUI_PLAYVIDEO = 7,
    GUI_PLAYIMAGE = 8,
    GUI_ZOOM = 9,
    GUI_LIGHT = 10,
    GUI_FREEZE = 11,
    GUI_CAPTURE = 12,
    GUI_VIDEOTAPE = 13,
    GUI_MEMORY_ERROR = 14,
    GUI_FOCUS = 15,
    GUI_PLAYBACK_FILE = 16,
    GUI_PINP = 17,
    GUI_SPLIT = 18,
    GUI_IMAGECHOICE = 19,
    GUI_MIRACAST = 20,
    GUI_MICROSCOPE = 21,
    GUI_MIRROR = 22,
    GUI_TIMELAPSEMODE = 23,
    GUI_HIGHLIGHT = 24,
    GUI_MASK = 25,
    GUI_RECORD_DIALOGBOX = 26,
    GUI_NONE = 255,
};

enum VX_GUI_MODE_E {
    MODE_CAMERA = 0,
    MODE_PINP = 1,
    MODE_SPLIT = 2,
    MODE_PLAYBACK = 3,
    MODE_MIRACAST = 4,
    MODE_PLAYIMAGE = 5,
    MODE_PLAYVIDEO = 6,
    MODE_MICROSCOPE = 7,
    MODE_MIRROR = 8,
    MODE_HIGHLIGHT = 9,
    MODE_MASK = 10,
};

#define VX_GUI_IMAGE_DIR   "/mnt/app_data/MINIGUI_Image/"
#define VX_GUI_INPUT_ERROR VX_GUI_IMAGE_DIR "Q40R_INPUT_Error_1920.png"

extern VX_INT32 GUI;
extern VX_INT32 MiniGuiMode;
extern VX_INT32 Message;
extern VX_INT32 key;
extern VX_INT32 MENUSHOW;
extern VX_INT32 Frame_dx, Frame_dy, Frame_dw, Frame_dh;
// First-paint flags: 1 makes the screen's next paint draw everything.
extern VX_INT32 LMenuFIRST, Layer1FIRST, Layer2FIRST, Layer3FIRST, PlakBackFIRST, PSFIRST, SplitFIRST, PINPFIRST,
    ImgChoiceFIRST;
// Tool bar and indicators.
extern VX_INT32 MenuLv, Menudy, LIGHT, FREEZE, videotape, timelapsetape, AFTAPE, penopen, pencolour, penWidth;
// Settings menu: item and page of layer 1, the rows of layers 2 and 3.
extern VX_INT32 lv, Flicker, Layerpage, PageChange, L2lv, L2dy, L3lv, L3dy;
// Views and dialogs.
extern VX_INT32 SPNum, Volumeshow, Miracast_lv, RecordLv, videoplay, Display_HDMI, Display_CAM;
// Highlight and mask tools running; the pointer's first plug-in seen.
extern VX_INT32 Light_Start, Mask_Start, MOUSE_First;
// Browser: the listing's size, the page's paths and ticks, the open lists.
#define VX_GUI_PAGE_FILES 20
extern VX_INT32 FileCount, CheckNum, Memory_Open, PlayOpen;
extern VX_INT8 ThumbPath[VX_GUI_PAGE_FILES][128];
extern VX_INT32 Check[VX_GUI_PAGE_FILES];
// The views' picked sources: {kind, file index}; kind 73 is a file of the listing.
extern VX_INT32 PINPBuffer[2][2], SplitBuffer[4][2];
extern VX_INT32 Memory, Play_Thumbnail, FileNum, ThumbnailPage, fileerror, copymode, copystate, copystorage, deletemode,
    deletestate;
// Wireless display.
extern VX_INT32 Miracast_Menu, Miracast_AutoConnect;
extern VX_INT8 ObjecMacdata[64];
// Pointer.
extern VX_INT32 MOUSE_Insert, MOUSE_SETOK, MOUSE_Type, MOUSE_X, MOUSE_Y, MOUSE_fd, Cursor, Pre_x, Pre_y, Pre_First;
// Playback times (ms).
extern std::atomic<VX_INT64> TIMENOW, TIMEMAX;
// Set by the browser while it loads a page; the pipe reader drops plain codes meanwhile.
extern std::atomic<VX_INT32> Loading;
// 1 blocks every code but 3025 and 3056 at the main window.
extern std::atomic<VX_INT32> MenuStop;

// An index into a table of n entries taken from a peer's message or the
// settings file: the index when it fits, else -1 after one line per table
// (what uses it then draws nothing).
VX_INT32 Vx_Gui_Index(VX_INT32 s32Value, VX_INT32 s32Count, const VX_INT8 *ps8Table);

// The status icon's slot the recording flags and FREEZE choose.
struct _RECT;
struct _RECT Vx_Gui_IconSlot(VX_VOID);

// Puts every screen variable back to its start value (a fresh start).
VX_VOID Vx_Gui_ResetState(VX_VOID);

// Empties the pen layer (the tool bar's drawing buffer) to its faint veil.
VX_VOID Vx_Gui_ClearPenLayer(VX_VOID);

#endif
