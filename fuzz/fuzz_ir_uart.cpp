// The infrared receiver's UART byte stream as the key scan takes it: any
// bytes, in reads of varying size. Input: a first byte that sets the read
// size (1 to 12 bytes), then the stream. The stream must never invent or
// reorder bytes: what it holds is always the unread tail of what came, and a
// button it reports ends a whole frame 0x80 0xD6 button of that input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "vx_ir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    size_t chunk = 1 + data[0] % VX_IR_READ_MAX;
    const uint8_t *in = data + 1;
    size_t n = size - 1, fed = 0;
    VX_IR_STREAM_S s = {};
    for (int idle = 0; idle < 4;) {
        size_t room = vx_ir_stream_room(&s);
        size_t take = n - fed < chunk ? n - fed : chunk;
        if (take > room) take = room;
        memcpy(s.au8Buf + s.u32Len, in + fed, take);
        s.u32Len += (VX_UINT32)take;
        fed += take;
        VX_UINT32 before = s.u32Len;
        VX_UINT8 code = 0;
        VX_INT32 r = vx_ir_stream_take(&s, &code);
        if (s.u32Len > sizeof s.au8Buf || s.u32Len > before) abort();
        size_t done = fed - s.u32Len;
        if (memcmp(s.au8Buf, in + done, s.u32Len) != 0) abort();
        if (r == 1 && (done < 3 || in[done - 3] != 0x80 || in[done - 2] != 0xD6 || in[done - 1] != code)) abort();
        if (r == 0 && s.u32Len != before) abort();
        if (r < 0 && s.u32Len == before) abort();
        idle = (take == 0 && r == 0) ? idle + 1 : 0;
    }
    // A stream that has stopped holds at most the start of one frame.
    if (s.u32Len > 2) abort();
    return 0;
}
