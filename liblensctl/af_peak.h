// Peak and reference tracking: the threshold below which a detector has
// passed its peak, the bands around the reference value and their classes,
// and positions against the depth of focus. Pure functions; the lens task
// keeps the peak and reference records.
#ifndef AF_PEAK_H
#define AF_PEAK_H

#include "vx_type.h"

#define AF_FID_BANDS  4
#define AF_FID_UNUSED 0x7FFFFFFF /* the value of an unusable reference */

extern const VX_INT32 peak_level_thrsh[5];
extern const VX_INT32 peak_proportion_hi_tele[6], peak_proportion_lo_tele[6];
extern const VX_INT32 peak_proportion_hi_wide[6], peak_proportion_lo_wide[6];
extern const VX_INT32 peak_proportion_lo_tele_low_mode[6];
extern const VX_INT32 peak_subtrahend[4];
extern const VX_INT32 peak_range_thrsh[32];

// Depth of focus of detector k in motor steps.
VX_INT32 af_focus_depth(int k, bool microscope);

// What the peak threshold reads of the autofocus record and the evaluation.
typedef struct {
    VX_INT32 peak_val;     // the peak record's value of the detector
    VX_INT32 ideal_displ;  // sma_ideal_displ[0]: the ideal travel over the last tick
    VX_UINT32 zoom_class;
    VX_UINT32 target;
    VX_UINT32 mode;
    VX_INT32 phase_cnt;
    VX_UINT8 det_sel;
    VX_UINT8 low_mode;
    VX_UINT8 level2;  // current level of detector 2
    bool microscope;
    VX_INT16 grad;  // slope of the detector at the current averaging element
} AF_PEAK_THRSH_IN_S;

// The value below which detector k counts as past its peak (lens_calc_peak_thrsh).
VX_INT32 af_peak_thrsh(int k, const AF_PEAK_THRSH_IN_S *in);

// Whether the current point (r_pos, r_val) replaces the peak record (p_pos,
// p_val) while driving in direction dir: it lies behind the peak, too far
// from it, or above it.
bool af_peak_renews(VX_UINT32 dir, VX_INT32 r_pos, VX_INT32 r_val, VX_INT32 p_pos, VX_INT32 p_val,
                    VX_UINT32 zoom_class);

// 1 when the spread (max - min) of detector k in one direction is large enough.
VX_INT32 af_temp_status(int k, VX_INT32 max, VX_INT32 min);

// 1 when the followed detector has passed its peak; a high-band peak counts
// only with the low-band peak of the same window.
VX_INT32 af_peak_status(VX_UINT8 det_sel, const VX_INT32 peak_status[4]);

// The detector whose peak record gives the position to return to for k.
int af_peak_pos_detector(int k, const VX_INT32 peak_status[4]);

// Bands around a reference value f, [band] 0..3 (lens_calc_fid_thrsh).
void af_fid_bands(VX_INT32 f, VX_INT32 upper[AF_FID_BANDS], VX_INT32 lower[AF_FID_BANDS]);

// Band class of v: 3 around the reference, 2/4, 1/5, 0/6 farther above/below.
VX_INT32 af_fluct_class(VX_INT32 v, const VX_INT32 upper[AF_FID_BANDS], const VX_INT32 lower[AF_FID_BANDS]);
// The same with the widest band: 8 far below, 7 far above.
VX_INT32 af_fluct_class_unusual(VX_INT32 v, const VX_INT32 upper[AF_FID_BANDS], const VX_INT32 lower[AF_FID_BANDS]);

// Position q against the reference position f: 0 same, 1 within depth, 2 below, 3 above.
VX_INT32 af_focus_status(VX_INT32 f, VX_INT32 q, VX_INT32 depth);

// Whether a peak value beats the reference value. Both whole: values of
// 32768 and more are ordinary focus values.
inline bool af_peak_above_fid(VX_INT32 peak_val, VX_INT32 fid_val) { return peak_val > fid_val; }

#endif
