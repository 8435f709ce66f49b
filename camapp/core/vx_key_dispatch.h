// The key dispatcher: one key event at a time becomes an action, from the
// current operating state. Its callers (key scan, automatic power-off, GUI
// command reader) enter it one after another.
#ifndef VX_KEY_DISPATCH_H
#define VX_KEY_DISPATCH_H

#include <atomic>

#include "vx_key.h"
#include "vx_type.h"

VX_VOID vx_key_process(const VX_INPUT_EVENT_S *pstEvent);

// Called after each change of u8Power by the power key (NULL: nothing), so
// that a thread waiting on the power wakes at once.
VX_VOID vx_key_set_power_hook(VX_VOID (*pfnHook)(VX_VOID));

// The remote's zoom burst: 1 from a zoom key's release, counted on and
// cleared by the output monitor, which then stops the zoom.
extern std::atomic<VX_UINT8> s_u8IrZoomFlg;

// Whether enter on this on-screen menu line is refused in the given mode and
// region variant.
VX_BOOL vx_key_menu_line_refused(VX_UINT8 u8Mode, VX_INT32 s32FwVariant, VX_INT32 s32Line);

// Long-press counter shared by keys 2, 14, 19 and 20: a release resets it; an
// autorepeat returns VX_TRUE once, on the 11th since the last release.
VX_VOID vx_key_long_reset(VX_VOID);
VX_BOOL vx_key_long_step(VX_VOID);

// Power switches (GPIOs 117, 261, 262, 232). On: only when GPIO 117 reads 0;
// the 232 pulse is s32PulseMs long, preceded by a 500 ms pulse of 117 when
// bLongPulse. Off: only when GPIO 117 reads 1.
VX_VOID vx_key_power_switch_on(VX_BOOL bLongPulse, VX_INT32 s32PulseMs);
VX_VOID vx_key_power_switch_off(VX_VOID);

#endif
