// The lens command handlers: each checks the lens state (lens_cmd_check),
// refuses or records the request (a destination, modes and speeds, the state
// bits that make the next ticks move). Nothing moves here but the digital
// zoom step and the ND filter, which go to the driver task at once.
#include <stdio.h>

#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_service.h"

namespace {

// Most handlers that start a movement answer kAck, because later ticks carry it out; settings and
// mode changes answer kDone. kSyntax does not always mean that nothing changed: the step forms of
// the autofocus mode and sensitivity, and digital zoom 0x50 and 0x51, return it after they have
// changed the state.
constexpr VX_INT32 kDone = LENS_RES_COMPLETION;
constexpr VX_INT32 kAck = LENS_RES_ACK;
constexpr VX_INT32 kSyntax = LENS_RES_SYNTAX_ERROR;

// Near-limit focus positions by index (the last lies beyond the nearest
// focus position and is refused).
const VX_UINT16 lens_focus_near_lim_val[11] = {6144, 6880, 7584, 9408, 11936, 17600, 24192, 26870, 30289, 36391, 43008};

// The snapshot is taken afresh for each check, so a handler that calls another is judged the
// second time against whatever it has already changed, such as a new focus or alignment mode.
LENS_CMD_STATE_S cmd_state() {
    LENS_CMD_STATE_S st;
    st.pattern = lens_state();
    st.focus_mode = lens_info.focus_mode;
    st.dzoom_mode = lens_info.dzoom_mode;
    st.bf_mode = lens_info.bf_mode;
    st.is_align_mode = lens_info.is_align_mode;
    st.disabled = get_disable_lens_command() == 1;
    return st;
}

// Zero lets the request through; any other value is the refusal, which the handlers return as it
// stands. Unused parameters go in as 0.
VX_INT32 check(VX_UINT8 code, VX_UINT32 p1, VX_UINT32 p2 = 0, VX_UINT32 p3 = 0) {
    const LENS_CMD_STATE_S st = cmd_state();
    return lens_cmd_check(&st, code, p1, p2, p3);
}

VX_VOID clear_one_push() { lens_state_clr(LENS_ST_ONE_PUSH); }
VX_VOID cycle() { lens_ctrl_cycle_change(0); }
// When this holds, the optical zoom commands also set the digital zoom speed; otherwise they leave
// it alone.
bool combine() { return lens_info.dzoom_mode == 0; }

// The destination depends on the digital zoom mode, its maximum and the state bits as they are
// now. The zoom handlers call this before they set their own zoom bits, so the calculation sees
// the state from before the request.
VX_VOID dest_zoom(VX_UINT16 z) {
    lens_calc_dest_zoom_pos(&lens_dest_ideal, z, lens_info.dzoom_mode, lens_info.dzoom_max, lens_state());
}

}  // namespace

// ---- zoom ----

VX_INT32 lens_cmd_zoom(VX_UINT8 p) {
    if (const VX_INT32 r = check(0x07, p)) return r;
    // Stopping makes the next position the destination, so no travel is left. 0x40 also ends a
    // one-push focus, while 0x00 leaves it running.
    if (p == 0x40 || p == 0x00) {
        dest_zoom(lens_next_ideal.zoom);
        lens_info.zoom_intv_cnt = 0;
        if (p == 0x40) clear_one_push();
        return kAck;
    }
    const bool tele = (p & 0xF0) == 0x20 || p == 0x02;
    // The plain tele and wide commands start at speed 9 with acceleration on, and its counters
    // have to restart from zero or the ramp of an earlier movement would carry over. The 2p and 3p
    // forms below run at a given speed without acceleration.
    if (p == 0x02 || p == 0x03) {
        cycle();
        dest_zoom(tele ? LENS_ZOOM_MAX : 0);
        lens_state_set(LENS_ST_ZOOM);
        lens_info.zoom_speed = 9;
        if (combine()) lens_info.dzoom_speed = 9;
        lens_info.zoom_accel = 1;
        lens_info.zoom_accel_cnt = 0;
        lens_info.zoom_accel_step = 0;
        lens_info.zoom_intv_cnt = 0;
        clear_one_push();
        return kAck;
    }
    dest_zoom(tele ? LENS_ZOOM_MAX : 0);
    lens_state_set(LENS_ST_ZOOM);
    lens_info.zoom_speed = lens_zoom_speed_of(p);
    // The digital speed is the bare low nibble, so 0x25 gives 5, while the optical speed goes
    // through lens_zoom_speed_of.
    if (combine()) lens_info.dzoom_speed = p & 0x0F;
    lens_info.zoom_accel = 0;
    lens_info.zoom_intv_cnt = 0;
    return kAck;
}

VX_INT32 lens_cmd_zoom_direct(VX_UINT16 z) {
    if (const VX_INT32 r = check(0x47, z)) return r;
    cycle();
    dest_zoom(z);
    lens_state_set(LENS_ST_ZOOM | LENS_ST_ZOOM_DIRECT);
    lens_info.zoom_speed = 14;
    if (combine()) lens_info.dzoom_speed = 14;
    lens_info.zoom_accel = 0;
    lens_info.zoom_intv_cnt = 0;
    clear_one_push();
    return kAck;
}

VX_INT32 lens_cmd_zoom_focus_direct(VX_UINT16 z, VX_UINT16 f) {
    if (const VX_INT32 r = check(0xC7, z, f)) return r;
    dest_zoom(z);
    // The requested focus is limited by the current near limit before it becomes the destination;
    // the zoom goes through dest_zoom like any other.
    lens_dest_ideal.focus = lens_limit_focus_direct(f, lens_info.near_lim_pos);
    lens_state_set(LENS_ST_ZOOM | LENS_ST_ZF_DIRECT);
    lens_info.zoom_speed = 14;
    if (combine()) lens_info.dzoom_speed = 14;
    lens_info.zoom_accel = 0;
    lens_info.zoom_intv_cnt = 0;
    clear_one_push();
    return kAck;
}

// ---- digital zoom ----

VX_INT32 lens_cmd_dig_zoom(VX_UINT8 p) {
    if (const VX_INT32 r = check(0x06, p)) return r;
    switch (p) {
    case 0x02:
        lens_state_set(LENS_ST_DZOOM_ON);
        return kAck;
    case 0x03:
        lens_state_clr(LENS_ST_DZOOM_ON);
        lens_next_ideal.dig_zoom = 0;
        lens_info.dzoom_speed = 14;
        lens_set_ezoom_pos();
        return kAck;
    case 0x00:
        lens_dest_ideal.dig_zoom = lens_next_ideal.dig_zoom;
        return kAck;
    // A toggle between none and full digital zoom. One unit of dzoom_max is 64 position units, so
    // with a maximum of 4 the position goes from 0 to 256, and any nonzero position goes back to
    // 0.
    case 0x10:
        lens_next_ideal.dig_zoom = static_cast<VX_UINT16>(lens_next_ideal.dig_zoom != 0 ? 0 : 64 * lens_info.dzoom_max);
        lens_info.dzoom_speed = 14;
        lens_set_ezoom_pos();
        return kAck;
    case 0x41:
        lens_next_ideal.dig_zoom = 0;
        // The zoom falls back to its optical part, so that it no longer contains the digital share
        // just removed.
        lens_next_ideal.zoom = lens_curr_ideal.opt_zoom;
        lens_set_ezoom_pos();
        return kAck;
    case 0x50:
        lens_state_set(LENS_ST_DZOOM_IMPOSSIBLE);
        return kSyntax;
    case 0x51:
        lens_state_clr(LENS_ST_DZOOM_IMPOSSIBLE);
        return kSyntax;
    default:  // 2p tele, 3p wide
        lens_dest_ideal.dig_zoom = static_cast<VX_UINT16>((p & 0xF0) == 0x20 ? 64 * lens_info.dzoom_max : 0);
        lens_info.dzoom_speed = lens_zoom_speed_of(p);
        lens_state_set(LENS_ST_DZOOM);
        return kAck;
    }
}

VX_INT32 lens_cmd_dig_zoom_mode(VX_UINT8 m) {
    if (const VX_INT32 r = check(0x36, m)) return r;
    if (m != lens_info.dzoom_mode) {
        lens_info.dzoom_mode = m;
        lens_info.dzoom_speed = 14;
    }
    return kAck;
}

VX_INT32 lens_cmd_dig_zoom_direct(VX_UINT8 s) {
    if (const VX_INT32 r = check(0x46, s)) return r;
    // The limit comes before the scaling: with a maximum of 4, a request for 9 becomes 4 and gives
    // position 256.
    if (s > lens_info.dzoom_max) s = lens_info.dzoom_max;
    lens_next_ideal.dig_zoom = static_cast<VX_UINT16>(64 * s);
    lens_info.dzoom_speed = 14;
    lens_set_ezoom_pos();
    return kAck;
}

// There is no state check here, so the maximum can be changed at any time. Lowering it pulls the
// picture back when needed: at position 512, a new maximum of 4 gives 256, which is smaller, so
// 256 is sent at once. Raising it leaves the position alone.
VX_INT32 lens_cmd_dig_zoom_max(VX_UINT8 m) {
    lens_info.dzoom_max = lens_limit_dzoom_max(m);
    if (64U * lens_info.dzoom_max < lens_next_ideal.dig_zoom) {
        lens_next_ideal.dig_zoom = static_cast<VX_UINT16>(64 * lens_info.dzoom_max);
        lens_info.dzoom_speed = 14;
        lens_set_ezoom_pos();
    }
    return kAck;
}

// ---- focus ----

VX_INT32 lens_cmd_focus(VX_UINT8 p) {
    if (const VX_INT32 r = check(0x08, p)) return r;
    if (p == 0x40 || p == 0x00) {
        lens_dest_ideal.focus = lens_next_ideal.focus;
        clear_one_push();
        return kAck;
    }
    if (p == 0x50 || p == 0x51) {
        // A single step is made in compensator units, not focus units: the current focus is
        // converted to a compensator position, moved by 64 and converted back. It then passes
        // through lens_cmd_focus_direct, so that command's own check and the near limit apply to
        // it too.
        VX_INT32 target =
            lens_calc_comp_pos(&lens_track, lens_curr_ideal.vari, lens_curr_ideal.focus, lens_info.near_lim_pos);
        target += p == 0x50 ? 64 : -64;
        return lens_cmd_focus_direct(lens_calc_focus_pos(&lens_track, target));
    }
    const bool far = p == 0x02 || (p & 0xF0) == 0x20;
    // The plain far and near commands start from speed 0 and accelerate. The 2p and 3p forms keep
    // the speed in their low nibble, so 0x35 runs towards near at 5.
    if (p == 0x02 || p == 0x03) {
        cycle();
        lens_info.focus_speed = 0;
        lens_info.focus_accel = 1;
        lens_info.focus_accel_cnt = 0;
    } else {
        lens_info.focus_speed = p & 0x0F;
        lens_info.focus_accel = 0;
    }
    lens_state_set(LENS_ST_FOCUS);
    lens_dest_ideal.focus = far ? LENS_FOCUS_FAR : LENS_FOCUS_NEAR;
    clear_one_push();
    return kAck;
}

VX_INT32 lens_cmd_focus_direct(VX_UINT16 f) {
    if (const VX_INT32 r = check(0x48, f)) return r;
    cycle();
    lens_state_set(LENS_ST_FOCUS | LENS_ST_FOCUS_DIRECT);
    lens_info.focus_speed = 14;
    lens_info.focus_accel = 0;
    lens_dest_ideal.focus = lens_limit_focus_direct(f, lens_info.near_lim_pos);
    clear_one_push();
    return kAck;
}

VX_INT32 lens_cmd_focus_mode(VX_UINT8 m) {
    if (const VX_INT32 r = check(0x38, m)) return r;
    // The toggle is resolved to a plain 0x02 or 0x03 and handled by a second call, which checks
    // the resolved mode again. The recursion ends there, since neither value is 0x10.
    if (m == 0x10) return lens_cmd_focus_mode(lens_info.focus_mode == LENS_FOCUS_MODE_MF ? 0x02 : 0x03);
    // With autofocus mode 3, a request for auto falls through and leaves the lens in manual focus,
    // still answered as done. Otherwise a manual focus movement under way is dropped by clearing
    // its state bit, so that it does not compete with the autofocus.
    if (m == 0x02 && lens_info.af_mode != 3) {
        lens_af_turn_on();
        lens_info.focus_mode = LENS_FOCUS_MODE_AF;
        lens_state_clr(LENS_ST_FOCUS);
        clear_one_push();
        return kDone;
    }
    lens_info.focus_mode = LENS_FOCUS_MODE_MF;
    if (m == 0x03) clear_one_push();
    return kDone;
}

VX_INT32 lens_cmd_focus_one_push(VX_UINT8 m) {
    if (const VX_INT32 r = check(0x18, m)) return r;
    if (m == 0x01) {
        lens_state_set(LENS_ST_ONE_PUSH_TRIG);
    } else {
        lens_info.focus_mode = LENS_FOCUS_MODE_MF;
        lens_state_set(LENS_ST_FOCUS | LENS_ST_FOCUS_DIRECT);
        lens_info.focus_speed = 14;
        lens_info.focus_accel = 0;
        // This is 6144, the same position as the first entry of the near-limit table. The lens is
        // put in manual focus above so that it stays there.
        lens_dest_ideal.focus = 0x1800;
    }
    clear_one_push();
    return kDone;
}

VX_INT32 lens_cmd_focus_near_lim_direct(VX_UINT16 f) {
    if (const VX_INT32 r = check(0x28, f)) return r;
    // The new limit is also made the focus destination, so the lens moves to it. Limit,
    // destination and state bit are all set before the follow-up calculation, which is given no
    // arguments.
    lens_info.near_lim_pos = f;
    lens_dest_ideal.focus = f;
    lens_state_set(LENS_ST_NEAR_LIM);
    lens_calc_focus_near_lim_pos();
    return kDone;
}

VX_INT32 lens_cmd_focus_near_lim_indx(VX_UINT8 d) {
    if (const VX_INT32 r = check(0x92, d)) return r;
    // The stepped index must stay within 0 to 10, as it is used on the table without a further
    // test. The position then goes through the direct command and its check.
    lens_info.near_lim_indx = lens_near_lim_indx_step(lens_info.near_lim_indx, d);
    return lens_cmd_focus_near_lim_direct(lens_focus_near_lim_val[lens_info.near_lim_indx]);
}

// ---- autofocus settings ----

VX_INT32 lens_cmd_af_mode(VX_UINT8 m) {
    if (const VX_INT32 r = check(0x57, m)) return r;
    if (m == 0x72 || m == 0x73) {
        const VX_UINT8 a = lens_info.af_mode;
        // Up runs 0, 1, 2, 3 and back to 0; down runs 3, 2, 1, 0 and back to 3. A stored value
        // above 3 goes to 0 on the way up and to 2 on the way down.
        const VX_UINT8 next = m == 0x72 ? (a <= 2 ? a + 1 : 0) : (a == 0 ? 3 : a <= 3 ? a - 1 : 2);
        lens_cmd_af_mode(next);
        return kSyntax;
    }
    lens_info.af_mode = m;
    if (m != 3) {
        lens_af_turn_on();
        if (m == 1) {
            lens_calc_af_actv_cnt();
            lens_calc_af_intv_cnt();
        }
        if (m == 2) lens_info.af_actv_cnt = 0;
        clear_one_push();
    }
    // This must follow the storing of af_mode, which lens_cmd_focus_mode reads: modes other than 3
    // end in autofocus, while mode 3 ends in manual focus through this same call.
    lens_cmd_focus_mode(0x02);
    return kDone;
}

VX_INT32 lens_cmd_af_sensitivity(VX_UINT8 s) {
    if (const VX_INT32 r = check(0x58, s)) return r;
    if (s == 0x02 || s == 0x03) {
        lens_info.af_sens = s;
        return kDone;
    }
    // Any other accepted value toggles: 2 becomes 3, and everything else becomes 2.
    lens_info.af_sens = lens_info.af_sens == 2 ? 3 : 2;
    return kSyntax;
}

VX_INT32 lens_cmd_af_time_direct(VX_UINT8 a, VX_UINT8 i) {
    if (const VX_INT32 r = check(0x27, a, i)) return r;
    lens_info.af_actv_time = a;
    lens_info.af_intv_time = i;
    return kDone;
}

// The time cycles through 1 to 255 and never yields 0: 255 steps up to 1, and both 1 and 0 step
// down to 255. Any direction other than 0x72 counts down.
static VX_UINT8 step_time(VX_UINT8 t, VX_UINT8 d) {
    if (d == 0x72) return t == 255 ? 1 : static_cast<VX_UINT8>(t + 1);
    return t <= 1 ? 255 : static_cast<VX_UINT8>(t - 1);
}

VX_INT32 lens_cmd_af_active_time(VX_UINT8 d) {
    if (const VX_INT32 r = check(0xB7, d)) return r;
    // Only one time of the pair is stepped; the other is passed back unchanged, and the pair is
    // checked again as a direct setting.
    return lens_cmd_af_time_direct(step_time(lens_info.af_actv_time, d), lens_info.af_intv_time);
}

VX_INT32 lens_cmd_af_interval_time(VX_UINT8 d) {
    if (const VX_INT32 r = check(0xB8, d)) return r;
    return lens_cmd_af_time_direct(lens_info.af_actv_time, step_time(lens_info.af_intv_time, d));
}

// ---- initialisation, memory, back focus, adjustment ----

VX_INT32 lens_cmd_initialize(VX_UINT8 m) {
    if (const VX_INT32 r = check(0x19, m)) return r;
    // Only a request: lens_init_ope does the search and clears this bit when it succeeds or gives
    // up. After a failed search, the next request makes a new attempt.
    lens_state_set(LENS_ST_INIT);
    lens_state_clr(LENS_ST_ONE_PUSH | LENS_ST_SUSPEND);
    return kAck;
}

VX_INT32 lens_cmd_mem(VX_UINT8 m, VX_UINT8) {
    if (const VX_INT32 r = check(0x3F, m)) return r;
    return kDone;
}

// The back-focus modes share their steps: 02 enters (sets the state bit),
// 03 leaves, 10 starts the automatic run; every mode is kept as given.
static VX_INT32 bf_mode_cmd(VX_UINT8 code, VX_UINT8 m, VX_UINT32 bit) {
    if (const VX_INT32 r = check(code, m)) return r;
    lens_info.bf_mode = m;
    if (m == 0x02)
        lens_state_set(bit);
    else if (m == 0x03) {
        lens_state_clr(bit);
        lens_bf_mode_off();
    } else if (m == 0x10)
        lens_bf_auto_start();
    return kDone;
}

VX_INT32 lens_cmd_back_focus(VX_UINT8 m) {
    const VX_INT32 r = bf_mode_cmd(0x81, m, LENS_ST_BF);
    // Only an accepted entry changes the autofocus area and the tilt mode; a refused one leaves
    // both as they were.
    if (r == kDone && m == 0x02) {
        lens_info.af_area = 5;
        lens_info.tilt_mode = 0;
    }
    return r;
}

VX_INT32 procBackFocus10Msg(VX_UINT8 m) { return bf_mode_cmd(0x82, m, LENS_ST_BF10); }

VX_INT32 lens_cmd_is_align(VX_UINT8 m) {
    if (const VX_INT32 r = check(0x84, m)) return r;
    switch (m) {
    case 0x02:
        // Asking again while alignment is active does nothing, so the zoom movement is not
        // restarted.
        if (!(lens_state() & LENS_ST_IS_ALIGN)) {
            lens_state_set(LENS_ST_IS_ALIGN);
            // The mode is stored before the nested zoom command because the check for that command
            // looks at it. The nested result is dropped, so alignment answers done either way.
            lens_info.is_align_mode = 0x12;
            lens_cmd_zoom_direct(0);
        }
        break;
    case 0x03:
        lens_info.is_align_mode = 0x13;
        // The tracking data is restored before the focus command, whose movement should use the
        // restored data.
        lens_track_restore(&lens_track);
        lens_cmd_focus_direct(lens_align_ideal.focus);
        break;
    case 0x00:
        lens_cmd_focus(0x00);
        break;
    case 0x20:
    case 0x30:
        lens_info.is_align_mode = m;
        lens_cmd_focus(m == 0x20 ? 0x02 : 0x03);
        break;
    default:  // 0x40
        lens_info.is_align_mode = 0x40;
        set_flg(g_flgid_adjust, 0x40);
        // clr_flg takes the bits to keep, so the complement clears 0x80 and 0x100 and leaves the
        // 0x40 just set.
        clr_flg(g_flgid_adjust, ~(0x80U | 0x100U));
        lens_af_turn_on();
        break;
    }
    return kDone;
}

VX_INT32 lens_cmd_stepper_test(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    // The sweep count is sent high byte first: 0x01 and 0x2C give 300. Two bytes cannot exceed
    // 65535, so the narrower field below holds every value.
    const VX_UINT32 sweeps = static_cast<VX_UINT32>(p[2]) << 8 | p[3];
    if (const VX_INT32 r = check(0x90, p[0], p[1], sweeps)) return r;
    lens_state_set(p[0] == 0x02 ? LENS_ST_COMP_TEST : LENS_ST_VARI_TEST);
    lens_info.stepper_test_step_max = p[1];
    lens_info.stepper_test_step = 0;
    lens_info.stepper_test_repeat = static_cast<VX_UINT16>(sweeps);
    return kDone;
}

VX_INT32 lens_cmd_recall(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    const VX_UINT16 focus = static_cast<VX_UINT16>(p[2] << 8 | p[3]);
    const VX_UINT16 zoom = static_cast<VX_UINT16>(p[4] << 8 | p[5]);
    // The order matters: lens_cmd_af_mode ends by choosing a focus mode itself, so the recalled
    // focus mode has to come after it or it would be overwritten.
    lens_cmd_af_mode(p[1]);
    lens_cmd_focus_mode(p[0]);
    // With auto focus recalled, only the zoom position is used, because the autofocus finds the
    // focus. The recall bit is set only if the movement was accepted, yet the answer is done in
    // both cases.
    const VX_INT32 r = p[0] != 0x02 ? lens_cmd_zoom_focus_direct(zoom, focus) : lens_cmd_zoom_direct(zoom);
    if (r == kAck) lens_state_set(LENS_ST_RECALL);
    return kDone;
}

VX_INT32 procStmSpecial(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    if (const VX_INT32 r = check(0xB0, p[0])) return r;
    // Entering and leaving the special mode both set these same travel ranges.
    auto limits = [] {
        lens_range.vari_min = 2048;
        lens_range.vari_max = 73344;
        lens_range.comp_min = 2048;
        lens_range.comp_max = 58944;
        lens_range.vr3g_min = 16384;
        lens_range.vr3g_max = 41536;
    };
    switch (p[0]) {
    case 0x02:
        stSpInfo.sp_state = 1;
        stSpInfo.sp_phase = 255;
        lens_state_set(LENS_ST_SPECIAL);
        limits();
        cmdAllPiLedOn();
        break;
    case 0x03:
        stSpInfo.sp_state = 10;
        stSpInfo.sp_phase = 0;
        lens_state_clr(LENS_ST_SPECIAL);
        // Leaving asks for an initialisation, so the groups seek their origins again before normal
        // use.
        lens_state_set(LENS_ST_INIT);
        limits();
        break;
    case 0x0B:
        stSpInfo.sp_state = 11;
        stSpInfo.sp_group = p[1];
        stSpInfo.sp_dir = p[2];
        stSpInfo.sp_target = lens_get_nibbles(p + 3, 8);
        stSpInfo.sp_phase = 255;
        break;
    case 0x0C:
        stSpInfo.sp_state = 12;
        stSpInfo.sp_group = p[1];
        // Two nibbles fit in a byte and the four of the speed in 16 bits, so these casts lose
        // nothing.
        stSpInfo.sp_param1 = static_cast<VX_UINT8>(lens_get_nibbles(p + 2, 2));
        stSpInfo.sp_param2 = static_cast<VX_UINT8>(lens_get_nibbles(p + 6, 2));
        stSpInfo.sp_speed = static_cast<VX_UINT16>(lens_get_nibbles(p + 10, 4));
        stSpInfo.sp_phase = 255;
        break;
    case 0x0D:
        stSpInfo.sp_state = 13;
        stSpInfo.sp_group = p[1];
        stSpInfo.sp_phase = 255;
        break;
    default:  // 0x0E
        stSpInfo.sp_state = 14;
        stSpInfo.sp_group = p[1];
        stSpInfo.sp_dir = p[2];
        stSpInfo.sp_target = lens_limit_pulse_count(lens_get_nibbles(p + 3, 8));
        // Here the phase starts from the limited pulse count itself, not from the 255 that the
        // other movement requests use.
        stSpInfo.sp_phase = static_cast<VX_UINT16>(stSpInfo.sp_target);
        break;
    }
    return kDone;
}

VX_INT32 procAFArea(VX_UINT8 a) {
    // An area above 13 is ignored but still answered as done.
    if (a <= 13) lens_info.af_area = a;
    return kDone;
}

VX_INT32 procAfLoggerMsg(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    lens_info.af_logger_val = lens_get_le16(p);
    // These words come low byte first, unlike those of the recall and stepper test packets.
    const VX_UINT16 mode = lens_get_le16(p + 2);
    lens_info.af_logger_mode = static_cast<VX_UINT8>(mode);
    const VX_UINT8 speed = p[4];
    if (mode == 0) {
        lens_cmd_focus_mode(0x02);
        return kDone;
    }
    // Every mode but 0 goes to manual focus first, so that the autofocus does not work against the
    // movement chosen below.
    lens_cmd_focus_mode(0x03);
    switch (mode) {
    case 1:
        lens_cmd_focus(0x00);
        break;
    case 2:
        lens_cmd_focus(0x03);
        break;
    case 3:
        lens_cmd_focus(0x02);
        break;
    case 4:
        // The speed fills the low nibble, so values up to 15 keep the direction intact: 5 gives
        // 0x35, near at speed 5.
        lens_cmd_focus(static_cast<VX_UINT8>(0x30 | speed));
        break;
    case 5:
        lens_cmd_focus(static_cast<VX_UINT8>(0x20 | speed));
        break;
    default:
        break;
    }
    return kDone;
}

VX_INT32 procAdjValueMsg(const LensMsgBlock *) { return kSyntax; }

VX_INT32 procNdFilter(VX_UINT8 m) {
    const bool in = m == 0x02;
    // The driver moves the filter only for 02 and 03: every other value means
    // out here, so it is sent as 03 and the filter and the tracking agree.
    lens_send_nd_filter(in ? 0x02 : 0x03);
    lens_state_set(LENS_ST_ND_TRACK);
    lens_range_set_nd(&lens_range, in);
    // Manual focus needs the correction below, since nothing else would make up for the filter. It
    // is left out in autofocus and while lens commands are disabled.
    if (lens_info.focus_mode == LENS_FOCUS_MODE_AF || get_disable_lens_command() == 1) return kDone;
    VX_INT32 target =
        lens_calc_comp_pos(&lens_track, lens_curr_ideal.vari, lens_curr_ideal.focus, lens_info.near_lim_pos);
    // The shift depends on the current zoom and is counted from 10: a result of 14 leaves 4, or
    // 256 compensator units. It is added when the filter goes in and subtracted when it goes out,
    // so at an unchanged zoom the two cancel.
    const VX_INT32 d = lens_calc_nd_comp_pos(lens_curr_ideal.vari) - 10;
    target += in ? 64 * d : -64 * d;
    lens_cmd_focus_direct(lens_calc_focus_pos(&lens_track, target));
    return kDone;
}

VX_INT32 procTiltMode(VX_UINT8 m) {
    lens_info.tilt_mode = m == 0x02 ? 1 : 0;
    return kDone;
}

VX_INT32 procCmdFpsChange_lens(VX_UINT8 r) {
    static const char *const kNames[] = {"[kova] PARAM_FPS_30", "[kova] PARAM_FPS_25", "[kova] PARAM_FPS_15"};
    // The index must be 0 to 2 in the order of the names, since it is used here without a test.
    // The initialisation picks its step a tick by the same index: 832 at 30 frames and 1664 at 15
    // keep the speed over time about equal.
    lens_info.fps_indx = lens_fps_indx_of(r);
    printf("%s\n", kNames[lens_info.fps_indx]);
    lens_range_set_comp_step(&lens_range, lens_info.fps_indx);
    return kDone;
}
