// Step 5 of the back-focus adjustment: the wide offset, then each group's
// photo-interrupter edge found while the position records stay frozen; the
// coordinate of each edge becomes the group's origin. The groups return to
// the start position and the new record goes to the store. One sub-state a
// tick.
//
// What the firmware can see of a bad measurement: a search whose sensor never
// changes (every stage is bounded), a driver message the pool could not take
// (the lens task counts them), and an edge found away from where the origins
// in force put it (the zoom and third groups' coordinates are never shifted,
// the comp's only by the known shift of step 2). Steps the motor loses
// without a sign (a stall short of the bound) are invisible to it beyond
// that check. A measurement with any of these stores nothing and the lens
// initialises again from the stored origins, so the library and the lens
// agree once more.
#include <stdio.h>

#include <initializer_list>

#include "lens_service.h"

namespace {

enum Grp { kVari, kComp, kVr3g };

const VX_INT32 kInitDispl[LENS_FPS_INDX_NUM] = {832, 998, 1664};
constexpr VX_UINT16 kStartFocus = 20781;
constexpr VX_INT32 kCompWide = 2944;

// Bounds, as in the initialisation: the coarse search may cross a whole
// travel; the back-off repeats a few times; the approach creeps a few
// back-offs' worth.
constexpr VX_INT32 kCoarseMaxSteps = 6000;
constexpr VX_INT32 kBackoffMaxStretches = 8;
constexpr VX_INT32 kApproachMaxMoves = 128;
// How far a measured edge may lie from where the origins in force put it
// (the approach's own spread is a step of 4).
constexpr VX_INT32 kOriginTolerance = 16 * 16;

struct GroupDef {
    const char *name;
    VX_UINT8 LENS_INFO_S::*side;
    int sign_side1;  // search displacement sign at level 1
    VX_INT32 backoff;
    VX_UINT8 wanted;      // level after the back-off
    VX_UINT8 edge_level;  // level that marks the edge
    int travel_sign;      // travel = travel_sign x sum
    VX_INT32 LENS_IDEAL_POS_S::*ideal;
    VX_INT32 LENS_ACTUAL_POS_S::*actual;
    ER (*displ)(VX_INT32);
};

const GroupDef kGroup[3] = {
    {"vari", &LENS_INFO_S::vari_side, +1, 80, 0, 1, -1, &LENS_IDEAL_POS_S::vari, &LENS_ACTUAL_POS_S::vari,
     lens_set_vari_actual_displ},
    {"comp", &LENS_INFO_S::comp_side, -1, 96, 1, 0, +1, &LENS_IDEAL_POS_S::comp, &LENS_ACTUAL_POS_S::comp,
     lens_set_comp_actual_displ},
    {"vr3g", &LENS_INFO_S::vr3g_side, -1, 80, 1, 0, +1, &LENS_IDEAL_POS_S::vr3g, &LENS_ACTUAL_POS_S::vr3g,
     lens_set_vr3g_actual_displ},
};

struct GroupState {
    VX_UINT8 side;
    VX_INT32 unit;
    VX_INT32 total;
    VX_INT32 sum;
    VX_UINT32 pi_wait;
    VX_INT32 spent;
    VX_INT32 org;  // the measured origin, kept until the record is stored
};

GroupState s_g[3];
VX_INT32 wait_time = 0;
VX_UINT32 s_lost_at_start = 0;
VX_INT16 s_offset_wide_before = 0;

VX_INT32 S(VX_INT32 x) { return (x + 8) >> 4; }
VX_INT32 table_step() { return S(kInitDispl[lens_info.fps_indx < LENS_FPS_INDX_NUM ? lens_info.fps_indx : 0]); }
VX_UINT8 level(Grp g) { return lens_info.*kGroup[g].side; }

VX_VOID send(Grp g, VX_INT32 d) {
    kGroup[g].displ(d);
    s_g[g].sum -= d;
}

// Nothing of the measurement is kept: the sensors go dark, the wide offset
// returns to what it was, and the lens initialises again from the stored
// origins (the records no longer match the lens once a group has searched).
VX_UINT32 give_up(const char *what, const char *name) {
    printf("[kova] back_focus --- %s %s; origins not stored\n", name, what);
    cmdAllPiLedOff();
    lens_bf_set_offset_wide(s_offset_wide_before);
    lens_bf_step5_reset();
    lens_bf_shift_clear();
    lens_state_set(LENS_ST_INIT);
    return LENS_OPE_FAILED;
}

VX_VOID search_start(Grp g) {
    GroupState &s = s_g[g];
    s.side = level(g);
    s.unit = table_step();
    const VX_INT32 d = (s.side ? kGroup[g].sign_side1 : -kGroup[g].sign_side1) * s.unit;
    kGroup[g].displ(d);
    s.sum = -d;
    s.spent = s.unit;
}

// true when the stage is over; *failed when its bound was reached.
bool search(Grp g, bool *failed) {
    GroupState &s = s_g[g];
    if (level(g) == s.side) {
        if ((s.spent += s.unit) > kCoarseMaxSteps) return *failed = true;
        send(g, (s.side ? kGroup[g].sign_side1 : -kGroup[g].sign_side1) * s.unit);
        return false;
    }
    s.total = kGroup[g].backoff;
    s.spent = 0;
    return true;
}

bool back_off(Grp g, bool *failed) {
    GroupState &s = s_g[g];
    if (s.total != 0) {
        const VX_INT32 u = table_step();
        const VX_INT32 d = s.total < u ? s.total : u;
        s.total -= d;
        send(g, d);
        return false;
    }
    if (level(g) == kGroup[g].wanted) {
        s.pi_wait = 2;
        s.spent = 0;
        return true;
    }
    if (++s.spent > kBackoffMaxStretches) return *failed = true;
    s.total = kGroup[g].backoff;
    return false;
}

bool approach(Grp g, bool *failed) {
    GroupState &s = s_g[g];
    const GroupDef &d = kGroup[g];
    if (s.pi_wait > 0) {
        --s.pi_wait;
        return false;
    }
    s.pi_wait = 2;
    if (level(g) != d.edge_level) {
        if (++s.spent > kApproachMaxMoves) return *failed = true;
        send(g, -4);
        return false;
    }
    VX_INT32 &ideal = lens_next_ideal.*d.ideal;
    ideal += 16 * d.travel_sign * s.sum;
    lens_next_actual.*d.actual = S(ideal);
    s.org = ideal;
    return true;
}

// The edges where the origins in force (and step 2's shift of the comp
// coordinate) put them?
const char *origin_disagrees() {
    const VX_INT32 expected[3] = {lens_bf_mem.vari_org, lens_bf_mem.comp_org + lens_bf_comp_shift(),
                                  lens_bf_mem.vr3g_org};
    for (Grp g : {kVari, kComp, kVr3g}) {
        const VX_INT32 off = s_g[g].org - expected[g];
        if (off > kOriginTolerance || off < -kOriginTolerance) return kGroup[g].name;
    }
    return nullptr;
}

VX_VOID send_record() {
    VX_UINT8 b[17];
    const VX_UINT32 words[3] = {static_cast<VX_UINT32>(lens_bf_mem.vari_org.load()),
                                static_cast<VX_UINT32>(lens_bf_mem.comp_org.load()),
                                static_cast<VX_UINT32>(lens_bf_mem.vr3g_org.load())};
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 4; ++i) b[4 * w + i] = static_cast<VX_UINT8>(words[w] >> (8 * i));
    const VX_UINT16 halves[2] = {static_cast<VX_UINT16>(lens_bf_mem.offset_wide.load()),
                                 static_cast<VX_UINT16>(lens_bf_mem.offset_tele.load())};
    for (int h = 0; h < 2; ++h) {
        b[12 + 2 * h] = static_cast<VX_UINT8>(halves[h]);
        b[13 + 2 * h] = static_cast<VX_UINT8>(halves[h] >> 8);
    }
    b[16] = LENS_PKT_END;
    lens_drv_send(0x94, b, sizeof b);
}

VX_VOID start_position() {
    LENS_IDEAL_POS_S &n = lens_next_ideal;
    n.vari = lens_conv_zoom_to_vari(0);
    n.opt_zoom = lens_conv_vari_to_zoom(n.vari);
    n.vr3g = lens_calc_vr3g_pos(n.vari);
    n.comp = lens_calc_comp_pos(&lens_track, n.vari, kStartFocus, lens_info.near_lim_pos);
    n.focus = lens_calc_focus_pos(&lens_track, n.comp);
    lens_next_actual = {lens_actual_rest(n.vari), lens_actual_rest(n.comp), lens_actual_rest(n.vr3g)};
}

}  // namespace

VX_VOID lens_bf_step5_reset(VX_VOID) {
    for (GroupState &s : s_g) s = GroupState{};
    wait_time = 0;
    lens_bf_set_count(0);
}

VX_UINT32 lens_bf_step5(VX_VOID) {
    VX_UINT8 c = lens_bf_count();
    bool failed = false;
    auto next_if = [&](bool over) {
        if (over) lens_bf_set_count(static_cast<VX_UINT8>(c + 1));
    };
    switch (c) {
    case 0:
        s_offset_wide_before = lens_bf_mem.offset_wide;
        s_lost_at_start = lens_lost_messages();
        for (GroupState &s : s_g) s = GroupState{};
        lens_bf_set_offset_wide(lens_curr_ideal.comp - kCompWide);
        cmdAllPiLedOn();
        wait_time = 2;
        next_if(true);
        break;
    case 1:
        if (wait_time-- != 0) break;
        search_start(kVari);
        next_if(true);
        break;
    case 4:
    case 7:
        search_start(c == 4 ? kComp : kVr3g);
        next_if(true);
        break;
    case 2:
    case 5:
    case 8:
        next_if(search(Grp((c - 2) / 3), &failed));
        if (failed) return give_up("photo-interrupter never changed during the search of", kGroup[(c - 2) / 3].name);
        break;
    case 3:
    case 6:
    case 9:
        next_if(back_off(Grp((c - 3) / 3), &failed));
        if (failed) return give_up("photo-interrupter never changed during the back-off of", kGroup[(c - 3) / 3].name);
        break;
    case 10:
    case 11:
    case 12: {
        const Grp g = c == 10 ? kVari : c == 11 ? kComp : kVr3g;
        next_if(approach(g, &failed));
        if (failed) return give_up("photo-interrupter never changed during the approach of", kGroup[g].name);
        break;
    }
    case 13: {
        const VX_INT32 vari = lens_conv_zoom_to_vari(0);
        const VX_INT32 vr3g = lens_calc_vr3g_pos(vari);
        const VX_INT32 comp = lens_calc_comp_pos(&lens_track, vari, kStartFocus, lens_info.near_lim_pos);
        lens_next_ideal.vari = vari;
        lens_next_ideal.vr3g = vr3g;
        lens_next_ideal.comp = comp;
        lens_next_actual = {S(vari), S(comp), S(vr3g)};
        s_g[kVari].total = lens_calc_vr2g_pos(S(vari)) - S(s_g[kVari].org);
        s_g[kVr3g].total = S(s_g[kVr3g].org) - S(vr3g);
        s_g[kComp].total = S(s_g[kComp].org) - S(comp);
        next_if(true);
        break;
    }
    case 14: {
        const VX_INT32 u = table_step();
        for (Grp g : {kVari, kComp, kVr3g}) {
            VX_INT32 &total = s_g[g].total;
            if (total == 0) continue;
            const VX_INT32 d = total > 0 ? (total < u ? total : u) : -(-total < u ? -total : u);
            total -= d;
            kGroup[g].displ(d);
        }
        next_if(s_g[kVari].total == 0 && s_g[kComp].total == 0 && s_g[kVr3g].total == 0);
        break;
    }
    case 15: {
        if (lens_lost_messages() != s_lost_at_start) return give_up("driver messages were lost during", "the search");
        if (const char *g = origin_disagrees()) return give_up("edge away from its origin: steps lost by", g);
        lens_bf_mem.vari_org = s_g[kVari].org;
        lens_bf_mem.comp_org = s_g[kComp].org;
        lens_bf_mem.vr3g_org = s_g[kVr3g].org;
        printf("[kova] back_focus ---  vari_org=%ld comp_org=%ld vr3g_org=%ld offset_wide=%ld offset_tele=%ld\n",
               static_cast<long>(lens_bf_mem.vari_org), static_cast<long>(lens_bf_mem.comp_org),
               static_cast<long>(lens_bf_mem.vr3g_org), static_cast<long>(lens_bf_mem.offset_wide),
               static_cast<long>(lens_bf_mem.offset_tele));
        send_record();
        cmdAllPiLedOff();
        start_position();
        next_if(true);
        break;
    }
    case 16:
        lens_set_drv_count(40, static_cast<VX_UINT32>(lens_curr_ideal.comp));
        lens_set_drv_count(20, static_cast<VX_UINT32>(lens_calc_vr2g_pos(lens_curr_actual.vari) * 16));
        lens_set_drv_count(30, static_cast<VX_UINT32>(lens_curr_ideal.vr3g));
        // The stored origins now describe the coordinates in use: no shift remains.
        lens_bf_shift_clear();
        lens_bf_set_count(0);
        return LENS_OPE_DONE;
    default:
        break;
    }
    return LENS_OPE_RUNNING;
}
