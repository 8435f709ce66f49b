// The MP4 recorder on the media platform.
#include "vx_record.h"

#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "mpi_aenc.h"
#include "mpi_ai.h"
#include "mpi_sys.h"
#include "mpi_venc.h"
#include "mpi_vi.h"
#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"
#include "port_shell.h"
#include "sys_os.h"
#include "vx_g2d.h"
#include "vx_peer_calls.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_storage.h"
#include "vx_system_state.h"

namespace {

// The three encoder and mux "exists" codes only pick the message printed in a channel or group
// search. The search moves to the next number on other failures too.
const ERRORTYPE kVencExists = MPP_ERR_CODE(MOD_ID_VENC, EN_ERR_CHN_EXIST);  // 0xA0088004
// For the audio input this code decides the flow: it is the one failure after which
// vx_create_aichn tries the next channel.
const ERRORTYPE kAiExists = MPP_ERR_CODE(MOD_ID_AI, EN_ERR_CHN_EXIST);      // 0xA0158004
const ERRORTYPE kAiNotStarted = MPP_ERR_CODE(MOD_ID_AI, EN_ERR_UNEXIST);    // 0xA0158005
const ERRORTYPE kAencExists = MPP_ERR_CODE(MOD_ID_AENC, EN_ERR_CHN_EXIST);  // 0xA0178004
const ERRORTYPE kMuxExists = MPP_ERR_CODE(MOD_ID_MUX, EN_ERR_CHN_EXIST);    // 0xA0668004
const VX_INT32 kVencChnMax = 16;
const VX_INT32 kFrameWaitMs = 500;
const unsigned long kGetFramePauseUs = 30000;
const VX_INT32 kAudioRate = 48000;
const VX_INT32 kAudioChannels = 2;
const VX_INT32 kAudioBits = 16;

// Run flag of the feed thread: the start sets it to 1 before the thread exists, the stop sets it
// to 0 and then joins. It is atomic because the thread polls it without a lock.
std::atomic<VX_INT32> s_bH265StreamTaskEnable{0};
// The feed names context fields through member pointers, so the thread looks up the current
// device, channel and descriptor at every use. The context pointer stays null until the start
// fills it in. The object is static, so it outlives the thread that reads it.
VX_ZOOM_FEED_S s_stFeed = {nullptr,
                           &s_bH265StreamTaskEnable,
                           &VX_SDK_CONTEXT_S::s32RecCapDev,
                           &VX_SDK_CONTEXT_S::s32Vipp2H265,
                           &VX_SDK_CONTEXT_S::s32VencChnH265,
                           &VX_SDK_CONTEXT_S::s32G2dFd,
                           kFrameWaitMs,
                           VX_TRUE};
sem_t s_stRecordSem;
// One stop at a time; a stop from the mux callback that finds one running
// leaves everything to it.
std::mutex s_stopMu;
// The mux group a stop from the group's own callback could not destroy.
std::atomic<VX_INT32> s_s32LeftMuxGrp{-1};
// True only on the mux callback's own thread, and only while that callback is inside
// Vx_Storage_RecordStop. Being thread_local, it leaves a stop called at the same moment from
// another thread on the ordinary path.
thread_local bool t_bInMuxCallback = false;

MPP_CHN_S chn_of(const VX_SDK_CHN_S &c) { return MPP_CHN_S{MOD_ID_E(c.mModId), c.mDevId, c.mChnId}; }

// vx_muxgrp_config and vx_muxgrp_create copy the whole structure to and from a plain byte field of
// the context. A size mismatch would overrun that field or leave part of it unused, so the build
// fails instead.
static_assert(sizeof(MUX_GRP_ATTR_S) == VX_SDK_MUXGRP_ATTR_SIZE, "the record holds the group attributes");

// ---- the sink list: a circular list through each node's stList ----

VX_SDK_LIST_S *head(VX_SDK_CONTEXT_S *c) { return &c->stSinkList; }

// An empty list is the head pointing at itself in both directions, so append and unlink need no
// special case for the first or last node.
VX_VOID list_init(VX_SDK_CONTEXT_S *c) { c->stSinkList.next = c->stSinkList.prev = head(c); }

// A null next means the list was never set up. An empty list has the head's own address there, so
// it counts as ready.
bool list_ready(VX_SDK_CONTEXT_S *c) { return c->stSinkList.next != nullptr; }

// The links hold the address of a node's stList member, not of the node, so the member's offset is
// taken off. If stList sat 0x50 bytes into the node, a link of 0x1050 would give the node at
// 0x1000.
VX_OUTPUT_SINK_NODE_S *node_of(VX_VOID *link) {
    return reinterpret_cast<VX_OUTPUT_SINK_NODE_S *>(static_cast<char *>(link) -
                                                     offsetof(VX_OUTPUT_SINK_NODE_S, stList));
}

// Calls fn for each node in the order they were added, and does nothing on a list never set up. It
// takes no lock itself: the callers in this file hold stSinkLock around it.
template <class F>
VX_VOID for_each_sink(VX_SDK_CONTEXT_S *c, F fn) {
    if (!list_ready(c)) return;
    for (VX_VOID *l = c->stSinkList.next; l != head(c);) {
        // The successor is read before fn runs, because vx_close_recordfd unlinks and frees the
        // node inside fn.
        VX_VOID *next = static_cast<VX_SDK_LIST_S *>(l)->next;
        fn(node_of(l));
        l = next;
    }
}

// Adds at the tail. On an empty list the last link is the head itself, so setting last->next also
// sets the head's first node.
VX_VOID list_append(VX_SDK_CONTEXT_S *c, VX_OUTPUT_SINK_NODE_S *n) {
    VX_SDK_LIST_S *last = static_cast<VX_SDK_LIST_S *>(c->stSinkList.prev);
    n->stList.next = head(c);
    n->stList.prev = last;
    last->next = &n->stList;
    c->stSinkList.prev = &n->stList;
}

// Joins the two neighbours. The node's own links are left as they were, so it must be freed or
// appended again before anything follows them.
VX_VOID list_unlink(VX_OUTPUT_SINK_NODE_S *n) {
    static_cast<VX_SDK_LIST_S *>(n->stList.prev)->next = n->stList.next;
    static_cast<VX_SDK_LIST_S *>(n->stList.next)->prev = n->stList.prev;
}

// Holds stSinkLock for a scope. The lock guards the sink list and the changes of the record state
// while recording runs. It is made with default attributes and is not recursive, so code inside
// such a scope must not call a function that takes it again, such as record_state or
// vx_create_mux_chns.
struct SinkLock {
    explicit SinkLock(VX_SDK_CONTEXT_S *c) : mu(&c->stSinkLock) { pthread_mutex_lock(mu); }
    ~SinkLock() { pthread_mutex_unlock(mu); }
    pthread_mutex_t *mu;
};

// The record state as the callback thread sees it (the stop changes it under the lock).
VX_INT32 record_state(VX_SDK_CONTEXT_S *c) {
    SinkLock lk(c);
    return c->s32RecordState;
}

// Creates the node's mux channel, trying indices 0 to 15; false when none is free.
bool create_mux_chn(VX_SDK_CONTEXT_S *pstSdkContext, VX_OUTPUT_SINK_NODE_S *n) {
    // Both callers hold the sink lock here, which also covers the context's s32MuxChn: it follows
    // each index tried, while the node's own s32MuxChn is set only to a channel that was really
    // made.
    const VX_INT32 grp = pstSdkContext->s8MuxGrp;
    for (VX_INT32 chn = 0; chn < MUX_MAX_CHN; ++chn) {
        pstSdkContext->s32MuxChn = chn;
        const ERRORTYPE r = AW_MPI_MUX_CreateChn(grp, chn, &n->stMuxChnAttr, n->stSinkInfo.s32Fd);
        if (r == SUCCESS) {
            n->s32MuxChn = chn;
            printf("create mux group[%d] channel[%d] success, muxerId[%d]!\n", grp, chn, n->stSinkInfo.s32MuxerId);
            return true;
        }
        if (r == kMuxExists)
            printf("mux group[%d] channel[%d] is exist, find next!\n", grp, chn);
        else
            printf("fatal error! create mux group[%d] channel[%d] fail s32Ret[0x%x], find next!\n", grp, chn,
                   (unsigned)r);
    }
    // The -1 makes vx_destroy_mux_chns pass over this node later.
    n->s32MuxChn = -1;
    printf("fatal error! create mux group[%d] channel fail!\n", grp);
    return false;
}

// VX_MUXGRP_NONE (255) fails the upper bound, so one test covers both a failed search and a group
// already destroyed.
bool grp_valid(VX_INT32 grp) { return grp >= 0 && grp < MUX_MAX_GRP; }

// ---- the steps of the start ----

VX_INT32 vx_vichn_create(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    // The page the way up the live picture shows it, read before the
    // recording's device exists (it may be the one read); with nothing live,
    // as the saved roll keeps it. Set on the recording's device itself: the
    // mode says "recording" only once the recorder runs, so the live
    // picture's setter would pass it by and the sensor's mounting would turn
    // the page.
    const VX_UINT8 u8Roll = (VX_UINT8)g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll;
    // The saved roll packs two values: flip in the high four bits, mirror in the low four. 0x10
    // gives flip 1 and mirror 0, 0x01 the reverse. The cast to unsigned above keeps a set top bit
    // from spreading through the shift.
    VX_INT32 flip = u8Roll >> 4, mirror = u8Roll & 0x0F;
    Vx_COMM_VIDEO_GetVideoMirrorAndFlip(&flip, &mirror);
    Vx_COMM_StartViChn(c->s32RecCapDev, c->s32VoWidth, c->s32VoHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_REC);
    // The recorder's hold on the capture device. Vx_Storage_RecordStop gives it back with the same
    // user value before it decides whether to destroy the device.
    Vx_COMM_HoldVipp(c->s32RecCapDev, VX_VIPP_USER_RECORD);
    VX_SDK_CHECK(AW_MPI_VI_SetVippMirror(c->s32RecCapDev, mirror));
    VX_SDK_CHECK(AW_MPI_VI_SetVippFlip(c->s32RecCapDev, flip));
    VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(pstSdkContext->s32RecCapDev, pstSdkContext->s32Vipp2H265, NULL));
    return 0;
}

// Makes the video encoder channel at the first free number from the last one used, up to 15. When
// none can be made, s32VencChnH265 is -1, and the later steps that need the encoder test for that
// and pass over it.
VX_INT32 vx_vechn_create(VX_SDK_CONTEXT_S *pstSdkContext, VX_DOUBLE fMbps) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    VENC_CHN_ATTR_S attr;
    VENC_FRAME_RATE_S rate;
    Vx_COMM_ConfigEncode(&attr, &rate, c->s32RecordCodec, c->s32VoWidth, fMbps, c->s32VoHeight, 30, c->s32SrcFps,
                         c->s32DstFps, c->s8Rotate);
    // A failed search leaves -1: the next search starts from 0 again.
    VX_INT32 chn = c->s32VencChnH265 < 0 ? 0 : c->s32VencChnH265;
    for (; chn < kVencChnMax; ++chn) {
        const ERRORTYPE r = AW_MPI_VENC_CreateChn(chn, &attr);
        if (r == SUCCESS) break;
        if (r == kVencExists)
            printf("venc channel[%d] is exist, find next!\n", chn);
        else
            printf("create venc channel[%d] ret[0x%x], find next!\n", chn, (unsigned)r);
    }
    if (chn >= kVencChnMax) {
        c->s32VencChnH265 = -1;
        printf("fatal error! create venc channel fail!\n");
        return -1;
    }
    c->s32VencChnH265 = chn;
    printf("set venc framerate:%d\n", rate.DstFrmRate);
    VX_SDK_CHECK(AW_MPI_VENC_SetFrameRate(pstSdkContext->s32VencChnH265, &rate));
    // The context is the cookie, so the handler can find the capture channel to which a used frame
    // must go back.
    MPPCallbackInfo cb = {c, vx_callbackwrapper_record};
    VX_SDK_CHECK(AW_MPI_VENC_RegisterCallback(pstSdkContext->s32VencChnH265, &cb));
    return 0;
}

}  // namespace

VX_INT32 vx_create_aichn(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    AIO_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    attr.enSamplerate = kAudioRate;
    attr.enBitwidth = AUDIO_BIT_WIDTH_16;
    attr.u32ChnCnt = kAudioChannels;
    attr.enSoundmode = 1;
    VX_SDK_CHECK(AW_MPI_AI_SetPubAttr(pstSdkContext->s8AIDevId, &attr));
    VX_SDK_CHECK(AW_MPI_AI_Enable(pstSdkContext->s8AIDevId));
    // The search begins at the number already in s8AIChnId, so callers set it first;
    // vx_create_audio_chain sets 0.
    for (VX_INT32 chn = c->s8AIChnId; chn < AI_MAX_CHN; ++chn) {
        const ERRORTYPE r = AW_MPI_AI_CreateChn(c->s8AIDevId, chn);
        if (r == SUCCESS) {
            c->s8AIChnId = chn;
            c->stAiChn = VX_SDK_CHN_S{MOD_ID_AI, c->s8AIDevId, chn};
            return 0;
        }
        if (r == kAiExists) {
            printf("ai channel[%d] exist, find next!\n", chn);
            continue;
        }
        if (r == kAiNotStarted)
            printf("audio_hw_ai not started!\n");
        else
            printf("create ai channel[%d] fail! [0x%x]!\n", chn, (unsigned)r);
        // Any failure other than "exists" ends the search, since it is not about this one channel
        // number being taken.
        break;
    }
    c->s8AIChnId = -1;
    printf("fatal error! create ai channel fail!\n");
    return -1;
}

VX_INT32 vx_create_aencchn(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    AENC_CHN_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    attr.AeAttr.Type = PT_AAC;
    attr.AeAttr.sampleRate = kAudioRate;
    attr.AeAttr.channels = kAudioChannels;
    attr.AeAttr.bitsPerSample = kAudioBits;
    // Unlike the audio input search, this one goes on to the next channel after any failure.
    // stAEncChn is filled only on success, so it may be used only while s8AEncChnId is 0 or above.
    for (VX_INT32 chn = c->s8AEncChnId; chn < AENC_MAX_CHN; ++chn) {
        const ERRORTYPE r = AW_MPI_AENC_CreateChn(chn, &attr);
        if (r == SUCCESS) {
            c->s8AEncChnId = chn;
            c->stAEncChn = VX_SDK_CHN_S{MOD_ID_AENC, 0, chn};
            return 0;
        }
        if (r == kAencExists)
            printf("aenc channel[%d] exist, find next!\n", chn);
        else
            printf("create aenc channel[%d] s32Ret[0x%x], find next!\n", chn, (unsigned)r);
    }
    c->s8AEncChnId = -1;
    printf("fatal error! create aenc channel fail!\n");
    return -1;
}

VX_VOID vx_sinks_init(VX_SDK_CONTEXT_S *pstSdkContext) {
    pthread_mutex_init(&pstSdkContext->stSinkLock, nullptr);
    list_init(pstSdkContext);
}

VX_VOID vx_create_audio_chain(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    // The searches start from these numbers and leave -1 behind when they fail, so they are set
    // back to 0 for every new chain.
    c->s8AIDevId = 0;
    c->s8AIChnId = 0;
    c->s8AEncChnId = 0;
    vx_create_aichn(c);
    vx_create_aencchn(c);
    // The stop unbinds under the same condition, so bind and unbind stay paired. With either
    // channel at -1 the recording goes on without sound.
    if (c->s8AIChnId >= 0 && c->s8AEncChnId >= 0) {
        const MPP_CHN_S ai = chn_of(c->stAiChn), aenc = chn_of(c->stAEncChn);
        VX_SDK_CHECK(AW_MPI_SYS_Bind(&ai, &aenc));
    }
}

VX_VOID vx_create_mux_chns(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    SinkLock lk(c);
    if (c->stSinkList.next == head(c)) printf("maybe something wrong,mux chn list is empty\n");
    // A sink whose channel cannot be made stays in the list with -1, and the others are still
    // tried.
    for_each_sink(c, [c](VX_OUTPUT_SINK_NODE_S *n) { create_mux_chn(c, n); });
}

// The channels go before vx_close_recordfd closes the descriptors they were created with. Each
// number is set to -1 afterwards, so a second call destroys nothing twice.
VX_VOID vx_destroy_mux_chns(VX_SDK_CONTEXT_S *pstSdkContext, VX_INT32 s32Grp) {
    SinkLock lk(pstSdkContext);
    for_each_sink(pstSdkContext, [s32Grp](VX_OUTPUT_SINK_NODE_S *n) {
        if (n->s32MuxChn >= 0) VX_SDK_CHECK(AW_MPI_MUX_DestroyChn(s32Grp, n->s32MuxChn));
        n->s32MuxChn = -1;
    });
}

namespace {

// Makes the mux group, gives it the codec header, creates the sinks' channels and binds the
// encoders to it, all before vx_recode_start lets data flow. Without a group it returns early and
// the state stays idle.
VX_INT32 vx_recode_prepare(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    vx_muxgrp_config(c);
    if (vx_muxgrp_create(c) != 0) {
        printf("create mux group fail\n");
        return -1;
    }
    // MP4 keeps the H.264 parameter sets in the file's header, apart from the frames, so the group
    // gets them from the encoder before its channels are made.
    if (c->s32MuxCodec == VX_PT_H264 && c->s32VencChnH265 >= 0) {
        VencHeaderData sets;
        memset(&sets, 0, sizeof sets);
        if (VX_SDK_CHECK(AW_MPI_VENC_GetH264SpsPpsInfo(pstSdkContext->s32VencChnH265, &sets)) == SUCCESS)
            VX_SDK_CHECK(AW_MPI_MUX_SetH264SpsPpsInfo(pstSdkContext->s8MuxGrp, &sets));
    }
    vx_create_mux_chns(c);
    if (c->s32VencChnH265 >= 0) {
        const MPP_CHN_S venc = {MOD_ID_VENC, 0, c->s32VencChnH265};
        const MPP_CHN_S mux = {MOD_ID_MUX, 0, c->s8MuxGrp};
        const MPP_CHN_S aenc = chn_of(c->stAEncChn);
        VX_SDK_CHECK(AW_MPI_SYS_Bind(&venc, &mux));
        // The sound is bound to the mux only when a video encoder exists. The stop nests its
        // unbinding in the same way, and a change here needs the same change there.
        if (c->s8AEncChnId >= 0) VX_SDK_CHECK(AW_MPI_SYS_Bind(&aenc, &mux));
        // Taken only now because vx_create_mux_chns takes the same lock itself. From the prepared
        // state on, a newly added sink gets its mux channel at once.
        SinkLock lk(c);
        c->s32RecordState = VX_RECORD_STATE_PREPARED;
    }
    return 0;
}

// Whether a recorded frame needs the blitter: a zoom step above 0 (0 too
// while digital zoom is on) or a rotation.
bool zoomed(VX_INT32 zoom, VX_UINT8 rot) {
    // With digital zoom on, step 0 already goes through the blitter; with it off, the step must be
    // at least 1. So step 0 without rotation is blitted in the first case and sent as captured in
    // the second, while a negative step needs a rotation to be blitted.
    const bool dzoom_on = g_stSystemData.stOsdData[VX_DATA_CURRENT].bDigitalZoom != 0;
    return (dzoom_on ? zoom >= 0 : zoom > 0) || rot != 0;
}

VX_VOID vx_recode_start(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    // Each guard skips a part whose search ended without a channel or group, so a recording can
    // run with video alone.
    if (c->s8AIChnId >= 0) VX_SDK_CHECK(AW_MPI_AI_EnableChn(pstSdkContext->s8AIDevId, pstSdkContext->s8AIChnId));
    if (c->s8AEncChnId >= 0) VX_SDK_CHECK(AW_MPI_AENC_StartRecvPcm(pstSdkContext->s8AEncChnId));
    VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(pstSdkContext->s32RecCapDev, pstSdkContext->s32Vipp2H265));
    if (c->s32VencChnH265 >= 0) VX_SDK_CHECK(AW_MPI_VENC_StartRecvPic(pstSdkContext->s32VencChnH265));
    if (grp_valid(c->s8MuxGrp)) VX_SDK_CHECK(AW_MPI_MUX_StartGrp(pstSdkContext->s8MuxGrp));
}

}  // namespace

VX_VOID *Vipp2H264ZoomThread(VX_VOID *arg) {
    const VX_ZOOM_FEED_S *f = static_cast<const VX_ZOOM_FEED_S *>(arg);
    VX_SDK_CONTEXT_S *c = f->pstContext;
    VX_G2D_FRMBUFF_S work;
    // One work buffer serves every frame of the thread and is freed when the loop ends.
    Vx_G2D_Prepare_CaptureBuff(&work, c->*f->ps32CapDev);
    // The flag is looked at between frames, so a stop takes effect after the wait in progress. For
    // the recorder that may be up to 500 ms for a frame plus the 30 ms pause, or up to 500 ms for
    // the encoder to take one.
    while (*f->pbRun == 1) {
        VIDEO_FRAME_INFO_S frame;
        memset(&frame, 0, sizeof frame);
        if (AW_MPI_VI_GetFrame(c->*f->ps32CapDev, c->*f->ps32Vipp, &frame, kFrameWaitMs) != SUCCESS) {
            // No frame was obtained, so there is nothing to release; the pause keeps a failing
            // call from spinning.
            port_usleep(kGetFramePauseUs);
            continue;
        }
        if (f->bRecording && *f->pbRun != 1) {  // stopped while waiting: nothing more goes to the file
            AW_MPI_VI_ReleaseFrame(c->*f->ps32CapDev, c->*f->ps32Vipp, &frame);
            break;
        }
        // Zoom and rotation are copied once per frame, so the test and the blit see the same
        // values even if a setting changes in between.
        const VX_INT32 zoom = c->s32Dzoom;
        const VX_UINT8 rot = c->s8Rotate;
        if (!f->bRecording || zoomed(zoom, rot)) Vx_G2D_VeDzoom(&work, &frame, c->*f->ps32G2dFd, zoom, rot);
        // The encoder's callback hands every frame it took back to capture.
        if (AW_MPI_VENC_SendFrame(c->*f->ps32VencChn, &frame, f->s32SendWaitMs) != SUCCESS)
            AW_MPI_VI_ReleaseFrame(c->*f->ps32CapDev, c->*f->ps32Vipp, &frame);
    }
    Vx_G2D_Free_FrmBuff(&work);
    return nullptr;
}

// Frees every node and closes the duplicate descriptor it owns. The list is left empty but ready,
// which lets a later stop tell this context from one never started.
VX_VOID vx_close_recordfd(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    printf("vx_close_recordfd\n");
    SinkLock lk(c);
    for_each_sink(c, [](VX_OUTPUT_SINK_NODE_S *n) {
        printf("free chn list node\n");
        if (n->stSinkInfo.s32Fd >= 0) {
            printf("close file\n");
            port_close(n->stSinkInfo.s32Fd);
        }
        list_unlink(n);
        free(n);
    });
}

namespace {

// True for a file that exists and holds nothing.
bool file_empty(const VX_INT8 *path) {
    // A path that cannot be examined counts as not empty, so it is not deleted.
    struct stat st;
    return port_stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

VX_VOID vx_muxgrp_config(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    MUX_GRP_ATTR_S a;
    memset(&a, 0, sizeof a);
    a.mHeightOut = c->s32UvcHeight;
    a.mWidthOut = c->s32UvcWidth;
    a.mVideoBitRate = c->s32BitRate;
    a.mVideoEncodeType = c->s32MuxCodec;
    a.mChannels = kAudioChannels;
    a.mBitsPerSample = kAudioBits;
    a.mSamplesPerFrame = AENC_AAC_FRAME_SAMPLES;
    a.mSampleRate = kAudioRate;
    a.mAudioEncodeType = PT_AAC;
    memcpy(c->stMuxGrpAttr, &a, sizeof a);
}

VX_INT32 vx_muxgrp_create(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    MUX_GRP_ATTR_S attr;
    // The attributes come from the context's byte field, not from arguments, so the caller must
    // have filled it first, as vx_recode_prepare does with vx_muxgrp_config.
    memcpy(&attr, c->stMuxGrpAttr, sizeof attr);
    VX_INT32 grp = 0;
    for (; grp < MUX_MAX_GRP; ++grp) {
        const ERRORTYPE r = AW_MPI_MUX_CreateGrp(grp, &attr);
        if (r == SUCCESS) break;
        if (r == kMuxExists)
            printf("mux group[%d] is exist, find next!\n", grp);
        else
            printf("create mux group[%d] [0x%x], find next!\n", grp, (unsigned)r);
    }
    if (grp >= MUX_MAX_GRP) {
        c->s8MuxGrp = VX_MUXGRP_NONE;
        printf("fatal error! create mux group fail!\n");
        return -1;
    }
    // The number found is also what the stop uses to unbind and destroy the group.
    c->s8MuxGrp = grp;
    MPPCallbackInfo cb = {c, vx_callbackwrapper_record};
    VX_SDK_CHECK(AW_MPI_MUX_RegisterCallback(pstSdkContext->s8MuxGrp, &cb));
    return 0;
}

VX_INT32 vx_addOutputFormatAndOutputSink_1(VX_SDK_CONTEXT_S *pstSdkContext, const VX_OUTPUT_SINK_INFO_S *pstSink) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    printf("fmt:0x%x, fd:%d, FallocateLen:%d, callback_out_flag:%d\n", (unsigned)pstSink->s32OutputFormat,
           pstSink->s32Fd, pstSink->s32FallocateLen, pstSink->bCallbackOutFlag);
    // A sink writes to a file or hands out a stream, not both. This is checked before anything is
    // allocated or duplicated, so the refusal leaves nothing to undo.
    if (pstSink->s32Fd >= 0 && pstSink->bCallbackOutFlag) {
        printf("fatal error! one muxer cannot support two sink methods!\n");
        return -1;
    }
    {
        SinkLock lk(c);
        if (!list_ready(c)) list_init(c);
        for_each_sink(c, [pstSink](VX_OUTPUT_SINK_NODE_S *n) {
            if (n->stSinkInfo.s32OutputFormat == pstSink->s32OutputFormat)
                printf("Be careful! same outputForamt[0x%x] exist in array\n", (unsigned)pstSink->s32OutputFormat);
            if (n->stSinkInfo.bCallbackOutFlag == pstSink->bCallbackOutFlag)
                printf("fatal error! only support one callback out stream\n");
        });
    }
    VX_OUTPUT_SINK_NODE_S *n = static_cast<VX_OUTPUT_SINK_NODE_S *>(calloc(1, sizeof *n));
    if (!n) {
        printf("alloc mux chn info node fail\n");
        return -1;
    }
    n->stSinkInfo = *pstSink;
    n->stSinkInfo.s32MuxerId = c->s32NextMuxerId;
    // Descriptor 0 is a file like any other.
    n->stSinkInfo.s32Fd = pstSink->s32Fd >= 0 ? dup(pstSink->s32Fd) : -1;
    MUX_CHN_ATTR_S &a = n->stMuxChnAttr;
    a.mMuxerId = n->stSinkInfo.s32MuxerId;
    a.mMediaFileFormat = pstSink->s32OutputFormat;
    // The limit is kept in seconds and multiplied by 1000 for the channel: 60 becomes 60000.
    a.mMaxFileDuration = c->s64MaxFileSeconds * 1000;
    a.mMaxFileSizeBytes = c->s64MaxFileBytes;
    a.mFallocateLen = pstSink->s32FallocateLen;
    a.mCallbackOutFlag = pstSink->bCallbackOutFlag;
    a.mFsWriteMode = 1;
    a.mSimpleCacheSize = 4096;
    n->s32MuxChn = -1;
    SinkLock lk(c);
    // State and list are handled under one lock, so a sink cannot slip in between. Before the
    // prepared state the node is only listed, and vx_create_mux_chns makes its channel later; from
    // then on the channel is made here.
    const VX_INT32 state = c->s32RecordState;
    if ((state == VX_RECORD_STATE_PREPARED || state == VX_RECORD_STATE_RECORDING) && !create_mux_chn(c, n)) {
        if (n->stSinkInfo.s32Fd >= 0) port_close(n->stSinkInfo.s32Fd);
        // Closed just above, so the -1 keeps vx_close_recordfd from closing the same number again
        // when it may already belong to another file.
        n->stSinkInfo.s32Fd = -1;
        list_append(c, n);  // stays, writing nothing, until the stop frees it
        return -1;
    }
    ++c->s32NextMuxerId;
    list_append(c, n);
    return n->stSinkInfo.s32MuxerId;
}

VX_INT32 Vx_addOutputFormatAndOutputSink(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Path, VX_INT32 s32Format) {
    const VX_INT32 fd = port_open(ps8Path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
        printf("Failed to open %s\n", ps8Path);
        return -1;
    }
    VX_OUTPUT_SINK_INFO_S sink = {0, s32Format, fd, 0, 0};
    const VX_INT32 id = vx_addOutputFormatAndOutputSink_1(pstSdkContext, &sink);
    port_close(fd);  // the node keeps its duplicate
    return id;
}

VX_INT32 setOutputFileSync_1(VX_SDK_CONTEXT_S *pstSdkContext, VX_INT32 s32Fd, VX_INT32 s32FallocateLen,
                             VX_INT32 s32Flag, VX_INT32 s32MuxerId) {
    (void)s32Flag;
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    // The state test, the search and the switch share one lock, so a stop cannot mark the
    // recording stopped until the switch is done.
    SinkLock lk(c);
    if (c->s32RecordState != VX_RECORD_STATE_RECORDING) {
        printf("must be in recording state\n");
        return -1;
    }
    if (s32Fd < 0) {
        printf("Invalid parameter\n");
        return -1;
    }
    VX_OUTPUT_SINK_NODE_S *found = nullptr;
    for_each_sink(c, [&](VX_OUTPUT_SINK_NODE_S *n) {
        if (!found && n->stSinkInfo.s32MuxerId == s32MuxerId) found = n;
    });
    if (!found) {
        printf("fatal error! can't find muxChn which muxerId[%d]\n", s32MuxerId);
        return -1;
    }
    printf("switch fd\n");
    return VX_SDK_CHECK(AW_MPI_MUX_SwitchFd(c->s8MuxGrp, found->s32MuxChn, s32Fd, s32FallocateLen)) == SUCCESS ? 0 : -1;
}

VX_INT32 setOutputFileSync(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Path, VX_INT32 s32FallocateLen,
                           VX_INT32 s32Flag, VX_INT32 s32MuxerId) {
    // Tested before the open, since O_CREAT would otherwise leave a new file behind when nothing
    // is recording. The lock is let go again in between, so setOutputFileSync_1 repeats the test
    // under its own.
    if (record_state(pstSdkContext) != VX_RECORD_STATE_RECORDING) {
        printf("not in recording state\n");
        return -1;
    }
    const VX_INT32 fd = port_open(ps8Path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) {
        printf("fail to open %s\n", ps8Path);
        return -1;
    }
    const VX_INT32 r = setOutputFileSync_1(pstSdkContext, fd, s32FallocateLen, s32Flag, s32MuxerId);
    port_close(fd);  // the platform keeps its own
    return r;
}

// Order matters: list and lock first, then the capture device and the file sink, the encoders, the
// mux group that joins them, and last the feed thread, which uses all of it.
VX_INT32 Vx_Storage_RecordStart(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName, VX_DOUBLE fMbps) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    sem_init(&s_stRecordSem, 0, 0);
    c->stRecordSem = &s_stRecordSem;
    vx_sinks_init(c);
    c->s32MuxCodec = c->s32RecordCodec;
    // The state must be idle before the sink is added below, so that its mux channel waits until
    // vx_recode_prepare has made a group.
    c->s32RecordState = VX_RECORD_STATE_IDLE;
    c->s8MuxGrp = VX_MUXGRP_NONE;
    c->s32MuxChn = -1;
    s_s32LeftMuxGrp = -1;
    snprintf(c->as8RecordFileName, sizeof c->as8RecordFileName, "%s", ps8FileName);

    vx_vichn_create(c);
    c->s32MuxerId = Vx_addOutputFormatAndOutputSink(c, ps8FileName, MEDIA_FILE_FORMAT_MP4);
    vx_vechn_create(c, fMbps);
    vx_create_audio_chain(c);
    // Opened before the feed thread starts, because the thread hands this descriptor to the
    // blitter.
    if (c->s32G2dFd <= 0) c->s32G2dFd = Vx_G2d_G2dOpen();
    vx_recode_prepare(c);
    vx_recode_start(c);
    {
        SinkLock lk(c);
        c->s32RecordState = VX_RECORD_STATE_RECORDING;
    }
    s_stFeed.pstContext = c;
    // Set before the thread is created: a thread that found 0 here would leave its loop at once.
    s_bH265StreamTaskEnable = 1;
    if (pthread_create(&c->tRecordThread, nullptr, Vipp2H264ZoomThread, &s_stFeed) != 0) {
        printf("create Vipp2H264ZoomThread failed!!\n");
        // A zero thread handle tells the stop that there is nothing to join.
        c->tRecordThread = 0;
        s_bH265StreamTaskEnable = 0;
    }
    return 0;
}

// Stops the source of frames first, then finishes the files, and only then destroys channels and
// closes descriptors. Channels are tested against -1, so a start that made only some of them can
// still be taken down.
VX_INT32 Vx_Storage_RecordStop(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    std::unique_lock<std::mutex> stop(s_stopMu, std::defer_lock);
    if (t_bInMuxCallback) {
        // Waiting here could lock up for good: the stop that holds the mutex may itself be waiting
        // for the mux group, whose thread this is.
        if (!stop.try_lock()) return 0;  // a stop is running; it finishes everything
    } else {
        stop.lock();
    }
    // Takes one pending post if there is one, and never blocks.
    if (c->stRecordSem) sem_trywait(static_cast<sem_t *>(c->stRecordSem));
    // A stop after a stop: only the group a callback's stop had to leave.
    if (!list_ready(c) || record_state(c) == VX_RECORD_STATE_STOPPED || record_state(c) == VX_RECORD_STATE_IDLE) {
        // In the test above, list_ready comes first because a zeroed context that was never
        // started has no initialised lock for record_state to take.
        const VX_INT32 left = s_s32LeftMuxGrp;
        if (left >= 0 && !t_bInMuxCallback) {
            VX_SDK_CHECK(AW_MPI_MUX_DestroyGrp(left));
            s_s32LeftMuxGrp = -1;
        }
        return 0;
    }
    {
        SinkLock lk(c);
        // Marked before anything is torn down: from here on setOutputFileSync_1 refuses to switch
        // files and a sink added late gets no mux channel.
        c->s32RecordState = VX_RECORD_STATE_STOPPED;
    }
    if (c->tRecordThread) {
        printf("Vipp2VencThread exit!!\n");
        s_bH265StreamTaskEnable = 0;
        // The join comes before the blitter is closed and the channels are stopped, because the
        // thread uses them until it returns.
        sys_os_join_thread(c->tRecordThread);
        c->tRecordThread = 0;
    }
    Vx_G2d_G2dClose(&c->s32G2dFd);
    if (c->s32Vipp2H265 >= 0)
        VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(pstSdkContext->s32RecCapDev, pstSdkContext->s32Vipp2H265));
    if (c->s32VencChnH265 >= 0) {
        printf("stop venc\n");
        VX_SDK_CHECK(AW_MPI_VENC_StopRecvPic(pstSdkContext->s32VencChnH265));
    }
    if (c->s8AEncChnId >= 0) VX_SDK_CHECK(AW_MPI_AENC_StopRecvPcm(pstSdkContext->s8AEncChnId));
    if (c->s8AIChnId >= 0) VX_SDK_CHECK(AW_MPI_AI_DisableChn(pstSdkContext->s8AIDevId, pstSdkContext->s8AIChnId));
    VX_SDK_CHECK(AW_MPI_AI_Disable(pstSdkContext->s8AIDevId));

    // The mux group: its files finished, each sink's own channel destroyed,
    // the encoders unbound, then the group (not from its own callback, whose
    // thread it is: the next stop destroys it).
    const VX_INT32 grp = c->s8MuxGrp;
    if (grp_valid(grp)) {
        printf("stop mux grp\n");
        VX_SDK_CHECK(AW_MPI_MUX_StopGrp(pstSdkContext->s8MuxGrp));
        vx_destroy_mux_chns(c, grp);
        const MPP_CHN_S mux = {MOD_ID_MUX, 0, grp};
        if (c->s32VencChnH265 >= 0) {
            const MPP_CHN_S venc = {MOD_ID_VENC, 0, c->s32VencChnH265};
            VX_SDK_CHECK(AW_MPI_SYS_UnBind(&venc, &mux));
            if (c->s8AEncChnId >= 0) {
                const MPP_CHN_S aenc = chn_of(c->stAEncChn);
                VX_SDK_CHECK(AW_MPI_SYS_UnBind(&aenc, &mux));
            }
        }
        if (t_bInMuxCallback) {
            // The next stop from outside the callback finds the number here and destroys the
            // group.
            s_s32LeftMuxGrp = grp;
        } else {
            printf("destory mux grp\n");
            VX_SDK_CHECK(AW_MPI_MUX_DestroyGrp(pstSdkContext->s8MuxGrp));
        }
        c->s8MuxGrp = VX_MUXGRP_NONE;
    }

    // The encoder is destroyed after it was unbound from the mux and after the feed thread ended,
    // so nothing in the recorder still sends to it.
    if (c->s32VencChnH265 >= 0) VX_SDK_CHECK(AW_MPI_VENC_DestroyChn(pstSdkContext->s32VencChnH265));
    if (c->s32Vipp2H265 >= 0)
        VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(pstSdkContext->s32RecCapDev, pstSdkContext->s32Vipp2H265));
    // Gives back the hold taken in vx_vichn_create. The device is disabled and destroyed only when
    // the call returns true.
    if (Vx_COMM_LetGoVipp(c->s32RecCapDev, VX_VIPP_USER_RECORD)) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVipp(pstSdkContext->s32RecCapDev));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(pstSdkContext->s32RecCapDev));
    }

    if (c->s8AIChnId >= 0 && c->s8AEncChnId >= 0) {
        const MPP_CHN_S ai = chn_of(c->stAiChn), aenc = chn_of(c->stAEncChn);
        VX_SDK_CHECK(AW_MPI_SYS_UnBind(&ai, &aenc));
    }
    if (c->s8AIChnId >= 0) {
        VX_SDK_CHECK(AW_MPI_AI_ResetChn(pstSdkContext->s8AIDevId, pstSdkContext->s8AIChnId));
        VX_SDK_CHECK(AW_MPI_AI_DestroyChn(pstSdkContext->s8AIDevId, pstSdkContext->s8AIChnId));
    }
    if (c->s8AEncChnId >= 0) {
        VX_SDK_CHECK(AW_MPI_AENC_ResetChn(pstSdkContext->s8AEncChnId));
        VX_SDK_CHECK(AW_MPI_AENC_DestroyChn(pstSdkContext->s8AEncChnId));
    }
    // By now the mux channels that wrote to these descriptors have been destroyed.
    vx_close_recordfd(c);
    // Judged once the muxer has finished the file: a recording that never got
    // a frame leaves nothing behind.
    if (file_empty(c->as8RecordFileName)) Vx_Storage_DeleteFile(c->as8RecordFileName);
    return 0;
}

// Runs on the platform's threads and serves two kinds of channel: the video encoder handing back
// frames, and the mux group reporting on its files. Events of other modules are ignored.
ERRORTYPE vx_callbackwrapper_record(VX_VOID *cookie, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(cookie);
    if (!c || !pChn) return SUCCESS;
    if (pChn->mModId == MOD_ID_VENC) {
        // The other half of the feed thread's hand-over: a frame the encoder accepted is released
        // to capture here, and one it refused is released by the thread itself.
        if (event == MPP_EVENT_RELEASE_VIDEO_BUFFER && pEventData)
            AW_MPI_VI_ReleaseFrame(c->s32RecCapDev, c->s32Vipp2H265, static_cast<VIDEO_FRAME_INFO_S *>(pEventData));
        return SUCCESS;
    }
    if (pChn->mModId != MOD_ID_MUX) return SUCCESS;
    switch (event) {
    case MPP_EVENT_NEED_NEXT_FD: {
        if (g_stSystemData.stOsdData[VX_DATA_CURRENT].bVideoMode) {
            printf("don't set next fd, we only want one file.\n");
            break;
        }
        if (g_stSystemState.s32FwVariant == 0) {
            // Only a request is left in the context. The recording is not stopped on this thread.
            c->s32RecStatus = VX_REC_STATUS_STOP_ASKED;
            break;
        }
        const MUX_FILE_EVENT_S *file = static_cast<const MUX_FILE_EVENT_S *>(pEventData);
        // Only the sink opened by the start moves on to a next numbered file; a request from
        // another sink of the group is passed over.
        if (!file || file->mMuxerId != c->s32MuxerId) break;
        VX_INT8 root[VX_STORAGE_ROOT_LEN], dir[VX_STORAGE_NAME_LEN], name[VX_STORAGE_NAME_LEN];
        VX_INT8 path[VX_FILE_PATH_LEN];
        // snprintf returns the length without the terminating zero, so a result equal to the
        // buffer size already means a cut-off path. With a size of 64, a length of 63 fits and 64
        // does not.
        const bool named = Vx_Storage_FileName(VX_STORAGE_VIDEO, root, dir, name) == 0 &&
                           snprintf(path, sizeof path, "%s/%s/%s", root, dir, name) < VX_INT32(sizeof path);
        if (!named) {
            // Set around the stop alone, so that it does not wait for another stop and does not
            // destroy the group on whose thread it runs.
            t_bInMuxCallback = true;
            Vx_Storage_RecordStop(c);
            t_bInMuxCallback = false;
            return -1;
        }
        printf("mux set next fd, filepath=%s\n", path);
        setOutputFileSync(c, path, 0, 0, file->mMuxerId);
        // Gets the name of the file just finished, so it must run before the next line puts the
        // new name in its place.
        Vx_Storage_TakePhoto(&g_stConfig, c->as8RecordFileName);
        snprintf(c->as8RecordFileName, sizeof c->as8RecordFileName, "%s", path);
        break;
    }
    case MPP_EVENT_RECORD_DONE: {
        const MUX_FILE_EVENT_S *file = static_cast<const MUX_FILE_EVENT_S *>(pEventData);
        printf("file done, mux_id=%d\n", file ? file->mMuxerId : -1);
        // Asks the system to write its cached file data out to storage once a file is complete.
        port_system("sync");
        break;
    }
    case MPP_EVENT_BSFRAME_AVAILABLE:
        printf("mux bs frame available\n");
        break;
    default:
        break;
    }
    return SUCCESS;
}
