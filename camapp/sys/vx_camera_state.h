// A camera state record kept behind a mutex, for later use: nothing in the
// program calls it yet; the state the program uses is g_stSystemState.
#ifndef VX_CAMERA_STATE_H
#define VX_CAMERA_STATE_H

#include "vx_type.h"

#define VX_CAMERA_STATE_WORDS        38
#define VX_CAMERA_STATE_STORAGE_WORD 32  // the word upDateUseOfStorage examines

typedef struct {
    VX_INT32 as32Word[VX_CAMERA_STATE_WORDS];
} VX_CAMERA_STATE_S;

VX_VOID initCameraState(VX_VOID);
// Copies the record out; returns pstState.
VX_CAMERA_STATE_S *getCameraState(VX_CAMERA_STATE_S *pstState);
VX_VOID setCameraState(const VX_CAMERA_STATE_S *pstState);
// 0 when the storage word is 1, else 2.
VX_INT32 upDateUseOfStorage(VX_VOID);

#endif
