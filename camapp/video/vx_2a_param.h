// Image-control handlers: the table through which the USB camera's picture and
// lens controls reach the ISP, the lens and the settings. The USB video gadget
// maps each host control onto a slot and calls its handler with get (0) or set
// (1) and a pointer to the value; it answers the host's range requests itself.
#ifndef VX_2A_PARAM_H
#define VX_2A_PARAM_H

#include "vx_type.h"

#define VX_2A_GET   0
#define VX_2A_SET   1
#define VX_2A_SLOTS 29

// The slots the gadget uses, by the control it maps onto them.
enum {
    VX_2A_SLOT_BRIGHTNESS = 0,
    VX_2A_SLOT_ROLL = 1,
    VX_2A_SLOT_SPOTLIGHT = 2,
    VX_2A_SLOT_ONE_PUSH_AF = 3,  // focus auto, and the extension unit's one-push AF
    VX_2A_SLOT_ZOOM = 4,
    VX_2A_SLOT_FLICKER = 7,
    VX_2A_SLOT_CONTRAST = 8,
    VX_2A_SLOT_HUE = 9,
    VX_2A_SLOT_SATURATION = 10,
    VX_2A_SLOT_SHARPNESS = 11,
    VX_2A_SLOT_GAMMA = 12,
    VX_2A_SLOT_WB = 13,
    VX_2A_SLOT_AWB = 14,
    VX_2A_SLOT_BACKLIGHT = 15,
    VX_2A_SLOT_FOCUS = 16,
    VX_2A_SLOT_EXPOSURE = 17,
    VX_2A_SLOT_AE_MODE = 18,
    VX_2A_SLOT_AE_PRIORITY = 19,
    VX_2A_SLOT_PAN = 27,
    VX_2A_SLOT_TILT = 28,
};

// A handler: get writes the current value, set takes the new one. The value a
// set receives is the control's 16-bit data, zero-extended; handlers of signed
// controls read its low 16 bits as signed. 0, or -1 for a bad call, a lens
// command or inquiry the lens library refused, or a set whose settings file
// could not be written (the value is applied and kept all the same).
typedef VX_INT32 (*VX_2A_HANDLER)(VX_INT32 s32Op, VX_INT32 *ps32Value);

// Empty slots are controls the camera does not support.
typedef struct {
    VX_2A_HANDLER apfnSlot[VX_2A_SLOTS];
} VX_2A_FUNC_S;

// Built at load; it never changes.
extern const VX_2A_FUNC_S Vx_2A_Param;

// The handler of a slot, or null for an empty slot, a slot outside the table
// or no table.
VX_2A_HANDLER Vx_2A_GetSlot(const VX_2A_FUNC_S *pstTable, VX_INT32 s32Slot);

VX_INT32 VX_2AFun_Brightness(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Filp(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_OnePushAf(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Zoom(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Flicker(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Constrast(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Hue(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Saturation(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Sharpness(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Gamma(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Wb(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Awb(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_BackLight(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_Focus(VX_INT32 s32Op, VX_INT32 *ps32Value);
VX_INT32 VX_2AFun_LowLight(VX_INT32 s32Op, VX_INT32 *ps32Value);

// Mirror and flip (0 or 1 each) of the capture channels in use; defined with
// the capture and display paths.
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 s32Flip, VX_INT32 s32Mirror);

#endif
