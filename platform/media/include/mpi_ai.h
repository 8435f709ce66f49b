/* Media platform: audio input. A device takes the board's microphone (the
 * audio codec's capture) once enabled; its channels, once enabled, hand the
 * sound on to what they are bound to (an audio encoder), a frame of
 * u32PtNumPerFrm samples at a time, on the board clock. */
#ifndef MPI_AI_H
#define MPI_AI_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    AUDIO_BIT_WIDTH_8 = 0,
    AUDIO_BIT_WIDTH_16 = 1,
    AUDIO_BIT_WIDTH_24 = 2,
} AUDIO_BIT_WIDTH_E;

typedef struct {
    uint32_t enSamplerate;   /* samples per second: 48000 */
    uint32_t enBitwidth;     /* AUDIO_BIT_WIDTH_E: 16 bit only */
    uint32_t enWorkmode;     /* 0: master */
    uint32_t enSoundmode;    /* 0: mono, 1: stereo */
    uint32_t u32EXFlag;      /* 0 */
    uint32_t u32FrmNum;      /* frames the device keeps: 0 for the default */
    uint32_t u32PtNumPerFrm; /* samples per frame: 0 for 1024 */
    uint32_t u32ChnCnt;      /* channels: 1 or 2 */
    uint32_t u32ClkSel;
    int32_t mPcmCardId; /* 0: the audio codec */
} AIO_ATTR_S;

/* A channel number taken answers MPP_ERR_CODE(MOD_ID_AI, EN_ERR_CHN_EXIST)
 * (0xA0158004); a channel on a device that is not enabled (or whose
 * microphone could not be opened) answers MPP_ERR_CODE(MOD_ID_AI,
 * EN_ERR_UNEXIST) (0xA0158005). */
#define AI_MAX_CHN 16

ERRORTYPE AW_MPI_AI_SetPubAttr(AUDIO_DEV dev, const AIO_ATTR_S *pAttr);
ERRORTYPE AW_MPI_AI_GetPubAttr(AUDIO_DEV dev, AIO_ATTR_S *pAttr);
ERRORTYPE AW_MPI_AI_Enable(AUDIO_DEV dev);
/* Waits for the frame being captured to end (board time). */
ERRORTYPE AW_MPI_AI_Disable(AUDIO_DEV dev);
ERRORTYPE AW_MPI_AI_CreateChn(AUDIO_DEV dev, AI_CHN chn);
ERRORTYPE AW_MPI_AI_DestroyChn(AUDIO_DEV dev, AI_CHN chn);
ERRORTYPE AW_MPI_AI_EnableChn(AUDIO_DEV dev, AI_CHN chn);
ERRORTYPE AW_MPI_AI_DisableChn(AUDIO_DEV dev, AI_CHN chn);
ERRORTYPE AW_MPI_AI_ResetChn(AUDIO_DEV dev, AI_CHN chn);

#ifdef __cplusplus
}
#endif

#endif
