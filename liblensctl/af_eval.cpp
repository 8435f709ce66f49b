// Focus evaluation arithmetic. Sums and products wrap in 32 bits as on the
// board; divisions are signed unless said.
#include "af_eval.h"

#include <cstdlib>

// Turns sums and positions supplied by the caller into zoom classes, levels, slopes, variances and
// an averaging choice. The functions keep no state, so history and current class come in as
// arguments. The two threshold tables steer the zoom and averaging searches, which rely on their
// descending order.
const VX_INT32 af_vari_coeff_thrsh[AF_ZOOM_BOUNDS] = {73344, 65584, 58646, 52441, 46893, 41932, 37496, 33529, 29982,
                                                      26810, 23973, 21437, 19169, 17141, 15328, 13706, 12256, 10959,
                                                      9800,  8763,  7836,  7007,  6266,  5603,  5010,  4480,  4006,
                                                      3582,  3203,  2864,  2561,  2290,  0};

// ceil(32 s / (j + 1)) - 1 for spans s = 1..5; entries with j >= s are unused.
const VX_INT32 optimum_sma_elem_thrsh[5][5] = {
    {31, 15, 10, 7, 6}, {63, 31, 21, 15, 12}, {95, 47, 31, 23, 19}, {127, 63, 42, 31, 25}, {159, 79, 53, 39, 31},
};

namespace {
// Goes through unsigned because signed overflow is undefined in C++.
VX_INT32 wrap_mul(VX_INT32 a, VX_INT32 b) {
    return static_cast<VX_INT32>(static_cast<VX_UINT32>(a) * static_cast<VX_UINT32>(b));
}
VX_INT32 wrap_sub(VX_INT32 a, VX_INT32 b) {
    return static_cast<VX_INT32>(static_cast<VX_UINT32>(a) - static_cast<VX_UINT32>(b));
}
}  // namespace

// Class n covers values above bound n + 1 up to and including bound n. From class 0, 50000 steps
// through 1 and 2 to 3, as 46893 < 50000 <= 52441.
VX_UINT32 af_zoom_class(VX_UINT32 curr_class, VX_INT32 vari) {
    const VX_UINT32 last = AF_ZOOM_BOUNDS - 2;
    if (vari <= af_vari_coeff_thrsh[last]) return last;
    VX_UINT32 n = curr_class > last ? last : curr_class;
    for (;;) {
        if (vari > af_vari_coeff_thrsh[n] && n > 0)
            --n;
        else if (vari <= af_vari_coeff_thrsh[n + 1] && n < last)
            ++n;
        else
            return n;
    }
}

// With offset 800, 1200 gives 384 and rounds to level 2, while 1199 gives 383 and level 1. The
// offset must not be 0.
VX_UINT8 lens_calc_eval_level(VX_INT32 eval, VX_INT32 offset) {
    const VX_UINT32 v = static_cast<VX_UINT32>(eval) * 256u / static_cast<VX_UINT32>(offset);
    return static_cast<VX_UINT8>((v + 128u) / 256u);
}

// Least-squares slope; the quotient is cut to 16 bits, so steep slopes wrap.
VX_INT16 af_eval_grad(VX_INT32 m, VX_INT32 sum_pos_sq, VX_INT32 sum_pos, VX_INT32 sum_eval_pos, VX_INT32 sum_eval) {
    const VX_INT32 d = wrap_sub(wrap_mul(m, sum_pos_sq), wrap_mul(sum_pos, sum_pos));
    if (d == 0) return static_cast<VX_INT16>(0x8000);
    const VX_INT32 n = wrap_mul(8, wrap_sub(wrap_mul(m, sum_eval_pos), wrap_mul(sum_eval, sum_pos)));
    if (d == -1 && n == INT32_MIN) return 0;  // the one quotient that overflows; its low 16 bits are 0
    return static_cast<VX_INT16>(n / d);
}

VX_INT32 af_eval_var(VX_INT32 sum, VX_INT32 sum_sq) { return wrap_sub(wrap_mul(6, sum_sq), wrap_mul(sum, sum)) / 6; }

VX_INT32 af_lumi_stab(int k, VX_INT32 var_ent, VX_INT32 var_pri) {
    return lens_is_ent_detector(k) ? var_ent <= 5000000 : var_pri <= 20000000;
}

// Longer spans overwrite the choice of shorter ones. A steady 10 per tick first exceeds a limit at
// span 4 (40 > 31), giving element 3; without any hit it stays 5.
VX_UINT32 af_opti_sma_elem(const VX_INT32 ideal0[6], VX_INT32 displ[5]) {
    VX_UINT32 elem = 5;
    for (int s = 1; s <= 5; ++s) {
        const VX_INT32 d = wrap_sub(ideal0[0], ideal0[s]);
        displ[s - 1] = d;
        for (int j = 0; j < s; ++j) {
            if (std::abs(static_cast<VX_INT64>(d)) > optimum_sma_elem_thrsh[s - 1][j]) {
                elem = static_cast<VX_UINT32>(j);
                break;
            }
        }
    }
    return elem;
}
