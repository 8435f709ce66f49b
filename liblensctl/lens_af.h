// The autofocus of the lens task: the per-tick focus evaluation with its
// history, the peak and reference records, the drive of the group under
// autofocus and the hill-climbing state machine, the manual focus drives with
// the one-push cycle, and the AF logger. Everything here runs on the lens
// task's thread; the statistics arrive from the vsync thread as a snapshot
// (lens_af_stats).
#ifndef LENS_AF_H
#define LENS_AF_H

#include "af_eval.h"
#include "af_peak.h"
#include "af_speed.h"
#include "vx_type.h"

// Sub-states of the autofocus.
#define AF_MODE_START      0
#define AF_MODE_IDLE       1
#define AF_MODE_RETURN     6
#define AF_MODE_INF        7
#define AF_MODE_SUSPEND    8
#define AF_MODE_TILT_CHECK 9

// Outcome of a back-focus search.
#define AF_RESULT_RUNNING 240
#define AF_RESULT_PEAK    241
#define AF_RESULT_NO_PEAK 65

// The autofocus record, shared with the back-focus adjustment.
typedef struct {
    VX_UINT32 target;  // 0 focus group (autofocus), 1 focus group (back focus), 2 zoom group (back focus)
    VX_UINT32 result;
    VX_UINT32 mode;
    VX_UINT32 dir;  // 0 toward larger ideal positions, 1 toward smaller
    VX_INT32 displ_pos;
    VX_INT32 displ_neg;
    VX_UINT32 zoom_class;
    VX_INT32 mode_cnt;
    VX_INT32 phase_cnt;
    VX_INT32 track_cnt;
    VX_UINT8 det_sel;
    VX_UINT8 speed;
    VX_UINT8 upper_hits;
    VX_UINT8 lower_hits;
    VX_UINT8 limit_turns;
    VX_UINT8 lumi_unstable;
    VX_UINT8 target_ratio;
    VX_UINT8 low_mode;
} AF_INFO_S;

extern AF_INFO_S af_info;

// An averaged or remembered evaluation point.
typedef struct {
    VX_INT32 vari_actual;
    VX_INT32 pos;
    VX_INT32 reserved;
    VX_INT32 eval[AF_DETECTORS];
    VX_INT32 offset[AF_DETECTORS];
    VX_INT32 ae_ent;
    VX_INT32 ae_pri;
    VX_INT32 aux;
} AF_EVAL_S;

// ---- focus evaluation ----
VX_VOID lens_init_eval(VX_VOID);
VX_VOID lens_calc_vari_coeff(VX_INT32 vari);
const AF_EVAL_S *lens_curr_opti_eval(VX_VOID);
const AF_EVAL_S *lens_curr_spec_eval(VX_UINT32 e);
const AF_EVAL_S *lens_prev_spec_eval(VX_UINT32 n, VX_UINT32 e);
const AF_EVAL_S *lens_prev_opti_eval(VX_UINT32 n);
VX_UINT8 lens_curr_opti_eval_level(int k);
VX_UINT8 lens_curr_spec_eval_level(VX_UINT32 e, int k);
VX_UINT8 lens_prev_spec_eval_level(VX_UINT32 n, VX_UINT32 e, int k);
VX_INT32 lens_curr_spec_eval_grad(VX_UINT32 e, int k);
VX_INT32 lens_curr_opti_eval_grad(int k);
VX_INT32 lens_get_lumi_stab(int k);
VX_UINT32 lens_get_iris_value(VX_VOID);
VX_UINT32 lens_get_opti_sma_elem(VX_VOID);
VX_UINT32 lens_get_prev_sma_pos(VX_UINT32 n);
// Variances (six times) of the two brightness values over the last 6 ticks.
VX_INT32 lens_get_ae_ent_var(VX_VOID);
VX_INT32 lens_get_ae_pri_var(VX_VOID);

// ---- peak and reference tracking ----
VX_VOID lens_calc_focus_depth(VX_VOID);
VX_VOID lens_calc_peak_eval(VX_VOID);
VX_VOID lens_reset_peak_eval(VX_VOID);
const AF_EVAL_S *lens_get_peak_af_eval(int k);
// Whole values: a focus value of 32768 or more is an ordinary one.
VX_INT32 lens_get_peak_eval_val(int k);
VX_INT16 lens_get_peak_actual_pos(int k);
VX_INT32 lens_get_peak_status(VX_VOID);
VX_INT32 lens_get_temp_status(int k, VX_UINT32 dir);
VX_INT32 lens_get_temp_comp_pos(int k, VX_UINT32 dir);
VX_VOID lens_init_fid_eval(VX_VOID);
VX_VOID lens_update_fid_eval(const AF_EVAL_S *record);
VX_INT32 lens_get_fid_eval_val(int k);
VX_INT32 lens_get_fid_actual_pos(VX_VOID);
VX_UINT32 lens_get_fid_dir_comp(VX_VOID);
const AF_EVAL_S *lens_get_fid_eval(VX_VOID);
VX_INT32 lens_curr_opti_fluct(int k);
VX_INT32 lens_curr_opti_fluct_unusual(int k);
VX_INT32 lens_peak_fluct(int k);
VX_INT32 lens_peak_fluct_unusual(int k);
VX_INT32 lens_focus_status_fid_to_peak(int k);
VX_INT32 lens_focus_status_fid_to_curr(int k);
VX_INT32 lens_judge_eval_rising(int k);
VX_VOID lens_update_mode_prev_eval(const AF_EVAL_S *record);

// ---- speed and drive ----
VX_VOID lens_af_drive(VX_VOID);
VX_VOID lens_af_calc_speed(VX_VOID);
VX_VOID lens_af_calc_speed_norm(VX_VOID);
VX_VOID lens_af_calc_displ(VX_UINT8 s);
VX_VOID lens_af_wobbling_amplitude(VX_VOID);
VX_INT32 lens_af_drive_displ(VX_INT32 d);
VX_INT32 lens_af_drive_direct(VX_INT32 goal);
VX_VOID lens_af_inv_comp_dir(VX_VOID);

// ---- state machine (lens_af_turn_on, lens_af_mode_ope, lens_calc_af_actv_cnt
// and lens_calc_af_intv_cnt are declared with the lens task) ----
VX_VOID lens_init_af(VX_VOID);
VX_INT32 lens_norm_af_ope(VX_VOID);
VX_VOID lens_intv_af_ope(VX_VOID);
VX_VOID lens_zoom_trig_af_ope(VX_VOID);
VX_VOID lens_af_change_start_mode(VX_VOID);
VX_VOID lens_af_change_idle_mode(VX_VOID);
VX_VOID lens_af_change_wobbling_mode(VX_VOID);
VX_VOID lens_af_change_tracking_mode(VX_VOID);
VX_VOID lens_af_change_transition_mode(VX_VOID);
VX_VOID lens_af_change_verify_mode(VX_VOID);
VX_VOID lens_af_change_return_mode(VX_VOID);
VX_VOID lens_af_change_inf_mode(VX_VOID);
VX_INT32 lens_af_judge_suspend(VX_VOID);
// The best actual focus position per detector of the last tilt check.
VX_UINT32 lens_get_tilt_comp_pos(int k);

// ---- manual focus, near limit, one-push ----
VX_VOID lens_norm_mf_ope(VX_UINT32 pattern);
VX_VOID lens_focus_acceleration(VX_VOID);
VX_VOID lens_focus_mf_speed(VX_VOID);
VX_VOID lens_calc_focus_near_lim_pos(VX_VOID);
VX_VOID lens_one_push_af_start(VX_VOID);
VX_VOID lens_one_push_af_ope(VX_VOID);
// The one-push cycle's own state back to its start (lens defaults).
VX_VOID lens_init_one_push(VX_VOID);

#endif
