/* The key task: the inputs, the key-scan and output-monitor timers, the
 * front-end command reader and the worker threads the camera runs on. */
#ifndef VX_KEY_TASK_H
#define VX_KEY_TASK_H

#include "vx_type.h"

#define VX_ISP_FIFO_FLAG    "/sys/module/vin_v4l2/parameters/isp_fifo_overfolw"
#define VX_AF_KEY_GPIO      198   /* low while pressed */
#define VX_REC_MIN_FREE_KB  51200 /* a recording stops at this much free space or less */
#define VX_ISP_CHECK_PASSES 1000  /* ms between two reads of the overflow flag while nothing is counted */
#define VX_STANDBY_WAIT_MS  1000  /* the autofocus key thread's longest sleep in standby */

VX_INT32 Vx_KeyPressTsk_Create(VX_VOID);
/* Wakes both threads to look at the state again: after u8Power changed (the
 * power key calls it through vx_key_set_power_hook) and after the changes
 * Vx_State_Changed reports. */
VX_VOID Vx_KeyPressTsk_PowerChanged(VX_VOID);
/* Ends and joins what Vx_KeyPressTsk_Create started (the stop sequence). */
VX_VOID Vx_KeyPressTsk_Destroy(VX_VOID);

/* 1 when the ISP reported a FIFO overflow, else 0 (also when unreadable). */
VX_INT32 isp_fifo_state(VX_VOID);
/* Idle seconds before automatic power-off for a power-off setting; a value
 * of no row keeps s32Last. */
VX_INT32 vx_power_off_seconds(VX_INT32 s32Setting, VX_INT32 s32Last);
/* The ageing test's timer callback (every 10 ms). */
VX_VOID vx_age_proc(VX_UINT8 u8Param);
/* The LED mode the ageing test shows at e whole seconds, or -1 for none. */
VX_INT32 vx_age_led_mode(VX_INT32 s32Sec);

#endif
