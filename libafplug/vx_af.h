/* The autofocus plug-in: focus values of five windows on the ISP's 8 x 8
 * autofocus statistics grid, with cell weights. Every call runs on the
 * caller's thread; buffers belong to the caller. */
#ifndef VX_AF_H
#define VX_AF_H

#include "vx_type.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MAX_AF_WINDOW     5
#define FV_BUF_SIZE       20
#define FV_BUF_KEY        237
#define ALPHA             48 /* weight of the horizontal statistic in a cell's focus value */
#define BELTA             16 /* weight of the vertical statistic */
#define VX_AF_LIB_VERSION "vxaf_lib:v5.1.0.20220621-Beta"

#define AF_GRID 8

typedef enum {
    AFCtrlIdle = 0,
    AFCtrlRead = 1,        /* VX_UINT32[5] written: the windows' focus values */
    AFCtrlSetMode = 2,     /* no function */
    AFCtrlSetAFConfig = 3, /* no function */
    AFCtrlSetWeight = 4,   /* VX_UINT8[8][8] read */
    AFCtrlGetWeight = 5,   /* VX_UINT8[8][8] written */
    AFCtrlSetAFWin = 6,    /* FOCUS_WIN_S[5] read */
    AFCtrlGetAFWin = 7,    /* FOCUS_WIN_S[5] written */
    AFCtrlGetAFCell = 8,   /* FV_CELL_S written */
} AF_CTRL_CMD_E;

/* A rectangle of cells, bounds inclusive: cell [a][b] lies inside when
 * startx <= a <= endx and starty <= b <= endy. */
typedef struct {
    VX_UINT16 startx;
    VX_UINT16 starty;
    VX_UINT16 endx;
    VX_UINT16 endy;
} FOCUS_WIN_S;

/* The raw statistics of the last read, each cell's sum shifted right by 4. */
typedef struct {
    VX_UINT32 af_h_d1[AF_GRID][AF_GRID];
    VX_UINT32 af_h_d2[AF_GRID][AF_GRID];
    VX_UINT32 af_v_d1[AF_GRID][AF_GRID];
    VX_UINT32 af_v_d2[AF_GRID][AF_GRID];
} FV_CELL_S;

VX_INT32 VX_AfInit(VX_INT32 s32Handle, VX_VOID *pstAfParam);
/* 0 when done; -1 for a wrong handle or a null buffer, a failed statistics
 * request (the caller's values stay as they were) and a window or weight set
 * that would leave a window without weight (nothing changes). */
VX_INT32 VX_AfCtrl(VX_INT32 s32Handle, VX_UINT32 u32Cmd, VX_VOID *pValue);
VX_INT32 VX_AfExit(VX_INT32 s32Handle);
const char *VX_Get_AFLibVersion(void);

#ifdef __cplusplus
}
#endif

#endif /* VX_AF_H */
