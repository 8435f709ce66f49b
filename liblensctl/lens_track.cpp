// Zoom tracking: table lookups and integer interpolation only.
#include "lens_track.h"

namespace {

// Position 18303 takes offset_tele, 18304 takes offset_wide.
constexpr VX_INT32 kOffsetTeleBelow = 18304;  // zoom group positions nearer tele use offset_tele
constexpr VX_INT32 kFarStep = 256;            // curve 1 lies this far above curve 0 everywhere
// While the tracking is expanded, curve 0 drops by this much and takes the curves built on it
// along. Only the last curve is raised by kExpandNear, which leaves it 2048 above its normal
// place.
constexpr VX_INT32 kExpandFar = 2048;
constexpr VX_INT32 kExpandNear = 4096;
// Toward tele, a curve above this position is beyond the focus group's reach
// at speed: the group stays and the focus position follows it.
constexpr VX_INT32 kCompTeleHold = 53312;
// With focus nearer than this, the focus group may lag behind its curve in az_step instead of
// slowing the zoom.
constexpr VX_UINT16 kFocusFollowAbove = 0x7000;

constexpr LENS_TRACK_TABLE_S kTable = lens_track_build();

// Each row holds one increment per curve valid at its position, no more.
constexpr bool rows_match_curve_counts() {
    for (int r = 0; r < lens_track_row_count; ++r) {
        int n = lens_track_curve_count(lens_track_row_vari(r));
        for (int i = 2; i < LENS_TRACK_CURVES; ++i) {
            bool used = i <= n;
            if (!used && lens_track_rows[r].inc[i - 2] != 0) return false;
        }
        // Positions must rise strictly, because lens_track_lerp divides by the distance between
        // two rows.
        if (r > 0 && lens_track_rows[r].k <= lens_track_rows[r - 1].k) return false;
    }
    return lens_track_rows[0].k == 0 && lens_track_rows[lens_track_row_count - 1].k == LENS_TRACK_POINTS - 1;
}
static_assert(rows_match_curve_counts(), "a calibration row does not match the curve count at its position");

// A curve value at a zoom group position: 64 x T[k], interpolated towards the
// next entry on the wide side by the fraction f / 64.
template <typename T>
VX_INT32 curve_value(const T* table, VX_INT32 vari) {
    // The caller must clamp vari first. Beyond the wide end the index stays 0 while f can be
    // non-zero, and table[k - 1] would then lie before the table.
    VX_INT32 k = lens_track_index(vari);
    VX_INT32 f = vari & 63;
    VX_INT32 a = 64 * static_cast<VX_INT32>(table[k]);
    if (f == 0) return a;
    VX_INT32 b = 64 * static_cast<VX_INT32>(table[k - 1]);
    // Rounds to the nearest unit. With entries 20 at k and 19 at k - 1 and f = 32, a is 1280, b is
    // 1216 and the result is 1248.
    return a + ((f * (b - a) + 32) >> 6);
}

VX_INT32 clamp_vari(VX_INT32 vari) {
    if (vari > LENS_VARI_WIDE) return LENS_VARI_WIDE;
    if (vari < LENS_VARI_TELE) return LENS_VARI_TELE;
    return vari;
}

// The curve sums at a focus position, interpolated between focus indices.
VX_INT32 value_at(const LENS_TRACK_S* t, VX_UINT16 p) {
    // Curves lie 0x800 apart in focus. Position 0x1C00 is 0xC00 past the far end, so i = 1 and r =
    // 0x400, halfway between curves 1 and 2.
    if (p < LENS_FOCUS_FAR) p = LENS_FOCUS_FAR;
    VX_INT32 i = (p - LENS_FOCUS_FAR) >> 11;
    VX_INT32 r = p & 0x7FF;
    // Sums past track_pos_max may be left over from another zoom position. Stopping here also
    // keeps i + 1 within the valid ones.
    if (i >= t->track_pos_max) return t->sum_track[t->track_pos_max];
    VX_INT32 v = t->sum_track[i];
    if (r != 0) v += ((t->sum_track[i + 1] - t->sum_track[i]) * r + 1024) >> 11;
    return v;
}

VX_INT32 limit(VX_INT32 v, VX_INT32 lo, VX_INT32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// The third group follows from vari alone, so each shortened step has to set both again.
void set_vari(LENS_IDEAL_POS_S* next, VX_INT32 vari) {
    next->vari = vari;
    next->vr3g = lens_calc_vr3g_pos(vari);
}

enum class Dir { Tele, Wide };

// Tries the step d, looks up where comp would have to stand, and scales d down until comp can
// follow within one tick. Each try refills the curve workspace, so on return it belongs to the
// accepted vari. The per-tick limits must enclose 0: dc is then never 0 at the division, and d
// shrinks until the step fits or reaches 0.
void az_step(LENS_TRACK_S* t, const LENS_IDEAL_POS_S* curr, LENS_IDEAL_POS_S* next, VX_INT32 d, Dir dir,
             VX_UINT16 near_limit) {
    const VX_INT32 pos = t->range->comp_step_pos;
    const VX_INT32 neg = t->range->comp_step_neg;
    next->focus = curr->focus;
    set_vari(next, curr->vari + d);
    for (;;) {
        VX_INT32 nc = lens_calc_comp_pos(t, next->vari, curr->focus, near_limit);
        VX_INT32 dc = nc - curr->comp;
        next->comp = nc;
        // The zoom step is kept and comp stays put. The focus position is read back from the
        // curves at the new vari, so it describes where the focus group really stands.
        if (dir == Dir::Tele && nc > kCompTeleHold) {
            next->comp = curr->comp;
            next->focus = lens_calc_focus_pos(t, next->comp);
            return;
        }
        if (dc >= neg && dc <= pos) return;
        // The full zoom step is kept here and comp moves by its limit only, leaving a gap to the
        // curve for later ticks to close. Focus stays as ordered.
        if (curr->focus > kFocusFollowAbove && (dir == Dir::Tele ? dc < neg : dc > pos)) {
            next->comp = curr->comp + (dc < neg ? neg : pos);
            return;
        }
        if (d == 0) {
            // The focus group stands more than a tick's move off its curve
            // (the curves moved under it): the zoom waits while it catches up.
            next->comp = curr->comp + limit(dc, neg, pos);
            return;
        }
        // Scales in proportion and truncates toward 0. With d = -100, dc = 60 and a limit of 40,
        // the next try is -66.
        d = d * (dc < neg ? neg : pos) / dc;
        set_vari(next, curr->vari + d);
    }
}

}  // namespace

const LENS_TRACK_TABLE_S& lens_track_table() { return kTable; }

// Rounds down to a multiple of 64, that is toward tele: both 73343 and 73280 give index 1.
VX_INT32 lens_track_index(VX_INT32 vari) { return (LENS_VARI_WIDE - (clamp_vari(vari) & ~63)) >> 6; }

// Curve n lies at focus (n + 2) * 0x800, so 12 curves reach 0x7000 and 21 reach 0xB800. The nearer
// limit is also published in the shared range, even when vari is just a trial position.
void lens_calc_track_max(LENS_TRACK_S* t, VX_INT32 vari, VX_UINT16 near_limit) {
    VX_UINT8 n = lens_track_curve_count(vari);
    VX_UINT16 last = static_cast<VX_UINT16>((n + 2) * 0x800);  // focus position of curve n
    t->track_pos_max = n;
    t->focus_pos_max = near_limit < last ? near_limit : last;
    t->range->focus_near_end = t->focus_pos_max;
}

void lens_calc_sum_track(LENS_TRACK_S* t, VX_INT32 vari) {
    vari = clamp_vari(vari);
    VX_INT32 k = lens_track_index(vari);
    VX_INT32 offset = vari < kOffsetTeleBelow ? t->offset.offset_tele : t->offset.offset_wide;
    VX_INT32* s = t->sum_track;
    // The back-focus offset counts in sixteenths, rounded: an offset of 100 with weight 10 adds
    // (1000 + 8) >> 4 = 63, and weight 16 adds it whole.
    s[0] = curve_value(kTable.track_0, vari) + ((offset * kTable.delta_x[k] + 8) >> 4) + t->range->comp_min;
    if (t->track_expand == 1) s[0] -= kExpandFar;
    s[1] = s[0] + kFarStep;
    // Uses the curve count that lens_calc_track_max left in track_pos_max, so that call must come
    // first for the same vari.
    for (int i = 2; i <= t->track_pos_max; ++i) s[i] = s[i - 1] + curve_value(kTable.lens_track_array[i], vari);
    if (t->track_expand == 1) s[t->track_pos_max] += kExpandNear;
}

VX_INT32 lens_calc_comp_pos(LENS_TRACK_S* t, VX_INT32 vari, VX_UINT16 focus, VX_UINT16 near_limit) {
    // The curve count first: the sums run up to it.
    lens_calc_track_max(t, vari, near_limit);
    lens_calc_sum_track(t, vari);
    VX_INT32 comp_max = t->range->comp_max;
    VX_INT32 near = value_at(t, t->focus_pos_max);
    if (near > comp_max) near = comp_max;
    // While comp_range_hold is 1 the published ends stay frozen, but the returned position still
    // follows the new sums.
    if (t->range->comp_range_hold != 1) {
        t->range->comp_far = t->sum_track[0];
        t->range->comp_near = near;
    }
    if (focus >= t->focus_pos_max) return near;
    VX_INT32 v = value_at(t, focus);
    return v > comp_max ? comp_max : v;
}

// The inverse of the curve lookup, valid for the sums now in the workspace. Where two curves
// coincide, the farther focus index wins. With sums 1000 and 1256 for curves 0 and 1, comp 1064 is
// a quarter of the way and gives 0x1200.
VX_UINT16 lens_calc_focus_pos(const LENS_TRACK_S* t, VX_INT32 comp) {
    const VX_INT32* s = t->sum_track;
    for (int i = 0; i <= t->track_pos_max; ++i) {
        if (s[i] == comp) return static_cast<VX_UINT16>(LENS_FOCUS_FAR + 0x800 * i);
        if (s[i] > comp) {
            if (i == 0) return LENS_FOCUS_FAR;
            VX_UINT32 d = static_cast<VX_UINT32>(s[i] - s[i - 1]);
            VX_UINT32 num = (static_cast<VX_UINT32>(comp - s[i - 1]) << 11) + (d >> 1);
            return static_cast<VX_UINT16>(LENS_FOCUS_FAR + 0x800 * (i - 1) + num / d);
        }
    }
    return LENS_FOCUS_NEAR;
}

VX_INT32 lens_calc_vr3g_pos(VX_INT32 vari) { return kTable.vr3g_track[lens_track_index(vari)]; }

VX_INT32 lens_calc_nd_comp_pos(VX_INT32 vari) { return kTable.track_nd_correction[lens_track_index(vari)]; }

// Takes effect at the next lens_calc_sum_track; sums already in the workspace stay as they are.
void lens_track_expand(LENS_TRACK_S* t) { t->track_expand = 1; }

void lens_track_restore(LENS_TRACK_S* t) { t->track_expand = 0; }

void lens_az_tele_dir(LENS_TRACK_S* t, const LENS_IDEAL_POS_S* curr, LENS_IDEAL_POS_S* next, VX_INT32 d,
                      VX_INT32 vari_displ, VX_UINT16 near_limit) {
    // Limits the tele direction only, so the caller must pass a d that is not positive.
    if (d < -vari_displ) d = -vari_displ;
    az_step(t, curr, next, d, Dir::Tele, near_limit);
}

void lens_az_wide_dir(LENS_TRACK_S* t, const LENS_IDEAL_POS_S* curr, LENS_IDEAL_POS_S* next, VX_INT32 d,
                      VX_INT32 vari_displ, VX_UINT16 near_limit) {
    if (d > vari_displ) d = vari_displ;
    az_step(t, curr, next, d, Dir::Wide, near_limit);
}

VX_INT32 lens_zf_direct_vari_step(LENS_TRACK_S* t, const LENS_IDEAL_POS_S* curr, VX_INT32 dest_vari,
                                  VX_INT32 vari_displ, VX_UINT16 near_limit) {
    const VX_INT32 pos = t->range->comp_step_pos;
    const VX_INT32 neg = t->range->comp_step_neg;
    VX_INT32 step = limit(dest_vari - curr->vari, -vari_displ, vari_displ);
    for (;;) {
        // The sums in the workspace may belong to a longer, rejected step here, so a caller that
        // needs the curves must look up comp again for the returned position.
        if (step == 0) return curr->vari;
        VX_INT32 dc = lens_calc_comp_pos(t, curr->vari + step, curr->focus, near_limit) - curr->comp;
        if (dc >= neg && dc <= pos) return curr->vari + step;
        step = step * (dc < neg ? neg : pos) / dc;
    }
}
