/* Media platform: audio decoder. Takes the coded audio of the demux channel
 * bound to it and hands the sound to the audio output channel it is bound to
 * when the clock reaches its time. After SetStreamEof(1) and its last sound
 * handed on it sends MPP_EVENT_NOTIFY_EOF once. */
#ifndef MPI_ADEC_H
#define MPI_ADEC_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ADEC_MAX_CHN 32

/* 24 bytes. */
typedef struct {
    int32_t mType; /* PAYLOAD_TYPE_E: PT_AAC, PT_MP3 */
    int32_t mSampleRate;
    int32_t mChannels;
    int32_t mMode;
    int32_t mBitsPerSample;
    int32_t mReserved;
} ADEC_CHN_ATTR_S;

/* A number taken answers MPP_ERR_CODE(MOD_ID_ADEC, EN_ERR_CHN_EXIST) (0xA0188004). */
ERRORTYPE AW_MPI_ADEC_CreateChn(ADEC_CHN chn, const ADEC_CHN_ATTR_S *pAttr);
ERRORTYPE AW_MPI_ADEC_DestroyChn(ADEC_CHN chn);
ERRORTYPE AW_MPI_ADEC_RegisterCallback(ADEC_CHN chn, const MPPCallbackInfo *pCallback);
ERRORTYPE AW_MPI_ADEC_StartRecvStream(ADEC_CHN chn);
ERRORTYPE AW_MPI_ADEC_StopRecvStream(ADEC_CHN chn);
ERRORTYPE AW_MPI_ADEC_Pause(ADEC_CHN chn);
ERRORTYPE AW_MPI_ADEC_Seek(ADEC_CHN chn);
ERRORTYPE AW_MPI_ADEC_SetStreamEof(ADEC_CHN chn, int32_t bEofFlag);

#ifdef __cplusplus
}
#endif

#endif
