// The player: one recorded MP4 file on the display output. A demux channel
// reads the file, a video decoder feeds a display channel on a video layer of
// its own, an audio decoder feeds an audio output on the chosen sound card,
// and a clock channel keeps them in step. Duration and position reach the
// front-end as 666 (at the start and at the end of the stream; the output
// monitor sends the position in between).
//
// Callers (the GUI command reader, the keys, the output monitor, shutdown)
// never overlap their calls; the event handler runs on the platform's threads
// and touches only the player flags and the pipe message.
#ifndef VX_PLAYER_H
#define VX_PLAYER_H

#include "mpi_adec.h"
#include "mpi_ao.h"
#include "mpi_clock.h"
#include "mpi_demux.h"
#include "mpi_vdec.h"
#include "mpi_vo.h"
#include "vx_type.h"

// Track-disable mask the player keeps: subtitles off.
#define VX_PLAYER_TRACK_MASK   DEMUX_DISABLE_SUBTITLE_TRACK
#define VX_PLAYER_PIXEL_FORMAT PIXEL_FORMAT_YVU_SEMIPLANAR_420

typedef struct {
    VX_INT32 s32FileFd;
    VX_INT32 s32TrackMask;
    VX_INT32 s32DmxChn;
    DEMUX_CHN_ATTR_S stDemuxAttr;
    DEMUX_MEDIA_INFO_S stMediaInfo;
    VX_INT32 s32PixelFormat;
    VX_INT32 s32ClockChn;
    CLOCK_CHN_ATTR_S stClockAttr;
    VX_INT32 s32VdecChn;
    VDEC_CHN_ATTR_S stVdecAttr;
    VX_INT32 s32VideoWidth;
    VX_INT32 s32VideoHeight;
    VX_INT32 s32DecVoDev;
    VX_INT32 s32DecVoLayer;
    VX_INT32 s32DecVoChn;
    VO_VIDEO_LAYER_ATTR_S stVoLayerAttr;
    VX_INT32 s32AdecChn;
    ADEC_CHN_ATTR_S stAdecAttr;
    VX_INT32 s32AoDevId;
    VX_INT32 s32AoChn;
    AIO_ATTR_S stDecAioAttr;
} VX_PLAYER_CONTEXT_S;

extern VX_PLAYER_CONTEXT_S g_stDecContext;

// All return 0 or -1.
// Opens the file, builds and starts the pipeline, sets the playing bit and
// sends 666 (duration, 0). On -1 the caller calls Vx_Decode_Stop and sends
// FILE_ERROR (3126).
VX_INT32 Vx_Decode_Start(VX_PLAYER_CONTEXT_S *pstDecode, const VX_INT8 *ps8Path);
// Stops and destroys every channel, closes the file, clears the playing bit.
VX_INT32 Vx_Decode_Stop(VX_PLAYER_CONTEXT_S *pstDecode);
// Pauses every channel and keeps the position in s32DValue; the caller sets
// the paused bit.
VX_INT32 Vx_Decode_Pause(VX_PLAYER_CONTEXT_S *pstDecode);
// Starts every channel again; the caller clears the paused bit.
VX_INT32 Vx_Decode_Restart(VX_PLAYER_CONTEXT_S *pstDecode);
// To a media time in ms: playing goes on playing, paused stays paused.
VX_INT32 Vx_Decode_Seek(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT32 s32SeekTime);
VX_INT32 Vx_Decode_SeekInPause(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT32 s32SeekTime);
// Moves the sound to the card (0 HDMI, 1 the loudspeaker); -1 when the new
// card's output could not be made (playback goes on without sound).
VX_INT32 Vx_Decode_ChangeSound(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT8 s8SoundCard);
// Settings volume 0..10: the output at volume x 10, 0 for 0 or below.
VX_INT32 Vx_Decode_SetVolume(VX_PLAYER_CONTEXT_S *pstDecode, VX_INT32 s32Volume);
// The event handler of every channel of the pipeline; the cookie is the context.
ERRORTYPE vx_callbackwrapper_decode(void *cookie, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, void *pEventData);

#endif
