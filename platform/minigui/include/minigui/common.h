/* The windowing library's types and calls as the front-end uses them, for the
 * simulated board (threads build: one GUI thread owns the windows; other
 * threads reach it through messages). Only what the front-end calls is here.
 * minigui.h, gdi.h and window.h are the include names the front-end uses;
 * everything is declared once, here. */
#ifndef VX_MINIGUI_COMMON_H
#define VX_MINIGUI_COMMON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef intptr_t LINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uintptr_t GHANDLE;
typedef GHANDLE HWND;
typedef GHANDLE HDC;
typedef GHANDLE HMENU;
typedef GHANDLE HICON;
typedef GHANDLE HCURSOR;
typedef uint32_t gal_pixel; /* 0xAARRGGBB on the 32-bit ARGB screen */

#define HWND_DESKTOP ((HWND)0)
#define HWND_INVALID ((HWND)-1)
#define HDC_INVALID  ((HDC)0)

typedef struct _RECT {
    int left, top, right, bottom; /* right and bottom are outside */
} RECT, *PRECT;

typedef struct _MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    void *pAdd;
} MSG, *PMSG;

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*TIMERPROC)(HWND, LINT, DWORD);

typedef struct _MAINWINCREATE {
    DWORD dwStyle;
    DWORD dwExStyle;
    const char *spCaption;
    HMENU hMenu;
    HCURSOR hCursor;
    HICON hIcon;
    HWND hHosting;
    WNDPROC MainWindowProc;
    int lx, ty, rx, by;
    gal_pixel iBkColor;
    uintptr_t dwAddData;
    DWORD dwReserved;
} MAINWINCREATE, *PMAINWINCREATE;

/* A picture in memory: 32-bit ARGB rows. */
typedef struct _BITMAP {
    uint8_t bmType;
    uint8_t bmBitsPerPixel;
    uint8_t bmBytesPerPixel;
    uint8_t bmAlpha;
    uint32_t bmColorKey;
    uint32_t bmWidth;
    uint32_t bmHeight;
    uint32_t bmPitch;
    uint8_t *bmBits;
    void *bmAlphaMask;
    uint32_t bmAlphaPitch;
} BITMAP, *PBITMAP;

/* ---- messages ---- */
/* System messages stay below 0x0800, clear of the program's own codes (666,
 * 888, 3001..4000). */
#define MSG_MOUSEMOVE  0x0004
#define MSG_TIMER      0x0010
#define MSG_CREATE     0x0060
#define MSG_CLOSE      0x0066
#define MSG_PAINT      0x00B1
#define MSG_ERASEBKGND 0x00B2
#define MSG_QUIT       0x0090
#define MSG_USER       0x0800

#define PM_NOREMOVE 0x0000
#define PM_REMOVE   0x0001

/* ---- window styles and show commands ---- */
#define WS_NONE       0x00000000UL
#define WS_VISIBLE    0x08000000UL
#define WS_DISABLED   0x04000000UL
#define WS_EX_NONE    0x00000000UL
#define SW_HIDE       0x0000
#define SW_SHOWNORMAL 0x0100

/* ---- device-context attributes ---- */
#define DC_ATTR_BK_COLOR         0
#define DC_ATTR_PEN_COLOR        1
#define DC_ATTR_BRUSH_COLOR      2
#define DC_ATTR_TEXT_COLOR       3
/* Memory-context alpha: blits from it blend by its pixels' alpha, or by one
 * alpha for the whole context; without either they copy. */
#define MEMDC_FLAG_NONE          0x00000000
#define MEMDC_FLAG_SRCALPHA      0x00010000
#define MEMDC_FLAG_SRCPIXELALPHA 0x00020000

/* LoadBitmapFromFile results. */
#define ERR_BMP_OK           0
#define ERR_BMP_IMAGE_TYPE   -1
#define ERR_BMP_UNKNOWN_TYPE -2
#define ERR_BMP_CANT_READ    -3
#define ERR_BMP_MEM          -5
#define ERR_BMP_FILEIO       -7

/* ---- start and end ---- */
int InitGUI(int argc, const char *argv[]);
void TerminateGUI(int rcByGUI);

/* ---- windows ---- */
HWND CreateMainWindowEx(PMAINWINCREATE pCreateInfo, const char *werdr_name, const void *we_attrs,
                        const char *window_name, const char *layer_name);
#define CreateMainWindow(pCreateInfo) CreateMainWindowEx(pCreateInfo, 0, 0, 0, 0)
BOOL DestroyMainWindow(HWND hWnd);
void MainWindowThreadCleanup(HWND hMainWnd);
BOOL ShowWindow(HWND hWnd, int iCmdShow);
BOOL IsWindowVisible(HWND hWnd);
uintptr_t GetWindowAdditionalData(HWND hWnd);
LRESULT DefaultMainWinProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
#define DefaultWindowProc DefaultMainWinProc
HCURSOR GetSystemCursor(int csrid);
HCURSOR SetCursorEx(HCURSOR hcsr, BOOL set_def);
void SetCursorPos(int x, int y);

/* ---- messages ---- */
BOOL PeekMessageEx(PMSG pMsg, HWND hWnd, UINT iMsgFilterMin, UINT iMsgFilterMax, BOOL bWait, UINT uRemoveMsg);
#define GetMessage(pMsg, hMainWnd) PeekMessageEx(pMsg, hMainWnd, 0, 0, TRUE, PM_REMOVE)
BOOL TranslateMessage(PMSG pMsg);
LRESULT DispatchMessage(PMSG pMsg);
/* On the window's own thread the procedure runs at once; from another thread
 * the caller waits until the window's thread has run it. */
LRESULT SendMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
int SendNotifyMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
int PostMessage(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
int PostQuitMessage(HWND hWnd);

/* ---- painting ---- */
HDC BeginPaint(HWND hWnd);
void EndPaint(HWND hWnd, HDC hdc);
HDC GetClientDC(HWND hWnd);
void ReleaseDC(HDC hdc);
BOOL InvalidateRect(HWND hWnd, const RECT *prc, BOOL bEraseBkgnd);
void UpdateWindow(HWND hWnd, BOOL bErase);
HDC CreateCompatibleDCEx(HDC hdc, int width, int height);
void DeleteMemDC(HDC mem_dc);
BOOL SetMemDCAlpha(HDC mem_dc, DWORD flags, uint8_t alpha);
uint32_t SetDCAttr(HDC hdc, int attr, uint32_t value);
#define SetBrushColor(hdc, c) SetDCAttr(hdc, DC_ATTR_BRUSH_COLOR, (uint32_t)(c))
#define SetPenColor(hdc, c)   SetDCAttr(hdc, DC_ATTR_PEN_COLOR, (uint32_t)(c))
void FillBox(HDC hdc, int x, int y, int w, int h);
void Rectangle(HDC hdc, int x0, int y0, int x1, int y1);
void BitBlt(HDC hsdc, int sx, int sy, int sw, int sh, HDC hddc, int dx, int dy, DWORD dwRop);
int LoadBitmapFromFile(HDC hdc, PBITMAP pBitmap, const char *spFileName);
#define LoadBitmap LoadBitmapFromFile
BOOL FillBoxWithBitmap(HDC hdc, int x, int y, int w, int h, const BITMAP *pBitmap);
void UnloadBitmap(PBITMAP pBitmap);

/* ---- timers (speed in units of 10 ms of the board clock) ---- */
BOOL SetTimerEx(HWND hWnd, LINT id, DWORD speed, TIMERPROC timer_proc);
#define SetTimer(hwnd, id, speed) SetTimerEx(hwnd, id, speed, 0)
BOOL KillTimer(HWND hWnd, LINT id);

#ifdef __cplusplus
}
#endif

#endif /* VX_MINIGUI_COMMON_H */
