// Scripted AF statistics for the lens library's tests: a focus curve over the
// comp position (ideal units) that peaks at a chosen position, as the 14
// windows the statistics feed hands to the lens task, or as the plug-in's five
// focus values and raw cells that the feed reads.
#ifndef AF_FEEDER_H
#define AF_FEEDER_H

#include <cmath>
#include <cstdint>

#include "lens_ctl.h"

struct FocusCurve {
    int32_t peak = 20000;    // comp position of the sharpest picture
    double lo_base = 2000;   // low band far from focus
    double lo_gain = 3000;   // low band added at the peak
    double lo_width = 3000;  // half width of the low band's hill
    double hi_base = 1000;
    double hi_gain = 9000;
    double hi_width = 800;
    bool flat = false;  // a blank page: nothing changes with focus

    static double hill(double d, double w) { return 1.0 / (1.0 + (d / w) * (d / w)); }
    // Through int64_t: a negative level is a detector word with the top bit
    // set on every processor (a double converts to unsigned only when >= 0).
    uint32_t lo(int32_t comp) const {
        return uint32_t(int64_t(lo_base + (flat ? 0 : lo_gain * hill(comp - peak, lo_width))));
    }
    uint32_t hi(int32_t comp) const {
        return uint32_t(int64_t(hi_base + (flat ? 0 : hi_gain * hill(comp - peak, hi_width))));
    }

    // The feed's 14 windows at comp; the tilt windows 10..13 peak where
    // tilt_peak says (each a comp position).
    void windows(int32_t comp, uint32_t lo_w[14], uint32_t hi_w[14], uint32_t lumi[14],
                 const int32_t *tilt_peak = nullptr) const {
        for (int i = 0; i < 14; ++i) {
            lo_w[i] = lo(comp);
            hi_w[i] = hi(comp);
            lumi[i] = 20000;
        }
        for (int i = 0; tilt_peak && i < 4; ++i) {
            FocusCurve t = *this;
            t.peak = tilt_peak[i];
            hi_w[10 + i] = lo_w[10 + i] = t.hi(comp);
        }
    }
    // The plug-in's side: five focus values (entire, primary, tilt A, B, C;
    // the feed divides them by 16) and cells whose low-band sums give lo.
    // tilt_shift, when given, moves the peaks of tilt windows A, B and C.
    void plugin(int32_t comp, uint32_t values[5], FV_CELL_S &cells, const int32_t *tilt_shift = nullptr) const {
        for (int i = 0; i < 5; ++i) {
            FocusCurve t = *this;
            if (tilt_shift && i >= 2) t.peak += tilt_shift[i - 2];
            values[i] = t.hi(comp) << 4;
        }
        for (int i = 0; i < 64; ++i) {
            cells.af_h_d2[i] = lo(comp);
            cells.af_v_d2[i] = 0;
        }
    }
};

#endif
