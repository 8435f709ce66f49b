// Start and stop of the USB camera as a whole, and the stream callbacks the
// gadget calls when the host commits a format and when the stream ends.
#include "vx_uvc_stream.h"

#include <semaphore.h>
#include <stdio.h>

#include <initializer_list>
#include <mutex>

#include "vx_data.h"
#include "vx_disp.h"
#include "vx_gpio.h"
#include "vx_peer_calls.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_system_state.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_camera.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_gadget.h"

// Brings the camera gadget up or down under one mutex, and turns a format chosen by the host into
// SDK settings and a running capture. The two halves meet in g_stConfig: uvc__set_stream stores
// size, pixel format and rates there, and uvc__open reads them, so the format has to be set before
// the open. uvc__open and uvc__close exclude each other through a semaphore kept in the same
// context, and bUvcStreaming tells the close whether there is a stream to end.
std::atomic<VX_UINT8> UvcIsInit{0};
// Filled by position: init, open, close and set_idr share one signature, so a swapped pair would
// still compile.
VX_STREAM_FUNC_S Vx_Vexor_Stream = {uvc__set_stream, uvc__init, uvc__open, uvc__close, uvc__set_idr};

namespace {

const VX_INT32 kGpioVgaDetect = 358;
const VX_INT32 kMsgMenuOver = 3012;
const VX_INT32 kMsgRecordStop = 3056;
const VX_INT32 kR1BitRateHd = 20480000;
const VX_INT32 kR1BitRateOther = 87040000;

// Power key, the front-end's commands and the stop handler start and stop
// the gadget from different threads.
std::mutex s_InitLock;
// Stays 1 until the configuration service and the frame cache have been created once; a failed
// attempt leaves it at 1, so the next start tries again.
VX_INT32 g_bUvcInit = 1;
std::atomic<VX_INT32> s_bClosing{0};

// Holds the semaphore for a scope, so early returns release it too. A copy would post twice and
// let two threads in, hence no copying.
struct SemGuard {
    sem_t *sem;
    explicit SemGuard(sem_t *s) : sem(s) { sem_wait(sem); }
    ~SemGuard() { sem_post(sem); }
    SemGuard(const SemGuard &) = delete;
    SemGuard &operator=(const SemGuard &) = delete;
};

sem_t *open_close_sem() { return &g_stConfig.astSem[VX_SEM_UVC_OPEN]; }

bool is_one_of(VX_UINT32 v, std::initializer_list<VX_UINT32> set) {
    for (VX_UINT32 s : set)
        if (v == s) return true;
    return false;
}

// The caller holds s_InitLock. The mutex is not recursive, so a failing Vx_Uvc_Init must call this
// and not Vx_Uvc_Uinit. The threads end before the camera closes, because the video node may only
// be closed once they are gone.
VX_VOID uinit_locked(VX_VOID) {
    VX_Close_UvcThread();
    stVxCamera.close();
    UvcIsInit = 0;
}

}  // namespace

VX_INT32 Vx_Uvc_Init(VX_UINT8 u8Bulk) {
    std::lock_guard<std::mutex> lk(s_InitLock);
    // A repeated start succeeds without effect: the running gadget keeps its earlier bulk setting.
    if (UvcIsInit == 1) return 0;
    g_u8Bulk = u8Bulk;
    // The stop handler releases the configuration service and the cache; a
    // later start must not run without them.
    if (g_bUvcInit == 1 || !pstConfigSvc.load() || !uvc_cache_get()) {
        // An existing service is kept, and the cache is created only if the service is there.
        bool ok = pstConfigSvc.load() || Vx_Config_Svc_Creat(VX_UVC_CONF_FILE) == 0;
        ok = ok && create_uvc_cache() == 0;
        if (!ok) {
            uinit_locked();
            printf("Vx_Uvc_Init fail\n");
            return VX_UVC_INIT_FAIL;
        }
        g_bUvcInit = 0;
    }
    // The chain stops at the first failure, so the teardown below can meet a camera that was only
    // partly started.
    if (stVxCamera.init() == 0 && stVxCamera.open() == 0 && stVxCamera.run(&g_u8Bulk) == 0) {
        UvcIsInit = 1;
        return 0;
    }
    uinit_locked();
    printf("Vx_Uvc_Init fail\n");
    UvcIsInit = 0;
    return VX_UVC_INIT_FAIL;
}

VX_VOID Vx_Uvc_Uinit(VX_VOID) {
    std::lock_guard<std::mutex> lk(s_InitLock);
    uinit_locked();
}

VX_INT32 uvc__set_stream(const VX_STREAM_FORMAT_S *pstFormat) {
    VX_SDK_CONTEXT_S &c = g_stConfig;
    const VX_UINT32 w = pstFormat->u32Width, h = pstFormat->u32Height, interval = pstFormat->u32Interval;
    printf("\n height = %d width = %d interval= %d \n", h, w, interval);
    c.s32UvcWidth = c.s32VoWidth = c.s32EncWidth = VX_INT32(w);
    c.s32UvcHeight = c.s32VoHeight = c.s32EncHeight = VX_INT32(h);
    const VX_INT32 mode = c.s32StreamMode;
    if (pstFormat->u32Fcc == V4L2_PIX_FMT_YUYV) {
        c.s32PixFmt = VX_PIXFMT_YUV_SEMIPLANAR_422;
        // The previous mode decides the variant: below 2 selects the plain one, 2 or more the _VO
        // one.
        c.s32StreamMode = mode < 2 ? VX_STREAM_MODE_YUYV : VX_STREAM_MODE_YUYV_VO;
    } else {
        c.s32PixFmt = VX_PIXFMT_YUV_SEMIPLANAR_420;
        c.s32StreamMode = mode < 2 ? VX_STREAM_MODE_ENC : VX_STREAM_MODE_ENC_VO;
    }
    // The interval counts 100 ns units: 333333 is about 33.3 ms, so 30 frames per second, and
    // 166666 gives 60. An unlisted pair, such as height 2160 at 166666, leaves fps at 0 and the
    // earlier rates in place.
    VX_INT32 fps = 0;
    if (interval == 333333 && is_one_of(h, {3120, 2160, 1536, 1080, 960, 768, 720, 480}))
        fps = 30;
    else if (interval == 166666 && (h == 1080 || h == 720))
        fps = 60;
    if (fps) {
        c.s32SrcFps = fps;
        c.s32DstFps = fps;
    }
    // Comes after the rate choice and overrides it: 1080 lines requested at 60 end up as source
    // 30, output 15.
    if (g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1) {
        c.s32SrcFps = 30;
        const bool hd = h == 720 || h == 1080;
        c.s32DstFps = hd ? 15 : 30;
        c.s32BitRate = hd ? kR1BitRateHd : kR1BitRateOther;
    }
    set_vsync_freq(c.s32SrcFps);
    return 0;
}

VX_INT32 uvc__init(VX_VOID) {
    printf("uvc__init\n");
    return 0;
}

VX_INT32 uvc__open(VX_VOID) {
    VX_SDK_CONTEXT_S &c = g_stConfig;
    VX_SYSTEM_STATE_S &st = g_stSystemState;
    printf("open\n");
    SemGuard sem(open_close_sem());
    const VX_UINT8 mode = Vx_State_GetMode();
    if (mode == VX_MODE_MIRACAST || mode == VX_MODE_MIRA_PIN) Vx_Miracast_Stop();
    if (st.bFreeze) {
        st.bFreeze = 0;
        if (c.s32StreamMode > 1) Vx_COMM_VIDEO_SetFreeze(0, &c);
    }
    const bool hdmi = vx_disp_get_hdmi_state() == 1;
    if (hdmi && Vx_State_GetStreamState() != VX_STREAM_NONE && Vx_State_GetMode() != VX_MODE_HDMI_IN) {
        if (Vx_State_GetOverlay() != VX_OVERLAY_NONE) VX_Send_SET_MESSAGE(kMsgMenuOver);
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
        if (st.bVoStart) Sdk_Video_StopVo(&c);
    }
    if (Vx_State_GetMode() == VX_MODE_RECORD) vx_record_stop();
    if (c.s32SrcFps == 60) {
        // No rotation at 60 frames per second.
        c.s8Rotate = 0;
        // The cleared rotation is also written to the settings file, so it outlasts this stream.
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8CurrentRotate = 0;
        Vx_Data_SaveDataFile(g_stSystemData);
    }
    Vx_ReSetUvcTimes();
    c.s32Dzoom = 0;
    const bool hdmi_in = Vx_State_GetMode() == VX_MODE_HDMI_IN;
    if (hdmi_in && g_stSystemData.stOsdData[VX_DATA_CURRENT].sUsbMode == 1) {
        set_disable_lens_command(1);
        Sdk_Video_StartUvc(VX_CAP_DEV_HDMI_IN, &c);
        // Remembered so that uvc__close stops the same capture device, even if the mode has
        // changed by then.
        st.bUvcHdmiIn = 1;
    } else if (hdmi_in) {
        Sdk_Video_StartUvc(VX_CAP_DEV_CAMERA, &c);
    } else {
        if (st.bHdmiInStart) {
            Sdk_Video_Stop_HdmiInPut(&c);
            Vx_ReSetUvcTimes();
        }
        Sdk_Video_StartUvc(VX_CAP_DEV_CAMERA, &c);
    }
    c.bUvcStreaming = 1;
    // Heights 3120 and 1536 switch the display outputs off, while 1080, for example, goes through
    // SetChangeHdmi. Width 4160 skips both.
    if (hdmi && !hdmi_in && c.s32UvcWidth != 4160) {
        if (c.s32UvcHeight == 3120 || c.s32UvcHeight == 1536) {
            vx_disp_off();
            vx_disp_set_hdmi_close();
            vx_disp_set_vga_close();
        } else {
            SetChangeHdmi();
        }
    }
    if (!hdmi_in) {
        Vx_State_SetMode(VX_MODE_CAMERA);
        Vx_Set_Cmera_Mode();
        lens_ctrl_usb_state(1);
    }
    return 0;
}

VX_INT32 uvc__close(VX_VOID) {
    VX_SDK_CONTEXT_S &c = g_stConfig;
    VX_SYSTEM_STATE_S &st = g_stSystemState;
    printf("close start\n");
    Vx_ReSetUvcTimes();
    SemGuard sem(open_close_sem());
    // Tested under the semaphore, so an open in progress finishes first. KernelCloseUVC can call
    // this twice in a row; the second call finds the flag cleared and returns 0.
    if (!c.bUvcStreaming || s_bClosing) return 0;
    s_bClosing = 1;
    if (Vx_State_GetMode() == VX_MODE_RECORD) {
        vx_record_stop();
        VX_Send_SET_MESSAGE(kMsgRecordStop);
        Vx_State_SetMode(VX_MODE_CAMERA);
        // Display output resumes if HDMI is connected or the VGA detect pin reads 0.
        if (c.bUvcStreaming && (vx_disp_get_hdmi_state() == 1 || VX_Gpio_Get(kGpioVgaDetect) == 0))
            Sdk_Video_StartVo(&c);
    } else if (Vx_State_GetMode() == VX_MODE_REC_DIALOG) {
        Vx_Range_Close();
        VX_INT32 flip = 0, mirror = 0;
        Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&flip, &mirror);
        // Equal flip and mirror values, both 0 or both 1, mean the plain camera mode; 0 and 1 mean
        // the mirror mode.
        Vx_State_SetMode(flip == mirror ? VX_MODE_CAMERA : VX_MODE_MIRROR);
    }
    if (Vx_State_GetOverlay() == VX_OVERLAY_OSD_AND_VO) {
        Vx_Range_Close();
        Vx_State_SetOverlay(VX_OVERLAY_GUI);
    } else if (Vx_State_GetOverlay() == VX_OVERLAY_OSD) {
        Vx_Range_Close();
        Vx_State_SetOverlay(VX_OVERLAY_NONE);
    }
    if (c.bUvcStreaming == 1) {
        if (st.bUvcHdmiIn) {
            Sdk_Video_StopUvc(VX_CAP_DEV_HDMI_IN, &c);
            st.bUvcHdmiIn = 0;
            set_disable_lens_command(0);
        } else {
            Sdk_Video_StopUvc(VX_CAP_DEV_CAMERA, &c);
        }
        c.bUvcStreaming = 0;
        c.s32RecStatus = 0;
    }
    Vx_ReSetUvcTimes();
    if (Vx_State_GetMode() != VX_MODE_HDMI_IN) {
        Vx_Set_Cmera_Mode();
        lens_ctrl_usb_state(0);
    }
    s_bClosing = 0;
    printf("\nclose end\n");
    return 0;
}

// Only logs; the request that reaches the SDK is made by Vx_Live_Require_IDR.
VX_INT32 uvc__set_idr(VX_VOID) {
    printf("uvc__set_idr\n");
    return 0;
}

VX_INT32 uvc__real_close(VX_VOID) {
    printf("close real start\n");
    return 0;
}

VX_VOID Vx_Live_Require_IDR(VX_VOID) { SDK_Require_IDR(&g_stConfig); }
