// Focus evaluation: the arithmetic that turns the per-tick statistics into
// smoothed values, slopes and classes. Pure functions; the lens task keeps the
// sums and the history and calls them once per tick.
#ifndef AF_EVAL_H
#define AF_EVAL_H

#include "vx_type.h"

#define AF_DETECTORS   4
#define AF_SMA_ELEMS   6 /* averages over the last 1..6 ticks */
#define AF_ZOOM_BOUNDS 33

extern const VX_INT32 af_vari_coeff_thrsh[AF_ZOOM_BOUNDS];
extern const VX_INT32 optimum_sma_elem_thrsh[5][5];

// Detector 0 lo ENT, 1 lo PRI, 2 hi ENT, 3 hi PRI.
inline bool lens_is_lo_detector(int k) { return k == 0 || k == 1; }
inline bool lens_is_ent_detector(int k) { return k == 0 || k == 2; }

// Offset of a detector: the unit of its level.
inline VX_INT32 af_detector_offset(int k) { return lens_is_lo_detector(k) ? 800 : 900; }

// Zoom class 0..31 of the ideal zoom position, searched from the current class.
VX_UINT32 af_zoom_class(VX_UINT32 curr_class, VX_INT32 vari);

// The detector value in units of its offset, rounded (lens_calc_eval_level).
VX_UINT8 lens_calc_eval_level(VX_INT32 eval, VX_INT32 offset);

// Slope x 8 of a detector against the position over m samples, from their
// sums; 0x8000 when the position did not change.
VX_INT16 af_eval_grad(VX_INT32 m, VX_INT32 sum_pos_sq, VX_INT32 sum_pos, VX_INT32 sum_eval_pos, VX_INT32 sum_eval);

// Six times the variance of six samples, from their sum and sum of squares.
VX_INT32 af_eval_var(VX_INT32 sum, VX_INT32 sum_sq);

// 1 when the brightness variance that detector k reads is small enough.
VX_INT32 af_lumi_stab(int k, VX_INT32 var_ent, VX_INT32 var_pri);

// The averaging element for the lens speed: ideal0[s] is the element-0 ideal
// position s history steps ago (s = 0..5); displ receives the travel over the
// last 1..5 ticks (sma_ideal_displ).
VX_UINT32 af_opti_sma_elem(const VX_INT32 ideal0[6], VX_INT32 displ[5]);

#endif
