/* Media platform: overlay regions. A region holds a bitmap of its own size;
 * attached to a capture channel or an encoder channel it is blended into the
 * frames of that channel at its position (pixels whose alpha bit is clear
 * leave the frame as it is). */
#ifndef MPI_REGION_H
#define MPI_REGION_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t RGN_HANDLE;

typedef enum {
    OVERLAY_RGN = 0,
    COVER_RGN = 1,
} RGN_TYPE_E;

typedef struct {
    PIXEL_FORMAT_E mPixelFmt;
    SIZE_S mSize;
    uint32_t mBgColor;
} OVERLAY_ATTR_S;

typedef struct {
    RGN_TYPE_E enType;
    union {
        OVERLAY_ATTR_S stOverlay;
    } unAttr;
} RGN_ATTR_S;

typedef enum {
    LESSTHAN_LUM_THRESH = 0,
    MORETHAN_LUM_THRESH = 1,
} INVERT_COLOR_MODE_E;

typedef struct {
    SIZE_S stInvColArea;
    uint32_t mLumThresh;
    INVERT_COLOR_MODE_E enChgMod;
    int32_t bInvColEn;
} OVERLAY_INVERT_COLOR_S;

typedef struct {
    POINT_S stPoint;
    uint32_t mFgAlpha;
    uint32_t mBgAlpha;
    uint32_t mLayer;
    OVERLAY_INVERT_COLOR_S stInvertColor;
} OVERLAY_CHN_ATTR_S;

typedef struct {
    int32_t bShow;
    RGN_TYPE_E enType;
    union {
        OVERLAY_CHN_ATTR_S stOverlayChn;
    } unChnAttr;
} RGN_CHN_ATTR_S;

typedef struct {
    PIXEL_FORMAT_E mPixelFormat;
    uint32_t mWidth;
    uint32_t mHeight;
    void *mpData;
} BITMAP_S;

ERRORTYPE AW_MPI_RGN_Create(RGN_HANDLE Handle, const RGN_ATTR_S *pstRegion);
ERRORTYPE AW_MPI_RGN_Destroy(RGN_HANDLE Handle);
ERRORTYPE AW_MPI_RGN_AttachToChn(RGN_HANDLE Handle, const MPP_CHN_S *pstChn, const RGN_CHN_ATTR_S *pstChnAttr);
ERRORTYPE AW_MPI_RGN_DetachFromChn(RGN_HANDLE Handle, const MPP_CHN_S *pstChn);
/* Copies the bitmap (at most the region's size) into the region. */
ERRORTYPE AW_MPI_RGN_SetBitMap(RGN_HANDLE Handle, const BITMAP_S *pBitmap);
/* Bytes of the bitmap's pixel data for its format and size; 0 for a format
 * regions do not take. */
uint32_t BITMAP_S_GetdataSize(const BITMAP_S *pBitmap);

#ifdef __cplusplus
}
#endif

#endif
