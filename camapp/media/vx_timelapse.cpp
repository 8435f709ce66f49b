// Time-lapse recording: capture bound to the encoder in time-lapse mode,
// the encoder bound to a mux group writing one MP4 file.
#include "vx_timelapse.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "mpi_mux.h"
#include "mpi_sys.h"
#include "mpi_vi.h"
#include "port_dev.h"
#include "vx_record.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"

// group_config copies the whole structure into the record by its own size, so a size that differs
// from the record's constant must stop the build: the copy would otherwise no longer match the
// room kept for it.
static_assert(sizeof(MUX_GRP_ATTR_S) == VX_SDK_MUXGRP_ATTR_SIZE, "the record keeps the mux group attributes");

namespace {

// Microseconds, indexed by the stored level: one minute is 60 * 1000000. From one hour on
// (3600000000) the values pass the signed 32-bit range, so they must stay 64-bit on their way to
// the encoder.
const VX_INT64 kIntervalUs[VX_TIMELAPSE_LEVELS] = {
    60000000LL,     // 1 minute
    600000000LL,    // 10 minutes
    1800000000LL,   // 30 minutes
    3600000000LL,   // 1 hour
    10800000000LL,  // 3 hours
    21600000000LL,  // 6 hours
};
const VX_INT32 kGop = 30;
const VX_INT32 kGroupRateWord = 30000;
const VX_INT32 kNoAudioTrack = 266;
// The result create_channel takes to mean that the channel number is already in use. It only
// changes the message; the search goes on after other errors too.
const ERRORTYPE kMuxExists = ERRORTYPE(0xA0668004);

// What this start made, so that the stop tears down exactly that (a number
// another program holds is never destroyed) and a second stop does nothing.
struct Made {
    // Set before the first resource is made, so a stop also cleans up after a start that got only
    // part of the way.
    bool running;
    bool venc;
    bool virchn;
    // True only when both ends existed and the bind call succeeded; the stop unbinds on this flag
    // alone.
    bool vi_bound;
    bool mux_bound;
};
Made s_made;
// Static because the record keeps a pointer to it after vx_timepluse_prepare returns; the stop
// sets that pointer back to NULL.
MUX_CHN_ATTR_S s_stChnAttr;  // the record's stTimeLapseChnAttr points here

bool have_group(const VX_SDK_CONTEXT_S *c) { return c->s8MuxGrp >= 0 && c->s8MuxGrp < MUX_MAX_GRP; }

// The group's attributes: video only, at the encoder's rate.
VX_VOID group_config(VX_SDK_CONTEXT_S *c) {
    MUX_GRP_ATTR_S a;
    memset(&a, 0, sizeof a);
    a.mHeightOut = c->s32UvcHeight;
    a.mWidthOut = c->s32UvcWidth;
    a.mVideoBitRate = kGroupRateWord;
    a.mVideoEncodeType = c->s32MuxCodec;
    a.mAudioEncodeType = kNoAudioTrack;
    memcpy(c->stMuxGrpAttr, &a, sizeof a);
}

// Tries channel numbers 0..15 of the group with the file; 0, or -1 with s32MuxChn -1.
VX_INT32 create_channel(VX_SDK_CONTEXT_S *c) {
    // The record's own field is the loop counter, so on success it already holds the number the
    // stop must destroy. If 0 and 1 fail and 2 succeeds, s32MuxChn stays 2.
    for (c->s32MuxChn = 0; c->s32MuxChn < MUX_MAX_CHN; ++c->s32MuxChn) {
        const ERRORTYPE r = AW_MPI_MUX_CreateChn(c->s8MuxGrp, c->s32MuxChn, &s_stChnAttr, c->s32TimeLapseFd);
        if (r == SUCCESS) {
            printf("create mux group[%d] channel[%d] success, muxerId[%d]!\n", c->s8MuxGrp, c->s32MuxChn,
                   s_stChnAttr.mMuxerId);
            return 0;
        }
        if (r == kMuxExists)
            printf("mux group[%d] channel[%d] is exist, find next!\n", c->s8MuxGrp, c->s32MuxChn);
        else
            printf("fatal error! create mux group[%d] channel[%d] fail ret[0x%x], find next!\n", c->s8MuxGrp,
                   c->s32MuxChn, unsigned(r));
    }
    // After a full round the counter equals MUX_MAX_CHN, which the stop's ">= 0" test would take
    // for a real channel.
    c->s32MuxChn = -1;
    printf("fatal error! create mux channel fail!\n");
    return -1;
}

// These three helpers build the end points for both binding and unbinding, so the device, channel
// and group numbers in the record must not change between start and stop.
MPP_CHN_S vi_chn(const VX_SDK_CONTEXT_S *c) { return MPP_CHN_S{MOD_ID_VIU, c->s32CapDev0, c->s32Vipp2H265}; }
MPP_CHN_S venc_chn(const VX_SDK_CONTEXT_S *c) { return MPP_CHN_S{MOD_ID_VENC, 0, c->s32VencChnH265}; }
MPP_CHN_S mux_grp(const VX_SDK_CONTEXT_S *c) { return MPP_CHN_S{MOD_ID_MUX, 0, c->s8MuxGrp}; }

}  // namespace

// A level outside the table falls back to one minute instead of reading past it: level 3 gives
// 3600000000, level -1 gives 60000000.
VX_INT64 Vx_TimeLapse_Interval(VX_INT32 s32Level) {
    if (s32Level < 0 || s32Level >= VX_TIMELAPSE_LEVELS) {
        printf("time-lapse level[%d] unknown, %lld us taken\n", s32Level, static_cast<long long>(kIntervalUs[0]));
        return kIntervalUs[0];
    }
    return kIntervalUs[s32Level];
}

// Runs after the encoder attempt and before any stream is started. It returns -1 as soon as the
// group, the file or the channel fails; the bindings come last, so both flags are then still
// false. What was made by then stays in the record for the stop to release.
VX_INT32 vx_timepluse_prepare(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    if (s_made.venc) {
        MPPCallbackInfo cb = {c, vx_callbackwrapper_record};
        VX_SDK_CHECK(AW_MPI_VENC_RegisterCallback(c->s32VencChnH265, &cb));
    }
    group_config(c);
    if (vx_muxgrp_create(c) != 0) return -1;
    // The H.264 parameter sets come from the encoder channel and go to the group before the mux
    // channel is created; they are passed on only if the encoder delivered them.
    if (c->s32MuxCodec == VX_PT_H264) {
        VencHeaderData sets;
        memset(&sets, 0, sizeof sets);
        if (VX_SDK_CHECK(AW_MPI_VENC_GetH264SpsPpsInfo(c->s32VencChnH265, &sets)) == SUCCESS)
            VX_SDK_CHECK(AW_MPI_MUX_SetH264SpsPpsInfo(c->s8MuxGrp, &sets));
    } else {
        printf("no parameter sets for codec %d\n", c->s32MuxCodec);
    }
    // One file: no duration limit (a limit left from a recording must not
    // apply) and no size limit.
    memset(&s_stChnAttr, 0, sizeof s_stChnAttr);
    s_stChnAttr.mMuxerId = 0;
    s_stChnAttr.mMediaFileFormat = MEDIA_FILE_FORMAT_MP4;
    s_stChnAttr.mMaxFileDuration = 0;
    s_stChnAttr.mMaxFileSizeBytes = 0;
    s_stChnAttr.mFsWriteMode = 1;
    s_stChnAttr.mSimpleCacheSize = 4096;
    c->stTimeLapseChnAttr = &s_stChnAttr;
    // The descriptor stays in the record even when no channel can be created, and the stop closes
    // it.
    c->s32TimeLapseFd = port_open(ps8FileName, O_RDWR | O_CREAT, 0666);
    if (c->s32TimeLapseFd < 0) {
        printf("Failed to open %s\n", ps8FileName);
        return -1;
    }
    if (create_channel(c) != 0) return -1;
    if (s_made.virchn && s_made.venc) {
        const MPP_CHN_S vi = vi_chn(c), ve = venc_chn(c);
        s_made.vi_bound =
            Vx_Sdk_CheckResult(AW_MPI_SYS_Bind(&vi, &ve), "AW_MPI_SYS_Bind(&ViChn, &VeChn)", __LINE__) == SUCCESS;
    }
    // This point is reached only with a group and a channel in place, so the encoder is the only
    // end left to check.
    if (s_made.venc) {
        const MPP_CHN_S ve = venc_chn(c), mux = mux_grp(c);
        s_made.mux_bound =
            Vx_Sdk_CheckResult(AW_MPI_SYS_Bind(&ve, &mux), "AW_MPI_SYS_Bind(&VeChn, &MuxGrp)", __LINE__) == SUCCESS;
    }
    return 0;
}

// A second start while one is running returns 0 and ignores the new file name and bit rate; the
// current file goes on.
VX_INT32 Vx_Storage_TimePlusStart(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName, VX_DOUBLE fMbps) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    if (s_made.running) {
        printf("time-lapse already running\n");
        return 0;
    }
    memset(&s_made, 0, sizeof s_made);
    s_made.running = true;
    // These three are reset before anything can fail, so that a stop never acts on numbers left
    // from earlier use.
    c->s8MuxGrp = VX_MUXGRP_NONE;
    c->s32MuxChn = -1;
    c->s32TimeLapseFd = -1;
    Vx_COMM_StartViChn(c->s32CapDev0, c->s32VoWidth, c->s32VoHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_REC);
    Vx_COMM_HoldVipp(c->s32CapDev0, VX_VIPP_USER_TIMELAPSE);
    s_made.virchn = VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(c->s32CapDev0, c->s32Vipp2H265, NULL)) == SUCCESS;
    // One byte carries both settings, flip in the high four bits and mirror in the low four: 0x10
    // means flip 1 and mirror 0, 0x01 the reverse.
    const VX_UINT8 roll = VX_UINT8(g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll);
    g_stSystemState.u8FlipState = roll >> 4;
    g_stSystemState.u8MirrorState = roll & 0x0f;
    Vx_COMM_VIDEO_SetVideoMirrorAndFlip(roll >> 4, roll & 0x0f);
    // The mode says "recording" only once this runs: the live picture's
    // setter may pass the time-lapse's own device by.
    VX_SDK_CHECK(AW_MPI_VI_SetVippMirror(c->s32CapDev0, roll & 0x0f));
    VX_SDK_CHECK(AW_MPI_VI_SetVippFlip(c->s32CapDev0, roll >> 4));

    VENC_CHN_ATTR_S attr;
    VENC_FRAME_RATE_S rate;
    Vx_COMM_ConfigEncode(&attr, &rate, c->s32RecordCodec, c->s32VoWidth, fMbps, c->s32VoHeight, kGop, c->s32SrcFps,
                         c->s32DstFps, c->s8Rotate);
    s_made.venc = VX_SDK_CHECK(AW_MPI_VENC_CreateChn(c->s32VencChnH265, &attr)) == SUCCESS;
    if (s_made.venc) {
        VX_SDK_CHECK(AW_MPI_VENC_SetFrameRate(c->s32VencChnH265, &rate));
        const VX_INT64 s64TimePlas = Vx_TimeLapse_Interval(g_stSystemData.stOsdData[VX_DATA_CURRENT].s8TimePluse);
        VX_SDK_CHECK(AW_MPI_VENC_SetTimeLapse(c->s32VencChnH265, s64TimePlas));
    }
    // Must be set before the prepare call, which reads it for the group attributes and for the
    // parameter set choice.
    c->s32MuxCodec = c->s32RecordCodec;
    vx_timepluse_prepare(c, ps8FileName);
    // Capture, encoder and group start only now, after the prepare call has had its chance to bind
    // them, and each only if it exists.
    if (s_made.virchn) VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(c->s32CapDev0, c->s32Vipp2H265));
    if (s_made.venc) VX_SDK_CHECK(AW_MPI_VENC_StartRecvPic(c->s32VencChnH265));
    if (have_group(c)) VX_SDK_CHECK(AW_MPI_MUX_StartGrp(c->s8MuxGrp));
    return 0;
}

VX_INT32 Vx_Storage_TimePlusStop(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    if (!s_made.running) return 0;
    if (s_made.venc) {
        VX_INT64 s64Interval = 0;
        VX_SDK_CHECK(AW_MPI_VENC_GetTimeLapse(c->s32VencChnH265, &s64Interval));
    }
    // Stopping follows the stream from its source: capture, then encoder, then group, so no new
    // frames enter while the later stages shut down.
    if (s_made.virchn) VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(c->s32CapDev0, c->s32Vipp2H265));
    if (s_made.venc) VX_SDK_CHECK(AW_MPI_VENC_StopRecvPic(c->s32VencChnH265));
    if (have_group(c)) {
        printf("stop mux grp\n");
        VX_SDK_CHECK(AW_MPI_MUX_StopGrp(c->s8MuxGrp));
        if (c->s32MuxChn >= 0) VX_SDK_CHECK(AW_MPI_MUX_DestroyChn(c->s8MuxGrp, c->s32MuxChn));
    }
    if (s_made.vi_bound) {
        const MPP_CHN_S vi = vi_chn(c), ve = venc_chn(c);
        Vx_Sdk_CheckResult(AW_MPI_SYS_UnBind(&vi, &ve), "AW_MPI_SYS_UnBind(&stViChn, &stVeChn)", __LINE__);
    }
    if (s_made.mux_bound) {
        const MPP_CHN_S ve = venc_chn(c), mux = mux_grp(c);
        Vx_Sdk_CheckResult(AW_MPI_SYS_UnBind(&ve, &mux), "AW_MPI_SYS_UnBind(&stVeChn, &stMuxGrp)", __LINE__);
    }
    if (s_made.virchn) VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(c->s32CapDev0, c->s32Vipp2H265));
    // The capture device can have other users. It is disabled and destroyed only when letting go
    // reports true, and after this recording's virtual channel is gone.
    if (Vx_COMM_LetGoVipp(c->s32CapDev0, VX_VIPP_USER_TIMELAPSE)) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVipp(c->s32CapDev0));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(c->s32CapDev0));
    }
    if (s_made.venc) {
        VX_SDK_CHECK(AW_MPI_VENC_ResetChn(c->s32VencChnH265));
        VX_SDK_CHECK(AW_MPI_VENC_DestroyChn(c->s32VencChnH265));
    }
    if (have_group(c)) VX_SDK_CHECK(AW_MPI_MUX_DestroyGrp(c->s8MuxGrp));
    // Closed only after the mux channel and group are destroyed, because the channel was created
    // on this descriptor.
    if (c->s32TimeLapseFd >= 0) port_close(c->s32TimeLapseFd);
    c->s32TimeLapseFd = -1;
    c->s8MuxGrp = VX_MUXGRP_NONE;
    c->s32MuxChn = -1;
    c->stTimeLapseChnAttr = NULL;
    // Clears the running flag as well, so a repeated stop returns at once and the next start is
    // accepted.
    memset(&s_made, 0, sizeof s_made);
    return 0;
}
