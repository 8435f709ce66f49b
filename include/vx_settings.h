/* The settings record: every user setting of the camera, persisted as the JSON
 * settings file. Shared by camapp (reader, writer, first start) and guiapp
 * (its own reader fills element 1 only and leaves some fields alone).
 *
 * Each block is held twice: element 0 the factory defaults, element 1 the
 * current settings the programs read and change. The layout is the board's
 * (32-bit ARM, natural alignment), checked below. */
#ifndef VX_SETTINGS_H
#define VX_SETTINGS_H

#include "vx_type.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VX_SETTINGS_FILE         "/mnt/app_data/system.ini"
#define VX_DEFAULT_SETTINGS_FILE "/mnt/app_data/default_system.ini"

/* Index of the two copies of each block. */
#define VX_DATA_FACTORY 0
#define VX_DATA_CURRENT 1

#define VX_DATA_TEXT_LEN 32

/* Menu and system settings. */
typedef struct {
    VX_INT8 as8Version[VX_DATA_TEXT_LEN]; /* model string of the region variant */
    VX_INT8 as8Nation[VX_DATA_TEXT_LEN];  /* region name of the region variant */
    VX_INT8 as8MirDev[VX_DATA_TEXT_LEN];  /* last wireless-display peer, at most 31 characters */
    VX_INT8 s8Resolution;                 /* 0 automatic, 1 HD, 2 UHD, 3 FHD */
    VX_INT8 s8ViewingAngle;               /* 0 16:9, 1 4:3 */
    VX_INT8 s8VideoRecQuality;            /* 0..4 */
    VX_INT8 s8PhotoQuality;               /* 0..1 */
    VX_INT8 s8Language;                   /* 0 Japanese, 1 English, 2 German, 3 French, 4 Chinese */
    VX_BOOL bAFMode;                      /* 0 one-push, 1 zoom trigger */
    VX_BOOL bMFMode;
    VX_BOOL bVideoMode;  /* 0 normal video, 1 time-lapse series */
    VX_INT8 s8TimePluse; /* time-lapse interval level 0..5 */
    VX_INT8 s8PowerOff;  /* automatic power-off level 0..4 */
    VX_BOOL bDigitalZoom;
    VX_INT8 s8Volume; /* microphone gain level 0..10 */
    VX_BOOL bAutoMiracast;
    VX_INT8 s8RotateAngle;   /* rotate key step: 0 90 degrees, 1 180 degrees */
    VX_INT8 s8CurrentRotate; /* current rotation in quarter turns 0..3 */
    VX_BOOL bAutoStart;
    VX_BOOL bMenuMode;
    VX_INT8 bMirror;  /* not saved, not used */
    VX_INT8 sUsbMode; /* 0 camera, 1 camera and HDMI input, 2 HDMI input */
    VX_BOOL bRecAudioOut;
    VX_BOOL bRecFreeze; /* kept equal to bDigitalZoom */
    VX_BOOL bDoubleAF;
} VX_OSD_DATA_S;

/* Picture and lens settings. */
typedef struct {
    VX_INT8 s8PictureMode;  /* 0..3, 2 is the DLP mode */
    VX_INT32 s32Brightness; /* 0..12 */
    VX_INT8 s8Dzoom;        /* kept in the file only */
    VX_INT8 s8Frequency;    /* 1 50 Hz, 2 60 Hz */
    VX_BOOL bNDFilter;
    VX_INT8 s8Contrast;   /* 0..20 */
    VX_INT32 s32Hue;      /* -180..180 */
    VX_INT8 s8Saturation; /* 0..41 */
    VX_INT8 s8Sharpness;  /* 1..15 */
    VX_INT8 s8Gamma;      /* kept in the file only */
    VX_INT8 bAutoBalance;
    VX_INT16 s16Balance; /* white-balance temperature of the host's control */
    VX_BOOL bBackLight;
    VX_INT8 s8DeNoise;   /* 0..5 */
    VX_INT8 s8AutoFocus; /* kept in the file only */
    VX_INT16 s16Focus;   /* kept in the file only */
    VX_INT8 s8Roll;      /* flip (high nibble) and mirror (low nibble), 0x11 normal */
    VX_INT8 s8Priority;
    VX_INT8 s8WBMode; /* 0..4 */
} VX_UVC_DATA_S;

/* Audio, playback and mode flags. */
typedef struct {
    VX_INT32 s32PowerOnTimes;
    VX_BOOL bMicSwitch;   /* 1: the USB audio bridge is off */
    VX_BOOL bAudioSwitch; /* playback audio: 0 HDMI, 1 speaker */
    VX_BOOL bInOutSwitch; /* microphone: 0 inside, 1 outside input */
    VX_INT8 bModeR1;
    VX_BOOL bConstantLoop; /* repeat playback */
} VX_SYS_DATA_S;

typedef struct {
    VX_OSD_DATA_S stOsdData[2];
    VX_UVC_DATA_S stUvcData[2];
    VX_SYS_DATA_S stSysData[2];
} VX_SYSTEM_DATA_S;

/* The one settings record of a program (each program defines its own). */
extern VX_SYSTEM_DATA_S g_stSystemData;

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(VX_OSD_DATA_S) == 160, "settings block layout");
static_assert(sizeof(VX_UVC_DATA_S) == 44, "settings block layout");
static_assert(sizeof(VX_SYS_DATA_S) == 24, "settings block layout");
static_assert(sizeof(VX_SYSTEM_DATA_S) == 456, "settings record layout");
#else
_Static_assert(sizeof(VX_SYSTEM_DATA_S) == 456, "settings record layout");
#endif

#endif /* VX_SETTINGS_H */
