/* Media platform: video capture. A capture channel (VIPP) takes the sensor
 * picture at its first size and scales it to the second; virtual channels on
 * it hand out frames that must each be released once. */
#ifndef MPI_VI_H
#define MPI_VI_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t mBufType; /* 9: multi-planar capture (V4L2 numbering) */
    uint32_t mMemType; /* 1: memory-mapped */
    uint32_t mWidth;
    uint32_t mHeight;
    uint32_t mPixelFormat; /* V4L2 four-character code */
    uint32_t mField;       /* 1: progressive */
    uint32_t mColorSpace;
    uint32_t mBufNum;
    uint32_t mPlaneNum;
    uint32_t mFrameRate;
    uint32_t mUseCurrentWin; /* 0: the sensor mode, 1: the scaled output */
    uint32_t mWdrMode;
    uint32_t mDropFrameNum;
} VI_ATTR_S;

uint32_t map_PIXEL_FORMAT_E_to_V4L2_PIX_FMT(PIXEL_FORMAT_E fmt);

ERRORTYPE AW_MPI_VI_CreateVipp(VI_DEV dev);
ERRORTYPE AW_MPI_VI_DestroyVipp(VI_DEV dev);
ERRORTYPE AW_MPI_VI_SetVippAttr(VI_DEV dev, const VI_ATTR_S *pAttr);
ERRORTYPE AW_MPI_VI_GetVippAttr(VI_DEV dev, VI_ATTR_S *pAttr);
ERRORTYPE AW_MPI_VI_EnableVipp(VI_DEV dev);
ERRORTYPE AW_MPI_VI_DisableVipp(VI_DEV dev);
ERRORTYPE AW_MPI_VI_SetVippMirror(VI_DEV dev, int32_t on);
ERRORTYPE AW_MPI_VI_SetVippFlip(VI_DEV dev, int32_t on);
ERRORTYPE AW_MPI_VI_GetVippMirror(VI_DEV dev, int32_t *pOn);
ERRORTYPE AW_MPI_VI_GetVippFlip(VI_DEV dev, int32_t *pOn);

ERRORTYPE AW_MPI_VI_CreateVirChn(VI_DEV dev, VI_CHN chn, void *pAttr);
ERRORTYPE AW_MPI_VI_DestroyVirChn(VI_DEV dev, VI_CHN chn);
ERRORTYPE AW_MPI_VI_EnableVirChn(VI_DEV dev, VI_CHN chn);
ERRORTYPE AW_MPI_VI_DisableVirChn(VI_DEV dev, VI_CHN chn);
/* Waits up to timeout_ms (on the board clock) for the next frame. */
ERRORTYPE AW_MPI_VI_GetFrame(VI_DEV dev, VI_CHN chn, VIDEO_FRAME_INFO_S *pFrame, int32_t timeout_ms);
ERRORTYPE AW_MPI_VI_ReleaseFrame(VI_DEV dev, VI_CHN chn, VIDEO_FRAME_INFO_S *pFrame);

#ifdef __cplusplus
}
#endif

#endif
