/* Media platform: video encoders (H.264, H.265, MJPEG, JPEG). Frames go in
 * with SendFrame and come back through the channel's callback
 * (MPP_EVENT_RELEASE_VIDEO_BUFFER) once encoded; the bit stream comes out with
 * GetStream in one or two segments of the channel's ring buffer and goes back
 * with ReleaseStream. */
#ifndef MPI_VENC_H
#define MPI_VENC_H

#include <stddef.h>

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t mMaxPicWidth;
    uint32_t mMaxPicHeight;
    uint32_t mBufSize; /* bytes of the stream ring */
    uint32_t mProfile;
    uint32_t mbByFrame;
    uint32_t mPicWidth;
    uint32_t mPicHeight;
    uint32_t mCodecWords[7]; /* codec-specific words (level and the like) */
} VENC_ATTR_CODEC_S;

typedef struct {
    PAYLOAD_TYPE_E Type;
    VENC_ATTR_CODEC_S Codec;
    uint32_t MaxKeyInterval;
    uint32_t SrcPicWidth;
    uint32_t SrcPicHeight;
    uint32_t Field;
    PIXEL_FORMAT_E PixelFormat;
    uint32_t Rotate; /* 1: the picture is turned by a quarter */
} VENC_ATTR_S;

typedef enum {
    VENC_RC_MODE_H264CBR = 1,
    VENC_RC_MODE_MJPEGCBR = 6,
    VENC_RC_MODE_H265VBR = 14,
} VENC_RC_MODE_E;

typedef struct {
    VENC_RC_MODE_E mRcMode;
    uint32_t mGop;
    uint32_t mStatTime;
    uint32_t mSrcFrmRate;
    uint32_t mDstFrmRate;
    uint32_t mBitRate; /* bits per second */
    uint32_t mMinQp;
    uint32_t mMaxQp;
    uint32_t mFluctuateLevel;
} VENC_RC_ATTR_S;

typedef struct {
    uint32_t enGopMode;
    uint32_t mGopSize;
    uint32_t mWords[4];
} VENC_GOP_ATTR_S;

typedef struct {
    VENC_ATTR_S VeAttr;
    VENC_RC_ATTR_S RcAttr;
    VENC_GOP_ATTR_S GopAttr;
} VENC_CHN_ATTR_S;

typedef struct {
    int32_t SrcFrmRate;
    int32_t DstFrmRate;
} VENC_FRAME_RATE_S;

/* One coded picture: mLen0 bytes at mpAddr0, then (when the ring wrapped)
 * mLen1 bytes at mpAddr1. */
typedef struct {
    uint8_t *mpAddr0;
    uint8_t *mpAddr1;
    uint32_t mLen0;
    uint32_t mLen1;
    uint64_t mPTS;
    int32_t mbFrameEnd;
    int32_t mbKeyFrame; /* IDR (H.264/H.265); every JPEG */
} VENC_PACK_S;

typedef struct {
    VENC_PACK_S *mpPack; /* the caller's array ... */
    uint32_t mPackCount; /* ... of this many; set to the packs filled */
    uint32_t mSeq;
} VENC_STREAM_S;

/* Parameter sets (Annex B, with start codes), valid while the channel lives. */
typedef struct {
    uint8_t *pBuffer;
    uint32_t nLength;
} VencHeaderData;

/* The JPEG encoder's EXIF record (712 bytes). A thumbnail of ThumbWidth x
 * ThumbHeight at quality mThumbQuality goes into the EXIF block's IFD1 when
 * both sizes are above 0. Orientation is in degrees (0, 90, 180, 270).
 * Rationals are packed as numerator (low half) and denominator (high half). */
typedef struct {
    char CameraMake[64];
    char CameraModel[64];
    char DateTime[24]; /* "YYYY:MM:DD HH:MM:SS" */
    uint32_t ThumbWidth;
    uint32_t ThumbHeight;
    uint32_t Orientation;
    uint32_t mReserved0;
    uint32_t FNumber;
    uint16_t ExposureProgram;
    uint16_t MeteringMode;
    uint32_t FocalLength;
    uint16_t WhiteBalance;
    uint8_t mReserved1[266];
    uint16_t mDescriptionKind;
    char ImageDescription[128];
    uint8_t mReserved2[130];
    uint32_t mThumbQuality; /* 1..100; 0 for 60 */
} VENC_EXIFINFO_S;

/* Where the thumbnail JPEG of the last stream lies (inside that stream's
 * segments), and its length. */
typedef struct {
    uint8_t *ThumbAddrVir;
    uint32_t ThumbLen;
} VENC_JPEG_THUMB_BUFFER_S;

#ifdef __cplusplus
static_assert(sizeof(VENC_EXIFINFO_S) == 712, "EXIF record");
static_assert(offsetof(VENC_EXIFINFO_S, ThumbWidth) == 152 && offsetof(VENC_EXIFINFO_S, Orientation) == 160 &&
                  offsetof(VENC_EXIFINFO_S, FNumber) == 168 && offsetof(VENC_EXIFINFO_S, MeteringMode) == 174 &&
                  offsetof(VENC_EXIFINFO_S, FocalLength) == 176 && offsetof(VENC_EXIFINFO_S, WhiteBalance) == 180 &&
                  offsetof(VENC_EXIFINFO_S, mDescriptionKind) == 448 &&
                  offsetof(VENC_EXIFINFO_S, ImageDescription) == 450 && offsetof(VENC_EXIFINFO_S, mThumbQuality) == 708,
              "EXIF record layout");
#endif

/* A channel number taken answers MPP_ERR_CODE(MOD_ID_VENC, EN_ERR_CHN_EXIST)
 * (0xA0088004). */
ERRORTYPE AW_MPI_VENC_CreateChn(VENC_CHN chn, const VENC_CHN_ATTR_S *pAttr);
ERRORTYPE AW_MPI_VENC_DestroyChn(VENC_CHN chn);
ERRORTYPE AW_MPI_VENC_ResetChn(VENC_CHN chn);
ERRORTYPE AW_MPI_VENC_GetChnAttr(VENC_CHN chn, VENC_CHN_ATTR_S *pAttr);
ERRORTYPE AW_MPI_VENC_SetFrameRate(VENC_CHN chn, const VENC_FRAME_RATE_S *pRate);
ERRORTYPE AW_MPI_VENC_RegisterCallback(VENC_CHN chn, const MPPCallbackInfo *pCallback);
ERRORTYPE AW_MPI_VENC_StartRecvPic(VENC_CHN chn);
ERRORTYPE AW_MPI_VENC_StopRecvPic(VENC_CHN chn);
ERRORTYPE AW_MPI_VENC_SendFrame(VENC_CHN chn, VIDEO_FRAME_INFO_S *pFrame, int32_t timeout_ms);
ERRORTYPE AW_MPI_VENC_GetStream(VENC_CHN chn, VENC_STREAM_S *pStream, int32_t timeout_ms);
ERRORTYPE AW_MPI_VENC_ReleaseStream(VENC_CHN chn, VENC_STREAM_S *pStream);
ERRORTYPE AW_MPI_VENC_RequestIDR(VENC_CHN chn, int32_t bInstant);
ERRORTYPE AW_MPI_VENC_SetJpegQuality(VENC_CHN chn, int32_t quality); /* 1..100 */
/* Time-lapse: one picture per interval of board time (microseconds, 64 bit;
 * 0: off), stamped at the channel's destination frame rate. */
ERRORTYPE AW_MPI_VENC_SetTimeLapse(VENC_CHN chn, int64_t timeLapseUs);
ERRORTYPE AW_MPI_VENC_GetTimeLapse(VENC_CHN chn, int64_t *pTimeLapseUs);
ERRORTYPE AW_MPI_VENC_GetH264SpsPpsInfo(VENC_CHN chn, VencHeaderData *pInfo);
ERRORTYPE AW_MPI_VENC_GetJpegExifInfo(VENC_CHN chn, VENC_EXIFINFO_S *pInfo);
ERRORTYPE AW_MPI_VENC_SetJpegExifInfo(VENC_CHN chn, const VENC_EXIFINFO_S *pInfo);
/* The thumbnail of the stream last handed out (none: address 0, length 0). */
ERRORTYPE AW_MPI_VENC_GetJpegThumbBuffer(VENC_CHN chn, VENC_JPEG_THUMB_BUFFER_S *pBuf);

#ifdef __cplusplus
}
#endif

#endif
