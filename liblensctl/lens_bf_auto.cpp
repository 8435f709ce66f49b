// The automatic back-focus adjustment: step 1, a focus search at the middle
// zoom, step 2 (which shifts the comp coordinate by what the search found),
// step 3, a search at tele, step 4 (the tele offset), a search at wide and
// step 5 (the wide offset and the origins). One stage a tick. And the
// automatic focus of the IS alignment, which runs the same autofocus.
//
// However the adjustment ends (done, a search without a peak, a search that
// takes too long, the mode turned off) the running bit and the held comp
// range are released; unless it succeeded, the shifted comp coordinate goes
// back to where the origins in force put it. A step stopped half-way (by
// hand or in the automatic run) leaves records that no longer match the
// lens: the lens initialises again.
#include <stdio.h>

#include <atomic>

#include "lens_af.h"
#include "lens_service.h"

namespace {

// Read by tests while the lens task runs.
std::atomic<VX_UINT32> bf_auto_mode{0};
VX_UINT32 bf_auto_cnt = 0;
bool s_running = false;
VX_UINT8 onecyc = 0;

// Ticks for the picture to settle before a search decides anything.
constexpr VX_UINT32 kSettleTicks = 8;
// A search that has not found its peak or given up in this many ticks (40 s
// at 30 ticks a second: several sweeps of its range) is taken as failed.
constexpr VX_UINT32 kSearchMaxTicks = 1200;

struct Stage {
    VX_UINT32 (*run)(VX_VOID);
    VX_UINT32 on_done;  // next stage; 0 ends with success
    bool can_fail;
};

VX_UINT32 focus_search(VX_INT32 far, VX_INT32 near) {
    if (bf_auto_cnt == 0) {
        lens_range.comp_range_hold = 1;
        lens_range.comp_far = far;
        lens_range.comp_near = near;
        af_info.target = 1;
        af_info.result = AF_RESULT_RUNNING;
        lens_af_turn_on();
    } else if (bf_auto_cnt >= kSettleTicks) {
        if (af_info.result != AF_RESULT_RUNNING) {
            bf_auto_cnt = 0;
            return af_info.result;
        }
        if (bf_auto_cnt >= kSearchMaxTicks) {
            printf("[kova] back_focus --- focus search %d..%d found no peak in %u ticks\n", far, near, kSearchMaxTicks);
            bf_auto_cnt = 0;
            return AF_RESULT_NO_PEAK;
        }
        lens_norm_af_ope();
    }
    ++bf_auto_cnt;
    return AF_RESULT_RUNNING;
}

VX_UINT32 lens_bf_auto_turn_comp() { return focus_search(21824, 28224); }
VX_UINT32 lens_bf_auto_tele_comp() { return focus_search(6592, 10432); }
VX_UINT32 lens_bf_auto_wide_comp() { return focus_search(1024, 4864); }

const Stage *stage_of(VX_UINT32 mode) {
    static const Stage kStages[9] = {
        {lens_bf_step1, 1, false}, {lens_bf_auto_turn_comp, 2, true}, {lens_bf_step2, 4, false},
        {nullptr, 0, false},       {lens_bf_step3, 5, false},         {lens_bf_auto_tele_comp, 6, true},
        {lens_bf_step4, 7, false}, {lens_bf_auto_wide_comp, 8, true}, {lens_bf_step5, 0, true},
    };
    return mode < 9 && kStages[mode].run ? &kStages[mode] : nullptr;
}

VX_VOID finish(VX_UINT32 result) {
    clr_flg(g_flgid_adjust, ~LENS_ADJ_BF_RUN);
    set_flg(g_flgid_adjust, result == AF_RESULT_PEAK ? LENS_ADJ_BF_OK : LENS_ADJ_BF_NG);
    lens_range.comp_range_hold = 0;
    if (result != AF_RESULT_PEAK) {
        // A search may stand anywhere in its sub-states: the autofocus stops.
        if (af_info.target != 0 && af_info.result == AF_RESULT_RUNNING) lens_af_change_idle_mode();
        lens_bf_shift_restore();
    }
    bf_auto_mode = 0;
    bf_auto_cnt = 0;
    af_info.target = 0;
    s_running = false;
}

}  // namespace

VX_VOID lens_bf_auto_start(VX_VOID) {
    clr_flg(g_flgid_adjust, ~(LENS_ADJ_BF_OK | LENS_ADJ_BF_NG));
    set_flg(g_flgid_adjust, LENS_ADJ_BF_RUN);
    bf_auto_mode = 0;
    bf_auto_cnt = 0;
    af_info.result = AF_RESULT_RUNNING;
    af_info.target = 0;
    s_running = true;
}

VX_VOID lens_bf_auto_ope(VX_VOID) {
    const Stage *st = stage_of(bf_auto_mode);
    if (!st) return;
    const VX_UINT32 r = st->run();
    if (r == AF_RESULT_RUNNING) return;
    if (r == AF_RESULT_PEAK) {
        if (st->on_done == 0)
            lens_bf_auto_end(r);
        else
            bf_auto_mode = st->on_done;
    } else if (st->can_fail) {
        lens_bf_auto_end(AF_RESULT_NO_PEAK);
    }
}

VX_VOID lens_bf_auto_end(VX_UINT32 result) {
    finish(result);
    lens_info.bf_mode = 2;
}

VX_VOID lens_bf_mode_off(VX_VOID) {
    if (lens_bf_count() != 0) {
        // Stopped inside a move or the origin measurement: the records no
        // longer match the lens, which initialises again from the stored
        // origins.
        printf("[kova] back_focus --- stopped during a step; the lens initialises again\n");
        cmdAllPiLedOff();
        lens_bf_step5_reset();
        lens_bf_shift_clear();
        lens_state_set(LENS_ST_INIT);
    }
    if (!s_running) return;
    printf("[kova] back_focus --- automatic adjustment stopped at stage %u\n", bf_auto_mode.load());
    finish(AF_RESULT_NO_PEAK);
}

VX_VOID lens_bf_auto_reset(VX_VOID) {
    bf_auto_mode = 0;
    bf_auto_cnt = 0;
    s_running = false;
    onecyc = 0;
}

VX_UINT32 lens_bf_auto_stage(VX_VOID) { return bf_auto_mode; }

VX_VOID lens_is_align_auto(VX_VOID) {
    if (onecyc == 1 && af_info.mode == AF_MODE_IDLE) {
        onecyc = 0;
        lens_info.is_align_mode = 0;
        clr_flg(g_flgid_adjust, ~LENS_ADJ_IS_AF_RUN);
        set_flg(g_flgid_adjust, LENS_ADJ_IS_AF_END);
        return;
    }
    lens_norm_af_ope();
    if (af_info.mode == AF_MODE_RETURN) onecyc = 1;
}
