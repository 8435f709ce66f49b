// Lens positions, ranges and conversions: the records every lens operation
// reads and writes, the unit conversions between zoom position, group position
// and magnification, and the speed tables shared by several operations. All of
// it is plain arithmetic on the caller's records, with no I/O.
#ifndef LENS_POS_H
#define LENS_POS_H

#include "vx_type.h"

// Zoom group travel, ideal units (1/16 motor step).
#define LENS_VARI_WIDE      73344
#define LENS_VARI_TELE      2048
// Zoom positions: optical tele end, largest total position.
#define LENS_ZOOM_OPT_MAX   0x4000
#define LENS_ZOOM_MAX       0x7C00
#define LENS_DZOOM_STEP_MAX 240
// Focus positions: far end (infinity side) and nearest end.
#define LENS_FOCUS_FAR      0x1000
#define LENS_FOCUS_NEAR     0xA000
// Frame-rate indices: 30, 25 and 15 control ticks a second.
#define LENS_FPS_INDX_NUM   3
#define LENS_ZOOM_SPEED_NUM 15

typedef struct {
    VX_INT32 vari;
    VX_INT32 comp;
    VX_INT32 vr3g;
    VX_UINT16 zoom;
    VX_UINT16 opt_zoom;
    VX_UINT16 dig_zoom;
    VX_UINT16 focus;
    VX_FLOAT opt_mag;
    VX_FLOAT dig_mag;
} LENS_IDEAL_POS_S;

typedef struct {
    VX_INT32 vari;
    VX_INT32 comp;
    VX_INT32 vr3g;
} LENS_ACTUAL_POS_S;

typedef struct {
    VX_INT32 vari_min;
    VX_INT32 vari_max;
    VX_INT32 comp_min;
    VX_INT32 comp_max;
    VX_INT32 comp_far;
    VX_INT32 comp_near;
    VX_INT32 comp_step_pos;
    VX_INT32 comp_step_neg;
    VX_INT32 vr3g_min;
    VX_INT32 vr3g_max;
    VX_UINT16 focus_near_end;
    VX_UINT32 comp_range_hold;
} LENS_RANGE_S;

// Modes, speeds and counters chosen by commands and kept by the operations.
typedef struct {
    VX_UINT32 flg_ptn;  // the lens-state pattern of the current tick
    VX_UINT16 near_lim_pos;
    VX_UINT16 af_logger_val;
    VX_UINT16 stepper_test_repeat;
    VX_UINT8 dzoom_mode;  // 0 combine, 1 separate
    VX_UINT8 dzoom_max;
    VX_UINT8 dzoom_speed;
    VX_UINT8 zoom_intv_cnt;
    VX_UINT8 focus_mode;  // 2 auto, 3 manual
    VX_UINT8 af_mode;
    VX_UINT8 af_sens;
    VX_UINT8 zoom_speed;
    VX_UINT8 zoom_accel;
    VX_UINT8 zoom_accel_cnt;
    VX_UINT8 zoom_accel_step;
    VX_UINT8 focus_speed;
    VX_UINT8 focus_accel;
    VX_UINT8 focus_accel_cnt;
    VX_UINT8 near_lim_indx;
    VX_UINT8 af_actv_time;
    VX_UINT8 af_intv_time;
    VX_UINT16 af_actv_cnt;
    VX_UINT16 af_intv_cnt;
    VX_UINT8 bf_mode;
    VX_UINT8 is_align_mode;
    VX_UINT8 fps_indx;
    VX_UINT8 stepper_test_step_max;
    VX_UINT8 stepper_test_step;
    VX_UINT8 af_logger_mode;
    VX_UINT8 vari_side;
    VX_UINT8 comp_side;
    VX_UINT8 vr3g_side;
    VX_UINT8 af_area;
    VX_UINT8 tilt_mode;
} LENS_INFO_S;

// Start values of the lens information record.
LENS_INFO_S lens_info_default();
// Start values of the range record (the ND filter out, frame-rate index 0).
LENS_RANGE_S lens_range_default();
// Focus group limits while the ND filter is in, and out.
void lens_range_set_nd(LENS_RANGE_S* range, VX_BOOL nd_in);
// The per-tick comp step limits of a frame-rate index (0..2).
void lens_range_set_comp_step(LENS_RANGE_S* range, VX_UINT8 fps_indx);
// Start values of lens_next_ideal.
LENS_IDEAL_POS_S lens_ideal_default();

extern const VX_INT16 zoom_ideal_vari_displ[LENS_FPS_INDX_NUM][LENS_ZOOM_SPEED_NUM];
extern const VX_UINT8 zoom_interval_array[LENS_FPS_INDX_NUM];
extern const VX_FLOAT lens_opt_zoom_mag_table[32];
extern const VX_UINT16 lens_opt_zoom_pos_table[23];

// Motor steps of an ideal position: while moving, and at rest (rounded to the
// nearest multiple of 4 steps, ties upward).
VX_INT32 lens_actual_moving(VX_INT32 ideal);
VX_INT32 lens_actual_rest(VX_INT32 ideal);

VX_INT32 lens_conv_zoom_to_vari(VX_UINT16 zoom);
VX_UINT16 lens_conv_vari_to_zoom(VX_INT32 vari);
VX_INT32 lens_calc_vr2g_pos(VX_INT32 steps);

// Zoom fields of dest for a requested total zoom position. pattern is the
// lens-state word (digital zoom on / impossible).
void lens_calc_dest_zoom_pos(LENS_IDEAL_POS_S* dest, VX_UINT16 z, VX_UINT8 dzoom_mode, VX_UINT8 dzoom_max,
                             VX_UINT32 pattern);
void lens_calc_next_zoom_pos(LENS_IDEAL_POS_S* next, VX_UINT8 dzoom_mode);
void lens_calc_next_zoom_mag(LENS_IDEAL_POS_S* next);
VX_UINT16 lens_calc_zoom_mag_to_zoom_pos(VX_UINT16 m);

#endif
