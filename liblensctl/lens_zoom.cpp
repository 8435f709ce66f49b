// The zoom drives of a tick: the manual zoom (acceleration, the pause at the
// optical/digital boundary), the optical zoom step with focus tracking, the
// zoom-and-focus direct drive and the digital zoom step. The tracking
// arithmetic is lens_track's; here are the records and the messages.
#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_task.h"

namespace {

// The largest change of the digital zoom position in one tick, by frame-rate
// index and digital zoom speed.
const VX_UINT16 dig_zoom_displ[LENS_FPS_INDX_NUM][LENS_ZOOM_SPEED_NUM] = {
    {8, 10, 13, 17, 22, 28, 35, 45, 58, 74, 95, 122, 156, 200, 256},
    {9, 12, 15, 20, 26, 33, 42, 54, 69, 88, 114, 146, 187, 240, 307},
    {16, 20, 26, 34, 44, 56, 70, 90, 116, 148, 190, 244, 312, 400, 512},
};

VX_UINT32 s_az_dir = 0;
// Passes the notified position from the message handler to the tick. A second notification before
// that tick replaces the first.
VX_UINT16 modefied_dig_zoom_pos = 0;

// An unknown frame-rate index counts as 0, and a speed beyond the table counts as the fastest, so
// neither can index outside the displacement tables.
VX_UINT8 fps() { return lens_info.fps_indx < LENS_FPS_INDX_NUM ? lens_info.fps_indx : 0; }
VX_UINT8 speed(VX_UINT8 s) { return s < LENS_ZOOM_SPEED_NUM ? s : LENS_ZOOM_SPEED_NUM - 1; }
VX_INT32 vari_displ() { return zoom_ideal_vari_displ[fps()][speed(lens_info.zoom_speed)]; }

VX_BOOL optical_part() { return lens_zoom_in_optical_part(lens_curr_ideal.zoom, lens_dest_ideal.zoom); }

// Moves of the zoom group go through the driver's clamp of its travel.
VX_VOID send_vari(VX_BOOL clamp) {
    // Both ends are clamped before subtracting, so the part of a move that lies outside the travel
    // sends no steps.
    const VX_INT32 d = clamp ? lens_calc_vr2g_pos(lens_next_actual.vari) - lens_calc_vr2g_pos(lens_curr_actual.vari)
                             : lens_next_actual.vari - lens_curr_actual.vari;
    if (d != 0) lens_set_vari_actual_displ(d);
}
VX_VOID send_comp() {
    // The sign is the reverse of the zoom group's: going from 500 to 480 sends +20. The third
    // group does the same.
    const VX_INT32 d = lens_curr_actual.comp - lens_next_actual.comp;
    if (d != 0) lens_set_comp_actual_displ(d);
}
VX_VOID send_vr3g() {
    const VX_INT32 d = lens_curr_actual.vr3g - lens_next_actual.vr3g;
    if (d != 0) lens_set_vr3g_actual_displ(d);
}

// The boundary pause on the way into the digital range.
VX_VOID pause_at_boundary() {
    // Needs the step to land exactly on the optical maximum with the destination beyond it. A zoom
    // that ends at the boundary gets no pause.
    if (lens_next_ideal.opt_zoom == LENS_ZOOM_OPT_MAX && lens_dest_ideal.zoom > LENS_ZOOM_OPT_MAX)
        lens_info.zoom_intv_cnt = zoom_interval_array[fps()];
}

// The autofocus a zoom's end asks for.
VX_VOID af_after_zoom(VX_BOOL any_focus_mode) {
    // At most one action is taken. The focus mode counts only when the caller asks for it, and
    // then comes before af_mode. In af_mode 3 a one-push focus follows only zoom speeds of 9 and
    // up, with the area set before it starts.
    if (any_focus_mode && lens_info.focus_mode == LENS_FOCUS_MODE_AF) {
        lens_af_turn_on();
    } else if (lens_info.af_mode == 2) {
        lens_af_turn_on();
        lens_calc_af_actv_cnt();
    } else if (lens_info.af_mode == 3 && lens_info.zoom_speed > 8) {
        lens_info.af_area = 5;
        lens_cmd_focus_one_push(1);
    }
}

}  // namespace

VX_VOID lens_init_auto_zoom(VX_VOID) { s_az_dir = 0; }
VX_UINT32 lens_az_dir(VX_VOID) { return s_az_dir; }

VX_VOID lens_manual_zoom_ope(VX_UINT32 pattern) {
    lens_zoom_accel(&lens_info);
    // Branches off before the pause is counted, because the direct drive counts zoom_intv_cnt down
    // itself. Below this test, the pause would lose two counts a tick.
    if (pattern & LENS_ST_ZF_DIRECT) {
        lens_zoom_focus_direct_ope(pattern);
        return;
    }
    // A count of 3 holds the zoom for three ticks, and the fourth one moves. The acceleration
    // above keeps running meanwhile.
    if (lens_info.zoom_intv_cnt > 0) {
        --lens_info.zoom_intv_cnt;
        return;
    }
    if (optical_part())
        lens_opt_auto_zoom_ope(pattern);
    else
        lens_dig_zoom_ope(pattern);
}

// The same sequence as the manual zoom without the zoom-and-focus branch.
VX_VOID lens_auto_zoom_ope(VX_UINT32 pattern) {
    lens_zoom_accel(&lens_info);
    if (lens_info.zoom_intv_cnt > 0) {
        --lens_info.zoom_intv_cnt;
        return;
    }
    if (optical_part())
        lens_opt_auto_zoom_ope(pattern);
    else
        lens_dig_zoom_ope(pattern);
}

// Runs once a tick while the zoom lasts. Each moving tick takes one step limited by speed and
// tracking; the tick that finds the current vari on the destination settles the groups and ends
// the zoom.
VX_VOID lens_opt_auto_zoom_ope(VX_UINT32 pattern) {
    const VX_INT32 dest_vari = lens_conv_zoom_to_vari(lens_dest_ideal.opt_zoom);
    lens_dest_ideal.vari = dest_vari;
    const VX_UINT16 near = lens_info.near_lim_pos;
    // Current is what the previous tick ordered, so arrival is seen one tick after the last step.
    // The groups then go from their moving positions to their rest positions, and any difference
    // is sent as a last displacement.
    if (lens_curr_ideal.vari == dest_vari) {
        // Taken from the destination and not converted back from vari, so the zoom ends on the
        // exact value that was ordered.
        lens_next_ideal.opt_zoom = lens_dest_ideal.opt_zoom;
        lens_next_ideal.vari = lens_conv_zoom_to_vari(lens_next_ideal.opt_zoom);
        lens_next_actual.vari = lens_actual_rest(lens_next_ideal.vari);
        send_vari(VX_TRUE);
        lens_next_ideal.vr3g = lens_calc_vr3g_pos(lens_next_ideal.vari);
        lens_next_actual.vr3g = lens_actual_rest(lens_next_ideal.vr3g);
        send_vr3g();
        lens_next_ideal.focus = lens_curr_ideal.focus;
        // Looked up after vari is settled, because the curve depends on the zoom position. The
        // focus position itself does not change during a plain zoom.
        lens_next_ideal.comp = lens_calc_comp_pos(&lens_track, lens_next_ideal.vari, lens_next_ideal.focus, near);
        lens_next_actual.comp = lens_actual_rest(lens_next_ideal.comp);
        send_comp();
        lens_state_clr(LENS_ST_ZOOM);
        if (stMemZoom.ucMemZoomEnable == 1) setMemZoomOn();
        // Tests the tick's snapshot, which is not affected by the bits cleared just above.
        if (pattern & LENS_ST_ZOOM_DIRECT) lens_state_clr(LENS_ST_ZOOM_DIRECT);
        s_az_dir = 0;
        af_after_zoom(VX_FALSE);
        if (pattern & LENS_ST_RECALL) lens_state_clr(LENS_ST_RECALL);
        return;
    }
    const VX_INT32 d = dest_vari - lens_curr_ideal.vari;
    // The zoom position falls toward tele, so a negative distance means zooming in.
    if (d < 0) {
        s_az_dir = 1;
        lens_az_tele_dir(&lens_track, &lens_curr_ideal, &lens_next_ideal, d, vari_displ(), near);
    } else {
        s_az_dir = 2;
        lens_az_wide_dir(&lens_track, &lens_curr_ideal, &lens_next_ideal, d, vari_displ(), near);
    }
    af_info.dir = 1;
    // Converted from the vari really reached, since tracking may have shortened the step. It must
    // come before the boundary test, which reads opt_zoom.
    lens_next_ideal.opt_zoom = lens_conv_vari_to_zoom(lens_next_ideal.vari);
    pause_at_boundary();
    lens_next_actual.vari = lens_actual_moving(lens_next_ideal.vari);
    lens_next_actual.vr3g = lens_actual_moving(lens_next_ideal.vr3g);
    lens_next_actual.comp = lens_actual_moving(lens_next_ideal.comp);
    send_vari(VX_TRUE);
    send_vr3g();
    send_comp();
}

// Drives zoom and focus to their targets together. The zoom step is chosen so that comp can follow
// the present focus, then comp heads for the destination focus within its own limit. The drive
// ends only when both groups have arrived.
VX_VOID lens_zoom_focus_direct_ope(VX_UINT32 pattern) {
    const VX_UINT16 near = lens_info.near_lim_pos;
    lens_dest_ideal.vari = lens_conv_zoom_to_vari(lens_dest_ideal.opt_zoom);
    // This lookup leaves the workspace at the destination vari, so the curves must be looked up
    // again for the next vari before a focus position is read from them.
    lens_dest_ideal.comp = lens_calc_comp_pos(&lens_track, lens_dest_ideal.vari, lens_dest_ideal.focus, near);
    if (lens_info.zoom_intv_cnt > 0) {
        --lens_info.zoom_intv_cnt;
        return;
    }
    if (optical_part()) {
        if (lens_dest_ideal.vari == lens_curr_ideal.vari && lens_dest_ideal.comp == lens_curr_ideal.comp) {
            lens_next_ideal.opt_zoom = lens_dest_ideal.opt_zoom;
            lens_next_ideal.vari = lens_conv_zoom_to_vari(lens_next_ideal.opt_zoom);
            lens_next_actual.vari = lens_actual_rest(lens_next_ideal.vari);
            send_vari(VX_FALSE);
            lens_next_ideal.focus = lens_dest_ideal.focus;
            lens_next_ideal.comp = lens_calc_comp_pos(&lens_track, lens_next_ideal.vari, lens_next_ideal.focus, near);
            lens_next_actual.comp = lens_actual_rest(lens_next_ideal.comp);
            send_comp();
            lens_state_clr(LENS_ST_ZOOM | LENS_ST_ZF_DIRECT);
            if (pattern & LENS_ST_RECALL) lens_state_clr(LENS_ST_RECALL);
            return;
        }
        // Bounded: a focus group standing off its curve holds the zoom group.
        lens_next_ideal.vari =
            lens_zf_direct_vari_step(&lens_track, &lens_curr_ideal, lens_dest_ideal.vari, vari_displ(), near);
        lens_next_ideal.opt_zoom = lens_conv_vari_to_zoom(lens_next_ideal.vari);
        pause_at_boundary();
    } else {
        // The zoom group holds still during the digital part, but the code below goes on moving
        // comp, so the focus can still finish.
        lens_dig_zoom_ope(pattern);
        lens_next_ideal.vari = lens_curr_ideal.vari;
        lens_next_ideal.opt_zoom = lens_conv_vari_to_zoom(lens_next_ideal.vari);
    }
    // The zoom step was checked against the current focus only. Aiming for the destination focus
    // can ask for more, hence the limit: from 10000 with a target of 10300 and a limit of 100,
    // comp goes to 10100.
    VX_INT32 comp = lens_calc_comp_pos(&lens_track, lens_next_ideal.vari, lens_dest_ideal.focus, near);
    const VX_INT32 lo = lens_curr_ideal.comp + lens_range.comp_step_neg;
    const VX_INT32 hi = lens_curr_ideal.comp + lens_range.comp_step_pos;
    comp = comp < lo ? lo : comp > hi ? hi : comp;
    lens_next_ideal.comp = comp;
    // On arrival the ordered focus is taken as it is, since reading it back from the curves could
    // round it. Otherwise it comes from the sums left by the lookup above, which belong to the
    // next vari.
    lens_next_ideal.focus =
        comp == lens_dest_ideal.comp ? lens_dest_ideal.focus : lens_calc_focus_pos(&lens_track, comp);
    lens_next_actual.vari = lens_actual_moving(lens_next_ideal.vari);
    send_vari(VX_FALSE);
    lens_next_actual.comp = lens_actual_moving(lens_next_ideal.comp);
    send_comp();
}

VX_VOID lens_dig_zoom_ope(VX_UINT32 pattern) {
    const VX_UINT16 cur = lens_curr_ideal.dig_zoom;
    const VX_UINT16 dest = lens_dest_ideal.dig_zoom;
    // In mode 0 the digital zoom continues the optical one and ends by clearing the zoom bits. In
    // other modes it has its own state bit.
    const bool combine = lens_info.dzoom_mode == 0;
    if (dest != cur) {
        const VX_UINT16 table = dig_zoom_displ[fps()][speed(lens_info.dzoom_speed)];
        if (dest < cur) {
            // The last step is just what remains, so the target is hit exactly: from 1000 to 990
            // with a table value of 28, the step is 10.
            const VX_UINT16 step = table < cur - dest ? table : static_cast<VX_UINT16>(cur - dest);
            lens_next_ideal.dig_zoom = static_cast<VX_UINT16>(cur - step);
        } else {
            const VX_UINT16 step = table < dest - cur ? table : static_cast<VX_UINT16>(dest - cur);
            // Caps upward moves only. A dzoom_max of 200 gives a ceiling of 12800.
            const VX_UINT32 limit = 64U * lens_info.dzoom_max;
            lens_next_ideal.dig_zoom = static_cast<VX_UINT16>(cur + step <= limit ? cur + step : limit);
        }
        lens_set_ezoom_pos();
    } else {
        if (!combine) {
            lens_state_clr(LENS_ST_DZOOM);
        } else if (pattern & LENS_ST_ZOOM_DIRECT) {
            lens_state_clr(LENS_ST_ZOOM | LENS_ST_ZOOM_DIRECT);
        } else if (!(pattern & LENS_ST_ZF_DIRECT)) {
            // Reached without either direct bit. With the zoom-and-focus bit set, the zoom stays
            // active until comp has arrived too, so the digital part alone cannot end the drive.
            lens_state_clr(LENS_ST_ZOOM);
        } else if (lens_dest_ideal.comp == lens_curr_ideal.comp) {
            lens_next_ideal.focus = lens_dest_ideal.focus;
            lens_state_clr(LENS_ST_ZOOM | LENS_ST_ZF_DIRECT);
        }
        if (stMemZoom.ucMemZoomEnable == 1) setMemZoomOn();
        af_after_zoom(VX_TRUE);
        if (pattern & LENS_ST_RECALL) lens_state_clr(LENS_ST_RECALL);
    }
    // The boundary pause on the way back: digital zoom has reached 0 and the destination lies in
    // the optical range, so the optical drive waits before it starts.
    if (combine && lens_next_ideal.dig_zoom == 0 && lens_dest_ideal.zoom < LENS_ZOOM_OPT_MAX)
        lens_info.zoom_intv_cnt = zoom_interval_array[fps()];
}

// Only stores the position and raises a state bit; the lens records change on a later tick, when
// lens_operation picks the operation. The two parameter bytes come low byte first.
VX_VOID lens_nfy_dig_zoom_state(const LensMsgBlock *blk) {
    modefied_dig_zoom_pos = lens_get_le16(blk->au8Packet + LENS_PKT_PARAM);
    lens_state_set(LENS_ST_DZOOM_MODIFIED);
}

// Takes the notified position over in one go, without the per-tick limit and without ordering it
// from the driver here. Clearing the bit makes it run once per notification.
VX_VOID lens_dig_zoom_modified_ope(VX_VOID) {
    lens_next_ideal.dig_zoom = modefied_dig_zoom_pos;
    lens_state_clr(LENS_ST_DZOOM_MODIFIED);
}
