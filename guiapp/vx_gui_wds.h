// The wireless-display mode and its pairing screen, and OK on the mode bars
// of the microscope and mirror and on the record dialog: the dispatcher's
// part for these screens.
#ifndef VX_GUI_WDS_H
#define VX_GUI_WDS_H

#include <minigui/common.h>

#include "vx_type.h"

// The mode codes, the daemon's states and the keys of these screens (before
// the common repaint).
VX_VOID Vx_Gui_WdsCodes(VX_INT32 s32Code, HWND hwnd);
// The pairing screen's repaint and PIN entry (after the common repaint).
VX_VOID Vx_Gui_WdsRepaint(VX_INT32 s32Code, HWND hwnd);
// The settings item opens the pairing screen: a fresh pairing when the mode
// is new, else the list again.
VX_VOID Vx_Gui_WdsOpen(VX_BOOL bNewMode);

#endif
