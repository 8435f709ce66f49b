// The USB camera configuration file ("./uvc_app.conf", INI): sizes for the USB
// video gadget. The file is optional; every lookup names its own default and
// reads the file again, so an edit takes effect at the next lookup.
#ifndef VX_UVC_CONF_H
#define VX_UVC_CONF_H

#include <atomic>

#include "vx_type.h"

#define VX_UVC_CONF_FILE   "./uvc_app.conf"
#define VX_CONFIG_PATH_MAX 256  // the path and its terminator

typedef struct {
    VX_INT8 *ps8Path;          // the file's board path
    VX_INT32 s32MultiPayload;  // "stream:is_multi_payload", read at creation, not used
} VX_CONFIG_SVC_S;

// The one service; none while it does not exist. Created by the gadget's
// start, released by the program's stop handler.
extern std::atomic<VX_CONFIG_SVC_S *> pstConfigSvc;

// Replaces an existing service with one for the path; 0, or -1 (no service).
VX_INT32 Vx_Config_Svc_Creat(const VX_INT8 *ps8ConfigPath);
VX_VOID Vx_Config_Svc_Release(VX_VOID);
// The integer under "section:key", or the default when the file or the key is
// missing, or when there is no service.
VX_INT32 Vx_Config_Get_Value(const VX_INT8 *key, VX_INT32 s32Default);
VX_INT32 Vx_Config_Get_AllDefaultConf(VX_VOID);

#endif
