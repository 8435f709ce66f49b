/* Media platform: types shared by every module (system, capture, ISP,
 * encoders, display, audio, muxer). */
#ifndef MPI_COMMON_H
#define MPI_COMMON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ERRORTYPE;
#ifndef SUCCESS
#define SUCCESS 0
#endif

typedef int32_t VI_DEV; /* capture channel (the VIPP) */
typedef int32_t VI_CHN; /* virtual channel on a capture channel */
typedef int32_t VENC_CHN;
typedef int32_t ISP_DEV;
typedef int32_t AUDIO_DEV;
typedef int32_t AI_CHN;
typedef int32_t AENC_CHN;
typedef int32_t MUX_GRP;
typedef int32_t MUX_CHN;

typedef enum {
    MOD_ID_VENC = 8,
    MOD_ID_VOU = 15,
    MOD_ID_VIU = 16,
    MOD_ID_AI = 21,
    MOD_ID_AENC = 23,
    MOD_ID_ISP = 30,
    MOD_ID_SYS = 31,
    MOD_ID_MUX = 102,
} MOD_ID_E;

typedef struct {
    MOD_ID_E mModId;
    int32_t mDevId;
    int32_t mChnId;
} MPP_CHN_S;

typedef struct {
    uint32_t Width;
    uint32_t Height;
} SIZE_S;

typedef struct {
    int32_t X;
    int32_t Y;
} POINT_S;

/* Error codes: 0xA0 | module | level error | code, e.g. 0xA00F8048. */
#define MPP_ERR_CODE(mod, code) ((ERRORTYPE)(0xA0000000u | ((uint32_t)(mod) << 16) | 0x8000u | (uint32_t)(code)))
enum {
    EN_ERR_INVALID_DEVID = 0x01,
    EN_ERR_INVALID_CHNID = 0x02,
    EN_ERR_ILLEGAL_PARAM = 0x03,
    EN_ERR_CHN_EXIST = 0x04, /* the number is taken (encoders, audio, muxer) */
    EN_ERR_UNEXIST = 0x05,
    EN_ERR_NULL_PTR = 0x06,
    EN_ERR_NOT_CONFIG = 0x07,
    EN_ERR_NOT_SUPPORT = 0x08,
    EN_ERR_NOT_PERM = 0x09,
    EN_ERR_NOMEM = 0x0C,
    EN_ERR_BUF_EMPTY = 0x0E,
    EN_ERR_BUF_FULL = 0x0F,
    EN_ERR_SYS_NOTREADY = 0x10,
    EN_ERR_BUSY = 0x12,
    EN_ERR_TIMEOUT = 0x27,
    EN_ERR_EXIST = 0x48,
};

/* Pixel formats (the platform's codes). */
typedef enum {
    PIXEL_FORMAT_RGB_1555 = 8,            /* 16 bits: alpha bit 15, then 5 bits each of R, G, B */
    PIXEL_FORMAT_YUV_SEMIPLANAR_422 = 31, /* NV61: full-height interleaved chroma, V before U */
    PIXEL_FORMAT_YUV_SEMIPLANAR_420 = 32, /* NV12 */
} PIXEL_FORMAT_E;

/* Payload (codec) codes. */
typedef enum {
    PT_JPEG = 26,
    PT_AAC = 37,
    PT_H264 = 96,
    PT_H265 = 265,
    PT_MJPEG = 1002,
} PAYLOAD_TYPE_E;

/* A picture in platform memory: plane addresses as the hardware sees them
 * (32-bit physical) and as the process sees them, and the valid area as
 * offsets from the top left. */
typedef struct {
    uint32_t mWidth;
    uint32_t mHeight;
    int32_t mField;
    PIXEL_FORMAT_E mPixelFormat;
    uint32_t mPhyAddr[3];
    void *mpVirAddr[3]; /* rows are mWidth bytes apart; chroma follows luma */
    int16_t mOffsetTop;
    int16_t mOffsetBottom;
    int16_t mOffsetLeft;
    int16_t mOffsetRight;
    uint64_t mpts;      /* microseconds on the board clock */
    uint32_t mFrameCnt; /* capture sequence number */
} VIDEO_FRAME_S;

typedef struct {
    VIDEO_FRAME_S VFrame;
    uint32_t mId; /* buffer id, handed back on release */
} VIDEO_FRAME_INFO_S;

/* Events that the platform reports to a registered callback. */
typedef enum {
    MPP_EVENT_NONE = 0,
    MPP_EVENT_RELEASE_VIDEO_BUFFER = 1, /* data: the VIDEO_FRAME_INFO_S given back */
    MPP_EVENT_VENC_TIMEOUT = 2,
    MPP_EVENT_VENC_BUFFER_FULL = 3,
    MPP_EVENT_BSFRAME_AVAILABLE = 7, /* mux: a chunk of a callback sink; data: MUX_BS_DATA_S */
    MPP_EVENT_ERROR_ENCBUFFER_OVERFLOW = 8,
    MPP_EVENT_NEED_NEXT_FD = 9, /* mux: a file reached its limit; data: MUX_FILE_EVENT_S */
    MPP_EVENT_RECORD_DONE = 10, /* mux: a file is complete; data: MUX_FILE_EVENT_S */
    MPP_EVENT_SET_VIDEO_SIZE = 257,
    MPP_EVENT_RENDERING_START = 258,
} MPP_EVENT_TYPE;

typedef ERRORTYPE (*MPPCallbackFuncType)(void *cookie, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, void *pEventData);
typedef struct {
    void *cookie;
    MPPCallbackFuncType callback;
} MPPCallbackInfo;

#ifdef __cplusplus
}
#endif

#endif
