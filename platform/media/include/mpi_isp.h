/* Media platform: the image signal processor. Picture controls, auto
 * exposure and white balance, and the tuning configuration blocks, read and
 * written whole by group and configuration id and published by isp_update.
 * (AF statistics come with the autofocus work.) */
#ifndef MPI_ISP_H
#define MPI_ISP_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ISP_AE_WEIGHT_ROWS 8
#define ISP_AE_WEIGHT_COLS 8
typedef struct {
    int32_t weight[ISP_AE_WEIGHT_ROWS * ISP_AE_WEIGHT_COLS];
} ISP_AE_WEIGHT_S;

ERRORTYPE AW_MPI_ISP_Init(void);
ERRORTYPE AW_MPI_ISP_Exit(void);
ERRORTYPE AW_MPI_ISP_Run(ISP_DEV dev);
ERRORTYPE AW_MPI_ISP_Stop(ISP_DEV dev);
ERRORTYPE AW_MPI_ISP_SwitchIspConfig(ISP_DEV dev, int32_t config);

ERRORTYPE AW_MPI_ISP_SetBrightness(ISP_DEV dev, int32_t value);
ERRORTYPE AW_MPI_ISP_GetBrightness(ISP_DEV dev, int32_t *pValue);
ERRORTYPE AW_MPI_ISP_SetContrast(ISP_DEV dev, int32_t value);
ERRORTYPE AW_MPI_ISP_GetContrast(ISP_DEV dev, int32_t *pValue);
ERRORTYPE AW_MPI_ISP_SetSaturation(ISP_DEV dev, int32_t value);
ERRORTYPE AW_MPI_ISP_GetSaturation(ISP_DEV dev, int32_t *pValue);
ERRORTYPE AW_MPI_ISP_SetHue(ISP_DEV dev, int32_t value);
ERRORTYPE AW_MPI_ISP_GetHue(ISP_DEV dev, int32_t *pValue);
ERRORTYPE AW_MPI_ISP_SetSharpness(ISP_DEV dev, int32_t value);
ERRORTYPE AW_MPI_ISP_GetSharpness(ISP_DEV dev, int32_t *pValue);
ERRORTYPE AW_MPI_ISP_SetFlicker(ISP_DEV dev, int32_t value); /* 1 50 Hz, 2 60 Hz */
ERRORTYPE AW_MPI_ISP_GetFlicker(ISP_DEV dev, int32_t *pValue);
ERRORTYPE AW_MPI_ISP_Set3NRAttr(ISP_DEV dev, int32_t strength);
ERRORTYPE AW_MPI_ISP_Get3NRAttr(ISP_DEV dev, int32_t *pStrength);

ERRORTYPE AW_MPI_ISP_AE_SetWeightAttr(ISP_DEV dev, const ISP_AE_WEIGHT_S *pWeight);
ERRORTYPE AW_MPI_ISP_AE_ExpLock(ISP_DEV dev, int32_t lock);
ERRORTYPE AW_MPI_ISP_AE_SetMode(ISP_DEV dev, int32_t mode); /* 0 automatic, 1 manual */
ERRORTYPE AW_MPI_ISP_AE_SetExposure(ISP_DEV dev, int32_t exposure);
ERRORTYPE AW_MPI_ISP_AE_SetGain(ISP_DEV dev, int32_t gain);
ERRORTYPE AW_MPI_ISP_AE_SetExposureBias(ISP_DEV dev, int32_t bias);
ERRORTYPE AW_MPI_ISP_AWB_SetMode(ISP_DEV dev, int32_t mode); /* 0 automatic, 1 manual */
ERRORTYPE AW_MPI_ISP_AWB_GetMode(ISP_DEV dev, int32_t *pMode);
ERRORTYPE AW_MPI_ISP_AWB_SetColorTemp(ISP_DEV dev, int32_t kelvin);
ERRORTYPE AW_MPI_ISP_AWB_GetColorTemp(ISP_DEV dev, int32_t *pKelvin);

/* Configuration blocks. Each (group, id) has a fixed size; get copies the
 * current block out, set copies a whole block in, update publishes what was
 * set to the running pipeline. 0, or -1 for an unknown block or device. */
int isp_get_cfg(int dev, int group_id, unsigned int cfg_id, void *cfg_data);
int isp_set_cfg(int dev, int group_id, unsigned int cfg_id, const void *cfg_data);
int isp_update(int dev);

#ifdef __cplusplus
}
#endif

#endif
