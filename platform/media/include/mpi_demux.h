/* Media platform: demuxer. A demux channel reads an MP4 file from a
 * descriptor the caller opened (and keeps: the channel never closes it) and
 * hands its coded video and audio to the decoders it is bound to, paced by
 * the clock channel bound to it (or by the board clock from its start when
 * none is). Everything it reports of the file has been checked against the
 * file's own sizes and against this record's room. At the end of the file
 * MPP_EVENT_NOTIFY_EOF goes to the channel's callback once; a seek clears
 * it. Events come on the channel's own thread. */
#ifndef MPI_DEMUX_H
#define MPI_DEMUX_H

#include "mpi_common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DEMUX_MAX_CHN 16

/* Track-disable bits of mDemuxDisableTrack. */
#define DEMUX_DISABLE_AUDIO_TRACK    0x1
#define DEMUX_DISABLE_VIDEO_TRACK    0x2
#define DEMUX_DISABLE_SUBTITLE_TRACK 0x4

typedef struct {
    int32_t mStreamType; /* 1: a file */
    int32_t mSourceType; /* 0: a descriptor */
    int32_t mSourceUrl;  /* 0: not used */
    int32_t mFd;
    int32_t mDemuxDisableTrack;
} DEMUX_CHN_ATTR_S;

#define DEMUX_MAX_AUDIO_STREAM_NUM 32
#define DEMUX_MAX_VIDEO_STREAM_NUM 69

typedef struct {
    int32_t mCodecType; /* PAYLOAD_TYPE_E */
    int32_t mChannelNum;
    int32_t mBitsPerSample;
    int32_t mSampleRate;
    int32_t mReserved[18];
} DEMUX_AUDIO_STREAM_INFO_S; /* 88 bytes */

typedef struct {
    int32_t mCodecType; /* PAYLOAD_TYPE_E */
    int32_t mWidth;
    int32_t mHeight;
    int32_t mFrameRate; /* frames per 1000 s */
    int32_t mReserved[4];
} DEMUX_VIDEO_STREAM_INFO_S; /* 32 bytes */

/* 5056 bytes. */
typedef struct {
    uint32_t mFileSizeKb;
    int32_t mDuration; /* milliseconds */
    int32_t mAudioNum;
    int32_t mAudioIndex;
    int32_t mVideoNum;
    int32_t mVideoIndex;
    int32_t mSubtitleNum;
    int32_t mSubtitleIndex;
    DEMUX_AUDIO_STREAM_INFO_S mAudioStreamInfo[DEMUX_MAX_AUDIO_STREAM_NUM];
    DEMUX_VIDEO_STREAM_INFO_S mVideoStreamInfo[DEMUX_MAX_VIDEO_STREAM_NUM];
} DEMUX_MEDIA_INFO_S;

/* A number taken answers MPP_ERR_CODE(MOD_ID_DEMUX, EN_ERR_CHN_EXIST)
 * (0xA0658004). A descriptor that holds no playable MP4 answers
 * EN_ERR_ILLEGAL_PARAM and makes no channel. */
ERRORTYPE AW_MPI_DEMUX_CreateChn(DEMUX_CHN chn, const DEMUX_CHN_ATTR_S *pAttr);
ERRORTYPE AW_MPI_DEMUX_DestroyChn(DEMUX_CHN chn);
ERRORTYPE AW_MPI_DEMUX_RegisterCallback(DEMUX_CHN chn, const MPPCallbackInfo *pCallback);
ERRORTYPE AW_MPI_DEMUX_GetMediaInfo(DEMUX_CHN chn, DEMUX_MEDIA_INFO_S *pInfo);
ERRORTYPE AW_MPI_DEMUX_Start(DEMUX_CHN chn);
ERRORTYPE AW_MPI_DEMUX_Stop(DEMUX_CHN chn);
ERRORTYPE AW_MPI_DEMUX_Pause(DEMUX_CHN chn);
/* To the key frame at or before the time (milliseconds); what the decoders
 * make before the time is not shown. */
ERRORTYPE AW_MPI_DEMUX_Seek(DEMUX_CHN chn, int32_t time_ms);

#ifdef __cplusplus
}
#endif

#endif
