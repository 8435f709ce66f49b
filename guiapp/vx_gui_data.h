// The front-end's copy of the settings: its own smaller record, read once
// from the settings file at start; later changes come in the settings
// snapshot over the pipe.
#ifndef VX_GUI_DATA_H
#define VX_GUI_DATA_H

#include "vx_type.h"

#define VX_GUI_SETTINGS_FILE         "/mnt/app_data/system.ini"
#define VX_GUI_DEFAULT_SETTINGS_FILE "/mnt/app_data/default_system.ini"
#define VX_GUI_DATA_FILE_MAX         (2 * 1024 * 1024)  // the read buffer; a file is read up to one byte less

typedef struct {
    VX_INT8 as8Version[32];
    VX_INT8 as8MirDev[32];
    VX_UINT8 s8Resolution;
    VX_UINT8 s8ViewingAngle;
    VX_UINT8 s8VideoRecQuality;
    VX_UINT8 s8PhotoQuality;
    VX_UINT8 s8Language;
    VX_BOOL bAFMode;
    VX_BOOL bMFMode;
    VX_BOOL bVideoMode;
    VX_UINT8 s8TimePluse;
    VX_UINT8 s8PowerOff;
    VX_BOOL bDigitalZoom;
    VX_UINT8 s8Volume;
    VX_BOOL bAutoMiracast;
    VX_UINT8 s8RotateAngle;
    VX_BOOL bAutoStart;
    VX_BOOL bMenuMode;
    VX_UINT8 bMirror;
    VX_UINT8 sUsbMode;
} VX_OSD_DATA_S;

typedef struct {
    VX_UINT8 s8PictureMode;
    VX_INT32 s32Brightness;
    VX_UINT8 s8Dzoom;
    VX_UINT8 s8Frequency;
    VX_BOOL bNDFilter;
    VX_UINT8 s8Contrast;
    VX_INT32 s32Hue;
    VX_UINT8 s8Saturation;
    VX_UINT8 s8Sharpness;
    VX_UINT8 s8Gamma;
    VX_UINT8 bAutoBalance;
    VX_INT16 s16Balance;
    VX_BOOL bBackLight;
    VX_UINT8 s8DeNoise;
    VX_UINT8 s8AutoFocus;
    VX_INT16 s16Focus;
    VX_UINT8 s8Roll;
    VX_UINT8 s8Priority;
    VX_UINT8 s8WBMode;
} VX_UVC_DATA_S;

typedef struct {
    VX_INT32 s32PowerOnTimes;
    VX_BOOL bMicSwitch;
    VX_BOOL bAudioSwitch;
    VX_BOOL bInOutSwitch;
    VX_UINT8 bModeR1;
    VX_BOOL bConstantLoop;
} VX_SYS_DATA_S;

// Element 0: factory defaults; element 1: current settings.
typedef struct {
    VX_OSD_DATA_S stOsdData[2];
    VX_UVC_DATA_S stUvcData[2];
    VX_SYS_DATA_S stSysData[2];
} VX_SYSTEM_DATA_S;

extern VX_SYSTEM_DATA_S g_stSystemData;

// s8LoadDefault 0: the current settings file (the defaults file when it
// cannot be opened) into element 1; otherwise the defaults file into element
// 0. A missing key takes its default; a file that cannot be read, is empty or
// is not a JSON object gives every field its default. Always 0.
VX_INT32 Vx_Data_LoadDataFile(VX_SYSTEM_DATA_S *pstData, VX_INT8 s8LoadDefault);
VX_INT32 Vx_Data_LanguageFollowFW(VX_VOID);

#endif
