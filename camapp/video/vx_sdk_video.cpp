// Media platform start, capture channel set-up and ISP ownership.
#include "vx_sdk_video.h"

#include <stdio.h>
#include <string.h>

#include "mpi_isp.h"
#include "mpi_sys.h"
#include "mpi_vi.h"
#include "plat_log.h"
#include "port_clock.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

const char *const kSdkSource = "camapp/video/vx_sdk_video.cpp";
const int kCreateAttempts = 51;
const unsigned kCreatePauseUs = 20000;
const VX_INT32 kDenoiseRestoreFrames = 16;

std::atomic<VX_INT32> s_bIspState{0};
std::atomic<VX_INT8> s_s32DelayNum{0};  // shared by the USB and display frame threads

VX_BOOL vx_is_43_sensor_height(VX_INT32 h) {
    return (h == 480 || h == 768 || h == 960 || h == 1440 || h == 1536 || h == 2880) ? VX_TRUE : VX_FALSE;
}

VX_VOID vx_set_vipp_attr(VX_INT32 s32Vipp, VX_UINT32 w, VX_UINT32 h, VX_INT32 fps, VX_INT32 s32PixFmt,
                         VX_UINT32 u32CurrentWin) {
    VI_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    stAttr.mBufType = 9;  // multi-planar video capture
    stAttr.mMemType = 1;  // memory-mapped
    stAttr.mWidth = w;
    stAttr.mHeight = h;
    stAttr.mPixelFormat = map_PIXEL_FORMAT_E_to_V4L2_PIX_FMT((PIXEL_FORMAT_E)s32PixFmt);
    stAttr.mField = 1;
    stAttr.mColorSpace = 11;
    stAttr.mBufNum = 5;
    stAttr.mPlaneNum = 2;
    stAttr.mFrameRate = (VX_UINT32)fps;
    stAttr.mUseCurrentWin = u32CurrentWin;
    stAttr.mWdrMode = 0;
    stAttr.mDropFrameNum = 6;
    VX_SDK_CHECK(AW_MPI_VI_SetVippAttr(s32Vipp, &stAttr));
}

}  // namespace

ERRORTYPE Vx_Sdk_CheckResult(ERRORTYPE ret, const char *pcCall, VX_INT32 s32Line) {
    if (ret == SUCCESS)
        printf("%s:OK 0x%x\n", pcCall, (unsigned)ret);
    else
        printf("\n\n\n\n\n %s %d Error: %s 0x%x failed\n\n\n\n\n", kSdkSource, s32Line, pcCall, (unsigned)ret);
    return ret;
}

VX_INT32 Sdk_Video_Init(VX_VOID) {
    MPP_SYS_CONF_S stConf;
    memset(&stConf, 0, sizeof(stConf));
    stConf.nAlignWidth = 32;
    AW_MPI_SYS_SetConf(&stConf);
    const ERRORTYPE ret = AW_MPI_SYS_Init();
    if (ret != SUCCESS) printf("AW_MPI_SYS_Init failed!\n");
    return ret;
}

VX_VOID Vx_COMM_StartViChn(VX_INT32 s32VippChannel, VX_INT32 s32width, VX_INT32 s32Height, VX_INT32 fps,
                           VX_INT32 s32PixFmt, VX_INT32 s32SteamType) {
    printf(
        "Vx_COMM_StartViChn()   ==> s32VippChannel = %d fps = %d s32width = %d s32Height = %d, s32SteamType = "
        "%d\n",
        s32VippChannel, fps, s32width, s32Height, s32SteamType);
    const VX_INT8 s8Rotate = g_stSystemData.stOsdData[VX_DATA_CURRENT].s8CurrentRotate;
    const VX_BOOL bQuarter = (s8Rotate == 1 || s8Rotate == 3) ? VX_TRUE : VX_FALSE;
    if (bQuarter && s32width == 3840) {
        s32width /= 2;
        s32Height /= 2;
    }
    const VX_BOOL bHdmiIn = (s32VippChannel == 4 || s32VippChannel == 5) ? VX_TRUE : VX_FALSE;

    // The sensor mode.
    VX_INT32 w1 = s32width, h1 = s32Height;
    if (bHdmiIn) {
        w1 = 1920;
        h1 = 1080;
    } else if (fps == 30) {
        w1 = vx_is_43_sensor_height(s32Height) ? 3520 : 3840;
        h1 = vx_is_43_sensor_height(s32Height) ? 2640 : 2160;
    } else if (fps == 60) {
        w1 = 1920;
        h1 = 1080;
    }

    ERRORTYPE ret = SUCCESS;
    for (int i = 0; i < kCreateAttempts; ++i) {
        ret = AW_MPI_VI_CreateVipp(s32VippChannel);
        if (ret == SUCCESS) break;
        port_usleep(kCreatePauseUs);
    }
    if (ret != SUCCESS) Vx_Sdk_CheckResult(ret, "AW_MPI_VI_CreateVipp(s32VippChannel)", __LINE__);
    vx_set_vipp_attr(s32VippChannel, (VX_UINT32)w1, (VX_UINT32)h1, fps, s32PixFmt, 0);

    // The scaled output.
    if (fps == 30 && s32VippChannel == 0) {
        VX_INT32 w2 = w1, h2 = h1;
        const VX_BOOL bZoom = g_stSystemData.stOsdData[VX_DATA_CURRENT].bDigitalZoom ? VX_TRUE : VX_FALSE;
        if (s32PixFmt == VX_PIXFMT_YUV_SEMIPLANAR_422 && s32Height == 480) {
            w2 = 640;
            h2 = 480;
        } else if (s32SteamType == VX_VI_STREAM_MIRACAST) {
            w2 = 1920;
            h2 = g_stSystemData.stOsdData[VX_DATA_CURRENT].s8ViewingAngle == 1 ? 1440 : 1080;
        } else if (s32SteamType == VX_VI_STREAM_UVC_VO || s32SteamType == VX_VI_STREAM_RECORD) {
            if (bZoom || s32Height != 2160) {
                if (s32Height == 960 || s32Height == 1440 || s32Height == 1536 || s32Height == 2880) {
                    w2 = 2048;
                    h2 = 1536;
                } else if (s32Height == 480 || s32Height == 768) {
                    w2 = 1024;
                    h2 = 768;
                } else {
                    w2 = 2048;
                    h2 = 1152;
                }
            }
        } else if (s32SteamType == VX_VI_STREAM_PHOTO) {
            if (s32Height == 768 || s32Height == 960 || s32Height == 1440 || s32Height == 1536 ||
                (s32Height == 2880 && g_stConfig.s32Dzoom > 0)) {
                w2 = 2048;
                h2 = 1536;
            } else if (s32Height == 480) {
                w2 = 1024;
                h2 = 768;
            } else if (s32Height != 2160 && s32Height != 2880) {
                w2 = 2048;
                h2 = 1152;
            }
        }
        vx_set_vipp_attr(s32VippChannel, (VX_UINT32)w2, (VX_UINT32)h2, fps, s32PixFmt, 1);
    } else if (fps == 30 && !bHdmiIn) {
        if (bQuarter) {
            const VX_BOOL b43 = (vx_is_43_sensor_height(s32Height) || s32Height == 3120) ? VX_TRUE : VX_FALSE;
            vx_set_vipp_attr(s32VippChannel, 2048, b43 ? 1536 : 1152, fps, s32PixFmt, 1);
        } else if (s32Height == 1080 || s32Height == 720) {
            vx_set_vipp_attr(s32VippChannel, 2048, 1152, fps, s32PixFmt, 1);
        }
        if (g_stConfig.bUvcStreaming) vx_set_vipp_attr(s32VippChannel, 2048, 1152, fps, s32PixFmt, 1);
    }
    VX_SDK_CHECK(AW_MPI_VI_EnableVipp(s32VippChannel));
}

VX_VOID Sdk_Video_SetIsp(VX_INT32 bOn) {
    if (bOn) {
        if (s_bIspState.exchange(1)) return;
        VX_SDK_CHECK(AW_MPI_ISP_Init());
        VX_SDK_CHECK(AW_MPI_ISP_Run(0));
    } else {
        if (!s_bIspState.exchange(0)) return;
        VX_SDK_CHECK(AW_MPI_ISP_Stop(0));
        VX_SDK_CHECK(AW_MPI_ISP_Exit());
    }
}

VX_INT32 Vx_Sdk_IspStarted(VX_VOID) { return s_bIspState; }

VX_VOID Vx_Sdk_DenoiseRestoreStep(VX_SDK_CONTEXT_S *pstContext) {
    if (!g_stSystemState.bDenoiseRestore) return;
    if (++s_s32DelayNum != kDenoiseRestoreFrames) return;  // one thread reaches it
    s_s32DelayNum = 0;
    AW_MPI_ISP_Set3NRAttr(pstContext->s32IspDev, 20 * g_stSystemData.stUvcData[VX_DATA_CURRENT].s8DeNoise);
    g_stSystemState.bDenoiseRestore = 0;
}
