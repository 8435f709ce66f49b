/* Media platform: audio output. A device plays on the sound card its public
 * attributes choose (mPcmCardId: 0 the audio codec, which drives the
 * loudspeaker; 2 the HDMI output), at its volume 0..100; its channels play
 * the sound of the audio decoder bound to them. After SetStreamEof(1) and
 * the last sound played a channel sends MPP_EVENT_NOTIFY_EOF once. */
#ifndef MPI_AO_H
#define MPI_AO_H

#include "mpi_ai.h"
#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define AO_MAX_CHN    16
#define AO_CARD_CODEC 0
#define AO_CARD_HDMI  2

ERRORTYPE AW_MPI_AO_SetPubAttr(AUDIO_DEV dev, const AIO_ATTR_S *pAttr);
ERRORTYPE AW_MPI_AO_GetPubAttr(AUDIO_DEV dev, AIO_ATTR_S *pAttr);
ERRORTYPE AW_MPI_AO_Enable(AUDIO_DEV dev);
ERRORTYPE AW_MPI_AO_Disable(AUDIO_DEV dev);
/* A number taken answers MPP_ERR_CODE(MOD_ID_AO, EN_ERR_CHN_EXIST)
 * (0xA0168004); a device that is not enabled, or whose card is missing,
 * MPP_ERR_CODE(MOD_ID_AO, EN_ERR_UNEXIST) (0xA0168005). */
ERRORTYPE AW_MPI_AO_CreateChn(AUDIO_DEV dev, AO_CHN chn);
ERRORTYPE AW_MPI_AO_DestroyChn(AUDIO_DEV dev, AO_CHN chn);
ERRORTYPE AW_MPI_AO_RegisterCallback(AUDIO_DEV dev, AO_CHN chn, const MPPCallbackInfo *pCallback);
ERRORTYPE AW_MPI_AO_StartChn(AUDIO_DEV dev, AO_CHN chn);
ERRORTYPE AW_MPI_AO_StopChn(AUDIO_DEV dev, AO_CHN chn);
ERRORTYPE AW_MPI_AO_PauseChn(AUDIO_DEV dev, AO_CHN chn);
ERRORTYPE AW_MPI_AO_Seek(AUDIO_DEV dev, AO_CHN chn);
ERRORTYPE AW_MPI_AO_SetStreamEof(AUDIO_DEV dev, AO_CHN chn, int32_t bEofFlag);
/* 0..100. */
ERRORTYPE AW_MPI_AO_SetDevVolume(AUDIO_DEV dev, int32_t volume);
ERRORTYPE AW_MPI_AO_GetDevVolume(AUDIO_DEV dev, int32_t *pVolume);

#ifdef __cplusplus
}
#endif

#endif
