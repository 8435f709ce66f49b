// Peak and reference tracking: the peak threshold, the peak status, the
// reference bands and classes, positions against the depth of focus.
#include <gtest/gtest.h>

#include <vector>

#include "af_peak.h"

namespace {

// Pins down, at their exact switching points, the calculations that decide when a focus value has
// passed its peak and how values and positions compare with a reference. Each test runs a table of
// inputs and expected results through one or two functions, and SCOPED_TRACE names the failing row
// because a failed EXPECT lets the loop go on. No state passes from one test to the next. The one
// order that matters is in the reference tests: af_fid_bands fills the upper and lower arrays, and
// both classifiers then read them.
TEST(AfPeak, ThresholdBelowWhichAPeakIsPassed) {
    AF_PEAK_THRSH_IN_S base{};
    base.peak_val = 10000;
    base.mode = 3;
    base.phase_cnt = 1;
    base.det_sel = 3;
    struct Case {
        const char *name;
        int k;
        VX_INT32 peak_val, ideal_displ;
        VX_UINT32 zoom_class, target, mode;
        VX_INT32 phase_cnt;
        VX_UINT8 det_sel, low_mode, level2;
        bool microscope;
        VX_INT16 grad;
        VX_INT32 thrsh;
    };
    // The expected thresholds are truncated 256ths of the peak value: 10000 x 251 / 256 = 9804.7
    // gives 9804, the soft verify case uses 253 (9882) and the zoom group 220 (8593). For small
    // values a fixed subtrahend takes over when it gives the lower threshold: 1000 x 251 / 256
    // would be 980, but 1000 - 30 = 970 is expected.
    const Case cases[] = {
        {"wide, proportion 251", 0, 10000, 0, 0, 0, 3, 1, 3, 0, 0, false, 0, 9804},
        {"wide, small value: the subtrahend", 0, 1000, 0, 0, 0, 3, 1, 3, 0, 0, false, 0, 970},
        {"first tracking phase", 0, 10000, 0, 0, 0, 3, 0, 3, 0, 0, false, 0, 0},
        {"verify, sharp", 2, 10000, 0, 0, 0, 5, 1, 3, 0, 2, false, 0, 9804},
        {"verify, soft", 2, 10000, 0, 0, 0, 5, 1, 3, 0, 1, false, 0, 9882},
        {"zoom group", 1, 10000, 0, 0, 2, 3, 0, 3, 0, 0, false, 0, 8593},
        {"tele, high band", 2, 10000, 0, 31, 0, 3, 1, 3, 0, 0, false, 0, 9609},
        {"middle, low band", 1, 10000, 0, 16, 0, 3, 1, 3, 0, 0, false, 0, 9726},
        {"second pass, tele, slow", 1, 10000, 20, 31, 0, 3, 1, 1, 1, 0, false, 0, 9531},
        {"second pass, tele, fast", 1, 10000, 400, 31, 0, 3, 1, 1, 1, 0, false, 0, 9804},
        {"second pass, detector 0 followed", 0, 100, 0, 0, 0, 3, 1, 0, 1, 0, false, 0, 95},
        {"detector 0 followed, first pass", 0, 100, 0, 0, 0, 3, 1, 0, 0, 0, false, 0, 70},
        {"microscope, steep", 0, 10000, 0, 0, 0, 3, 1, 3, 0, 0, true, -20, 7656},
        {"microscope, gentle", 0, 10000, 0, 0, 0, 3, 1, 3, 0, 0, true, 2, 9687},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case from a fresh copy of base keeps one row's inputs out of the next, and
        // a field without a column in Case stays zero.
        AF_PEAK_THRSH_IN_S in = base;
        in.peak_val = c.peak_val, in.ideal_displ = c.ideal_displ, in.zoom_class = c.zoom_class;
        in.target = c.target, in.mode = c.mode, in.phase_cnt = c.phase_cnt, in.det_sel = c.det_sel;
        in.low_mode = c.low_mode, in.level2 = c.level2, in.microscope = c.microscope, in.grad = c.grad;
        EXPECT_EQ(af_peak_thrsh(c.k, &in), c.thrsh);
    }
}

// With dir 0 the position grows and with dir 1 it falls, so "behind" changes sides; standing
// exactly on the peak position counts as behind. Distance is compared in ideal units, 16 to a
// position step: 44 steps are 704 and still within 708, 45 steps are 720 and renew the peak.
TEST(AfPeak, APointBehindTooFarOrAboveRenewsThePeak) {
    struct Case {
        VX_UINT32 dir;
        VX_INT32 r_pos, r_val;
        VX_UINT32 zoom_class;
        bool renews;
    };
    // The peak record stands at position 100 with value 1000.
    const Case cases[] = {
        {0, 100, 0, 0, true},      // behind, whatever the value
        {0, 60, 0, 0, true},       //
        {0, 101, 999, 0, false},   // past the peak and lower: a candidate for passing it
        {0, 101, 1001, 0, true},   // higher
        {0, 144, 999, 0, false},   // 704 ideal units away
        {0, 145, 999, 0, true},    // 720: beyond 708 at the wide end
        {0, 145, 999, 31, false},  // within 1536 at the tele end
        {1, 100, 0, 0, true},      //
        {1, 99, 999, 0, false},    //
        {1, 55, 999, 0, true},     //
        {1, 120, 999, 0, true},    //
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "dir " << c.dir << " at " << c.r_pos << " value " << c.r_val);
        EXPECT_EQ(af_peak_renews(c.dir, c.r_pos, c.r_val, 100, 1000, c.zoom_class), c.renews);
    }
}

// The spread max - min has to exceed its limit, not just reach it. The limit is 50 for detectors 0
// and 2 (60 - 10 gives 0, 61 - 10 gives 1) and 25 for detectors 1 and 3 (35 - 10 gives 0, 36 - 10
// gives 1). The cases near -40000 need more than 16 bits, and a max below min gives 0.
TEST(AfPeak, SpreadLargeEnoughPerDetector) {
    struct Case {
        int k;
        VX_INT32 max, min, status;
    };
    const Case cases[] = {{0, 60, 10, 0}, {0, 61, 10, 1}, {2, -40000 + 51, -40000, 1}, {2, 50, 0, 0}, {1, 36, 10, 1},
                          {1, 35, 10, 0}, {3, 26, 0, 1},  {3, -40000, 40000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << ": " << c.max << " - " << c.min);
        EXPECT_EQ(af_temp_status(c.k, c.max, c.min), c.status);
    }
}

TEST(AfPeak, AHighBandPeakCountsOnlyWithItsLowBandPeak) {
    struct Case {
        VX_UINT8 det_sel;
        std::vector<VX_INT32> status;
        VX_INT32 passed;
        int pos_detector;  // whose record gives the position for det_sel
    };
    // Detector 3 is paired with 1, and 2 with 0. A high band peak alone does not pass, yet its own
    // record already gives the position: {0, 0, 0, 1} with det_sel 3 yields status 0 and position
    // detector 3. Without the high band peak the position falls back to the low band partner.
    // Selections 0 and 1 look at their own entry only.
    const Case cases[] = {
        {3, {0, 0, 0, 1}, 0, 3}, {3, {0, 1, 0, 1}, 1, 3}, {3, {0, 1, 0, 0}, 0, 1},
        {2, {0, 0, 1, 0}, 0, 2}, {2, {1, 0, 1, 0}, 1, 2}, {2, {1, 0, 0, 0}, 0, 0},
        {0, {1, 0, 0, 0}, 1, 0}, {1, {0, 1, 0, 0}, 1, 1}, {1, {1, 0, 1, 1}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.det_sel) << ": " << testing::PrintToString(c.status));
        EXPECT_EQ(af_peak_status(c.det_sel, c.status.data()), c.passed);
        EXPECT_EQ(af_peak_pos_detector(c.det_sel, c.status.data()), c.pos_detector);
    }
}

TEST(AfPeak, ReferenceBandsAndClasses) {
    VX_INT32 upper[AF_FID_BANDS], lower[AF_FID_BANDS];
    af_fid_bands(10000, upper, lower);
    // The bands are truncated 256ths of the reference: 274, 282, 290 and 386 above it, 238, 230,
    // 222 and 128 below. For example 10000 x 274 / 256 = 10703.1 gives 10703.
    EXPECT_EQ(std::vector<VX_INT32>(upper, upper + 4), (std::vector<VX_INT32>{10703, 11015, 11328, 15078}));
    EXPECT_EQ(std::vector<VX_INT32>(lower, lower + 4), (std::vector<VX_INT32>{9296, 8984, 8671, 5000}));
    struct Case {
        VX_INT32 v, cls, unusual;
    };
    // The two sides treat equality differently. A value equal to an upper band already belongs to
    // the class beyond it (10703 is 2, 10702 is 3), while a value equal to a lower band stays
    // inside (9296 is 3, 9295 is 4). The unusual variant differs only past the outermost bands: 7
    // from 15078 upwards, 8 below 5000.
    const Case cases[] = {
        {10703, 2, 2},  // exactly at upper band 0
        {9296, 3, 3},   // exactly at lower band 0
        {10000, 3, 3}, {10702, 3, 3}, {9295, 4, 4},  {8983, 5, 5},  {8671, 5, 5}, {8670, 6, 6},
        {11015, 1, 1}, {11328, 0, 0}, {15077, 0, 0}, {15078, 0, 7}, {5000, 6, 6}, {4999, 6, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(af_fluct_class(c.v, upper, lower), c.cls);
        EXPECT_EQ(af_fluct_class_unusual(c.v, upper, lower), c.unusual);
    }
}

TEST(AfPeak, AnUnusableReferenceMakesEveryValueFarAbove) {
    VX_INT32 upper[AF_FID_BANDS], lower[AF_FID_BANDS];
    af_fid_bands(AF_FID_UNUSED, upper, lower);
    // Upper bands of -1 lie below every value of zero or more, so the tests against the upper
    // bands succeed at once, even for 0, and the lower bands never come into play.
    EXPECT_EQ(std::vector<VX_INT32>(upper, upper + 4), std::vector<VX_INT32>(4, -1));
    EXPECT_EQ(std::vector<VX_INT32>(lower, lower + 4), std::vector<VX_INT32>(4, 0));
    for (VX_INT32 v : {0, 5, 40000, 1000000}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(af_fluct_class(v, upper, lower), 0);
        EXPECT_EQ(af_fluct_class_unusual(v, upper, lower), 7);
    }
}

TEST(AfPeak, ReferenceValuesCompareWhole) {
    // Values of 32768 and more are ordinary focus values, not negative ones.
    struct Case {
        VX_INT32 peak, fid;
        bool above;
    };
    // Cut to signed 16 bits, 40000 would turn into -25536 and lose against 30000, and 65536 would
    // become 0 and lose against 100. Equal values do not count as above.
    const Case cases[] = {
        {40000, 30000, true}, {70000, 10000, true}, {30000, 40000, false}, {70000, 70000, false}, {65536, 100, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.peak << " vs " << c.fid);
        EXPECT_EQ(af_peak_above_fid(c.peak, c.fid), c.above);
    }
    // A reference of 70000 is the band centre of 70000, not of its low 16 bits (4464).
    VX_INT32 upper[AF_FID_BANDS], lower[AF_FID_BANDS];
    af_fid_bands(70000, upper, lower);
    EXPECT_EQ(upper[0], 74921);
    EXPECT_EQ(af_fluct_class(70000, upper, lower), 3);
}

TEST(AfPeak, PositionAgainstTheReferenceAndTheDepthOfFocus) {
    struct Case {
        VX_INT32 q, status;
    };
    // A difference of 1 either way still counts as on the reference. Beyond that the depth of 288
    // is inclusive: 712 and 1288 give 1, while 711 gives 2 for the low side and 1289 gives 3 for
    // the high side.
    const Case cases[] = {{1000, 0}, {1001, 0}, {999, 0},  {1002, 1},  {712, 1},
                          {711, 2},  {1288, 1}, {1289, 3}, {-5000, 2}, {9000, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.q);
        EXPECT_EQ(af_focus_status(1000, c.q, 288), c.status);
    }
    // The second row is a third of the first, truncated: 288 / 3 = 96 and 272 / 3 = 90.
    const VX_INT32 depth[2][4] = {{288, 288, 272, 272}, {96, 96, 90, 90}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(af_focus_depth(k, false), depth[0][k]);
        EXPECT_EQ(af_focus_depth(k, true), depth[1][k]);
    }
}

}  // namespace
