/* Media platform: clock channel. Keeps the media time that paces the demux,
 * display and audio output channels bound to it: it runs on the board clock
 * while started, stands while paused or stopped, and a seek sets it to the
 * seek time of the demux channel it is bound to. */
#ifndef MPI_CLOCK_H
#define MPI_CLOCK_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CLOCK_MAX_CHN 16

typedef struct {
    uint32_t nWaitMask; /* bit 1: wait for the video's first picture (kept) */
} CLOCK_CHN_ATTR_S;

/* A number taken answers MPP_ERR_CODE(MOD_ID_CLOCK, EN_ERR_CHN_EXIST) (0xA0678004). */
ERRORTYPE AW_MPI_CLOCK_CreateChn(CLOCK_CHN chn, const CLOCK_CHN_ATTR_S *pAttr);
ERRORTYPE AW_MPI_CLOCK_DestroyChn(CLOCK_CHN chn);
ERRORTYPE AW_MPI_CLOCK_Start(CLOCK_CHN chn);
ERRORTYPE AW_MPI_CLOCK_Stop(CLOCK_CHN chn);
ERRORTYPE AW_MPI_CLOCK_Pause(CLOCK_CHN chn);
ERRORTYPE AW_MPI_CLOCK_Seek(CLOCK_CHN chn);
/* Milliseconds. */
ERRORTYPE AW_MPI_CLOCK_GetCurrentMediaTime(CLOCK_CHN chn, int32_t *pMediaTime);

#ifdef __cplusplus
}
#endif

#endif
