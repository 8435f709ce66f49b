// Lens positions, ranges and conversions.
#include "lens_pos.h"

#include "lens_msg.h"

namespace {

constexpr VX_INT32 kVariSpan = LENS_VARI_WIDE - LENS_VARI_TELE;  // 71296
constexpr VX_INT32 kVr2gMaxSteps = 4584;
// Optical magnification 12.0 as a magnification x 256.
constexpr VX_UINT32 kOptMagMax = 3072;

constexpr VX_INT32 kCompStep[LENS_FPS_INDX_NUM] = {768, 921, 1536};

}  // namespace

const VX_INT16 zoom_ideal_vari_displ[LENS_FPS_INDX_NUM][LENS_ZOOM_SPEED_NUM] = {
    {32, 48, 48, 64, 80, 96, 128, 160, 192, 240, 304, 384, 480, 608, 768},
    {38, 57, 57, 76, 96, 115, 153, 192, 230, 288, 364, 460, 576, 729, 921},
    {64, 96, 96, 128, 160, 192, 256, 320, 384, 480, 608, 768, 960, 1216, 1536},
};

const VX_UINT8 zoom_interval_array[LENS_FPS_INDX_NUM] = {16, 14, 8};

const VX_FLOAT lens_opt_zoom_mag_table[32] = {
    1.00f, 1.10f, 1.20f, 1.31f, 1.43f, 1.55f, 1.68f, 1.80f, 1.92f, 2.05f, 2.18f, 2.31f, 2.46f, 2.63f, 2.81f, 3.00f,
    3.20f, 3.43f, 3.66f, 3.92f, 4.19f, 4.49f, 4.83f, 5.21f, 5.63f, 6.11f, 6.65f, 7.28f, 8.01f, 8.88f, 9.97f, 12.00f,
};

const VX_UINT16 lens_opt_zoom_pos_table[23] = {
    0,     2009,  4063,  5818,  7247,  8393,  9330,  10134, 10833, 11444, 12009, 12515,
    12991, 13438, 13869, 14271, 14643, 15000, 15327, 15640, 15923, 16176, 16384,
};

LENS_RANGE_S lens_range_default() {
    LENS_RANGE_S r = {};
    r.vari_min = LENS_VARI_TELE;
    r.vari_max = LENS_VARI_WIDE;
    lens_range_set_nd(&r, VX_FALSE);
    lens_range_set_comp_step(&r, 0);
    r.vr3g_min = 16384;
    r.vr3g_max = 41536;
    return r;
}

void lens_range_set_nd(LENS_RANGE_S* range, VX_BOOL nd_in) {
    // The filter's glass moves every curve by 640 towards larger positions.
    range->comp_min = nd_in ? 2688 : 2048;
    range->comp_max = nd_in ? 59584 : 58944;
}

void lens_range_set_comp_step(LENS_RANGE_S* range, VX_UINT8 fps_indx) {
    VX_INT32 step = kCompStep[fps_indx < LENS_FPS_INDX_NUM ? fps_indx : 0];
    range->comp_step_pos = step;
    range->comp_step_neg = -step;
}

LENS_INFO_S lens_info_default() {
    LENS_INFO_S i = {};
    i.near_lim_pos = LENS_FOCUS_NEAR;
    i.dzoom_max = LENS_DZOOM_STEP_MAX;
    i.dzoom_speed = 14;
    i.focus_mode = 3;
    i.af_sens = 2;
    i.af_actv_time = 5;
    i.af_intv_time = 5;
    i.af_area = 5;
    return i;
}

LENS_IDEAL_POS_S lens_ideal_default() {
    LENS_IDEAL_POS_S p = {};
    p.vari = LENS_VARI_WIDE;
    p.comp = 2944;
    p.vr3g = 16384;
    p.focus = 0x1800;
    p.opt_mag = 1.0f;
    p.dig_mag = 1.0f;
    return p;
}

VX_INT32 lens_actual_moving(VX_INT32 ideal) { return (ideal + 8) >> 4; }

VX_INT32 lens_actual_rest(VX_INT32 ideal) { return (((ideal + 32) & ~63) | 8) >> 4; }

// Positions beyond the optical tele end would put the group past its stop
// (and overflow the product); they count as the tele end.
VX_INT32 lens_conv_zoom_to_vari(VX_UINT16 zoom) {
    VX_INT32 z = zoom > LENS_ZOOM_OPT_MAX ? LENS_ZOOM_OPT_MAX : zoom;
    return LENS_VARI_WIDE - ((kVariSpan * z + 8192) >> 14);
}

// A group standing outside its normal travel (the back-focus adjustment may
// take it there) reads as the nearer end, not as a wrapped-around number.
VX_UINT16 lens_conv_vari_to_zoom(VX_INT32 vari) {
    if (vari > LENS_VARI_WIDE) vari = LENS_VARI_WIDE;
    if (vari < LENS_VARI_TELE) vari = LENS_VARI_TELE;
    VX_UINT32 num = (static_cast<VX_UINT32>(LENS_VARI_WIDE - vari) << 14) + 35648;
    return static_cast<VX_UINT16>(num / static_cast<VX_UINT32>(kVariSpan));
}

VX_INT32 lens_calc_vr2g_pos(VX_INT32 steps) { return steps > kVr2gMaxSteps - 1 ? kVr2gMaxSteps : steps; }

void lens_calc_dest_zoom_pos(LENS_IDEAL_POS_S* dest, VX_UINT16 z, VX_UINT8 dzoom_mode, VX_UINT8 dzoom_max,
                             VX_UINT32 pattern) {
    VX_UINT16 opt = z > LENS_ZOOM_OPT_MAX ? LENS_ZOOM_OPT_MAX : z;
    if (dzoom_mode == 1) {
        dest->zoom = dest->opt_zoom = opt;
        return;
    }
    if ((pattern & LENS_ST_DZOOM_ON) && !(pattern & LENS_ST_DZOOM_IMPOSSIBLE)) {
        VX_UINT32 top = LENS_ZOOM_OPT_MAX + 64U * dzoom_max;
        if (top > LENS_ZOOM_MAX) top = LENS_ZOOM_MAX;
        if (z > top) z = static_cast<VX_UINT16>(top);
        dest->zoom = z;
        dest->opt_zoom = opt;
        dest->dig_zoom = static_cast<VX_UINT16>(z - opt);
        return;
    }
    dest->zoom = dest->opt_zoom = opt;
    dest->dig_zoom = 0;
}

void lens_calc_next_zoom_pos(LENS_IDEAL_POS_S* next, VX_UINT8 dzoom_mode) {
    next->zoom = dzoom_mode == 1 ? next->opt_zoom : static_cast<VX_UINT16>(next->opt_zoom + next->dig_zoom);
}

void lens_calc_next_zoom_mag(LENS_IDEAL_POS_S* next) {
    VX_INT32 z = next->opt_zoom > LENS_ZOOM_OPT_MAX ? LENS_ZOOM_OPT_MAX : next->opt_zoom;
    VX_INT32 i = (z * 31) >> 14;
    if (i >= 31) {
        next->opt_mag = lens_opt_zoom_mag_table[31];
    } else {
        VX_INT32 p0 = i * 16384 / 31;
        VX_INT32 p1 = (i + 1) * 16384 / 31;
        next->opt_mag = (static_cast<VX_FLOAT>(z - p0) * lens_opt_zoom_mag_table[i + 1] +
                         static_cast<VX_FLOAT>(p1 - z) * lens_opt_zoom_mag_table[i]) /
                        static_cast<VX_FLOAT>(p1 - p0);
    }
    // Step 256 would divide by zero; the digital range ends at 240.
    VX_INT32 step = next->dig_zoom >> 6;
    if (step > LENS_DZOOM_STEP_MAX) step = LENS_DZOOM_STEP_MAX;
    next->dig_mag = 256.0f / static_cast<VX_FLOAT>(256 - step);
}

// Above 12.0 the digital step d solves m / 12 = 256 / (256 - d), the inverse
// of the digital magnification. The division is the real one, done exactly in
// integers: d = 256 - 256 x 3072 / m, truncated.
VX_UINT16 lens_calc_zoom_mag_to_zoom_pos(VX_UINT16 m) {
    if (m < 256) return 0;
    if (m < kOptMagMax) {
        VX_UINT32 i = (m - 256U) >> 7;
        VX_UINT32 f = 2U * (m & 127U);
        return static_cast<VX_UINT16>((lens_opt_zoom_pos_table[i] * (256U - f) + lens_opt_zoom_pos_table[i + 1] * f) >>
                                      8);
    }
    VX_UINT32 d = (256U * m - 256U * kOptMagMax) / m;
    if (d >= LENS_DZOOM_STEP_MAX) return LENS_ZOOM_MAX;
    return static_cast<VX_UINT16>(LENS_ZOOM_OPT_MAX + 64U * d);
}
