// The lens control's start-up defaults and its tick: take over the positions
// ordered on the previous tick, pick one operation from the lens state, then
// tell the driver task to drive while the lens moves and for two ticks after.
#include <stdio.h>

#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_service.h"

namespace {

// Carried from tick to tick by lens_drive_countdown, so the drive message can go on after the
// state bits that asked for movement are gone.
VX_UINT8 wait_flag = 0;
// The rate change in progress. While its ctrl_cycle_change_ope_flg is not 0, lens_operation gives
// the whole tick to it.
LENS_CYCLE_S s_cycle = {0, 0};

}  // namespace

VX_VOID lens_tick_reset(VX_VOID) {
    wait_flag = 0;
    s_cycle = {0, 0};
}

LENS_CYCLE_S lens_tick_cycle(VX_VOID) { return s_cycle; }

// Blocks in one-tick sleeps until the driver's init flag is up, so nothing below runs before the
// driver is ready. It then rebuilds the lens records from their defaults and leaves LENS_ST_INIT
// set for the first tick to find.
VX_VOID kova_lens_init(VX_VOID) {
    FLGPTN ptn = 0;
    while (pol_flg(g_flgid_init, FLG_INIT_DRV_LENS, TWF_ANDW, &ptn) != E_OK) tslp_tsk(1);
    lens_state_clr(0xFFFFFFFFU);
    lens_state_set(LENS_ST_INIT);
    lens_next_ideal = lens_ideal_default();
    lens_next_actual = {lens_actual_moving(lens_next_ideal.vari), lens_actual_moving(lens_next_ideal.comp),
                        lens_actual_moving(lens_next_ideal.vr3g)};
    // Current, next and destination start equal, so the displacement helpers, which send next
    // against current, have nothing to send until an operation orders a move.
    lens_curr_ideal = lens_next_ideal;
    lens_curr_actual = lens_next_actual;
    lens_dest_ideal = lens_next_ideal;
    lens_range = lens_range_default();
    lens_info = lens_info_default();
    lens_track = {};
    // The clear above also wiped this pointer, and the curve calculations read and write the range
    // through it, so it has to be set again before any tracking call.
    lens_track.range = &lens_range;
    lens_track.offset.offset_wide = lens_bf_mem.offset_wide;
    lens_track.offset.offset_tele = lens_bf_mem.offset_tele;
    stMemZoom.ucMemZoomEnable = 0;
    stMemZoom.usMemZoomPos = 0;
    lens_tick_reset();
    lens_init_reset();
    lens_displ_carry_reset();
    lens_init_eval();
    lens_init_af();
    lens_init_one_push();
    lens_init_auto_zoom();
    stSpInfo.sp_target = 0;
    stSpInfo.sp_phase = 0;
    stSpInfo.sp_state = 0;
    stSpInfo.sp_dir = 0;
    stSpInfo.sp_param1 = 9;
    stSpInfo.sp_param2 = 255;
    stSpInfo.sp_speed = 255;
    stSpInfo.sp_group = 200;
    lens_bf_reset();
    lens_stepper_test_reset();
    lens_state_set(LENS_ST_DZOOM_ON);
    lens_state_clr(LENS_ST_DZOOM_IMPOSSIBLE);
}

// The evaluation hook comes first because current still holds the previous tick's positions at
// that point. After the copies next equals current, so a field that an operation leaves alone
// means no movement.
VX_VOID lens_update_lens_pos(VX_VOID) {
    lens_update_eval_lens_pos();
    lens_curr_ideal = lens_next_ideal;
    lens_curr_actual = lens_next_actual;
}

VX_VOID lens_routine(const LensMsgBlock *) {
    lens_update_lens_pos();
    lens_update_afd_val();
    lens_operation();
    lens_af_logger_operation();
}

VX_VOID lens_operation(VX_VOID) {
    // A pending rate change uses up the tick: no operation is picked, no drive message goes out
    // and wait_flag stands still. The rate stays 0 until the tick at which the new frequency is to
    // be applied.
    if (s_cycle.ctrl_cycle_change_ope_flg != 0) {
        VX_INT32 rate = 0;
        lens_ctrl_cycle_tick(&s_cycle, &rate);
        if (rate != 0) lens_ctrl_freq_change(rate);
        return;
    }
    // One snapshot serves the whole tick. An operation that clears its own state bit on arrival is
    // therefore still seen as running by the drive decision below.
    const VX_UINT32 pattern = lens_tick_pattern(lens_state());
    lens_info.flg_ptn = pattern;
    switch (lens_select_ope(pattern, lens_info.focus_mode)) {
    case LENS_OPE_SUSPEND:
        break;
    case LENS_OPE_DZOOM_MODIFIED:
        lens_dig_zoom_modified_ope();
        break;
    case LENS_OPE_INIT:
        lens_init_ope();
        break;
    case LENS_OPE_ND_TRACK:
        lens_change_track_ope();
        break;
    case LENS_OPE_IS_ALIGN:
        lens_is_align_ope(pattern);
        break;
    case LENS_OPE_BF:
        lens_bf_ope();
        break;
    case LENS_OPE_BF10:
        lens_bf10_ope();
        break;
    case LENS_OPE_COMP_TEST:
        lens_comp_stepper_test_ope();
        break;
    case LENS_OPE_VARI_TEST:
        lens_vari_stepper_test_ope();
        break;
    case LENS_OPE_SPECIAL:
        opeSpecialDrive(pattern);
        break;
    case LENS_OPE_DZOOM:
        lens_dig_zoom_ope(pattern);
        break;
    case LENS_OPE_NEAR_LIM:
        lens_focus_near_lim_ope(pattern);
        break;
    case LENS_OPE_AF:
        lens_af_mode_ope(pattern);
        break;
    case LENS_OPE_MANUAL_ZOOM:
        lens_manual_zoom_ope(pattern);
        break;
    case LENS_OPE_MF:
        lens_mf_mode_ope(pattern);
        break;
    case LENS_OPE_NONE:
        break;
    }
    // Comes after the operation, whose displacement messages are queued by then, and whose next
    // positions the two zoom calculations work on.
    if (lens_drive_countdown(&wait_flag, lens_drive_wanted(pattern, lens_info.focus_mode))) {
        lens_set_steppr_drive();
        lens_calc_next_zoom_pos(&lens_next_ideal, lens_info.dzoom_mode);
        lens_calc_next_zoom_mag(&lens_next_ideal);
    }
}

VX_INT32 lens_ctrl_cycle_change(VX_INT32 mode) {
    if (get_kv_lens_adjust_mode() == 1) return LENS_RES_NOT_EXECUTABLE;
    const VX_INT32 rate =
        lens_ctrl_cycle_rate(mode, VX_FALSE, lens_state(), get_camera_ope_status(), get_lens_ctrl_freq());
    if (rate == 0) {
        printf("[kova]lens_ctrl_cycle_change RET_NOT_EXECUTABLE\n");
        return LENS_RES_NOT_EXECUTABLE;
    }
    // Only records the request. The frequency itself changes later, from lens_operation, so
    // completion here means accepted and not yet done.
    lens_ctrl_cycle_request(&s_cycle, rate);
    printf("[kova]lens_ctrl_cycle_change %d\n", rate);
    return LENS_RES_COMPLETION;
}
