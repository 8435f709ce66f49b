/* Media platform: audio encoders (AAC). PCM comes from a bound audio input
 * channel while the channel receives; each 1024-sample frame becomes one AAC
 * frame, handed to what the channel is bound to (a mux group). */
#ifndef MPI_AENC_H
#define MPI_AENC_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    PAYLOAD_TYPE_E Type;    /* PT_AAC */
    uint32_t sampleRate;    /* 48000 */
    uint32_t channels;      /* 1 or 2 */
    uint32_t bitRate;       /* bits per second; 0 for 128000 */
    uint32_t bitsPerSample; /* 16 */
    uint32_t attachAACHeader;
    uint32_t mInBufSize;
    uint32_t mOutBufCnt;
} AENC_ATTR_S;

typedef struct {
    AENC_ATTR_S AeAttr;
} AENC_CHN_ATTR_S;

/* A channel number taken answers MPP_ERR_CODE(MOD_ID_AENC, EN_ERR_CHN_EXIST)
 * (0xA0178004). */
#define AENC_MAX_CHN           32
#define AENC_AAC_FRAME_SAMPLES 1024

ERRORTYPE AW_MPI_AENC_CreateChn(AENC_CHN chn, const AENC_CHN_ATTR_S *pAttr);
ERRORTYPE AW_MPI_AENC_DestroyChn(AENC_CHN chn);
ERRORTYPE AW_MPI_AENC_ResetChn(AENC_CHN chn);
ERRORTYPE AW_MPI_AENC_StartRecvPcm(AENC_CHN chn);
ERRORTYPE AW_MPI_AENC_StopRecvPcm(AENC_CHN chn);

#ifdef __cplusplus
}
#endif

#endif
