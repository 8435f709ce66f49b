// The IS alignment (zoom to wide, tracking widened, focus by hand, then
// tracking and focus restored) and the stepper tests (a group sweeps to the
// top of its range, to the bottom and back, with a pause at each end).
#include "lens_service.h"

namespace {

constexpr VX_UINT8 kPauseTicks = 60;

VX_INT32 compstep = 0;
VX_INT32 varistep = 0;
VX_UINT8 comp_interval = 0;
VX_UINT8 vari_interval = 0;

// Converts ideal units to motor steps, 16 units a step, rounded to the nearest: 23 gives 1, 24
// gives 2.
VX_INT32 S(VX_INT32 x) { return (x + 8) >> 4; }

VX_INT32 move_of(VX_INT32 remaining) {
    const VX_INT32 m = remaining < 0 ? -remaining : remaining;
    return m < lens_info.stepper_test_step_max ? m : lens_info.stepper_test_step_max;
}

// Pointers to members let one tick function serve both groups; step and interval belong to the
// group, while the phase in lens_info is shared by both tests.
struct TestDef {
    VX_INT32 *step;
    VX_UINT8 *interval;
    VX_INT32 LENS_RANGE_S::*top;
    VX_INT32 LENS_RANGE_S::*bottom;
    VX_INT32 LENS_IDEAL_POS_S::*current;
    VX_INT32 (*drive)(VX_INT32);
    VX_UINT32 bit;
};

const TestDef kComp = {&compstep,
                       &comp_interval,
                       &LENS_RANGE_S::comp_max,
                       &LENS_RANGE_S::comp_min,
                       &LENS_IDEAL_POS_S::comp,
                       lens_stepper_test_comp_drive,
                       LENS_ST_COMP_TEST};
const TestDef kVari = {&varistep,
                       &vari_interval,
                       &LENS_RANGE_S::vari_max,
                       &LENS_RANGE_S::vari_min,
                       &LENS_IDEAL_POS_S::vari,
                       lens_stepper_test_vari_drive,
                       LENS_ST_VARI_TEST};

// Odd phases drive until nothing remains, even phases wait out the pause and then load the next
// distance. With top 100, bottom 10 and current 40 steps the loads are 60, -90 and 30, which sum
// to zero, so the group ends where it began as long as the current position reads the same in
// phases 0 and 4.
VX_VOID stepper_test_tick(const TestDef &t) {
    VX_UINT8 &phase = lens_info.stepper_test_step;
    VX_INT32 &remaining = *t.step;
    const VX_INT32 top = S(lens_range.*t.top);
    const VX_INT32 bottom = S(lens_range.*t.bottom);
    const VX_INT32 current = S(lens_curr_ideal.*t.current);
    if (phase == 1 || phase == 3 || phase == 5) {
        if (remaining == 0) {
            *t.interval = kPauseTicks;
            ++phase;
        }
        // Also reached on the tick that found remaining at 0; the drive then returns 0 without
        // sending a move.
        remaining = t.drive(remaining);
    } else if (*t.interval > 0) {
        --*t.interval;
    } else if (phase == 0) {
        remaining = top - current;
        ++phase;
    } else if (phase == 2) {
        remaining = bottom - top;
        ++phase;
    } else if (phase == 4) {
        remaining = current - bottom;
        ++phase;
    } else if (phase == 6) {
        // The repeat count is of extra sweeps: 2 gives three in all.
        if (lens_info.stepper_test_repeat > 0) {
            --lens_info.stepper_test_repeat;
            phase = 0;
        } else {
            remaining = 0;
            *t.interval = 0;
            lens_state_clr(t.bit);
        }
    }
}

}  // namespace

// Sends one tick's move and returns what is left, so with a step limit of 8 a distance of 20 goes
// 12, 4, 0. The comp motor takes the opposite sign to the ideal position, unlike vari below.
VX_INT32 lens_stepper_test_comp_drive(VX_INT32 remaining) {
    const VX_INT32 m = move_of(remaining);
    if (m == 0) return remaining;
    lens_set_comp_actual_displ(remaining > 0 ? -m : m);
    return remaining > 0 ? remaining - m : remaining + m;
}

VX_INT32 lens_stepper_test_vari_drive(VX_INT32 remaining) {
    const VX_INT32 m = move_of(remaining);
    if (m == 0) return remaining;
    lens_set_vari_actual_displ(remaining > 0 ? m : -m);
    return remaining > 0 ? remaining - m : remaining + m;
}

VX_VOID lens_comp_stepper_test_ope(VX_VOID) { stepper_test_tick(kComp); }
VX_VOID lens_vari_stepper_test_ope(VX_VOID) { stepper_test_tick(kVari); }

LENS_STEPPER_TEST_S lens_stepper_test_state(VX_VOID) { return {compstep, varistep, comp_interval, vari_interval}; }

// Clears the distances and pauses only; the phase and repeat count in lens_info keep their values.
VX_VOID lens_stepper_test_reset(VX_VOID) {
    compstep = varistep = 0;
    comp_interval = vari_interval = 0;
}

// ---- IS alignment ----

VX_VOID lens_is_align_set(VX_UINT32 pattern) {
    // While a zoom bit is set the tick goes to the zoom drive; the set-up below runs once, on the
    // first tick without one.
    if (pattern & (LENS_ST_ZOOM | LENS_ST_ZOOM_DIRECT)) {
        lens_manual_zoom_ope(pattern);
        return;
    }
    // The track must be expanded first, because the comp position is then calculated from it.
    lens_track_expand(&lens_track);
    lens_calc_comp_pos(&lens_track, lens_next_ideal.vari, lens_next_ideal.focus, lens_info.near_lim_pos);
    lens_align_ideal.focus = lens_curr_ideal.focus;
    lens_info.is_align_mode = 0;
}

VX_VOID lens_is_align_restore(VX_UINT32 pattern) {
    if (pattern & (LENS_ST_FOCUS | LENS_ST_FOCUS_DIRECT)) {
        lens_mf_mode_ope(pattern);
        return;
    }
    // Mode 0 matches no case in lens_is_align_ope, so it idles; unlike the other two handlers,
    // this one also ends the alignment state.
    lens_info.is_align_mode = 0;
    lens_state_clr(LENS_ST_IS_ALIGN);
}

VX_VOID lens_is_align_manual(VX_UINT32 pattern) {
    if (pattern & (LENS_ST_FOCUS | LENS_ST_FOCUS_DIRECT))
        lens_mf_mode_ope(pattern);
    else
        lens_info.is_align_mode = 0;
}

VX_VOID lens_is_align_ope(VX_UINT32 pattern) {
    switch (lens_info.is_align_mode) {
    case 0x12:
        lens_is_align_set(pattern);
        break;
    case 0x13:
        lens_is_align_restore(pattern);
        break;
    case 0x20:
    case 0x30:
        lens_is_align_manual(pattern);
        break;
    case 0x40:
        lens_is_align_auto();
        break;
    default:
        break;
    }
}
