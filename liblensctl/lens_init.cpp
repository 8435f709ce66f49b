// Lens initialisation: each group seeks its photo-interrupter edge, meets it
// at 4 steps a tick from the same side every time, takes its stored origin
// there and drives to the start position. One step per tick.
//
// Every stage of a search has a bound: a sensor that never changes (stuck,
// missing, or no level reports) ends the search with a message, and the lens
// stays not ready instead of seeking for ever.
#include <stdio.h>

#include <initializer_list>

#include "lens_service.h"

namespace {

enum Grp { kVari, kComp, kVr3g };

// Ideal units a tick by frame-rate index; the same for every group and stage.
const VX_INT32 kInitDispl[LENS_FPS_INDX_NUM] = {832, 998, 1664};

// The focus position the start position puts the focus group on.
constexpr VX_UINT16 kStartFocus = 20781;

// Bounds. The coarse seek may cross more than a whole travel (the zoom group's
// 4584 steps are the longest); the slower stages cross at most a few ticks'
// worth of the stage before; the back-off repeats a few stretches.
constexpr VX_INT32 kCoarseMaxSteps = 6000;
constexpr VX_INT32 kSeekMaxTicks = 64;
constexpr VX_INT32 kBackoffMaxStretches = 8;
constexpr VX_INT32 kApproachMaxTicks = 128;

struct GroupDef {
    const char *name;
    VX_UINT8 LENS_INFO_S::*side;
    int sign_side1;  // search sign on side 1 (side 0: the opposite)
    VX_INT32 backoff;
    VX_UINT8 wait_level;
    VX_UINT8 origin_level;
    ER (*detect)(VX_UINT8, VX_UINT8);
    ER (*displ)(VX_INT32);
};

const GroupDef kGroup[3] = {
    {"vari", &LENS_INFO_S::vari_side, +1, 80, 0, 1, lens_set_vari_pi_detection, lens_set_vari_actual_displ},
    {"comp", &LENS_INFO_S::comp_side, -1, 96, 1, 0, lens_set_comp_pi_detection, lens_set_comp_actual_displ},
    {"vr3g", &LENS_INFO_S::vr3g_side, -1, 80, 1, 0, lens_set_vr3g_pi_detection, lens_set_vr3g_actual_displ},
};

struct GroupState {
    VX_UINT32 mode;
    VX_UINT8 side;
    VX_INT32 total;
    VX_UINT32 settle;
    VX_INT32 spent;  // steps or ticks spent in the current stage, for its bound
};

GroupState s_g[3];
VX_UINT8 init_drv_counter = 0;
// No sensor is polled after a failure, and the module learns the levels only
// when the lens moves: a new attempt seeks from the second notice it brings,
// the first after the attempt's first drive pass.
VX_UINT8 s_levels_wait = 0;

VX_INT32 step_of(VX_INT32 table) { return (table + 8) >> 4; }
VX_INT32 det_step() { return step_of(kInitDispl[lens_info.fps_indx < 3 ? lens_info.fps_indx : 0]); }

int sign(const GroupDef &d, VX_UINT8 side) { return side ? d.sign_side1 : -d.sign_side1; }

VX_UINT8 level(const GroupDef &d) { return lens_info.*d.side; }

VX_INT32 counted_step(VX_INT32 *total, VX_INT32 u) {
    VX_INT32 d = 0;
    if (*total >= 1) d = -(*total < u ? *total : u);
    if (*total <= -1) d = -*total < u ? -*total : u;
    *total += d;
    return d;
}

// A stored start zoom in the digital range (never written by the library,
// which stores at most the optical end) starts at the optical end.
VX_UINT16 start_zoom() {
    if (stMemZoom.ucMemZoomEnable != 1) return 0;
    const VX_UINT16 z = stMemZoom.usMemZoomPos.load();
    return z > LENS_ZOOM_OPT_MAX ? LENS_ZOOM_OPT_MAX : z;
}

VX_INT32 origin_of(Grp g) {
    return g == kVari   ? lens_bf_mem.vari_org.load()
           : g == kComp ? lens_bf_mem.comp_org.load()
                        : lens_bf_mem.vr3g_org.load();
}

// The start target in steps; writes the group's start position into the
// current records for this tick's calculation.
VX_INT32 start_target(Grp g) {
    const VX_INT32 v = lens_conv_zoom_to_vari(start_zoom());
    lens_curr_ideal.vari = v;
    lens_curr_actual.vari = lens_actual_rest(v);
    switch (g) {
    case kVari:
        printf("[kova]lens_init lens_bf_mem.vari_org : %d (VARI_IDEAL_ORIGIN:5888)\n", origin_of(g));
        return lens_calc_vr2g_pos(lens_actual_rest(v));
    case kComp: {
        printf("[kova]lens_init lens_bf_mem.comp_org : %d (COMP_IDEAL_ORIGIN:1216)\n", origin_of(g));
        lens_curr_ideal.comp = lens_calc_comp_pos(&lens_track, v, kStartFocus, lens_info.near_lim_pos);
        return lens_curr_actual.comp = lens_actual_rest(lens_curr_ideal.comp);
    }
    default:
        printf("[kova]lens_init lens_bf_mem.vr3g_org : %d (VR3G_IDEAL_ORIGIN:12928)\n", origin_of(g));
        lens_curr_ideal.vr3g = lens_calc_vr3g_pos(v);
        return lens_curr_actual.vr3g = lens_actual_rest(lens_curr_ideal.vr3g);
    }
}

// Ends every search: the sensors are off and disarmed, the initialisation
// is over (no sensor is polled any more, and the start-up ends, so the camera
// works without its lens) and its failure shows: the lens is not ready, the
// commands that move it are refused. A new request starts a new attempt.
VX_VOID give_up(Grp g, const char *stage) {
    printf("[kova]lens_init %s: photo-interrupter never changed during the %s; lens not ready\n", kGroup[g].name,
           stage);
    for (const GroupDef &d : kGroup) d.detect(0, 0);
    cmdAllPiLedOff();
    for (GroupState &s : s_g) s = GroupState{};
    init_drv_counter = 0;
    lens_state_set(LENS_ST_INIT_FAILED);
    lens_state_clr(LENS_ST_INIT);
}

VX_BOOL start_met(Grp g) {
    if (g == kComp) return VX_TRUE;
    return s_g[kComp].mode >= 3 && s_g[kComp].mode <= 8;
}

// Arms the stop for the other level and seeks at u steps a tick.
VX_VOID seek_next(Grp g, VX_INT32 u, VX_UINT32 next_mode) {
    const GroupDef &d = kGroup[g];
    GroupState &s = s_g[g];
    d.detect(0, 0);
    s.side = level(d);
    d.detect(1, static_cast<VX_UINT8>(1 - s.side));
    d.displ(sign(d, s.side) * u);
    s.mode = next_mode;
    s.spent = 0;
}

// One step of one group; false when its search gave up.
VX_BOOL group_step(Grp g) {
    const GroupDef &d = kGroup[g];
    GroupState &s = s_g[g];
    const VX_UINT8 l = level(d);
    switch (s.mode) {
    case 0:
        if (g == kVari) cmdAllPiLedOn();
        s = GroupState{};
        s.mode = 1;
        return VX_TRUE;
    case 1:
        if (!start_met(g) || s_levels_wait != 0) return VX_TRUE;
        s.side = l;
        d.detect(1, static_cast<VX_UINT8>(1 - s.side));
        d.displ(sign(d, s.side) * det_step());
        s.mode = 2;
        s.spent = det_step();
        return VX_TRUE;
    case 2:
        if (l == s.side) {
            if ((s.spent += det_step()) > kCoarseMaxSteps) return give_up(g, "coarse seek"), VX_FALSE;
            d.displ(sign(d, s.side) * det_step());
            return VX_TRUE;
        }
        seek_next(g, 16, 3);
        return VX_TRUE;
    case 3:
        if (l == s.side) {
            if (++s.spent > kSeekMaxTicks) return give_up(g, "medium seek"), VX_FALSE;
            d.displ(sign(d, s.side) * 16);
            return VX_TRUE;
        }
        seek_next(g, 4, 4);
        return VX_TRUE;
    case 4:
        if (l == s.side) {
            if (++s.spent > kSeekMaxTicks) return give_up(g, "fine seek"), VX_FALSE;
            d.displ(sign(d, s.side) * 4);
            return VX_TRUE;
        }
        d.detect(0, 0);
        s.total = -d.backoff;
        s.settle = 3;
        s.mode = 5;
        s.spent = 0;
        return VX_TRUE;
    case 5:
        if (s.total != 0) {
            d.displ(counted_step(&s.total, det_step()));
        } else if (l == d.wait_level) {
            d.detect(1, d.origin_level);
            s.settle = 1;
            s.mode = 6;
            s.spent = 0;
        } else if (s.settle == 0) {
            if (++s.spent > kBackoffMaxStretches) return give_up(g, "back-off"), VX_FALSE;
            s.settle = 3;
            s.total = -det_step();
        } else {
            --s.settle;
        }
        return VX_TRUE;
    case 6: {
        if (s.settle > 0) {
            --s.settle;
            return VX_TRUE;
        }
        s.settle = 1;
        if (l != d.origin_level) {
            if (++s.spent > kApproachMaxTicks) return give_up(g, "final approach"), VX_FALSE;
            d.displ(-4);
            return VX_TRUE;
        }
        if (g == kComp && s_g[kVr3g].mode != 7 && s_g[kVr3g].mode != 8) return VX_TRUE;
        d.detect(0, 0);
        const VX_INT32 target = start_target(g);
        const VX_INT32 origin = lens_actual_moving(origin_of(g));
        s.total = g == kVari ? origin - target : target - origin;
        s.mode = 7;
        return VX_TRUE;
    }
    case 7:
        if (s.total != 0)
            d.displ(counted_step(&s.total, det_step()));
        else
            s.mode = 8;
        return VX_TRUE;
    default:
        return VX_TRUE;
    }
}

}  // namespace

VX_VOID lens_init_reset(VX_VOID) {
    for (GroupState &s : s_g) s = GroupState{};
    init_drv_counter = 0;
    s_levels_wait = 0;
}

VX_BOOL lens_init_failed(VX_VOID) { return (lens_state() & LENS_ST_INIT_FAILED) != 0 ? VX_TRUE : VX_FALSE; }

VX_VOID lens_init_ope(VX_VOID) {
    // Asked again after a failure: a new attempt from the stored origins.
    if (lens_init_failed()) {
        lens_state_clr(LENS_ST_INIT_FAILED);
        s_levels_wait = 2;
    }
    for (Grp g : {kVari, kComp, kVr3g})
        if (!group_step(g)) return;
    const bool done = s_g[kVari].mode == 8 && s_g[kComp].mode == 8 && s_g[kVr3g].mode == 8;
    if (!done) return;
    if (init_drv_counter == 0) {
        cmdAllPiLedOff();
        const VX_INT32 v = lens_conv_zoom_to_vari(start_zoom());
        lens_curr_ideal.vari = v;
        lens_curr_actual.vari = lens_actual_rest(v);
        lens_curr_ideal.opt_zoom = lens_conv_vari_to_zoom(v);
        lens_curr_ideal.vr3g = lens_calc_vr3g_pos(v);
        lens_curr_actual.vr3g = lens_actual_rest(lens_curr_ideal.vr3g);
        lens_curr_ideal.comp = lens_calc_comp_pos(&lens_track, v, kStartFocus, lens_info.near_lim_pos);
        lens_curr_ideal.focus = lens_calc_focus_pos(&lens_track, lens_curr_ideal.comp);
        lens_curr_actual.comp = lens_actual_rest(lens_curr_ideal.comp);
        lens_next_ideal = lens_curr_ideal;
        lens_next_actual = lens_curr_actual;
        init_drv_counter = 1;
        return;
    }
    lens_set_drv_count(40, static_cast<VX_UINT32>(lens_curr_ideal.comp));
    lens_set_drv_count(20, static_cast<VX_UINT32>(lens_calc_vr2g_pos(lens_curr_actual.vari) * 16));
    lens_set_drv_count(30, static_cast<VX_UINT32>(lens_curr_ideal.vr3g));
    init_drv_counter = 0;
    for (GroupState &s : s_g) s = GroupState{};
    lens_state_clr(LENS_ST_INIT);
    lens_state_set(LENS_ST_INIT_DONE);
    // The records now count from the origins: no back-focus shift remains.
    lens_bf_shift_clear();
}

VX_VOID lens_judge_side(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    const VX_UINT32 vari = lens_get_le32(p), vr3g = lens_get_le32(p + 4), comp = lens_get_le32(p + 8);
    if (s_levels_wait != 0) --s_levels_wait;
    struct {
        VX_UINT8 *side;
        VX_UINT32 word;
    } order[] = {{&lens_info.comp_side, comp}, {&lens_info.vari_side, vari}, {&lens_info.vr3g_side, vr3g}};
    for (auto &o : order) {
        const bool change = (*o.side == 0 && o.word == 1) || (*o.side == 1 && o.word == 0);
        if (!change) continue;
        *o.side = static_cast<VX_UINT8>(o.word);
        printf("PI[comp][vari][vr3g]=[%d][%d][%d]\n", lens_info.comp_side, lens_info.vari_side, lens_info.vr3g_side);
    }
}
