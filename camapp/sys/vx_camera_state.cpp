// The camera state record behind its mutex.
#include "vx_camera_state.h"

#include <cstring>
#include <mutex>

static_assert(sizeof(VX_CAMERA_STATE_S) == 152, "38 words");

namespace {
VX_CAMERA_STATE_S gs_stCameraState;
std::mutex gs_CameraStateMutexHandle;
}  // namespace

VX_VOID initCameraState(VX_VOID) {
    std::lock_guard<std::mutex> lk(gs_CameraStateMutexHandle);
    // Words 35-37 keep their value.
    std::memset(gs_stCameraState.as32Word, 0, 35 * sizeof(VX_INT32));
    gs_stCameraState.as32Word[10] = 2;
    gs_stCameraState.as32Word[12] = 3;
    gs_stCameraState.as32Word[22] = 1;
    gs_stCameraState.as32Word[34] = 2;
}

VX_CAMERA_STATE_S *getCameraState(VX_CAMERA_STATE_S *pstState) {
    if (!pstState) return pstState;
    VX_CAMERA_STATE_S copy;
    {
        std::lock_guard<std::mutex> lk(gs_CameraStateMutexHandle);
        copy = gs_stCameraState;
    }
    *pstState = copy;
    return pstState;
}

VX_VOID setCameraState(const VX_CAMERA_STATE_S *pstState) {
    if (!pstState) return;
    VX_CAMERA_STATE_S copy = *pstState;
    std::lock_guard<std::mutex> lk(gs_CameraStateMutexHandle);
    gs_stCameraState = copy;
}

VX_INT32 upDateUseOfStorage(VX_VOID) {
    // One locked read: writing an unchanged copy back would undo a set made
    // by another thread in between.
    std::lock_guard<std::mutex> lk(gs_CameraStateMutexHandle);
    return gs_stCameraState.as32Word[VX_CAMERA_STATE_STORAGE_WORD] == 1 ? 0 : 2;
}
