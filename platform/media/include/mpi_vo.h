/* Media platform: video output. Display devices carry video layers (16 in
 * all; layer n belongs to device n / 4), stacked by priority on the monitor;
 * a layer shows the frames of its display channels at its display rectangle,
 * cropped to the channel's display region. An outside layer is one that
 * another program draws (the front-end's graphics). */
#ifndef MPI_VO_H
#define MPI_VO_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t VO_DEV;
typedef int32_t VO_LAYER;
typedef int32_t VO_CHN;

#define VO_MAX_DEV_NUM   4
#define VO_MAX_LAYER_NUM 16
#define VO_MAX_CHN_NUM   32

typedef struct {
    int32_t X;
    int32_t Y;
    uint32_t Width;
    uint32_t Height;
} RECT_S;

typedef struct {
    RECT_S stDispRect;  /* where the layer lies on the display */
    SIZE_S stImageSize; /* size of the layer's picture */
    PIXEL_FORMAT_E enPixFormat;
    uint32_t u32DispFrmRt;
} VO_VIDEO_LAYER_ATTR_S;

typedef struct {
    int32_t mAlphaMode;  /* 1: one alpha for the whole layer */
    int32_t mAlphaValue; /* 0..255 */
} VO_VIDEO_LAYER_ALPHA_S;

ERRORTYPE AW_MPI_VO_Enable(VO_DEV dev);
ERRORTYPE AW_MPI_VO_Disable(VO_DEV dev);
ERRORTYPE AW_MPI_VO_AddOutsideVideoLayer(VO_LAYER layer);
ERRORTYPE AW_MPI_VO_RemoveOutsideVideoLayer(VO_LAYER layer);
ERRORTYPE AW_MPI_VO_EnableVideoLayer(VO_LAYER layer);
ERRORTYPE AW_MPI_VO_DisableVideoLayer(VO_LAYER layer);
ERRORTYPE AW_MPI_VO_GetVideoLayerAttr(VO_LAYER layer, VO_VIDEO_LAYER_ATTR_S *pAttr);
ERRORTYPE AW_MPI_VO_SetVideoLayerAttr(VO_LAYER layer, const VO_VIDEO_LAYER_ATTR_S *pAttr);
ERRORTYPE AW_MPI_VO_SetVideoLayerAlpha(VO_LAYER layer, const VO_VIDEO_LAYER_ALPHA_S *pAlpha);
/* Higher priorities lie above lower ones. */
ERRORTYPE AW_MPI_VO_SetVideoLayerPriority(VO_LAYER layer, uint32_t priority);

/* A channel that exists already gives MPP_ERR_CODE(MOD_ID_VOU, EN_ERR_EXIST)
 * (0xA00F8048). */
ERRORTYPE AW_MPI_VO_CreateChn(VO_LAYER layer, VO_CHN chn);
ERRORTYPE AW_MPI_VO_DestroyChn(VO_LAYER layer, VO_CHN chn);
/* MPP_EVENT_RELEASE_VIDEO_BUFFER hands back each frame the display is done
 * with (the shown frame stays held until the next replaces it or the channel
 * stops); MPP_EVENT_RENDERING_START comes with the first frame shown. */
ERRORTYPE AW_MPI_VO_RegisterCallback(VO_LAYER layer, VO_CHN chn, const MPPCallbackInfo *pCallback);
ERRORTYPE AW_MPI_VO_SetChnDispBufNum(VO_LAYER layer, VO_CHN chn, uint32_t num);
ERRORTYPE AW_MPI_VO_StartChn(VO_LAYER layer, VO_CHN chn);
ERRORTYPE AW_MPI_VO_StopChn(VO_LAYER layer, VO_CHN chn);
/* A paused channel keeps showing its last frame and refuses new ones. */
ERRORTYPE AW_MPI_VO_PauseChn(VO_LAYER layer, VO_CHN chn);
ERRORTYPE AW_MPI_VO_ResumeChn(VO_LAYER layer, VO_CHN chn);
ERRORTYPE AW_MPI_VO_SendFrame(VO_LAYER layer, VO_CHN chn, VIDEO_FRAME_INFO_S *pFrame, int32_t timeout_ms);
/* The part of each frame that is shown, in frame pixels; {0, 0, 0, 0} for the
 * whole frame. */
ERRORTYPE AW_MPI_VO_GetFrameDisplayRegion(VO_LAYER layer, VO_CHN chn, RECT_S *pRect);
ERRORTYPE AW_MPI_VO_SetFrameDisplayRegion(VO_LAYER layer, VO_CHN chn, const RECT_S *pRect);

#ifdef __cplusplus
}
#endif

#endif
