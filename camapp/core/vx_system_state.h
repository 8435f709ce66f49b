// The run-time state of the camera program: what the camera does now, the
// board inputs as last seen, staged settings and identity values read at
// start-up. One instance, g_stSystemState; nothing saves it.
//
// Many threads write it (main-thread timers, the GUI command reader, the UVC
// event thread, the worker threads, platform callbacks), so every scalar field
// is an atomic of the field's width: plain `=` and reads keep working, and
// `++`/`|=` are single atomic steps. Pass a field to printf with .load() or a
// cast. The bit fields of the mode word, the player flags and the LED byte are
// changed through the accessors below, which update their own bits only.
#ifndef VX_SYSTEM_STATE_H
#define VX_SYSTEM_STATE_H

#include <sys/time.h>

#include <atomic>

#include "vx_type.h"

// The mode word: only its low byte holds fields.
typedef union {
    VX_UINT16 u16Value;
    struct {
        VX_UINT8 u8StreamState : 2;  // VX_STREAM_* bits
        VX_UINT8 u8Overlay : 2;      // VX_OVERLAY_*
        VX_UINT8 u8Mode : 4;         // VX_MODE_*
        VX_UINT8 u8Unused;
    } camera;
} VX_MODE_TYPE_U;
static_assert(sizeof(VX_MODE_TYPE_U) == 2, "mode word is 16 bits");

// Stream state, bits 0-1 of the mode word.
#define VX_STREAM_NONE 0
#define VX_STREAM_VO   1  // HDMI/VGA display output
#define VX_STREAM_UVC  2  // USB camera stream

// Overlay state, bits 2-3 of the mode word.
#define VX_OVERLAY_NONE       0
#define VX_OVERLAY_GUI        1  // the front-end's own screen or menu on the monitor
#define VX_OVERLAY_OSD        2  // on-screen menu in the USB picture, display stopped
#define VX_OVERLAY_OSD_AND_VO 3  // on-screen menu while the display output runs

// Operating mode, bits 4-7 of the mode word (2, 3, 13-15 are never set).
#define VX_MODE_CAMERA     0
#define VX_MODE_PLAYBACK   1
#define VX_MODE_SPLIT      4
#define VX_MODE_PIP        5
#define VX_MODE_MICROSCOPE 6
#define VX_MODE_MIRROR     7
#define VX_MODE_RECORD     8
#define VX_MODE_MIRACAST   9
#define VX_MODE_HDMI_IN    10
#define VX_MODE_MIRA_PIN   11
#define VX_MODE_REC_DIALOG 12

// u8PlayerFlag: bits 0-1 the playback screen, then single flags.
#define VX_PLAY_SCREEN_THUMB 1
#define VX_PLAY_SCREEN_VIDEO 2
#define VX_PLAY_SCREEN_PHOTO 3
#define VX_PLAYER_VIEW_OPEN  0x04
#define VX_PLAYER_PLAYING    0x08
#define VX_PLAYER_PAUSED     0x10

// u8LedState bits, in the order the status LEDs are driven.
#define VX_LED_STANDBY      0
#define VX_LED_CAMERA_ON    1
#define VX_LED_USB_AUDIO    2
#define VX_LED_MIRACAST_ERR 3
#define VX_LED_MIRACAST     4

template <class T>
using VX_ATOMIC = std::atomic<T>;

// Staged copies of settings; each field has the width of the setting it stages.
typedef struct {
    VX_ATOMIC<VX_UINT8> s8ViewingAngle;
    VX_ATOMIC<VX_UINT8> s8Resolution;
    VX_ATOMIC<VX_UINT8> s8Frequency;
    VX_ATOMIC<VX_INT32> bNDFilter;
    VX_ATOMIC<VX_INT32> bMFMode;
    VX_ATOMIC<VX_INT32> bAFMode;
    VX_ATOMIC<VX_UINT8> s8VideoRecQuality;
    VX_ATOMIC<VX_UINT8> s8PhotoQuality;
    VX_ATOMIC<VX_UINT8> s8Language;
    VX_ATOMIC<VX_UINT8> s8Contrast;
    VX_ATOMIC<VX_UINT8> s8Sharpness;
    VX_ATOMIC<VX_UINT8> s8DeNoise;
    VX_ATOMIC<VX_UINT8> s8WBMode;
    VX_ATOMIC<VX_UINT8> s8PictureMode;
    VX_ATOMIC<VX_UINT8> s8RotateAngle;
    VX_ATOMIC<VX_INT32> bVideoMode;
    VX_ATOMIC<VX_UINT8> s8TimePluse;
    VX_ATOMIC<VX_UINT8> s8PowerOff;
    VX_ATOMIC<VX_INT32> bDigitalZoom;
    VX_ATOMIC<VX_UINT8> s8Volume;
    VX_ATOMIC<VX_INT32> bAutoMiracast;  // 0 off, 1 on not started, 3 auto-started, 4 stopped after auto start
    VX_ATOMIC<VX_INT32> bAutoStart;     // 0 off, 1 power-on pending, 2 power key made up
    VX_ATOMIC<VX_INT32> bMenuMode;
    VX_ATOMIC<VX_INT32> bMicSwitch;  // USB audio off request
    VX_ATOMIC<VX_UINT8> sUsbMode;
    VX_ATOMIC<VX_INT32> bModeR1;
    VX_ATOMIC<VX_INT32> bRecAudioOut;
    VX_ATOMIC<VX_INT32> bRecFreeze;
    VX_ATOMIC<VX_INT32> bDoubleAF;
} VX_SETTING_MIRROR_S;

typedef struct {
    VX_ATOMIC<VX_UINT8> bSdConnect;
    VX_ATOMIC<VX_UINT8> bUsbConnect;
    VX_ATOMIC<VX_UINT8> u8PlayerFlag;      // see VX_PLAYER_*; change through the accessors
    VX_ATOMIC<VX_MODE_TYPE_U> unModeType;  // change through the accessors
    VX_ATOMIC<VX_UINT8> u8Power;           // 0 standby, 1 on
    VX_ATOMIC<VX_UINT8> bVoStart;
    VX_ATOMIC<VX_UINT8> u8FlipState;
    VX_ATOMIC<VX_UINT8> u8MirrorState;
    VX_ATOMIC<VX_INT32> bFreeze;
    VX_ATOMIC<VX_INT32> s32ZoomTeleLevel;
    VX_ATOMIC<VX_INT32> s32ZoomWideLevel;
    VX_ATOMIC<VX_INT32> bZooming;
    VX_ATOMIC<VX_UINT8> u8LedState;  // see VX_LED_*; 1 = lit
    VX_SETTING_MIRROR_S stSetting;
    VX_ATOMIC<VX_INT32> bTakePhoto;
    struct timeval stAgeStartTime;  // written once, before the ageing timer runs
    VX_ATOMIC<VX_INT32> bAgeing;    // 0 off, 1 requested, 2 running
    VX_ATOMIC<VX_INT32> s32AgeLastSec;
    VX_ATOMIC<VX_INT32> bAgeRefresh;
    VX_ATOMIC<VX_INT32> s32FwVariant;  // region variant 0..4
    VX_ATOMIC<VX_INT32> s32SeekTime;
    VX_ATOMIC<VX_INT32> s32DValue;
    VX_ATOMIC<VX_INT32> s32TotalTime;
    VX_ATOMIC<VX_INT32> s32NowTime;
    VX_ATOMIC<VX_INT32> s32IdleTime;
    VX_ATOMIC<VX_INT32> s32IrUartFd;
    VX_ATOMIC<VX_INT32> s32IrInputFd;
    VX_ATOMIC<VX_INT32> s32PlayPage;
    VX_ATOMIC<VX_INT32> s32PlayIndex;
    VX_ATOMIC<VX_INT32> bHdmiInStart;
    VX_ATOMIC<VX_INT32> b86101ToHpdState;
    VX_ATOMIC<VX_INT32> bVGAState;
    VX_ATOMIC<VX_INT32> s32InOutSwitch;
    VX_ATOMIC<VX_INT32> s32AudioSwitch;
    VX_ATOMIC<VX_UINT8> u8VinState;
    VX_ATOMIC<VX_INT32> b1080pInput;
    VX_ATOMIC<VX_UINT8> u8MiracastState;  // 0 off, 1 waiting, 2 connecting, 3 connected
    VX_ATOMIC<VX_INT32> bSdUpgrade;
    VX_ATOMIC<VX_INT32> bVoDzoomBusy;
    VX_INT8 as8MacAttr[32];  // written once at start-up
    VX_ATOMIC<VX_INT32> s32SeekStep;
    VX_UINT8 au8MCUAttr[8];  // written once at start-up
    VX_ATOMIC<VX_INT32> s32HwVersion;
    VX_ATOMIC<VX_INT32> bLoading;
    VX_ATOMIC<VX_INT32> bUvcHdmiIn;
    VX_ATOMIC<VX_INT32> bFullMenu;
    VX_ATOMIC<VX_INT32> bDenoiseRestore;
    VX_ATOMIC<VX_INT32> bRecLedBlink;
} VX_SYSTEM_STATE_S;

extern VX_SYSTEM_STATE_S g_stSystemState;

// Sets every field to zero (main's first step).
VX_VOID Vx_SystemState_Clear(VX_VOID);

// Mode word. Each setter changes its own bits in one atomic step.
VX_UINT8 Vx_State_GetStreamState(VX_VOID);
VX_VOID Vx_State_SetStreamState(VX_UINT8 u8State);
VX_UINT8 Vx_State_GetOverlay(VX_VOID);
VX_VOID Vx_State_SetOverlay(VX_UINT8 u8Overlay);
VX_UINT8 Vx_State_GetMode(VX_VOID);
VX_VOID Vx_State_SetMode(VX_UINT8 u8Mode);
VX_VOID Vx_State_ClearModeType(VX_VOID);  // power-off: the whole union
VX_BOOL Vx_State_IsRecording(VX_VOID);    // mode 8 exactly

// Player flags.
VX_UINT8 Vx_State_GetPlayScreen(VX_VOID);
VX_VOID Vx_State_SetPlayScreen(VX_UINT8 u8Screen);
VX_BOOL Vx_State_TestPlayer(VX_UINT8 u8Mask);
VX_VOID Vx_State_SetPlayer(VX_UINT8 u8Mask, VX_BOOL bOn);

// LED flag byte; u8Bit is one of VX_LED_*.
VX_BOOL Vx_State_GetLed(VX_UINT8 u8Bit);
VX_VOID Vx_State_SetLed(VX_UINT8 u8Bit, VX_BOOL bOn);

// Threads that sleep between their looks at the state (the key task's) set
// a hook; Vx_State_Changed calls it after a change they must see at once (a
// key taken, a command carried out, a recording started). Null: none.
VX_VOID Vx_State_SetChangeHook(VX_VOID (*pfnHook)(VX_VOID));
VX_VOID Vx_State_Changed(VX_VOID);

#endif
