// The settings menu's state and the keys of the menu key, the live tool bar
// and the three settings layers; the painters' shared helpers.
#ifndef VX_GUI_MENU_H
#define VX_GUI_MENU_H

#include <minigui/common.h>

#include <atomic>
#include <string>

#include "vx_type.h"

// Settings menu: the number of layer-2 rows, the answer of the format and
// initialise items (1 confirms).
extern VX_INT32 L2mx, INITIALIZE;
// X of the storage-error indicator last drawn.
extern VX_INT32 Err_dx;

#define VX_CORNER_X      1249  // the menu's corner button
#define VX_CORNER_Y      363
#define VX_MENU_CENTRE_X 640  // the menu window, 640 x 360
#define VX_MENU_CENTRE_Y 360

// A picture of the set: "<dir><name>".
std::string Vx_Gui_Picture(const VX_INT8 *ps8Name);
// A picture in the current language's folder: "<dir><lang>/Q40R_<stem>_<L>.png";
// empty when the language is outside the table (nothing drawn).
std::string Vx_Gui_LangPicture(const std::string &stem);
// Draws a picture when the path is not empty.
VX_VOID Vx_Gui_Draw(HDC hdc, const std::string &path, int x, int y, int w, int h);

// The setting variable of a menu line (0..35), null for lines without one.
std::atomic<VX_INT32> *Vx_Gui_MenuVariable(VX_INT32 s32Line);
// A number line's range; false for the other lines.
VX_BOOL Vx_Gui_MenuRange(VX_INT32 s32Line, VX_INT32 *ps32Lo, VX_INT32 *ps32Hi);

// The menu key, the tool bar's keys and the settings layers' keys: state
// change and repaint. True when the code was this screen's to handle.
VX_BOOL Vx_Gui_MenuKeys(VX_INT32 s32Code, HWND hwnd);

// Puts the menu state back to its start values.
VX_VOID Vx_Gui_MenuReset(VX_VOID);

#endif
