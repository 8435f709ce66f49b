/* The board image's video-input service: it watches the HDMI input and calls
 * the registered function with the signal state (1 a signal, 0 none)
 * whenever that state may have changed, on a thread of its own. */
#ifndef VIN_VIDEO_H
#define VIN_VIDEO_H

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*VX_VIN_VIDEO_FN)(int s32State);

/* One listener; a new registration replaces it, NULL ends the reports.
 * The current state is reported once right after a registration. */
int Vx_VinVideo_Regsiter(VX_VIN_VIDEO_FN pfnReport);

#ifdef __cplusplus
}
#endif

#endif
