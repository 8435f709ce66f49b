// Records of the lens and driver tasks that the command interface reads or
// writes on its callers' threads. Fields that cross threads are atomic words.
#ifndef LENS_RECORDS_H
#define LENS_RECORDS_H

#include <atomic>

#include "vx_type.h"

// Back-focus memory of the lens task (defaults until the stored data arrive).
typedef struct LENS_BF_MEM_S {
    std::atomic<VX_INT32> vari_org{5888};
    std::atomic<VX_INT32> comp_org{1216};
    std::atomic<VX_INT32> vr3g_org{12928};
    std::atomic<VX_INT16> offset_tele{0};
    std::atomic<VX_INT16> offset_wide{0};
    std::atomic<VX_UINT8> bf_valid{0};
} LENS_BF_MEM_S;

// Start-up zoom memory.
typedef struct MEM_ZOOM_S {
    std::atomic<VX_UINT8> ucMemZoomEnable{0};
    std::atomic<VX_UINT16> usMemZoomPos{0};
} MEM_ZOOM_S;

// Special-drive request of the lens task; its origin-detect results are read
// by the position inquiry.
typedef struct SP_INFO_S {
    std::atomic<VX_UINT32> det_2g{0};
    std::atomic<VX_UINT32> det_3g{0};
    std::atomic<VX_UINT32> det_4g{0};
    VX_UINT32 sp_target = 0;
    VX_UINT16 sp_speed = 255;
    VX_UINT16 sp_phase = 0;
    VX_UINT8 sp_state = 0;
    VX_UINT8 sp_group = 200;
    VX_UINT8 sp_dir = 0;
    VX_UINT8 sp_param1 = 9;
    VX_UINT8 sp_param2 = 255;
} SP_INFO_S;

// Ten-point back-focus memory written by the command interface: the zoom-group
// origin adjustment, then (Inf, Stg) pairs for points 5, 4, 3, 2 and 1.
typedef struct {
    VX_UINT32 u32VariOrg;
    struct {
        VX_UINT16 u16Inf;
        VX_UINT16 u16Stg;
    } astPoint[5];
} BF10_MEM_S;

extern LENS_BF_MEM_S lens_bf_mem;
extern MEM_ZOOM_S stMemZoom;
extern SP_INFO_S stSpInfo;
extern BF10_MEM_S stBF10Mem;  // written under the command lock

#endif
