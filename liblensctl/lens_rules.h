// Decisions of the lens task that depend only on the lens state: which
// operation a tick runs, when the driver is told to drive, when the control
// rate changes, and which commands a handler refuses or limits. The task does
// the moving and the messages; these say what to do.
#ifndef LENS_RULES_H
#define LENS_RULES_H

#include "lens_pos.h"
#include "vx_type.h"

// The operations of a tick, in their priority.
typedef enum {
    LENS_OPE_SUSPEND,         // none runs
    LENS_OPE_DZOOM_MODIFIED,  // lens_dig_zoom_modified_ope
    LENS_OPE_INIT,            // lens_init_ope
    LENS_OPE_ND_TRACK,        // lens_change_track_ope
    LENS_OPE_IS_ALIGN,        // lens_is_align_ope
    LENS_OPE_BF,              // lens_bf_ope
    LENS_OPE_BF10,            // lens_bf10_ope
    LENS_OPE_COMP_TEST,       // lens_comp_stepper_test_ope
    LENS_OPE_VARI_TEST,       // lens_vari_stepper_test_ope
    LENS_OPE_SPECIAL,         // opeSpecialDrive
    LENS_OPE_DZOOM,           // lens_dig_zoom_ope
    LENS_OPE_NEAR_LIM,        // lens_focus_near_lim_ope
    LENS_OPE_AF,              // lens_af_mode_ope
    LENS_OPE_MANUAL_ZOOM,     // lens_manual_zoom_ope
    LENS_OPE_MF,              // lens_mf_mode_ope
    LENS_OPE_NONE,            // no condition holds
} LENS_OPE_E;

#define LENS_FOCUS_MODE_AF 2
#define LENS_FOCUS_MODE_MF 3

// The tick's pattern: the whole lens-state word, or 0 when none of the
// bits that form a pattern is set.
VX_UINT32 lens_tick_pattern(VX_UINT32 word);
LENS_OPE_E lens_select_ope(VX_UINT32 pattern, VX_UINT8 focus_mode);
// Whether the pattern shows motion (the drive countdown restarts).
VX_BOOL lens_drive_wanted(VX_UINT32 pattern, VX_UINT8 focus_mode);
// The drive countdown of one tick: restarts at 3 when wanted; true when this
// tick sends the drive message (the countdown then goes down by one).
VX_BOOL lens_drive_countdown(VX_UINT8* wait_flag, VX_BOOL wanted);

// A pending change of the control rate: it holds the lens for six ticks and
// switches on the third.
typedef struct {
    VX_INT32 ctrl_cycle_change_ope_flg;  // pending rate (15 or 30), 0 for none
    VX_INT32 ctrl_cycle_change_ope_cnt;  // ticks since the request
} LENS_CYCLE_S;

// The rate a change request asks for (mode 1 one-push AF, 0 zoom or focus
// command), or 0 when the change is not executable.
VX_INT32 lens_ctrl_cycle_rate(VX_INT32 mode, VX_BOOL adjust_mode, VX_UINT32 pattern, VX_INT32 camera_ope_status,
                              VX_INT32 current_rate);
void lens_ctrl_cycle_request(LENS_CYCLE_S* cycle, VX_INT32 rate);
// One tick of a pending change: true when the change holds this tick (no
// operation runs); *switch_to is the rate to switch to on this tick, or 0.
VX_BOOL lens_ctrl_cycle_tick(LENS_CYCLE_S* cycle, VX_INT32* switch_to);

// One acceleration step of a standard zoom (while zoom_accel is 1): every
// few ticks, by frame-rate index, the zoom speed (and in combine mode the
// digital zoom speed) rises by the next increment, up to 14.
void lens_zoom_accel(LENS_INFO_S* info);
// Whether a zoom runs in the optical part of the range: below the optical tele
// end, or at it while the destination lies no further.
VX_BOOL lens_zoom_in_optical_part(VX_UINT16 curr_zoom, VX_UINT16 dest_zoom);

// What a command handler checks before it acts.
typedef struct {
    VX_UINT32 pattern;    // the lens-state word
    VX_UINT8 focus_mode;  // 2 auto, 3 manual
    VX_UINT8 dzoom_mode;  // 0 combine, 1 separate
    VX_UINT8 bf_mode;     // back-focus mode or step code
    VX_UINT8 is_align_mode;
    VX_BOOL disabled;  // zoom and focus commands disabled
} LENS_CMD_STATE_S;

// 0 when the handler of code may act on its parameters, else the result it
// gives without acting: 0x41 (refused in this state) or 0x02 (parameter out of
// range). p1 is the parameter byte, or the first value (zoom, focus, step,
// active time, test group, special-drive code); p2 the second (focus of C7,
// interval time of 27, largest step of 90); p3 the sweeps of 90.
VX_INT32 lens_cmd_check(const LENS_CMD_STATE_S* st, VX_UINT8 code, VX_UINT32 p1, VX_UINT32 p2 = 0, VX_UINT32 p3 = 0);

// Limits the handlers apply instead of refusing.
VX_UINT16 lens_limit_focus_direct(VX_UINT16 f, VX_UINT16 near_lim_pos);
VX_UINT8 lens_limit_dzoom_max(VX_UINT32 m);
VX_UINT32 lens_limit_pulse_count(VX_UINT32 count);
VX_UINT8 lens_fps_indx_of(VX_UINT8 r);
// Zoom speed index of a variable zoom parameter 2p / 3p (p 0..7): 2p.
VX_UINT8 lens_zoom_speed_of(VX_UINT8 param);
// The near-limit index after a step command (0x72 up, 0x73 down, wrapping
// over 0..10); other codes leave it.
VX_UINT8 lens_near_lim_indx_step(VX_UINT8 indx, VX_UINT8 d);

#endif
