// The video configuration record: the context every media function of the
// camera program receives or reads directly (channel numbers, sizes, rates,
// codec, stream/display mode, zoom and rotation, blitter descriptors, the
// semaphores, recording, still-picture and playback working fields).
// One instance, g_stConfig; a second one is not supported.
//
// The fields that threads share (the frame threads, the USB event thread, the
// lens driver task through Vx_SetDzoom, the recorder callbacks and the guard
// thread) are atomics of the field's width; everything else is written by one
// thread at a time. Pass an atomic field to printf with .load() or a cast.
#ifndef VX_SDK_CONFIG_H
#define VX_SDK_CONFIG_H

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>

#include <atomic>

#include "vx_type.h"

// Codes of the media platform (its payload and pixel-format numbers).
#define VX_PT_H264                   96
#define VX_PT_H265                   265
#define VX_PT_JPEG                   26
#define VX_PT_MJPEG                  1002
#define VX_PIXFMT_YUV_SEMIPLANAR_420 32
#define VX_PIXFMT_YUV_SEMIPLANAR_422 31

// s32StreamMode: bit 0 a YUYV USB stream, above 1 the display is part of it.
#define VX_STREAM_MODE_ENC     0
#define VX_STREAM_MODE_YUYV    1
#define VX_STREAM_MODE_YUYV_VO 3
#define VX_STREAM_MODE_ENC_VO  4

#define VX_SEM_VO_FRAME 0  // display thread against a rotation change
#define VX_SEM_UVC_OPEN 2  // USB stream open/close callbacks
#define VX_SEM_COUNT    4

// Stand-ins for media-platform records that have no type here yet. They are
// sized or shaped as the platform's, and only the recording, still-picture and
// wireless-display paths touch them; those paths replace them with the
// platform's own types.
typedef struct {
    VX_INT32 mModId;
    VX_INT32 mDevId;
    VX_INT32 mChnId;
} VX_SDK_CHN_S;  // the platform's channel triple
typedef struct {
    void *next, *prev;
} VX_SDK_LIST_S;              // a list head
typedef void *VX_SDK_HANDLE;  // a platform object (semaphore, attributes)
typedef struct {
    void *pBuffer;
    VX_UINT32 u32Len;
} VX_SDK_THUMB_BUF_S;
#define VX_SDK_MUXGRP_ATTR_SIZE 48
#define VX_SDK_EXIF_SIZE        712

#define VX_FILE_LIST_MAX 40
#define VX_FILE_PATH_LEN 128

typedef struct {
    // Capture, encoder and display numbers.
    VX_INT32 s32CapDev0;
    VX_INT32 s32CapDev1;
    VX_INT32 s32CapDev4;
    VX_INT32 s32RecCapDev;
    VX_INT32 s32UvcWidth;
    VX_INT32 s32UvcHeight;
    VX_INT32 s32VoWidth;
    VX_INT32 s32VoHeight;
    std::atomic<VX_INT32> s32SrcFps;  // read by Vx_SetDzoom on the lens driver task
    VX_INT32 s32PixFmt;
    VX_INT32 s32UvcCodec;
    VX_INT32 s32EncWidth;
    VX_INT32 s32EncHeight;
    VX_INT32 s32BitRate;
    VX_INT32 s32DstFps;
    VX_INT32 s32Gop;
    VX_INT32 s32VoDev;
    VX_INT32 s32HdmiVoDev;
    VX_INT32 s32UiLayer;
    VX_INT32 s32VoChn;
    VX_INT32 s32HdmiVoChn;
    // Thread handles (32 bits on the board; pthread_t so the PC keeps them whole).
    pthread_t u32VencThreadId;
    pthread_t u32ZoomThreadId;
    pthread_t u32VoThreadId;
    pthread_t u32YuvThreadId;
    VX_INT32 s32Vipp2Mj;
    VX_INT32 s32Vipp2H265;
    VX_INT32 s32Vipp2Vo;
    VX_INT32 s32Vipp2Photo;
    VX_INT32 s32Hdmi2Vo;
    VX_INT32 s32Hlay0;
    VX_INT32 s32HdmiHlay0;
    VX_INT32 s32VencChnMj;
    VX_INT32 s32VencChnH265;
    VX_INT32 s32VencChnPhoto;
    VX_INT32 s32IspDev;
    std::atomic<VX_INT32> s32StreamMode;  // VX_STREAM_MODE_*

    // Run-time flags.
    std::atomic<VX_INT32> bUvcStreaming;

    // Recording, wireless-display and still-picture working state.
    VX_SDK_HANDLE stRecordSem;
    VX_SDK_LIST_S stSinkList;
    pthread_mutex_t stSinkLock;
    VX_INT32 s32NextMuxerId;
    VX_INT32 s32MuxerId;
    VX_INT32 s32RecordState;
    VX_INT32 s8MuxGrp;  // stored as a word despite its prefix
    VX_UINT8 stMuxGrpAttr[VX_SDK_MUXGRP_ATTR_SIZE];
    VX_SDK_HANDLE stTimeLapseChnAttr;
    VX_INT32 s32MuxCodec;
    VX_INT32 s32MuxChn;
    VX_SDK_CHN_S stAiChn;
    VX_SDK_CHN_S stAEncChn;
    VX_INT32 s8AIDevId;
    VX_INT32 s8AIChnId;
    VX_SDK_HANDLE stAiAttr;
    VX_INT32 s8AEncChnId;
    VX_SDK_HANDLE stAEncAttr;
    VX_DOUBLE fMbps;
    VX_INT32 s32TimeLapseFd;
    alignas(8) VX_UINT8 mExifInfo[VX_SDK_EXIF_SIZE];
    VX_SDK_THUMB_BUF_S mJpegThumbBuf;

    // Blitter descriptors: below 1 means not open.
    VX_INT32 s32G2dFdUvc;
    VX_INT32 s32G2dFdVo;
    VX_INT32 s32G2dFdPhoto;
    sem_t astSem[VX_SEM_COUNT];
    VX_INT8 as8PhotoFileName[VX_FILE_PATH_LEN];
    VX_INT8 as8StoragePath[64];
    VX_INT8 as8RecRootPath[64];

    // Picture transform and zoom.
    std::atomic<VX_UINT8> s8Rotate;  // 0..3 quarter turns; 4 taken as none
    std::atomic<VX_INT32> s32Dzoom;  // 0..170
    VX_INT32 s32OpticalStep;
    VX_INT32 s32DigitalStep;
    std::atomic<VX_INT32> bVoDzoomUpdate;

    // Playback browser and key input.
    VX_INT32 s32FileCount;
    VX_INT8 as8FileList[VX_FILE_LIST_MAX][VX_FILE_PATH_LEN];
    VX_INT32 bNewFolder;
    VX_INT32 bRepeatPlay;
    FILE *pstListFile;  // the open listing of the file store, or none

    // File store: the root name of the listing, its page and the thumbnail-mode
    // flag (raised by a caller around one naming call).
    VX_INT8 as8RootName[64];
    VX_INT8 as8PageName[20][VX_FILE_PATH_LEN];
    VX_INT32 bLoadThumb;
    VX_INT32 bThumbBusy;
    VX_INT32 s32KeyFd;

    // MP4 recorder: the names the recording, time-lapse, wireless-display and
    // still paths share. s32RecStatus belongs to the caller (1 while recording,
    // 0 after its stop); the recorder sets 5 to ask for a stop from its mux
    // callback, and the guard thread, the USB close and the lens status read it.
    std::atomic<VX_INT32> s32RecStatus;
    VX_INT32 s32RecordCodec;                      // VX_PT_H264 or VX_PT_H265
    VX_INT64 s64MaxFileSeconds;                   // per-file duration limit, 0 none
    VX_INT64 s64MaxFileBytes;                     // per-file size limit, 0 none
    VX_INT8 as8RecordFileName[VX_FILE_PATH_LEN];  // the file being written
    VX_INT32 s32G2dFd;                            // the recorder's blitter, below 1 not open
    pthread_t tRecordThread;                      // the feed thread, 0 none

    // Wireless-display stream: its blitter descriptor (below 1: not open).
    VX_INT32 s32G2dFdMira;
} VX_SDK_CONTEXT_S;

extern VX_SDK_CONTEXT_S g_stConfig;

// main's first steps for the record: clear it, then store the video defaults
// (channel numbers, 1920x1080 stream and display, 3840x2160 encode size,
// 30 frames per second, MJPEG, stream mode 4, recording codec H.264).
VX_VOID Vx_SdkConfig_Clear(VX_SDK_CONTEXT_S *pstContext);
VX_VOID Vx_SdkConfig_SetDefaults(VX_SDK_CONTEXT_S *pstContext);

#endif
