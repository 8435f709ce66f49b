// Autofocus speed and step: the speed index that follows the steepness of the
// focus curve, the step per tick for a speed, and the limits of a move. Pure
// functions over the autofocus record's values; the lens task reads its state,
// calls them and applies the result.
#ifndef AF_SPEED_H
#define AF_SPEED_H

#include "vx_type.h"

#define AF_ZOOM_CLASSES 32
#define AF_SPEEDS       32
#define AF_GRAD_INVALID ((VX_INT16)0x8000) /* a slope that could not be computed */

// Autofocus sub-states that choose the speed and the step.
#define AF_MODE_WOBBLING   2
#define AF_MODE_TRACKING   3
#define AF_MODE_TRANSITION 4
#define AF_MODE_VERIFY     5

extern const VX_UINT8 target_speed_table[AF_ZOOM_CLASSES][AF_SPEEDS];
extern const VX_UINT8 (&target_speed_table_tracking)[AF_ZOOM_CLASSES][AF_SPEEDS];
extern const VX_UINT16 af_predictive_val_max[AF_ZOOM_CLASSES];
extern const VX_FLOAT speed_up_update_ratio_table[AF_SPEEDS];
extern const VX_FLOAT speed_down_update_ratio_table[AF_ZOOM_CLASSES];
extern const VX_UINT8 verify_init_speed_norm2[3][AF_ZOOM_CLASSES];
extern const VX_UINT16 af_ideal_distance_push[AF_ZOOM_CLASSES][AF_SPEEDS];

// What the speed decision reads of the autofocus record and the evaluation.
typedef struct {
    VX_UINT32 target;      // 2: the zoom group is under autofocus
    VX_UINT32 mode;        // sub-state
    VX_INT32 mode_cnt;     // steps since the sub-state was entered
    VX_UINT32 zoom_class;  // 0..31
    VX_UINT8 speed;        // current speed index
    VX_UINT8 low_mode;     // second pass
    VX_UINT32 bf_mode;     // 2: the slower table
    VX_UINT8 level2;       // level of detector 2 in the newest single-tick record
    VX_INT16 grad_lo;      // 6-tick slope of detector 0
    VX_INT16 grad_hi;      // 6-tick slope of detector 2
} AF_SPEED_IN_S;

// The speed table in use: the tracking table unless a second pass runs or the
// back-focus mode is 2.
bool af_uses_tracking_table(const AF_SPEED_IN_S *in);

// High-band slope over low-band slope, x 256; 0 when a slope is invalid or
// the low-band slope is below 10.
VX_UINT32 af_slope_ratio(VX_INT16 grad_lo, VX_INT16 grad_hi);

// Target speed for slope ratio r from a speed table row; writes the ratio's
// column class 0..31 to target_ratio.
VX_UINT8 af_target_speed(VX_UINT32 r, VX_UINT32 zoom_class, const VX_UINT8 row[AF_SPEEDS], VX_UINT8 *target_ratio);

// One gradual step of speed v toward target t.
VX_UINT8 af_update_speed(VX_UINT8 v, VX_UINT8 t, VX_UINT32 zoom_class);

VX_UINT8 af_init_tracking_speed(const AF_SPEED_IN_S *in);
VX_UINT8 af_init_verify_speed(const AF_SPEED_IN_S *in);

// The new speed index (lens_af_calc_speed_norm); target_ratio changes only
// when a target speed is looked up.
VX_UINT8 af_calc_speed_norm(const AF_SPEED_IN_S *in, VX_UINT8 *target_ratio);

// displ_pos for speed index s (lens_af_calc_displ); displ_neg is its negative.
VX_INT32 af_calc_displ(VX_UINT32 mode, VX_UINT32 zoom_class, VX_UINT8 s);

// Speed index of the wobbling amplitude, from the levels of detectors 2 and 3
// in the newest single-tick record.
VX_UINT8 af_wobbling_speed(VX_UINT8 level2, VX_UINT8 level3);

// Search range and per-tick step limits of the group under autofocus (ideal units).
typedef struct {
    VX_INT32 far_end;   // comp_far
    VX_INT32 near_end;  // comp_near
    VX_INT32 step_neg;  // comp_step_neg
    VX_INT32 step_pos;  // comp_step_pos
} AF_DRIVE_RANGE_S;

#define AF_HIT_NONE  0
#define AF_HIT_UPPER 1
#define AF_HIT_LOWER 2

// The displacement a move by d from cur applies (lens_af_drive_displ): within
// the step limits and the range; *hit tells which end it reached.
VX_INT32 af_limit_displ(VX_INT32 cur, VX_INT32 d, const AF_DRIVE_RANGE_S *range, VX_INT32 *hit);

// The displacement of one direct step toward goal (lens_af_drive_direct),
// before the limits of af_limit_displ.
VX_INT32 af_direct_displ(VX_INT32 cur, VX_INT32 goal, VX_INT32 displ_pos, const AF_DRIVE_RANGE_S *range);

#endif
