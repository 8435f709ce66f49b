// Peak and reference tracking arithmetic.
#include "af_peak.h"

#include <algorithm>
#include <cstdlib>

#include "af_eval.h"

// Decides when a focus detector has passed its peak and how values and positions compare with a
// reference. The caller keeps the records: af_peak_renews() tells it when to replace a peak,
// af_peak_thrsh() gives the level that marks the peak as passed, and af_peak_status() combines the
// resulting flags. For the reference, af_fid_bands() must fill the bounds before either class
// function reads them.
const VX_INT32 peak_level_thrsh[5] = {383, 255, 127, 63, 31};
const VX_INT32 peak_proportion_hi_tele[6] = {246, 246, 246, 246, 246, 246};
const VX_INT32 peak_proportion_lo_tele[6] = {246, 246, 246, 246, 246, 246};
const VX_INT32 peak_proportion_hi_wide[6] = {251, 251, 251, 251, 251, 251};
const VX_INT32 peak_proportion_lo_wide[6] = {251, 251, 251, 251, 251, 251};
const VX_INT32 peak_proportion_lo_tele_low_mode[6] = {251, 251, 251, 251, 249, 244};
const VX_INT32 peak_subtrahend[4] = {30, 38, 30, 38};
// Indexed by zoom class and compared with distances times 16: at class 0, 44 steps (704) are in
// range and 45 (720) are not.
const VX_INT32 peak_range_thrsh[32] = {708,  708,  708,  732,  760,  786,  814,  842,  870,  898,  926,
                                       954,  982,  1008, 1036, 1064, 1092, 1120, 1148, 1176, 1202, 1230,
                                       1258, 1286, 1314, 1342, 1370, 1398, 1426, 1448, 1480, 1536};

namespace {
const VX_INT32 kFidUpper[AF_FID_BANDS] = {274, 282, 290, 386};
const VX_INT32 kFidLower[AF_FID_BANDS] = {238, 230, 222, 128};

// f x m / 256 with the product wrapping in 32 bits, truncating toward zero.
VX_INT32 band(VX_INT32 f, VX_INT32 m) {
    return static_cast<VX_INT32>(static_cast<VX_UINT32>(f) * static_cast<VX_UINT32>(m)) / 256;
}
}  // namespace

VX_INT32 af_focus_depth(int k, bool microscope) {
    const VX_INT32 depth = lens_is_lo_detector(k) ? 288 : 272;
    return microscope ? depth / 3 : depth;
}

VX_INT32 af_peak_thrsh(int k, const AF_PEAK_THRSH_IN_S *in) {
    const VX_INT32 v = in->peak_val;
    if (in->microscope) {
        // The steeper the slope, the lower the threshold, down to 196/256 of the peak: 1000 with
        // slope -20 gives 765. The no-movement marker 0x8000 also ends up at 15.
        const VX_INT32 g = std::min(std::abs(static_cast<VX_INT32>(in->grad)), 15);
        return static_cast<VX_INT32>(static_cast<VX_INT64>(v) * (256 - 4 * g) / 256);
    }
    // Counts the levels not below the travel: 100 gives 3, more than 383 gives 0 and 31 or less
    // gives 5, the last index of the proportion tables.
    int i = 0;  // fast motion: a small index
    const VX_INT32 travel = std::abs(in->ideal_displ);
    while (i < 5 && peak_level_thrsh[i] >= travel) ++i;

    const bool hi = !lens_is_lo_detector(k);
    const VX_INT32 *wide = hi ? peak_proportion_hi_wide : peak_proportion_lo_wide;
    const VX_INT32 *tele =
        hi ? peak_proportion_hi_tele : (in->low_mode ? peak_proportion_lo_tele_low_mode : peak_proportion_lo_tele);
    // Interpolates from the wide value at class 0 to the tele value at class 31, multiplying first
    // to keep precision: 251 to 246 at class 10 gives 250.
    VX_INT32 p = wide[i] + (tele[i] - wide[i]) * static_cast<VX_INT32>(in->zoom_class) / 31;
    const VX_INT32 s = in->low_mode && in->det_sel == 0 ? 5 : peak_subtrahend[k];
    if (in->target == 2)
        p = 220;
    else if (in->mode == 3 && in->phase_cnt == 0)
        p = 0;  // the cautious first tracking phase never passes a peak
    else if (in->mode == 5)
        p = in->level2 > 1 ? 251 : 253;
    const VX_INT32 scaled = static_cast<VX_INT32>(static_cast<VX_UINT32>(p) * static_cast<VX_UINT32>(v)) >> 8;
    // The fixed drop decides for small peaks, the proportion for large ones. With p = 251 and s =
    // 30, a peak of 1000 gives min(980, 970) = 970 and one of 10000 gives 9804.
    return std::min(scaled, std::max(v - s, 0));
}

bool af_peak_renews(VX_UINT32 dir, VX_INT32 r_pos, VX_INT32 r_val, VX_INT32 p_pos, VX_INT32 p_val,
                    VX_UINT32 zoom_class) {
    // Direction 0 means rising positions; an equal position also renews the record.
    const bool behind = dir == 0 ? r_pos <= p_pos : r_pos >= p_pos;
    const bool out_of_range =
        std::abs(16 * static_cast<VX_INT64>(r_pos) - 16 * static_cast<VX_INT64>(p_pos)) > peak_range_thrsh[zoom_class];
    return behind || out_of_range || r_val > p_val;
}

VX_INT32 af_temp_status(int k, VX_INT32 max, VX_INT32 min) {
    const VX_INT64 spread = static_cast<VX_INT64>(max) - min;
    return lens_is_ent_detector(k) ? spread > 50 : spread >= 26;
}

VX_INT32 af_peak_status(VX_UINT8 det_sel, const VX_INT32 peak_status[4]) {
    switch (det_sel) {
    case 0:
        return peak_status[0] == 1;
    case 1:
        return peak_status[1];
    case 2:
        return peak_status[2] == 1 && peak_status[0] == 1;
    case 3:
        return peak_status[3] == 1 && peak_status[1] == 1;
    default:
        return 0;
    }
}

// A high-band detector without a passed peak of its own falls back to the low-band one of the same
// window.
int af_peak_pos_detector(int k, const VX_INT32 peak_status[4]) {
    if (k == 3) return peak_status[3] == 1 ? 3 : 1;
    if (k == 2) return peak_status[2] == 1 ? 2 : 0;
    return k;
}

// A reference of 1000 gives upper bounds 1070, 1101, 1132, 1507 and lower bounds 929, 898, 867,
// 500. AF_FID_UNUSED wraps to upper bounds of -1 and lower bounds of 0, so any non-negative value
// lands in class 0, or 7 in the unusual variant.
void af_fid_bands(VX_INT32 f, VX_INT32 upper[AF_FID_BANDS], VX_INT32 lower[AF_FID_BANDS]) {
    for (int b = 0; b < AF_FID_BANDS; ++b) {
        upper[b] = band(f, kFidUpper[b]);
        lower[b] = std::max(band(f, kFidLower[b]), 0);
    }
}

// The tests run from the lowest bound upward, each relying on the earlier ones having failed, so
// their order matters.
VX_INT32 af_fluct_class(VX_INT32 v, const VX_INT32 upper[AF_FID_BANDS], const VX_INT32 lower[AF_FID_BANDS]) {
    if (v < lower[2]) return 6;
    if (v < lower[1]) return 5;
    if (v < lower[0]) return 4;
    if (v < upper[0]) return 3;
    if (v < upper[1]) return 2;
    if (v < upper[2]) return 1;
    return 0;
}

VX_INT32 af_fluct_class_unusual(VX_INT32 v, const VX_INT32 upper[AF_FID_BANDS], const VX_INT32 lower[AF_FID_BANDS]) {
    // Must come first, since af_fluct_class() would report such a value as 6.
    if (v < lower[3]) return 8;
    const VX_INT32 c = af_fluct_class(v, upper, lower);
    if (c != 0) return c;
    return v < upper[3] ? 0 : 7;
}

// The depth limit itself still counts as within: for f = 500 and depth 288, q = 212 gives 1 and
// 211 gives 2. The 64-bit sums cannot overflow.
VX_INT32 af_focus_status(VX_INT32 f, VX_INT32 q, VX_INT32 depth) {
    if (std::abs(static_cast<VX_INT64>(f) - q) <= 1) return 0;
    if (static_cast<VX_INT64>(f) - depth > q) return 2;
    if (static_cast<VX_INT64>(f) + depth < q) return 3;
    return 1;
}
