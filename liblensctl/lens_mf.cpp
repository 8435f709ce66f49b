// Manual focus: the focus drives a command asks for (standard with its
// acceleration, variable, direct), the drive back to a new near limit, the
// re-tracking after the ND filter moved, and the one-push autofocus cycle that
// manual focus mode runs when triggered.
#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_task.h"

namespace {

// The largest comp change in one tick, by frame-rate index and focus speed:
// 16 x (speed + 1) at every rate.
const VX_INT16 mf_ideal_displ[LENS_FPS_INDX_NUM][15] = {
    {16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240},
    {16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240},
    {16, 32, 48, 64, 80, 96, 112, 128, 144, 160, 176, 192, 208, 224, 240},
};
// Ticks between two speed steps of a standard focus.
const VX_UINT8 focus_accel_intv[LENS_FPS_INDX_NUM] = {8, 6, 4};
const VX_UINT16 lens_focus_near_lim_thrsh[10] = {6400, 7168, 8448, 10752, 14848, 20992, 25600, 28672, 33280, 41728};

// The comp span at the tele end less the one at the wide end.
constexpr VX_INT32 kSpanWide = 2944;
constexpr VX_INT32 kSpanRange = 42112;

VX_UINT8 onecyc = 0;

VX_UINT8 fps() { return lens_info.fps_indx < LENS_FPS_INDX_NUM ? lens_info.fps_indx : 0; }

VX_VOID send_comp() {
    const VX_INT32 d = lens_curr_actual.comp - lens_next_actual.comp;
    if (d != 0) lens_set_comp_actual_displ(d);
}

VX_INT32 track_comp(VX_UINT16 focus) {
    return lens_calc_comp_pos(&lens_track, lens_curr_ideal.vari, focus, lens_info.near_lim_pos);
}

}  // namespace

VX_VOID lens_init_one_push(VX_VOID) { onecyc = 0; }

VX_VOID lens_mf_mode_ope(VX_UINT32 pattern) {
    lens_focus_acceleration();
    if (pattern & LENS_ST_FOCUS)
        lens_norm_mf_ope(pattern);
    else if (pattern & LENS_ST_ONE_PUSH_TRIG)
        lens_one_push_af_start();
    else if (pattern & LENS_ST_ONE_PUSH)
        lens_one_push_af_ope();
}

VX_VOID lens_focus_acceleration(VX_VOID) {
    if (lens_info.focus_accel != 1) return;
    if (++lens_info.focus_accel_cnt < focus_accel_intv[fps()]) return;
    lens_info.focus_accel_cnt = 0;
    if (lens_info.focus_speed < 14) ++lens_info.focus_speed;
}

VX_VOID lens_focus_mf_speed(VX_VOID) {
    const VX_INT32 span = lens_range.comp_near - lens_range.comp_far;
    const VX_INT32 cap = static_cast<signed char>((span - kSpanWide) * 15 / kSpanRange);
    // A near limit can make the span shorter than the wide end's: a negative
    // cap is the slowest speed, not an index below the speed table.
    if (cap < lens_info.focus_speed) lens_info.focus_speed = static_cast<VX_UINT8>(cap < 14 ? (cap < 0 ? 0 : cap) : 14);
}

VX_VOID lens_norm_mf_ope(VX_UINT32 pattern) {
    const VX_INT32 dest = track_comp(lens_dest_ideal.focus);
    const VX_INT32 cur = lens_curr_ideal.comp;
    if (lens_curr_ideal.focus != lens_dest_ideal.focus && cur != dest) {
        if (lens_info.focus_accel == 1) lens_focus_mf_speed();
        const VX_UINT8 s = lens_info.focus_speed < 15 ? lens_info.focus_speed : 14;
        const VX_INT32 lim = mf_ideal_displ[fps()][s];
        VX_INT32 dc = dest - cur;
        dc = dc > lim ? lim : dc < -lim ? -lim : dc;
        lens_next_ideal.comp = cur + dc;
        lens_next_ideal.focus = lens_calc_focus_pos(&lens_track, lens_next_ideal.comp);
        lens_next_actual.comp = lens_actual_moving(lens_next_ideal.comp);
        send_comp();
        return;
    }
    lens_next_actual.comp = lens_actual_rest(cur);
    send_comp();
    if (pattern & LENS_ST_FOCUS_DIRECT) {
        lens_next_ideal.focus = lens_dest_ideal.focus;
        lens_state_clr(LENS_ST_FOCUS_DIRECT);
    } else {
        lens_next_ideal.focus = lens_calc_focus_pos(&lens_track, cur);
    }
    lens_state_clr(LENS_ST_FOCUS | LENS_ST_NEAR_LIM);
}

VX_VOID lens_focus_near_lim_ope(VX_UINT32 pattern) {
    if (lens_curr_ideal.focus <= lens_info.near_lim_pos) {
        lens_state_clr(LENS_ST_NEAR_LIM);
    } else {
        lens_info.focus_speed = 14;
        lens_info.focus_accel = 0;
        lens_norm_mf_ope(pattern);
    }
    lens_af_turn_on();
    track_comp(lens_curr_ideal.focus);  // refreshes the focus range for the new limit
}

VX_VOID lens_calc_focus_near_lim_pos(VX_VOID) {
    VX_UINT8 i = 0;
    while (i < 10 && lens_info.near_lim_pos >= lens_focus_near_lim_thrsh[i]) ++i;
    lens_info.near_lim_indx = i;
}

VX_VOID lens_change_track_ope(VX_VOID) {
    const VX_INT32 dest = track_comp(lens_curr_ideal.focus);
    const VX_INT32 cur = lens_curr_ideal.comp;
    VX_INT32 dc = dest - cur;
    dc = dc < lens_range.comp_step_neg   ? lens_range.comp_step_neg
         : dc > lens_range.comp_step_pos ? lens_range.comp_step_pos
                                         : dc;
    lens_next_ideal.comp = cur + dc;
    lens_next_actual.comp = lens_actual_moving(lens_next_ideal.comp);
    send_comp();
    if (lens_next_ideal.comp == dest) lens_state_clr(LENS_ST_ND_TRACK);
}

VX_VOID lens_one_push_af_start(VX_VOID) {
    lens_ctrl_cycle_change(1);
    lens_state_clr(LENS_ST_ONE_PUSH_TRIG);
    lens_state_set(LENS_ST_ONE_PUSH);
    lens_af_turn_on();
    lens_calc_af_actv_cnt();
}

VX_VOID lens_one_push_af_ope(VX_VOID) {
    if (onecyc) {
        onecyc = 0;
        lens_state_clr(LENS_ST_ONE_PUSH);
        return;
    }
    lens_norm_af_ope();
    if (lens_info.af_actv_cnt > 0)
        --lens_info.af_actv_cnt;
    else if (af_info.mode == AF_MODE_IDLE)
        onecyc = 1;
}
