// The front-end's one GUI object: its two full-screen windows, the message
// loop, the main window's procedure with the one-shot timer 555, and the
// screens' painters and dispatcher as its static members.
#ifndef VX_GUI_OBJECT_H
#define VX_GUI_OBJECT_H

#include <minigui/common.h>
#include <minigui/gdi.h>
#include <minigui/minigui.h>
#include <minigui/window.h>

#include "vx_type.h"

#define VX_TIMER_ONESHOT 555  // the only timer: transient screens end on it

// A font description; kept with the object, never used (every text is glyph pictures).
typedef struct {
    VX_INT8 type[8];
    VX_INT8 family[32];
    VX_INT8 charset[16];
    VX_UINT8 weight, slant, flip, other, underline, struckout;
    VX_INT32 size;
    VX_INT32 rotation;
} FontType;
struct _LOGFONT;

class MiniguiTest {
public:
    MiniguiTest();
    ~MiniguiTest();
    MiniguiTest(const MiniguiTest &) = delete;
    MiniguiTest &operator=(const MiniguiTest &) = delete;

    VX_INT32 MiniguiDraw(HWND hHosting);
    VX_VOID Getwindowmsg();
    VX_VOID MsgThread(MSG msg, HWND hwnd);
    LRESULT SendWindow(unsigned code);
    VX_VOID DestroyHandle(HWND hwnd);
    VX_VOID ShowPlayWindow();
    VX_VOID HidePlayWindow();

    static LRESULT WinProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT DrawProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Screen state and paint dispatch.
    static VX_VOID Vx_GET_Data(int state, HDC hdc, HWND hwnd);
    static VX_VOID Vx_GET_Message(int code, HWND hwnd, HDC hdc);
    static VX_VOID Vx_Set_VideoTime(int total, VX_INT64 ms);

    // Drawing shared by the screens: pictures, glyph texts, file names, the
    // thumbnail grids, the file under the frame, the room on a medium.
    static VX_VOID Vx_SHOW_Image(HDC hdc, const VX_INT8 *path, int x, int y, int w, int h);
    static VX_VOID Vx_TXTtoImage(HDC hdc, const VX_INT8 *text, int x, int y, int w, int h);
    static VX_VOID Vx_SHOW_FileName(HDC hdc, const VX_INT8 *path, int x, int y);
    static VX_VOID Vx_SHOW_Thumb_PlayBack(HWND hwnd, HDC hdc);
    static VX_VOID Vx_SHOW_Thumb_PBfile(HWND hwnd, HDC hdc);
    static VX_VOID Vx_SHOW_Thumb_ImgChoice(HWND hwnd, HDC hdc);
    static VX_INT32 Vx_Get_FileNum();
    static VX_INT32 Vx_Get_MemoryState(int storage);

    // The focus frame and the indicators.
    static VX_VOID Vx_MINIGUI_SetFrame(HWND hwnd, HDC hdc, int screen);
    static VX_VOID Vx_MINIGUI_ShowLogo(HDC hdc);

    // Pointer handling and pen strokes.
    static VX_VOID Vx_GET_MouseMessage(HWND hwnd, HDC hdc);
    static VX_VOID Vx_Draw(HDC hdc);
    static VX_VOID Vx_Get_File(int kind);
    static VX_VOID Vx_DrawLines(HDC hdc, int x1, int y1, int x2, int y2);
    static VX_VOID Vx_Eraser(HDC hdc, int x, int y, int w, int h);

    // The screens' painters, one per screen state.
    static VX_VOID Vx_MINIGUI_PinpAndSplit(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_LogoMenu(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_SetMenu_Layer1(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_SetMenu_Layer2(HWND hwnd, HDC hdc, int item);
    static VX_VOID Vx_MINIGUI_SetMenu_Layer3(HWND hwnd, HDC hdc, int flicker);
    static VX_VOID Vx_MINIGUI_PlayBack(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_PlayVideo(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_PlayImage(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_ZOOM(HDC hdc);
    static VX_VOID Vx_MINIGUI_LIGHT(HDC hdc, int light);
    static VX_VOID Vx_MINIGUI_FREEZE(HDC hdc, int freeze);
    static VX_VOID Vx_MINIGUI_CAPTURE(HDC hdc);
    static VX_VOID Vx_MINIGUI_VIDEOTAPE(HDC hdc);
    static VX_VOID Vx_MINIGUI_MEMORY_ERROR(HDC hdc);
    static VX_VOID Vx_MINIGUI_FOCUS(HDC hdc);
    static VX_VOID Vx_MINIGUI_PlayBack_File(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_Pinp(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_Split(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_ImageChoice(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_Miracast(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_MicroscopeOrMirror(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_TimelapseMode(HDC hdc);
    static VX_VOID Vx_MINIGUI_Highlight(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_Mask(HWND hwnd, HDC hdc);
    static VX_VOID Vx_MINIGUI_Record_DialogBox(HWND hwnd, HDC hdc);

    MSG Msg;
    MAINWINCREATE CreateInfo;
    struct _LOGFONT *mfont;
    FontType font_type;
};

extern HWND hMainWnd;
extern HWND hDrawWnd;
extern HDC hDrawDC;
extern VX_INT32 DrawBF_State;

// Copies settings record element `set` (0 defaults, 1 current) into the setting variables.
VX_INT32 Vx_Initialization(int set);

// Start-up up to the running loop: settings, pipes, input device, display
// layer, the GUI object and the worker threads. Returns the object.
MiniguiTest *Vx_Gui_Start(int args, const char *argv[]);
// Ends and joins the worker threads (a clean stop; the board's program never stops).
VX_VOID Vx_Gui_StopThreads(VX_VOID);
int MiniGUIAppMain(int args, const char *argv[]);

#endif
