// The playback browser's screens: the thumbnail page (GUI 6), select mode
// (16), the full-screen photo (8), the video controls (7) and the picture
// picker of the views (19), with the selection they keep. The painters are
// MiniguiTest's (Vx_MINIGUI_PlayBack, _PlayBack_File, _PlayImage,
// _PlayVideo, _ImageChoice); the play time is MiniguiTest::Vx_Set_VideoTime.
#ifndef VX_GUI_BROWSER_H
#define VX_GUI_BROWSER_H

#include <minigui/common.h>

#include "vx_gui_files.h"
#include "vx_type.h"

// Timer 555 after a photo that cannot be shown: 10 ticks of 10 ms.
#define VX_PHOTO_ERROR_TICKS 10

// The selection of select mode, in click order: CheckNum listing indices in
// CheckBuffer (the rest -1). The buffer holds CheckSize entries, sized when
// select mode opens; nothing writes past it.
extern VX_INT32 *CheckBuffer;
extern VX_INT32 CheckSize, CheckFree, Select_all;
// The picture of each slot of the picture-in-picture and split views.
extern VX_INT8 PINPImage[2][VX_GUI_PATH_LEN], SplitImage[4][VX_GUI_PATH_LEN];

// Sizes the selection for `count` files, all free (-1): 0, -1 out of memory.
VX_INT32 Vx_Check_Alloc(VX_INT32 count);
// Releases the selection buffer; clears Check, CheckNum and Select_all.
VX_VOID Vx_Check_Release(VX_VOID);
// Every file (listing order, newest first; at most CheckSize), or none.
VX_VOID Vx_Check_SelectAll(VX_VOID);
VX_VOID Vx_Check_Clear(VX_VOID);
// Check[] for the page shown, from the selection.
VX_VOID Vx_Check_PageMarks(VX_VOID);

// OK over a thumbnail of screen 6 (open the photo or the video) or 16
// (toggle its selection); FileNum is taken from the frame first.
VX_VOID Vx_MINIGUI_FileLocation(HDC hdc);
// OK on the picture picker: the camera tile, the HDMI tile or a picture
// joins or leaves the view's slots.
VX_VOID Vx_MINIGUI_ImageFileLocation(VX_VOID);

// Puts the browser state back to its start values (a fresh start).
VX_VOID Vx_Browser_ResetState(VX_VOID);

#endif
