// The screens' painters, the pointer handling, pen strokes and the browser's
// file list. Each screen's own unit fills its painter in; until then a
// screen paints nothing over the live picture.
#include "minigui_test.h"

VX_VOID MiniguiTest::Vx_Get_File(int) {}

VX_VOID MiniguiTest::Vx_MINIGUI_PinpAndSplit(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_PlayBack(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_PlayVideo(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_PlayImage(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_PlayBack_File(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_Pinp(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_Split(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_ImageChoice(HWND, HDC) {}
VX_VOID MiniguiTest::Vx_MINIGUI_Miracast(HWND, HDC) {}
