// The overlay regions that carry the on-screen display into the USB camera
// picture, and the 16-bit surfaces (ARGB1555) drawn into them:
//   region 0 (640 x 368) the menu and the dialog, from the menu surface;
//   region 2 (1920 x 64) the notify strip, from the strip surface (the small
//   640 x 64 one while the host takes uncompressed YUYV);
//   region 3 (640 x 64) a spare one, created and never shown.
// The regions sit on the USB camera encoder channel, or on the capture
// channel while the host takes YUYV; each region remembers the channel it is
// on, so a mode change in between never leaves it behind.
#ifndef VX_REGION_H
#define VX_REGION_H

#include <mutex>

#include <SDL2/SDL.h>

#include "vx_type.h"

#define VX_RGN_MENU   0
#define VX_RGN_NOTIFY 2
#define VX_RGN_SPARE  3

#define VX_OSD_SCREEN_W     640
#define VX_OSD_SCREEN_H     368
#define VX_OSD_NOTIFY_W     1920
#define VX_OSD_NOTIFY_H     64
#define VX_OSD_NOTIFY_YUV_W 640

// Held around drawing into a surface and copying it into its region, so that
// two threads redrawing at once never mix their pictures. Recursive: an entry
// point that draws and updates holds it across both.
std::recursive_mutex &vx_osd_mutex(VX_VOID);

VX_INT32 vx_region_init(VX_VOID);
VX_INT32 vx_region_exit(VX_VOID);
// Attaches the region to the channel the stream mode gives now; a region on
// another channel leaves it first, one already there stays as it is.
VX_INT32 vx_region_attach(VX_INT32 s32Handle);
// Detaches the region from the channel it is on (none: nothing to do).
VX_INT32 vx_region_detach(VX_INT32 s32Handle);
// Copies the region's surface into it (handles 0 and 2); -1 when its bitmap
// cannot be allocated (the region keeps its pixels).
VX_INT32 vx_region_update(VX_INT32 s32Handle);

// The three surfaces (made once, kept for the process); -1 when one cannot
// be made, and regions 0 and 2 are destroyed again.
VX_INT32 vx_surface_init(VX_VOID);
// The regions, then the surfaces.
VX_INT32 vx_overlay_init(VX_VOID);

// The menu surface; the strip surface the channel rule gives now (both null
// before vx_overlay_init).
SDL_Surface *vx_screen_surface(VX_VOID);
SDL_Surface *vx_notify_surface(VX_VOID);
// The region's position in the stream picture (x, y).
VX_VOID vx_region_position(VX_INT32 s32Handle, VX_INT32 *ps32X, VX_INT32 *ps32Y);
// True while the region should sit on the capture channel (host takes YUYV).
bool vx_region_on_capture(VX_VOID);

#endif
