// Zoom tracking: the focus group's position for a focus position at a zoom
// group position and back, the third group's track and the ND filter's
// correction, from the calibration tables; and the zoom step that keeps the
// focus group on its curve within its per-tick limit.
//
// The curve workspace is the caller's: lens_calc_focus_pos answers for the
// zoom group position of the latest lens_calc_comp_pos on the same workspace.
#ifndef LENS_TRACK_H
#define LENS_TRACK_H

#include "lens_pos.h"
#include "lens_track_table.h"

// The back-focus offsets the tracking applies, comp ideal units.
typedef struct {
    VX_INT16 offset_tele;
    VX_INT16 offset_wide;
} LENS_TRACK_OFFSET_S;

typedef struct {
    LENS_RANGE_S* range;  // comp_min, comp_max, comp_range_hold in; comp_far, comp_near, focus_near_end out
    LENS_TRACK_OFFSET_S offset;
    VX_INT32 sum_track[LENS_TRACK_CURVES];
    VX_UINT8 track_pos_max;
    VX_UINT16 focus_pos_max;
    VX_UINT8 track_expand;
} LENS_TRACK_S;

const LENS_TRACK_TABLE_S& lens_track_table();

// The table index of a zoom group position (positions outside the travel count
// as its ends).
VX_INT32 lens_track_index(VX_INT32 vari);

void lens_calc_track_max(LENS_TRACK_S* t, VX_INT32 vari, VX_UINT16 near_limit);
void lens_calc_sum_track(LENS_TRACK_S* t, VX_INT32 vari);
VX_INT32 lens_calc_comp_pos(LENS_TRACK_S* t, VX_INT32 vari, VX_UINT16 focus, VX_UINT16 near_limit);
VX_UINT16 lens_calc_focus_pos(const LENS_TRACK_S* t, VX_INT32 comp);
VX_INT32 lens_calc_vr3g_pos(VX_INT32 vari);
VX_INT32 lens_calc_nd_comp_pos(VX_INT32 vari);
void lens_track_expand(LENS_TRACK_S* t);
void lens_track_restore(LENS_TRACK_S* t);

// One optical zoom step with tracking, toward tele (d < 0) or wide (d >= 0):
// next vari, vr3g, comp and focus from the current positions, the step d
// limited to vari_displ, shortened until comp follows within the range's
// per-tick limits. Fields of next other than those four are left alone.
void lens_az_tele_dir(LENS_TRACK_S* t, const LENS_IDEAL_POS_S* curr, LENS_IDEAL_POS_S* next, VX_INT32 d,
                      VX_INT32 vari_displ, VX_UINT16 near_limit);
void lens_az_wide_dir(LENS_TRACK_S* t, const LENS_IDEAL_POS_S* curr, LENS_IDEAL_POS_S* next, VX_INT32 d,
                      VX_INT32 vari_displ, VX_UINT16 near_limit);

// The zoom group's next position in a zoom-and-focus direct drive: toward
// dest_vari by at most vari_displ, shortened until comp, kept on the curve of
// the current focus, moves within the per-tick limits. A focus group that
// stands more than a tick's move off its curve holds the zoom group where it
// is.
VX_INT32 lens_zf_direct_vari_step(LENS_TRACK_S* t, const LENS_IDEAL_POS_S* curr, VX_INT32 dest_vari,
                                  VX_INT32 vari_displ, VX_UINT16 near_limit);

#endif
