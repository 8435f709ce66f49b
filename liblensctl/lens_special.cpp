// Special drive: a service mode that moves one group at a time, to an
// absolute position, by a number of 4-step pulses or onto its
// photo-interrupter edge, and sets a group's speed and driver setting byte.
// One step a tick while the mode's state bit is set.
#include <stdio.h>

#include "lens_service.h"

// Runs one service request at a time on one of three lens groups, looked up by code 20, 30 or 40
// in a table that ties the code to its positions, limits, side level and step sender.
// opeSpecialDrive takes a tick: stSpInfo.sp_state picks the handler, which sends at most one
// displacement and reports whether it still runs. What is left of a move is kept between ticks in
// sp_phase and the group's drive and detect records. A done or failed result returns the mode to
// idle state 10. State 1 must run first, as the drive speeds are 0 until then.
SP_DRIVE_S st2gDrive, st3gDrive, st4gDrive;
SP_DETECT_S st2gDetect, st3gDetect, st4gDetect;

namespace {

constexpr VX_UINT32 kBadGroup = LENS_RES_SYNTAX_ERROR;

// Bounds of the edge detect: the seek may cross a whole travel, the back-off
// repeats a few times, the approach creeps a few back-offs' worth.
constexpr VX_INT32 kSeekMaxSteps = 6000;
// The first stretch is not counted, so 8 repeats allow nine stretches in all.
constexpr VX_UINT32 kBackoffMaxStretches = 8;
// An approach move is 4 steps, so 128 of them cover 512 steps.
constexpr VX_UINT32 kApproachMaxMoves = 128;
// A setting command may make the speed 0 (or slow) in the middle of a seek or
// back-off, which then spends no steps: these stages are bounded in ticks as
// well, as many as their steps take at one step a tick.
constexpr VX_UINT32 kSeekMaxTicks = kSeekMaxSteps;
// Nine stretches of 96 steps, the longest back-off in kGroups, give 864 ticks.
constexpr VX_UINT32 kBackoffMaxTicks = (kBackoffMaxStretches + 1) * 96;

struct GroupDef {
    VX_UINT8 code;
    const char *name;
    SP_DRIVE_S *drive;
    SP_DETECT_S *detect;
    VX_INT32 LENS_RANGE_S::*min;
    VX_INT32 LENS_RANGE_S::*max;
    VX_INT32 LENS_IDEAL_POS_S::*ideal;
    VX_INT32 LENS_ACTUAL_POS_S::*actual;
    VX_UINT8 LENS_INFO_S::*side;
    int sign_side1;  // seek displacement sign at level 1
    VX_INT32 backoff;
    // Opposite to edge_level in each row. The back-off is positive and the approach negative, so a
    // positive displacement must lead towards this level.
    VX_UINT8 wanted;      // level after the back-off
    VX_UINT8 edge_level;  // level that marks the edge
    VX_INT32 origin;      // the default origin the edge takes
    std::atomic<VX_UINT32> SP_INFO_S::*result;
    ER (*displ)(VX_INT32);
    VX_UINT16 speed;  // start value of the drive speed
};

const GroupDef kGroups[3] = {
    {20, "vari", &st2gDrive, &st2gDetect, &LENS_RANGE_S::vari_min, &LENS_RANGE_S::vari_max, &LENS_IDEAL_POS_S::vari,
     &LENS_ACTUAL_POS_S::vari, &LENS_INFO_S::vari_side, +1, 80, 0, 1, 5888, &SP_INFO_S::det_2g,
     lens_set_vari_actual_displ, 64},
    {30, "vr3g", &st3gDrive, &st3gDetect, &LENS_RANGE_S::vr3g_min, &LENS_RANGE_S::vr3g_max, &LENS_IDEAL_POS_S::vr3g,
     &LENS_ACTUAL_POS_S::vr3g, &LENS_INFO_S::vr3g_side, -1, 80, 1, 0, 12928, &SP_INFO_S::det_3g,
     lens_set_vr3g_actual_displ, 52},
    {40, "comp", &st4gDrive, &st4gDetect, &LENS_RANGE_S::comp_min, &LENS_RANGE_S::comp_max, &LENS_IDEAL_POS_S::comp,
     &LENS_ACTUAL_POS_S::comp, &LENS_INFO_S::comp_side, -1, 96, 1, 0, 1216, &SP_INFO_S::det_4g,
     lens_set_comp_actual_displ, 64},
};

// Converts ideal units to driver steps, 16 to one, with a half rounded up: 1216 gives 76, 23 gives
// 1 and 24 gives 2.
VX_INT32 S(VX_INT32 x) { return (x + 8) >> 4; }

const GroupDef *group_of(VX_UINT8 code) {
    for (const GroupDef &g : kGroups)
        if (g.code == code) return &g;
    return nullptr;
}

// calc2gSpDrive, calc3gSpDrive, calc4gSpDrive.
VX_UINT32 calc_sp_drive(const GroupDef &g) {
    SP_DRIVE_S &d = *g.drive;
    const VX_UINT32 lo = static_cast<VX_UINT32>(lens_range.*g.min);
    const VX_UINT32 hi = static_cast<VX_UINT32>(lens_range.*g.max);
    if (d.drv_target < lo) d.drv_target = lo;
    if (d.drv_target > hi) d.drv_target = hi;
    const VX_INT32 target = static_cast<VX_INT32>(d.drv_target);
    // Phase 255 marks a new request and is where the distance is fixed; a target changed during
    // phase 254 does not alter the running move.
    if (stSpInfo.sp_phase == 255) {
        const VX_INT32 curr = S(lens_curr_ideal.*g.ideal);
        // The vari group counts the other way: its larger positions need positive displacements,
        // those of the other two groups negative ones.
        d.drv_total = g.code == 20 ? curr - S(target) : S(target) - curr;
        // The positions take the destination before any step is sent, so they run ahead of the
        // motor until drv_total is used up.
        lens_curr_ideal.*g.ideal = target;
        lens_curr_actual.*g.actual = S(target);
        lens_next_ideal = lens_curr_ideal;
        lens_next_actual = lens_curr_actual;
        stSpInfo.sp_phase = 254;
    } else if (stSpInfo.sp_phase == 254) {
        if (d.drv_total == 0) {
            stSpInfo.sp_phase = 0;
            return LENS_OPE_DONE;
        }
        const VX_INT32 v = d.drv_speed;
        // The unit has the opposite sign to the total and is cut to what is left, so the sum ends
        // exactly on 0. A total of 24 at speed 10 sends -10, -10 and -4, and the tick after that
        // reports done.
        d.drv_unit = d.drv_total > 0 ? -(d.drv_total < v ? d.drv_total : v) : (-d.drv_total < v ? -d.drv_total : v);
        d.drv_total += d.drv_unit;
        g.displ(d.drv_unit);
    }
    return LENS_OPE_RUNNING;
}

// Detect moves go through here so that det_sum holds the signed sum of the steps, which becomes
// the result.
VX_VOID detect_send(const GroupDef &g, VX_INT32 d) {
    g.displ(d);
    g.detect->det_sum += d;
}

VX_UINT32 detect_give_up(const GroupDef &g, const char *stage) {
    printf("[kova]special drive %s: photo-interrupter never changed during the %s\n", g.name, stage);
    g.detect->det_state = 0;
    g.detect->det_spent = 0;
    g.detect->det_ticks = 0;
    return LENS_OPE_FAILED;
}

// detect2gOrigin, detect3gOrigin, detect4gOrigin.
VX_UINT32 detect_origin(const GroupDef &g) {
    SP_DETECT_S &t = *g.detect;
    const VX_INT32 v = g.drive->drv_speed;
    const VX_UINT8 l = lens_info.*g.side;
    // Built from the side kept at the start, not the present level, so the direction holds for the
    // whole seek.
    const VX_INT32 seek = (t.det_side ? g.sign_side1 : -g.sign_side1) * v;
    switch (t.det_state) {
    case 0:
        cmdAllPiLedOn();
        t.det_state = 1;
        break;
    case 1:
        t.det_side = l;
        // Worked out again because seek above still used the previous det_side.
        detect_send(g, (t.det_side ? g.sign_side1 : -g.sign_side1) * v);
        t.det_spent = static_cast<VX_UINT32>(v);
        t.det_ticks = 0;
        t.det_state = 2;
        break;
    case 2:
        if (l == t.det_side) {
            // The first move is already counted. At speed 64 the seek sends 93 moves, 5952 steps,
            // and gives up when the next would make 6016.
            if ((t.det_spent += static_cast<VX_UINT32>(v)) > static_cast<VX_UINT32>(kSeekMaxSteps) ||
                ++t.det_ticks > kSeekMaxTicks)
                return detect_give_up(g, "seek");
            detect_send(g, seek);
            break;
        }
        // The edge was crossed at seek speed, from either side. Backing off and creeping back
        // makes the final crossing run in the negative direction every time.
        t.det_total = -g.backoff;
        t.det_unit = 0;
        t.det_spent = 0;
        t.det_ticks = 0;
        t.det_state = 5;
        break;
    case 5:
        if (++t.det_ticks > kBackoffMaxTicks) return detect_give_up(g, "back-off");
        if (t.det_total != 0) {
            // Counts up from -backoff to 0: a back-off of 80 at speed 64 sends 64 and then 16, and
            // the level is judged on the following tick.
            const VX_INT32 d = -t.det_total < v ? -t.det_total : v;
            t.det_total += d;
            detect_send(g, d);
        } else if (l != g.wanted) {
            if (++t.det_spent > kBackoffMaxStretches) return detect_give_up(g, "back-off");
            t.det_total = -g.backoff;
            t.det_unit = 0;
        } else {
            t.det_unit = 0;
            t.det_spent = 0;
            t.det_ticks = 0;
            t.det_state = 6;
        }
        break;
    case 6:
        if (l != g.edge_level) {
            if (++t.det_spent > kApproachMaxMoves) return detect_give_up(g, "approach");
            // A fixed 4 steps whatever the drive speed, so the edge is found to within one such
            // move and the move count alone bounds this stage.
            detect_send(g, -4);
            break;
        }
        t.det_total = 0;
        t.det_unit = 0;
        stSpInfo.*g.result = static_cast<VX_UINT32>(t.det_sum);
        t.det_state = 8;
        break;
    case 8:
        // The group stands on its edge, so its position is redefined as the default origin without
        // a move; vari takes 5888 and 368 steps.
        lens_curr_ideal.*g.ideal = g.origin;
        lens_curr_actual.*g.actual = S(g.origin);
        lens_next_ideal = lens_curr_ideal;
        lens_next_actual = lens_curr_actual;
        t.det_state = 0;
        t.det_spent = 0;
        t.det_ticks = 0;
        return LENS_OPE_DONE;
    default:
        break;
    }
    return LENS_OPE_RUNNING;
}

// calc2gSpDrivePulse, calc3gSpDrivePulse, calc4gSpDrivePulse.
VX_UINT32 calc_sp_pulse(const GroupDef &g) {
    // sp_phase is the number of pulses left here: 3 sends 4 steps on three ticks and reports done
    // on the fourth.
    g.detect->det_unit = stSpInfo.sp_dir == 1 ? -4 : 4;
    if (stSpInfo.sp_phase == 0) return LENS_OPE_DONE;
    g.displ(g.detect->det_unit);
    --stSpInfo.sp_phase;
    return LENS_OPE_RUNNING;
}

VX_VOID cmdSpecialSetting() {
    // The message carries the bytes of all three groups in this fixed order, also when one has
    // changed.
    const VX_UINT8 b[3] = {st2gDrive.drv_setting, st3gDrive.drv_setting, st4gDrive.drv_setting};
    lens_drv_send(0x8F, b, sizeof b);
}

}  // namespace

// Also discards speeds and settings made by earlier setting requests. Done is returned at once, so
// state 1 lasts one tick.
VX_UINT32 initSpInfo(VX_VOID) {
    for (const GroupDef &g : kGroups) {
        *g.detect = SP_DETECT_S{};
        g.detect->det_side = 1;
        *g.drive = SP_DRIVE_S{};
        g.drive->drv_speed = g.speed;
        g.drive->drv_setting = 255;
        g.drive->drv_param = 9;
        g.drive->drv_group = g.code;
    }
    return LENS_OPE_DONE;
}

VX_UINT32 procSpIdle(VX_VOID) { return LENS_OPE_DONE; }

VX_UINT32 procSpDrive(VX_VOID) {
    const GroupDef *g = group_of(stSpInfo.sp_group);
    if (!g) return kBadGroup;
    g->drive->drv_target = stSpInfo.sp_target;
    return calc_sp_drive(*g);
}

VX_UINT32 procSpSetting(VX_VOID) {
    const GroupDef *g = group_of(stSpInfo.sp_group);
    if (!g) return kBadGroup;
    SP_DRIVE_S &d = *g->drive;
    d.drv_group = stSpInfo.sp_group;
    d.drv_param = stSpInfo.sp_param1;
    d.drv_setting = stSpInfo.sp_param2;
    d.drv_speed = stSpInfo.sp_speed;
    cmdSpecialSetting();
    return LENS_OPE_DONE;
}

VX_UINT32 procSpDetect(VX_VOID) {
    const GroupDef *g = group_of(stSpInfo.sp_group);
    return g ? detect_origin(*g) : LENS_OPE_RUNNING;
}

VX_UINT32 procSpPulse(VX_VOID) {
    const GroupDef *g = group_of(stSpInfo.sp_group);
    if (!g) return kBadGroup;
    g->drive->drv_target = stSpInfo.sp_target;
    return calc_sp_pulse(*g);
}

// Clearing det_sum here lets the next detect count from 0. Speeds and setting bytes are kept for
// later requests.
VX_VOID resetSpInfo(VX_VOID) {
    stSpInfo.sp_state = 10;
    stSpInfo.sp_phase = 0;
    for (const GroupDef &g : kGroups) {
        g.detect->det_state = 0;
        g.detect->det_sum = 0;
        g.detect->det_spent = 0;
        g.detect->det_ticks = 0;
    }
}

// Manual zoom is served before the request, in the same tick, when its state bit is set.
VX_VOID opeSpecialDrive(VX_UINT32 pattern) {
    if (pattern & LENS_ST_ZOOM) lens_manual_zoom_ope(pattern);
    VX_UINT32 r = LENS_OPE_RUNNING;
    switch (stSpInfo.sp_state) {
    case 1:
        r = initSpInfo();
        break;
    case 10:
        r = procSpIdle();
        break;
    case 11:
        r = procSpDrive();
        break;
    case 12:
        r = procSpSetting();
        break;
    case 13:
        r = procSpDetect();
        break;
    case 14:
        r = procSpPulse();
        break;
    default:
        break;
    }
    // A detect that gave up ends its request like one that is done.
    if (r == LENS_OPE_DONE || r == LENS_OPE_FAILED) resetSpInfo();
}
