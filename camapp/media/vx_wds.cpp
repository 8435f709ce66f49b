// The wireless-display encoder and stream.
#include "vx_wds.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "mpi_aenc.h"
#include "mpi_ai.h"
#include "mpi_mux.h"
#include "mpi_sys.h"
#include "mpi_venc.h"
#include "mpi_vi.h"
#include "port_clock.h"
#include "port_shell.h"
#include "screenrelay.h"
#include "sys_os.h"
#include "vx_g2d.h"
#include "vx_pic_mode.h"
#include "vx_sdk_video.h"
#include "vx_sdk_vo.h"
#include "vx_system_state.h"

VX_SDK_CONTEXT_S *g_ConfigContext = nullptr;

namespace {

const VX_INT32 kWidth = 1920;
const VX_INT32 kHeight = 1080;
const VX_INT32 kKeyInterval = 5;  // a display that joins late waits at most 5 frames
const VX_INT32 kFrameWaitMs = 500;
const unsigned long kGetFramePauseUs = 30000;
const VX_INT32 kMuxGrpNone = -1;

std::atomic<VX_INT32> s_bH265StreamTaskEnable{0};
// The stream's encoder channel is a fixed number that the USB camera path
// uses too: only the one this stream created is taken down.
bool s_bVencMade = false;

// ---- output sinks ----
struct SinkNode {
    VX_INT32 s32MuxerId;
    VX_INT32 s32Format;  // MEDIA_FILE_FORMAT_E
    VX_INT32 s32Fd;      // -1: none
    VX_INT32 s32FallocateLen;
    VX_INT32 bCallbackOut;
    MUX_CHN_ATTR_S stChnAttr;
    VX_INT32 s32MuxChn;  // -1 until created
    SinkNode *pNext;
};
std::mutex s_sinkLock;
SinkNode *s_pSinks = nullptr;
VX_INT32 s_s32NextMuxerId = 0;

MPP_CHN_S s_stAiChn = {MOD_ID_AI, 0, -1};
MPP_CHN_S s_stAEncChn = {MOD_ID_AENC, 0, -1};

bool no_output_runs() { return Vx_State_GetStreamState() == VX_STREAM_NONE; }

VX_INT32 add_sink(VX_SDK_CONTEXT_S *c, VX_INT32 s32Format, VX_INT32 s32Fd, VX_INT32 s32Fallocate, VX_INT32 bCallback) {
    printf("fmt:0x%x, fd:%d, FallocateLen:%d, callback_out_flag:%d\n", (unsigned)s32Format, s32Fd, s32Fallocate,
           bCallback);
    if (s32Fd >= 0 && bCallback) {
        printf("fatal error! one muxer cannot support two sink methods!\n");
        return -1;
    }
    std::lock_guard<std::mutex> lk(s_sinkLock);
    for (SinkNode *n = s_pSinks; n; n = n->pNext) {
        if (n->s32Format == s32Format) printf("Be careful! same outputForamt[0x%x] exist in array\n", (unsigned)s32Format);
        if (n->bCallbackOut == bCallback) printf("fatal error! only support one callback out stream\n");
    }
    SinkNode *node = static_cast<SinkNode *>(calloc(1, sizeof(SinkNode)));
    if (!node) {
        printf("alloc mux chn info node fail\n");
        return -1;
    }
    node->s32MuxerId = s_s32NextMuxerId++;
    node->s32Format = s32Format;
    node->s32Fd = s32Fd >= 0 ? dup(s32Fd) : -1;
    node->s32FallocateLen = s32Fallocate;
    node->bCallbackOut = bCallback;
    MUX_CHN_ATTR_S &a = node->stChnAttr;
    a.mMuxerId = node->s32MuxerId;
    a.mMediaFileFormat = s32Format;
    a.mMaxFileDuration = c->s64RecMaxDuration * 1000;
    a.mMaxFileSizeBytes = c->s64RecMaxFileSize;
    a.mFallocateLen = s32Fallocate;
    a.mCallbackOutFlag = bCallback;
    a.mFsWriteMode = 1;
    a.mSimpleCacheSize = 4096;
    node->s32MuxChn = -1;
    SinkNode **tail = &s_pSinks;
    while (*tail) tail = &(*tail)->pNext;
    *tail = node;
    return node->s32MuxerId;
}

// Each sink's own channel, in the group it was made in.
VX_VOID destroy_mux_chns(VX_INT32 s32Grp) {
    std::lock_guard<std::mutex> lk(s_sinkLock);
    for (SinkNode *n = s_pSinks; n; n = n->pNext) {
        if (n->s32MuxChn >= 0) VX_SDK_CHECK(AW_MPI_MUX_DestroyChn(s32Grp, n->s32MuxChn));
        n->s32MuxChn = -1;
    }
}

VX_VOID close_sinks(VX_VOID) {
    printf("vx_close_recordfd\n");
    std::lock_guard<std::mutex> lk(s_sinkLock);
    while (SinkNode *n = s_pSinks) {
        printf("free chn list node\n");
        if (n->s32Fd >= 0) {
            printf("close file\n");
            close(n->s32Fd);
        }
        s_pSinks = n->pNext;
        free(n);
    }
}

VX_INT32 create_aichn(VX_SDK_CONTEXT_S *c) {
    AIO_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    attr.enSamplerate = 48000;
    attr.enBitwidth = AUDIO_BIT_WIDTH_16;
    attr.u32ChnCnt = 2;
    VX_SDK_CHECK(AW_MPI_AI_SetPubAttr(c->s8AIDevId, &attr));
    VX_SDK_CHECK(AW_MPI_AI_Enable(c->s8AIDevId));
    for (VX_INT32 chn = c->s8AIChnId; chn < AI_MAX_CHN; ++chn) {
        const ERRORTYPE r = AW_MPI_AI_CreateChn(c->s8AIDevId, chn);
        if (r == SUCCESS) {
            s_stAiChn = {MOD_ID_AI, c->s8AIDevId, chn};
            return 0;
        }
        if (r == (ERRORTYPE)0xA0158004) {
            printf("ai channel[%d] exist, find next!\n", chn);
            continue;
        }
        if (r == (ERRORTYPE)0xA0158005)
            printf("audio_hw_ai not started!\n");
        else
            printf("create ai channel[%d] fail! [0x%x]!\n", chn, (unsigned)r);
        break;
    }
    s_stAiChn.mChnId = -1;
    printf("fatal error! create ai channel fail!\n");
    return -1;
}

VX_INT32 create_aencchn(VX_SDK_CONTEXT_S *c) {
    AENC_CHN_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    attr.AeAttr.Type = PT_AAC;
    attr.AeAttr.sampleRate = 48000;
    attr.AeAttr.channels = 2;
    attr.AeAttr.bitsPerSample = 16;
    for (VX_INT32 chn = c->s8AEncChnId; chn < AENC_MAX_CHN; ++chn) {
        const ERRORTYPE r = AW_MPI_AENC_CreateChn(chn, &attr);
        if (r == SUCCESS) {
            s_stAEncChn = {MOD_ID_AENC, 0, chn};
            return 0;
        }
        if (r == (ERRORTYPE)0xA0178004)
            printf("aenc channel[%d] exist, find next!\n", chn);
        else
            printf("create aenc channel[%d] s32Ret[0x%x], find next!\n", chn, (unsigned)r);
    }
    s_stAEncChn.mChnId = -1;
    printf("fatal error! create aenc channel fail!\n");
    return -1;
}

VX_VOID muxgrp_config(VX_SDK_CONTEXT_S *c, MUX_GRP_ATTR_S *a) {
    memset(a, 0, sizeof *a);
    a->mHeightOut = c->s32UvcHeight;
    a->mWidthOut = c->s32UvcWidth;
    a->mVideoBitRate = c->s32BitRate;
    a->mMuxMode = 3;
    a->mVideoEncodeType = c->s32MuxCodec;
    a->mChannels = 2;
    a->mBitsPerSample = 16;
    a->mSamplesPerFrame = AENC_AAC_FRAME_SAMPLES;
    a->mSampleRate = 48000;
    a->mAudioEncodeType = PT_AAC;
}

VX_INT32 create_muxgrp(VX_SDK_CONTEXT_S *c) {
    MUX_GRP_ATTR_S attr;
    muxgrp_config(c, &attr);
    memcpy(c->stMuxGrpAttr, &attr, sizeof attr);
    for (VX_INT32 grp = 0; grp < MUX_MAX_GRP; ++grp) {
        const ERRORTYPE r = AW_MPI_MUX_CreateGrp(grp, &attr);
        if (r == SUCCESS) {
            c->s8MuxGrp = grp;
            MPPCallbackInfo cb = {c, vx_callbackwrapper_mira};
            VX_SDK_CHECK(AW_MPI_MUX_RegisterCallback(grp, &cb));
            return 0;
        }
        if (r == (ERRORTYPE)0xA0668004)
            printf("mux group[%d] is exist, find next!\n", grp);
        else
            printf("create mux group[%d] [0x%x], find next!\n", grp, (unsigned)r);
    }
    c->s8MuxGrp = kMuxGrpNone;
    printf("fatal error! create mux group fail!\n");
    return -1;
}

VX_VOID create_mux_chns(VX_SDK_CONTEXT_S *c) {
    std::lock_guard<std::mutex> lk(s_sinkLock);
    if (!s_pSinks) printf("maybe something wrong,mux chn list is empty\n");
    for (SinkNode *n = s_pSinks; n; n = n->pNext) {
        for (VX_INT32 chn = 0; chn < MUX_MAX_CHN && n->s32MuxChn < 0; ++chn) {
            c->s32MuxChn = chn;
            if (AW_MPI_MUX_CreateChn(c->s8MuxGrp, chn, &n->stChnAttr, n->s32Fd) == SUCCESS) {
                n->s32MuxChn = chn;
                printf("create mux group[%d] channel[%d] success, muxerId[%d]!\n", c->s8MuxGrp, chn, n->s32MuxerId);
            }
        }
        if (n->s32MuxChn < 0) printf("fatal error! create mux group[%d] channel fail!\n", c->s8MuxGrp);
    }
}

VX_VOID prepare(VX_SDK_CONTEXT_S *c) {
    MPPCallbackInfo cb = {c, vx_callbackwrapper_mira};
    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_RegisterCallback(c->s32VencChnMj, &cb));
    if (create_muxgrp(c) != 0) {
        printf("create mux group fail\n");
        return;
    }
    if (c->s32MuxCodec == VX_PT_H264 && s_bVencMade) {
        VencHeaderData sets;
        memset(&sets, 0, sizeof sets);
        if (VX_SDK_CHECK(AW_MPI_VENC_GetH264SpsPpsInfo(c->s32VencChnMj, &sets)) == SUCCESS)
            VX_SDK_CHECK(AW_MPI_MUX_SetH264SpsPpsInfo(c->s8MuxGrp, &sets));
    }
    create_mux_chns(c);
    const MPP_CHN_S grp = {MOD_ID_MUX, 0, c->s8MuxGrp};
    if (s_bVencMade) {
        const MPP_CHN_S venc = {MOD_ID_VENC, 0, c->s32VencChnMj};
        VX_SDK_CHECK(AW_MPI_SYS_Bind(&venc, &grp));
    }
    if (s_stAEncChn.mChnId >= 0) VX_SDK_CHECK(AW_MPI_SYS_Bind(&s_stAEncChn, &grp));
    c->s32RecordState = 1;
}

VX_VOID release_frame(VX_SDK_CONTEXT_S *c, VIDEO_FRAME_INFO_S *frame) {
    AW_MPI_VI_ReleaseFrame(c->s32CapDev0, c->s32Vipp2Mj, frame);
}

VX_VOID *Vipp2H264ZoomThread(VX_VOID *arg) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(arg);
    VI_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    AW_MPI_VI_GetVippAttr(c->s32CapDev0, &attr);
    VX_G2D_FRMBUFF_S work;
    memset(&work, 0, sizeof work);
    work.u32Width = attr.mWidth;
    work.u32Height = attr.mHeight;
    Vx_G2D_Prepare_FrmBuff(&work);
    while (s_bH265StreamTaskEnable == 1) {
        VIDEO_FRAME_INFO_S frame;
        memset(&frame, 0, sizeof frame);
        if (AW_MPI_VI_GetFrame(c->s32CapDev0, c->s32Vipp2Mj, &frame, kFrameWaitMs) != SUCCESS) {
            port_usleep(kGetFramePauseUs);
            continue;
        }
        Vx_G2D_VeDzoom(&work, &frame, c->s32G2dFdMira, c->s32Dzoom, c->s8Rotate);
        if (AW_MPI_VENC_SendFrame(c->s32VencChnMj, &frame, 0) != SUCCESS) release_frame(c, &frame);
    }
    Vx_G2D_Free_FrmBuff(&work);
    return nullptr;
}

}  // namespace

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

VX_INT32 Vx_Mira_Start(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Name, VX_DOUBLE fMbps) {
    (void)ps8Name;
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    g_ConfigContext = c;
    c->s32UvcWidth = kWidth;
    c->s32UvcHeight = kHeight;
    Vx_COMM_StartViChn(c->s32CapDev0, kWidth, kHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_WDS);
    Vx_COMM_VIDEO_SetMiAndFlipFollowSYS();
    VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(c->s32CapDev0, c->s32Vipp2Mj, NULL));
    if (no_output_runs()) Sdk_Video_SetIsp(1);

    c->s8MuxGrp = kMuxGrpNone;
    c->s32MuxerId = add_sink(c, MEDIA_FILE_FORMAT_TS, -1, 0, 1);

    // The sound is made ready but not started: the stream carries its track
    // without data, which the muxer does not wait for.
    c->s8AIDevId = 0;
    c->s8AIChnId = 0;
    c->s8AEncChnId = 0;
    create_aichn(c);
    create_aencchn(c);
    if (s_stAiChn.mChnId >= 0 && s_stAEncChn.mChnId >= 0) VX_SDK_CHECK(AW_MPI_SYS_Bind(&s_stAiChn, &s_stAEncChn));

    VENC_CHN_ATTR_S attr;
    VENC_FRAME_RATE_S rate;
    Vx_COMM_ConfigEncode(&attr, &rate, c->s32RecEncType, kWidth, fMbps, kHeight, kKeyInterval, c->s32SrcFps,
                         c->s32DstFps, c->s8Rotate);
    s_bVencMade = VX_SDK_CHECK(AW_MPI_VENC_CreateChn(c->s32VencChnMj, &attr)) == SUCCESS;
    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_SetFrameRate(c->s32VencChnMj, &rate));
    c->s32MuxCodec = c->s32RecEncType;
    if (c->s32G2dFdMira < 1) c->s32G2dFdMira = Vx_G2d_G2dOpen();

    prepare(c);

    VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_StartRecvPic(c->s32VencChnMj));
    if (c->s8MuxGrp != kMuxGrpNone) VX_SDK_CHECK(AW_MPI_MUX_StartGrp(c->s8MuxGrp));

    c->s32RecordState = 2;
    s_bH265StreamTaskEnable = 1;
    if (pthread_create(&c->u32RecThreadId, nullptr, Vipp2H264ZoomThread, c) != 0) {
        printf("create Vipp2H264ZoomThread failed!!\n");
        c->u32RecThreadId = 0;
        s_bH265StreamTaskEnable = 0;
    }
    if (no_output_runs()) Vx_Set_PicMode();
    return 0;
}

VX_INT32 Vx_Mira_Stop(VX_SDK_CONTEXT_S *pstSdkContext) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    c->s32RecordState = 3;
    if (c->u32RecThreadId) {
        s_bH265StreamTaskEnable = 0;
        sys_os_join_thread(c->u32RecThreadId);
        c->u32RecThreadId = 0;
    }
    Vx_G2d_G2dClose(&c->s32G2dFdMira);
    if (no_output_runs()) Sdk_Video_SetIsp(0);

    const bool grp_made = c->s8MuxGrp != kMuxGrpNone;
    const MPP_CHN_S grp = {MOD_ID_MUX, 0, c->s8MuxGrp};
    const MPP_CHN_S venc = {MOD_ID_VENC, 0, c->s32VencChnMj};
    const bool ai_made = s_stAiChn.mChnId >= 0, aenc_made = s_stAEncChn.mChnId >= 0;
    if (grp_made && s_bVencMade) VX_SDK_CHECK(AW_MPI_SYS_UnBind(&venc, &grp));
    if (grp_made && aenc_made) VX_SDK_CHECK(AW_MPI_SYS_UnBind(&s_stAEncChn, &grp));

    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_StopRecvPic(c->s32VencChnMj));
    VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    if (aenc_made) VX_SDK_CHECK(AW_MPI_AENC_StopRecvPcm(s_stAEncChn.mChnId));
    if (ai_made) VX_SDK_CHECK(AW_MPI_AI_DisableChn(s_stAiChn.mDevId, s_stAiChn.mChnId));
    VX_SDK_CHECK(AW_MPI_AI_Disable(c->s8AIDevId));

    if (grp_made) {
        printf("stop mux grp\n");
        VX_SDK_CHECK(AW_MPI_MUX_StopGrp(c->s8MuxGrp));
        // The channels go first, each in its own group: the group does not
        // take them along.
        destroy_mux_chns(c->s8MuxGrp);
        printf("destory mux grp\n");
        VX_SDK_CHECK(AW_MPI_MUX_DestroyGrp(c->s8MuxGrp));
        c->s8MuxGrp = kMuxGrpNone;
    }

    if (s_bVencMade) VX_SDK_CHECK(AW_MPI_VENC_DestroyChn(c->s32VencChnMj));
    s_bVencMade = false;
    VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    if (ai_made && aenc_made) VX_SDK_CHECK(AW_MPI_SYS_UnBind(&s_stAiChn, &s_stAEncChn));
    if (ai_made) {
        VX_SDK_CHECK(AW_MPI_AI_ResetChn(s_stAiChn.mDevId, s_stAiChn.mChnId));
        VX_SDK_CHECK(AW_MPI_AI_DestroyChn(s_stAiChn.mDevId, s_stAiChn.mChnId));
        s_stAiChn.mChnId = -1;
    }
    if (aenc_made) {
        VX_SDK_CHECK(AW_MPI_AENC_ResetChn(s_stAEncChn.mChnId));
        VX_SDK_CHECK(AW_MPI_AENC_DestroyChn(s_stAEncChn.mChnId));
        s_stAEncChn.mChnId = -1;
    }
    VX_SDK_CHECK(AW_MPI_VI_DisableVipp(c->s32CapDev0));
    VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(c->s32CapDev0));
    close_sinks();
    return 0;
}
