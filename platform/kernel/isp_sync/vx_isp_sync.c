// SPDX-License-Identifier: GPL-2.0
/* Stand-in for the board's video-input driver in the kernel build: it exports
 * the frame-sync registration that lensvsync links against. This PC kernel has
 * no capture channels, so nothing is ever called. */
#include <linux/module.h>
#include <linux/atomic.h>
#include <linux/errno.h>

#include "vx_isp_sync.h"

static vx_isp_sync_task_t vx_isp_sync_task;

int vx_isp_sync_task_register(vx_isp_sync_task_t task)
{
	return cmpxchg(&vx_isp_sync_task, NULL, task) ? -EBUSY : 0;
}
EXPORT_SYMBOL_GPL(vx_isp_sync_task_register);

void vx_isp_sync_task_unregister(void)
{
	WRITE_ONCE(vx_isp_sync_task, NULL);
}
EXPORT_SYMBOL_GPL(vx_isp_sync_task_unregister);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Frame-sync registration of the video input");
