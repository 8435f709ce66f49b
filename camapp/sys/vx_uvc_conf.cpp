// USB camera configuration service over iniparser.
#include "vx_uvc_conf.h"

#include <iniparser.h>
#include <limits.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port_path.h"

std::atomic<VX_CONFIG_SVC_S *> pstConfigSvc{nullptr};

VX_VOID Vx_Config_Svc_Release(VX_VOID) {
    // The exchange takes the pointer out in one step, so of two releases at the same time only one
    // gets the service and frees it.
    VX_CONFIG_SVC_S *svc = pstConfigSvc.exchange(nullptr);
    if (!svc) return;
    free(svc->ps8Path);
    free(svc);
}

// The old service goes before the new path is checked, so a refused path leaves no service. A path
// of 255 characters fits with its terminator; one of 256 is refused.
VX_INT32 Vx_Config_Svc_Creat(const VX_INT8 *ps8ConfigPath) {
    assert(ps8ConfigPath != 0);
    Vx_Config_Svc_Release();
    if (strlen(ps8ConfigPath) >= VX_CONFIG_PATH_MAX) {
        fprintf(stderr, "config path is too length\n");
        return VX_FAILURE;
    }

    VX_CONFIG_SVC_S *svc = static_cast<VX_CONFIG_SVC_S *>(calloc(1, sizeof *svc));
    if (!svc) {
        fprintf(stderr, "create config svc failure\n");
        return VX_FAILURE;
    }
    svc->ps8Path = static_cast<VX_INT8 *>(calloc(1, VX_CONFIG_PATH_MAX));
    if (!svc->ps8Path) {
        fprintf(stderr, "malloc config file memory failure\n");
        free(svc);
        return VX_FAILURE;
    }
    strcpy(svc->ps8Path, ps8ConfigPath);
    // Stored before the next call, because that call finds the service through this pointer.
    pstConfigSvc.store(svc);
    Vx_Config_Get_AllDefaultConf();
    return VX_SUCCESS;
}

// Each lookup maps the board path to a host path, parses the whole file, takes one integer and
// frees the dictionary.
VX_INT32 Vx_Config_Get_Value(const VX_INT8 *key, VX_INT32 s32Default) {
    assert(key != 0);
    VX_CONFIG_SVC_S *svc = pstConfigSvc.load();
    // The gadget can start again after the stop handler released the service.
    if (!svc) {
        fprintf(stderr, "no config service, return default value:%d\n", s32Default);
        return s32Default;
    }
    char host[PATH_MAX];
    dictionary *ini = port_path_map(svc->ps8Path, host, sizeof host) == 0 ? iniparser_load(host) : nullptr;
    if (!ini) {
        fprintf(stderr, "open config file failuer[%s], returen default value:%d\n", svc->ps8Path, s32Default);
        return s32Default;
    }
    // The integer is copied out before the dictionary that holds its text is freed.
    VX_INT32 value = iniparser_getint(ini, key, s32Default);
    iniparser_freedict(ini);
    return value;
}

VX_INT32 Vx_Config_Get_AllDefaultConf(VX_VOID) {
    VX_CONFIG_SVC_S *svc = pstConfigSvc.load();
    // A missing file or key counts as 0, so creation succeeds without a configuration file.
    if (svc) svc->s32MultiPayload = Vx_Config_Get_Value("stream:is_multi_payload", 0);
    return VX_SUCCESS;
}
