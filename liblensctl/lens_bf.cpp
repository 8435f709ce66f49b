// Back-focus adjustment by hand: the moves of one group by 4 steps, the
// counted moves of steps 1 to 4 to the middle zoom, tele and wide, the
// ten-point presets, and the per-tick dispatch of both back-focus modes.
#include <stdio.h>

#include <initializer_list>

#include "lens_service.h"

namespace {

enum Grp { kVari, kComp, kVr3g };

// Ideal units a tick by frame-rate index; the same for the three groups.
const VX_INT32 kBfDispl[LENS_FPS_INDX_NUM] = {832, 998, 1664};

// Limits of the moves by hand: wider than the normal ranges, so that an
// adjustment can reach past them.
constexpr VX_INT32 kVariHandMax = 74624;
constexpr VX_INT32 kVariHandMin = 768;
constexpr VX_INT32 kCompHandMax = 58944;
constexpr VX_INT32 kCompHandMin = 0;
constexpr VX_INT32 kHandStep = 64;

// Where step 2 puts the comp record, and how far it moves the group.
constexpr VX_INT32 kCompTele = 8512;
constexpr VX_INT32 kStep2CompSteps = 1032;
constexpr VX_INT32 kOffsetLimit = 2048;

VX_UINT8 back_focus_count = 0;
VX_INT32 s_total[3];
// The comp coordinate's shift since the last initialisation (step 2), in
// ideal units and in steps.
VX_INT32 s_shift_ideal = 0;
VX_INT32 s_shift_steps = 0;

VX_INT32 S(VX_INT32 x) { return (x + 8) >> 4; }

ER send(Grp g, VX_INT32 d) {
    return g == kVari   ? lens_set_vari_actual_displ(d)
           : g == kComp ? lens_set_comp_actual_displ(d)
                        : lens_set_vr3g_actual_displ(d);
}

VX_INT32 &ideal_of(LENS_IDEAL_POS_S &p, Grp g) { return g == kVari ? p.vari : g == kComp ? p.comp : p.vr3g; }
VX_INT32 &actual_of(LENS_ACTUAL_POS_S &p, Grp g) { return g == kVari ? p.vari : g == kComp ? p.comp : p.vr3g; }

VX_VOID set_target(Grp g, VX_INT32 ideal) {
    ideal_of(lens_next_ideal, g) = ideal;
    actual_of(lens_next_actual, g) = S(ideal);
}

// ---- moves by hand ----

VX_UINT32 hand_move(Grp g, bool allowed, VX_INT32 delta) {
    if (!allowed) return LENS_OPE_DONE;
    VX_INT32 &next = ideal_of(lens_next_ideal, g);
    next += delta;
    actual_of(lens_next_actual, g) = S(next);
    const VX_INT32 diff = actual_of(lens_next_actual, g) - actual_of(lens_curr_actual, g);
    send(g, static_cast<VX_INT16>(g == kVari ? diff : -diff));
    return LENS_OPE_DONE;
}

// ---- counted moves of steps 1, 2 and 4 ----

VX_UINT32 counted_move() {
    const VX_INT32 u = lens_bf_unit();
    for (Grp g : {kVari, kComp, kVr3g}) {
        VX_INT32 &total = s_total[g];
        if (total == 0) continue;
        const VX_INT32 d = total >= 1 ? -(total < u ? total : u) : (-total < u ? -total : u);
        total += d;
        send(g, d);
    }
    if (s_total[kVari] != 0 || s_total[kComp] != 0 || s_total[kVr3g] != 0) return LENS_OPE_RUNNING;
    back_focus_count = 0;
    return LENS_OPE_DONE;
}

VX_INT32 vari_total_to(VX_INT32 target) {
    return lens_calc_vr2g_pos(S(lens_curr_ideal.vari)) - lens_calc_vr2g_pos(S(target));
}

struct Targets {
    VX_INT32 vari, comp, vr3g;
};

// The set-up call of a counted step: the targets into the next records and
// the counts to go (comp's given, as step 2 fixes it).
VX_UINT32 start_counted(const Targets &t, VX_INT32 comp_total) {
    s_total[kVari] = vari_total_to(t.vari);
    s_total[kComp] = comp_total;
    s_total[kVr3g] = S(t.vr3g) - S(lens_curr_ideal.vr3g);
    set_target(kVari, t.vari);
    set_target(kComp, t.comp);
    set_target(kVr3g, t.vr3g);
    back_focus_count = 1;
    return LENS_OPE_RUNNING;
}

VX_INT16 offset_of(VX_INT32 diff) {
    return static_cast<VX_INT16>(diff > kOffsetLimit ? kOffsetLimit : diff < -kOffsetLimit ? -kOffsetLimit : diff);
}

// ---- ten-point presets ----

struct Preset {
    VX_INT32 vari, vr3g, comp;
};
const Preset kPreset[10] = {
    {2048, 38336, 8512},  {19840, 40704, 24960}, {37696, 40704, 17728}, {55488, 34432, 6144}, {73344, 16384, 2944},
    {2048, 38336, 38016}, {19840, 40704, 32768}, {37696, 40704, 20864}, {55488, 34432, 7616}, {73344, 16384, 3392},
};
VX_INT32 s_preset_unit[3];

VX_UINT32 preset(int i) {
    const Preset &p = kPreset[i];
    if (back_focus_count == 0) {
        const VX_INT32 u = lens_bf_unit();
        const struct {
            Grp g;
            VX_INT32 target;
        } targets[] = {{kVari, p.vari}, {kVr3g, p.vr3g}, {kComp, p.comp}};
        for (const auto &t : targets) {
            s_total[t.g] = S(t.target) - S(ideal_of(lens_curr_ideal, t.g));
            s_preset_unit[t.g] = s_total[t.g] < 1 ? -u : u;
            set_target(t.g, t.target);
        }
        back_focus_count = 1;
        return LENS_OPE_RUNNING;
    }
    if (s_total[kVari] == 0 && s_total[kComp] == 0 && s_total[kVr3g] == 0) {
        back_focus_count = 0;
        return LENS_OPE_DONE;
    }
    for (Grp g : {kVari, kVr3g, kComp}) {
        VX_INT32 &total = s_total[g];
        if (total == 0) continue;
        VX_INT32 &u = s_preset_unit[g];
        if ((total > 0 && total < u) || (total < 0 && total > u)) u = total;
        total -= u;
        send(g, g == kVari ? u : -u);
    }
    return LENS_OPE_RUNNING;
}

}  // namespace

VX_INT32 lens_bf_unit(VX_VOID) { return S(kBfDispl[lens_info.fps_indx < LENS_FPS_INDX_NUM ? lens_info.fps_indx : 0]); }

VX_VOID lens_bf_set_offset_tele(VX_INT32 diff) {
    lens_bf_mem.offset_tele = offset_of(diff);
    lens_track.offset.offset_tele = lens_bf_mem.offset_tele;
}

VX_VOID lens_bf_set_offset_wide(VX_INT32 diff) {
    lens_bf_mem.offset_wide = offset_of(diff);
    lens_track.offset.offset_wide = lens_bf_mem.offset_wide;
}

VX_UINT32 lens_bf_vari_plus(VX_VOID) { return hand_move(kVari, lens_curr_ideal.vari < kVariHandMax, kHandStep); }
VX_UINT32 lens_bf_vari_minus(VX_VOID) { return hand_move(kVari, lens_curr_ideal.vari > kVariHandMin, -kHandStep); }
VX_UINT32 lens_bf_comp_plus(VX_VOID) { return hand_move(kComp, lens_curr_ideal.comp < kCompHandMax, kHandStep); }
VX_UINT32 lens_bf_comp_minus(VX_VOID) { return hand_move(kComp, lens_curr_ideal.comp > kCompHandMin, -kHandStep); }

// Middle zoom: every group to its point on the curve of a subject at infinity.
VX_UINT32 lens_bf_step1(VX_VOID) {
    if (back_focus_count != 0) return counted_move();
    return start_counted({18304, 25024, 40576}, S(25024) - S(lens_curr_ideal.comp));
}

// Tele. The comp group moves a fixed distance from where the middle-zoom
// search left it while its record is set to the nominal tele point, so the
// search's deviation becomes a shift of the comp coordinate.
VX_UINT32 lens_bf_step2(VX_VOID) {
    if (back_focus_count != 0) return counted_move();
    s_shift_ideal += kCompTele - (lens_curr_ideal.comp - 16 * kStep2CompSteps);
    s_shift_steps += S(kCompTele) - (lens_curr_actual.comp - kStep2CompSteps);
    return start_counted({2048, kCompTele, 38336}, -kStep2CompSteps);
}

VX_UINT32 lens_bf_step3(VX_VOID) {
    set_target(kVari, 2048);
    set_target(kVr3g, 38336);
    return LENS_OPE_DONE;
}

// Wide, after the tele deviation is kept as the tele offset.
VX_UINT32 lens_bf_step4(VX_VOID) {
    if (back_focus_count != 0) return counted_move();
    lens_bf_set_offset_tele(lens_curr_ideal.comp - kCompTele);
    return start_counted({73344, 2944, 16384}, S(2944) - S(lens_curr_ideal.comp));
}

VX_UINT32 moveBf1Inf(VX_VOID) { return preset(0); }
VX_UINT32 moveBf2Inf(VX_VOID) { return preset(1); }
VX_UINT32 moveBf3Inf(VX_VOID) { return preset(2); }
VX_UINT32 moveBf4Inf(VX_VOID) { return preset(3); }
VX_UINT32 moveBf5Inf(VX_VOID) { return preset(4); }
VX_UINT32 moveBf1Stg(VX_VOID) { return preset(5); }
VX_UINT32 moveBf2Stg(VX_VOID) { return preset(6); }
VX_UINT32 moveBf3Stg(VX_VOID) { return preset(7); }
VX_UINT32 moveBf4Stg(VX_VOID) { return preset(8); }
VX_UINT32 moveBf5Stg(VX_VOID) { return preset(9); }

LENS_BF_STATE_S lens_bf_state(VX_VOID) {
    return {back_focus_count, {s_total[kVari], s_total[kComp], s_total[kVr3g]}, s_shift_ideal};
}

VX_UINT8 lens_bf_count(VX_VOID) { return back_focus_count; }
VX_VOID lens_bf_set_count(VX_UINT8 n) { back_focus_count = n; }

VX_INT32 lens_bf_comp_shift(VX_VOID) { return s_shift_ideal; }

VX_VOID lens_bf_shift_clear(VX_VOID) {
    s_shift_ideal = 0;
    s_shift_steps = 0;
}

VX_VOID lens_bf_shift_restore(VX_VOID) {
    if (s_shift_ideal == 0 && s_shift_steps == 0) return;
    printf("[kova] back_focus --- comp coordinate restored by %d\n", -s_shift_ideal);
    lens_next_ideal.comp -= s_shift_ideal;
    lens_next_actual.comp -= s_shift_steps;
    lens_bf_shift_clear();
}

VX_VOID lens_bf_reset(VX_VOID) {
    back_focus_count = 0;
    for (VX_INT32 &t : s_total) t = 0;
    lens_bf_shift_clear();
    lens_bf_step5_reset();
    lens_bf_auto_reset();
}

VX_VOID lens_bf_ope(VX_VOID) {
    VX_UINT32 r = LENS_OPE_RUNNING;
    switch (lens_info.bf_mode) {
    case 0x10:
        lens_bf_auto_ope();
        return;
    case 0x30:
        r = lens_bf_step1();
        break;
    case 0x31:
        r = lens_bf_step2();
        break;
    case 0x32:
        r = lens_bf_step3();
        break;
    case 0x33:
        r = lens_bf_step4();
        break;
    case 0x34:
        r = lens_bf_step5();
        break;
    case 0x40:
        r = lens_bf_vari_plus();
        break;
    case 0x41:
        r = lens_bf_vari_minus();
        break;
    case 0x50:
        r = lens_bf_comp_plus();
        break;
    case 0x51:
        r = lens_bf_comp_minus();
        break;
    default:
        back_focus_count = 0;
        return;
    }
    // A step that failed ends like one that is done: the mode is idle again.
    if (r != LENS_OPE_RUNNING) lens_info.bf_mode = 2;
}

VX_VOID lens_bf10_ope(VX_VOID) {
    static VX_UINT32 (*const kPresets[10])(VX_VOID) = {moveBf1Inf, moveBf2Inf, moveBf3Inf, moveBf4Inf, moveBf5Inf,
                                                       moveBf1Stg, moveBf2Stg, moveBf3Stg, moveBf4Stg, moveBf5Stg};
    const VX_UINT8 m = lens_info.bf_mode;
    VX_UINT32 r;
    if (m == 0x10) {
        lens_bf_auto_ope();
        return;
    }
    if (m >= 0x30 && m <= 0x39)
        r = kPresets[m - 0x30]();
    else if (m == 0x50)
        r = lens_bf_comp_plus();
    else if (m == 0x51)
        r = lens_bf_comp_minus();
    else {
        back_focus_count = 0;
        return;
    }
    if (r != LENS_OPE_RUNNING) lens_info.bf_mode = 2;
}
