/* Software timer manager: 20 one-shot millisecond timers driven from the
 * main loop (vx_TimerEntry(getSysTick()) whenever a timer is due). All
 * calls come from the main thread; the table has no lock. */
#ifndef VX_TIMER_H
#define VX_TIMER_H

#include "vx_type.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VX_TIMER_MAX 20

/* A periodic callback re-arms its own timer with StartTimer first. */
typedef VX_VOID (*VX_TIMER_CALLBACK)(VX_UINT8 u8Param);

typedef struct {
    VX_UINT8 u8State;              /* set to 0 by every operation; 1 also counts as running */
    VX_UINT8 u8Param;              /* handed to the callback */
    VX_UINT32 u32Remain;           /* milliseconds to expiry; 0: not armed */
    VX_TIMER_CALLBACK pfnCallback; /* null: slot free */
} VX_TIMER_S;

VX_VOID InitTimerMan(VX_UINT32 u32Tick);
/* Lowest free slot, or VX_TIMER_MAX when the table is full. */
VX_UINT8 CreateTimer(VX_UINT8 u8Param, VX_TIMER_CALLBACK pfnCallback);
VX_VOID StartTimer(VX_UINT8 u8Index, VX_UINT32 u32Unit, VX_UINT32 u32Count);
VX_VOID StopTimer(VX_UINT8 u8Index);
VX_VOID RemoveTimer(VX_UINT8 u8Index);
VX_UINT32 LeftTimer(VX_UINT8 u8Index);
VX_UINT8 TimerIsRun(VX_UINT8 u8Index);
VX_VOID vx_TimerEntry(VX_UINT32 u32Now);
/* Milliseconds until the earliest armed timer other than u8Skip expires
 * (VX_TIMER_MAX skips none), counted from the last vx_TimerEntry; 0xFFFFFFFF
 * when none is armed. The main loop sleeps that long. */
VX_UINT32 NextTimerDue(VX_UINT8 u8Skip);
/* Milliseconds since the first call, from the monotonic clock. */
VX_UINT32 getSysTick(VX_VOID);

#ifdef __cplusplus
}
#endif

#endif /* VX_TIMER_H */
