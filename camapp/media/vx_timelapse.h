// Time-lapse recording: one silent MP4 file in which the encoder takes one
// picture per chosen interval (one minute to six hours) and the file plays
// them at the normal frame rate. The capture channel is bound straight to
// the encoder and the encoder to a mux group: no feed thread, no audio, no
// digital zoom or rotation on the blitter. One file only: the recorder's
// event handler answers the muxer's next-file request in time-lapse mode by
// doing nothing, and the time-lapse sets no duration limit of its own.
//
// Shares the recorder's fields of g_stConfig (encoder channel, group, mux
// channel, handler); never runs together with the recorder or the wireless
// stream.
#ifndef VX_TIMELAPSE_H
#define VX_TIMELAPSE_H

#include "vx_sdk_config.h"
#include "vx_type.h"

#define VX_TIMELAPSE_LEVELS 6  // settings value 0..5

// The encoder's interval for the settings value (microseconds, 64 bit: an
// hour and more do not fit 32 bits); a value outside 0..5 takes level 0.
VX_INT64 Vx_TimeLapse_Interval(VX_INT32 s32Level);

// Builds and starts the pipeline writing to the board path at fMbps; 0.
VX_INT32 Vx_Storage_TimePlusStart(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName, VX_DOUBLE fMbps);
// Stops it, tears down what the start built, closes the file; 0.
VX_INT32 Vx_Storage_TimePlusStop(VX_SDK_CONTEXT_S *pstSdkContext);
// Mux group, file, mux channel and binds; 0, or -1 when no group, file or
// mux channel could be made (capture and encoder then run without output).
VX_INT32 vx_timepluse_prepare(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8FileName);

#endif
