// The camera program's records as its start leaves them (video defaults,
// cleared run-time state, settings zeroed but for the normal roll), with the
// display size the media paths capture at made small, so that a test's time
// goes to the encoders' work on small pictures.
#ifndef VX_TEST_CAMERA_RECORDS_H
#define VX_TEST_CAMERA_RECORDS_H

#include <cstring>

#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace vxtest {

inline void camera_records(VX_INT32 s32Width, VX_INT32 s32Height) {
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    g_stConfig.s32VoWidth = s32Width;
    g_stConfig.s32VoHeight = s32Height;
    Vx_SystemState_Clear();
    std::memset(&g_stSystemData, 0, sizeof g_stSystemData);
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x11;  // mirror and flip: the sensor is upside down
}

}  // namespace vxtest

#endif
