// The run-time state record and the accessors of its bit fields.
#include "vx_system_state.h"

#include <new>

VX_SYSTEM_STATE_S g_stSystemState;

// Builds a new record over the old one without atomic stores, so it must run before other threads
// use the record.
VX_VOID Vx_SystemState_Clear(VX_VOID) {
    // Value-initialisation zeroes every field, atomics included.
    new (&g_stSystemState) VX_SYSTEM_STATE_S();
}

namespace {

// One compare-and-swap loop per change, so writers of different bit fields of
// the same word never undo each other.
template <class T, class F>
VX_VOID update(std::atomic<T> &word, F change) {
    T cur = word.load();
    T next;
    do {
        // A failed swap reloads cur, so change runs again on the fresh value and must have no side
        // effects. If one thread turns 0x01 into 0x81 (mode 8) while another stores 0x05, the swap
        // fails and the second pass gives 0x85.
        next = cur;
        change(next);
    } while (!word.compare_exchange_weak(cur, next));
}

// Each call takes its own snapshot, so two getters in a row may see different words.
VX_MODE_TYPE_U mode_word() { return g_stSystemState.unModeType.load(); }

}  // namespace

VX_UINT8 Vx_State_GetStreamState(VX_VOID) { return mode_word().camera.u8StreamState; }
VX_UINT8 Vx_State_GetOverlay(VX_VOID) { return mode_word().camera.u8Overlay; }
VX_UINT8 Vx_State_GetMode(VX_VOID) { return mode_word().camera.u8Mode; }

VX_VOID Vx_State_SetStreamState(VX_UINT8 u8State) {
    update(g_stSystemState.unModeType, [=](VX_MODE_TYPE_U &m) { m.camera.u8StreamState = u8State & 0x3; });
}

VX_VOID Vx_State_SetOverlay(VX_UINT8 u8Overlay) {
    update(g_stSystemState.unModeType, [=](VX_MODE_TYPE_U &m) { m.camera.u8Overlay = u8Overlay & 0x3; });
}

VX_VOID Vx_State_SetMode(VX_UINT8 u8Mode) {
    update(g_stSystemState.unModeType, [=](VX_MODE_TYPE_U &m) { m.camera.u8Mode = u8Mode & 0xF; });
}

VX_VOID Vx_State_ClearModeType(VX_VOID) {
    VX_MODE_TYPE_U zero{};
    // Nothing of the old word is kept, so a plain store is enough. A setter caught in its loop
    // fails its swap and repeats on the zero word.
    g_stSystemState.unModeType.store(zero);
}

VX_BOOL Vx_State_IsRecording(VX_VOID) { return Vx_State_GetMode() == VX_MODE_RECORD ? VX_TRUE : VX_FALSE; }

VX_UINT8 Vx_State_GetPlayScreen(VX_VOID) { return g_stSystemState.u8PlayerFlag.load() & 0x3; }

VX_VOID Vx_State_SetPlayScreen(VX_UINT8 u8Screen) {
    // Only bits 0-1 change: 0x0D with screen 2 becomes 0x0E, and the view-open and playing flags
    // stay.
    update(g_stSystemState.u8PlayerFlag, [=](VX_UINT8 &f) { f = VX_UINT8((f & ~0x3) | (u8Screen & 0x3)); });
}

VX_BOOL Vx_State_TestPlayer(VX_UINT8 u8Mask) {
    // True when at least one bit of the mask is set, not only when all are.
    return (g_stSystemState.u8PlayerFlag.load() & u8Mask) ? VX_TRUE : VX_FALSE;
}

VX_VOID Vx_State_SetPlayer(VX_UINT8 u8Mask, VX_BOOL bOn) {
    if (bOn)
        g_stSystemState.u8PlayerFlag.fetch_or(u8Mask);
    else
        g_stSystemState.u8PlayerFlag.fetch_and(VX_UINT8(~u8Mask));
}

VX_BOOL Vx_State_GetLed(VX_UINT8 u8Bit) {
    return ((g_stSystemState.u8LedState.load() >> u8Bit) & 1) ? VX_TRUE : VX_FALSE;
}

VX_VOID Vx_State_SetLed(VX_UINT8 u8Bit, VX_BOOL bOn) {
    // Bits 0 to 7 fit. Bit 8 would give a mask of 0 and change nothing.
    VX_UINT8 mask = VX_UINT8(1u << u8Bit);
    if (bOn)
        g_stSystemState.u8LedState.fetch_or(mask);
    else
        g_stSystemState.u8LedState.fetch_and(VX_UINT8(~mask));
}

namespace {
std::atomic<VX_VOID (*)(VX_VOID)> s_pfnChangeHook{nullptr};
}  // namespace

VX_VOID Vx_State_SetChangeHook(VX_VOID (*pfnHook)(VX_VOID)) { s_pfnChangeHook = pfnHook; }

VX_VOID Vx_State_Changed(VX_VOID) {
    // The pointer is loaded once, so clearing the hook between test and call cannot lead to a null
    // call. The hook runs on the caller's thread.
    if (VX_VOID(*pfnHook)(VX_VOID) = s_pfnChangeHook.load()) pfnHook();
}
