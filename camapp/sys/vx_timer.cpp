// Software timer manager. Misuse prints the source line and the call carries on.
#include "vx_timer.h"

#include <stdio.h>
#include <time.h>

#include "port_clock.h"

// The index into this table is the handle callers hold. A null callback marks a free slot,
// whatever its other fields contain.
static VX_TIMER_S s_timer[VX_TIMER_MAX];
// Tick of the last vx_TimerEntry that saw time pass; the remaining times count from it.
static VX_UINT32 s_preticks = 0;
static VX_UINT32 g_SysTickCount = 0;
// Both fields zero means getSysTick has not been called yet.
static struct timespec last_tv = {0, 0};

#define TIMER_ERR()         printf("err file:%s,line(%d)\n", __FILE__, __LINE__)
#define TIMER_INDEX_OK(idx) ((idx) < VX_TIMER_MAX)

VX_VOID InitTimerMan(VX_UINT32 u32Tick) {
    for (VX_UINT32 i = 0; i < VX_TIMER_MAX; i++) {
        s_timer[i].u8State = 0;
        s_timer[i].u32Remain = 0;
        s_timer[i].pfnCallback = NULL;
    }
    // Must come from the same clock as the later vx_TimerEntry ticks, or the first elapsed time is
    // wrong.
    s_preticks = u32Tick;
}

VX_UINT8 CreateTimer(VX_UINT8 u8Param, VX_TIMER_CALLBACK pfnCallback) {
    if (pfnCallback == NULL) {
        TIMER_ERR();
    }
    VX_UINT8 i;
    for (i = 0; i < VX_TIMER_MAX; i++) {
        if (s_timer[i].pfnCallback == NULL) {
            s_timer[i].u8State = 0;
            s_timer[i].u32Remain = 0;
            s_timer[i].u8Param = u8Param;
            s_timer[i].pfnCallback = pfnCallback;
            return i;
        }
    }
    TIMER_ERR();
    // Equals the table size, so every call that takes an index rejects it.
    return VX_TIMER_MAX;
}

VX_VOID StartTimer(VX_UINT8 u8Index, VX_UINT32 u32Unit, VX_UINT32 u32Count) {
    if (!TIMER_INDEX_OK(u8Index)) {
        TIMER_ERR();
        return;
    }
    if (s_timer[u8Index].pfnCallback == NULL) {
        TIMER_ERR();  // the count is still stored; the slot never fires without a callback
    }
    // The product is the time in milliseconds: unit 1000 and count 5 give 5000. A product of 0
    // leaves the timer unarmed, and starting a running timer replaces its time.
    s_timer[u8Index].u32Remain = u32Unit * u32Count;
}

VX_VOID StopTimer(VX_UINT8 u8Index) {
    if (!TIMER_INDEX_OK(u8Index)) {
        TIMER_ERR();
        return;
    }
    s_timer[u8Index].u8State = 0;
    s_timer[u8Index].u32Remain = 0;
}

VX_VOID RemoveTimer(VX_UINT8 u8Index) {
    if (!TIMER_INDEX_OK(u8Index)) {
        TIMER_ERR();
        return;
    }
    s_timer[u8Index].u8State = 0;
    // The remaining count is kept, but without a callback it cannot fire; CreateTimer clears it
    // when the slot is reused.
    s_timer[u8Index].pfnCallback = NULL;
}

VX_UINT32 LeftTimer(VX_UINT8 u8Index) {
    if (!TIMER_INDEX_OK(u8Index)) {
        TIMER_ERR();
        return 0;
    }
    return s_timer[u8Index].u32Remain;
}

VX_UINT8 TimerIsRun(VX_UINT8 u8Index) {
    if (!TIMER_INDEX_OK(u8Index)) {
        TIMER_ERR();
        return 0;
    }
    const VX_TIMER_S *t = &s_timer[u8Index];
    return (t->pfnCallback != NULL && (t->u32Remain != 0 || t->u8State == 1)) ? 1 : 0;
}

VX_VOID vx_TimerEntry(VX_UINT32 u32Now) {
    if (u32Now == s_preticks) {
        return;
    }
    VX_UINT32 elapsed = u32Now - s_preticks;  // unsigned: a wrap of the tick counts right
    s_preticks = u32Now;

    for (VX_UINT32 i = 0; i < VX_TIMER_MAX; i++) {
        VX_TIMER_S *t = &s_timer[i];
        if (t->pfnCallback == NULL || t->u32Remain == 0) {
            continue;
        }
        // Stops at 0 instead of wrapping: 30 left with 45 elapsed expires now, and the 15 late are
        // not carried over.
        t->u32Remain = t->u32Remain < elapsed ? 0 : t->u32Remain - elapsed;
        if (t->u32Remain == 0) {
            t->u8State = 0;
            // The count is already 0 here, so a StartTimer inside the callback stays in force.
            t->pfnCallback(t->u8Param);
        }
    }
}

VX_UINT32 NextTimerDue(VX_UINT8 u8Skip) {
    VX_UINT32 u32Due = 0xFFFFFFFFu;
    for (VX_UINT32 i = 0; i < VX_TIMER_MAX; i++) {
        const VX_TIMER_S *t = &s_timer[i];
        // Passing VX_TIMER_MAX as u8Skip matches no slot, so all are considered.
        if (i == u8Skip || t->pfnCallback == NULL || t->u32Remain == 0) continue;
        if (t->u32Remain < u32Due) u32Due = t->u32Remain;
    }
    return u32Due;
}

// Monotonic, so setting the time of day neither fires nor stalls the timers.
// Each call adds the whole milliseconds since the previous one; the fraction
// below a millisecond is dropped, not carried.
VX_UINT32 getSysTick(VX_VOID) {
    struct timespec now;
    port_clock_gettime(CLOCK_MONOTONIC, &now);
    if (last_tv.tv_sec == 0 && last_tv.tv_nsec == 0) {
        last_tv = now;
        g_SysTickCount = 0;
        return 0;
    }
    // Unsigned arithmetic absorbs a negative fraction: from 1.9995 s to 2.0005 s it is 1000000 +
    // 500 - 999500 = 1000 us, so 1 ms. The 32-bit sum holds gaps of up to about 71 minutes between
    // calls.
    VX_UINT32 elapsedUs =
        (VX_UINT32)(now.tv_sec - last_tv.tv_sec) * 1000000u + (VX_UINT32)(now.tv_nsec / 1000 - last_tv.tv_nsec / 1000);
    g_SysTickCount += elapsedUs / 1000;
    last_tv = now;
    return g_SysTickCount;
}
