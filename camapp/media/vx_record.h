// The MP4 recorder: the live picture (capture -> feed thread with digital
// zoom and rotation on the blitter -> video encoder) and the microphone
// (audio input -> AAC encoder) into a mux group whose channels write the
// files (or hand out a stream, for the wireless display). A file that reaches
// its limit either continues in the next numbered file or, in region 0,
// makes the recorder ask the application core to stop.
//
// The recording context is the video configuration record; the time-lapse
// recorder shares its mux fields and registers the same event handler.
#ifndef VX_RECORD_H
#define VX_RECORD_H

#include "mpi_common.h"
#include "mpi_mux.h"
#include "vx_sdk_config.h"
#include "vx_type.h"

// s32RecordState
#define VX_RECORD_STATE_IDLE      0
#define VX_RECORD_STATE_PREPARED  1
#define VX_RECORD_STATE_RECORDING 2
#define VX_RECORD_STATE_STOPPED   3

// s32RecStatus: set by the recorder when it does not go on to a next file.
#define VX_REC_STATUS_STOP_ASKED 5

#define VX_MUXGRP_NONE 255  // s8MuxGrp after a failed search or the group's destruction

// One output of the mux group: a file descriptor or the callback stream.
typedef struct {
    VX_INT32 s32MuxerId;
    VX_INT32 s32OutputFormat;  // MEDIA_FILE_FORMAT_MP4 or MEDIA_FILE_FORMAT_TS
    VX_INT32 s32Fd;            // 0 or above: a file; -1 none
    VX_INT32 s32FallocateLen;
    VX_INT32 bCallbackOutFlag;
} VX_OUTPUT_SINK_INFO_S;

// A node of stSinkList, allocated by the recorder and freed at its stop.
typedef struct {
    VX_OUTPUT_SINK_INFO_S stSinkInfo;  // its descriptor is a duplicate the node owns
    MUX_CHN_ATTR_S stMuxChnAttr;
    VX_INT32 s32MuxChn;  // -1 until created
    VX_SDK_LIST_S stList;
} VX_OUTPUT_SINK_NODE_S;

// Builds and starts the pipeline writing ps8FileName at fMbps; failing steps
// are printed and the start goes on. Returns 0.
VX_INT32 Vx_Storage_RecordStart(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName, VX_DOUBLE fMbps);
// Tears down what the start built and deletes the file when it stayed empty.
// A second stop does nothing; a stop from the mux group's own callback leaves
// the group (its thread) to the next stop. Returns 0.
VX_INT32 Vx_Storage_RecordStop(VX_SDK_CONTEXT_S *pstSdkContext);
// The event handler of the recorder's and the time-lapse's encoder and mux
// group; the cookie is the recording context.
ERRORTYPE vx_callbackwrapper_record(VX_VOID *cookie, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData);

// Opens the path and adds a file sink: its muxer id, or -1.
VX_INT32 Vx_addOutputFormatAndOutputSink(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Path, VX_INT32 s32Format);
// Adds a sink node (its mux channel at once when the pipeline is prepared):
// its muxer id, or -1.
VX_INT32 vx_addOutputFormatAndOutputSink_1(VX_SDK_CONTEXT_S *pstSdkContext, const VX_OUTPUT_SINK_INFO_S *pstSink);
// Switches the sink of the muxer id to a new file (the flag is not looked at).
VX_INT32 setOutputFileSync(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Path, VX_INT32 s32FallocateLen,
                           VX_INT32 s32Flag, VX_INT32 s32MuxerId);
VX_INT32 setOutputFileSync_1(VX_SDK_CONTEXT_S *pstSdkContext, VX_INT32 s32Fd, VX_INT32 s32FallocateLen,
                             VX_INT32 s32Flag, VX_INT32 s32MuxerId);

// Mux group attributes of a recording (video, AAC stereo) into stMuxGrpAttr.
VX_VOID vx_muxgrp_config(VX_SDK_CONTEXT_S *pstSdkContext);
// Creates a mux group with the attributes in stMuxGrpAttr, trying numbers 0
// to 7, and registers vx_callbackwrapper_record on it: 0, or -1 with s8MuxGrp
// VX_MUXGRP_NONE.
VX_INT32 vx_muxgrp_create(VX_SDK_CONTEXT_S *pstSdkContext);

// Steps the wireless-display stream shares with the recorder.
// An empty sink list and its lock.
VX_VOID vx_sinks_init(VX_SDK_CONTEXT_S *pstSdkContext);
// Audio input device s8AIDevId and a channel from s8AIChnId up (stAiChn), an
// AAC encoder channel from s8AEncChnId up (stAEncChn): 0, or -1 with the
// channel number -1.
VX_INT32 vx_create_aichn(VX_SDK_CONTEXT_S *pstSdkContext);
VX_INT32 vx_create_aencchn(VX_SDK_CONTEXT_S *pstSdkContext);
// Both from device 0 and channels 0 up, the input bound to the encoder when
// both were made.
VX_VOID vx_create_audio_chain(VX_SDK_CONTEXT_S *pstSdkContext);
// Every sink's mux channel in group s8MuxGrp; each sink's own channel
// destroyed in the group s32Grp; the sink nodes freed with their descriptors.
VX_VOID vx_create_mux_chns(VX_SDK_CONTEXT_S *pstSdkContext);
VX_VOID vx_destroy_mux_chns(VX_SDK_CONTEXT_S *pstSdkContext, VX_INT32 s32Grp);
VX_VOID vx_close_recordfd(VX_SDK_CONTEXT_S *pstSdkContext);

// The feed thread's channels: frames of a capture channel go through the
// blitter's digital zoom and rotation to an encoder channel, while *pbRun is
// 1. The recorder and the stream name the fields of the context they use; the
// thread reads them at every frame.
typedef struct {
    VX_SDK_CONTEXT_S *pstContext;
    const std::atomic<VX_INT32> *pbRun;
    VX_INT32 VX_SDK_CONTEXT_S::*ps32CapDev;
    VX_INT32 VX_SDK_CONTEXT_S::*ps32Vipp;
    VX_INT32 VX_SDK_CONTEXT_S::*ps32VencChn;
    VX_INT32 VX_SDK_CONTEXT_S::*ps32G2dFd;
    VX_INT32 s32SendWaitMs;  // how long the encoder may take a frame
    // The recording's way: a frame got after the stop is released, not sent,
    // and the blitter runs only for a zoom step or a rotation. Otherwise every
    // frame goes through the blitter (the stream's zoom step is never below 0).
    VX_BOOL bRecording;
} VX_ZOOM_FEED_S;
// The thread function; the argument is a VX_ZOOM_FEED_S that outlives it.
VX_VOID *Vipp2H264ZoomThread(VX_VOID *arg);

#endif
