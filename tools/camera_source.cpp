// The camera's USB path started as the camera program starts it, and the
// calls the path makes into the parts of the program that do not run here
// (mode control, the menu, the lens library): each prints what it was asked,
// in the camera's log. Messages to the front-end go through the camera's own
// link, which stays silent while no front-end has opened the pipes.
#include "camera_source.h"

#include <semaphore.h>
#include <stdio.h>
#include <string.h>

#include "lens_cmd.h"
#include "media_sim.h"
#include "sim.h"
#include "uvc_gadget_model.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_peer_calls.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_camera.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_gadget.h"
#include "vx_uvc_stream.h"

namespace vxtools {

struct CameraSource::Board {
    vxsim::Sandbox sandbox;
    vxmedia::G2dModel g2d;
    vxusbhost::UvcGadgetModel gadget;
    vxusbhost::UvcHost host{gadget};
};

CameraSource::CameraSource() : board_(new Board) {
    // What the board's file system and the lens module's load make.
    vxsim::make_dirs("/sys/module/lensvsync/parameters");
    vxsim::make_dirs("/mnt/app_data");
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
    Vx_SystemState_Clear();
    Vx_Use_Default_Data(&g_stSystemData, 0);
    if (Sdk_Video_Init() != 0) return;
    VX_Regsiter2AParam(&Vx_2A_Param);
    VX_RegsiterVexorVedio(&Vx_Vexor_Stream);
    ready_ = Vx_Uvc_Init(1) == 0;
}

CameraSource::~CameraSource() {
    Vx_Uvc_Uinit();
    destroy_uvc_cache();
    Vx_Config_Svc_Release();
    stVxStream = nullptr;
    for (sem_t& s : g_stConfig.astSem) sem_destroy(&s);
}

vxusbhost::UvcHost& CameraSource::host() { return board_->host; }

}  // namespace vxtools

// ---- the program's other parts, as far as the USB path calls them ----

VX_VOID SetChangeHdmi(VX_VOID) { printf("mode control: output restart\n"); }
VX_VOID Vx_Miracast_Stop(VX_VOID) { printf("mode control: wireless display stop\n"); }
VX_VOID vx_record_stop(VX_VOID) { printf("mode control: recording stop\n"); }
VX_INT32 Vx_Range_Close(VX_VOID) {
    printf("front-end: menu closed\n");
    return 0;
}
VX_INT32 set_vsync_freq(VX_INT32 rate) {
    printf("lens: vsync %d\n", rate);
    return 0;
}
VX_INT32 lens_ctrl_usb_state(VX_INT32 value) {
    printf("lens: USB state %d\n", value);
    return 0;
}
VX_INT32 lens_ctrl_menu_state(VX_INT32 value) {
    printf("lens: menu state %d\n", value);
    return 0;
}
VX_INT32 set_disable_lens_command(VX_INT32 value) {
    printf("lens: commands %s\n", value ? "off" : "on");
    return 0;
}

// A lens that stands where it is sent.
namespace {
VX_UINT16 s_zoom, s_focus;
}
VX_INT32 setZoomDirect(VX_UINT16 position) {
    printf("lens: zoom to %u\n", position);
    s_zoom = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setFocusDirect(VX_UINT16 position) {
    printf("lens: focus to %u\n", position);
    s_focus = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setOnePushAfTrig(VX_VOID) {
    printf("lens: one-push AF\n");
    return LENS_RES_COMPLETION;
}
VX_INT32 inqZoomPos(VX_UINT16* pos) {
    *pos = s_zoom;
    return LENS_RES_COMPLETION;
}
VX_INT32 inqFocusPos(VX_UINT16* pos) {
    *pos = s_focus;
    return LENS_RES_COMPLETION;
}
