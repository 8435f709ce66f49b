// The display output, freeze, mirror and flip, display-side digital zoom and
// the HDMI-input pass-through.
#include "vx_sdk_vo.h"

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "mpi_sys.h"
#include "mpi_vi.h"
#include "mpi_vo.h"
#include "plat_log.h"
#include "port_clock.h"
#include "port_shell.h"
#include "vx_g2d.h"
#include "vx_gui_code.h"
#include "vx_peer_calls.h"
#include "vx_pic_mode.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

// Frames travel from a capture channel to a video layer in two ways. For the live picture, a
// thread takes each frame, turns it if needed and sends it to the display, and the frame returns
// to capture through the display channel's callback. For the HDMI input, capture and display are
// bound, so no thread handles the frames. Start builds from capture device to display channel and
// stop joins the thread before taking anything down. The stream state must be set before mirror
// and flip, because it selects the capture devices they reach.
const ERRORTYPE kVoChnExists = (ERRORTYPE)0xA00F8048;
const ERRORTYPE kVoUnknownEvent = (ERRORTYPE)0xA00F8003;
const int kReleaseAttempts = 51;
const unsigned kReleasePauseUs = 20000;
const unsigned kGetFramePauseUs = 300000;
const int kFrameWaitMs = 500;

// Loop condition of the display thread. It is kept apart from s_bVoThreadRuns because
// stop_VoTaskEnable can clear it without a join; the second flag then still tells Sdk_Video_StopVo
// that a thread has to be joined.
std::atomic<VX_INT32> s_bVoTaskEnable{0};
std::atomic<VX_INT32> s_bVoThreadRuns{0};
// One start or stop of the display at a time: the monitor's restart (key
// scan) and the USB stream's open (gadget thread) both stop and start it. A
// start between another thread's stop and its join set the thread's run flag
// again: the joined thread never ended and the join hung, with the gadget's
// lock held.
std::recursive_mutex s_VoMu;

// Values 1 and 3 are the quarter turns, which swap width and height; any other value leaves the
// sides as they are.
VX_BOOL vx_rotated_quarter(VX_INT32 r) { return (r == 1 || r == 3) ? VX_TRUE : VX_FALSE; }

// Display heights treated as 4:3, such as 480 for 640x480 or 1440 for 1920x1440; other heights
// count as 16:9. The zoom code uses the answer to choose the shape of the strip cut from a turned
// picture.
VX_BOOL vx_vo_43_height(VX_INT32 h) {
    return (h == 480 || h == 768 || h == 960 || h == 1440 || h == 1536 || h == 2880 || h == 3120) ? VX_TRUE : VX_FALSE;
}

// The rotation from the current settings, which can differ from the context's s8Rotate until that
// copy is refreshed, as Sdk_Video_StartVo does.
VX_INT8 vx_saved_rotate(VX_VOID) { return g_stSystemData.stOsdData[VX_DATA_CURRENT].s8CurrentRotate; }

// A frame back to the display capture channel, retried while the channel is busy.
VX_VOID vx_vo_give_back(VX_SDK_CONTEXT_S *c, VIDEO_FRAME_INFO_S *pstFrame) {
    ERRORTYPE ret = SUCCESS;
    // 51 tries with 20 ms after each failure keep the caller here for about one second at worst.
    // Sdk_Video_StopVo can wait that long too, since it joins the thread that calls this.
    for (int i = 0; i < kReleaseAttempts; ++i) {
        ret = AW_MPI_VI_ReleaseFrame(c->s32CapDev1, c->s32Vipp2Vo, pstFrame);
        if (ret == SUCCESS) return;
        port_usleep(kReleasePauseUs);
    }
    // The call text is written out by hand because the loop calls the platform directly; going
    // through VX_SDK_CHECK would print a line for every busy try instead of one for the last
    // error.
    Vx_Sdk_CheckResult(ret, "AW_MPI_VI_ReleaseFrame(pstContext->s32CapDev1, pstContext->s32Vipp2Vo, &stInfoBuffer)",
                       __LINE__);
}

// The first layer from s32First up to 15 that the platform enables; 16 when none.
VX_INT32 vx_vo_enable_layer(VX_INT32 s32First) {
    VX_INT32 s32Layer = s32First;
    // A refused layer counts as taken and the search moves on, so the layer in use can differ from
    // s32First; callers have to keep the returned number for the later stop.
    for (; s32Layer < VX_VO_LAYER_SEARCH_END; ++s32Layer)
        if (AW_MPI_VO_EnableVideoLayer(s32Layer) == SUCCESS) return s32Layer;
    PLAT_LOGE("fatal error! enable video layer fail!");
    return s32Layer;
}

// The first free display channel on the layer from s32First; -1 when none.
VX_INT32 vx_vo_create_chn(VX_INT32 s32Layer, VX_INT32 s32First) {
    for (VX_INT32 n = s32First; n < VX_VO_CHN_SEARCH_END; ++n) {
        const ERRORTYPE ret = AW_MPI_VO_CreateChn(s32Layer, n);
        if (ret == SUCCESS) {
            PLAT_LOGI("create vo channel[%d] success!", n);
            return n;
        }
        // Only "channel exists" moves the search on: with channel 0 taken, channel 1 is tried
        // next. Any other error ends the search at once and gives -1.
        if (ret != kVoChnExists) {
            PLAT_LOGE("fatal error! create vo channel[%d] ret[0x%x]!", n, (unsigned)ret);
            break;
        }
        PLAT_LOGI("vo channel[%d] is exist, find next!", n);
    }
    PLAT_LOGE("fatal error! create vo channel fail!");
    return -1;
}

VX_VOID vx_vo_callback_and_bufs(VX_SDK_CONTEXT_S *c, VX_INT32 s32Layer, VX_INT32 s32Chn) {
    MPPCallbackInfo stCb;
    // The cookie comes back as pContext in vx_vo_callback, which needs it to find the capture
    // channel a frame belongs to. Both start functions register before AW_MPI_VO_StartChn, so the
    // first released frame already has a receiver.
    stCb.cookie = c;
    stCb.callback = vx_vo_callback;
    VX_SDK_CHECK(AW_MPI_VO_RegisterCallback(s32Layer, s32Chn, &stCb));
    VX_SDK_CHECK(AW_MPI_VO_SetChnDispBufNum(s32Layer, s32Chn, VX_VO_DISP_BUF_NUM));
}

VX_VOID vx_vo_alpha(VX_INT32 s32Layer) {
    VO_VIDEO_LAYER_ALPHA_S stAlpha;
    stAlpha.mAlphaMode = 1;
    stAlpha.mAlphaValue = 255;
    VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerAlpha(s32Layer, &stAlpha));
}

// Video layer rectangle and graphics layer size for the display size.
VX_VOID vx_vo_layer_rects(VX_INT32 W, VX_INT32 H, RECT_S *pstVideo, SIZE_S *pstUi) {
    // The 4:3 heights 1440, 960 and 2880 do not fill a 16:9 screen, so the video is scaled and
    // centred between side bars while the graphics layer covers the full screen. For 1440 the
    // widths add up as 240 + 1440 + 240 = 1920. Cases that break out instead of returning share
    // the full W x H video rectangle at the end.
    switch (H) {
    case 1440:
        *pstVideo = RECT_S{240, 0, 1440, 1080};
        *pstUi = SIZE_S{1920, 1080};
        return;
    case 960:
        *pstVideo = RECT_S{160, 0, 960, 720};
        *pstUi = SIZE_S{1280, 720};
        return;
    case 2880:
        *pstVideo = RECT_S{480, 0, 2880, 2160};
        *pstUi = SIZE_S{3840, 2160};
        return;
    case 480:
        // The 480-line output is 720 wide: a 640-wide picture sits centred in it.
        if (W == 640)
            *pstVideo = RECT_S{40, 0, 640, 480};
        else if (W == 720)
            *pstVideo = RECT_S{0, 0, 720, 480};
        *pstUi = SIZE_S{720, 480};
        return;
    case 2160:
        *pstUi = SIZE_S{3840, 2160};
        break;
    case 1080:
        *pstUi = SIZE_S{1920, 1080};
        break;
    case 720:
        *pstUi = SIZE_S{1280, 720};
        break;
    case 768:
        *pstUi = SIZE_S{1024, 768};
        break;
    default:
        *pstUi = SIZE_S{(VX_UINT32)W, (VX_UINT32)H};
        break;
    }
    *pstVideo = RECT_S{0, 0, (VX_UINT32)W, (VX_UINT32)H};
}

// The region of step L on a W x H picture; the rotated picture is moved down
// by half the difference between its height and H.
RECT_S vx_vo_dzoom_region(VX_INT32 L, VX_INT32 W0, VX_INT32 H0, VX_INT32 s32Rotate, VX_INT32 s32VoHeight) {
    VX_INT32 W = W0, H = H0;
    const VX_BOOL b43 = vx_vo_43_height(s32VoHeight);
    // A quarter turn makes the old height the new width, and a strip of the display's shape is cut
    // from the tall picture. For 1920x1080 on a 16:9 display, W becomes 1080 and H becomes 1080 *
    // 9 / 16 = 607.
    if (vx_rotated_quarter(s32Rotate)) {
        W = H0;
        H = b43 ? H0 * 3 / 4 : H0 * 9 / 16;
    }
    VX_INT32 x, y;
    // Below 40 the magnification is (L + 20) / 20, from there on (L - 10) / 10. Both give 3 at
    // step 40, so the picture does not jump. With W = 1920, step 0 gives x = 0 and the full width,
    // step 20 gives x = 480 and width 960 (2x), and step 170 gives x = 900 and width 120 (16x).
    // Steps 0 to 170 keep both divisors positive.
    if (L < 40) {
        x = (W + (-20 * W) / (L + 20)) / 2;
        y = (H + (-20 * H) / (L + 20)) / 2;
    } else {
        x = (W + (-10 * W) / (L - 10)) / 2;
        y = (H + (-10 * H) / (L - 10)) / 2;
    }
    // Taking twice the margin off each side keeps the region centred, whatever the integer
    // divisions rounded away.
    RECT_S r{x, y, (VX_UINT32)(W - 2 * x), (VX_UINT32)(H - 2 * y)};
    // Centres the strip in the turned picture: with W = 1080 and H = 607 the full height is 1920,
    // so Y moves down by (1920 - 607) / 2 = 656.
    if (vx_rotated_quarter(s32Rotate)) r.Y += ((b43 ? W * 4 / 3 : W * 16 / 9) - H) / 2;
    return r;
}

// Every frame taken here must leave by one of two ways: given back to the capture channel, or
// accepted by the display, which then holds it until vx_vo_callback returns it. A path that does
// neither drains the capture channel's buffers. VX_SEM_VO_FRAME is held from the rotation to the
// zoom update, so another holder can keep a frame from being handled halfway.
VX_VOID *Vipp2VoThread(VX_VOID *pArg) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(pArg);
    VI_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    // Read once before the loop, so the work frame for rotation keeps this size for the thread's
    // life; a new capture size needs a stop and start of the display.
    AW_MPI_VI_GetVippAttr(c->s32CapDev1, &stAttr);
    while (s_bVoTaskEnable) {
        VIDEO_FRAME_INFO_S stInfoBuffer;
        if (AW_MPI_VI_GetFrame(c->s32CapDev1, c->s32Vipp2Vo, &stInfoBuffer, kFrameWaitMs) != SUCCESS) {
            // With the 500 ms wait above, a pass without a frame can take about 800 ms before the
            // enable flag is tested again, which is also how long a stop may wait for it.
            port_usleep(kGetFramePauseUs);
            continue;
        }
        // While frozen, frames are still taken and handed straight back, so capture keeps running
        // and the display gets no new picture.
        if (g_stSystemState.bFreeze) {
            vx_vo_give_back(c, &stInfoBuffer);
            continue;
        }
        sem_wait(&c->astSem[VX_SEM_VO_FRAME]);
        if (vx_rotated_quarter(c->s8Rotate)) {
            VX_G2D_FRMBUFF_S stWork;
            memset(&stWork, 0, sizeof(stWork));
            stWork.u32Width = stAttr.mWidth;
            stWork.u32Height = stAttr.mHeight;
            // Without a work frame the picture goes out unturned.
            if (Vx_G2D_Prepare_FrmBuff(&stWork) == VX_SUCCESS)
                Vx_G2D_VoRotate(&stWork, &stInfoBuffer, c->s32G2dFdVo, (VX_UINT8)vx_saved_rotate());
            Vx_G2D_Free_FrmBuff(&stWork);
        }
        // On success the frame belongs to the display channel and must not be given back here, or
        // it would be released twice. On failure it is still this thread's, and the semaphore has
        // to be posted before the next pass or the loop would block on it.
        if (AW_MPI_VO_SendFrame(c->s32Hlay0, c->s32VoChn, &stInfoBuffer, kFrameWaitMs) != SUCCESS) {
            vx_vo_give_back(c, &stInfoBuffer);
            sem_post(&c->astSem[VX_SEM_VO_FRAME]);
            continue;
        }
        Vx_Sdk_DenoiseRestoreStep(c);
        // The flag is cleared before the step is applied, so a request that arrives meanwhile sets
        // it again and is served after the next frame.
        if (c->bVoDzoomUpdate.exchange(0)) Vx_Sdk_Video_SetVoDzoom(c->s32Dzoom);
        sem_post(&c->astSem[VX_SEM_VO_FRAME]);
    }
    printf("Vipp2VoThread exit\n");
    return VX_NULL;
}

}  // namespace

VX_INT32 Sdk_Video_StartVo(VX_SDK_CONTEXT_S *pstContext) {
    std::lock_guard<std::recursive_mutex> lk(s_VoMu);
    VX_SDK_CONTEXT_S *c = pstContext;
    // The monitor takes the camera's picture: a recording made while the USB
    // camera streams ends here.
    if (c->bUvcStreaming && Vx_State_GetMode() == VX_MODE_RECORD) {
        VX_Send_SET_MESSAGE(INDICATOROVER);
        vx_record_stop();
        Vx_State_SetMode(VX_MODE_CAMERA);
    }
    if (g_stSystemState.bVoStart) return VX_SUCCESS;

    // A running USB stream keeps its bit and the display is added; any other state is replaced by
    // the display alone. This has to precede the mirror and flip call below, which picks its
    // capture devices by the stream state.
    if (Vx_State_GetStreamState() == VX_STREAM_UVC) {
        Vx_State_SetStreamState(VX_STREAM_VO | VX_STREAM_UVC);
        if (Vx_State_GetOverlay() == VX_OVERLAY_OSD) Vx_State_SetOverlay(VX_OVERLAY_OSD_AND_VO);
    } else {
        Vx_State_SetStreamState(VX_STREAM_VO);
    }

    Vx_COMM_StartViChn(c->s32CapDev1, c->s32VoWidth, c->s32VoHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_UVC);
    // Marks the display as a user of the device, so that another path stopping on the same device
    // does not disable it under the display.
    Vx_COMM_HoldVipp(c->s32CapDev1, VX_VIPP_USER_DISPLAY);
    c->s8Rotate = (VX_UINT8)vx_saved_rotate();
    // The saved byte packs flip in the high four bits and mirror in the low four: 0x10 means flip
    // 1, mirror 0. The cast to unsigned keeps a negative value from carrying its sign into the
    // shift. While the USB camera streams, the flip and mirror in effect are kept instead.
    if (!c->bUvcStreaming) {
        const VX_UINT8 u8Roll = (VX_UINT8)g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll;
        g_stSystemState.u8FlipState = u8Roll >> 4;
        g_stSystemState.u8MirrorState = u8Roll & 0x0F;
    }
    Vx_COMM_VIDEO_SetVideoMirrorAndFlip(g_stSystemState.u8FlipState, g_stSystemState.u8MirrorState);

    const VX_BOOL bVo = c->s32StreamMode > 1 ? VX_TRUE : VX_FALSE;
    if (bVo) VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(c->s32CapDev1, c->s32Vipp2Vo, VX_NULL));
    // With the USB camera streaming, the sensor sync selection and the ISP are left as they stand,
    // because that picture depends on them too.
    if (!c->bUvcStreaming) {
        port_system(VX_LENSVSYNC_SEL_CAP1);
        Sdk_Video_SetIsp(1);
    }
    // Set before the thread exists: Vx_Sdk_Video_SetVoDzoom, which the thread calls, re-queues a
    // newer zoom step only while this flag is set.
    g_stSystemState.bVoStart = 1;
    if (c->s32G2dFdVo < 1) c->s32G2dFdVo = Vx_G2d_G2dOpen();

    if (bVo) {
        c->s32VoDev = 0;
        c->s32UiLayer = VX_VO_UI_LAYER;
        VX_SDK_CHECK(AW_MPI_VO_Enable(c->s32VoDev));
        VX_SDK_CHECK(AW_MPI_VO_AddOutsideVideoLayer(c->s32UiLayer));
        c->s32Hlay0 = vx_vo_enable_layer(0);

        VO_VIDEO_LAYER_ATTR_S stVideo, stUi;
        memset(&stVideo, 0, sizeof(stVideo));
        memset(&stUi, 0, sizeof(stUi));
        // Both layers' attributes are read first and only the rectangles and image size replaced,
        // so the remaining fields go back as the platform gave them.
        AW_MPI_VO_GetVideoLayerAttr(c->s32Hlay0, &stVideo);
        AW_MPI_VO_GetVideoLayerAttr(c->s32UiLayer, &stUi);
        // Starts from the layer's present rectangle because vx_vo_layer_rects leaves it alone for
        // a 480-line display of an unlisted width.
        RECT_S stRect = stVideo.stDispRect;
        SIZE_S stUiSize;
        vx_vo_layer_rects(c->s32VoWidth, c->s32VoHeight, &stRect, &stUiSize);
        stVideo.stDispRect = stRect;
        stUi.stDispRect = RECT_S{0, 0, stUiSize.Width, stUiSize.Height};
        stUi.stImageSize = stUiSize;
        VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerAttr(c->s32Hlay0, &stVideo));
        VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerAttr(c->s32UiLayer, &stUi));
        vx_vo_alpha(c->s32Hlay0);

        c->s32VoChn = vx_vo_create_chn(c->s32Hlay0, 0);
        vx_vo_callback_and_bufs(c, c->s32Hlay0, c->s32VoChn);
        VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(c->s32CapDev1, c->s32Vipp2Vo));
        VX_SDK_CHECK(AW_MPI_VO_StartChn(c->s32Hlay0, c->s32VoChn));
        // Must be set before the thread is created, since the thread tests it first and would
        // otherwise exit at once. The zoom flag makes the current step take effect after the first
        // frame sent, as the new channel does not have it yet.
        s_bVoTaskEnable = 1;
        c->bVoDzoomUpdate = 1;
        if (pthread_create(&c->u32VoThreadId, VX_NULL, Vipp2VoThread, c) == 0) {
            // Set only after a successful create, so that a stop does not join a thread that was
            // not started.
            s_bVoThreadRuns = 1;
        } else {
            s_bVoTaskEnable = 0;
            c->u32VoThreadId = 0;
            PLAT_LOGE("create Vipp2VoThread failed!!");
        }
    }
    // Priority 10 against 1 keeps the graphics layer above the video.
    VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerPriority(c->s32UiLayer, VX_VO_UI_PRIORITY));
    VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerPriority(c->s32Hlay0, VX_VO_VIDEO_PRIORITY));
    Vx_Set_PicMode();
    return VX_SUCCESS;
}

VX_INT32 Sdk_Video_StopVo(VX_SDK_CONTEXT_S *pstContext) {
    std::lock_guard<std::recursive_mutex> lk(s_VoMu);
    VX_SDK_CONTEXT_S *c = pstContext;
    if (!g_stSystemState.bVoStart) return VX_SUCCESS;
    // The thread must be gone before any channel is taken down, because it uses both the capture
    // and the display channel. The caller must not hold VX_SEM_VO_FRAME: the thread may be waiting
    // for it and would not reach the loop test, so the join would not return. The exchange lets
    // one stop do the join.
    s_bVoTaskEnable = 0;
    if (s_bVoThreadRuns.exchange(0)) pthread_join(c->u32VoThreadId, VX_NULL);
    c->u32VoThreadId = 0;

    const VX_BOOL bVo = c->s32StreamMode > 1 ? VX_TRUE : VX_FALSE;
    const VX_BOOL bChn = (c->s32Hlay0 >= 0 && c->s32VoChn >= 0) ? VX_TRUE : VX_FALSE;
    if (bVo) {
        // Frames the display still holds go back through vx_vo_callback to the capture channel, so
        // that channel is destroyed after the display channel, not before it.
        if (bChn) VX_SDK_CHECK(AW_MPI_VO_StopChn(c->s32Hlay0, c->s32VoChn));
        VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(c->s32CapDev1, c->s32Vipp2Vo));
        if (bChn) VX_SDK_CHECK(AW_MPI_VO_DestroyChn(c->s32Hlay0, c->s32VoChn));
    }
    VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(c->s32CapDev1, c->s32Vipp2Vo));
    // Disabling the device takes every channel on it down, so this happens only when no recording,
    // still or other user holds it.
    if (Vx_COMM_LetGoVipp(c->s32CapDev1, VX_VIPP_USER_DISPLAY)) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVipp(c->s32CapDev1));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(c->s32CapDev1));
    }
    Vx_G2d_G2dClose(&c->s32G2dFdVo);
    // The ISP stays on while the USB camera streams or the wireless display runs, since their
    // pictures need it as well.
    if (!c->bUvcStreaming && Vx_State_GetMode() != VX_MODE_MIRACAST) Sdk_Video_SetIsp(0);
    port_system(VX_LENSVSYNC_SEL_CAP0);
    if (bVo) {
        VX_SDK_CHECK(AW_MPI_VO_DisableVideoLayer(c->s32Hlay0));
        // -1 marks that there is no layer; Vx_Sdk_Video_SetVoDzoom and the channel steps above
        // test for it and skip their display calls.
        c->s32Hlay0 = -1;
        VX_SDK_CHECK(AW_MPI_VO_RemoveOutsideVideoLayer(c->s32UiLayer));
        VX_SDK_CHECK(AW_MPI_VO_Disable(c->s32VoDev));
    }
    g_stSystemState.bVoStart = 0;
    const VX_UINT8 u8Stream = Vx_State_GetStreamState();
    // Undoes the state change made at the start: display plus USB falls back to USB, with the
    // overlay following. A state of USB alone is left as it is, and anything else becomes none.
    if (u8Stream == (VX_STREAM_VO | VX_STREAM_UVC)) {
        Vx_State_SetStreamState(VX_STREAM_UVC);
        if (Vx_State_GetOverlay() == VX_OVERLAY_OSD_AND_VO) Vx_State_SetOverlay(VX_OVERLAY_OSD);
    } else if (u8Stream != VX_STREAM_UVC) {
        Vx_State_SetStreamState(VX_STREAM_NONE);
    }
    return VX_SUCCESS;
}

// Pauses or resumes the display channel itself. It does not touch bFreeze, the separate flag that
// makes the display thread hand frames back unsent.
VX_INT32 Vx_COMM_VIDEO_SetFreeze(VX_INT32 bOn, VX_SDK_CONTEXT_S *pstContext) {
    if (!g_stSystemState.bVoStart) return VX_SUCCESS;
    if (bOn)
        VX_SDK_CHECK(AW_MPI_VO_PauseChn(pstContext->s32Hlay0, pstContext->s32VoChn));
    else
        VX_SDK_CHECK(AW_MPI_VO_ResumeChn(pstContext->s32Hlay0, pstContext->s32VoChn));
    return VX_SUCCESS;
}

// Chooses the devices by who is using them. Display alone sets s32CapDev1, USB alone sets
// s32CapDev0, and both together set both. A recording adds the device it captures from, and the
// wireless display adds s32CapDev0 even when the stream state names the display alone.
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 s32Flip, VX_INT32 s32Mirror) {
    const VX_UINT8 u8Stream = Vx_State_GetStreamState();
    const VX_UINT8 u8Mode = Vx_State_GetMode();
    const VX_BOOL bRecording = u8Mode == VX_MODE_RECORD ? VX_TRUE : VX_FALSE;
    const VX_INT32 s32Rec = g_stConfig.s32RecCapDev;
    if (u8Stream == VX_STREAM_VO || u8Stream == (VX_STREAM_VO | VX_STREAM_UVC) || (bRecording && s32Rec == 1)) {
        VX_SDK_CHECK(AW_MPI_VI_SetVippMirror(g_stConfig.s32CapDev1, s32Mirror));
        VX_SDK_CHECK(AW_MPI_VI_SetVippFlip(g_stConfig.s32CapDev1, s32Flip));
    }
    if (u8Stream != VX_STREAM_VO || (bRecording && s32Rec == 0) || u8Mode == VX_MODE_MIRACAST) {
        VX_SDK_CHECK(AW_MPI_VI_SetVippMirror(g_stConfig.s32CapDev0, s32Mirror));
        VX_SDK_CHECK(AW_MPI_VI_SetVippFlip(g_stConfig.s32CapDev0, s32Flip));
    }
    return VX_SUCCESS;
}

VX_INT32 Vx_COMM_VIDEO_GetVideoMirrorAndFlip(VX_INT32 *ps32Flip, VX_INT32 *ps32Mirror) {
    const VX_UINT8 u8Stream = Vx_State_GetStreamState();
    // While the display is on its device answers, also when the USB camera streams beside it; the
    // setter writes the same values to both in that case.
    const VX_INT32 s32Dev = (u8Stream == VX_STREAM_VO || u8Stream == (VX_STREAM_VO | VX_STREAM_UVC))
                                ? g_stConfig.s32CapDev1
                                : g_stConfig.s32CapDev0;
    AW_MPI_VI_GetVippFlip(s32Dev, ps32Flip);
    AW_MPI_VI_GetVippMirror(s32Dev, ps32Mirror);
    return VX_SUCCESS;
}

// Drops flip and mirror changes made since, and goes back to the saved byte, unpacked as in
// Sdk_Video_StartVo.
VX_INT32 Vx_COMM_VIDEO_SetMiAndFlipFollowSYS(VX_VOID) {
    const VX_UINT8 u8Roll = (VX_UINT8)g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll;
    g_stSystemState.u8FlipState = u8Roll >> 4;
    g_stSystemState.u8MirrorState = u8Roll & 0x0F;
    return Vx_COMM_VIDEO_SetVideoMirrorAndFlip(g_stSystemState.u8FlipState, g_stSystemState.u8MirrorState);
}

VX_VOID Vx_Sdk_Video_SetVoDzoom(VX_INT32 s32Step) {
    VX_SDK_CONTEXT_S *c = &g_stConfig;
    // One region change at a time: the display thread and the lens driver
    // task both come here; the one that finds it busy leaves the newest step
    // to the display thread's next frame instead of dropping it.
    if (g_stSystemState.bVoDzoomBusy.exchange(1)) {
        c->bVoDzoomUpdate = 1;
        return;
    }
    VI_ATTR_S stAttr;
    memset(&stAttr, 0, sizeof(stAttr));
    AW_MPI_VI_GetVippAttr(c->s32CapDev1, &stAttr);
    const VX_BOOL bChn = (c->s32Hlay0 >= 0 && c->s32VoChn >= 0) ? VX_TRUE : VX_FALSE;
    RECT_S stRegion;
    memset(&stRegion, 0, sizeof(stRegion));
    if (bChn) AW_MPI_VO_GetFrameDisplayRegion(c->s32Hlay0, c->s32VoChn, &stRegion);
    // The region is computed from the capture size and the saved rotation, not from the region in
    // force, so repeated steps do not add up rounding errors.
    stRegion = vx_vo_dzoom_region(s32Step, (VX_INT32)stAttr.mWidth, (VX_INT32)stAttr.mHeight, vx_saved_rotate(),
                                  c->s32VoHeight);
    if (bChn) AW_MPI_VO_SetFrameDisplayRegion(c->s32Hlay0, c->s32VoChn, &stRegion);
    g_stSystemState.bVoDzoomBusy = 0;
    // A newer step stored while this one was applied is not lost.
    if (s32Step != c->s32Dzoom && g_stSystemState.bVoStart) c->bVoDzoomUpdate = 1;
}

// Relies on s32UiLayer as Sdk_Video_StartVo left it, since it is read but not set here. Frames go
// from capture to display over the binding and bypass Vipp2VoThread, so that thread's freeze,
// rotation and zoom do not apply to them.
VX_INT32 Sdk_Video_Start_HdmiInPut(VX_SDK_CONTEXT_S *pstContext) {
    VX_SDK_CONTEXT_S *c = pstContext;
    g_stSystemState.bHdmiInStart = 1;
    Vx_COMM_StartViChn(c->s32CapDev4, c->s32UvcWidth, c->s32UvcHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_UVC);
    Vx_COMM_HoldVipp(c->s32CapDev4, VX_VIPP_USER_HDMI_IN);
    VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(c->s32CapDev4, c->s32Hdmi2Vo, VX_NULL));

    c->s32HdmiVoDev = 1;
    VX_SDK_CHECK(AW_MPI_VO_Enable(c->s32HdmiVoDev));
    // For device 1 the search begins at layer 4, past the first layers that the live picture's
    // search starts with.
    c->s32HdmiHlay0 = vx_vo_enable_layer(4 * c->s32HdmiVoDev);

    VO_VIDEO_LAYER_ATTR_S stVideo, stUi;
    memset(&stVideo, 0, sizeof(stVideo));
    memset(&stUi, 0, sizeof(stUi));
    AW_MPI_VO_GetVideoLayerAttr(c->s32HdmiHlay0, &stVideo);
    AW_MPI_VO_GetVideoLayerAttr(c->s32UiLayer, &stUi);
    if (Vx_State_GetMode() == VX_MODE_HDMI_IN) {
        VX_SDK_CHECK(AW_MPI_VO_RemoveOutsideVideoLayer(c->s32UiLayer));
        VX_SDK_CHECK(AW_MPI_VO_AddOutsideVideoLayer(c->s32UiLayer));
        stUi.stDispRect = RECT_S{0, 0, 1920, 1080};
        VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerAttr(c->s32UiLayer, &stUi));
        stVideo.stDispRect = RECT_S{0, 0, 1920, 1080};
    } else {
        // Kept running but not shown: one pixel in the middle of the picture.
        stVideo.stDispRect = RECT_S{c->s32VoWidth / 2, c->s32VoHeight / 2, 1, 1};
    }
    VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerAttr(c->s32HdmiHlay0, &stVideo));
    vx_vo_alpha(c->s32HdmiHlay0);

    c->s32HdmiVoChn = vx_vo_create_chn(c->s32HdmiHlay0, 1);
    vx_vo_callback_and_bufs(c, c->s32HdmiHlay0, c->s32HdmiVoChn);
    MPP_CHN_S stViChn{MOD_ID_VIU, c->s32CapDev4, c->s32Hdmi2Vo};
    MPP_CHN_S stVoChn{MOD_ID_VOU, c->s32HdmiHlay0, c->s32HdmiVoChn};
    // The two channels are bound before either is started, so the first captured frame already has
    // somewhere to go.
    VX_SDK_CHECK(AW_MPI_SYS_Bind(&stViChn, &stVoChn));
    VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(c->s32CapDev4, c->s32Hdmi2Vo));
    VX_SDK_CHECK(AW_MPI_VO_StartChn(c->s32HdmiHlay0, c->s32HdmiVoChn));
    // Priority 0 puts this layer below the live video's 1 and the graphics layer's 10.
    VX_SDK_CHECK(AW_MPI_VO_SetVideoLayerPriority(c->s32HdmiHlay0, 0));
    return VX_SUCCESS;
}

VX_INT32 Sdk_Video_Stop_HdmiInPut(VX_SDK_CONTEXT_S *pstContext) {
    VX_SDK_CONTEXT_S *c = pstContext;
    if (!g_stSystemState.bHdmiInStart) return VX_SUCCESS;
    g_stSystemState.bHdmiInStart = 0;
    // Capture is disabled first so that no new frame enters the binding while the display side is
    // stopped and the two are separated.
    VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(c->s32CapDev4, c->s32Hdmi2Vo));
    VX_SDK_CHECK(AW_MPI_VO_StopChn(c->s32HdmiHlay0, c->s32HdmiVoChn));
    // Despite its name, stVoChn is the capture end here and VOChn the display end; the pair has to
    // match the one bound at the start, source first.
    MPP_CHN_S stVoChn{MOD_ID_VIU, c->s32CapDev4, c->s32Hdmi2Vo};
    MPP_CHN_S VOChn{MOD_ID_VOU, c->s32HdmiHlay0, c->s32HdmiVoChn};
    VX_SDK_CHECK(AW_MPI_SYS_UnBind(&stVoChn, &VOChn));
    VX_SDK_CHECK(AW_MPI_VO_DestroyChn(c->s32HdmiHlay0, c->s32HdmiVoChn));
    VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(c->s32CapDev4, c->s32Hdmi2Vo));
    if (Vx_COMM_LetGoVipp(c->s32CapDev4, VX_VIPP_USER_HDMI_IN)) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVipp(c->s32CapDev4));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(c->s32CapDev4));
    }
    VX_SDK_CHECK(AW_MPI_VO_DisableVideoLayer(c->s32HdmiHlay0));
    // Cleared after the layer is disabled, as the call above still needs the number.
    c->s32HdmiHlay0 = -1;
    VX_SDK_CHECK(AW_MPI_VO_Disable(c->s32HdmiVoDev));
    return VX_SUCCESS;
}

ERRORTYPE vx_vo_callback(VX_VOID *pContext, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(pContext);
    if (pChn->mModId != MOD_ID_VOU) {
        PLAT_LOGE("fatal error! why modId[0x%x]?", (unsigned)pChn->mModId);
        return VX_FAILURE;
    }
    switch (event) {
    case MPP_EVENT_RELEASE_VIDEO_BUFFER:
        // Ends the path of a frame that Vipp2VoThread sent: the display is done with it and its
        // buffer returns to the capture channel it came from. This is a single try, without the
        // retries and pauses of vx_vo_give_back.
        AW_MPI_VI_ReleaseFrame(c->s32CapDev1, c->s32Vipp2Vo, static_cast<VIDEO_FRAME_INFO_S *>(pEventData));
        break;
    case MPP_EVENT_SET_VIDEO_SIZE:
        break;
    case MPP_EVENT_RENDERING_START:
        PLAT_LOGI("vo report rendering start");
        break;
    default:
        PLAT_LOGE("fatal error! unknown event[0x%x] from channel[0x%x][0x%x][0x%x]!", (unsigned)event,
                  (unsigned)pChn->mModId, (unsigned)pChn->mDevId, (unsigned)pChn->mChnId);
        return kVoUnknownEvent;
    }
    return SUCCESS;
}

// Asks the display thread to end after its current pass but does not wait for it. bVoStart stays
// set, so Sdk_Video_StartVo does nothing until Sdk_Video_StopVo has joined the thread and released
// the channels.
VX_VOID stop_VoTaskEnable(VX_VOID) { s_bVoTaskEnable = 0; }
