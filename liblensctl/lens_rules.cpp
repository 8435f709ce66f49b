// Decisions of the lens task on the lens state alone.
#include "lens_rules.h"

#include <algorithm>
#include <initializer_list>

#include "lens_msg.h"
#include "lens_pos.h"

namespace {

constexpr VX_INT32 kNotExec = LENS_RES_NOT_EXECUTABLE;
constexpr VX_INT32 kSyntax = LENS_RES_SYNTAX_ERROR;

// A combined zoom and focus move occupies both groups, so LENS_ST_ZF_DIRECT counts as busy for
// zoom and for focus alike.
constexpr VX_UINT32 kZBusy = LENS_ST_ZOOM_DIRECT | LENS_ST_ZF_DIRECT;
constexpr VX_UINT32 kFBusy = LENS_ST_FOCUS_DIRECT | LENS_ST_ZF_DIRECT;
constexpr VX_UINT32 kAnyBusy = LENS_ST_ZOOM_DIRECT | LENS_ST_FOCUS_DIRECT | LENS_ST_ZF_DIRECT;
// The bits whose operations move a group every tick.
constexpr VX_UINT32 kDriveMask = LENS_ST_INIT | LENS_ST_BF | LENS_ST_ZOOM | LENS_ST_FOCUS | LENS_ST_SPECIAL;

// Operations selected by a lens-state bit, in priority order; the focus modes
// take their places in between (lens_select_ope).
struct BitOpe {
    VX_UINT32 bit;
    LENS_OPE_E ope;
};
// The first row whose bit is set wins, so moving a row changes behaviour: with LENS_ST_INIT and
// LENS_ST_BF both set, the initialisation runs.
constexpr BitOpe kBitOpes[] = {
    {LENS_ST_SUSPEND, LENS_OPE_SUSPEND},     {LENS_ST_DZOOM_MODIFIED, LENS_OPE_DZOOM_MODIFIED},
    {LENS_ST_INIT, LENS_OPE_INIT},           {LENS_ST_ND_TRACK, LENS_OPE_ND_TRACK},
    {LENS_ST_IS_ALIGN, LENS_OPE_IS_ALIGN},   {LENS_ST_BF, LENS_OPE_BF},
    {LENS_ST_BF10, LENS_OPE_BF10},           {LENS_ST_COMP_TEST, LENS_OPE_COMP_TEST},
    {LENS_ST_VARI_TEST, LENS_OPE_VARI_TEST}, {LENS_ST_SPECIAL, LENS_OPE_SPECIAL},
    {LENS_ST_DZOOM, LENS_OPE_DZOOM},         {LENS_ST_NEAR_LIM, LENS_OPE_NEAR_LIM},
};

VX_BOOL any(VX_UINT32 pattern, VX_UINT32 bits) { return (pattern & bits) ? VX_TRUE : VX_FALSE; }

// Drops everything above bit 7, so 0x120 would also read as 2; callers test p <= 0xFF first.
VX_UINT8 hi(VX_UINT32 p) { return static_cast<VX_UINT8>((p >> 4) & 0x0F); }
VX_UINT8 lo(VX_UINT32 p) { return static_cast<VX_UINT8>(p & 0x0F); }

VX_INT32 check_zoom(const LENS_CMD_STATE_S* st, VX_UINT32 p) {
    if (p == 0x40) return 0;
    // Stands after the 0x40 test, so that code passes even during a direct move, and before the
    // rest, so a busy lens answers not executable even to an unknown code.
    if (any(st->pattern, kZBusy)) return kNotExec;
    if (p == 0x00) return 0;
    if (p == 0x02 || p == 0x03) return st->disabled ? kNotExec : 0;
    if (p <= 0xFF && (hi(p) == 2 || hi(p) == 3)) {
        // The range test precedes the disabled test: 0x27 depends on the state, while 0x28 is a
        // syntax error in either case.
        if (lo(p) > 7) return kSyntax;
        return st->disabled ? kNotExec : 0;
    }
    return kSyntax;
}

// The two zoom modes take different codes: 0x02 and 0x03 need combine mode, while 0x00, 0x10 and
// the 2p / 3p forms need separate mode. The disabled flag plays no part here.
VX_INT32 check_dig_zoom(const LENS_CMD_STATE_S* st, VX_UINT32 p) {
    const bool combine = st->dzoom_mode == 0;
    switch (p) {
    case 0x02:
    case 0x03:
        return any(st->pattern, kZBusy) || !combine ? kNotExec : 0;
    case 0x00:
    case 0x10:
        return combine ? kNotExec : 0;
    case 0x41:
    case 0x50:
    case 0x51:
        return 0;
    default:
        break;
    }
    if (p <= 0xFF && (hi(p) == 2 || hi(p) == 3)) {
        if (lo(p) > 7) return kSyntax;
        return combine ? kNotExec : 0;
    }
    return kSyntax;
}

VX_INT32 check_focus(const LENS_CMD_STATE_S* st, VX_UINT32 p) {
    if (p == 0x40) return 0;
    // Autofocus owns the focus group, so in that mode every code except 0x40 is refused, 0x00
    // included.
    if (any(st->pattern, kFBusy) || st->focus_mode == LENS_FOCUS_MODE_AF) return kNotExec;
    if (p == 0x00) return 0;
    if (p == 0x02 || p == 0x03 || p == 0x50 || p == 0x51) return st->disabled ? kNotExec : 0;
    // Focus allows a wider low nibble than zoom: 0x2E is accepted, and 0x2F falls through to the
    // syntax error.
    if (p <= 0xFF && (hi(p) == 2 || hi(p) == 3) && lo(p) <= 14) return st->disabled ? kNotExec : 0;
    return kSyntax;
}

VX_INT32 check_one_push(const LENS_CMD_STATE_S* st, VX_UINT32 m) {
    if (st->disabled) return kNotExec;
    // Only 0x01 is refused in autofocus mode; 0x02 passes in either focus mode as long as no
    // direct focus move runs.
    if (m == 0x01) return any(st->pattern, kFBusy) || st->focus_mode == LENS_FOCUS_MODE_AF ? kNotExec : 0;
    if (m == 0x02) return any(st->pattern, kFBusy) ? kNotExec : 0;
    return kSyntax;
}

// The back-focus and ten-point steps are taken only while the mode waits for
// a step (bf_mode 2).
VX_INT32 check_back_focus(const LENS_CMD_STATE_S* st, VX_UINT32 m, bool ten_point) {
    if (any(st->pattern, kAnyBusy)) return kNotExec;
    const bool idle = st->bf_mode == 2;
    const bool bf = any(st->pattern, LENS_ST_BF);
    const bool bf10 = any(st->pattern, LENS_ST_BF10);
    if (m == 0x02 || m == 0x03) return 0;
    // The bit tests for 0x10 and for the steps mirror each other. For 0x10 the ten-point command
    // accepts either adjustment and the plain one needs LENS_ST_BF; for a step the plain command
    // accepts either and the ten-point one needs LENS_ST_BF10.
    if (m == 0x10) return idle && (ten_point ? (bf || bf10) : bf) ? 0 : kNotExec;
    bool step;
    if (ten_point)
        step = (m >= 0x30 && m <= 0x39) || m == 0x50 || m == 0x51 || (m >= 0x60 && m <= 0x69);
    else
        step = (m >= 0x30 && m <= 0x34) || m == 0x40 || m == 0x41 || m == 0x50 || m == 0x51;
    if (!step) return kSyntax;
    return idle && (ten_point ? bf10 : (bf || bf10)) ? 0 : kNotExec;
}

VX_INT32 check_is_align(const LENS_CMD_STATE_S* st, VX_UINT32 m) {
    if (any(st->pattern, kAnyBusy)) return kNotExec;
    const bool on = any(st->pattern, LENS_ST_IS_ALIGN);
    switch (m) {
    case 0x02:
        return 0;
    case 0x03:
        return on ? 0 : kNotExec;
    case 0x00:
    case 0x20:
    case 0x30:
    case 0x40:
        // Being in alignment is not enough: modes 0x12 and 0x13 refuse these codes, while 0x02 and
        // 0x03 above still pass.
        return on && st->is_align_mode != 0x12 && st->is_align_mode != 0x13 ? 0 : kNotExec;
    default:
        return kSyntax;
    }
}

VX_INT32 check_stepper_test(const LENS_CMD_STATE_S* st, VX_UINT32 group, VX_UINT32 step, VX_UINT32 sweeps) {
    // Parameters are judged before the state here, so a zero step or sweep count is a syntax error
    // even while another test runs.
    if ((group != 0x02 && group != 0x03) || step == 0 || sweeps == 0) return kSyntax;
    if (any(st->pattern, LENS_ST_BF | LENS_ST_COMP_TEST | LENS_ST_VARI_TEST | LENS_ST_BF10)) return kNotExec;
    return 0;
}

bool one_of(VX_UINT32 v, std::initializer_list<VX_UINT32> set) {
    for (VX_UINT32 s : set)
        if (v == s) return true;
    return false;
}

}  // namespace

// Bits 21 to 25 cannot form a pattern alone but survive beside another bit: 0x00200000 gives 0,
// while 0x00200001 is returned whole.
VX_UINT32 lens_tick_pattern(VX_UINT32 word) { return (word & LENS_ST_OPE_MASK) ? word : 0; }

LENS_OPE_E lens_select_ope(VX_UINT32 pattern, VX_UINT8 focus_mode) {
    for (const BitOpe& b : kBitOpes)
        if (pattern & b.bit) return b.ope;
    // Autofocus is tested before LENS_ST_ZOOM, so a zoom in that mode still selects LENS_OPE_AF;
    // manual zoom is chosen only outside it. LENS_ST_FOCUS selects nothing itself, and the focus
    // mode decides.
    if (focus_mode == LENS_FOCUS_MODE_AF) return LENS_OPE_AF;
    if (pattern & LENS_ST_ZOOM) return LENS_OPE_MANUAL_ZOOM;
    if (focus_mode == LENS_FOCUS_MODE_MF) return LENS_OPE_MF;
    return LENS_OPE_NONE;
}

VX_BOOL lens_drive_wanted(VX_UINT32 pattern, VX_UINT8 focus_mode) {
    if (pattern & kDriveMask) return VX_TRUE;
    // The near-limit drive and the ND re-tracking move the focus group every
    // tick too: without the drive their steps would wait in the driver while
    // the library counts the group as moved.
    if (pattern & (LENS_ST_NEAR_LIM | LENS_ST_ND_TRACK)) return VX_TRUE;
    // So do the ten-point presets and the stepper tests, and the IS
    // alignment's autofocus, which runs in either focus mode.
    if (pattern & (LENS_ST_BF10 | LENS_ST_COMP_TEST | LENS_ST_VARI_TEST)) return VX_TRUE;
    if (any(pattern, LENS_ST_IS_ALIGN) && any(pattern, LENS_ST_AF_ACTIVE)) return VX_TRUE;
    // Each focus mode looks at its own bits: the one-push bits alone do not start the drive in
    // autofocus mode, nor does LENS_ST_AF_ACTIVE alone in manual mode.
    if (focus_mode == LENS_FOCUS_MODE_AF) return any(pattern, LENS_ST_AF_ACTIVE);
    if (focus_mode == LENS_FOCUS_MODE_MF) return any(pattern, LENS_ST_ONE_PUSH_TRIG | LENS_ST_ONE_PUSH);
    return VX_FALSE;
}

VX_BOOL lens_drive_countdown(VX_UINT8* wait_flag, VX_BOOL wanted) {
    // Reloading before the decrement keeps the drive alive for two more ticks after motion ends:
    // the last wanted tick leaves 2, the next two leave 1 and 0, and the one after returns false.
    if (wanted) *wait_flag = 3;
    if (*wait_flag == 0) return VX_FALSE;
    --*wait_flag;
    return VX_TRUE;
}

// With frame-rate index 0 an increment falls on every third call, so a speed of 0 climbs through
// 1, 2, 4, 6, 9 and 12 to the cap of 14 on the 21st call. The step counter is not reset here; a
// new ramp starts at the first increment only if zoom_accel_step was set back to 0.
void lens_zoom_accel(LENS_INFO_S* info) {
    static const VX_UINT8 zoom_accel_intv[LENS_FPS_INDX_NUM] = {3, 2, 2};
    static const VX_UINT8 stacLensSpeedParam[14] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 4, 3, 2, 1};
    if (info->zoom_accel != 1) return;
    VX_UINT8 inc = 0;
    if (++info->zoom_accel_cnt >= zoom_accel_intv[info->fps_indx < LENS_FPS_INDX_NUM ? info->fps_indx : 0]) {
        info->zoom_accel_cnt = 0;
        // The bound keeps the index inside the 14 increments; once they are used up, inc stays 0
        // and the speeds hold.
        if (info->zoom_accel_step < 14) inc = stacLensSpeedParam[info->zoom_accel_step++];
    }
    if (info->zoom_speed < 14) info->zoom_speed = static_cast<VX_UINT8>(std::min(info->zoom_speed + inc, 14));
    if (info->dzoom_mode == 0 && info->dzoom_speed < 14)
        info->dzoom_speed = static_cast<VX_UINT8>(std::min(info->dzoom_speed + inc, 14));
}

VX_BOOL lens_zoom_in_optical_part(VX_UINT16 curr_zoom, VX_UINT16 dest_zoom) {
    if (curr_zoom < LENS_ZOOM_OPT_MAX) return VX_TRUE;
    // At 0x4000 the direction decides: a destination of 0x3000 is still optical, 0x4040 is not.
    return curr_zoom == LENS_ZOOM_OPT_MAX && dest_zoom <= LENS_ZOOM_OPT_MAX ? VX_TRUE : VX_FALSE;
}

VX_INT32 lens_ctrl_cycle_rate(VX_INT32 mode, VX_BOOL adjust_mode, VX_UINT32 pattern, VX_INT32 camera_ope_status,
                              VX_INT32 current_rate) {
    if (adjust_mode) return 0;
    VX_INT32 rate;
    if (mode == 1) {
        // The modes part ways for a status other than 0 or 1: a status of 2 gives 30 here but 15
        // in the other branch. A running zoom or focus blocks the change only in that other
        // branch.
        rate = camera_ope_status == 1 ? 15 : 30;
    } else {
        if (pattern & (LENS_ST_ZOOM | LENS_ST_FOCUS)) return 0;
        rate = camera_ope_status == 0 ? 30 : 15;
    }
    return rate == current_rate ? 0 : rate;
}

void lens_ctrl_cycle_request(LENS_CYCLE_S* cycle, VX_INT32 rate) {
    // Replaces any pending request and restarts its count, so the hold begins anew; a rate of 0
    // cancels it.
    cycle->ctrl_cycle_change_ope_flg = rate;
    cycle->ctrl_cycle_change_ope_cnt = 0;
}

VX_BOOL lens_ctrl_cycle_tick(LENS_CYCLE_S* cycle, VX_INT32* switch_to) {
    *switch_to = 0;
    if (cycle->ctrl_cycle_change_ope_flg == 0) return VX_FALSE;
    VX_INT32 n = ++cycle->ctrl_cycle_change_ope_cnt;
    if (n == 3) *switch_to = cycle->ctrl_cycle_change_ope_flg;
    // The sixth tick clears the request but still returns true, so operations resume on the
    // seventh.
    if (n > 5) lens_ctrl_cycle_request(cycle, 0);
    return VX_TRUE;
}

// Only reads the state. Where both refusals apply, the order of tests within a case picks the
// answer: during a direct move, a bad parameter gives 0x02 for code 0x36 but 0x41 for code 0x38.
VX_INT32 lens_cmd_check(const LENS_CMD_STATE_S* st, VX_UINT8 code, VX_UINT32 p1, VX_UINT32 p2, VX_UINT32 p3) {
    const VX_UINT32 ptn = st->pattern;
    const bool af = st->focus_mode == LENS_FOCUS_MODE_AF;
    switch (code) {
    case 0x07:
        return check_zoom(st, p1);
    case 0x47:
    case 0x76:
        // Only a combined move blocks these codes; a direct zoom already under way does not, so a
        // further request passes.
        return st->disabled || any(ptn, LENS_ST_ZF_DIRECT) ? kNotExec : 0;
    case 0xC7:
        // The reverse of the single moves: a running direct zoom or focus refuses this code, but a
        // running combined move does not.
        return any(ptn, LENS_ST_ZOOM_DIRECT | LENS_ST_FOCUS_DIRECT) || af ? kNotExec : 0;
    case 0x06:
        return check_dig_zoom(st, p1);
    case 0x36:
        if (p1 > 1) return kSyntax;
        return any(ptn, kZBusy) ? kNotExec : 0;
    case 0x46:
        return st->dzoom_mode == 0 ? kNotExec : 0;
    case 0x86:
        return 0;
    case 0x08:
        return check_focus(st, p1);
    case 0x48:
        return st->disabled || any(ptn, LENS_ST_ZF_DIRECT) || af ? kNotExec : 0;
    case 0x38:
        if (any(ptn, kFBusy)) return kNotExec;
        return one_of(p1, {0x02, 0x03, 0x10}) ? 0 : kSyntax;
    case 0x18:
        return check_one_push(st, p1);
    case 0x28:
        if (any(ptn, kFBusy)) return kNotExec;
        // The lower bound lies above LENS_FOCUS_FAR (0x1000), so a position that a direct focus
        // move may use can still be refused here.
        return p1 < 0x1800 || p1 > 0xA000 ? kSyntax : 0;
    case 0x92:
        return one_of(p1, {0x72, 0x73}) ? 0 : kSyntax;
    case 0x57:
        return one_of(p1, {0x00, 0x01, 0x02, 0x03, 0x72, 0x73}) ? 0 : kSyntax;
    case 0x58:
        return one_of(p1, {0x02, 0x03, 0x72, 0x73}) ? 0 : kSyntax;
    case 0x27:
        return p1 != 0 && p2 != 0 ? 0 : kSyntax;
    case 0xB7:
    case 0xB8:
        return one_of(p1, {0x72, 0x73}) ? 0 : kSyntax;
    case 0x19:
        if (any(ptn, kAnyBusy)) return kNotExec;
        // 0x02 is a known code that is refused in every state, hence not executable rather than a
        // syntax error.
        return p1 == 0x01 ? 0 : p1 == 0x02 ? kNotExec : kSyntax;
    case 0x3F:
        if (any(ptn, kAnyBusy)) return kNotExec;
        return p1 <= 0x02 ? 0 : kSyntax;
    case 0x81:
        return check_back_focus(st, p1, false);
    case 0x82:
        return check_back_focus(st, p1, true);
    case 0x84:
        return check_is_align(st, p1);
    case 0x90:
        return check_stepper_test(st, p1, p2, p3);
    case 0xB0:
        return one_of(p1, {0x02, 0x03, 0x0B, 0x0C, 0x0D, 0x0E}) ? 0 : kSyntax;
    case 0xB3:
        return kSyntax;
    case 0xE1:
    case 0xB1:
    case 0xB2:
    case 0xF5:
    case 0xF6:
    case 0xFC:
        return 0;
    default:
        return kSyntax;
    }
}

VX_UINT16 lens_limit_focus_direct(VX_UINT16 f, VX_UINT16 near_lim_pos) {
    if (f < LENS_FOCUS_FAR) f = LENS_FOCUS_FAR;
    if (f > LENS_FOCUS_NEAR) f = LENS_FOCUS_NEAR;
    // The near limit is applied last and overrides the fixed range: 0xB000 with a limit of 0x8000
    // becomes 0xA000, then 0x8000.
    return f < near_lim_pos ? f : near_lim_pos;
}

// Limits before narrowing; cast first, 300 would wrap to 44 instead of becoming 240.
VX_UINT8 lens_limit_dzoom_max(VX_UINT32 m) { return static_cast<VX_UINT8>(m < 240 ? m : 240); }

VX_UINT32 lens_limit_pulse_count(VX_UINT32 count) { return count < 1200 ? count : 1200; }

// Unknown values fall back to index 0, which keeps lookups in the three-row tables within bounds.
VX_UINT8 lens_fps_indx_of(VX_UINT8 r) { return r <= 2 ? r : 0; }

// The largest parameter, p = 7, gives 14, the last column of the 15-speed tables.
VX_UINT8 lens_zoom_speed_of(VX_UINT8 param) { return static_cast<VX_UINT8>(2 * (param & 0x0F)); }

VX_UINT8 lens_near_lim_indx_step(VX_UINT8 indx, VX_UINT8 d) {
    // An index beyond 10 is pulled back into range by either step: up gives 0, down gives 10.
    if (d == 0x72) return indx >= 10 ? 0 : static_cast<VX_UINT8>(indx + 1);
    if (d == 0x73) return indx == 0 || indx > 10 ? 10 : static_cast<VX_UINT8>(indx - 1);
    return indx;
}
