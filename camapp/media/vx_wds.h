// The wireless-display encoder and stream: the live picture at 1920x1080,
// encoded and muxed as an MPEG transport stream by the media platform, each
// muxed chunk handed to the wireless-display library (screenrelay.h) on the
// platform's mux thread. It uses the recording's fields of the video
// configuration record (state, thread slot, mux group, audio channels), so it
// never runs beside a recording.
#ifndef VX_WDS_H
#define VX_WDS_H

#include "mpi_common.h"
#include "vx_sdk_config.h"
#include "vx_type.h"

// Builds and starts the stream at fMbps megabits per second; the name is not
// used for output. Every failing step is printed and the start goes on;
// returns 0.
VX_INT32 Vx_Mira_Start(VX_SDK_CONTEXT_S *pstSdkContext, const VX_INT8 *ps8Name, VX_DOUBLE fMbps);
// Stops the stream and takes down everything the start made; returns 0. A
// second stop finds nothing left to take down.
VX_INT32 Vx_Mira_Stop(VX_SDK_CONTEXT_S *pstSdkContext);
// The platform's events of the stream's encoder and mux group.
ERRORTYPE vx_callbackwrapper_mira(VX_VOID *cookie, MPP_CHN_S *pChn, MPP_EVENT_TYPE event, VX_VOID *pEventData);

// The configuration record the last start was given.
extern VX_SDK_CONTEXT_S *g_ConfigContext;

#endif
