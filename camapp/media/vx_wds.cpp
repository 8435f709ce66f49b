// The wireless-display encoder and stream.
#include "vx_wds.h"

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "mpi_aenc.h"
#include "mpi_ai.h"
#include "mpi_mux.h"
#include "mpi_sys.h"
#include "mpi_venc.h"
#include "mpi_vi.h"
#include "port_shell.h"
#include "screenrelay.h"
#include "sys_os.h"
#include "vx_g2d.h"
#include "vx_pic_mode.h"
#include "vx_record.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_system_state.h"

// Null until the first start. Vx_Mira_Start sets it before building anything and Vx_Mira_Stop
// leaves it set, so after a stop it still points at the record last used.
VX_SDK_CONTEXT_S *g_ConfigContext = nullptr;

namespace {

const VX_INT32 kWidth = 1920;
const VX_INT32 kHeight = 1080;
const VX_INT32 kKeyInterval = 5;  // a display that joins late waits at most 5 frames

// Goes up before the feed thread is created and down before the join, so the join waits for a
// thread that has been told to end. The thread gets its address through s_stFeed.
std::atomic<VX_INT32> s_bH265StreamTaskEnable{0};
// Static because the thread is given its address and goes on using it after Vx_Mira_Start has
// returned. The member pointers pick the capture, encoder and blitter fields of the context, which
// is filled in just before the thread starts.
VX_ZOOM_FEED_S s_stFeed = {nullptr,
                           &s_bH265StreamTaskEnable,
                           &VX_SDK_CONTEXT_S::s32CapDev0,
                           &VX_SDK_CONTEXT_S::s32Vipp2Mj,
                           &VX_SDK_CONTEXT_S::s32VencChnMj,
                           &VX_SDK_CONTEXT_S::s32G2dFdMira,
                           0,
                           VX_FALSE};
// The stream's encoder channel is a fixed number that the USB camera path
// uses too: only the one this stream created is taken down.
bool s_bVencMade = false;

sem_t s_stMiraSem;

bool no_output_runs() { return Vx_State_GetStreamState() == VX_STREAM_NONE; }

// The range test guards every use of the group number, so a stop after a failed create, or a
// second stop, passes over the group steps.
bool grp_made(const VX_SDK_CONTEXT_S *c) { return c->s8MuxGrp >= 0 && c->s8MuxGrp < MUX_MAX_GRP; }

MPP_CHN_S chn_of(const VX_SDK_CHN_S &c) { return MPP_CHN_S{MOD_ID_E(c.mModId), c.mDevId, c.mChnId}; }

// Builds the output side in the order the platform needs: attributes, group, callback, parameter
// sets, channels, then the binds. Without a group it returns early and nothing is bound.
VX_VOID prepare(VX_SDK_CONTEXT_S *c) {
    MPPCallbackInfo cb = {c, vx_callbackwrapper_mira};
    // The encoder reports here when it has finished with a frame. Without this callback no frame
    // would go back to the capture channel through vx_callbackwrapper_mira.
    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_RegisterCallback(c->s32VencChnMj, &cb));
    vx_muxgrp_config(c);
    MUX_GRP_ATTR_S attr;
    // The attributes are copied out, given their mux mode and copied back between the config and
    // the create, so that the group is created with the changed mode.
    memcpy(&attr, c->stMuxGrpAttr, sizeof attr);
    attr.mMuxMode = 3;
    memcpy(c->stMuxGrpAttr, &attr, sizeof attr);
    if (vx_muxgrp_create(c) != 0) {
        printf("create mux group fail\n");
        return;
    }
    VX_SDK_CHECK(AW_MPI_MUX_RegisterCallback(c->s8MuxGrp, &cb));
    // An H.264 stream cannot be decoded without its parameter sets, so they are fetched from the
    // encoder, which must exist by now, and given to the muxer before the group starts.
    if (c->s32MuxCodec == VX_PT_H264 && s_bVencMade) {
        VencHeaderData sets;
        memset(&sets, 0, sizeof sets);
        if (VX_SDK_CHECK(AW_MPI_VENC_GetH264SpsPpsInfo(c->s32VencChnMj, &sets)) == SUCCESS)
            VX_SDK_CHECK(AW_MPI_MUX_SetH264SpsPpsInfo(c->s8MuxGrp, &sets));
    }
    vx_create_mux_chns(c);
    const MPP_CHN_S grp = {MOD_ID_MUX, 0, c->s8MuxGrp};
    if (s_bVencMade) {
        const MPP_CHN_S venc = {MOD_ID_VENC, 0, c->s32VencChnMj};
        VX_SDK_CHECK(AW_MPI_SYS_Bind(&venc, &grp));
    }
    if (c->s8AEncChnId >= 0) {
        const MPP_CHN_S aenc = chn_of(c->stAEncChn);
        VX_SDK_CHECK(AW_MPI_SYS_Bind(&aenc, &grp));
    }
    c->s32RecordState = VX_RECORD_STATE_PREPARED;
}

// The frame must go back to the very device and channel it was taken from, or the capture runs out
// of buffers.
VX_VOID release_frame(VX_SDK_CONTEXT_S *c, VIDEO_FRAME_INFO_S *frame) {
    AW_MPI_VI_ReleaseFrame(c->s32CapDev0, c->s32Vipp2Mj, frame);
}

}  // namespace

// Serves both the encoder and the mux group, told apart by the module id, with the context as
// cookie. It returns 0 for events it does not handle too.
ERRORTYPE vx_callbackwrapper_mira(VX_VOID *cookie, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(cookie);
    if (!c || !pChn) return 0;
    if (pChn->mModId == MOD_ID_VENC) {
        if (event == MPP_EVENT_RELEASE_VIDEO_BUFFER && pEventData)
            release_frame(c, static_cast<VIDEO_FRAME_INFO_S *>(pEventData));
        return 0;
    }
    if (pChn->mModId != MOD_ID_MUX) return 0;
    switch (event) {
    case MPP_EVENT_NEED_NEXT_FD:
        printf("find next mux fd\n");
        break;
    case MPP_EVENT_RECORD_DONE: {
        const MUX_FILE_EVENT_S *e = static_cast<const MUX_FILE_EVENT_S *>(pEventData);
        printf("file done, mux_id=%d\n", e ? e->mMuxerId : -1);
        port_system("sync");
        break;
    }
    case MPP_EVENT_BSFRAME_AVAILABLE: {
        const MUX_BS_DATA_S *bs = static_cast<const MUX_BS_DATA_S *>(pEventData);
        // Stream types 0 and 1 carry no TS packets; the length is the
        // platform's and must fit the library's int.
        if (bs && bs->mCallbackOutFlag == 1 && bs->mStreamType > 1 && bs->mpData && bs->mLen > 0 &&
            bs->mLen <= 0x7fffffffu)
            Vx_Wds_StreamWriteFrame(bs->mpData, VX_INT32(bs->mLen));
        break;
    }
    default:
        break;
    }
    return 0;
}

// Builds from the source to the sink: capture, audio, encoder, mux group. Then it starts them and
// lastly creates the thread that feeds frames, so the first frame finds its receivers running.
VX_INT32 Vx_Mira_Start(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Name, VX_DOUBLE fMbps) {
    (void)ps8Name;
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    g_ConfigContext = c;
    c->s32UvcWidth = kWidth;
    c->s32UvcHeight = kHeight;
    Vx_COMM_StartViChn(c->s32CapDev0, kWidth, kHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_WDS);
    // Counts this stream as a user of the capture device. The stop gives the hold back and
    // dismantles the device when Vx_COMM_LetGoVipp says so.
    Vx_COMM_HoldVipp(c->s32CapDev0, VX_VIPP_USER_WDS);
    Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
    VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(c->s32CapDev0, c->s32Vipp2Mj, NULL));
    if (no_output_runs()) Sdk_Video_SetIsp(1);

    sem_init(&s_stMiraSem, 0, 0);
    c->stRecordSem = &s_stMiraSem;
    vx_sinks_init(c);
    c->s32RecordState = VX_RECORD_STATE_IDLE;
    // Cleared before prepare, so that a number left from an earlier user of this field is not
    // taken for a group of this stream.
    c->s8MuxGrp = VX_MUXGRP_NONE;
    const VX_OUTPUT_SINK_INFO_S sink = {0, MEDIA_FILE_FORMAT_TS, -1, 0, 1};
    c->s32MuxerId = vx_addOutputFormatAndOutputSink_1(c, &sink);

    // The sound is made ready but not started: the stream carries its track
    // without data, which the muxer does not wait for.
    vx_create_audio_chain(c);

    VENC_CHN_ATTR_S attr;
    VENC_FRAME_RATE_S rate;
    Vx_COMM_ConfigEncode(&attr, &rate, c->s32RecordCodec, kWidth, fMbps, kHeight, kKeyInterval, c->s32SrcFps,
                         c->s32DstFps, c->s8Rotate);
    // A failed create leaves the flag false, and each later encoder step, here and in the stop, is
    // then skipped.
    s_bVencMade = VX_SDK_CHECK(AW_MPI_VENC_CreateChn(c->s32VencChnMj, &attr)) == SUCCESS;
    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_SetFrameRate(c->s32VencChnMj, &rate));
    c->s32MuxCodec = c->s32RecordCodec;
    if (c->s32G2dFdMira < 1) c->s32G2dFdMira = Vx_G2d_G2dOpen();

    prepare(c);

    VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_StartRecvPic(c->s32VencChnMj));
    if (grp_made(c)) VX_SDK_CHECK(AW_MPI_MUX_StartGrp(c->s8MuxGrp));

    c->s32RecordState = VX_RECORD_STATE_RECORDING;
    s_stFeed.pstContext = c;
    // Set before the thread exists: a thread that found 0 here could end at once.
    s_bH265StreamTaskEnable = 1;
    if (pthread_create(&c->tRecordThread, nullptr, Vipp2H264ZoomThread, &s_stFeed) != 0) {
        printf("create Vipp2H264ZoomThread failed!!\n");
        // A zero thread slot tells Vx_Mira_Stop that there is nothing to join.
        c->tRecordThread = 0;
        s_bH265StreamTaskEnable = 0;
    }
    if (no_output_runs()) Vx_Set_PicMode();
    return 0;
}

// Ends the feed thread first, then cuts the binds, stops the channels and destroys them. The ids
// and flags reset on the way make a second call skip the parts already gone.
VX_INT32 Vx_Mira_Stop(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    // Takes one pending post if there is one and never blocks.
    if (c->stRecordSem) sem_trywait(static_cast<sem_t *>(c->stRecordSem));
    c->s32RecordState = VX_RECORD_STATE_STOPPED;
    if (c->tRecordThread) {
        // The thread uses the capture channel, the encoder and the blitter, so it must have ended
        // before any of them is closed below.
        s_bH265StreamTaskEnable = 0;
        sys_os_join_thread(c->tRecordThread);
        c->tRecordThread = 0;
    }
    Vx_G2d_G2dClose(&c->s32G2dFdMira);
    if (no_output_runs()) Sdk_Video_SetIsp(0);

    const MPP_CHN_S grp = {MOD_ID_MUX, 0, c->s8MuxGrp};
    const MPP_CHN_S venc = {MOD_ID_VENC, 0, c->s32VencChnMj};
    // The endpoints and flags are taken before the teardown, so no step below depends on an id
    // that has meanwhile become -1.
    const MPP_CHN_S ai = chn_of(c->stAiChn), aenc = chn_of(c->stAEncChn);
    const bool ai_made = c->s8AIChnId >= 0, aenc_made = c->s8AEncChnId >= 0;
    if (grp_made(c) && s_bVencMade) VX_SDK_CHECK(AW_MPI_SYS_UnBind(&venc, &grp));
    if (grp_made(c) && aenc_made) VX_SDK_CHECK(AW_MPI_SYS_UnBind(&aenc, &grp));

    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_StopRecvPic(c->s32VencChnMj));
    VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    if (aenc_made) VX_SDK_CHECK(AW_MPI_AENC_StopRecvPcm(c->s8AEncChnId));
    if (ai_made) VX_SDK_CHECK(AW_MPI_AI_DisableChn(c->s8AIDevId, c->s8AIChnId));
    VX_SDK_CHECK(AW_MPI_AI_Disable(c->s8AIDevId));

    if (grp_made(c)) {
        printf("stop mux grp\n");
        VX_SDK_CHECK(AW_MPI_MUX_StopGrp(c->s8MuxGrp));
        // The channels go first, each in its own group: the group does not
        // take them along.
        vx_destroy_mux_chns(c, c->s8MuxGrp);
        printf("destory mux grp\n");
        VX_SDK_CHECK(AW_MPI_MUX_DestroyGrp(c->s8MuxGrp));
        c->s8MuxGrp = VX_MUXGRP_NONE;
    }

    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_DestroyChn(c->s32VencChnMj));
    s_bVencMade = false;
    VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    // This bind joins the two audio channels, so it is undone when both were made, after both have
    // stopped and before either is destroyed.
    if (ai_made && aenc_made) VX_SDK_CHECK(AW_MPI_SYS_UnBind(&ai, &aenc));
    if (ai_made) {
        VX_SDK_CHECK(AW_MPI_AI_ResetChn(c->s8AIDevId, c->s8AIChnId));
        VX_SDK_CHECK(AW_MPI_AI_DestroyChn(c->s8AIDevId, c->s8AIChnId));
        c->s8AIChnId = -1;
    }
    if (aenc_made) {
        VX_SDK_CHECK(AW_MPI_AENC_ResetChn(c->s8AEncChnId));
        VX_SDK_CHECK(AW_MPI_AENC_DestroyChn(c->s8AEncChnId));
        c->s8AEncChnId = -1;
    }
    // Comes after the virtual channel is destroyed, since that channel belongs to the device.
    // While another user holds the device it stays up.
    if (Vx_COMM_LetGoVipp(c->s32CapDev0, VX_VIPP_USER_WDS)) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVipp(c->s32CapDev0));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(c->s32CapDev0));
    }
    vx_close_recordfd(c);
    return 0;
}
