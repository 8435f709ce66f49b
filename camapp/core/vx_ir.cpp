#include "vx_ir.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>

#include "port_dev.h"
#include "vx_gpio.h"
#include "vx_system_state.h"
#include "vx_uart.h"

namespace {

#define VX_IR_FIRST_BUTTON 17
#define VX_IR_BUTTONS      22  // buttons 17..38

// Key code per button, 0 where the mode has none. The PIN entry of the
// wireless display maps the digits' buttons onto the keys whose releases the
// dispatcher turns into PIN digits.
const VX_UINT8 s_au8PinKey[VX_IR_BUTTONS] = {
    1,  8,  14, 9, 5, 7,     // 17..22
    0,  0,  0,               // 23..25
    12, 10, 0,  6,           // 26..29
    0,  0,                   // 30, 31
    0,  3,  2,  4, 0, 0, 0,  // 32..38
};
const VX_UINT8 s_au8Key[VX_IR_BUTTONS] = {
    1, 19, 12, 18, 11, 20,      // 17..22
    0, 0,  0,                   // 23..25
    4, 3,  6,  10,              // 26..29
    0, 0,                       // 30, 31
    5, 8,  7,  9,  2,  13, 14,  // 32..38
};

// Only the key-scan tick on the main thread touches these.
VX_IR_STREAM_S s_stStream;
VX_UINT8 s_u8Code;        // button of the last frame
VX_UINT8 s_u8Held;        // a press went out and its release is due
VX_UINT8 u8IR_Rec_Judge;  // level of GPIO 116 last taken with a frame
VX_UINT8 u8KeyTime;       // ticks since the press or the last repeat
VX_UINT8 g_su8IrLongKey = VX_IR_FIRST_REPEAT;

bool is_head(const VX_UINT8* pu8, VX_UINT32 u32Len) {
    return (u32Len < 1 || pu8[0] == VX_IR_FRAME_HEAD0) && (u32Len < 2 || pu8[1] == VX_IR_FRAME_HEAD1);
}

VX_VOID drop_front(VX_IR_STREAM_S* pstStream, VX_UINT32 u32N) {
    memmove(pstStream->au8Buf, pstStream->au8Buf + u32N, pstStream->u32Len - u32N);
    pstStream->u32Len -= u32N;
}

VX_VOID emit(VX_INPUT_EVENT_S* pstEvent, VX_INT32* ps32Count, VX_INT32 s32Value) {
    pstEvent->type = 1;
    vx_ir_setcode(pstEvent, s_u8Code);
    pstEvent->value = s32Value;
    *ps32Count = 1;
}

}  // namespace

VX_UINT32 vx_ir_stream_room(const VX_IR_STREAM_S* pstStream) {
    VX_UINT32 u32Room = sizeof(pstStream->au8Buf) - pstStream->u32Len;
    return u32Room < VX_IR_READ_MAX ? u32Room : VX_IR_READ_MAX;
}

VX_INT32 vx_ir_stream_take(VX_IR_STREAM_S* pstStream, VX_UINT8* pu8Code) {
    VX_UINT8* pu8Buf = pstStream->au8Buf;
    VX_UINT32 u32Len = pstStream->u32Len;
    if (!is_head(pu8Buf, u32Len)) {
        // Resynchronise on the next byte that could start a frame.
        VX_UINT32 u32Next = 1;
        while (u32Next < u32Len && !is_head(pu8Buf + u32Next, u32Len - u32Next)) u32Next++;
        drop_front(pstStream, u32Next);
        return VX_FAILURE;
    }
    // Of whole frames read together the first counts; the others go with it.
    VX_UINT32 u32Pos = 0;
    while (u32Len - u32Pos >= VX_IR_FRAME_LEN && is_head(pu8Buf + u32Pos, 2)) {
        if (u32Pos == 0) *pu8Code = pu8Buf[2];
        u32Pos += VX_IR_FRAME_LEN;
    }
    drop_front(pstStream, u32Pos);
    return u32Pos ? 1 : 0;
}

VX_VOID vx_ir_setcode(VX_INPUT_EVENT_S* pstEvent, VX_UINT8 u8Code) {
    if (u8Code < VX_IR_FIRST_BUTTON || u8Code >= VX_IR_FIRST_BUTTON + VX_IR_BUTTONS) return;
    const VX_UINT8* pu8Table = Vx_State_GetMode() == VX_MODE_MIRA_PIN ? s_au8PinKey : s_au8Key;
    VX_UINT8 u8Key = pu8Table[u8Code - VX_IR_FIRST_BUTTON];
    if (u8Key) pstEvent->code = u8Key;
}

VX_VOID vx_ir_recv_hdl(VX_INPUT_EVENT_S* pstEvent, VX_INT32* ps32Count) {
    VX_INT32 s32Fd = g_stSystemState.s32IrUartFd;
    VX_UINT32 u32Room = vx_ir_stream_room(&s_stStream);
    if (s32Fd >= 0 && u32Room > 0) {
        VX_INT32 s32Read = Read_Uart(s32Fd, s_stStream.au8Buf + s_stStream.u32Len, (VX_INT32)u32Room);
        if (s32Read > 0) s_stStream.u32Len += (VX_UINT32)s32Read;
    }
    VX_UINT8 u8Code = 0;
    VX_INT32 s32Take = vx_ir_stream_take(&s_stStream, &u8Code);
    if (s32Take < 0) {
        *ps32Count = 0;
        return;
    }
    if (s32Take > 0) {
        pstEvent->type = 1;
        s_u8Code = u8Code;
    }

    // A press needs a frame and a rising hold line in the same tick.
    VX_INT32 s32Level = VX_Gpio_Get(VX_IR_HOLD_GPIO);
    if (s32Take > 0 && (VX_UINT8)s32Level != u8IR_Rec_Judge) {
        u8IR_Rec_Judge = (VX_UINT8)s32Level;
        if (s32Level == 1) {
            s_u8Held = 1;
            emit(pstEvent, ps32Count, 1);
            g_su8IrLongKey = VX_IR_FIRST_REPEAT;
            u8KeyTime = 0;
        }
    }
    if (s32Level == 1) {
        if (!s_u8Held) return;
        if (u8KeyTime++ > g_su8IrLongKey) {
            emit(pstEvent, ps32Count, 2);
            u8KeyTime = 0;
            g_su8IrLongKey = VX_IR_NEXT_REPEAT;
        }
        return;
    }
    // Low, or a line that cannot be read: a held button ends.
    u8IR_Rec_Judge = 0;
    if (s_u8Held) {
        s_u8Held = 0;
        g_su8IrLongKey = VX_IR_FIRST_REPEAT;
        u8KeyTime = 0;
        emit(pstEvent, ps32Count, 0);
    }
}

VX_BOOL vx_ir_idle(VX_VOID) { return s_u8Held == 0 && s_stStream.u32Len == 0 ? VX_TRUE : VX_FALSE; }

VX_VOID vx_ir_reset(VX_VOID) {
    s_stStream.u32Len = 0;
    s_u8Code = 0;
    s_u8Held = 0;
    u8IR_Rec_Judge = 0;
    u8KeyTime = 0;
    g_su8IrLongKey = VX_IR_FIRST_REPEAT;
}

VX_INT32 vx_linux_ir_init(VX_VOID) {
    VX_INT32 s32Fd = port_open(VX_IR_INPUT_DEV, O_RDWR | O_NONBLOCK);
    if (s32Fd < 0) {
        printf("open input failed\r");
        return VX_FAILURE;
    }
    return s32Fd;
}

VX_VOID vx_linux_ir_recv_hdl(VX_INPUT_EVENT_S* pstEvent, VX_INT32* ps32Count) {
    VX_INT32 s32Fd = g_stSystemState.s32IrInputFd;
    if (s32Fd < 0) return;
    VX_INPUT_EVENT_S stEvent;
    if (port_read(s32Fd, &stEvent, sizeof stEvent) != (ssize_t)sizeof stEvent || stEvent.type != 1) return;
    vx_ir_setcode(pstEvent, (VX_UINT8)(stEvent.code & 0xFF));
    *ps32Count = 1;
    pstEvent->type = 1;
    pstEvent->value = stEvent.value;
    printf("type:  0x%x, code:  0x%x, value: 0x%x\r\n", pstEvent->type, pstEvent->code, (unsigned)pstEvent->value);
}
