// The notify strip at the top of the USB camera picture (the storage error
// icon, alone or with a message of the menu language, or the capture
// indicator) and the two-choice dialog (NO / YES) drawn into the menu region
// before a recording starts while the monitor and the USB stream are both on.
#ifndef VX_NOTIFY_H
#define VX_NOTIFY_H

#include "vx_type.h"

// 0 hides the strip; n > 0 shows the error icon and, for n > 1, message
// n - 1 beside it.
VX_INT32 Vx_Range_SD_Error(VX_INT32 s32Type);
// 0 hides the strip; otherwise it shows the capture indicator.
VX_INT32 Vx_Range_Capture(VX_INT32 s32On);
// Clears the strip and draws indicator s32NotifyIndex (0 capture, 1 error)
// at its left end; -1 when the picture cannot be loaded.
VX_INT32 vx_draw_notify(VX_VOID);
// The message of s32NotifyIndex (2..7) beside the icon; -1 when it cannot be
// loaded.
VX_INT32 vx_draw_message(VX_VOID);
// Draws and shows the dialog with the choice in s32Line (0 NO, 1 YES).
VX_INT32 Vx_Range_Choose(VX_VOID);
VX_INT32 vx_draw_choosehdmi(VX_VOID);

#endif
