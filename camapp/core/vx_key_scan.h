// The key-scan timer (every 1 ms) and the output monitor (every 10 ms), both
// on the main thread's timer manager: keys and remote into the dispatcher,
// the HDMI/VGA output started and resized as monitors come and go, the zoom
// lever, the automatic wireless display, the playback time, the LEDs, SD card
// and USB stick presence, error icons and infrared zoom bursts.
#ifndef VX_KEY_SCAN_H
#define VX_KEY_SCAN_H

#include <atomic>

#include "vx_type.h"

// The display mode a monitor of these lines is switched on in, and the
// picture size the display path gets with it. Lines of no row (and the fixed
// case, s32Lines 0 with bFixed) give 1080p, or 1024 x 768 with the 4:3
// viewing angle.
typedef struct {
    VX_INT32 s32Mode;
    VX_INT32 s32Width;
    VX_INT32 s32Height;
} VX_DISP_MODE_S;
VX_DISP_MODE_S vx_disp_mode_of(VX_INT32 s32Lines, VX_BOOL bViewingAngle);

// Timer callbacks; each re-arms its own timer first.
VX_VOID vx_key_handler(VX_UINT8 u8Param);
VX_VOID vx_hdmi_proc(VX_UINT8 u8Param);

// Creates and starts both timers (the timer manager must be initialised).
VX_VOID vx_key_scan_start(VX_VOID);
// Stops and removes both timers.
VX_VOID vx_key_scan_stop(VX_VOID);
// While the scan only waits for input (started, no key or remote button
// down, no remote frame half received, no automatic start pending) its 1 ms
// pass finds nothing until one of its inputs turns readable: VX_TRUE, with
// its timer's id and the descriptors it reads (-1 where not open), so that
// the main loop can sleep on them instead.
VX_BOOL vx_key_scan_waits(VX_UINT8* pu8Timer, VX_INT32 as32Fd[3]);
// The slower duties' tick counters back to 0, the lever and monitor levels as
// at start (for a restart of the timers).
VX_VOID vx_key_scan_reset(VX_VOID);

#endif
