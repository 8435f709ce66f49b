/* The key task: the inputs, the key-scan and output-monitor timers, the
 * front-end command reader and the worker threads the camera runs on. */
#ifndef VX_KEY_TASK_H
#define VX_KEY_TASK_H

#include "vx_type.h"

VX_INT32 Vx_KeyPressTsk_Create(VX_VOID);
/* Ends and joins what Vx_KeyPressTsk_Create started (the stop sequence). */
VX_VOID Vx_KeyPressTsk_Destroy(VX_VOID);

#endif
