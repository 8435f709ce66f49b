// Capture channels, the ISP and the USB camera's encoder path.
#include "vx_sdk_video.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <initializer_list>
#include <mutex>

#include "mpi_isp.h"
#include "mpi_sys.h"
#include "mpi_vi.h"
#include "plat_log.h"
#include "port_clock.h"
#include "port_dev.h"
#include "port_shell.h"
#include "sys_os.h"
#include "vx_g2d.h"
#include "vx_peer_calls.h"
#include "vx_pic_mode.h"
#include "vx_sdk_vo.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_gadget.h"

namespace {

// Runs the USB camera's picture path. One thread takes raw frames from the capture, zooms or turns
// them and sends them to the encoder, while a second takes the coded frames out and puts them in
// the USB cache; in a YUYV mode a single thread repacks raw frames into the cache instead.
// Sdk_Video_StartUvc builds this chain, and Sdk_Video_StopUvc joins the threads before it takes
// the rest down. Atomic flags keep the threads running, and a mask of users per capture device
// tells when the device may be destroyed.
const char kSrc[] = "src/vx_uvc_sample/allwinner_encode/allwinner_sdk_video";
const VX_INT32 kFrameWaitMs = 500;
// With the 20 ms pause below, a platform call that stays busy is tried for about one second (51 x
// 20 ms) before it is reported.
const VX_INT32 kRetries = 51;
const unsigned long kRetryPauseUs = 20000;
const unsigned long kGetFramePauseUs = 30000;
const unsigned long kGetStreamPauseUs = 10000;
const unsigned long kFrozenPauseUs = 10000;
const VX_INT32 kDenoiseRestoreFrames = 16;

// Run conditions of the frame threads: raised before a thread is created and cleared before it is
// joined. A thread looks at its flag once per loop turn, so a stop can last as long as the
// thread's blocking waits.
std::atomic<VX_INT32> s_bMjStreamTaskEnable{0};
std::atomic<VX_INT32> s_bMjZoomTaskEnable{0};
std::atomic<VX_INT32> s_bYuvStreamTaskEnable{0};
std::atomic<VX_INT32> s_bIspState{0};
// Logo frames sent since the stream start: reset by Vx_ReadMjepg2File, counted up by
// VX_UVC_PutMjpegData.
std::atomic<VX_UINT16> s_u16FrameNum{0};
std::atomic<VX_INT8> s_s32DelayNum{0};  // shared by the USB camera and display frame threads

// The users of each capture device (VX_VIPP_USER_*): starts and stops come
// from the key, GUI and muxer threads.
const VX_INT32 kVippCount = 8;
// Guards s_au32VippUsers. A user is a bit and not a count, so two holds by the same user are
// undone by one release.
std::mutex s_VippMu;
VX_UINT32 s_au32VippUsers[kVippCount];

// The stored pictures and the bytes actually read: a file that is missing
// or short sends what it has, and a missing one sends nothing.
VX_UINT8 black_1080p[VX_LOGO_1080P_SIZE];
VX_UINT8 black_720p[VX_LOGO_720P_SIZE];
// Each size in kPlaceholders must fit in here, because the read is limited by the table's size and
// not by this buffer's.
VX_UINT8 USBcam_Buffer[VX_PLACEHOLDER_MAX];
VX_UINT32 s_u32Logo1080Len = 0;
VX_UINT32 s_u32Logo720Len = 0;
VX_UINT32 s_u32PlaceholderLen = 0;

// Searched from the top by stream height. The row with height 0 matches any height and so must
// stay last: 1440 has no row of its own and gets the 1920x1080 picture. The last value limits the
// bytes read.
const VX_PLACEHOLDER_S kPlaceholders[] = {
    {480, VX_PLACEHOLDER_DIR "USBcam_640x480.jpg", 24652},    {720, VX_PLACEHOLDER_DIR "USBcam_1280x720.jpg", 36401},
    {768, VX_PLACEHOLDER_DIR "USBcam_1024x768.jpg", 29576},   {960, VX_PLACEHOLDER_DIR "USBcam_1280x960.jpg", 39889},
    {1536, VX_PLACEHOLDER_DIR "USBcam_2048x1536.jpg", 62109}, {2160, VX_PLACEHOLDER_DIR "USBcam_3840x2160.jpg", 69233},
    {0, VX_PLACEHOLDER_DIR "USBcam_1920x1080.jpg", 48974},
};

bool is_one_of(VX_INT32 v, std::initializer_list<VX_INT32> set) {
    for (VX_INT32 s : set)
        if (v == s) return true;
    return false;
}

const VX_OSD_DATA_S &osd() { return g_stSystemData.stOsdData[VX_DATA_CURRENT]; }

VX_INT32 saved_rotation() { return osd().s8CurrentRotate; }

// Reads up to len bytes of a board file; the bytes read, 0 when it cannot be opened.
VX_UINT32 read_picture(const char *path, VX_UINT8 *buf, VX_UINT32 len) {
    VX_INT32 fd = port_open(path, O_RDONLY);
    if (fd < 0) {
        printf("cannot open %s, no picture is sent for it\n", path);
        return 0;
    }
    VX_UINT32 got = 0;
    // A read may return fewer bytes than asked for, so it repeats until len is reached, the file
    // ends or an error comes; the bytes read before that still count.
    while (got < len) {
        ssize_t n = port_read(fd, buf + got, len - got);
        if (n <= 0) break;
        got += VX_UINT32(n);
    }
    port_close(fd);
    return got;
}

// Builds the whole attribute record for one size. Callers pass current_win 0 for a device's first
// size and 1 for the scaled size set on top of it.
VI_ATTR_S vipp_attr(VX_INT32 w, VX_INT32 h, VX_INT32 fps, VX_INT32 pixfmt, VX_UINT32 current_win) {
    VI_ATTR_S a;
    memset(&a, 0, sizeof a);
    a.mBufType = 9;
    a.mMemType = 1;
    a.mWidth = VX_UINT32(w);
    a.mHeight = VX_UINT32(h);
    // The record takes a V4L2 format code, while the configuration holds the platform's own
    // number.
    a.mPixelFormat = map_PIXEL_FORMAT_E_to_V4L2_PIX_FMT(PIXEL_FORMAT_E(pixfmt));
    a.mField = 1;
    a.mColorSpace = 11;
    a.mBufNum = 5;
    a.mPlaneNum = 2;
    a.mFrameRate = VX_UINT32(fps);
    a.mUseCurrentWin = current_win;
    a.mWdrMode = 0;
    a.mDropFrameNum = 6;
    return a;
}

// The second (scaled) size of a capture channel; false when none is set.
bool second_size(VX_INT32 chn, VX_INT32 fps, VX_INT32 type, VX_INT32 first_w, VX_INT32 first_h, VX_INT32 h,
                 VX_INT32 pixfmt, VX_INT32 *w2, VX_INT32 *h2) {
    // Only 30 frames per second has a second size, and channels 4 and 5 stay at their fixed
    // 1920x1080. On false the two outputs are left unwritten.
    if (fps != 30 || chn == 4 || chn == 5) return false;
    const bool rotated = saved_rotation() == 1 || saved_rotation() == 3;
    *w2 = first_w;
    *h2 = first_h;
    // A case below that sets nothing keeps the first size and still returns true, so the caller
    // then applies that size a second time.
    if (chn == 0) {
        if (pixfmt == VX_PIXFMT_YUV_SEMIPLANAR_422) {
            if (h == 480) *w2 = 640, *h2 = 480;
            return true;
        }
        if (type == VX_VI_STREAM_WDS) {
            *w2 = 1920;
            *h2 = osd().s8ViewingAngle == 1 ? 1440 : 1080;
        } else if (type == VX_VI_STREAM_UVC || type == VX_VI_STREAM_REC) {
            // Height 2160 without digital zoom keeps the full first size. Otherwise the shape
            // follows the stream: 1536 gives 2048x1536 and 768 gives 1024x768, both 4:3, while
            // 1080 gives 2048x1152, which is 16:9.
            if (osd().bDigitalZoom || h != 2160) {
                if (is_one_of(h, {960, 1440, 1536, 2880}))
                    *w2 = 2048, *h2 = 1536;
                else if (is_one_of(h, {480, 768}))
                    *w2 = 1024, *h2 = 768;
                else
                    *w2 = 2048, *h2 = 1152;
            }
        } else if (type == VX_VI_STREAM_PHOTO) {
            // A still of height 2160 keeps the first size whatever the zoom, unlike the stream
            // case above.
            if (is_one_of(h, {768, 960, 1440, 1536}) || (h == 2880 && g_stConfig.s32Dzoom > 0))
                *w2 = 2048, *h2 = 1536;
            else if (h == 480)
                *w2 = 1024, *h2 = 768;
            else if (h != 2160)
                *w2 = 2048, *h2 = 1152;
        }
        return true;
    }
    // The height arrives already halved for a turned 3840-wide request, so 3840x2160 is seen here
    // as 1080 and gives 2048x1152.
    if (rotated) {
        if (is_one_of(h, {480, 768, 960, 1440, 1536, 2880, 3120}))
            *w2 = 2048, *h2 = 1536;
        else
            *w2 = 2048, *h2 = 1152;
    } else if (h == 1080 || h == 720) {
        *w2 = 2048, *h2 = 1152;
    }
    // Comes last because it overrides the choices above: while the USB camera streams, a channel
    // that reaches this point gets 2048x1152 even for a 4:3 height.
    if (g_stConfig.bUvcStreaming) *w2 = 2048, *h2 = 1152;
    return true;
}

// Creates a capture channel, retrying while the platform is busy; the error
// line when every attempt failed, and the set-up goes on. A device another
// user runs exists already and is configured as it is: no retry changes that.
VX_VOID create_vipp(VX_INT32 s32VippChannel) {
    ERRORTYPE r = SUCCESS;
    for (VX_INT32 i = 0; i < kRetries; ++i) {
        r = AW_MPI_VI_CreateVipp(s32VippChannel);
        if (r == SUCCESS || r == MPP_ERR_CODE(MOD_ID_VIU, EN_ERR_EXIST)) return;
        port_usleep(kRetryPauseUs);
    }
    Vx_Sdk_CheckResult(r, "AW_MPI_VI_CreateVipp(s32VippChannel)", __LINE__);
}

// Hands a captured frame back, trying again while that fails. The capture is set up with five
// buffers, so frames that are not returned would soon leave it with none to fill.
VX_VOID release_capture_frame(VX_SDK_CONTEXT_S *c, VIDEO_FRAME_INFO_S *frame) {
    ERRORTYPE r = SUCCESS;
    for (VX_INT32 i = 0; i < kRetries; ++i) {
        r = AW_MPI_VI_ReleaseFrame(c->s32CapDev0, c->s32Vipp2Mj, frame);
        if (r == SUCCESS) return;
        port_usleep(kRetryPauseUs);
    }
    Vx_Sdk_CheckResult(r, "AW_MPI_VI_ReleaseFrame(pstContext->s32CapDev0, pstContext->s32Vipp2Mj, &stInfoBuffer)",
                       __LINE__);
}

// Feeds the encoder. After a successful send the frame is the encoder's, and vx_venc_callback
// returns it to the capture once the encoder is done with it. Only a failed send is released here;
// releasing after a good one would return a buffer that is still being read.
VX_VOID *Vipp2VencZoomThread(VX_VOID *arg) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(arg);
    VX_G2D_FRMBUFF_S work;
    Vx_G2D_Prepare_CaptureBuff(&work, c->s32CapDev0);
    Vx_ReSetUvcTimes();
    while (s_bMjZoomTaskEnable == 1) {
        VIDEO_FRAME_INFO_S frame;
        memset(&frame, 0, sizeof frame);
        // The bounded wait lets the loop look at its flag again even when the capture delivers
        // nothing.
        if (AW_MPI_VI_GetFrame(c->s32CapDev0, c->s32Vipp2Mj, &frame, kFrameWaitMs) != SUCCESS) {
            printf("\n\nVipp2VencZoomThread AW_MPI_VI_GetFrame fail\n");
            port_usleep(kGetFramePauseUs);
            continue;
        }
        if (c->s32StreamMode != 2) {
            const VX_INT32 h = c->s32UvcHeight;
            // Rotation and zoom can be changed by other threads during the frame. The copies make
            // the test below and the blitter call work with the same values.
            const VX_UINT8 rot = c->s8Rotate;
            const VX_INT32 zoom = c->s32Dzoom;
            // Heights 1080 and 720 pass through the blitter even at zoom 0 without a turn; other
            // heights go to the encoder as captured unless one of the two is set.
            if (h == 1080 || h == 720 || zoom > 0 || rot != 0) Vx_G2D_VeDzoom(&work, &frame, c->s32G2dFdUvc, zoom, rot);
        }
        if (AW_MPI_VENC_SendFrame(c->s32VencChnMj, &frame, kFrameWaitMs) != SUCCESS) {
            printf("\nAW_MPI_VENC_SendFrame fail");
            release_capture_frame(c, &frame);
        }
        Vx_Sdk_DenoiseRestoreStep(c);
    }
    Vx_G2D_Free_FrmBuff(&work);
    return nullptr;
}

VX_VOID release_stream(VX_SDK_CONTEXT_S *c, VENC_STREAM_S *stream) {
    if (AW_MPI_VENC_ReleaseStream(c->s32VencChnMj, stream) != SUCCESS) printf("release stream failed!!\n");
}

// The newest coded frame goes back to the encoder only when the next one has
// come out: when the picture freezes, the cache keeps a copy of it and the
// stream repeats that copy (one extra copy per freeze, none per frame).
VX_VOID *Vipp2VencThread(VX_VOID *arg) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(arg);
    // Both pictures are loaded for the current stream height before the first frame is put; this
    // call also restarts the logo count.
    Vx_ReadMjepg2File();
    Vx_HdmiInputReadMjpeg();
    Vx_ReSetUvcTimes();
    uvc_cache_drop_held();
    // Two slots used in turn: cur is the one to fill, and cur ^ 1 holds the last coded frame while
    // have_last is true. Each slot has its own pack, so the held frame's addresses survive the
    // next fetch.
    VENC_PACK_S packs[2];
    VENC_STREAM_S streams[2];
    VX_INT32 cur = 0;
    bool have_last = false;
    while (s_bMjStreamTaskEnable == 1) {
        if (g_stSystemState.bFreeze) {
            // Runs once per freeze. The copy must be made before the release, since the encoder
            // may reuse that memory afterwards; later turns of the freeze only repeat the copy.
            if (have_last) {
                const VENC_PACK_S &p = packs[cur ^ 1];
                const frame_seg_t segs[2] = {{p.mpAddr0, p.mLen0}, {p.mpAddr1, p.mLen1}};
                uvc_cache_hold_frame(segs, 2);
                release_stream(c, &streams[cur ^ 1]);
                have_last = false;
            }
            if (!(c->s32StreamMode & 1)) uvc_cache_put_held();
            port_usleep(kFrozenPauseUs);
            continue;
        }
        memset(&packs[cur], 0, sizeof packs[cur]);
        memset(&streams[cur], 0, sizeof streams[cur]);
        streams[cur].mpPack = &packs[cur];
        streams[cur].mPackCount = 1;
        // A failed fetch changes neither cur nor have_last, so the last good frame stays available
        // for a freeze that starts now.
        if (AW_MPI_VENC_GetStream(c->s32VencChnMj, &streams[cur], kFrameWaitMs) != SUCCESS) {
            printf("AW_MPI_VENC_GetStream failed!!\n");
            port_usleep(kGetStreamPauseUs);
            continue;
        }
        // A live frame has arrived, so the copy kept for the freeze is given up.
        uvc_cache_drop_held();
        if (!(c->s32StreamMode & 1)) VX_UVC_PutMjpegData(&streams[cur]);
        // The first frame fills slot 0 and releases nothing; the second fills slot 1 and releases
        // slot 0, and so on. Between turns one coded frame therefore stays checked out of the
        // encoder.
        if (have_last) release_stream(c, &streams[cur ^ 1]);
        have_last = true;
        cur ^= 1;
    }
    // The held frame has to go back before the thread ends, because Sdk_Video_StopUvc resets and
    // destroys the encoder channel after the join.
    if (have_last) release_stream(c, &streams[cur ^ 1]);
    uvc_cache_drop_held();
    printf("Vipp2VencThread exit\n");
    return nullptr;
}

// Here the pixels are copied into a cache node, so the frame goes back to the capture at once,
// even when the cache had no free node and the picture was dropped.
VX_VOID *GetYuvThread(VX_VOID *arg) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(arg);
    while (s_bYuvStreamTaskEnable == 1) {
        VIDEO_FRAME_INFO_S frame;
        memset(&frame, 0, sizeof frame);
        if (AW_MPI_VI_GetFrame(c->s32CapDev0, c->s32Vipp2Mj, &frame, kFrameWaitMs) != SUCCESS) {
            printf("AW_MPI_VI_Get_YUV_Frame fail\n");
            port_usleep(kGetFramePauseUs);
            continue;
        }
        VX_UVC_PutYuvData(&frame);
        AW_MPI_VI_ReleaseFrame(c->s32CapDev0, c->s32Vipp2Mj, &frame);
    }
    return nullptr;
}

// On failure the handle is set to 0: pthread_create leaves it undefined then, and
// Sdk_Video_StopUvc joins any handle that is not 0.
bool start_thread(pthread_t *tid, VX_VOID *(*fn)(VX_VOID *), VX_SDK_CONTEXT_S *c, const char *fail) {
    if (pthread_create(tid, nullptr, fn, c) == 0) return true;
    PLAT_LOGE("%s", fail);
    *tid = 0;
    return false;
}

}  // namespace

// Reports the outcome and returns the code unchanged. It stops nothing itself, so a caller that
// needs to react must test the result.
ERRORTYPE Vx_Sdk_CheckResult(ERRORTYPE ret, const char *pcCall, VX_INT32 s32Line) {
    if (ret == SUCCESS)
        printf("%s:OK 0x%x\n", pcCall, (unsigned)ret);
    else
        printf("\n\n\n\n\n %s %d Error: %s 0x%x failed\n\n\n\n\n", kSrc, s32Line, pcCall, (unsigned)ret);
    return ret;
}

const VX_PLACEHOLDER_S *Vx_Placeholder_Of(VX_INT32 s32Height) {
    for (const VX_PLACEHOLDER_S &p : kPlaceholders)
        if (p.s32Height == s32Height || p.s32Height == 0) return &p;
    // Not reached while the table has its height 0 row; it keeps the result from being null if
    // that row is ever removed.
    return &kPlaceholders[0];
}

// Forgets every device user, so it belongs before the first capture start. The platform's own code
// is returned, 0 for success.
VX_INT32 Sdk_Video_Init(VX_VOID) {
    {
        std::lock_guard<std::mutex> lk(s_VippMu);
        memset(s_au32VippUsers, 0, sizeof s_au32VippUsers);
    }
    MPP_SYS_CONF_S conf;
    memset(&conf, 0, sizeof conf);
    conf.nAlignWidth = 32;
    // The configuration must be in place before AW_MPI_SYS_Init, which starts the platform with
    // it.
    AW_MPI_SYS_SetConf(&conf);
    ERRORTYPE r = AW_MPI_SYS_Init();
    if (r != SUCCESS) printf("AW_MPI_SYS_Init failed!\n");
    return r;
}

// Holding twice changes nothing, and a number outside 0 to 7 is ignored.
VX_VOID Vx_COMM_HoldVipp(VX_INT32 s32VippChannel, VX_UINT32 u32User) {
    if (s32VippChannel < 0 || s32VippChannel >= kVippCount) return;
    std::lock_guard<std::mutex> lk(s_VippMu);
    s_au32VippUsers[s32VippChannel] |= u32User;
}

// Clears the user's bit and returns true when no bit is left, which tells the caller to disable
// and destroy the device. If another user still holds it, the caller gets false and must leave it
// running. A number out of range has no recorded users and gives true.
VX_BOOL Vx_COMM_LetGoVipp(VX_INT32 s32VippChannel, VX_UINT32 u32User) {
    if (s32VippChannel < 0 || s32VippChannel >= kVippCount) return VX_TRUE;
    std::lock_guard<std::mutex> lk(s_VippMu);
    s_au32VippUsers[s32VippChannel] &= ~u32User;
    return s_au32VippUsers[s32VippChannel] == 0 ? VX_TRUE : VX_FALSE;
}

// Sets a device up in a fixed order: create, first size, scaled size if there is one, enable. A
// 1920x1080 USB stream at 30 frames per second on device 0 in 4:2:0, for example, gets 3840x2160
// first and then 2048x1152.
VX_VOID Vx_COMM_StartViChn(VX_INT32 s32VippChannel, VX_INT32 s32width, VX_INT32 s32Height, VX_INT32 fps,
                           VX_INT32 s32PixFmt, VX_INT32 s32SteamType) {
    printf(
        "Vx_COMM_StartViChn()   ==> s32VippChannel = %d fps = %d s32width = %d s32Height = %d, s32SteamType = "
        "%d\n",
        s32VippChannel, fps, s32width, s32Height, s32SteamType);
    // For a quarter turn 3840x2160 becomes 1920x1080 and 3840x2880 becomes 1920x1440. Both sides
    // are halved, so the shape is kept and the height tests below still find the right group.
    if ((saved_rotation() == 1 || saved_rotation() == 3) && s32width == 3840) {
        s32width /= 2;
        s32Height /= 2;
    }
    // The size asked for is used as it is when no rule below matches, for example at 25 frames per
    // second.
    VX_INT32 w = s32width, h = s32Height;
    if (s32VippChannel == 4 || s32VippChannel == 5) {
        w = 1920, h = 1080;
    } else if (fps == 30) {
        // These heights belong to the 4:3 group and get a 4:3 capture; other heights get 16:9.
        if (is_one_of(s32Height, {480, 768, 960, 1440, 1536, 2880}))
            w = 3520, h = 2640;
        else
            w = 3840, h = 2160;
    } else if (fps == 60) {
        w = 1920, h = 1080;
    }
    create_vipp(s32VippChannel);
    VI_ATTR_S attr = vipp_attr(w, h, fps, s32PixFmt, 0);
    VX_SDK_CHECK(AW_MPI_VI_SetVippAttr(s32VippChannel, &attr));
    VX_INT32 w2 = 0, h2 = 0;
    // The requested height is passed beside the first size, because it is the stream's height that
    // selects the scaling.
    if (second_size(s32VippChannel, fps, s32SteamType, w, h, s32Height, s32PixFmt, &w2, &h2)) {
        attr = vipp_attr(w2, h2, fps, s32PixFmt, 1);
        VX_SDK_CHECK(AW_MPI_VI_SetVippAttr(s32VippChannel, &attr));
    }
    VX_SDK_CHECK(AW_MPI_VI_EnableVipp(s32VippChannel));
}

// Fills the channel attributes and the frame rate record for one encoder channel; the caller
// creates the channel. It returns 0, or 1 for an unknown codec, in which case pstRate has not been
// written and neither record may be used.
VX_INT32 Vx_COMM_ConfigEncode(VENC_CHN_ATTR_S *pstAttr, VENC_FRAME_RATE_S *pstRate, VX_INT32 s32Codec,
                              VX_INT32 s32Width, VX_DOUBLE dBitRate, VX_INT32 s32Height, VX_INT32 s32Gop,
                              VX_INT32 s32SrcFps, VX_INT32 s32DstFps, VX_UINT8 u8Rotate) {
    memset(pstAttr, 0, sizeof *pstAttr);
    // A value of 4 passes and, being neither 1 nor 3, counts as no turn; larger values are
    // replaced by 0.
    if (u8Rotate > 4) {
        PLAT_LOGE("fatal error! rotation[%d] is invalid!", u8Rotate);
        u8Rotate = 0;
    }
    const bool rotated = u8Rotate == 1 || u8Rotate == 3;
    const VX_UINT32 w = VX_UINT32(s32Width), h = VX_UINT32(s32Height);
    VENC_ATTR_S &ve = pstAttr->VeAttr;
    VENC_ATTR_CODEC_S &cd = ve.Codec;
    VENC_RC_ATTR_S &rc = pstAttr->RcAttr;
    const VX_UINT32 gop = VX_UINT32(s32Gop);
    const VX_UINT32 dst =
        s32Height == 3120 && s32Codec == VX_PT_MJPEG ? VX_UINT32(s32DstFps / 2) : VX_UINT32(s32DstFps);
    switch (s32Codec) {
    case VX_PT_H264:
    case VX_PT_H265: {
        const bool h265 = s32Codec == VX_PT_H265;
        printf(h265 ? "VE H265\n" : "VE H264\n");
        cd.mMaxPicWidth = w;
        cd.mMaxPicHeight = h;
        // H.265 has a fixed buffer of 31457280 bytes, while H.264 grows with the picture:
        // 1920x1080 gives 8294400.
        cd.mBufSize = h265 ? 0x1E00000u : w * h * 4;
        cd.mProfile = h265 ? 0 : 2;
        cd.mbByFrame = 1;
        cd.mPicWidth = rotated && !h265 ? h : w;
        cd.mPicHeight = rotated && !h265 ? w : h;
        const VX_UINT8 mira = g_stSystemState.u8MiracastState;
        // The copy below takes its length from mCodecWords, so both arrays must keep as many words
        // as that field.
        const VX_UINT32 words264[7] = {2, 0, mira ? 40u : 51u, 0, mira ? 4u : 0u, 1, 0};
        const VX_UINT32 words265[7] = {0, 0, 186, 0, 0, 1, 0};
        memcpy(cd.mCodecWords, h265 ? words265 : words264, sizeof cd.mCodecWords);
        printf(h265 ? "RC h265\n" : "RC h264\n");
        rc.mRcMode = h265 ? VENC_RC_MODE_H265VBR : VENC_RC_MODE_H264CBR;
        // With H.265 the group length travels only in GopAttr and MaxKeyInterval; this field stays
        // 0.
        rc.mGop = h265 ? 0 : gop;
        rc.mStatTime = 1;
        rc.mSrcFrmRate = VX_UINT32(s32SrcFps);
        rc.mDstFrmRate = VX_UINT32(s32DstFps);
        // For H.264 and H.265 dBitRate counts units of 1048576, so 20 gives 20971520. The MJPEG
        // case takes the number as it is, so a caller must match the unit to the codec.
        rc.mBitRate = VX_UINT32(dBitRate * 1048576);
        rc.mMinQp = h265 ? 1 : 5;
        rc.mMaxQp = 51;
        rc.mFluctuateLevel = 1;
        printf("GOP\n");
        pstAttr->GopAttr.enGopMode = 2;
        pstAttr->GopAttr.mGopSize = gop;
        const VX_UINT32 gw[4] = {4, 2, 5, gop};
        memcpy(pstAttr->GopAttr.mWords, gw, sizeof gw);
        break;
    }
    case VX_PT_MJPEG:
        printf("VE MJPEG\n");
        cd.mMaxPicWidth = w;
        cd.mMaxPicHeight = w;  // a turned picture fits as well
        cd.mBufSize = w * h * 4;
        cd.mbByFrame = 1;
        cd.mPicWidth = rotated ? h : w;
        cd.mPicHeight = rotated ? w : h;
        rc.mRcMode = VENC_RC_MODE_MJPEGCBR;
        rc.mStatTime = 1;
        rc.mSrcFrmRate = VX_UINT32(s32SrcFps);
        rc.mDstFrmRate = dst;
        rc.mBitRate = VX_UINT32(dBitRate);
        break;
    case VX_PT_JPEG: {
        VX_UINT64 vw = w, vh = h;
        // At photo quality 0 a 3840-wide still gets a buffer sized for half of each side; the
        // coded picture size below does not change.
        if (w == 3840 && osd().s8PhotoQuality == 0) vw = 1920, vh = h / 2;
        VX_UINT64 vbv = vw * vh * 3 / 2;
        const VX_UINT64 alt = vw * vh + vw * vh * 3 / 20;
        if (alt > vbv) vbv = alt;
        // The limit is 16777216 bytes. 3840x2160 needs 12441600 and passes; 3840x3120 would need
        // 17971200 and gets its 11980800 pixels plus 1048576, which is 13029376.
        if (vbv > 0x1000000) {
            PLAT_LOGI("Be careful! vbvSize[%d]MB is too large, decrease to threshSize[%d]MB + 1MB", VX_INT32(vbv >> 20),
                      VX_INT32((vw * vh) >> 20));
            vbv = vw * vh + (1 << 20);
        }
        // Rounds up to a multiple of 1024: 3110400 becomes 3110912.
        vbv = (vbv + 1023) / 1024 * 1024;
        cd.mBufSize = VX_UINT32(vbv);
        cd.mbByFrame = 1;
        cd.mPicWidth = rotated ? h : w;
        cd.mPicHeight = rotated ? w : h;
        break;
    }
    default:
        printf("Unknown codec\n");
        return 1;
    }
    ve.Type = PAYLOAD_TYPE_E(s32Codec);
    ve.MaxKeyInterval = gop;
    VI_ATTR_S src;
    memset(&src, 0, sizeof src);
    // The source size is read back from the capture device, so that device must be configured
    // before this call. In record mode with the USB camera streaming it is s32CapDev1, otherwise
    // s32CapDev0.
    const bool rec_and_usb = Vx_State_GetMode() == VX_MODE_RECORD && g_stConfig.bUvcStreaming;
    AW_MPI_VI_GetVippAttr(rec_and_usb ? g_stConfig.s32CapDev1 : g_stConfig.s32CapDev0, &src);
    ve.SrcPicWidth = src.mWidth;
    ve.SrcPicHeight = src.mHeight;
    ve.Field = 4;
    ve.PixelFormat = PIXEL_FORMAT_E(g_stConfig.s32PixFmt);
    ve.Rotate = rotated ? 1 : 0;
    pstRate->SrcFrmRate = s32SrcFps;
    // Height 2160 is pinned to 30 whatever was asked for, and 3120 gets a third, so 30 becomes 10.
    pstRate->DstFrmRate = s32Height == 3120 ? s32DstFps / 3 : s32Height == 2160 ? 30 : s32DstFps;
    return 0;
}

// The exchange tests and sets the state in one step, so of two callers asking for the same state
// only one makes the platform calls and a repeated request does nothing. The other caller returns
// at once, without waiting for them to finish.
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

// Called once per frame; while bDenoiseRestore is set it counts 16 frames and then writes the
// saved noise setting back to the ISP. A setting of 5 is written as 100. Lowering the flag ends
// the counting until it is raised again.
VX_VOID Vx_Sdk_DenoiseRestoreStep(VX_SDK_CONTEXT_S *pstContext) {
    if (!g_stSystemState.bDenoiseRestore) return;
    if (++s_s32DelayNum != kDenoiseRestoreFrames) return;  // one thread reaches it
    s_s32DelayNum = 0;
    AW_MPI_ISP_Set3NRAttr(pstContext->s32IspDev, 20 * g_stSystemData.stUvcData[VX_DATA_CURRENT].s8DeNoise);
    g_stSystemState.bDenoiseRestore = 0;
}

// Brings the chain up from its source: device, virtual channel, ISP, encoder channel, then both
// are enabled and the threads start last, since they use all of it at once. Failed steps are only
// reported and the result is 0 either way.
VX_INT32 Sdk_Video_StartUvc(VX_INT32 s32CapDev, VX_SDK_CONTEXT_S *pstContext) {
    VX_SDK_CONTEXT_S *c = pstContext;
    c->s32CapDev0 = s32CapDev;
    // The display bit survives only when the state was exactly VX_STREAM_VO; from any other state
    // the result is the USB stream alone.
    if (s32CapDev == VX_CAP_DEV_CAMERA)
        Vx_State_SetStreamState(Vx_State_GetStreamState() == VX_STREAM_VO ? VX_STREAM_VO | VX_STREAM_UVC
                                                                          : VX_STREAM_UVC);
    Vx_COMM_StartViChn(c->s32CapDev0, c->s32UvcWidth, c->s32UvcHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_UVC);
    Vx_COMM_HoldVipp(c->s32CapDev0, VX_VIPP_USER_USB);
    Vx_ReSetUvcTimes();
    const VX_UVC_DATA_S &uvc = g_stSystemData.stUvcData[VX_DATA_CURRENT];
    c->s8Rotate = VX_UINT8(saved_rotation());
    // s8Roll packs two settings: 0x10 means flip 1 and mirror 0, 0x01 the reverse. The cast to
    // unsigned keeps the sign bit from spreading in the shift.
    g_stSystemState.u8FlipState = VX_UINT8(uvc.s8Roll) >> 4;
    g_stSystemState.u8MirrorState = VX_UINT8(uvc.s8Roll) & 0x0f;
    Vx_COMM_VIDEO_SetVideoMirrorAndFlip(g_stSystemState.u8FlipState, g_stSystemState.u8MirrorState);
    // The mode must not move to or from 2 between start and stop: Sdk_Video_StopUvc makes the same
    // test to decide which channels there are to destroy.
    const bool encode = c->s32StreamMode != 2;
    if (encode) VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(c->s32CapDev0, c->s32Vipp2Mj, nullptr));
    // Skipped while bVoStart is set; the stop has a matching test and then leaves the ISP running.
    if (!g_stSystemState.bVoStart) {
        port_system(VX_LENSVSYNC_SEL_CAP0);
        Sdk_Video_SetIsp(1);
    }
    Vx_ReSetUvcTimes();
    if (encode) {
        VENC_CHN_ATTR_S attr;
        VENC_FRAME_RATE_S rate;
        Vx_COMM_ConfigEncode(&attr, &rate, c->s32UvcCodec, c->s32UvcWidth, VX_DOUBLE(c->s32BitRate), c->s32UvcHeight,
                             30, c->s32SrcFps, c->s32DstFps, c->s8Rotate);
        VX_SDK_CHECK(AW_MPI_VENC_CreateChn(c->s32VencChnMj, &attr));
        VX_SDK_CHECK(AW_MPI_VENC_SetFrameRate(c->s32VencChnMj, &rate));
        // Registered before the encoder starts to receive, because this callback is the way frames
        // sent to it get back to the capture.
        MPPCallbackInfo cb = {c, vx_venc_callback};
        VX_SDK_CHECK(AW_MPI_VENC_RegisterCallback(c->s32VencChnMj, &cb));
    }
    Vx_ReSetUvcTimes();
    if (c->s32G2dFdUvc < 1) c->s32G2dFdUvc = Vx_G2d_G2dOpen();
    if (encode) {
        VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(c->s32CapDev0, c->s32Vipp2Mj));
        VX_SDK_CHECK(AW_MPI_VENC_StartRecvPic(c->s32VencChnMj));
        // Bit 0 selects the raw YUYV thread; otherwise the zoom and encoder threads run as a pair.
        if (c->s32StreamMode & 1) {
            // The flag goes up before the thread exists, since a thread that finds it at 0 leaves
            // at once. It comes down again when the creation fails.
            s_bYuvStreamTaskEnable = 1;
            if (!start_thread(&c->u32YuvThreadId, GetYuvThread, c, "create GetYuvThread failed!!\n"))
                s_bYuvStreamTaskEnable = 0;
        } else {
            s_bMjZoomTaskEnable = 1;
            if (!start_thread(&c->u32ZoomThreadId, Vipp2VencZoomThread, c, "create Vipp2VencZoomThread failed!!\n"))
                s_bMjZoomTaskEnable = 0;
            s_bMjStreamTaskEnable = 1;
            if (!start_thread(&c->u32VencThreadId, Vipp2VencThread, c, "create Vipp2VencThread failed!!\n"))
                s_bMjStreamTaskEnable = 0;
        }
    }
    Vx_ReSetUvcTimes();
    Vx_Set_PicMode();
    return 0;
}

// Ends the threads first, because they use the channels on every turn, and only then stops the
// encoder and destroys the channels. The capture device goes last, and only if nobody else holds
// it.
VX_INT32 Sdk_Video_StopUvc(VX_INT32 s32CapDev, VX_SDK_CONTEXT_S *pstContext) {
    VX_SDK_CONTEXT_S *c = pstContext;
    if (c->u32VencThreadId || c->u32ZoomThreadId) {
        // Both flags are cleared before the first join, so the two threads wind down together
        // rather than one after the other.
        s_bMjZoomTaskEnable = 0;
        s_bMjStreamTaskEnable = 0;
        if (c->u32ZoomThreadId) sys_os_join_thread(c->u32ZoomThreadId);
        if (c->u32VencThreadId) sys_os_join_thread(c->u32VencThreadId);
        c->u32ZoomThreadId = 0;
        c->u32VencThreadId = 0;
    }
    if (c->u32YuvThreadId) {
        s_bYuvStreamTaskEnable = 0;
        sys_os_join_thread(c->u32YuvThreadId);
        c->u32YuvThreadId = 0;
    }
    // The frame threads read the channel on every frame: change it only once they have ended.
    c->s32CapDev0 = s32CapDev;
    const bool encode = c->s32StreamMode != 2;
    if (encode) {
        VX_SDK_CHECK(AW_MPI_VENC_StopRecvPic(c->s32VencChnMj));
        VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    }
    Vx_G2d_G2dClose(&c->s32G2dFdUvc);
    if (!g_stSystemState.bVoStart) Sdk_Video_SetIsp(0);
    port_system(VX_LENSVSYNC_SEL_CAP1);
    if (encode) {
        // The encoder channel goes before the virtual channel that supplied its frames, so a frame
        // it hands back on the way out still has a channel to return to.
        VX_SDK_CHECK(AW_MPI_VENC_ResetChn(c->s32VencChnMj));
        VX_SDK_CHECK(AW_MPI_VENC_DestroyChn(c->s32VencChnMj));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(c->s32CapDev0, c->s32Vipp2Mj));
    }
    // When another user still holds the device, only this stream's virtual channel is removed and
    // the device runs on.
    if (Vx_COMM_LetGoVipp(c->s32CapDev0, VX_VIPP_USER_USB)) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVipp(c->s32CapDev0));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(c->s32CapDev0));
    }
    if (s32CapDev == VX_CAP_DEV_CAMERA) {
        // Display and USB together go back to the display alone; any other state becomes none.
        Vx_State_SetStreamState(Vx_State_GetStreamState() == (VX_STREAM_VO | VX_STREAM_UVC) ? VX_STREAM_VO
                                                                                            : VX_STREAM_NONE);
        if (Vx_State_GetOverlay() == VX_OVERLAY_OSD_AND_VO) Vx_State_SetOverlay(VX_OVERLAY_GUI);
    }
    return 0;
}

// Decides what each coded frame becomes in the cache: the start logo, the placeholder or the live
// picture, tested in that order. The encoder thread calls it once per coded frame, so the stored
// pictures go out at the encoder's pace too.
VX_INT32 VX_UVC_PutMjpegData(const VENC_STREAM_S *pstStream) {
    const VX_INT32 h = g_stConfig.s32UvcHeight;
    // The count runs from 0 up to the number of logo frames. Vx_ReadMjepg2File sets it to 100 for
    // heights that have no logo, which skips this branch.
    if (g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 && s_u16FrameNum <= VX_LOGO_FRAMES - 1) {
        printf("s_u16FrameNum = %d\n\n", s_u16FrameNum.load());
        const frame_seg_t seg = {h == 720 ? black_720p : black_1080p, h == 720 ? s_u32Logo720Len : s_u32Logo1080Len};
        // A logo frame the cache dropped is not one of the ten sent; a missing
        // logo counts, so that the live picture follows.
        if (!seg.u32Len || uvc_cache_put_frame(&seg, 1) == 0) ++s_u16FrameNum;
        return 0;
    }
    // In HDMI input mode with USB mode 1 the placeholder stands in for the live picture until
    // b1080pInput is set. If its file could not be read, nothing is sent.
    if (Vx_State_GetMode() == VX_MODE_HDMI_IN && osd().sUsbMode == 1 && !g_stSystemState.b1080pInput) {
        const frame_seg_t seg = {USBcam_Buffer, s_u32PlaceholderLen};
        if (seg.u32Len) uvc_cache_put_frame(&seg, 1);
        return 0;
    }
    if (!pstStream || !pstStream->mpPack) return 0;
    const VENC_PACK_S &p = pstStream->mpPack[0];
    // The coded bytes come as two address and length pairs and are passed on in this order as one
    // frame.
    const frame_seg_t segs[2] = {{p.mpAddr0, p.mLen0}, {p.mpAddr1, p.mLen1}};
    uvc_cache_put_frame(segs, 2);
    return 0;
}

// Copies one captured picture into a free cache node and queues it for the USB side. With no free
// node it drops the picture instead of waiting, so the capture is not held up. A node once taken
// must be queued on every path, or the cache would lose it.
VX_INT32 VX_UVC_PutYuvData(const VIDEO_FRAME_INFO_S *pstFrame) {
    uvc_cache_t *cache = uvc_cache_get();
    frame_node_t *node = nullptr;
    if (!cache || get_node_from_queue(cache->free_queue, &node) != 0) {
        if (cache) cache->frames_dropped++;
        return VX_FAILURE;
    }
    const VIDEO_FRAME_S &f = pstFrame->VFrame;
    const VX_UINT32 w = f.mWidth, h = f.mHeight;
    const VX_UINT8 *y = static_cast<const VX_UINT8 *>(f.mpVirAddr[0]);
    const VX_UINT8 *uv = static_cast<const VX_UINT8 *>(f.mpVirAddr[1]);
    VX_UINT32 len = 0;
    // The capture's chroma plane holds V then U for every pixel pair; a YUYV
    // payload takes them in the order Y0 U Y1 V.
    for (VX_UINT32 i = 0; y && uv && i < h; ++i) {
        const VX_UINT8 *yr = y + size_t(i) * w;
        // The chroma plane is read with one row per luma row, the 4:2:2 layout; 4:2:0 has only one
        // for every two.
        const VX_UINT8 *cr = uv + size_t(i) * w;
        // Works in pixel pairs; with an odd width the last pixel of the row is left out.
        for (VX_UINT32 j = 0; j + 1 < w; j += 2) {
            // Each pair takes 4 bytes, so 1920x1080 needs 4147200. Once the node is full, the
            // later rows stop here as well and the picture ends early.
            if (len + 4 > node->size) break;
            VX_UINT8 *o = node->mem + len;
            o[0] = yr[j];
            o[1] = cr[j + 1];
            o[2] = yr[j + 1];
            o[3] = cr[j];
            len += 4;
        }
    }
    // If a plane address is null, nothing was copied and the node is queued with length 0.
    node->len = len;
    return put_node_to_queue(cache->ok_queue, node);
}

VX_VOID Vx_ReadMjepg2File(VX_VOID) {
    s_u16FrameNum = 0;  // the logo frames count from each stream start
    if (!g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1) return;
    const VX_INT32 h = g_stConfig.s32UvcHeight;
    // Only the logo for the current height is read; the other buffer keeps what it had.
    if (h == 1080)
        s_u32Logo1080Len = read_picture(VX_LOGO_1080P_FILE, black_1080p, VX_LOGO_1080P_SIZE);
    else if (h == 720)
        s_u32Logo720Len = read_picture(VX_LOGO_720P_FILE, black_720p, VX_LOGO_720P_SIZE);
    else
        s_u16FrameNum = 100;
}

VX_VOID Vx_HdmiInputReadMjpeg(VX_VOID) {
    // Either condition is enough to load the picture, though showing it takes both. It is thus
    // ready if the second one comes true while the stream runs.
    if (Vx_State_GetMode() != VX_MODE_HDMI_IN && osd().sUsbMode != 1) return;
    memset(USBcam_Buffer, 0, sizeof USBcam_Buffer);
    const VX_PLACEHOLDER_S *p = Vx_Placeholder_Of(g_stConfig.s32UvcHeight);
    s_u32PlaceholderLen = read_picture(p->pFile, USBcam_Buffer, p->u32Size);
}

// Sets up the raw device with one fixed size and virtual channel 0. It records no user in the mask
// and starts no thread, so taking frames and stopping are left to the caller.
VX_VOID Sdk_Video_StartRaw(VX_VOID) {
    create_vipp(VX_CAP_DEV_RAW);
    VI_ATTR_S attr = vipp_attr(3840, 2160, 30, VX_PIXFMT_YUV_SEMIPLANAR_420, 0);
    VX_SDK_CHECK(AW_MPI_VI_SetVippAttr(VX_CAP_DEV_RAW, &attr));
    VX_SDK_CHECK(AW_MPI_VI_EnableVipp(VX_CAP_DEV_RAW));
    VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(VX_CAP_DEV_RAW, 0, nullptr));
    VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(VX_CAP_DEV_RAW, 0));
}

VX_INT32 SDK_Require_IDR(VX_SDK_CONTEXT_S *pstContext) {
    ERRORTYPE r = AW_MPI_VENC_RequestIDR(pstContext->s32VencChnMj, 1);
    VX_SDK_CHECK(r);
    return r;
}

// Returns each frame the encoder has finished with to the capture, completing the send in
// Vipp2VencZoomThread. The context given at registration must stay valid as long as the channel
// exists, and its device and channel numbers must still be those the frame came from.
ERRORTYPE vx_venc_callback(VX_VOID *pContext, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData) {
    VX_SDK_CONTEXT_S *c = static_cast<VX_SDK_CONTEXT_S *>(pContext);
    if (!pChn || pChn->mModId != MOD_ID_VENC) return 0;
    switch (event) {
    case MPP_EVENT_RELEASE_VIDEO_BUFFER:
        // In mode 2 no virtual channel was created, so there is nothing to give a frame back to.
        if (c && c->s32StreamMode != 2 && pEventData)
            AW_MPI_VI_ReleaseFrame(c->s32CapDev0, c->s32Vipp2Mj, static_cast<VIDEO_FRAME_INFO_S *>(pEventData));
        break;
    case MPP_EVENT_NONE:
        printf("MPP_EVENT_NONE\n");
        break;
    case MPP_EVENT_VENC_TIMEOUT:
        printf("MPP_EVENT_VENC_TIMEOUT\n");
        break;
    case MPP_EVENT_VENC_BUFFER_FULL:
        printf("MPP_EVENT_VENC_BUFFER_FULL\n");
        break;
    case MPP_EVENT_BSFRAME_AVAILABLE:
        printf("MPP_EVENT_BSFRAME_AVAILABLE\n");
        break;
    case MPP_EVENT_ERROR_ENCBUFFER_OVERFLOW:
        printf("MPP_EVENT_ERROR_ENCBUFFER_OVERFLOW\n");
        break;
    case MPP_EVENT_SET_VIDEO_SIZE:
        printf("MPP_EVENT_SET_VIDEO_SIZE\n");
        break;
    default:
        printf("Unknown event: %d\n", event);
        break;
    }
    return 0;
}
