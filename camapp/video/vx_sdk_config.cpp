// The video configuration record and its start-up defaults.
#include "vx_sdk_config.h"

#include <new>

// Holds the one record that the capture, encoder and display code shares, and gives it its
// start-up values. The clear has to run before the defaults are stored: the defaults set only part
// of the fields, and the others, such as thread handles and blitter descriptors, rely on zero
// meaning none or not open.
VX_SDK_CONTEXT_S g_stConfig;

VX_VOID Vx_SdkConfig_Clear(VX_SDK_CONTEXT_S *pstContext) {
    // Value-initialisation zeroes every field, atomics included.
    new (pstContext) VX_SDK_CONTEXT_S();
}

VX_VOID Vx_SdkConfig_SetDefaults(VX_SDK_CONTEXT_S *pstContext) {
    VX_SDK_CONTEXT_S &c = *pstContext;
    c.s32CapDev0 = 0;
    c.s32CapDev1 = 1;
    c.s32CapDev4 = 4;
    c.s32RecCapDev = 0;
    c.s32IspDev = 0;
    c.s32UvcWidth = 1920;
    c.s32UvcHeight = 1080;
    c.s32VoWidth = 1920;
    c.s32VoHeight = 1080;
    c.s32PixFmt = VX_PIXFMT_YUV_SEMIPLANAR_420;
    c.s32UvcCodec = VX_PT_MJPEG;
    c.s32SrcFps = 30;
    c.s32DstFps = 30;
    c.s32BitRate = 100000000;
    c.s32EncWidth = 3840;
    c.s32EncHeight = 2160;
    c.s32Gop = 90;
    c.s32Vipp2Mj = 0;
    c.s32Vipp2Vo = 1;
    c.s32Vipp2H265 = 2;
    c.s32Vipp2Photo = 3;
    c.s32Hdmi2Vo = 3;
    c.s32VoDev = 0;
    c.s32HdmiVoDev = 0;
    c.s32UiLayer = 0;
    c.s32VencChnMj = 0;
    c.s32VencChnH265 = 1;
    c.s32VencChnPhoto = 3;
    // Even and not 2, so Sdk_Video_StartUvc runs the MJPEG path.
    c.s32StreamMode = VX_STREAM_MODE_ENC_VO;
    c.s32RecordCodec = VX_PT_H264;
}
