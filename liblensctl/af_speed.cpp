// Autofocus speed and step decisions.
#include "af_speed.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Turns the steepness of the focus curve into a speed index of 0 to 31, and that index into a
// bounded displacement. af_calc_speed_norm chooses by sub-state and step count: tracking goes
// through slope ratio, table lookup and gradual update, while other sub-states use the verify
// speeds. af_calc_displ then converts the index to a distance, which af_limit_displ trims to the
// step limits and the range. No state is kept here; results leave by return value or through the
// pointers passed in.
const VX_UINT8 *speed_row(const AF_SPEED_IN_S *in) {
    return af_uses_tracking_table(in) ? target_speed_table_tracking[in->zoom_class]
                                      : target_speed_table[in->zoom_class];
}

VX_UINT8 tracking_speed(const AF_SPEED_IN_S *in, VX_UINT8 *target_ratio) {
    if (in->target == 2) return 0;
    const VX_UINT8 t =
        af_target_speed(af_slope_ratio(in->grad_lo, in->grad_hi), in->zoom_class, speed_row(in), target_ratio);
    return af_update_speed(in->speed, t, in->zoom_class);
}

VX_UINT8 verify_speed(const AF_SPEED_IN_S *in) {
    if (in->target == 2) return 0;
    const int init = af_init_verify_speed(in);
    // The speed moves at most 2 per step: at speed 10 a wanted 4 gives 8. The lower bound stops at
    // 0 so that the cast cannot wrap.
    return static_cast<VX_UINT8>(std::clamp(init, std::max(in->speed - 2, 0), in->speed + 2));
}

}  // namespace

bool af_uses_tracking_table(const AF_SPEED_IN_S *in) { return in->low_mode == 0 && in->bf_mode != 2; }

VX_UINT32 af_slope_ratio(VX_INT16 grad_lo, VX_INT16 grad_hi) {
    if (grad_lo == AF_GRAD_INVALID || grad_hi == AF_GRAD_INVALID) return 0;
    const VX_UINT32 a = static_cast<VX_UINT32>(std::abs(grad_lo));
    const VX_UINT32 b = static_cast<VX_UINT32>(std::abs(grad_hi));
    // Also keeps the division below away from zero. Slopes of 20 and 30 give 30 * 256 / 20 = 384.
    if (a < 10) return 0;
    return (b * 256) / a;
}

VX_UINT8 af_target_speed(VX_UINT32 r, VX_UINT32 zoom_class, const VX_UINT8 row[AF_SPEEDS], VX_UINT8 *target_ratio) {
    // p must be at least 32, or w is 0 and the interpolation divides by zero.
    const VX_UINT32 p = af_predictive_val_max[zoom_class];
    const VX_INT64 w = p / 32;
    if (r > p) {
        *target_ratio = AF_SPEEDS - 1;
        return row[AF_SPEEDS - 1];
    }
    *target_ratio = static_cast<VX_UINT8>((31 * r + p / 2) / p);
    // With p = 640, w is 20; r = 90 gives i = 4 and (row[5] * 10 + row[4] * 10) / 20, the mean of
    // both columns.
    const VX_UINT32 i = 31 * r / p;
    // Reached when r equals p; going on would read row[32].
    if (i >= AF_SPEEDS - 1) return row[AF_SPEEDS - 1];
    // The columns sit at w i while i comes from 31 r / p, so near the top of a
    // column r may lie past w (i + 1) and the weight of column i turns
    // negative. Signed: a sum below 0 is no speed, not a wrap to one far
    // beyond the table.
    const VX_INT64 t =
        (VX_INT64(row[i + 1]) * (VX_INT64(r) - w * i) + VX_INT64(row[i]) * (w * (i + 1) - VX_INT64(r))) / w;
    return static_cast<VX_UINT8>(std::max<VX_INT64>(t, 0));
}

VX_UINT8 af_update_speed(VX_UINT8 v, VX_UINT8 t, VX_UINT32 zoom_class) {
    const int diff = int(t) - int(v);
    // Speeding up depends on the gap, slowing down on the zoom class. t and v must stay below 32
    // for the gap to index the table.
    const VX_FLOAT q = diff > 0 ? speed_up_update_ratio_table[diff] : speed_down_update_ratio_table[zoom_class];
    int step = static_cast<VX_INT16>(static_cast<VX_FLOAT>(diff) * q);
    // The product is cut toward zero, so a small gap could stall short of the target; at least one
    // index is moved. An equal target leaves the speed alone.
    if (diff > 0 && step < 1) step = 1;
    if (diff < 0 && step >= 0) step = -1;
    return static_cast<VX_UINT8>(std::clamp(v + step, 0, AF_SPEEDS - 1));
}

VX_UINT8 af_init_tracking_speed(const AF_SPEED_IN_S *in) {
    if (in->target == 2 || in->level2 >= 4) return 0;
    const VX_UINT8 first = speed_row(in)[0];
    return af_uses_tracking_table(in) ? first / 2 : first;
}

VX_UINT8 af_init_verify_speed(const AF_SPEED_IN_S *in) {
    if (in->target == 2) return 0;
    const VX_UINT8 half = target_speed_table[in->zoom_class][0] / 2;
    if (in->level2 < 2) return half;
    // Levels 2 and 3 take the mean of both sources: 6 and 4 give 5.
    if (in->level2 < 4) return (verify_init_speed_norm2[1][in->zoom_class] + half) / 2;
    return verify_init_speed_norm2[2][in->zoom_class];
}

VX_UINT8 af_calc_speed_norm(const AF_SPEED_IN_S *in, VX_UINT8 *target_ratio) {
    VX_UINT8 s;
    if (in->mode == AF_MODE_TRACKING)
        s = in->mode_cnt == 0 ? af_init_tracking_speed(in) : tracking_speed(in, target_ratio);
    else
        s = in->mode_cnt == 0 ? af_init_verify_speed(in) : verify_speed(in);
    return std::min<VX_UINT8>(s, AF_SPEEDS - 1);
}

VX_INT32 af_calc_displ(VX_UINT32 mode, VX_UINT32 zoom_class, VX_UINT8 s) {
    const VX_INT32 z = static_cast<VX_INT32>(zoom_class);
    if (mode == AF_MODE_WOBBLING) {
        // Class 0 gives 16 at any speed; class 31 runs from 32 at speed 0 to 64 at speed 31.
        const VX_INT32 lo = 16 + 16 * z / 31, hi = 16 + 48 * z / 31;
        return lo + s * (hi - lo) / 31;
    }
    const VX_INT32 push = af_ideal_distance_push[zoom_class][s];
    return mode == AF_MODE_TRANSITION || mode == AF_MODE_VERIFY ? push : 2 * push;
}

VX_UINT8 af_wobbling_speed(VX_UINT8 level2, VX_UINT8 level3) {
    if (level3 >= 3) return 0;
    return level2 < 2 ? 31 : 15;
}

VX_INT32 af_limit_displ(VX_INT32 cur, VX_INT32 d, const AF_DRIVE_RANGE_S *range, VX_INT32 *hit) {
    // Step limits come first, then the range: from 100 with near_end 110, a step of 20 returns 10.
    d = std::min(std::max(d, range->step_neg), range->step_pos);
    const VX_INT32 next = cur + d;
    *hit = AF_HIT_NONE;
    // Landing exactly on an end counts as reaching it.
    if (next >= range->near_end) {
        *hit = AF_HIT_UPPER;
        return range->near_end - cur;
    }
    if (next <= range->far_end) {
        *hit = AF_HIT_LOWER;
        return range->far_end - cur;
    }
    return d;
}

VX_INT32 af_direct_displ(VX_INT32 cur, VX_INT32 goal, VX_INT32 displ_pos, const AF_DRIVE_RANGE_S *range) {
    goal = std::min(std::max(goal, range->far_end), range->near_end);
    // Returns 0 once cur is at the clipped goal, which callers can take as arrival.
    return std::min(std::max(goal - cur, -displ_pos), displ_pos);
}
