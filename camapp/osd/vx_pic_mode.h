// The saved picture mode applied to the ISP: black and white, normal,
// projector or colour emphasis. Called at the end of every start of the USB
// camera path, the display path and the wireless-display stream.
#ifndef VX_PIC_MODE_H
#define VX_PIC_MODE_H

#include "vx_type.h"

#define VX_PICMODE_NORMAL    0
#define VX_PICMODE_MONO      1
#define VX_PICMODE_PROJECTOR 2
#define VX_PICMODE_EMPHASIS  3

VX_VOID Vx_Set_PicMode(VX_VOID);
// ISP configuration 0, then every saved picture setting again; the result of
// that re-application.
VX_INT32 Vx_Set_IspAnd2A(VX_VOID);

#endif
