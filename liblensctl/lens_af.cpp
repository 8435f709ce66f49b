// The autofocus state machine and its drive: one step per control tick, a
// hill climb that waits in idle, wobbles to find the uphill direction, tracks
// until the peak is passed, crosses back (transition) and confirms it
// (verify), returns to the reference point and ends; without a peak it parks
// at the best point seen or at a fixed focus. An optional tilt check scans
// around the result afterwards.
#include <string.h>

#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_task.h"

namespace {

// Carries out the search one tick at a time: lens_af_mode_ope decides whether a step is due,
// lens_norm_af_ope counts it and calls the handler of the current sub-state. A handler moves the
// group or calls a lens_af_change_ function, which resets counters and in several cases makes the
// first move itself. Moves read the current positions and write the next ones, in ideal units of
// 1/16 motor step. The shared phase_cnt changes meaning: a score in idle, a caution flag in
// wobbling and tracking, and the number of the crossing in transition and verify.
constexpr VX_UINT16 kWobbleLoFocus = 0x4000;
constexpr VX_UINT16 kWobbleHiFocus = 0x7000;
constexpr VX_UINT16 kFallbackFocus = 0x512D;
constexpr VX_INT32 kAtRestSteps = 6;  // steps standing still before a return or an end counts as done
// Transition and verify share this allowance, because entering verify leaves mode_cnt running.
constexpr VX_INT32 kCrossingSteps = 301;
constexpr int kTiltSamples = 20;
constexpr VX_UINT32 kTiltInit[4] = {100, 200, 300, 400};

VX_INT32 af_start_ope_count = 0;
// Driven steps since tracking was entered; a peak found before the fifth is discarded.
VX_INT32 af_tracking_exe_count = 0;
// 0 from the entry of tracking until verify has found its first peak.
VX_INT32 flg_verify_peak_detect = 0;
// An ideal position whose use depends on the sub-state: in tracking, passing it ends the cautious
// phase; in transition, passing it gives up the crossing.
VX_INT32 ideal_mode_limit = 0;

// The tilt check spreads over many ticks, so its step number, remaining moves and samples live
// here between calls.
VX_INT32 tilt_op = 0;
VX_INT32 tilt_stat[AF_DETECTORS][kTiltSamples];
VX_INT32 tilt_stat_cnt = 0;
VX_INT32 tilt_max_pos[AF_DETECTORS];
VX_INT32 tilt_base_pos = 0;
VX_INT32 tilt_wait = 0;
VX_INT32 move_step = 0;
VX_INT32 move_dir = 0;
VX_UINT32 tilt_comp_pos[AF_DETECTORS] = {100, 200, 300, 400};

bool zoom_group() { return af_info.target == 2; }
VX_INT32 curr_ideal() { return zoom_group() ? lens_curr_ideal.vari : lens_curr_ideal.comp; }
VX_INT32 curr_actual() { return zoom_group() ? lens_curr_actual.vari : lens_curr_actual.comp; }

// The comp limits bound whichever group is under autofocus; the zoom group's vari position is
// checked against them too.
AF_DRIVE_RANGE_S drive_range() {
    return {lens_range.comp_far, lens_range.comp_near, lens_range.comp_step_neg, lens_range.comp_step_pos};
}

// The result depends on the current zoom position and near limit, so it must be worked out afresh
// and not kept across a zoom.
VX_INT32 comp_of_focus(VX_UINT16 focus) {
    return lens_calc_comp_pos(&lens_track, lens_curr_ideal.vari, focus, lens_info.near_lim_pos);
}

// The AF indication has nothing to show on this camera.
VX_VOID lens_hide_af_text() {}

// The low-band detector of the followed window, and its high-band twin.
int lo_of_followed() { return af_info.det_sel == 1 || af_info.det_sel == 3 ? 1 : 0; }

// Past the limit in the drive direction.
bool passed_limit() { return af_info.dir == 0 ? curr_ideal() > ideal_mode_limit : curr_ideal() < ideal_mode_limit; }

// A range end reached by the last step turns the direction back from it;
// *lower tells which end.
bool turn_at_range_end(bool *lower) {
    *lower = af_info.upper_hits == 0 && af_info.lower_hits != 0;
    // The counters were raised by lens_af_drive_displ on an earlier move, so the turn is noticed
    // on the tick after the end was reached.
    if (af_info.upper_hits == 0 && af_info.lower_hits == 0) return false;
    // One counter is cleared per call. If both are set, the upper end is reported and the lower
    // one waits for the next call.
    if (*lower)
        af_info.lower_hits = 0;
    else
        af_info.upper_hits = 0;
    // Direction 0 raises the position and 1 lowers it, so the lower end sends the group up and the
    // upper end sends it down.
    af_info.dir = *lower ? 0 : 1;
    return true;
}

// The peak record lies on the wrong side of the reference for the direction.
bool peak_behind_reference() {
    const VX_INT32 st = lens_focus_status_fid_to_peak(af_info.det_sel);
    return (st == 2 && af_info.dir == 1) || (st == 3 && af_info.dir == 0);
}

// ---- idle ----

VX_INT32 fluct_score_norm() {
    switch (lens_curr_opti_fluct(lo_of_followed())) {
    case 0:
    case 6:
        return 3;
    case 1:
    case 5:
        return 2;
    case 2:
    case 4:
        return 1;
    default:
        return -1;  // the band around the reference: start again
    }
}

// Adds up how far the value has strayed from the reference. Class 0 or 6 scores 3 a tick and fires
// on the sixth tick, at 18; class 2 or 4 scores 1 and needs sixteen.
bool lens_af_det_fluct_norm_sens() {
    const VX_INT32 add = fluct_score_norm();
    af_info.phase_cnt = add < 0 ? 0 : af_info.phase_cnt + add;
    return af_info.phase_cnt > 15;
}

// Less eager than the normal sensitivity: it watches both bands of the window and needs more than
// 30. An outermost class in either band adds 2, so it fires after sixteen such ticks; a class 1 or
// 5 adds 1.
bool lens_af_det_fluct_low_sens() {
    const int lo = lo_of_followed();
    const VX_INT32 c1 = lens_curr_opti_fluct(lo), c2 = lens_curr_opti_fluct(lo + 2);
    if (c1 == 0 || c1 == 6 || c2 == 0 || c2 == 6)
        af_info.phase_cnt += 2;
    else if (c1 != 1 && c1 != 5 && c2 != 1 && c2 != 5)
        af_info.phase_cnt = 0;
    else
        af_info.phase_cnt += 1;
    return af_info.phase_cnt > 30;
}

VX_VOID lens_af_start_ope() {
    // The first tick after the start only counts; the second begins to wobble.
    if (++af_start_ope_count >= 2) lens_af_change_wobbling_mode();
}

VX_VOID lens_af_idle_ope() {
    const bool fired = lens_info.af_sens == 2 ? lens_af_det_fluct_norm_sens() : lens_af_det_fluct_low_sens();
    if (!fired) return;
    lens_state_set(LENS_ST_AF_ACTIVE);
    lens_af_change_wobbling_mode();
}

// ---- wobbling ----

// Decides the uphill direction from the 6-tick slopes; false when it cannot.
bool lens_af_judge_wobbling() {
    // follow stays -1 while no detector qualifies, and the wobble then goes on. grad_of names the
    // low-band detector whose slope gives the direction, which need not be the detector followed.
    int follow = -1;
    int grad_of = 0;
    if (lens_info.flg_ptn & LENS_ST_MICROSCOPE) {
        if (lens_curr_spec_eval_level(5, 2) > 1)
            follow = 2;
        else if (lens_curr_spec_eval_level(5, 0) != 0)
            follow = 0;
    } else if (af_info.lumi_unstable) {
        // Light that changed during the swing spoils its slope. This judgement is skipped and the
        // mark cleared, so the next one, eight ticks later, starts fresh.
        af_info.lumi_unstable = 0;
    } else if (lens_curr_spec_eval_level(5, 3) > 2) {
        follow = 3;
        grad_of = 1;
    } else if (lens_curr_spec_eval_level(5, 1) > 2) {
        follow = 1;
        grad_of = 1;
    } else if (lens_get_lumi_stab(2)) {
        follow = lens_curr_spec_eval_level(5, 2) < 2 ? 0 : 2;
    }
    if (follow < 0) return false;
    // The invalid slope 0x8000 is negative: it counts as not uphill.
    const VX_UINT32 dir = lens_curr_spec_eval_grad(5, grad_of) > 0 ? 0 : 1;
    af_info.det_sel = static_cast<VX_UINT8>(follow);
    // Must compare before dir is overwritten. An uphill direction equal to the current one starts
    // tracking in its cautious phase; otherwise phase_cnt keeps the 1 set on entering wobbling.
    if (dir == af_info.dir) af_info.phase_cnt = 0;
    af_info.dir = dir;
    lens_af_change_tracking_mode();
    return true;
}

VX_VOID lens_af_wobbling_ope() {
    if (!lens_get_lumi_stab(3)) af_info.lumi_unstable = 1;
    const VX_INT32 n = af_info.mode_cnt;
    // Ticks 1 to 7 move one way, tick 8 only reverses, and tick 9 judges the swing and, if
    // undecided, moves the other way until tick 15. Tick 1 is not judged, as no swing lies behind
    // it yet.
    if (n != 0 && n % 8 == 0) {
        lens_af_inv_comp_dir();
        return;
    }
    if (n % 8 == 1 && n != 1 && lens_af_judge_wobbling()) return;
    lens_af_drive_displ(af_info.dir == 1 ? af_info.displ_neg : af_info.displ_pos);
}

// ---- tracking ----

VX_VOID second_pass_or_end() {
    if (!af_info.low_mode) {
        // Also switches the speed lookup away from the tracking table. The flag stays set until
        // idle clears it, so a search gets at most one second pass.
        af_info.low_mode = 1;
        lens_af_change_wobbling_mode();
    } else {
        lens_af_change_inf_mode();
    }
}

VX_VOID lens_af_tracking_ope() {
    const VX_UINT8 l2 = lens_curr_opti_eval_level(2);
    // Chosen afresh on each tick from the level of detector 2: 0 or 1 follows detector 0, 2 or 3
    // follows detector 2, and 4 or more follows detector 3.
    af_info.det_sel = l2 < 2 ? 0 : l2 < 4 ? 2 : 3;
    // The cautious phase: no peak counts until the value has risen or the
    // group has gone past the limit.
    if (af_info.phase_cnt != 1) {
        if (zoom_group() || lens_judge_eval_rising(af_info.det_sel) || passed_limit())
            af_info.phase_cnt = 1;
        else
            lens_reset_peak_eval();
    }
    if (lens_get_peak_status() == 1) {
        // Too early to be believed: the record is dropped and the climb goes on in the same
        // direction.
        if (af_tracking_exe_count < 5) {
            lens_reset_peak_eval();
            lens_af_drive();
            ++af_tracking_exe_count;
        } else {
            // The order matters. The peak becomes the reference, the crossing number restarts so
            // that the transition makes it 1, and the direction is reversed before the transition
            // takes its limit and first move from it.
            lens_update_fid_eval(lens_get_peak_af_eval(af_info.det_sel));
            af_info.phase_cnt = 0;
            lens_af_inv_comp_dir();
            lens_af_change_transition_mode();
        }
        return;
    }
    // Counts entries into tracking since idle, so a search that keeps falling back to wobbling
    // ends at last. A peak found on this tick has already been handled above.
    if (af_info.track_cnt >= 11) {
        lens_af_change_inf_mode();
        return;
    }
    // In this focus mode two turns at the range ends suffice to give up the pass; otherwise it
    // takes five.
    if (lens_info.focus_mode == LENS_FOCUS_MODE_MF && af_info.limit_turns > 1) {
        second_pass_or_end();
        return;
    }
    if (af_info.limit_turns >= 5) {
        second_pass_or_end();
        return;
    }
    bool lower = false;
    if (turn_at_range_end(&lower)) {
        ++af_info.limit_turns;
        lens_af_drive();
    } else {
        lens_af_drive();
        ++af_tracking_exe_count;
    }
}

// ---- transition and verify ----

VX_VOID crossing_decision() {
    // Crossing 1 is followed by another. After crossing 2 the search ends if the direction already
    // agrees with the reference's, or else crosses a third time; from 3 on it returns.
    if (af_info.phase_cnt < 2)
        lens_af_change_transition_mode();
    else if (af_info.phase_cnt == 2 && af_info.dir != lens_get_fid_dir_comp())
        lens_af_change_transition_mode();
    else
        lens_af_change_return_mode();
}

VX_VOID lens_af_transition_ope() {
    // With changed light, a peak on the wrong side or the mirror point passed, the reference can
    // no longer be trusted to lie ahead, so the direction is sought anew.
    if (!lens_get_lumi_stab(af_info.det_sel) || peak_behind_reference() || passed_limit()) {
        lens_af_change_wobbling_mode();
        return;
    }
    if (af_info.mode_cnt >= kCrossingSteps) {
        lens_af_change_inf_mode();
        return;
    }
    bool lower = false;
    if (turn_at_range_end(&lower)) {
        if (lower) lens_af_change_verify_mode();
        crossing_decision();
    } else if (lens_judge_eval_rising(af_info.det_sel)) {
        // A rising value means the group is climbing the peak again, and verify then watches for
        // its top.
        lens_af_change_verify_mode();
    } else {
        lens_af_drive();
    }
}

VX_VOID verify_crossing_decision() {
    // The turn at the range end has already reversed dir, so this compares the new direction.
    // Unlike crossing_decision it stays in verify, and since mode_cnt runs on, the step allowance
    // still ends repeated turns.
    if ((af_info.phase_cnt == 2 && af_info.dir == lens_get_fid_dir_comp()) || af_info.phase_cnt > 2) {
        lens_af_change_return_mode();
    } else {
        ++af_info.phase_cnt;
        lens_af_change_verify_mode();
    }
}

VX_VOID lens_af_verify_ope() {
    const bool bf2 = lens_info.bf_mode == 2 && !zoom_group();
    if (bf2 && lens_curr_opti_fluct_unusual(af_info.det_sel) == 7) {
        // Phase 1 skips the cautious phase, so tracking may accept a peak once its first five
        // steps are done.
        af_info.phase_cnt = 1;
        lens_af_change_tracking_mode();
        return;
    }
    if (!lens_get_lumi_stab(af_info.det_sel)) {
        lens_af_change_wobbling_mode();
        return;
    }
    if (peak_behind_reference()) {
        af_info.phase_cnt = 1;
        lens_af_change_tracking_mode();
        return;
    }
    if (af_info.mode_cnt >= kCrossingSteps) {
        lens_af_change_inf_mode();
        return;
    }
    bool lower = false;
    if (turn_at_range_end(&lower)) {
        verify_crossing_decision();
        return;
    }
    if (lens_get_peak_status() != 1) {
        lens_af_drive();
        return;
    }
    if (bf2 && lens_peak_fluct(af_info.det_sel) == 6) {
        lens_af_change_wobbling_mode();
        return;
    }
    const int k = af_info.det_sel;
    // Whole values: a peak of 32768 or more beats a smaller reference.
    if ((af_info.phase_cnt < 3 && af_peak_above_fid(lens_get_peak_eval_val(k), lens_get_fid_eval_val(k))) ||
        flg_verify_peak_detect == 0)
        lens_update_fid_eval(lens_get_peak_af_eval(k));
    // Until this is set, the first peak in verify replaces the reference whatever its height.
    // Later ones must be higher and come before the third crossing.
    flg_verify_peak_detect = 1;
    // Reversed before the decision, which compares the direction with the reference's. The peak
    // record must survive until then too, because a new transition reads its position.
    lens_af_inv_comp_dir();
    crossing_decision();
}

// ---- peak return and end ----

VX_VOID come_to_rest() {
    lens_af_change_idle_mode();
    lens_hide_af_text();
}

VX_VOID lens_af_peak_return_ope() {
    if (!zoom_group() && !lens_get_lumi_stab(af_info.det_sel)) {
        lens_af_change_wobbling_mode();
        return;
    }
    af_info.speed = 1;  // the step stays the last search step's
    // Converts motor steps to ideal units and rounds to the nearest 64, which is 4 motor steps:
    // position 101 gives 1616 and goes to 1600, 103 gives 1648 and goes to 1664.
    const VX_INT32 goal = (16 * lens_get_fid_actual_pos() + 32) & ~63;
    if (lens_af_drive_direct(goal) != 0) {
        // Restarting the count on each move makes mode_cnt the number of ticks at rest. The
        // seventh still tick ends the return.
        af_info.mode_cnt = 0;
        return;
    }
    if (af_info.mode_cnt <= kAtRestSteps) return;
    if (lens_info.tilt_mode == 1) {
        af_info.mode = AF_MODE_TILT_CHECK;
        return;
    }
    come_to_rest();
    if (af_info.target != 0) af_info.result = AF_RESULT_PEAK;
}

VX_VOID lens_af_inf_ope() {
    VX_INT32 goal = 0;
    bool found = false;
    // Detectors are tried from 3 down to 0, for the current direction only, and the first one
    // holding a record wins. Its motor position is multiplied by 16 for the ideal goal.
    for (int k = 3; k >= 0 && !found; --k) {
        if (lens_get_temp_status(k, af_info.dir) == 1) {
            goal = 16 * lens_get_temp_comp_pos(k, af_info.dir);
            found = true;
        }
    }
    if (!found) goal = comp_of_focus(kFallbackFocus);
    if (lens_af_drive_direct(goal) != 0) {
        af_info.mode_cnt = 0;
        return;
    }
    if (af_info.mode_cnt <= kAtRestSteps) return;
    // The resting point becomes the reference that idle measures later fluctuation against.
    lens_update_fid_eval(lens_curr_opti_eval());
    come_to_rest();
}

// ---- tilt check ----

// One move of 4 motor steps, outside the search range's limits.
VX_VOID tilt_move() {
    lens_next_ideal.comp = lens_curr_ideal.comp + (move_dir == 0 ? 64 : -64);
    lens_next_actual.comp = lens_actual_moving(lens_next_ideal.comp);
    lens_set_comp_actual_displ(lens_curr_actual.comp - lens_next_actual.comp);
}

// One move a tick while steps are left; true once they are done.
bool tilt_moved() {
    // Ten steps take ten calls, and true comes on the eleventh. With no steps to make it is true
    // at once.
    if (move_step <= 0) return true;
    tilt_move();
    --move_step;
    return false;
}

VX_VOID lens_af_tilt_check_ope() {
    if (tilt_wait > 0) {
        --tilt_wait;
        return;
    }
    const AF_EVAL_S *r = lens_curr_opti_eval();
    switch (tilt_op) {
    case 0:
        // Everything is measured from here. The group first goes 10 moves, or 40 motor steps,
        // below this point.
        tilt_base_pos = lens_curr_actual.comp;
        move_step = 10;
        move_dir = 1;
        tilt_op = 1;
        break;
    case 1:
        if (!tilt_moved()) break;
        tilt_stat_cnt = 0;
        move_step = kTiltSamples;
        move_dir = 0;
        tilt_wait = 10;
        tilt_op = 2;
        break;
    case 2:
        if (tilt_stat_cnt < kTiltSamples) {
            // The sample is taken before the move, so sample i belongs to i moves from the bottom,
            // and sample 10 to the base position. The wait after each move lets ten ticks pass
            // before the next sample.
            for (int k = 0; k < AF_DETECTORS; ++k) tilt_stat[k][tilt_stat_cnt] = r->eval[k];
            ++tilt_stat_cnt;
        }
        tilt_moved();
        tilt_wait = 10;
        if (move_step <= 0) tilt_op = 3;
        break;
    case 3:
        for (int k = 0; k < AF_DETECTORS; ++k) {
            // The comparison is strict, so among equal values the lowest position wins.
            int best = 0;
            for (int i = 1; i < kTiltSamples; ++i)
                if (tilt_stat[k][i] > tilt_stat[k][best]) best = i;
            tilt_max_pos[k] = best;
        }
        move_step = kTiltSamples;
        move_dir = 1;
        tilt_op = 4;
        break;
    case 4:
        if (!tilt_moved()) break;
        // The scan has been run back to its bottom, so the sample number of detector 0 is also the
        // number of moves up to its best point.
        move_step = tilt_max_pos[0];
        move_dir = 0;
        tilt_op = 5;
        break;
    case 5:
        if (tilt_moved()) tilt_op = 6;
        break;
    default:
        // Sample 13 lies 3 moves above the base, which gives tilt_base_pos + 12 motor steps.
        for (int k = 0; k < AF_DETECTORS; ++k)
            tilt_comp_pos[k] = static_cast<VX_UINT32>((tilt_max_pos[k] - 10) * 4 + tilt_base_pos);
        tilt_op = 0;
        come_to_rest();
        break;
    }
}

// Keeps the low 16 bits. At 30 ticks a second the longest time that fits is 2184, or 65520 ticks.
VX_UINT16 count16(VX_UINT32 v) { return static_cast<VX_UINT16>(v); }

}  // namespace

// ---- speed and drive ----

VX_VOID lens_af_calc_speed(VX_VOID) { lens_af_calc_speed_norm(); }

VX_VOID lens_af_calc_speed_norm(VX_VOID) {
    AF_SPEED_IN_S in;
    in.target = af_info.target;
    in.mode = af_info.mode;
    in.mode_cnt = af_info.mode_cnt;
    in.zoom_class = af_info.zoom_class;
    in.speed = af_info.speed;
    in.low_mode = af_info.low_mode;
    in.bf_mode = lens_info.bf_mode;
    in.level2 = lens_curr_spec_eval_level(0, 2);
    // Kept as signed 16-bit values, so that an invalid slope still equals AF_GRAD_INVALID in
    // af_slope_ratio.
    in.grad_lo = static_cast<VX_INT16>(lens_curr_spec_eval_grad(5, 0));
    in.grad_hi = static_cast<VX_INT16>(lens_curr_spec_eval_grad(5, 2));
    af_info.speed = af_calc_speed_norm(&in, &af_info.target_ratio);
}

VX_VOID lens_af_calc_displ(VX_UINT8 s) {
    // Both values index tables of 32 entries: a zoom class out of range is read as 0, a speed as
    // 31.
    af_info.displ_pos = af_calc_displ(af_info.mode, af_info.zoom_class < AF_ZOOM_CLASSES ? af_info.zoom_class : 0,
                                      s < AF_SPEEDS ? s : AF_SPEEDS - 1);
    af_info.displ_neg = -af_info.displ_pos;
}

// The mode must already be wobbling, because af_calc_displ picks its formula by the mode.
VX_VOID lens_af_wobbling_amplitude(VX_VOID) {
    lens_af_calc_displ(af_wobbling_speed(lens_curr_spec_eval_level(0, 2), lens_curr_spec_eval_level(0, 3)));
}

VX_VOID lens_af_drive(VX_VOID) {
    // Speed, then displacement, then move: each uses the result of the one before. The
    // displacement stays in af_info, where the return and the parking move take their step size
    // from it.
    lens_af_calc_speed();
    lens_af_calc_displ(af_info.speed);
    lens_af_drive_displ(af_info.dir == 0 ? af_info.displ_pos : af_info.displ_neg);
}

VX_INT32 lens_af_drive_displ(VX_INT32 d) {
    const AF_DRIVE_RANGE_S range = drive_range();
    VX_INT32 hit = AF_HIT_NONE;
    const VX_INT32 cur = curr_ideal();
    d = af_limit_displ(cur, d, &range, &hit);
    // Counted even when the group already stands on the end and nothing moves, or the turn would
    // never be noticed.
    if (hit == AF_HIT_UPPER) ++af_info.upper_hits;
    if (hit == AF_HIT_LOWER) ++af_info.lower_hits;
    // The next positions are left untouched, and the 0 tells the caller that the group is at rest.
    if (d == 0) return 0;
    const VX_INT32 next = cur + d;
    if (zoom_group()) {
        lens_next_ideal.vari = next;
        lens_next_actual.vari = lens_actual_moving(next);
        lens_set_vari_actual_displ(lens_next_actual.vari - lens_curr_actual.vari);
    } else {
        lens_next_ideal.comp = next;
        lens_next_ideal.focus = lens_calc_focus_pos(&lens_track, next);
        lens_next_actual.comp = lens_actual_moving(next);
        // The displacement here is current minus next, the reverse of the zoom group's.
        lens_set_comp_actual_displ(lens_curr_actual.comp - lens_next_actual.comp);
    }
    return d;
}

VX_INT32 lens_af_drive_direct(VX_INT32 goal) {
    const AF_DRIVE_RANGE_S range = drive_range();
    // The step is bounded by the last computed displ_pos, so a distant goal takes several ticks. A
    // 0 back means the goal or a range end has been reached.
    return lens_af_drive_displ(af_direct_displ(curr_ideal(), goal, af_info.displ_pos, &range));
}

VX_VOID lens_af_inv_comp_dir(VX_VOID) { af_info.dir = af_info.dir != 0 ? 0 : 1; }

// ---- state machine ----

VX_VOID lens_init_af(VX_VOID) {
    af_info.target = 0;
    af_info.result = AF_RESULT_RUNNING;
    lens_af_change_idle_mode();
    af_info.upper_hits = af_info.lower_hits = 0;
    af_info.displ_pos = af_info.displ_neg = 0;
    af_info.det_sel = 3;
    af_info.zoom_class = 0;
    // Both outlive a tick, so a check broken off half-way would otherwise resume at its old step.
    tilt_op = 0;
    tilt_wait = 0;
    memcpy(tilt_comp_pos, kTiltInit, sizeof tilt_comp_pos);
}

VX_VOID lens_af_turn_on(VX_VOID) {
    // Idle comes first because it clears the tracking count and the second-pass flag, which the
    // start mode leaves alone. It also clears the active state, so that is set after it.
    lens_af_change_idle_mode();
    lens_state_set(LENS_ST_AF_ACTIVE);
    lens_af_change_start_mode();
    lens_init_fid_eval();
}

VX_VOID lens_af_mode_ope(VX_UINT32 pattern) {
    if (pattern & LENS_ST_ZOOM) {
        // Zooming takes the whole tick, and the search stands still with its counters unchanged.
        lens_auto_zoom_ope(pattern);
        return;
    }
    switch (lens_info.af_mode) {
    case 0:
        lens_norm_af_ope();
        break;
    case 1:
        lens_intv_af_ope();
        break;
    case 2:
        lens_zoom_trig_af_ope();
        break;
    default:
        break;
    }
}

// A search that has started runs to its end even when the active count has
// run out: ten ticks at 30 a second are too few to judge a direction.
static bool search_running() { return af_info.mode != AF_MODE_IDLE && af_info.mode != AF_MODE_START; }

VX_VOID lens_intv_af_ope(VX_VOID) {
    // One of three phases runs per tick: the active count, the rest of an unfinished search, or
    // the pause. The pause is loaded only once no search is running, either here or when the
    // search ends below.
    if (lens_info.af_actv_cnt != 0) {
        lens_norm_af_ope();
        if (--lens_info.af_actv_cnt == 0 && !search_running()) lens_calc_af_intv_cnt();
    } else if (search_running()) {
        lens_norm_af_ope();
        if (!search_running()) lens_calc_af_intv_cnt();
    } else if (lens_info.af_intv_cnt != 0) {
        if (--lens_info.af_intv_cnt == 0) {
            // The pause is over: a new search starts and gets a new active count, which closes the
            // cycle.
            lens_af_turn_on();
            lens_calc_af_actv_cnt();
        }
    }
}

VX_VOID lens_zoom_trig_af_ope(VX_VOID) {
    if (lens_info.af_actv_cnt != 0) {
        lens_norm_af_ope();
        // Nothing reloads the count here, so after it and any running search have ended, autofocus
        // stays still until the count is set again.
        --lens_info.af_actv_cnt;
    } else if (search_running()) {
        lens_norm_af_ope();
    }
}

VX_INT32 lens_norm_af_ope(VX_VOID) {
    // Counted before the handler runs, so handlers see 1 on the first tick of a sub-state. A count
    // of 0 is seen by moves made inside the lens_af_change_ functions, which is how the speed
    // calculation knows to use a starting speed.
    ++af_info.mode_cnt;
    switch (af_info.mode) {
    case AF_MODE_START:
        lens_af_start_ope();
        break;
    case AF_MODE_WOBBLING:
        lens_af_wobbling_ope();
        break;
    case AF_MODE_TRACKING:
        lens_af_tracking_ope();
        break;
    case AF_MODE_TRANSITION:
        lens_af_transition_ope();
        break;
    case AF_MODE_VERIFY:
        lens_af_verify_ope();
        break;
    case AF_MODE_RETURN:
        lens_af_peak_return_ope();
        break;
    case AF_MODE_INF:
        lens_af_inf_ope();
        break;
    case AF_MODE_SUSPEND:
        break;
    case AF_MODE_TILT_CHECK:
        lens_af_tilt_check_ope();
        break;
    default:  // idle, and any value outside the sub-states
        lens_af_idle_ope();
        break;
    }
    const VX_INT32 suspend = lens_af_judge_suspend();
    if (suspend) af_info.mode = AF_MODE_SUSPEND;
    return suspend;
}

VX_INT32 lens_af_judge_suspend(VX_VOID) { return 0; }

VX_VOID lens_calc_af_actv_cnt(VX_VOID) {
    const VX_UINT32 t = lens_info.af_actv_time;
    switch (lens_info.fps_indx) {
    case 0:
        // Index 0 has a fixed count whatever the active time; the others scale it, so a time of 2
        // at index 1 gives 50 ticks.
        lens_info.af_actv_cnt = 10;
        break;
    case 1:
        lens_info.af_actv_cnt = count16(25 * t);
        break;
    case 2:
        lens_info.af_actv_cnt = count16(15 * t);
        break;
    default:
        lens_info.af_actv_cnt = count16(30 * t);
        break;
    }
}

VX_VOID lens_calc_af_intv_cnt(VX_VOID) {
    static const VX_UINT32 kPerSecond[3] = {30, 25, 15};
    const VX_UINT32 rate = lens_info.fps_indx < 3 ? kPerSecond[lens_info.fps_indx] : 30;
    lens_info.af_intv_cnt = count16(rate * lens_info.af_intv_time);
}

VX_VOID lens_af_change_start_mode(VX_VOID) {
    af_info.mode = AF_MODE_START;
    af_info.mode_cnt = 0;
    af_info.phase_cnt = 0;
    af_info.upper_hits = af_info.lower_hits = 0;
    af_start_ope_count = 0;
}

VX_VOID lens_af_change_idle_mode(VX_VOID) {
    af_info.mode = AF_MODE_IDLE;
    af_info.mode_cnt = 0;
    af_info.phase_cnt = 0;
    af_info.upper_hits = af_info.lower_hits = 0;
    af_info.track_cnt = 0;
    af_info.low_mode = 0;
    // The result is left alone, so a caller's outcome set before or after coming to rest survives.
    lens_state_clr(LENS_ST_AF_ACTIVE);
}

VX_VOID lens_af_change_wobbling_mode(VX_VOID) {
    af_info.mode = AF_MODE_WOBBLING;
    af_info.mode_cnt = 0;
    af_info.phase_cnt = 1;
    af_info.lumi_unstable = 0;
    af_info.upper_hits = af_info.lower_hits = 0;
    ideal_mode_limit = lens_curr_ideal.comp;
    lens_reset_peak_eval();
    // After the mode is set, as the amplitude depends on it, and before the range checks below,
    // which use the new displacements.
    lens_af_wobbling_amplitude();
    if (zoom_group()) {
        const VX_INT32 vari = lens_curr_ideal.vari;
        // The swing needs room for two steps. At 1000 with a step of 64 and the far end at 900,
        // 872 would lie outside, so the group goes toward the end and wobbles up from there.
        if (vari + 2 * af_info.displ_neg < lens_range.comp_far) {
            af_info.dir = 0;
            lens_af_drive_direct(lens_range.comp_far);
        } else if (vari + 2 * af_info.displ_pos <= lens_range.comp_near) {
            // With room above, the group first jumps two steps up and then swings down.
            af_info.dir = 1;
            lens_af_drive_displ(2 * af_info.displ_pos);
        } else {
            af_info.dir = 1;
            lens_af_drive_direct(lens_range.comp_near);
        }
        return;
    }
    const VX_INT32 comp = lens_curr_ideal.comp;
    const VX_INT32 lo = comp_of_focus(kWobbleLoFocus);
    const VX_INT32 hi = comp_of_focus(kWobbleHiFocus);
    if (comp < lo) {
        // Far from a near subject: climb toward near at once, cautiously.
        ideal_mode_limit += 128;
        // Set before entering tracking, which keeps phase_cnt as it finds it. The cautious phase
        // then lasts until the value rises or the group is 128 units, or 8 motor steps, past its
        // present position.
        af_info.phase_cnt = 0;
        af_info.dir = 0;
        lens_af_change_tracking_mode();
    } else if (comp > hi) {
        ideal_mode_limit -= 128;
        af_info.phase_cnt = 0;
        af_info.dir = 1;
        lens_af_change_tracking_mode();
    } else if (comp + 2 * af_info.displ_neg < lens_range.comp_far) {
        af_info.dir = 0;
        lens_af_drive_direct(lens_range.comp_far);
    } else if (comp + 2 * af_info.displ_pos > lens_range.comp_near) {
        af_info.dir = 1;
        lens_af_drive_direct(lens_range.comp_near);
    }
}

VX_VOID lens_af_change_tracking_mode(VX_VOID) {
    af_info.mode = AF_MODE_TRACKING;
    af_info.mode_cnt = 0;
    af_info.upper_hits = af_info.lower_hits = 0;
    af_info.limit_turns = 0;
    ++af_info.track_cnt;
    af_tracking_exe_count = 0;
    lens_update_mode_prev_eval(lens_curr_opti_eval());
    flg_verify_peak_detect = 0;
    lens_reset_peak_eval();
    // mode_cnt is 0 here, so this first move uses the initial tracking speed.
    lens_af_drive();
}

VX_VOID lens_af_change_transition_mode(VX_VOID) {
    af_info.mode = AF_MODE_TRANSITION;
    af_info.mode_cnt = 0;
    ++af_info.phase_cnt;
    lens_update_mode_prev_eval(lens_curr_opti_eval());
    // The mirror image of the current position about the peak, 48 steps on.
    const VX_INT32 a = curr_actual();
    const VX_INT32 p = lens_get_peak_actual_pos(af_info.det_sel);
    // Uses the direction already reversed and the peak not yet reset. With the group at 90, the
    // peak at 100 and direction 0, the limit is 1600 + 160 + 768 = 2528, or motor position 158.
    ideal_mode_limit = 16 * p + 16 * (p - a) + (af_info.dir == 0 ? 768 : -768);
    lens_reset_peak_eval();
    lens_af_drive();
}

VX_VOID lens_af_change_verify_mode(VX_VOID) {
    // mode_cnt is deliberately not reset: the crossing allowance keeps counting, and the speed
    // changes gradually instead of jumping to its starting value.
    af_info.mode = AF_MODE_VERIFY;
    lens_reset_peak_eval();
    lens_af_drive();
}

VX_VOID lens_af_change_return_mode(VX_VOID) {
    af_info.mode = AF_MODE_RETURN;
    // No move is made here; the first comes on the next tick and uses the displacement of the last
    // search step.
    af_info.mode_cnt = 0;
    af_info.phase_cnt = 0;
}

VX_VOID lens_af_change_inf_mode(VX_VOID) {
    // With a target set, the search reports failure and rests where it is instead of moving to a
    // parking point.
    if (af_info.target != 0) {
        af_info.result = AF_RESULT_NO_PEAK;
        come_to_rest();
        return;
    }
    // A search without a peak also drops earlier tilt results in favour of the initial values.
    if (lens_info.tilt_mode == 1) memcpy(tilt_comp_pos, kTiltInit, sizeof tilt_comp_pos);
    af_info.mode = AF_MODE_INF;
    af_info.mode_cnt = 0;
}

// An index outside the detectors reads entry 0.
VX_UINT32 lens_get_tilt_comp_pos(int k) { return tilt_comp_pos[k >= 0 && k < AF_DETECTORS ? k : 0]; }
