// The playback browser's keys: opening it from the camera's playback key,
// paging, opening a photo or a video, the video bar, select mode with its
// copy and delete dialogs, and the storage changes while it is shown.
#ifndef VX_GUI_BROWSER_KEYS_H
#define VX_GUI_BROWSER_KEYS_H

#include <minigui/common.h>

#include "vx_type.h"

// 1 once a delete found the SD card write-protected.
extern VX_INT32 SDLOCK;

// Codes on the browser's screens (GUI 6, 7, 8, 16) and the codes that open
// or move it (3197, 3126, storage changes): state change and repaint. True
// when the code was handled here.
VX_BOOL Vx_Gui_BrowserKeys(VX_INT32 s32Code, HWND hwnd);
// Releases the selection and the whole-listing buffers (leaving select mode).
VX_VOID Vx_Gui_BrowserRelease(VX_VOID);

#endif
