/* Media platform: system start and the bind table between channels. */
#ifndef MPI_SYS_H
#define MPI_SYS_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint32_t nAlignWidth; /* buffer line alignment in bytes */
} MPP_SYS_CONF_S;

ERRORTYPE AW_MPI_SYS_SetConf(const MPP_SYS_CONF_S *pConf);
ERRORTYPE AW_MPI_SYS_Init(void);
ERRORTYPE AW_MPI_SYS_Exit(void);
/* Frames of the source channel go to the destination inside the platform. */
ERRORTYPE AW_MPI_SYS_Bind(const MPP_CHN_S *pSrc, const MPP_CHN_S *pDst);
/* An encoder, audio channel or mux group still bound is not destroyed (busy):
 * its binds are undone first. */
ERRORTYPE AW_MPI_SYS_UnBind(const MPP_CHN_S *pSrc, const MPP_CHN_S *pDst);

#ifdef __cplusplus
}
#endif

#endif
