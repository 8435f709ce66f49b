// The focus evaluation of the lens task and its peak and reference records:
// once per tick the statistics snapshot becomes a sample tagged with the lens
// positions, running sums over the last one to six ticks give the averages,
// slopes and brightness variances, and the averages feed the peak records.
// Sums wrap in 32 bits as on the board; the arithmetic is af_eval's and
// af_peak's.
#include <string.h>

#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_task.h"

// Turns the statistics of each tick into the figures that focus control steers by.
// lens_update_eval_lens_pos supplies the positions, then lens_update_afd_val adds the detector and
// brightness values and runs the chain: running sums, variances, averages with slopes, then peaks.
// Averages go into a ring of eight ticks, and opti_sma_elem picks the averaging length that the
// "opti" getters use. A reference record, fid_eval, can be fixed from outside and is compared with
// the current and peak values. All of this is static state without locks, apart from the
// statistics copy.
AF_INFO_S af_info;

namespace {

constexpr int kRing = 6;
constexpr int kHistory = 8;

// One tick's sample; the summation ring has its layout.
struct Sample {
    VX_INT32 ideal_pos;
    VX_INT32 vari_actual;
    VX_INT32 pos;
    VX_INT32 pos_sq;
    VX_INT32 eval[AF_DETECTORS];
    VX_INT32 eval_pos[AF_DETECTORS];
    VX_INT32 ae_ent;
    VX_INT32 ae_pri;
    VX_INT32 ae_ent_sq;
    VX_INT32 ae_pri_sq;
    VX_INT32 aux;
    VX_INT32 aux_sq;
};
static_assert(sizeof(Sample) == 18 * sizeof(VX_INT32), "eighteen words");
static_assert(sizeof(AF_EVAL_S) == 14 * sizeof(VX_INT32), "fourteen words");

Sample add_eval;
// Between ticks, the slot m places before sum_buf_pos holds the sum of the last m samples, for m
// from 1 to 6.
Sample sum_eval[kRing];
VX_UINT32 sum_buf_pos = 0;
AF_EVAL_S sma_eval[kHistory][AF_SMA_ELEMS];
VX_INT32 sma_ideal_comp_pos[kHistory][AF_SMA_ELEMS];
VX_UINT32 curr_sma_pos = 0;
VX_UINT32 prev_sma_pos = 0;
// An index, one less than the number of ticks averaged: 5 selects the six-tick average.
VX_UINT32 opti_sma_elem = 5;
VX_INT32 sma_ideal_displ[5];
VX_UINT32 eval_iris_value = 0;

struct {
    VX_INT32 var_ent;
    VX_INT32 var_pri;
    VX_INT16 grad[AF_SMA_ELEMS][AF_DETECTORS];
    VX_UINT16 below_cnt[AF_SMA_ELEMS][AF_DETECTORS];
    VX_UINT16 asc_cnt[AF_SMA_ELEMS][AF_DETECTORS];
    VX_UINT16 desc_cnt[AF_SMA_ELEMS][AF_DETECTORS];
} eval_stats;

// Peak and reference records.
struct TempEval {
    VX_INT32 words[3];  // words 0-2 of the point with the largest value
    VX_INT32 max;
    VX_INT32 min;
};
// Entry k is the whole record from the tick where detector k peaked. Only its eval[k] is a peak;
// the other detectors' values are those of the same moment.
AF_EVAL_S peak_eval[AF_DETECTORS];
VX_INT32 peak_status[AF_DETECTORS];
VX_UINT32 peak_dir_comp = 2;
TempEval temp_eval[2][AF_DETECTORS];
VX_INT32 temp_status[2][AF_DETECTORS];
AF_EVAL_S fid_eval;
VX_INT32 fid_upper_thrsh[AF_FID_BANDS][AF_DETECTORS];
VX_INT32 fid_lower_thrsh[AF_FID_BANDS][AF_DETECTORS];
VX_UINT32 fid_dir_comp = 0;
VX_INT32 actual_focus_depth[AF_DETECTORS];
AF_EVAL_S mode_prev_eval;
VX_UINT8 mode_eval_rising_cnt = 0;

// Added as unsigned because signed overflow is undefined in C++, while these sums are expected to
// wrap.
VX_INT32 wrap_add(VX_INT32 a, VX_INT32 b) {
    return static_cast<VX_INT32>(static_cast<VX_UINT32>(a) + static_cast<VX_UINT32>(b));
}
VX_INT32 wrap_sq(VX_INT32 a) { return static_cast<VX_INT32>(static_cast<VX_UINT32>(a) * static_cast<VX_UINT32>(a)); }
VX_INT32 wrap_mul(VX_INT32 a, VX_INT32 b) {
    return static_cast<VX_INT32>(static_cast<VX_UINT32>(a) * static_cast<VX_UINT32>(b));
}

// Slot of the averages n ticks back, with 0 the current one. With curr_sma_pos 2 and n 3 it is (2
// + 8 - 3) % 8 = 7. n wraps at 8, so 8 gives the current slot again.
VX_UINT32 hist(VX_UINT32 n) { return (curr_sma_pos + kHistory - n % kHistory) % kHistory; }

bool microscope() { return (lens_info.flg_ptn & LENS_ST_MICROSCOPE) != 0; }

VX_VOID lens_calc_sum_eval() {
    for (int k = 0; k < AF_DETECTORS; ++k) add_eval.eval_pos[k] = wrap_mul(add_eval.eval[k], add_eval.pos);
    const VX_INT32 *src = &add_eval.ideal_pos;
    // On entry sum_buf_pos = p marks the full six-sample sum. The sample is added to the five
    // other slots, each growing by one sample, then slot p is overwritten and starts again with
    // this sample alone. The position ends at p + 1, whose slot has just reached six. With p = 0,
    // slots 1 to 5 are added to, slot 0 restarts and slot 1 is the new full sum.
    sum_buf_pos = (sum_buf_pos + 1) % kRing;
    for (int i = 0; i < kRing - 1; ++i) {
        VX_INT32 *dst = &sum_eval[sum_buf_pos].ideal_pos;
        for (size_t w = 0; w < sizeof(Sample) / sizeof(VX_INT32); ++w) dst[w] = wrap_add(dst[w], src[w]);
        sum_buf_pos = (sum_buf_pos + 1) % kRing;
    }
    sum_eval[sum_buf_pos] = add_eval;
    sum_buf_pos = (sum_buf_pos + 1) % kRing;
}

// The slot holding the sums of the last m samples.
const Sample &sums_of(VX_UINT32 m) { return sum_eval[(sum_buf_pos + kRing - m) % kRing]; }

VX_VOID lens_calc_eval_var() {
    // After lens_calc_sum_eval the current position marks the six-sample sum, so the variances
    // always cover the longest window.
    const Sample &s = sum_eval[sum_buf_pos];
    eval_stats.var_ent = af_eval_var(s.ae_ent, s.ae_ent_sq);
    eval_stats.var_pri = af_eval_var(s.ae_pri, s.ae_pri_sq);
}

VX_VOID lens_calc_sma_eval() {
    prev_sma_pos = curr_sma_pos;
    curr_sma_pos = (curr_sma_pos + 1) % kHistory;
    // Element e averages e + 1 ticks. The divisor is fixed, so in the first five ticks after start
    // the longer averages come out too small: their sums have not filled yet.
    for (VX_UINT32 e = 0; e < AF_SMA_ELEMS; ++e) {
        const VX_INT32 m = static_cast<VX_INT32>(e + 1);
        const Sample &s = sums_of(e + 1);
        for (int k = 0; k < AF_DETECTORS; ++k)
            eval_stats.grad[e][k] = af_eval_grad(m, s.pos_sq, s.pos, s.eval_pos[k], s.eval[k]);
        AF_EVAL_S &r = sma_eval[curr_sma_pos][e];
        r.aux = s.aux / m;
        r.ae_ent = s.ae_ent / m;
        r.ae_pri = s.ae_pri / m;
        r.vari_actual = s.vari_actual / m;
        r.pos = s.pos / m;
        for (int k = 0; k < AF_DETECTORS; ++k) {
            r.eval[k] = s.eval[k] / m;
            // The offset is kept with the values, so a record copied as a peak or reference can
            // still be judged alone.
            r.offset[k] = af_detector_offset(k);
        }
        sma_ideal_comp_pos[curr_sma_pos][e] = s.ideal_pos / m;
        const AF_EVAL_S &prev = sma_eval[prev_sma_pos][e];
        for (int k = 0; k < AF_DETECTORS; ++k) {
            eval_stats.below_cnt[e][k] = r.eval[k] < r.offset[k] ? eval_stats.below_cnt[e][k] + 1 : 0;
            if (r.eval[k] >= prev.eval[k])
                ++eval_stats.asc_cnt[e][k];
            else
                ++eval_stats.desc_cnt[e][k];
        }
    }
    VX_INT32 ideal0[6];
    // Newest first, from the single-tick averages, so the choice of averaging length follows the
    // latest ideal positions without smoothing.
    for (VX_UINT32 s = 0; s < 6; ++s) ideal0[s] = sma_ideal_comp_pos[hist(s)][0];
    opti_sma_elem = af_opti_sma_elem(ideal0, sma_ideal_displ);
}

// The bands derive only from fid_eval, so this must run after each change to its values.
VX_VOID lens_calc_fid_thrsh() {
    for (int k = 0; k < AF_DETECTORS; ++k) {
        VX_INT32 up[AF_FID_BANDS], lo[AF_FID_BANDS];
        af_fid_bands(fid_eval.eval[k], up, lo);
        for (int b = 0; b < AF_FID_BANDS; ++b) {
            fid_upper_thrsh[b][k] = up[b];
            fid_lower_thrsh[b][k] = lo[b];
        }
    }
}

// The bands of detector k, in the layout the class functions read.
struct Bands {
    VX_INT32 up[AF_FID_BANDS], lo[AF_FID_BANDS];
};
// The thresholds are stored by band and then detector; this gathers one detector's into two
// contiguous arrays.
Bands bands_of(int k) {
    Bands b;
    for (int i = 0; i < AF_FID_BANDS; ++i) {
        b.up[i] = fid_upper_thrsh[i][k];
        b.lo[i] = fid_lower_thrsh[i][k];
    }
    return b;
}

// The threshold a value must fall below before the peak counts as passed. It is worked out from
// the recorded peak, and from the slope of the averaging length just chosen, so it needs
// lens_calc_sma_eval to have run this tick.
VX_INT32 peak_thrsh(int k) {
    AF_PEAK_THRSH_IN_S in;
    in.peak_val = peak_eval[k].eval[k];
    in.ideal_displ = sma_ideal_displ[0];
    in.zoom_class = af_info.zoom_class;
    in.target = af_info.target;
    in.mode = af_info.mode;
    in.phase_cnt = af_info.phase_cnt;
    in.det_sel = af_info.det_sel;
    in.low_mode = af_info.low_mode;
    in.level2 = lens_curr_opti_eval_level(2);
    in.microscope = microscope();
    in.grad = eval_stats.grad[opti_sma_elem][k];
    return af_peak_thrsh(k, &in);
}

// An index out of range reads detector 0 instead of running past the arrays.
int detector(int k) { return k >= 0 && k < AF_DETECTORS ? k : 0; }

}  // namespace

// ---- focus evaluation ----

VX_VOID lens_init_eval(VX_VOID) {
    curr_sma_pos = 0;
    prev_sma_pos = 0;
    lens_reset_peak_eval();
}

VX_VOID lens_calc_vari_coeff(VX_INT32 vari) { af_info.zoom_class = af_zoom_class(af_info.zoom_class, vari); }

VX_VOID lens_update_eval_lens_pos(VX_VOID) {
    add_eval.vari_actual = lens_curr_actual.vari;
    // With target 2 the variator is the lens being judged, so its position goes with the values
    // and the zoom class is 0. Otherwise the compensator is used and the variator's ideal position
    // only sets the class.
    if (af_info.target == 2) {
        add_eval.pos = lens_curr_actual.vari;
        add_eval.ideal_pos = lens_curr_ideal.vari;
        af_info.zoom_class = 0;
    } else {
        add_eval.pos = lens_curr_actual.comp;
        add_eval.ideal_pos = lens_curr_ideal.comp;
        lens_calc_vari_coeff(lens_curr_ideal.vari);
    }
    add_eval.pos_sq = wrap_sq(add_eval.pos);
}

VX_VOID lens_update_afd_val(VX_VOID) {
    const VX_UINT32 st = lens_state() & LENS_ST_OPE_MASK;
    const VX_UINT8 fm = lens_info.focus_mode;
    // Leaves only when the lens is neither in init nor zooming and the focus mode is neither AF
    // nor MF. The sums and averages then stand still.
    if (!(st & (LENS_ST_INIT | LENS_ST_ZOOM)) && fm != LENS_FOCUS_MODE_AF && fm != LENS_FOCUS_MODE_MF) return;
    lens_info.af_area = 5;
    // One consistent frame of statistics: the vsync thread hands whole copies.
    const LENS_AF_STATS_S stats = lens_af_stats();
    if (af_info.mode == AF_MODE_TILT_CHECK) {
        for (int k = 0; k < AF_DETECTORS; ++k) add_eval.eval[k] = static_cast<VX_INT32>(stats.hi[10 + k]);
    } else {
        add_eval.eval[0] = static_cast<VX_INT32>(stats.lo[0]);
        add_eval.eval[1] = static_cast<VX_INT32>(stats.lo[5]);
        add_eval.eval[2] = static_cast<VX_INT32>(stats.hi[0]);
        add_eval.eval[3] = static_cast<VX_INT32>(stats.hi[5]);
    }
    add_eval.ae_ent = static_cast<VX_INT32>(stats.lumi[0]);
    add_eval.ae_pri = static_cast<VX_INT32>(stats.lumi[5]);
    add_eval.ae_ent_sq = wrap_sq(add_eval.ae_ent);
    add_eval.ae_pri_sq = wrap_sq(add_eval.ae_pri);
    add_eval.aux = 0;
    add_eval.aux_sq = 0;
    // Each step feeds on the one before: variances and averages read the new sums, and the peak
    // search reads the averages, the slopes and this tick's averaging length.
    lens_calc_focus_depth();
    lens_calc_sum_eval();
    lens_calc_eval_var();
    lens_calc_sma_eval();
    lens_calc_peak_eval();
}

// lens_update_afd_val sets the brightness and aux fields afresh before it sums, so of this message
// only the iris value lasts beyond that call.
VX_VOID lens_update_ae_val(const LensMsgBlock *blk) {
    const VX_UINT8 *p = blk->au8Packet + LENS_PKT_PARAM;
    add_eval.ae_ent = static_cast<VX_INT32>(lens_get_le32(p));
    add_eval.ae_pri = static_cast<VX_INT32>(lens_get_le32(p + 4));
    eval_iris_value = lens_get_le32(p + 8);
    add_eval.aux = static_cast<VX_INT32>(lens_get_le32(p + 12));
    add_eval.ae_ent_sq = wrap_sq(add_eval.ae_ent);
    add_eval.ae_pri_sq = wrap_sq(add_eval.ae_pri);
    add_eval.aux_sq = wrap_sq(add_eval.aux);
}

// Points into the history ring, where the slot is rewritten eight ticks later. Copy the record to
// keep it, as the peak and reference code does.
const AF_EVAL_S *lens_curr_opti_eval(VX_VOID) { return &sma_eval[curr_sma_pos][opti_sma_elem]; }
const AF_EVAL_S *lens_curr_spec_eval(VX_UINT32 e) { return &sma_eval[curr_sma_pos][e % AF_SMA_ELEMS]; }
const AF_EVAL_S *lens_prev_spec_eval(VX_UINT32 n, VX_UINT32 e) { return &sma_eval[hist(n)][e % AF_SMA_ELEMS]; }
const AF_EVAL_S *lens_prev_opti_eval(VX_UINT32 n) { return &sma_eval[hist(n)][opti_sma_elem]; }

VX_UINT8 lens_curr_opti_eval_level(int k) {
    const AF_EVAL_S *r = lens_curr_opti_eval();
    // An offset of 0 is passed on as 1.
    return lens_calc_eval_level(r->eval[detector(k)], r->offset[detector(k)] ? r->offset[detector(k)] : 1);
}
VX_UINT8 lens_curr_spec_eval_level(VX_UINT32 e, int k) {
    const AF_EVAL_S *r = lens_curr_spec_eval(e);
    return lens_calc_eval_level(r->eval[detector(k)], r->offset[detector(k)] ? r->offset[detector(k)] : 1);
}
VX_UINT8 lens_prev_spec_eval_level(VX_UINT32 n, VX_UINT32 e, int k) {
    const AF_EVAL_S *r = lens_prev_spec_eval(n, e);
    return lens_calc_eval_level(r->eval[detector(k)], r->offset[detector(k)] ? r->offset[detector(k)] : 1);
}

VX_INT32 lens_curr_spec_eval_grad(VX_UINT32 e, int k) { return eval_stats.grad[e % AF_SMA_ELEMS][detector(k)]; }
VX_INT32 lens_curr_opti_eval_grad(int k) { return eval_stats.grad[opti_sma_elem][detector(k)]; }

VX_INT32 lens_get_lumi_stab(int k) { return af_lumi_stab(k, eval_stats.var_ent, eval_stats.var_pri); }
VX_UINT32 lens_get_iris_value(VX_VOID) { return eval_iris_value; }
VX_UINT32 lens_get_opti_sma_elem(VX_VOID) { return opti_sma_elem; }
VX_UINT32 lens_get_prev_sma_pos(VX_UINT32 n) { return hist(n); }
VX_INT32 lens_get_ae_ent_var(VX_VOID) { return eval_stats.var_ent; }
VX_INT32 lens_get_ae_pri_var(VX_VOID) { return eval_stats.var_pri; }

// ---- peak and reference tracking ----

VX_VOID lens_calc_focus_depth(VX_VOID) {
    for (int k = 0; k < AF_DETECTORS; ++k) actual_focus_depth[k] = af_focus_depth(k, microscope());
}

VX_VOID lens_calc_peak_eval(VX_VOID) {
    const AF_EVAL_S &r = *lens_curr_opti_eval();
    for (int k = 0; k < AF_DETECTORS; ++k) {
        const AF_EVAL_S &p = peak_eval[k];
        if (af_peak_renews(af_info.dir, r.pos, r.eval[k], p.pos, p.eval[k], af_info.zoom_class)) {
            peak_eval[k] = r;
            peak_status[k] = 0;
        } else if (r.eval[k] < peak_thrsh(k)) {
            peak_dir_comp = af_info.dir;
            peak_status[k] = 1;
        }
    }
    const VX_UINT32 d = af_info.dir ? 1 : 0;
    for (int k = 0; k < AF_DETECTORS; ++k) {
        TempEval &t = temp_eval[d][k];
        // Extremes are kept separately for each direction, measured from the detector's offset.
        // Because of the else, a new maximum never touches the minimum: after a reset, 500 sets
        // only max, and a following 300 sets min.
        const VX_INT32 x = r.eval[k] - r.offset[k];
        if (x > t.max) {
            t.max = x;
            // Takes the first three words of the record by position, and lens_get_temp_comp_pos
            // returns the second of them. Reordering AF_EVAL_S would change its answer.
            memcpy(t.words, &r, sizeof t.words);
        } else if (x < t.min) {
            t.min = x;
        }
        temp_status[d][k] = af_temp_status(k, t.max, t.min);
    }
}

VX_VOID lens_reset_peak_eval(VX_VOID) {
    for (int k = 0; k < AF_DETECTORS; ++k) {
        peak_eval[k] = *lens_curr_opti_eval();
        peak_status[k] = 0;
    }
    // 2 is neither of the direction indexes 0 and 1; it stays until some detector falls below its
    // threshold.
    peak_dir_comp = 2;
    // In the other modes the extremes survive a peak reset. The starting values lie the wrong way
    // round, max below min, so that the first ordinary value replaces max.
    if (af_info.mode == AF_MODE_IDLE || af_info.mode == AF_MODE_WOBBLING) {
        for (auto &dir : temp_eval)
            for (TempEval &t : dir) {
                t.max = -40000;
                t.min = 40000;
            }
        memset(temp_status, 0, sizeof temp_status);
    }
}

const AF_EVAL_S *lens_get_peak_af_eval(int k) { return &peak_eval[detector(k)]; }
VX_INT32 lens_get_peak_eval_val(int k) { return peak_eval[detector(k)].eval[detector(k)]; }
VX_INT16 lens_get_peak_actual_pos(int k) {
    // The position may come from another detector than the one asked for, chosen by all the peak
    // states, and is cut to 16 bits.
    return static_cast<VX_INT16>(peak_eval[af_peak_pos_detector(detector(k), peak_status)].pos);
}
VX_INT32 lens_get_peak_status(VX_VOID) { return af_peak_status(af_info.det_sel, peak_status); }
VX_INT32 lens_get_temp_status(int k, VX_UINT32 dir) { return temp_status[dir ? 1 : 0][detector(k)]; }
VX_INT32 lens_get_temp_comp_pos(int k, VX_UINT32 dir) { return temp_eval[dir ? 1 : 0][detector(k)].words[1]; }

VX_VOID lens_init_fid_eval(VX_VOID) {
    for (int k = 0; k < AF_DETECTORS; ++k) fid_eval.eval[k] = AF_FID_UNUSED;
    fid_eval.vari_actual = 0;
    fid_eval.pos = 0;
    lens_calc_fid_thrsh();
}

VX_VOID lens_update_fid_eval(const AF_EVAL_S *record) {
    fid_eval = *record;
    // The direction is taken over at this moment; later changes to peak_dir_comp do not reach the
    // reference.
    fid_dir_comp = peak_dir_comp;
    lens_calc_fid_thrsh();
}

VX_INT32 lens_get_fid_eval_val(int k) { return fid_eval.eval[detector(k)]; }
VX_INT32 lens_get_fid_actual_pos(VX_VOID) { return fid_eval.pos; }
VX_UINT32 lens_get_fid_dir_comp(VX_VOID) { return fid_dir_comp; }
const AF_EVAL_S *lens_get_fid_eval(VX_VOID) { return &fid_eval; }

// Places the current value within the bands around the reference, so the class says how far the
// picture has moved away from fid_eval and not from the last tick.
VX_INT32 lens_curr_opti_fluct(int k) {
    const Bands b = bands_of(detector(k));
    return af_fluct_class(lens_curr_opti_eval()->eval[detector(k)], b.up, b.lo);
}
VX_INT32 lens_curr_opti_fluct_unusual(int k) {
    const Bands b = bands_of(detector(k));
    return af_fluct_class_unusual(lens_curr_opti_eval()->eval[detector(k)], b.up, b.lo);
}
VX_INT32 lens_peak_fluct(int k) {
    const Bands b = bands_of(detector(k));
    return af_fluct_class(lens_get_peak_eval_val(k), b.up, b.lo);
}
VX_INT32 lens_peak_fluct_unusual(int k) {
    const Bands b = bands_of(detector(k));
    return af_fluct_class_unusual(lens_get_peak_eval_val(k), b.up, b.lo);
}

// Compares positions and not values, using the depth lens_calc_focus_depth set for this detector
// on the last evaluated tick.
VX_INT32 lens_focus_status_fid_to_peak(int k) {
    return af_focus_status(fid_eval.pos, peak_eval[detector(k)].pos, actual_focus_depth[detector(k)]);
}
VX_INT32 lens_focus_status_fid_to_curr(int k) {
    return af_focus_status(fid_eval.pos, lens_curr_opti_eval()->pos, actual_focus_depth[detector(k)]);
}

VX_INT32 lens_judge_eval_rising(int k) {
    const AF_EVAL_S *r = lens_curr_opti_eval();
    // Two rises are needed, not necessarily in a row. From a base of 100, 110 counts one and
    // becomes the base; 105 only lowers the base; 108 counts the second and returns 1. The base is
    // not moved on that return. All detectors share the one counter.
    if (r->eval[detector(k)] > mode_prev_eval.eval[detector(k)] && ++mode_eval_rising_cnt >= 2) {
        mode_eval_rising_cnt = 0;
        return 1;
    }
    mode_prev_eval = *r;
    return 0;
}

// Sets a new base for lens_judge_eval_rising and drops a half-counted rise, so that one left from
// earlier cannot complete the pair.
VX_VOID lens_update_mode_prev_eval(const AF_EVAL_S *record) {
    mode_prev_eval = *record;
    mode_eval_rising_cnt = 0;
}
