// The lens task: its records, the messages it sends to the driver task, the
// per-tick routine and the operations a tick runs. Everything here runs on the
// lens task's thread (tests call it from one thread with no task running).
#ifndef LENS_TASK_H
#define LENS_TASK_H

#include "lens_msg.h"
#include "lens_pos.h"
#include "lens_records.h"
#include "lens_rules.h"
#include "lens_track.h"

extern LENS_IDEAL_POS_S lens_curr_ideal;
extern LENS_IDEAL_POS_S lens_next_ideal;
extern LENS_IDEAL_POS_S lens_dest_ideal;
extern LENS_IDEAL_POS_S lens_align_ideal;
extern LENS_ACTUAL_POS_S lens_curr_actual;
extern LENS_ACTUAL_POS_S lens_next_actual;
extern LENS_RANGE_S lens_range;
extern LENS_INFO_S lens_info;
extern LENS_TRACK_S lens_track;

// The lens-state word.
VX_UINT32 lens_state(VX_VOID);
VX_VOID lens_state_set(VX_UINT32 bits);
VX_VOID lens_state_clr(VX_UINT32 bits);

// ---- task and dispatch ----
VX_VOID *task_lens(VX_VOID *arg);
VX_VOID lens_message_proc(const LensMsgBlock *blk);
VX_INT32 lens_cmd_proc(const LensMsgBlock *blk);
VX_INT32 lens_inq_proc(LensMsgBlock *blk);
VX_INT32 lens_inq_block_proc(const LensMsgBlock *blk);
VX_INT32 lens_rep_proc(const LensMsgBlock *blk);
VX_INT32 lens_nfy_proc(const LensMsgBlock *blk);
VX_VOID lens_inform_lens_info(VX_VOID);
// The latest AF statistics handed over by the vsync thread (14 windows each).
typedef struct {
    VX_UINT32 lo[14];
    VX_UINT32 hi[14];
    VX_UINT32 lumi[14];
} LENS_AF_STATS_S;
LENS_AF_STATS_S lens_af_stats(VX_VOID);

// ---- messages to the driver task; each returns the pool's or mailbox's error ----
// 81 01 04 code, then len bytes of body as given (the caller adds any FF).
ER lens_drv_send(VX_UINT8 code, const VX_UINT8 *body, VX_UINT32 len);
ER lens_set_steppr_drive(VX_VOID);
ER lens_set_vari_actual_displ(VX_INT32 steps);
ER lens_set_comp_actual_displ(VX_INT32 steps);
ER lens_set_vr3g_actual_displ(VX_INT32 steps);
ER lens_set_vari_pi_detection(VX_UINT8 flag, VX_UINT8 level);
ER lens_set_comp_pi_detection(VX_UINT8 flag, VX_UINT8 level);
ER lens_set_vr3g_pi_detection(VX_UINT8 flag, VX_UINT8 level);
ER cmdPiLed(VX_UINT8 code);
ER cmdAllPiLedOn(VX_VOID);
ER cmdAllPiLedOff(VX_VOID);
ER lens_set_drv_count(VX_UINT8 group, VX_UINT32 count);
ER lens_set_ezoom_pos(VX_VOID);
ER lens_send_nd_filter(VX_UINT8 m);
// Messages the driver pool could not take since the last initialisation
// started (their steps go later, with the group's next message).
VX_UINT32 lens_lost_messages(VX_VOID);
// Drops displacement steps still waiting for room in the driver pool (an
// initialisation finds the positions afresh).
VX_VOID lens_displ_carry_reset(VX_VOID);

// ---- per-tick routine ----
VX_VOID kova_lens_init(VX_VOID);
VX_VOID lens_routine(const LensMsgBlock *blk);
VX_VOID lens_update_lens_pos(VX_VOID);
VX_VOID lens_operation(VX_VOID);
VX_INT32 lens_ctrl_cycle_change(VX_INT32 mode);
// The routine's own state back to its start (tests).
VX_VOID lens_tick_reset(VX_VOID);
// The pending rate change of the routine.
LENS_CYCLE_S lens_tick_cycle(VX_VOID);

// ---- initialisation ----
VX_VOID lens_init_ope(VX_VOID);
VX_VOID lens_judge_side(const LensMsgBlock *blk);
VX_VOID lens_init_reset(VX_VOID);
// True once a search has given up (a sensor that never changes); the lens
// then stays not ready until the library starts again.
VX_BOOL lens_init_failed(VX_VOID);

// ---- command handlers ----
VX_INT32 lens_cmd_zoom(VX_UINT8 p);
VX_INT32 lens_cmd_zoom_direct(VX_UINT16 z);
VX_INT32 lens_cmd_zoom_focus_direct(VX_UINT16 z, VX_UINT16 f);
VX_INT32 lens_cmd_dig_zoom(VX_UINT8 p);
VX_INT32 lens_cmd_dig_zoom_mode(VX_UINT8 m);
VX_INT32 lens_cmd_dig_zoom_direct(VX_UINT8 s);
VX_INT32 lens_cmd_dig_zoom_max(VX_UINT8 m);
VX_INT32 lens_cmd_focus(VX_UINT8 p);
VX_INT32 lens_cmd_focus_direct(VX_UINT16 f);
VX_INT32 lens_cmd_focus_mode(VX_UINT8 m);
VX_INT32 lens_cmd_focus_one_push(VX_UINT8 m);
VX_INT32 lens_cmd_focus_near_lim_direct(VX_UINT16 f);
VX_INT32 lens_cmd_focus_near_lim_indx(VX_UINT8 d);
VX_INT32 lens_cmd_af_mode(VX_UINT8 m);
VX_INT32 lens_cmd_af_sensitivity(VX_UINT8 s);
VX_INT32 lens_cmd_af_time_direct(VX_UINT8 a, VX_UINT8 i);
VX_INT32 lens_cmd_af_active_time(VX_UINT8 d);
VX_INT32 lens_cmd_af_interval_time(VX_UINT8 d);
VX_INT32 lens_cmd_initialize(VX_UINT8 m);
VX_INT32 lens_cmd_mem(VX_UINT8 m, VX_UINT8 n);
VX_INT32 lens_cmd_back_focus(VX_UINT8 m);
VX_INT32 procBackFocus10Msg(VX_UINT8 m);
VX_INT32 lens_cmd_is_align(VX_UINT8 m);
VX_INT32 lens_cmd_stepper_test(const LensMsgBlock *blk);
VX_INT32 lens_cmd_recall(const LensMsgBlock *blk);
VX_INT32 procStmSpecial(const LensMsgBlock *blk);
VX_INT32 procAFArea(VX_UINT8 a);
VX_INT32 procAfLoggerMsg(const LensMsgBlock *blk);
VX_INT32 procAdjValueMsg(const LensMsgBlock *blk);
VX_INT32 procNdFilter(VX_UINT8 m);
VX_INT32 procTiltMode(VX_UINT8 m);
VX_INT32 procCmdFpsChange_lens(VX_UINT8 r);

// ---- zoom drives ----
VX_VOID lens_manual_zoom_ope(VX_UINT32 pattern);
VX_VOID lens_auto_zoom_ope(VX_UINT32 pattern);
VX_VOID lens_opt_auto_zoom_ope(VX_UINT32 pattern);
VX_VOID lens_zoom_focus_direct_ope(VX_UINT32 pattern);
VX_VOID lens_dig_zoom_ope(VX_UINT32 pattern);
VX_VOID lens_dig_zoom_modified_ope(VX_VOID);
VX_VOID lens_nfy_dig_zoom_state(const LensMsgBlock *blk);
VX_VOID lens_init_auto_zoom(VX_VOID);
// The zoom direction of the running zoom: 0 none, 1 tele, 2 wide.
VX_UINT32 lens_az_dir(VX_VOID);

// ---- operations built elsewhere later: each does nothing yet ----
VX_VOID lens_change_track_ope(VX_VOID);
VX_VOID lens_is_align_ope(VX_UINT32 pattern);
VX_VOID lens_bf_ope(VX_VOID);
VX_VOID lens_bf10_ope(VX_VOID);
VX_VOID lens_comp_stepper_test_ope(VX_VOID);
VX_VOID lens_vari_stepper_test_ope(VX_VOID);
VX_VOID opeSpecialDrive(VX_UINT32 pattern);
VX_VOID lens_focus_near_lim_ope(VX_UINT32 pattern);
VX_VOID lens_af_mode_ope(VX_UINT32 pattern);
VX_VOID lens_mf_mode_ope(VX_UINT32 pattern);
VX_VOID lens_update_eval_lens_pos(VX_VOID);
VX_VOID lens_update_afd_val(VX_VOID);
VX_VOID lens_af_logger_operation(VX_VOID);
VX_VOID lens_af_turn_on(VX_VOID);
VX_VOID lens_calc_af_actv_cnt(VX_VOID);
VX_VOID lens_calc_af_intv_cnt(VX_VOID);
VX_VOID lens_bf_auto_start(VX_VOID);
VX_VOID lens_update_ae_val(const LensMsgBlock *blk);

#endif
