/* Frame-sync registration of the board's video-input (ISP) driver: the task is
 * called at every frame sync of every capture channel with the channel number,
 * in a context that must not sleep. */
#ifndef VX_ISP_SYNC_H
#define VX_ISP_SYNC_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*vx_isp_sync_task_t)(int vipp_sel);

int vx_isp_sync_task_register(vx_isp_sync_task_t task);
void vx_isp_sync_task_unregister(void);

#ifdef __cplusplus
}
#endif

#endif /* VX_ISP_SYNC_H */
