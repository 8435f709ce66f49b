// Pointer devices: the mouse, the two touch frames and the pen tablet turned
// into one pointer (MOUSE_X, MOUSE_Y, MOUSE_Type, Cursor) and the codes that
// tell the main window about it. Two threads read the devices; everything
// they change of the screen's variables is changed on the GUI thread, inside
// a synchronous call, so the GUI thread's own writers never race them.
#ifndef VX_GUI_POINTER_H
#define VX_GUI_POINTER_H

#include <stddef.h>

#include <atomic>

#include "vx_type.h"

// The tablet protocol is the accessory driver's (the camera reads the same reports).
#include "vx_tablet_report.h"

// Kinds of attached device (Kova_Device).
enum VX_POINTER_KIND_E {
    POINTER_NONE = 0,
    POINTER_ZNA1 = 1,
    POINTER_ZNA2 = 2,
    POINTER_ZNB = 3,
    POINTER_TOUCH_KTC = 4,
    POINTER_TOUCH_BOARD = 5,
    POINTER_MOUSE = 6,
};

extern std::atomic<VX_INT32> Kova_Device;

// The window message that carries a pointer thread's work to the GUI thread.
#define MSG_VX_POINTER 0x0860

// ---- the decoding, free of threads and devices (tests, fuzzing) ----

// The kind the "Name=" lines of the device list name; `s32Current` when they
// name none and a second pointer node exists (unknown device).
VX_INT32 Vx_Pointer_Classify(const VX_INT8 *ps8Names, VX_INT32 s32Mouse1, VX_INT32 s32Current);
// The event node's name from the lookup's output (its first line); 0, or -1
// when there is none or it does not fit in `len`.
VX_INT32 Vx_Pointer_NodeName(const VX_INT8 *ps8Out, size_t n, VX_INT8 *ps8Name, size_t len);

// The tablet's reader: its pen state and the record of the last report.
typedef struct {
    VX_INT32 s32PenState;
    stZNAZNB_NOTIFIED_STATUS_t stKova;
} VX_PEN_READER_S;
VX_VOID Vx_Pen_Reset(VX_PEN_READER_S *pstPen);
// One 16-byte report: the notification it gives (0: none), with the pen's
// scaled positions left in pstPen->stKova.
VX_INT32 Vx_Pen_Report(VX_PEN_READER_S *pstPen, const VX_UINT8 *pu8Rec);

// Touch frame axes to screen pixels, kept on the screen.
VX_INT32 Vx_Touch_ScaleX(VX_INT32 s32Value);
VX_INT32 Vx_Touch_ScaleY(VX_INT32 s32Value);

// PS/2 packets out of a byte stream that may split or join them: bytes go in,
// whole 3-byte packets come out in order. A byte that cannot start a packet
// (bit 3 clear) is dropped, so a stream that lost a byte finds its step again.
typedef struct {
    VX_UINT8 au8Buf[3];
    VX_INT32 s32Len;
} VX_PS2_STREAM_S;
// Takes bytes from pu8In (n of them) until a packet is whole: the bytes used,
// with *pbDone set when pu8Packet holds one.
size_t Vx_Ps2_Feed(VX_PS2_STREAM_S *pstStream, const VX_UINT8 *pu8In, size_t n, VX_UINT8 *pu8Packet, VX_BOOL *pbDone);

// ---- the threads ----

// The longest a pointer thread waits for input before it looks at the device
// nodes again: a plug or unplug is seen within it.
#define VX_POINTER_PLUG_MS 100

VX_VOID *Vx_Mouse_proc(VX_VOID *pArg);
VX_VOID *Vx_Mouse_kova(VX_VOID *pArg);
// Gives the pointer's start notice (on the GUI thread, which calls it) and
// starts both threads with the GUI object; asks them to end and joins them.
VX_VOID Vx_Pointer_Start(VX_VOID *pvGui);
VX_VOID Vx_Pointer_Stop(VX_VOID);
// One pass of each thread's loop without waiting, on the caller's thread (a
// harness that is the GUI thread itself); gui is the MiniguiTest object.
VX_VOID Vx_Pointer_Passes(VX_VOID *pvGui);
// The window procedure's end of MSG_VX_POINTER.
VX_VOID Vx_Pointer_OnGui(uintptr_t uArg);
// Back to the start values (a fresh start).
VX_VOID Vx_Pointer_ResetState(VX_VOID);

#endif
