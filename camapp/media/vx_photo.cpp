// Still capture with its EXIF block, the trailer that locates the thumbnail
// and the thumbnail twin in the hidden folder.
#include "vx_photo.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "mpi_vi.h"
#include "plat_log.h"
#include "port_clock.h"
#include "port_path.h"
#include "port_shell.h"
#include "vx_g2d.h"
#include "vx_gui_send.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_storage.h"
#include "vx_system_state.h"

static_assert(sizeof(VENC_EXIFINFO_S) == VX_SDK_EXIF_SIZE, "the record keeps the encoder's EXIF record");

namespace {

const VX_INT32 kFrameWaitMs = 500;
const VX_INT32 kStreamWaitMs = 4000;
const VX_INT32 kStorageErrorIcon = 1;

// EXIF values the still encoder is given besides date, size and orientation.
const VX_UINT32 kExifFNumber = 0x000A001A;
const VX_UINT16 kExifMetering = 1;
const VX_UINT32 kExifFocalLength = 0x006400E4;
const VX_UINT16 kExifWhiteBalance = 0;
const VX_UINT16 kExifDescriptionKind = 18;
const VX_UINT32 kExifThumbQuality = 60;

// The capture device of the camera picture, started for the still when
// nothing else runs it; mirror and flip from the saved roll.
VX_VOID start_capture(VX_SDK_CONTEXT_S *c) {
    Vx_COMM_StartViChn(c->s32CapDev0, c->s32VoWidth, c->s32VoHeight, c->s32SrcFps, c->s32PixFmt, VX_VI_STREAM_PHOTO);
    Vx_COMM_HoldVipp(c->s32CapDev0, VX_VIPP_USER_PHOTO);
    const VX_UINT8 roll = VX_UINT8(g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll);
    g_stSystemState.u8FlipState = roll >> 4;
    g_stSystemState.u8MirrorState = roll & 0x0f;
    if (Vx_State_GetMode() == VX_MODE_MIRROR) g_stSystemState.u8MirrorState = g_stSystemState.u8MirrorState ? 0 : 1;
    VX_SDK_CHECK(AW_MPI_VI_SetVippMirror(0, g_stSystemState.u8MirrorState));
    VX_SDK_CHECK(AW_MPI_VI_SetVippFlip(0, g_stSystemState.u8FlipState));
}

VX_UINT32 orientation_of(VX_INT32 s32Rotate) {
    if (s32Rotate < 0 || s32Rotate > 4) {
        PLAT_LOGE("fatal error! rotation[%d] is invalid!", s32Rotate);
        return 0;
    }
    return s32Rotate == 1 || s32Rotate == 3 ? 90 : 0;
}

// Reads the encoder's EXIF record, fills date, thumbnail size, orientation
// and the description, and gives it back; the record keeps a copy.
VX_VOID set_exif(VX_SDK_CONTEXT_S *c) {
    VENC_EXIFINFO_S x;
    memset(&x, 0, sizeof x);
    VX_SDK_CHECK(AW_MPI_VENC_GetJpegExifInfo(c->s32VencChnPhoto, &x));
    time_t now = port_time(NULL);
    struct tm t;
    memset(&t, 0, sizeof t);
    localtime_r(&now, &t);
    if (strftime(x.DateTime, sizeof x.DateTime, "%Y:%m:%d %H:%M:%S", &t) == 0) x.DateTime[0] = 0;
    x.ThumbWidth = VX_PHOTO_THUMB_WIDTH;
    x.ThumbHeight = VX_PHOTO_THUMB_HEIGHT;
    x.Orientation = orientation_of(c->s8Rotate);
    x.FNumber = kExifFNumber;
    x.MeteringMode = kExifMetering;
    x.FocalLength = kExifFocalLength;
    x.WhiteBalance = kExifWhiteBalance;
    x.mDescriptionKind = kExifDescriptionKind;
    memset(x.ImageDescription, 0, sizeof x.ImageDescription);
    memcpy(x.ImageDescription, VX_PHOTO_DESCRIPTION, sizeof VX_PHOTO_DESCRIPTION);
    x.mThumbQuality = kExifThumbQuality;
    VX_SDK_CHECK(AW_MPI_VENC_SetJpegExifInfo(c->s32VencChnPhoto, &x));
    memcpy(c->mExifInfo, &x, sizeof x);
}

// One frame of the still channel, zoomed and turned on the blitter when
// needed, into the encoder; false when no frame came or the encoder refused it.
bool send_frame(VX_SDK_CONTEXT_S *c) {
    VIDEO_FRAME_INFO_S frame;
    memset(&frame, 0, sizeof frame);
    if (VX_SDK_CHECK(AW_MPI_VI_GetFrame(c->s32CapDev0, c->s32Vipp2Photo, &frame, kFrameWaitMs)) != SUCCESS)
        return false;
    VI_ATTR_S attr;
    memset(&attr, 0, sizeof attr);
    VX_SDK_CHECK(AW_MPI_VI_GetVippAttr(c->s32CapDev0, &attr));
    const VX_INT32 zoom = c->s32Dzoom;
    const VX_UINT8 rot = c->s8Rotate;
    if (zoom > 0 || rot != 0) {
        VX_G2D_FRMBUFF_S work;
        memset(&work, 0, sizeof work);
        work.u32Width = attr.mWidth;
        work.u32Height = attr.mHeight;
        Vx_G2D_Prepare_FrmBuff(&work);
        Vx_G2D_VeDzoom(&work, &frame, c->s32G2dFdPhoto, zoom, rot);
        Vx_G2D_Free_FrmBuff(&work);
    }
    const bool sent = VX_SDK_CHECK(AW_MPI_VENC_SendFrame(c->s32VencChnPhoto, &frame, 0)) == SUCCESS;
    VX_SDK_CHECK(AW_MPI_VI_ReleaseFrame(c->s32CapDev0, c->s32Vipp2Photo, &frame));
    return sent;
}

bool put_le(FILE *f, VX_UINT64 v, size_t n) {
    VX_UINT8 b[8];
    for (size_t i = 0; i < n; ++i) b[i] = VX_UINT8(v >> (8 * i));
    return fwrite(b, 1, n, f) == n;
}

// The JPEG stream's parts and the trailer into the photo file; a file that
// could not be written whole is removed. 0 or -1.
VX_INT32 write_photo(const VX_INT8 *path, const VENC_PACK_S &p, VX_INT64 s64Offset, VX_UINT32 u32ThumbLen) {
    FILE *f = path ? port_fopen(path, "wb") : NULL;
    if (!f) {
        printf("open file[%s] fail!\n", path);
        return -1;
    }
    bool ok = true;
    if (p.mpAddr0 && p.mLen0) {
        printf("virAddr0=[%p], length=[%d]\n", static_cast<VX_VOID *>(p.mpAddr0), VX_INT32(p.mLen0));
        ok = fwrite(p.mpAddr0, 1, p.mLen0, f) == p.mLen0;
    }
    if (ok && p.mpAddr1 && p.mLen1) {
        printf("virAddr1=[%p], length=[%d]\n", static_cast<VX_VOID *>(p.mpAddr1), VX_INT32(p.mLen1));
        ok = fwrite(p.mpAddr1, 1, p.mLen1, f) == p.mLen1;
    }
    const VX_UINT32 jpeg_len = (p.mpAddr0 ? p.mLen0 : 0) + (p.mpAddr1 ? p.mLen1 : 0);
    ok = ok && put_le(f, VX_UINT64(s64Offset), 8) && put_le(f, u32ThumbLen, 4) && put_le(f, jpeg_len, 4);
    ok = fflush(f) == 0 && ok;
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        printf("write photo[%s] fail, removed\n", path);
        port_unlink(path);
        return -1;
    }
    port_system("sync");
    return 0;
}

// What a still made, so that only that is torn down: the still channel's
// number is fixed, and a number another program holds is never destroyed.
struct Made {
    bool capture;
    bool virchn;
    bool venc;
};

VX_VOID teardown(VX_SDK_CONTEXT_S *c, const Made &m) {
    if (m.venc) {
        VX_SDK_CHECK(AW_MPI_VENC_StopRecvPic(c->s32VencChnPhoto));
        VX_SDK_CHECK(AW_MPI_VENC_DestroyChn(c->s32VencChnPhoto));
    }
    if (m.virchn) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVirChn(c->s32CapDev0, c->s32Vipp2Photo));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVirChn(c->s32CapDev0, c->s32Vipp2Photo));
    }
    if (m.capture && Vx_COMM_LetGoVipp(c->s32CapDev0, VX_VIPP_USER_PHOTO)) {
        VX_SDK_CHECK(AW_MPI_VI_DisableVipp(c->s32CapDev0));
        VX_SDK_CHECK(AW_MPI_VI_DestroyVipp(c->s32CapDev0));
    }
}

}  // namespace

VX_INT32 getThumbOffset(const VENC_STREAM_S *pstStream, const VENC_JPEG_THUMB_BUFFER_S *pstThumb,
                        VX_INT64 *ps64Offset) {
    if (!pstStream || !pstStream->mpPack || !pstThumb || !ps64Offset) {
        PLAT_LOGE("fatal error! why parameter is null!");
        return -1;
    }
    *ps64Offset = 0;
    const VENC_PACK_S &p = pstStream->mpPack[0];
    // Compared as numbers: the answer may point anywhere, and is only used
    // once it lies wholly inside a part.
    const uintptr_t t = reinterpret_cast<uintptr_t>(pstThumb->ThumbAddrVir);
    const uintptr_t a0 = reinterpret_cast<uintptr_t>(p.mpAddr0), a1 = reinterpret_cast<uintptr_t>(p.mpAddr1);
    const uintptr_t len = pstThumb->ThumbLen;
    if (len == 0 || t == 0) return -1;
    // The ring may wrap inside the thumbnail: its end then lies at the start of the second part.
    const uintptr_t room1 = a1 ? p.mLen1 : 0;
    if (a0 && t >= a0 && t - a0 < p.mLen0 && len <= p.mLen0 - (t - a0) + room1) {
        *ps64Offset = VX_INT64(t - a0);
        printf("get thumb offet1[%lld]\n", static_cast<long long>(*ps64Offset));
    } else if (a1 && t >= a1 && t - a1 < p.mLen1 && len <= p.mLen1 - (t - a1)) {
        *ps64Offset = VX_INT64(p.mLen0) + VX_INT64(t - a1);
        printf("get thumb offet2[%lld]\n", static_cast<long long>(*ps64Offset));
    } else {
        printf("thumb virAddr[%p] len[%u] lies outside the stream, not used\n",
               static_cast<VX_VOID *>(pstThumb->ThumbAddrVir), pstThumb->ThumbLen);
        return -1;
    }
    printf("get thumb offet[%lld]\n", static_cast<long long>(*ps64Offset));
    return 0;
}

VX_INT32 vx_storage_thumb(VX_VOID) {
    VX_INT8 root[VX_STORAGE_ROOT_LEN] = {0}, dir[VX_STORAGE_NAME_LEN] = {0}, name[VX_STORAGE_NAME_LEN] = {0};
    g_stConfig.bLoadThumb = 1;
    const VX_INT32 r =
        Vx_Storage_FileName(Vx_State_IsRecording() ? VX_STORAGE_VIDEO : VX_STORAGE_PHOTO, root, dir, name);
    g_stConfig.bLoadThumb = 0;
    if (r != 0) return -1;
    VX_INT8 path[VX_STORAGE_PATH_LEN];
    snprintf(path, sizeof path, "%s/%s/%s", root, dir, name);
    const VX_SDK_THUMB_BUF_S &t = g_stConfig.mJpegThumbBuf;
    if (!t.pBuffer || t.u32Len == 0) {
        printf("no thumb for [%s]\n", path);
        return -1;
    }
    FILE *f = port_fopen(path, "w+");
    if (!f) {
        printf("open file[%s], fd[%d] fail!\n", path, -1);
        return -1;
    }
    bool ok = fwrite(t.pBuffer, 1, t.u32Len, f) == t.u32Len;
    printf("thumb[%s] virAddr[%p] len[%d]\n", path, t.pBuffer, VX_INT32(t.u32Len));
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        port_unlink(path);
        return -1;
    }
    return 0;
}

VX_INT32 Vx_Storage_TakePhoto(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName) {
    VX_SDK_CONTEXT_S *c = pstSdkContext;
    const VX_UINT8 mode = Vx_State_GetMode();
    const bool recording = mode == VX_MODE_RECORD;
    Made made = {};
    made.capture = !c->bUvcStreaming && !recording && mode != VX_MODE_MIRACAST;
    if (made.capture) start_capture(c);
    made.virchn = VX_SDK_CHECK(AW_MPI_VI_CreateVirChn(c->s32CapDev0, c->s32Vipp2Photo, NULL)) == SUCCESS;
    VENC_CHN_ATTR_S attr;
    VENC_FRAME_RATE_S rate;
    Vx_COMM_ConfigEncode(&attr, &rate, VX_PT_JPEG, c->s32VoWidth, VX_DOUBLE(c->s32BitRate), c->s32VoHeight, 30,
                         c->s32SrcFps, c->s32DstFps, c->s8Rotate);
    made.venc = VX_SDK_CHECK(AW_MPI_VENC_CreateChn(c->s32VencChnPhoto, &attr)) == SUCCESS;
    if (made.venc) VX_SDK_CHECK(AW_MPI_VENC_SetFrameRate(c->s32VencChnPhoto, &rate));
    if (made.virchn) VX_SDK_CHECK(AW_MPI_VI_EnableVirChn(c->s32CapDev0, c->s32Vipp2Photo));
    if (made.venc) VX_SDK_CHECK(AW_MPI_VENC_StartRecvPic(c->s32VencChnPhoto));
    if (c->s32G2dFdPhoto <= 0) c->s32G2dFdPhoto = Vx_G2d_G2dOpen();
    if (made.venc) set_exif(c);

    const bool sent = made.virchn && made.venc && send_frame(c);
    if (c->s32G2dFdPhoto >= 0) Vx_G2d_G2dClose(&c->s32G2dFdPhoto);
    VENC_PACK_S pack;
    memset(&pack, 0, sizeof pack);
    VENC_STREAM_S stream;
    memset(&stream, 0, sizeof stream);
    stream.mpPack = &pack;
    stream.mPackCount = 1;
    // Without a frame no stream can come: no wait for one.
    const bool streamed =
        sent && VX_SDK_CHECK(AW_MPI_VENC_GetStream(c->s32VencChnPhoto, &stream, kStreamWaitMs)) == SUCCESS;
    VX_INT32 ret = -1;
    if (streamed) {
        VENC_JPEG_THUMB_BUFFER_S thumb;
        memset(&thumb, 0, sizeof thumb);
        VX_SDK_CHECK(AW_MPI_VENC_GetJpegThumbBuffer(c->s32VencChnPhoto, &thumb));
        VX_INT64 offset = 0;
        // A thumbnail the stream does not hold wholly is neither located nor written.
        if (getThumbOffset(&stream, &thumb, &offset) != 0) thumb.ThumbLen = 0;
        std::vector<VX_UINT8> joined;  // a thumbnail split by the ring, made whole for its twin
        const VX_UINT64 u64Off = VX_UINT64(offset);
        if (thumb.ThumbLen && u64Off < pack.mLen0 && u64Off + thumb.ThumbLen > pack.mLen0) {
            const VX_UINT8 *head = static_cast<const VX_UINT8 *>(thumb.ThumbAddrVir);
            const size_t n0 = size_t(pack.mLen0 - u64Off);
            joined.assign(head, head + n0);
            joined.insert(joined.end(), pack.mpAddr1, pack.mpAddr1 + (thumb.ThumbLen - n0));
            thumb.ThumbAddrVir = joined.data();
        }
        c->mJpegThumbBuf.pBuffer = thumb.ThumbLen ? thumb.ThumbAddrVir : NULL;
        c->mJpegThumbBuf.u32Len = thumb.ThumbLen;
        ret = recording ? 0 : write_photo(ps8FileName, pack, offset, thumb.ThumbLen);
        if (ret == 0) {
            vx_storage_thumb();
            port_system("sync");
        }
        c->mJpegThumbBuf.pBuffer = NULL;  // the stream goes back below
        c->mJpegThumbBuf.u32Len = 0;
        VX_SDK_CHECK(AW_MPI_VENC_ReleaseStream(c->s32VencChnPhoto, &stream));
    } else {
        printf("take photo fail: no %s\n", sent ? "stream" : "frame");
    }
    if (ret != 0 && !recording) VX_Set_ErrorIcon(kStorageErrorIcon);
    g_stSystemState.bTakePhoto = 0;
    teardown(c, made);
    return ret;
}
