// The capture channels and the USB camera's encoder path: the media
// platform's start, a capture channel with its size rules, the encoder
// configuration all encoders share, the start and stop of the USB camera
// pipeline and its frame threads (capture -> blitter -> encoder -> frame
// cache, or capture repacked as YUYV -> frame cache), and the stored JPEG
// pictures sent instead of the live picture (logo, HDMI-input placeholder).
// The platform start, the capture channels and the ISP are shared with the
// display path, as are the result lines every checked platform call prints.
#ifndef VX_SDK_VIDEO_H
#define VX_SDK_VIDEO_H

#include "mpi_common.h"
#include "mpi_venc.h"
#include "vx_sdk_config.h"
#include "vx_type.h"

// Capture stream types of Vx_COMM_StartViChn.
#define VX_VI_STREAM_UVC   0  // USB camera or display
#define VX_VI_STREAM_WDS   1  // wireless display
#define VX_VI_STREAM_REC   2  // recording
#define VX_VI_STREAM_PHOTO 3  // still picture

#define VX_LENSVSYNC_SEL_CAP0 "echo 0 > /sys/module/lensvsync/parameters/lensvsync_sel"
#define VX_LENSVSYNC_SEL_CAP1 "echo 1 > /sys/module/lensvsync/parameters/lensvsync_sel"

#define VX_CAP_DEV_CAMERA  0
#define VX_CAP_DEV_RAW     2
#define VX_CAP_DEV_HDMI_IN 5

#define VX_LOGO_1080P_FILE "/mnt/app_data/KOVAlogo_1080p.jpg"
#define VX_LOGO_720P_FILE  "/mnt/app_data/KOVAlogo_720p.jpg"
#define VX_LOGO_1080P_SIZE 56023
#define VX_LOGO_720P_SIZE  31331
#define VX_LOGO_FRAMES     10
#define VX_PLACEHOLDER_DIR "/mnt/app_data/hdmi_input/"
#define VX_PLACEHOLDER_MAX 69233

// The placeholder picture of a stream height: its board path and length.
typedef struct {
    VX_INT32 s32Height;  // 0: every other height
    const char *pFile;
    VX_UINT32 u32Size;
} VX_PLACEHOLDER_S;
const VX_PLACEHOLDER_S *Vx_Placeholder_Of(VX_INT32 s32Height);

// Prints "<call>:OK 0x0" for a success, else the error line with the source
// path, the line and the call text; returns ret.
ERRORTYPE Vx_Sdk_CheckResult(ERRORTYPE ret, const char *pcCall, VX_INT32 s32Line);
#define VX_SDK_CHECK(call) Vx_Sdk_CheckResult((call), #call, __LINE__)

// Starts the media platform; no capture device has a user yet.
VX_INT32 Sdk_Video_Init(VX_VOID);
VX_VOID Vx_COMM_StartViChn(VX_INT32 s32VippChannel, VX_INT32 s32width, VX_INT32 s32Height, VX_INT32 fps,
                           VX_INT32 s32PixFmt, VX_INT32 s32SteamType);

// Who runs a capture device. Several can share one: a recording while the
// host streams takes the display's device, and a still or a recording the USB
// camera's. Each user holds the device from its start and lets go at its stop;
// only the last one may disable and destroy it, or the others' channels and
// the frames they hold go with it.
enum {
    VX_VIPP_USER_DISPLAY = 1u << 0,
    VX_VIPP_USER_USB = 1u << 1,
    VX_VIPP_USER_RECORD = 1u << 2,
    VX_VIPP_USER_TIMELAPSE = 1u << 3,
    VX_VIPP_USER_PHOTO = 1u << 4,
    VX_VIPP_USER_WDS = 1u << 5,
    VX_VIPP_USER_HDMI_IN = 1u << 6,
};
VX_VOID Vx_COMM_HoldVipp(VX_INT32 s32VippChannel, VX_UINT32 u32User);
// VX_TRUE when no other user holds the device: the caller disables and destroys it.
VX_BOOL Vx_COMM_LetGoVipp(VX_INT32 s32VippChannel, VX_UINT32 u32User);
// 0, or 1 for an unknown codec.
VX_INT32 Vx_COMM_ConfigEncode(VENC_CHN_ATTR_S *pstAttr, VENC_FRAME_RATE_S *pstRate, VX_INT32 s32Codec,
                              VX_INT32 s32Width, VX_DOUBLE dBitRate, VX_INT32 s32Height, VX_INT32 s32Gop,
                              VX_INT32 s32SrcFps, VX_INT32 s32DstFps, VX_UINT8 u8Rotate);
// 1 starts the ISP unless started; 0 stops it if started.
VX_VOID Sdk_Video_SetIsp(VX_INT32 bOn);
// 1 while the ISP runs by the USB camera path's or the display's start.
VX_INT32 Vx_Sdk_IspStarted(VX_VOID);
// One frame of the 3D-noise-reduction restore after a rotation change: the
// frame threads (USB camera and display) count together; the 16th frame sets
// the strength back to 20 x the saved denoise level and ends the restore.
VX_VOID Vx_Sdk_DenoiseRestoreStep(VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Sdk_Video_StartUvc(VX_INT32 s32CapDev, VX_SDK_CONTEXT_S *pstContext);
VX_INT32 Sdk_Video_StopUvc(VX_INT32 s32CapDev, VX_SDK_CONTEXT_S *pstContext);
VX_INT32 VX_UVC_PutMjpegData(const VENC_STREAM_S *pstStream);
VX_INT32 VX_UVC_PutYuvData(const VIDEO_FRAME_INFO_S *pstFrame);
// Loads the logo of the stream height in the R1 mode and restarts the count
// of logo frames sent.
VX_VOID Vx_ReadMjepg2File(VX_VOID);
VX_VOID Vx_HdmiInputReadMjpeg(VX_VOID);
// Capture channel 2 at 3840x2160, 30 frames per second, 4:2:0, with its
// virtual channel 0 enabled; nothing in the camera calls it.
VX_VOID Sdk_Video_StartRaw(VX_VOID);
VX_INT32 SDK_Require_IDR(VX_SDK_CONTEXT_S *pstContext);
ERRORTYPE vx_venc_callback(VX_VOID *pContext, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData);

#endif
