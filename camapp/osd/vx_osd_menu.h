// The on-screen settings menu in the USB camera picture: its position, the
// display copies of the settings its pages show, the key state machine and
// the start-up of the overlay. The front-end applies and saves settings; this
// menu only mirrors its moves and never writes the settings record (the
// Initialize line applies the region's language rule, as the factory reset
// that follows it does).
#ifndef VX_OSD_MENU_H
#define VX_OSD_MENU_H

#include "vx_type.h"

// Menu levels.
#define VX_OSD_LEVEL_LIST  0  // the 36 lines in four pages
#define VX_OSD_LEVEL_VALUE 1  // the value page of a line
#define VX_OSD_LEVEL_SUB   2  // the two items of Flicker, the R1 notice

#define VX_OSD_LINES     36   // lines 0..35, ten a page
#define VX_OSD_CORNER    255  // position of the close / back icon
#define VX_OSD_LINE_FREQ 36   // the sub items of Flicker, in the picture tables
#define VX_OSD_LINE_ND   37

// Camera key codes the menu takes.
#define VX_OSD_KEY_UP    6
#define VX_OSD_KEY_LEFT  7
#define VX_OSD_KEY_ENTER 8
#define VX_OSD_KEY_RIGHT 9
#define VX_OSD_KEY_DOWN  10

// Lines with a behaviour of their own.
enum {
    VX_OSD_MENU = 0,
    VX_OSD_MIRROR = 1,
    VX_OSD_MICROSCOPE = 2,
    VX_OSD_FLICKER = 3,
    VX_OSD_MIRACAST = 5,
    VX_OSD_RESOLUTION = 6,
    VX_OSD_VOLUME = 10,
    VX_OSD_SDFORMAT = 18,
    VX_OSD_USBFORMAT = 19,
    VX_OSD_DIGITALZOOM = 23,
    VX_OSD_CONTOUR = 26,
    VX_OSD_CONTRAST = 27,
    VX_OSD_NOISE = 29,
    VX_OSD_RECFREEZE = 31,
    VX_OSD_R1MODE = 33,
    VX_OSD_INITIALIZE = 34,
    VX_OSD_INFO = 35,
};

// The menu position, the notify strip's choice and the display copies. The
// s8 copies are unsigned bytes, the others 32-bit words; s8Frequency is the
// setting minus 1 (0 = 50 Hz, 1 = 60 Hz).
typedef struct {
    VX_UINT8 s8MenuLevel;
    VX_UINT8 s8MenuPage;  // 1..4: line / 10 + 1
    VX_INT32 s32SaveIndex;
    VX_INT32 s32Line;  // also the dialog's choice: 0 NO, 1 YES
    VX_INT32 s32Value;
    VX_INT32 s32Sub;
    VX_INT32 s32NotifyIndex;
    VX_UINT8 s8ViewingAngle;
    VX_UINT8 s8Resolution;
    VX_UINT8 s8Frequency;
    VX_INT32 bNDFilter;
    VX_INT32 bMFMode;
    VX_INT32 bAFMode;
    VX_UINT8 s8VideoRecQuality;
    VX_UINT8 s8PhotoQuality;
    VX_UINT8 s8Language;
    VX_UINT8 s8Contrast;
    VX_UINT8 s8Sharpness;
    VX_UINT8 s8DeNoise;
    VX_UINT8 s8WBMode;
    VX_UINT8 s8PictureMode;
    VX_UINT8 s8RotateAngle;
    VX_INT32 bVideoMode;
    VX_UINT8 s8TimePluse;
    VX_UINT8 s8PowerOff;
    VX_INT32 bDigitalZoom;
    VX_UINT8 s8Volume;
    VX_INT32 bAutoMiracast;
    VX_INT32 bAutoStart;
    VX_INT32 bMenuMode;
    VX_INT32 bInOutSwitch;
    VX_INT32 bAudioSwitch;
    VX_INT32 sUsbMode;
    VX_INT32 bRecAudioOut;
    VX_INT32 bModeR1;
    VX_INT32 bRecFreeze;
    VX_INT32 bDoubleAF;
} VX_OSD_MENU_HDL_S;

// The one menu record. Change and read it only under vx_osd_mutex() (the key
// dispatcher, the GUI command reader and the USB event thread all reach it).
extern VX_OSD_MENU_HDL_S stOsdMenuHdl;

// Start-up: position reset, copies from the current settings, overlay regions
// and surfaces. -1 when a surface cannot be made (the overlay is then off).
VX_INT32 Vx_Range_Init(VX_VOID);
VX_INT32 Vx_Range_Exit(VX_VOID);
// Opens at the position given with fresh copies: draws and shows region 0
// (not while the record dialog holds it).
VX_INT32 Vx_Range_Open(VX_INT32 s32Level, VX_INT32 s32Line, VX_INT32 s32Value, VX_INT32 s32Sub);
// Position reset and region 0 hidden; nothing drawn.
VX_INT32 Vx_Range_Close(VX_VOID);
VX_INT32 Vx_Range_Get_MenuIndex(VX_UINT8 *pu8Level, VX_INT32 *ps32Line, VX_INT32 *ps32Value, VX_INT32 *ps32Sub);
// The front-end's position: set and redrawn, or with s32Set 1 confirmed as by
// the enter key. A position no page has is refused with -1.
VX_INT32 Vx_Range_Set_MenuIndex(VX_INT32 s32Level, VX_INT32 s32Line, VX_INT32 s32Value, VX_INT32 s32Sub,
                                VX_INT32 s32Set);
// One key release (VX_OSD_KEY_*).
VX_INT32 Vx_OSD_Handle(VX_INT32 s32Key);

// Highest position of a line's value page (0 for the lines without one).
VX_INT32 Vx_Osd_LastValue(VX_INT32 s32Line);
// The display copy a line's value page shows and changes, widened; -1 for
// lines without one. For Flicker, s32Item 0 is the frequency, 1 the ND filter.
VX_INT32 Vx_Osd_Copy(const VX_OSD_MENU_HDL_S *pstHdl, VX_INT32 s32Line, VX_INT32 s32Item);

#endif
