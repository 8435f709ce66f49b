/* Media platform: video decoder. Takes the coded video of the demux channel
 * bound to it and hands each picture to the display channel it is bound to
 * when the clock reaches the picture's time. After SetStreamEof(1) and its
 * last picture handed on it sends MPP_EVENT_NOTIFY_EOF once. */
#ifndef MPI_VDEC_H
#define MPI_VDEC_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VDEC_MAX_CHN 16

/* 60 bytes. */
typedef struct {
    int32_t mType; /* PAYLOAD_TYPE_E: PT_H264, PT_H265 */
    int32_t mBufSize;
    int32_t mPriority;
    int32_t mPicWidth;
    int32_t mPicHeight;
    int32_t mMode;
    int32_t mOutputPixelFormat; /* PIXEL_FORMAT_E */
    int32_t mReserved1[5];
    int32_t mInitFlag; /* word 12: 1 */
    int32_t mRotation; /* word 13: 0 */
    int32_t mReserved2;
} VDEC_CHN_ATTR_S;

/* A number taken answers MPP_ERR_CODE(MOD_ID_VDEC, EN_ERR_CHN_EXIST) (0xA0058004). */
ERRORTYPE AW_MPI_VDEC_CreateChn(VDEC_CHN chn, const VDEC_CHN_ATTR_S *pAttr);
ERRORTYPE AW_MPI_VDEC_DestroyChn(VDEC_CHN chn);
ERRORTYPE AW_MPI_VDEC_RegisterCallback(VDEC_CHN chn, const MPPCallbackInfo *pCallback);
ERRORTYPE AW_MPI_VDEC_StartRecvStream(VDEC_CHN chn);
ERRORTYPE AW_MPI_VDEC_StopRecvStream(VDEC_CHN chn);
ERRORTYPE AW_MPI_VDEC_Pause(VDEC_CHN chn);
/* Drops what it holds (after a seek of its demux channel). */
ERRORTYPE AW_MPI_VDEC_Seek(VDEC_CHN chn);
ERRORTYPE AW_MPI_VDEC_SetStreamEof(VDEC_CHN chn, int32_t bEofFlag);

#ifdef __cplusplus
}
#endif

#endif
