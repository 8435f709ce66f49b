/*
 * Plays a recorded file by building a chain of hardware channels: a demux reads the open file and
 * feeds a video decoder bound to a display channel and an audio decoder bound to an audio output,
 * with a clock bound to the demux and both outputs. Vx_Decode_Start opens, builds and starts the
 * chain, and Vx_Decode_Stop takes it down, also after a start that failed. The context holds each
 * channel's number, -1 meaning absent, and nearly every step tests it, so playback goes on with
 * whatever part could be made. End of file travels down the chain through
 * vx_callbackwrapper_decode until the last stage reports it to the front-end.
 */
#include "vx_player.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "mpi_sys.h"
#include "port_dev.h"
#include "vx_gui_send.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

// The functions below work on the context passed to them and do not name this object. Its address
// becomes the callback cookie when it is the one passed, so a context must stay in place as long
// as its channels exist.
VX_PLAYER_CONTEXT_S g_stDecContext;

namespace {

// Platform answers for a number another user holds, per unit.
const ERRORTYPE kDemuxExists = (ERRORTYPE)0xA0658004;
const ERRORTYPE kVdecExists = (ERRORTYPE)0xA0058004;
const ERRORTYPE kVoChnExists = (ERRORTYPE)0xA00F8048;
const ERRORTYPE kAdecExists = (ERRORTYPE)0xA0188004;
const ERRORTYPE kAoExists = (ERRORTYPE)0xA0168004;
const ERRORTYPE kAoNotStarted = (ERRORTYPE)0xA0168005;
const ERRORTYPE kClockExists = (ERRORTYPE)0xA0678004;

// Largest picture side the player accepts from a file's header.
const VX_INT32 kMaxVideoSide = 4096;

// The context travels as the cookie, which is how vx_callbackwrapper_decode finds the neighbouring
// channels when one reports its end. Demux, both decoders, display and audio output register it;
// the clock does not.
MPPCallbackInfo callback_of(VX_PLAYER_CONTEXT_S *pstDecode) {
    MPPCallbackInfo stCb;
    stCb.cookie = pstDecode;
    stCb.callback = vx_callbackwrapper_decode;
    return stCb;
}

// Prints a step's call text with its result.
ERRORTYPE step(const char *ps8Call, ERRORTYPE ret) {
    // The call itself has already run by now, because arguments are evaluated before step is
    // entered. The text is only a label, so it has to be kept in line with the real call by hand.
    printf("%s ret[0x%x]\n", ps8Call, (unsigned)ret);
    return ret;
}

// Tries numbers first..last: "exists" moves on, any other refusal stops.
// Returns the number made, or -1.
template <class F>
VX_INT32 find_chn(VX_INT32 first, VX_INT32 last, ERRORTYPE exists, const char *ps8Exists, const char *ps8Other,
                  F create) {
    // Both ends of the range are tried, so callers pass the maximum minus one. If 0 and 1 answer
    // "exists" and 2 succeeds, the result is 2; if 1 is refused for another reason, 2 is not tried
    // and the result is -1, since a refusal of that kind is not about the number.
    for (VX_INT32 n = first; n <= last; ++n) {
        ERRORTYPE ret = create(n);
        if (ret == SUCCESS) return n;
        if (ret == exists) {
            printf(ps8Exists, n);
            continue;
        }
        // This format receives the number and the result code, while the "exists" format receives
        // the number alone. The texts passed in must carry matching placeholders.
        printf(ps8Other, n, (unsigned)ret);
        break;
    }
    return -1;
}

// For a display channel the dev place carries the video layer, not the display device; the other
// callers pass 0 there.
MPP_CHN_S chn(MOD_ID_E mod, VX_INT32 dev, VX_INT32 no) {
    MPP_CHN_S s;
    s.mModId = mod;
    s.mDevId = dev;
    s.mChnId = no;
    return s;
}

// The result is printed but not returned, so a failed binding does not stop the build. The two
// channels are taken by value, which lets callers pass temporaries although the platform call
// wants addresses.
VX_VOID bind(const char *ps8Call, MPP_CHN_S src, MPP_CHN_S dst) { step(ps8Call, AW_MPI_SYS_Bind(&src, &dst)); }

VX_VOID send_end(VX_PLAYER_CONTEXT_S *pstDecode) {
    (void)pstDecode;
    // The playing flag is cleared first, then the front-end gets the total as both length and
    // position. With a total of 60000 it receives 60000 and 60000, where the start of playback had
    // sent 60000 and 0. The channels stay as they are until Vx_Decode_Stop.
    Vx_State_SetPlayer(VX_PLAYER_PLAYING, VX_FALSE);
    VX_Send_VIDEO_Time(g_stSystemState.s32TotalTime, g_stSystemState.s32TotalTime);
}

// The media information from a file's header, checked before any of it is
// used: counts within the record, chosen tracks inside the counts.
bool track_check(const DEMUX_MEDIA_INFO_S &stInfo) {
    // With a count of 2, index 1 passes and index 2 fails. A count below 1 lets the index through
    // here, so code that reads a stream record must test the count before using the index, as both
    // decoder builders do.
    const bool bVideo = stInfo.mVideoNum < 1 || stInfo.mVideoIndex < stInfo.mVideoNum;
    const bool bAudio = stInfo.mAudioNum < 1 || stInfo.mAudioIndex < stInfo.mAudioNum;
    const bool bSub = stInfo.mSubtitleNum < 1 || stInfo.mSubtitleIndex < stInfo.mSubtitleNum;
    // Together with the index tests above, these limits keep a chosen video or audio track inside
    // the fixed arrays of the media information. Negative indexes and a negative duration are
    // refused even when the file has no such track.
    const bool bInside = stInfo.mVideoNum <= DEMUX_MAX_VIDEO_STREAM_NUM &&
                         stInfo.mAudioNum <= DEMUX_MAX_AUDIO_STREAM_NUM && stInfo.mVideoIndex >= 0 &&
                         stInfo.mAudioIndex >= 0 && stInfo.mSubtitleIndex >= 0 && stInfo.mDuration >= 0;
    if (bVideo && bAudio && bSub && bInside) return true;
    printf("fatal error, trackIndex wrong! [%d][%d],[%d][%d],[%d][%d]\n", stInfo.mVideoNum, stInfo.mVideoIndex,
           stInfo.mAudioNum, stInfo.mAudioIndex, stInfo.mSubtitleNum, stInfo.mSubtitleIndex);
    return false;
}

VX_INT32 vx_demuxchn_create(VX_PLAYER_CONTEXT_S *pstDecode) {
    DEMUX_CHN_ATTR_S &a = pstDecode->stDemuxAttr;
    memset(&a, 0, sizeof a);
    a.mStreamType = 1;
    // The demux reads through the descriptor that Vx_Decode_Start opened, so the file must be open
    // before this step and may be closed only after the channel is gone.
    a.mFd = pstDecode->s32FileFd;
    a.mDemuxDisableTrack = pstDecode->s32TrackMask;
    pstDecode->s32DmxChn =
        find_chn(0, DEMUX_MAX_CHN - 1, kDemuxExists, "demux channel[%d] is exist, find next!\n",
                 "create demux channel[%d] ret[0x%x]!\n", [&](VX_INT32 n) { return AW_MPI_DEMUX_CreateChn(n, &a); });
    if (pstDecode->s32DmxChn < 0) {
        printf("fatal error! create demux channel fail!\n");
        return -1;
    }
    MPPCallbackInfo stCb = callback_of(pstDecode);
    AW_MPI_DEMUX_RegisterCallback(pstDecode->s32DmxChn, &stCb);
    return 0;
}

VX_INT32 vx_vdecchn_create(VX_PLAYER_CONTEXT_S *pstDecode) {
    const DEMUX_MEDIA_INFO_S &in = pstDecode->stMediaInfo;
    // A missing or masked video track gives -1 before the attributes are touched. The index below
    // can be used directly because track_check has already accepted it for a count of at least 1.
    if (in.mVideoNum < 1 || (pstDecode->s32TrackMask & DEMUX_DISABLE_VIDEO_TRACK)) return -1;
    const DEMUX_VIDEO_STREAM_INFO_S &v = in.mVideoStreamInfo[in.mVideoIndex];
    VDEC_CHN_ATTR_S &a = pstDecode->stVdecAttr;
    memset(&a, 0, sizeof a);
    a.mType = v.mCodecType;
    a.mPicWidth = v.mWidth;
    a.mPicHeight = v.mHeight;
    // The display layer is later given this same pixel format. The decoder's pictures go to it
    // through a binding, with no conversion step in between, so the two settings have to change
    // together.
    a.mOutputPixelFormat = pstDecode->s32PixelFormat;
    a.mInitFlag = 1;
    a.mRotation = 0;
    pstDecode->s32VdecChn =
        find_chn(0, VDEC_MAX_CHN - 1, kVdecExists, "vdec channel[%d] is exist, find next!\n",
                 "create vdec channel[%d] ret[0x%x]!\n", [&](VX_INT32 n) { return AW_MPI_VDEC_CreateChn(n, &a); });
    if (pstDecode->s32VdecChn < 0) {
        printf("fatal error! create vdec channel fail!\n");
        return -1;
    }
    printf("add call back\n");
    MPPCallbackInfo stCb = callback_of(pstDecode);
    AW_MPI_VDEC_RegisterCallback(pstDecode->s32VdecChn, &stCb);
    return 0;
}

VX_INT32 vx_vochn_create(VX_PLAYER_CONTEXT_S *pstDecode) {
    pstDecode->s32DecVoDev = 0;
    AW_MPI_VO_Enable(pstDecode->s32DecVoDev);
    pstDecode->s32DecVoLayer = -1;
    // The first layer that can be enabled is taken. For device 0 the search begins at layer 0,
    // because 4 * 0 is 0.
    for (VX_INT32 l = 4 * pstDecode->s32DecVoDev; l < VO_MAX_LAYER_NUM; ++l)
        if (AW_MPI_VO_EnableVideoLayer(l) == SUCCESS) {
            pstDecode->s32DecVoLayer = l;
            break;
        }
    // Without a layer the device is switched off at once and its number set back to -1, so a later
    // vx_decode_stop does not disable it a second time.
    if (pstDecode->s32DecVoLayer < 0) {
        printf("fatal error! enable video layer fail!\n");
        AW_MPI_VO_Disable(pstDecode->s32DecVoDev);
        pstDecode->s32DecVoDev = -1;
        return -1;
    }
    VO_VIDEO_LAYER_ATTR_S &a = pstDecode->stVoLayerAttr;
    // The current attributes are read first and written back with only the rectangle and pixel
    // format changed, which keeps the layer's other settings.
    AW_MPI_VO_GetVideoLayerAttr(pstDecode->s32DecVoLayer, &a);
    const VX_INT32 W = g_stConfig.s32VoWidth, H = g_stConfig.s32VoHeight;
    a.stDispRect.X = 0;
    a.stDispRect.Y = 0;
    // Heights 480 and 768 get a fixed rectangle whatever the configured width is. Otherwise the
    // height follows from the width at 16:9 in whole numbers: a width of 1280 gives 1280 * 9 / 16
    // = 720, and 1920 gives 1080.
    if (H == 480) {
        a.stDispRect.Width = 720;
        a.stDispRect.Height = 480;
    } else if (H == 768) {
        a.stDispRect.Width = 1024;
        a.stDispRect.Height = 768;
    } else {
        a.stDispRect.Width = (VX_UINT32)W;
        a.stDispRect.Height = (VX_UINT32)(W * 9 / 16);
    }
    a.enPixFormat = (PIXEL_FORMAT_E)pstDecode->s32PixelFormat;
    AW_MPI_VO_SetVideoLayerAttr(pstDecode->s32DecVoLayer, &a);
    VO_VIDEO_LAYER_ALPHA_S stAlpha = {1, 255};
    AW_MPI_VO_SetVideoLayerAlpha(pstDecode->s32DecVoLayer, &stAlpha);
    const VX_INT32 layer = pstDecode->s32DecVoLayer;
    // The search starts at channel 1, so the player does not take channel 0 of the layer. If it
    // fails, the layer and device remain enabled and recorded in the context, and vx_decode_stop
    // switches them off.
    pstDecode->s32DecVoChn =
        find_chn(1, VO_MAX_CHN_NUM - 1, kVoChnExists, "vo channel[%d] is exist, find next!\n",
                 "create vo channel[%d] ret[0x%x]!\n", [&](VX_INT32 n) { return AW_MPI_VO_CreateChn(layer, n); });
    if (pstDecode->s32DecVoChn < 0) {
        printf("fatal error! create vo channel fail!\n");
        return -1;
    }
    MPPCallbackInfo stCb = callback_of(pstDecode);
    AW_MPI_VO_RegisterCallback(layer, pstDecode->s32DecVoChn, &stCb);
    AW_MPI_VO_SetChnDispBufNum(layer, pstDecode->s32DecVoChn, 2);
    return 0;
}

VX_INT32 vx_adecchn_create(VX_PLAYER_CONTEXT_S *pstDecode) {
    const DEMUX_MEDIA_INFO_S &in = pstDecode->stMediaInfo;
    if (in.mAudioNum < 1 || (pstDecode->s32TrackMask & DEMUX_DISABLE_AUDIO_TRACK)) return -1;
    printf("try to get adec chn\n");
    const DEMUX_AUDIO_STREAM_INFO_S &t = in.mAudioStreamInfo[in.mAudioIndex];
    ADEC_CHN_ATTR_S &a = pstDecode->stAdecAttr;
    memset(&a, 0, sizeof a);
    a.mType = t.mCodecType;
    a.mSampleRate = t.mSampleRate;
    a.mChannels = t.mChannelNum;
    a.mBitsPerSample = t.mBitsPerSample;
    pstDecode->s32AdecChn =
        find_chn(0, ADEC_MAX_CHN - 1, kAdecExists, "adec channel[%d] is exist, find next!\n",
                 "create adec channel[%d] ret[0x%x]!\n", [&](VX_INT32 n) { return AW_MPI_ADEC_CreateChn(n, &a); });
    if (pstDecode->s32AdecChn < 0) {
        printf("fatal error! create adec channel fail!\n");
        return -1;
    }
    printf("add call back\n");
    MPPCallbackInfo stCb = callback_of(pstDecode);
    AW_MPI_ADEC_RegisterCallback(pstDecode->s32AdecChn, &stCb);
    return 0;
}

// The audio output on a card (0 HDMI, else the loudspeaker). -1 when no
// channel could be made: the rest plays without sound.
VX_INT32 vx_aochn_create(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT8 s8SoundCard) {
    const DEMUX_MEDIA_INFO_S &in = pstDecode->stMediaInfo;
    // No test for an audio track is made here. vx_decode_prepare calls this only when there is
    // one, and Vx_Decode_ChangeSound only while an audio decoder exists, which also implies one; a
    // new caller must keep to that.
    const DEMUX_AUDIO_STREAM_INFO_S &t = in.mAudioStreamInfo[in.mAudioIndex];
    pstDecode->s32AoDevId = 0;
    AIO_ATTR_S &a = pstDecode->stDecAioAttr;
    memset(&a, 0, sizeof a);
    a.enSamplerate = (VX_UINT32)t.mSampleRate;
    // The platform field takes bytes per sample minus one: 16 bits give 16 / 8 - 1 = 1, and 8 bits
    // give 0.
    a.enBitwidth = (VX_UINT32)(t.mBitsPerSample / 8 - 1);
    a.u32ChnCnt = (VX_UINT32)t.mChannelNum;
    a.mPcmCardId = s8SoundCard != 0 ? AO_CARD_CODEC : AO_CARD_HDMI;
    step("AW_MPI_AO_SetPubAttr(pstDecode->s32AoDevId, &pstDecode->stDecAioAttr)",
         AW_MPI_AO_SetPubAttr(pstDecode->s32AoDevId, &a));
    step("AW_MPI_AO_Enable(pstDecode->s32AoDevId)", AW_MPI_AO_Enable(pstDecode->s32AoDevId));
    pstDecode->s32AoChn = -1;
    // This is the search of find_chn written out, because an output that is not started gets its
    // own message. As there, only "exists" moves on to the next number.
    for (VX_INT32 n = 0; n < AO_MAX_CHN; ++n) {
        ERRORTYPE ret = AW_MPI_AO_CreateChn(pstDecode->s32AoDevId, n);
        if (ret == SUCCESS) {
            pstDecode->s32AoChn = n;
            break;
        }
        if (ret == kAoExists) {
            printf("ao channel[%d] exist, find next!\n", n);
            continue;
        }
        if (ret == kAoNotStarted)
            printf("audio_hw_ao not started!\n");
        else
            printf("create ao channel[%d] fail! ret[0x%x]!\n", n, (unsigned)ret);
        break;
    }
    if (pstDecode->s32AoChn < 0) {
        printf("fatal error! create ao channel fail!\n");
        return -1;
    }
    // The stored volume is set again for each new output, so it also holds after a change of sound
    // card. The device number was set above, which Vx_Decode_SetVolume needs to get past its own
    // check.
    Vx_Decode_SetVolume(pstDecode, g_stSystemData.stOsdData[1].s8Volume);
    printf("add call back\n");
    MPPCallbackInfo stCb = callback_of(pstDecode);
    AW_MPI_AO_RegisterCallback(pstDecode->s32AoDevId, pstDecode->s32AoChn, &stCb);
    return 0;
}

VX_INT32 vx_clockchn_create(VX_PLAYER_CONTEXT_S *pstDecode) {
    pstDecode->stClockAttr.nWaitMask |= 1u << 1;
    const CLOCK_CHN_ATTR_S a = pstDecode->stClockAttr;
    pstDecode->s32ClockChn =
        find_chn(0, CLOCK_MAX_CHN - 1, kClockExists, "clock channel[%d] is exist, find next!\n",
                 "create clock channel[%d] ret[0x%x]!\n", [&](VX_INT32 n) { return AW_MPI_CLOCK_CreateChn(n, &a); });
    if (pstDecode->s32ClockChn < 0) {
        printf("fatal error! create clock channel fail!\n");
        return -1;
    }
    return 0;
}

// No channel yet: a stop after a failed start (or the first start after
// power-on, when the context is all zero) touches nothing of another user's.
VX_VOID reset_channels(VX_PLAYER_CONTEXT_S *pstDecode) {
    // Only the record is changed; no channel is released. The file descriptor is left out on
    // purpose of this list's use: vx_decode_prepare resets again after Vx_Decode_Start has opened
    // the file, and must not lose it.
    pstDecode->s32DmxChn = pstDecode->s32VdecChn = pstDecode->s32ClockChn = -1;
    pstDecode->s32DecVoDev = pstDecode->s32DecVoLayer = pstDecode->s32DecVoChn = -1;
    pstDecode->s32AdecChn = pstDecode->s32AoDevId = pstDecode->s32AoChn = -1;
}

VX_INT32 vx_decode_prepare(VX_PLAYER_CONTEXT_S *pstDecode) {
    pstDecode->s32PixelFormat = VX_PLAYER_PIXEL_FORMAT;
    pstDecode->s32VideoWidth = 1920;
    pstDecode->s32VideoHeight = 1080;
    reset_channels(pstDecode);
    printf("prepare\n");
    // The demux comes first because it parses the header, and the rest is built from what it
    // reports. A return of -1 from here on leaves the demux channel and the open file in the
    // context for Vx_Decode_Stop to release.
    if (vx_demuxchn_create(pstDecode) != 0) {
        printf("create demux chn fail\n");
        return -1;
    }
    DEMUX_MEDIA_INFO_S stInfo;
    memset(&stInfo, 0, sizeof stInfo);
    if (AW_MPI_DEMUX_GetMediaInfo(pstDecode->s32DmxChn, &stInfo) != SUCCESS) {
        printf("fatal error! get media info fail!\n");
        return -1;
    }
    if (!track_check(stInfo)) return -1;
    g_stSystemState.s32TotalTime = stInfo.mDuration;
    // Stored only after track_check has passed and before the decoders are built, because they
    // read their codec, size and sample settings from this copy.
    pstDecode->stMediaInfo = stInfo;
    const bool bVideo = stInfo.mVideoNum >= 1 && !(pstDecode->s32TrackMask & DEMUX_DISABLE_VIDEO_TRACK);
    const bool bAudio = stInfo.mAudioNum >= 1 && !(pstDecode->s32TrackMask & DEMUX_DISABLE_AUDIO_TRACK);
    if (stInfo.mVideoNum >= 1) {
        const DEMUX_VIDEO_STREAM_INFO_S &v = stInfo.mVideoStreamInfo[0];
        // Both sides are taken over or neither is. A header that claims 5000 x 1080 leaves the
        // default 1920 x 1080 in place, while 1280 x 720 replaces it.
        if (v.mWidth > 0 && v.mWidth <= kMaxVideoSide && v.mHeight > 0 && v.mHeight <= kMaxVideoSide) {
            pstDecode->s32VideoWidth = v.mWidth;
            pstDecode->s32VideoHeight = v.mHeight;
        }
    }
    // A file with no track to play has nothing to build beyond the demux.
    if (!bVideo && !bAudio) return 0;
    if (bVideo) {
        // A failure of the decoder or of the display is printed and tolerated: the bindings below
        // test for both channels, and the sound can still play.
        step("vx_vdecchn_create(pstDecode)", vx_vdecchn_create(pstDecode));
        step("vx_vochn_create(pstDecode)", vx_vochn_create(pstDecode));
        printf("bind demux & vdec\n");
        if (pstDecode->s32VdecChn >= 0)
            bind("AW_MPI_SYS_Bind(&DmxChn, &VdecChn)", chn(MOD_ID_DEMUX, 0, pstDecode->s32DmxChn),
                 chn(MOD_ID_VDEC, 0, pstDecode->s32VdecChn));
        printf("bind vdec & vo\n");
        if (pstDecode->s32VdecChn >= 0 && pstDecode->s32DecVoChn >= 0)
            bind("AW_MPI_SYS_Bind(&VdecChn, &VoChn)", chn(MOD_ID_VDEC, 0, pstDecode->s32VdecChn),
                 chn(MOD_ID_VOU, pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn));
    }
    if (bAudio) {
        step("vx_adecchn_create(pstDecode)", vx_adecchn_create(pstDecode));
        // The stored switch picks the card: 0 sends the sound to HDMI, another value to the
        // loudspeaker.
        if (step("vx_aochn_create(pstDecode)",
                 vx_aochn_create(pstDecode, (VX_INT8)g_stSystemData.stSysData[1].bAudioSwitch)) != 0)
            printf("audio output failed: playing without sound\n");
        printf("bind demux & adec\n");
        if (pstDecode->s32AdecChn >= 0) {
            bind("AW_MPI_SYS_Bind(&DmxChn, &AdecChn)", chn(MOD_ID_DEMUX, 0, pstDecode->s32DmxChn),
                 chn(MOD_ID_ADEC, 0, pstDecode->s32AdecChn));
            if (pstDecode->s32AoChn >= 0)
                bind("AW_MPI_SYS_Bind(&AdecChn, &AoChn)", chn(MOD_ID_ADEC, 0, pstDecode->s32AdecChn),
                     chn(MOD_ID_AO, 0, pstDecode->s32AoChn));
        }
    }
    // The clock is made last so that it can be bound to whichever outputs exist by then. If none
    // can be made, its bindings are skipped and the build still counts as successful.
    step("vx_clockchn_create(pstDecode)", vx_clockchn_create(pstDecode));
    if (pstDecode->s32ClockChn >= 0) {
        printf("bind clock & demux\n");
        const MPP_CHN_S clk = chn(MOD_ID_CLOCK, 0, pstDecode->s32ClockChn);
        bind("AW_MPI_SYS_Bind(&ClockChn, &DmxChn)", clk, chn(MOD_ID_DEMUX, 0, pstDecode->s32DmxChn));
        if (pstDecode->s32DecVoChn >= 0)
            bind("AW_MPI_SYS_Bind(&ClockChn, &VoChn)", clk,
                 chn(MOD_ID_VOU, pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn));
        if (pstDecode->s32AoChn >= 0)
            bind("AW_MPI_SYS_Bind(&ClockChn, &AoChn)", clk, chn(MOD_ID_AO, 0, pstDecode->s32AoChn));
    }
    return 0;
}

VX_INT32 vx_decode_start(VX_PLAYER_CONTEXT_S *pstDecode) {
    printf("start stream\n");
    // The demux is started last, so the stages that receive its data are already running when the
    // first packets leave it. The same function resumes after a pause, which is how
    // Vx_Decode_Restart and Vx_Decode_Seek use it.
    if (pstDecode->s32ClockChn >= 0) AW_MPI_CLOCK_Start(pstDecode->s32ClockChn);
    if (pstDecode->s32VdecChn >= 0) AW_MPI_VDEC_StartRecvStream(pstDecode->s32VdecChn);
    if (pstDecode->s32DecVoChn >= 0) AW_MPI_VO_StartChn(pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn);
    if (pstDecode->s32AdecChn >= 0) AW_MPI_ADEC_StartRecvStream(pstDecode->s32AdecChn);
    if (pstDecode->s32AoChn >= 0) AW_MPI_AO_StartChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
    if (pstDecode->s32DmxChn >= 0) AW_MPI_DEMUX_Start(pstDecode->s32DmxChn);
    return 0;
}

VX_INT32 vx_decode_stop(VX_PLAYER_CONTEXT_S *pstDecode) {
    // All stages are stopped before the first one is destroyed, so no running stage is left bound
    // to a channel that has gone. Each number becomes -1 once released, which makes a second stop
    // pass over everything.
    if (pstDecode->s32DecVoChn >= 0) {
        printf("stop vo chn\n");
        AW_MPI_VO_StopChn(pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn);
    }
    if (pstDecode->s32VdecChn >= 0) AW_MPI_VDEC_StopRecvStream(pstDecode->s32VdecChn);
    if (pstDecode->s32AoChn >= 0) AW_MPI_AO_StopChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
    if (pstDecode->s32AdecChn >= 0) AW_MPI_ADEC_StopRecvStream(pstDecode->s32AdecChn);
    if (pstDecode->s32DmxChn >= 0) AW_MPI_DEMUX_Stop(pstDecode->s32DmxChn);
    if (pstDecode->s32ClockChn >= 0) AW_MPI_CLOCK_Stop(pstDecode->s32ClockChn);
    if (pstDecode->s32DecVoChn >= 0) {
        AW_MPI_VO_DestroyChn(pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn);
        pstDecode->s32DecVoChn = -1;
    }
    // Layer and device are tested apart from the channel, because vx_vochn_create can leave them
    // enabled without having made a channel.
    if (pstDecode->s32DecVoLayer >= 0) {
        AW_MPI_VO_DisableVideoLayer(pstDecode->s32DecVoLayer);
        pstDecode->s32DecVoLayer = -1;
    }
    if (pstDecode->s32DecVoDev >= 0) {
        AW_MPI_VO_Disable(pstDecode->s32DecVoDev);
        pstDecode->s32DecVoDev = -1;
    }
    if (pstDecode->s32AoChn >= 0) {
        AW_MPI_AO_DestroyChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
        pstDecode->s32AoChn = -1;
    }
    if (pstDecode->s32AoDevId >= 0) {
        AW_MPI_AO_Disable(pstDecode->s32AoDevId);
        pstDecode->s32AoDevId = -1;
    }
    if (pstDecode->s32VdecChn >= 0) {
        AW_MPI_VDEC_DestroyChn(pstDecode->s32VdecChn);
        pstDecode->s32VdecChn = -1;
    }
    if (pstDecode->s32AdecChn >= 0) {
        AW_MPI_ADEC_DestroyChn(pstDecode->s32AdecChn);
        pstDecode->s32AdecChn = -1;
    }
    if (pstDecode->s32DmxChn >= 0) {
        AW_MPI_DEMUX_DestroyChn(pstDecode->s32DmxChn);
        pstDecode->s32DmxChn = -1;
    }
    if (pstDecode->s32ClockChn >= 0) {
        AW_MPI_CLOCK_DestroyChn(pstDecode->s32ClockChn);
        pstDecode->s32ClockChn = -1;
    }
    // The file is closed last, after the demux that reads from it has been destroyed.
    if (pstDecode->s32FileFd >= 0) {
        port_close(pstDecode->s32FileFd);
        pstDecode->s32FileFd = -1;
    }
    return 0;
}

VX_INT32 vx_decode_pause(VX_PLAYER_CONTEXT_S *pstDecode) {
    printf("pause\n");
    // The current time is copied before any stage halts. The paused flag is not set here, so the
    // short pause inside Vx_Decode_Seek does not make paused() true.
    g_stSystemState.s32DValue = g_stSystemState.s32NowTime.load();
    if (pstDecode->s32DmxChn >= 0) AW_MPI_DEMUX_Pause(pstDecode->s32DmxChn);
    if (pstDecode->s32DecVoChn >= 0) AW_MPI_VO_PauseChn(pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn);
    if (pstDecode->s32AoChn >= 0) AW_MPI_AO_PauseChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
    if (pstDecode->s32ClockChn >= 0) AW_MPI_CLOCK_Pause(pstDecode->s32ClockChn);
    if (pstDecode->s32VdecChn >= 0) AW_MPI_VDEC_Pause(pstDecode->s32VdecChn);
    if (pstDecode->s32AdecChn >= 0) AW_MPI_ADEC_Pause(pstDecode->s32AdecChn);
    return 0;
}

VX_INT32 vx_decode_seek(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT32 s32SeekTime) {
    printf("seek to %d\n", s32SeekTime);
    // The demux moves to the new position first. Then the end marks that vx_callbackwrapper_decode
    // may have set are cleared, so that a seek back from the end does not find stages still marked
    // as finished, and last each stage is told of the seek.
    if (pstDecode->s32DmxChn >= 0) AW_MPI_DEMUX_Seek(pstDecode->s32DmxChn, s32SeekTime);
    if (pstDecode->s32AdecChn >= 0) AW_MPI_ADEC_SetStreamEof(pstDecode->s32AdecChn, 0);
    if (pstDecode->s32AoChn >= 0) AW_MPI_AO_SetStreamEof(pstDecode->s32AoDevId, pstDecode->s32AoChn, 0);
    if (pstDecode->s32VdecChn >= 0) AW_MPI_VDEC_SetStreamEof(pstDecode->s32VdecChn, 0);
    if (pstDecode->s32DecVoChn >= 0) AW_MPI_VO_SetStreamEof(pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn, 0);
    if (pstDecode->s32DecVoChn >= 0) AW_MPI_VO_Seek(pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn);
    if (pstDecode->s32VdecChn >= 0) AW_MPI_VDEC_Seek(pstDecode->s32VdecChn);
    if (pstDecode->s32AoChn >= 0) AW_MPI_AO_Seek(pstDecode->s32AoDevId, pstDecode->s32AoChn);
    if (pstDecode->s32AdecChn >= 0) AW_MPI_ADEC_Seek(pstDecode->s32AdecChn);
    if (pstDecode->s32ClockChn >= 0) AW_MPI_CLOCK_Seek(pstDecode->s32ClockChn);
    return 0;
}

bool paused() { return (g_stSystemState.u8PlayerFlag & VX_PLAYER_PAUSED) != 0; }

// The channel whose end is the end of playback: the display when there is
// one, else the last stage of the sound (without any decoder the start
// sends the end itself).
bool is_last_stage(const VX_PLAYER_CONTEXT_S *pstDecode, MOD_ID_E mod) {
    if (pstDecode->s32DecVoChn >= 0) return mod == MOD_ID_VOU;
    if (pstDecode->s32AoChn >= 0) return mod == MOD_ID_AO;
    if (pstDecode->s32AdecChn >= 0) return mod == MOD_ID_ADEC;
    // A video decoder counts as last only when there is no display, no audio output and no audio
    // decoder. With none of the four present, no module matches and the answer is false.
    return pstDecode->s32VdecChn >= 0 && mod == MOD_ID_VDEC;
}

}  // namespace

VX_INT32 Vx_Decode_Start(VX_PLAYER_CONTEXT_S *pstDecode, const VX_INT8 *ps8Path) {
    if (!pstDecode || !ps8Path) return -1;
    pstDecode->s32TrackMask = VX_PLAYER_TRACK_MASK;
    // The numbers of an earlier playback are forgotten here, not released, so Vx_Decode_Stop must
    // come before a new start on the same context. Clearing them before the file is opened keeps a
    // stop harmless when the open fails.
    reset_channels(pstDecode);
    pstDecode->s32FileFd = port_open(ps8Path, O_RDONLY);
    if (pstDecode->s32FileFd < 0) {
        printf("fatal error! open file[%s] fail!\n", ps8Path);
        return -1;
    }
    // On failure nothing is torn down here. The caller has to call Vx_Decode_Stop, which closes
    // the file and destroys the demux channel if one was made.
    if (vx_decode_prepare(pstDecode) != 0) {
        printf("prepare failed\n");
        return -1;
    }
    vx_decode_start(pstDecode);
    Vx_State_SetPlayer(VX_PLAYER_PLAYING, VX_TRUE);
    VX_Send_VIDEO_Time(g_stSystemState.s32TotalTime, 0);
    // Nothing to play (no track, or no decoder could be made): the end at
    // once, as a finished file sends it.
    if (pstDecode->s32VdecChn < 0 && pstDecode->s32AdecChn < 0) send_end(pstDecode);
    return 0;
}

// A null context counts as already stopped and gives 0, leaving the playing flag alone.
VX_INT32 Vx_Decode_Stop(VX_PLAYER_CONTEXT_S *pstDecode) {
    if (!pstDecode) return 0;
    vx_decode_stop(pstDecode);
    Vx_State_SetPlayer(VX_PLAYER_PLAYING, VX_FALSE);
    return 0;
}

// This and the restart, seek and sound change functions use the context without a null test, so
// they need a valid one. The pause flag is left to the caller.
VX_INT32 Vx_Decode_Pause(VX_PLAYER_CONTEXT_S *pstDecode) { return vx_decode_pause(pstDecode); }

VX_INT32 Vx_Decode_Restart(VX_PLAYER_CONTEXT_S *pstDecode) { return vx_decode_start(pstDecode); }

VX_INT32 Vx_Decode_Seek(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT32 s32SeekTime) {
    // In pause the stages are only moved and remain halted. During playback they are halted, moved
    // and started again, so that no stage keeps running on old data while the others have already
    // jumped.
    if (paused()) return vx_decode_seek(pstDecode, s32SeekTime);
    vx_decode_pause(pstDecode);
    vx_decode_seek(pstDecode, s32SeekTime);
    vx_decode_start(pstDecode);
    return 0;
}

// Moves the stages without looking at the paused flag and without restarting them, so the caller
// must have halted playback and must resume it.
VX_INT32 Vx_Decode_SeekInPause(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT32 s32SeekTime) {
    return vx_decode_seek(pstDecode, s32SeekTime);
}

VX_INT32 Vx_Decode_ChangeSound(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT8 s8SoundCard) {
    VX_INT32 s32Pos = 0;
    // The position is taken while the clock still runs, because the steps below stop the sound
    // and, in pause, the clock. It stays 0 without a clock, or when the clock gives no positive
    // time.
    if (pstDecode->s32ClockChn >= 0) {
        VX_INT32 s32Now = 0;
        if (AW_MPI_CLOCK_GetCurrentMediaTime(pstDecode->s32ClockChn, &s32Now) == SUCCESS && s32Now > 0) s32Pos = s32Now;
    }
    if (pstDecode->s32AdecChn < 0) return 0;  // no sound to move
    const MPP_CHN_S adec = chn(MOD_ID_ADEC, 0, pstDecode->s32AdecChn);
    const MPP_CHN_S clk = chn(MOD_ID_CLOCK, 0, pstDecode->s32ClockChn);
    const bool bPaused = paused();
    AW_MPI_ADEC_StopRecvStream(pstDecode->s32AdecChn);
    if (pstDecode->s32AoChn >= 0) AW_MPI_AO_StopChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
    if (bPaused && pstDecode->s32ClockChn >= 0) AW_MPI_CLOCK_Stop(pstDecode->s32ClockChn);
    // The old output is unbound from the decoder before it is destroyed. It has to go before the
    // new one is made, since the context has room for one output number and vx_aochn_create
    // overwrites it.
    if (pstDecode->s32AoChn >= 0) {
        const MPP_CHN_S ao = chn(MOD_ID_AO, 0, pstDecode->s32AoChn);
        AW_MPI_SYS_UnBind(&adec, &ao);
        AW_MPI_AO_DestroyChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
        pstDecode->s32AoChn = -1;
    }
    // If this fails, the output number stays -1 and the steps below skip the audio output.
    // Playback then continues without sound, and the caller still gets -1.
    const VX_INT32 s32Ret = vx_aochn_create(pstDecode, s8SoundCard);
    if (s32Ret != 0) printf("audio output failed: playing without sound\n");
    if (pstDecode->s32AoChn >= 0)
        bind("AW_MPI_SYS_Bind(&AdecChn, &AoChn)", adec, chn(MOD_ID_AO, 0, pstDecode->s32AoChn));
    // In pause the seek finds paused() true and so restarts nothing; afterwards clock, output and
    // decoder are put back into pause. The target lies 900 past the position read above: 10000
    // becomes 10900.
    if (bPaused) {
        if (pstDecode->s32ClockChn >= 0) AW_MPI_CLOCK_Start(pstDecode->s32ClockChn);
        if (pstDecode->s32ClockChn >= 0 && pstDecode->s32AoChn >= 0)
            bind("AW_MPI_SYS_Bind(&ClockChn, &AoChn)", clk, chn(MOD_ID_AO, 0, pstDecode->s32AoChn));
        Vx_Decode_Seek(pstDecode, s32Pos + 900);
        if (pstDecode->s32ClockChn >= 0) AW_MPI_CLOCK_Pause(pstDecode->s32ClockChn);
        if (pstDecode->s32AoChn >= 0) AW_MPI_AO_PauseChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
        AW_MPI_ADEC_Pause(pstDecode->s32AdecChn);
        return s32Ret;
    }
    if (pstDecode->s32ClockChn >= 0 && pstDecode->s32AoChn >= 0)
        bind("AW_MPI_SYS_Bind(&ClockChn, &AoChn)", clk, chn(MOD_ID_AO, 0, pstDecode->s32AoChn));
    // When nothing is playing, the new output is bound but left unstarted. Otherwise decoder and
    // output are started before the seek, which halts and restarts the whole chain at 600 past the
    // old position: 10000 becomes 10600.
    if (!(g_stSystemState.u8PlayerFlag & VX_PLAYER_PLAYING)) return s32Ret;
    AW_MPI_ADEC_StartRecvStream(pstDecode->s32AdecChn);
    if (pstDecode->s32AoChn >= 0) AW_MPI_AO_StartChn(pstDecode->s32AoDevId, pstDecode->s32AoChn);
    Vx_Decode_Seek(pstDecode, s32Pos + 600);
    return s32Ret;
}

VX_INT32 Vx_Decode_SetVolume(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT32 s32Volume) {
    if (!pstDecode || pstDecode->s32AoDevId < 0) return -1;
    VX_INT32 s32GetVolume = 0;
    // The old volume is read for the log alone and has no part in the new value.
    AW_MPI_AO_GetDevVolume(pstDecode->s32AoDevId, &s32GetVolume);
    printf("AW_MPI_AO_GetDevVolume(pstDecode->s32AoDevId, &s32GetVolume) %d\n", s32GetVolume);
    // The ten-step scale is mapped to 0..100 and clamped at both ends: 7 gives 70, 12 gives 100
    // and -3 gives 0.
    const VX_INT32 s32Set = s32Volume <= 0 ? 0 : s32Volume >= 10 ? 100 : s32Volume * 10;
    const ERRORTYPE ret = AW_MPI_AO_SetDevVolume(pstDecode->s32AoDevId, s32Set);
    printf("AW_MPI_AO_SetDevVolume %d ret[0x%x]\n", s32Set, (unsigned)ret);
    return ret == SUCCESS ? 0 : -1;
}

ERRORTYPE vx_callbackwrapper_decode(void *cookie, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, void *pEventData) {
    (void)pEventData;
    VX_PLAYER_CONTEXT_S *pstDecode = static_cast<VX_PLAYER_CONTEXT_S *>(cookie);
    if (!pstDecode || !pChn) return SUCCESS;
    if (event == MPP_EVENT_RENDERING_START && pChn->mModId == MOD_ID_VOU) {
        printf("vo start to rendering\n");
        return SUCCESS;
    }
    // From here only ends of stream count. For a file with picture and sound, the demux's end
    // marks both decoders, each decoder's end marks its own output, and the display's end finishes
    // playback; the audio output's end is then merely printed.
    if (event != MPP_EVENT_NOTIFY_EOF) return SUCCESS;
    switch (pChn->mModId) {
    case MOD_ID_DEMUX:
        printf("demux to end of file\n");
        if (pstDecode->s32VdecChn >= 0) AW_MPI_VDEC_SetStreamEof(pstDecode->s32VdecChn, 1);
        if (pstDecode->s32AdecChn >= 0) AW_MPI_ADEC_SetStreamEof(pstDecode->s32AdecChn, 1);
        break;
    case MOD_ID_ADEC:
        printf("adec get EOF flag\n");
        if (pstDecode->s32AoChn >= 0) AW_MPI_AO_SetStreamEof(pstDecode->s32AoDevId, pstDecode->s32AoChn, 1);
        break;
    case MOD_ID_AO:
        printf("ao get EOF flag\n");
        break;
    case MOD_ID_VDEC:
        printf("vdec to the end of file\n");
        if (pstDecode->s32DecVoChn >= 0) AW_MPI_VO_SetStreamEof(pstDecode->s32DecVoLayer, pstDecode->s32DecVoChn, 1);
        break;
    case MOD_ID_VOU:
        printf("vo to the end of file\n");
        break;
    // Other modules leave here and do not reach the last-stage test.
    default:
        return SUCCESS;
    }
    // Tested after the mark has been passed on, and for each module in the switch, because the
    // last stage depends on which channels could be made: a sound file without an output ends at
    // the audio decoder.
    if (is_last_stage(pstDecode, pChn->mModId)) send_end(pstDecode);
    return SUCCESS;
}
