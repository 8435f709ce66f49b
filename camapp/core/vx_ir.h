// The infrared remote's two receivers, polled once per key-scan tick: the
// receiver on the UART "/dev/ttyS3" (3-byte frames 0x80 0xD6 button, GPIO 116
// high while a button is held) and the input device "/dev/input/event0". Both
// turn a remote button into the key event the camera body's keys produce, so
// the key dispatcher handles both alike.
#ifndef VX_IR_H
#define VX_IR_H

#include "vx_key.h"
#include "vx_type.h"

#define VX_IR_UART_DEV  "/dev/ttyS3"
#define VX_IR_INPUT_DEV "/dev/input/event0"
#define VX_IR_HOLD_GPIO 116

#define VX_IR_FRAME_HEAD0 0x80
#define VX_IR_FRAME_HEAD1 0xD6
#define VX_IR_FRAME_LEN   3
#define VX_IR_READ_MAX    12  // bytes read from the UART per tick

// Repeat ticks of a held button: the first repeat comes once the tick
// counter has passed the first threshold, later ones each time it passes
// the second.
#define VX_IR_FIRST_REPEAT 250
#define VX_IR_NEXT_REPEAT  30

// The UART's byte stream between ticks: a read may end inside a frame or hold
// several frames, so what a tick does not use waits here for the next one.
typedef struct {
    VX_UINT8 au8Buf[2 * VX_IR_READ_MAX];
    VX_UINT32 u32Len;
} VX_IR_STREAM_S;

// Free room of the stream, at most one read's worth.
VX_UINT32 vx_ir_stream_room(const VX_IR_STREAM_S* pstStream);
// Takes this tick's share of the stream. 1: the whole frames at its head are
// taken and *pu8Code is the button of the first one; -1: its head is no
// frame, and the bytes up to the next possible frame are dropped; 0: no whole
// frame yet (a partial one is kept).
VX_INT32 vx_ir_stream_take(VX_IR_STREAM_S* pstStream, VX_UINT8* pu8Code);

// Writes the key code of a remote button into the event; a button the current
// mode has no key for leaves the code as it was.
VX_VOID vx_ir_setcode(VX_INPUT_EVENT_S* pstEvent, VX_UINT8 u8Code);
// Polls the UART receiver (descriptor s32IrUartFd of the system state): on a
// press, repeat or release fills the event and sets *ps32Count to 1; a read
// that is no remote frame sets it to 0, so that tick dispatches no key.
VX_VOID vx_ir_recv_hdl(VX_INPUT_EVENT_S* pstEvent, VX_INT32* ps32Count);
// Back to idle with nothing buffered, as at start.
VX_VOID vx_ir_reset(VX_VOID);
// VX_TRUE while no button is held and no byte waits in the stream: the next
// tick then finds nothing until the receiver sends.
VX_BOOL vx_ir_idle(VX_VOID);

// Opens the infrared input device read-write and non-blocking; -1 on failure.
VX_INT32 vx_linux_ir_init(VX_VOID);
// Reads one event from the input device (descriptor s32IrInputFd); a key
// event is mapped into the caller's event and *ps32Count becomes 1.
VX_VOID vx_linux_ir_recv_hdl(VX_INPUT_EVENT_S* pstEvent, VX_INT32* ps32Count);

#endif
