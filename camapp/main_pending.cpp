// MINIMAL PIECES: mode-control calls the USB path and the start-up make
// into parts of the program still being written. Each is weak, so the real
// operation replaces it when it is linked in; until then each says in the
// log what was asked, and the camera status comes from the records.
#include <stdio.h>

#include "lens_ctl.h"
#include "vx_peer_calls.h"
#include "vx_settings.h"
#include "vx_system_state.h"

__attribute__((weak)) VX_VOID SetChangeHdmi(VX_VOID) { printf("mode control: output restart\n"); }
__attribute__((weak)) VX_VOID Vx_Miracast_Stop(VX_VOID) { printf("mode control: wireless display stop\n"); }
__attribute__((weak)) VX_VOID vx_record_stop(VX_VOID) { printf("mode control: recording stop\n"); }

extern "C" __attribute__((weak)) VX_INT32 Vx_Get_SystemStart(VX_CAMERA_PUBLIC_STATUS_S* status) {
    if (!status) return -1;
    *status = VX_CAMERA_PUBLIC_STATUS_S{};
    status->s32RotateAngle = g_stSystemData.stOsdData[VX_DATA_CURRENT].s8CurrentRotate * 90;
    status->bRecordState = g_stConfig.bRecording;
    status->bUsbState = g_stConfig.bUvcStreaming;
    return 0;
}
