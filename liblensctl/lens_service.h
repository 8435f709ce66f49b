// Service operations of the lens task: the back-focus adjustment with its
// origin measurement, the special drive, the IS alignment and the stepper
// tests. Each runs one step per control tick on the lens task's thread.
#ifndef LENS_SERVICE_H
#define LENS_SERVICE_H

#include "lens_task.h"

// Results of an operation's tick.
#define LENS_OPE_RUNNING 0xF0U
#define LENS_OPE_DONE    0xF1U
#define LENS_OPE_FAILED  0x41U

// Bits of the adjust event flag.
#define LENS_ADJ_BF_RUN      0x001U
#define LENS_ADJ_BF_OK       0x002U
#define LENS_ADJ_BF_NG       0x004U
#define LENS_ADJ_IS_AF_RUN   0x040U
#define LENS_ADJ_IS_AF_END   0x080U
#define LENS_ADJ_IS_AF_CLEAR 0x100U

// ---- back-focus adjustment ----
// Manual moves, counted steps and the ten-point presets: 0xF0 while running,
// 0xF1 when done.
VX_UINT32 lens_bf_vari_plus(VX_VOID);
VX_UINT32 lens_bf_vari_minus(VX_VOID);
VX_UINT32 lens_bf_comp_plus(VX_VOID);
VX_UINT32 lens_bf_comp_minus(VX_VOID);
VX_UINT32 lens_bf_step1(VX_VOID);
VX_UINT32 lens_bf_step2(VX_VOID);
VX_UINT32 lens_bf_step3(VX_VOID);
VX_UINT32 lens_bf_step4(VX_VOID);
// The origin measurement: 0x41 when a search found no edge or steps were
// lost, and then nothing is stored.
VX_UINT32 lens_bf_step5(VX_VOID);
VX_UINT32 moveBf1Inf(VX_VOID);
VX_UINT32 moveBf2Inf(VX_VOID);
VX_UINT32 moveBf3Inf(VX_VOID);
VX_UINT32 moveBf4Inf(VX_VOID);
VX_UINT32 moveBf5Inf(VX_VOID);
VX_UINT32 moveBf1Stg(VX_VOID);
VX_UINT32 moveBf2Stg(VX_VOID);
VX_UINT32 moveBf3Stg(VX_VOID);
VX_UINT32 moveBf4Stg(VX_VOID);
VX_UINT32 moveBf5Stg(VX_VOID);
VX_VOID lens_bf_auto_ope(VX_VOID);
VX_VOID lens_bf_auto_end(VX_UINT32 result);
// The mode is turned off (81 03 / 82 03): a running automatic adjustment ends
// as failed.
VX_VOID lens_bf_mode_off(VX_VOID);
// The stage of the automatic adjustment (bf_auto_mode).
VX_UINT32 lens_bf_auto_stage(VX_VOID);
// The comp coordinate that step 2 shifted is back where the origins put it:
// after an initialisation, or restored after a failed adjustment.
VX_VOID lens_bf_shift_clear(VX_VOID);
VX_VOID lens_bf_shift_restore(VX_VOID);
// The module's state back to its start (library start).
VX_VOID lens_bf_reset(VX_VOID);

// Shared by the back-focus module's files.
VX_INT32 lens_bf_unit(VX_VOID);  // the groups' step a tick, by frame-rate index
VX_VOID lens_bf_set_offset_tele(VX_INT32 diff);
VX_VOID lens_bf_set_offset_wide(VX_INT32 diff);
VX_UINT8 lens_bf_count(VX_VOID);
VX_VOID lens_bf_set_count(VX_UINT8 n);
VX_INT32 lens_bf_comp_shift(VX_VOID);
VX_VOID lens_bf_step5_reset(VX_VOID);
VX_VOID lens_bf_auto_reset(VX_VOID);

typedef struct {
    VX_UINT8 back_focus_count;
    VX_INT32 total[3];    // counted moves: vari, comp, vr3g
    VX_INT32 comp_shift;  // ideal units the comp coordinate is shifted by
} LENS_BF_STATE_S;
LENS_BF_STATE_S lens_bf_state(VX_VOID);

// ---- special drive ----
typedef struct {
    VX_INT32 drv_total;
    VX_INT32 drv_unit;
    VX_UINT32 drv_target;
    VX_UINT16 drv_speed;
    VX_UINT8 drv_setting;
    VX_UINT8 drv_param;
    VX_UINT8 drv_group;
} SP_DRIVE_S;

typedef struct {
    VX_UINT32 det_state;
    VX_INT32 det_total;
    VX_INT32 det_unit;
    VX_INT32 det_sum;
    VX_UINT8 det_side;
    VX_UINT32 det_spent;  // steps, stretches or moves of the running stage, for its bound
    VX_UINT32 det_ticks;  // ticks of the running stage: a speed of 0 spends no steps
} SP_DETECT_S;

extern SP_DRIVE_S st2gDrive, st3gDrive, st4gDrive;
extern SP_DETECT_S st2gDetect, st3gDetect, st4gDetect;

VX_UINT32 initSpInfo(VX_VOID);
VX_UINT32 procSpIdle(VX_VOID);
VX_UINT32 procSpDrive(VX_VOID);
VX_UINT32 procSpSetting(VX_VOID);
VX_UINT32 procSpDetect(VX_VOID);
VX_UINT32 procSpPulse(VX_VOID);
VX_VOID resetSpInfo(VX_VOID);

// ---- stepper tests ----
typedef struct {
    VX_INT32 compstep;
    VX_INT32 varistep;
    VX_UINT8 comp_interval;
    VX_UINT8 vari_interval;
} LENS_STEPPER_TEST_S;
LENS_STEPPER_TEST_S lens_stepper_test_state(VX_VOID);
VX_INT32 lens_stepper_test_comp_drive(VX_INT32 remaining);
VX_INT32 lens_stepper_test_vari_drive(VX_INT32 remaining);
VX_VOID lens_stepper_test_reset(VX_VOID);

// ---- IS alignment (by is_align_mode) ----
VX_VOID lens_is_align_set(VX_UINT32 pattern);
VX_VOID lens_is_align_restore(VX_UINT32 pattern);
VX_VOID lens_is_align_manual(VX_UINT32 pattern);
VX_VOID lens_is_align_auto(VX_VOID);

#endif
