/* Media platform: muxer. A mux group takes the coded video of a bound video
 * encoder and the AAC of a bound audio encoder; each of its channels writes
 * them as a container (MP4 to a file descriptor, or MPEG-TS handed out in
 * chunks through the group's callback). A channel's file is begun with its
 * first key frame (nothing is written before), cut into files at the
 * channel's duration and size limits and finished at a switch and at the
 * group's stop. Events to the group's callback, on the group's own thread:
 *   MPP_EVENT_NEED_NEXT_FD (9): the file reached a limit; give the next one
 *     with AW_MPI_MUX_SwitchFd, which begins at the next key frame (until
 *     then, and without a next one, the file goes on);
 *   MPP_EVENT_RECORD_DONE (10): a file is complete;
 *   MPP_EVENT_BSFRAME_AVAILABLE (7): a chunk of a callback-output channel.
 * The channel record of an event is {MOD_ID_MUX, group, channel}. */
#ifndef MPI_MUX_H
#define MPI_MUX_H

#include <stddef.h>

#include "mpi_common.h"
#include "mpi_venc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MUX_MAX_GRP 8
#define MUX_MAX_CHN 16

typedef enum {
    MEDIA_FILE_FORMAT_MP4 = 0,
    MEDIA_FILE_FORMAT_TS = 1,
} MEDIA_FILE_FORMAT_E;

/* 48 bytes. An audio codec other than PT_AAC declares no audio track. */
typedef struct {
    int32_t mHeightOut;
    int32_t mWidthOut;
    int32_t mVideoBitRate; /* bits per second, or a rate word the muxer keeps */
    int32_t mVideoFrmRate; /* 0: as the encoder's stream */
    int32_t mMuxMode;
    int32_t mVideoEncodeType; /* PT_H264 */
    int32_t mRotateDegree;
    int32_t mChannels; /* audio */
    int32_t mBitsPerSample;
    int32_t mSamplesPerFrame;
    int32_t mSampleRate;
    int32_t mAudioEncodeType; /* PT_AAC, or no audio track */
} MUX_GRP_ATTR_S;

typedef struct {
    int32_t mMuxerId;
    int32_t mMediaFileFormat;  /* MEDIA_FILE_FORMAT_E */
    int64_t mMaxFileDuration;  /* milliseconds per file; 0: no limit */
    int64_t mMaxFileSizeBytes; /* bytes per file; 0: no limit */
    int32_t mFallocateLen;
    int32_t mCallbackOutFlag; /* 1: no file, chunks through the callback */
    int32_t mFsWriteMode;
    int32_t mSimpleCacheSize;
} MUX_CHN_ATTR_S;

/* Data of events 9 and 10. */
typedef struct {
    int32_t mMuxerId;
    int32_t mMuxChn;
} MUX_FILE_EVENT_S;

/* Data of event 7: one chunk of a callback-output channel, valid during the
 * callback. On the board every field is a 32-bit word: mpData at byte 12,
 * mLen at 28, mCallbackOutFlag at 40. On the PC mpData is a full 64-bit
 * pointer (at 16), which moves the fields after it on by 8 bytes. Read it by
 * field names, never by offsets. */
typedef struct {
    int32_t mStreamType; /* 2: muxed TS packets (0 and 1 carry no data) */
    int32_t mMuxerId;
    int32_t mChunkIndex;
    uint8_t *mpData;
    int64_t mPts; /* microseconds of the chunk's last packet on the file's time line */
    int32_t mMuxChn;
    uint32_t mLen;
    int32_t mMuxGrp;
    int32_t mReserved;
    int32_t mCallbackOutFlag; /* 1 */
} MUX_BS_DATA_S;

#ifdef __cplusplus
static_assert(sizeof(MUX_GRP_ATTR_S) == 48, "mux group attributes: 12 words");
static_assert(sizeof(void *) != 4 || (offsetof(MUX_BS_DATA_S, mpData) == 12 && offsetof(MUX_BS_DATA_S, mLen) == 28 &&
                                      offsetof(MUX_BS_DATA_S, mCallbackOutFlag) == 40),
              "the board's layout of the event-7 record");
static_assert(sizeof(void *) != 8 || (offsetof(MUX_BS_DATA_S, mpData) == 16 && offsetof(MUX_BS_DATA_S, mLen) == 36 &&
                                      offsetof(MUX_BS_DATA_S, mCallbackOutFlag) == 48),
              "the PC's layout of the event-7 record");
#endif

/* A group or channel number taken answers MPP_ERR_CODE(MOD_ID_MUX,
 * EN_ERR_CHN_EXIST) (0xA0668004). */
ERRORTYPE AW_MPI_MUX_CreateGrp(MUX_GRP grp, const MUX_GRP_ATTR_S *pAttr);
/* Stops the group when it runs. Refused (busy) while the group still has
 * channels or binds, and from the group's own callback. */
ERRORTYPE AW_MPI_MUX_DestroyGrp(MUX_GRP grp);
ERRORTYPE AW_MPI_MUX_StartGrp(MUX_GRP grp);
/* Writes out what the group holds, finishes every channel's file and stops. */
ERRORTYPE AW_MPI_MUX_StopGrp(MUX_GRP grp);
ERRORTYPE AW_MPI_MUX_RegisterCallback(MUX_GRP grp, const MPPCallbackInfo *pCallback);
/* The H.264 parameter sets (Annex B) the group's files carry. */
ERRORTYPE AW_MPI_MUX_SetH264SpsPpsInfo(MUX_GRP grp, const VencHeaderData *pInfo);
/* The channel keeps a duplicate of fd (-1 for a callback-output channel). */
ERRORTYPE AW_MPI_MUX_CreateChn(MUX_GRP grp, MUX_CHN chn, const MUX_CHN_ATTR_S *pAttr, int fd);
ERRORTYPE AW_MPI_MUX_DestroyChn(MUX_GRP grp, MUX_CHN chn);
/* The channel's next file: a duplicate of fd is kept; the file begins at the
 * next key frame, when the current one is finished. */
ERRORTYPE AW_MPI_MUX_SwitchFd(MUX_GRP grp, MUX_CHN chn, int fd, int fallocateLen);

#ifdef __cplusplus
}
#endif

#endif
