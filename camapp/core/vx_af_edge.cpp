// The camera program's own copy of the focus-value read the lens library
// also has: exported by the program, so the library's calls bind to it.
// Only the program links this file (the tests reach no AF plug-in).
#include <stdio.h>
#include <string.h>

#include "vx_peer_calls.h"
#include "vx_timer.h"

namespace {
constexpr VX_UINT8 kAfWindows = 5;
constexpr VX_UINT32 kAfRead = 1;
// The debug timer below has no creator; its id stays unset.
VX_UINT8 s_u8EventTmrId = VX_TIMER_MAX;
}  // namespace

extern "C" VX_INT32 VX_AF_EdgeSum_Num(VX_UINT8 u8Count, VX_UINT32* pu32Buffer) {
    if (u8Count > kAfWindows || pu32Buffer == VX_NULL) return 255;
    VX_UINT32 au32Values[kAfWindows] = {0};
    if (VX_AfCtrl(0, kAfRead, au32Values) != 0) return 255;
    memcpy(pu32Buffer, au32Values, u8Count * sizeof(VX_UINT32));
    return 0;
}

// Debug: prints four focus values once a second when a timer is made for it.
VX_VOID vx_externevent_proc(VX_UINT8) {
    StartTimer(s_u8EventTmrId, 1, 1000);
    VX_UINT32 au32Af[4] = {0};
    VX_AF_EdgeSum_Num(4, au32Af);
    for (VX_INT32 i = 0; i < 4; ++i) printf("s32AfBuffer[%d] = %d\n", i, VX_INT32(au32Af[i]));
}
