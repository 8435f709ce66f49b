// Client of the board's key driver "/dev/vx_button": the key map that turns
// raw key bits into key codes, the raw key word, and the key event record.
#ifndef VX_KEY_H
#define VX_KEY_H

#include "vx_type.h"

#define VX_BUTTON_DEV "/dev/vx_button"

// ioctl type 'x'.
#define VX_BUTTON_CLEAR      0x7832UL
#define VX_BUTTON_GET_RAW    0x80047833UL
#define VX_BUTTON_SET_KEYMAP 0x41047834UL

#define VX_KEYMAP_WORDS 65

// Key codes; 18 to 20 come only from the infrared remote.
#define VX_KEY_POWER       1
#define VX_KEY_CAMERA      2
#define VX_KEY_HDMI_IN     3
#define VX_KEY_PLAYBACK    4
#define VX_KEY_MENU        5
#define VX_KEY_SNAPSHOT    6
#define VX_KEY_ROTATE      7
#define VX_KEY_ENTER       8
#define VX_KEY_FREEZE      9
#define VX_KEY_RECORD      10
#define VX_KEY_FOCUS_NEAR  11
#define VX_KEY_FOCUS_FAR   12
#define VX_KEY_MIRACAST    13
#define VX_KEY_USB_AUDIO   14
#define VX_KEY_FACTORY     15
#define VX_KEY_SD_UPDATE   16
#define VX_KEY_BRIGHT_RST  17
#define VX_KEY_ONE_PUSH_AF 18
#define VX_KEY_ZOOM_TELE   19
#define VX_KEY_ZOOM_WIDE   20

// A key event as the board's 32-bit kernel lays it out (x86-64's own struct
// input_event is 24 bytes).
typedef struct {
    VX_INT32 s32Sec;
    VX_INT32 s32Usec;
    VX_UINT16 type;  // 1: key
    VX_UINT16 code;  // key code
    VX_INT32 value;  // 1 press, 2 autorepeat, 0 release
} VX_INPUT_EVENT_S;
static_assert(sizeof(VX_INPUT_EVENT_S) == 16, "key event is 16 bytes on the board");

extern VX_INT32 button_fd;

VX_INT32 VX_Button_Init(void);
VX_INT32 VX_Button_Exit(void);
VX_INT32 vx_button_set_keyMap(void);
VX_INT32 vx_button_clear(void);
VX_INT32 Vx_Button_Get_Raw(VX_UINT32* pu32Raw);

#endif
