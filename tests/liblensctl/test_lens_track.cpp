// Zoom tracking: the focus group positions of the calibration's curves, the
// focus position back from a focus group position, the third group's track and
// the ND correction, and the zoom step that keeps the focus group on its curve.
// Expected values are the documented figures of the lens's curves.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include "lens_track.h"

namespace {

class Tracking : public testing::Test {
protected:
    void SetUp() override {
        range_ = lens_range_default();
        track_ = {};
        track_.range = &range_;
    }
    int32_t comp(int32_t vari, uint16_t focus, uint16_t near_limit = 0xA000) {
        return lens_calc_comp_pos(&track_, vari, focus, near_limit);
    }
    LENS_RANGE_S range_;
    LENS_TRACK_S track_;
};

TEST_F(Tracking, CurvesAtTheDocumentedZoomPositions) {
    struct Case {
        int32_t vari;
        uint16_t focus;
        int32_t comp;
    };
    const Case cases[] = {
        {73344, 0x1000, 2688},
        {73344, 0x1800, 2944},
        {73344, 0xA000, 5632},
        {37696, 0x1000, 17472},
        {37696, 0x3000, 18752},
        {37696, 0x3400, 18944},
        {37696, 0xA000, 30784},
        {2048, 0x1000, 8256},
        {2048, 0x7000, 53312},
        {2048, 0x7001, 53312},
        {2048, 0xA000, 53312},
        // Below the far end counts as the far end.
        {37696, 0x0000, 17472},
        {37696, 0x0FFF, 17472},
        // The infinity positions of the back-focus presets and steps (focus
        // 0x1800) along the zoom.
        {19840, 0x1800, 24960},
        {55488, 0x1800, 6144},
        {18304, 0x1800, 25024},
        {37696, 0x1800, 17728},
        {2048, 0x1800, 8512},
    };
    for (const auto& c : cases) EXPECT_EQ(comp(c.vari, c.focus), c.comp) << c.vari << " " << c.focus;
}

TEST_F(Tracking, CurveCountAndNearEnd) {
    constexpr int32_t kAny = -1;  // a position without a documented figure
    struct Case {
        int32_t vari;
        uint16_t near_limit;
        uint8_t n;
        uint16_t near_end;
        int32_t far;
        int32_t near;
    };
    const Case cases[] = {
        {73344, 0xA000, 21, 0xA000, 2688, 5632},
        {37696, 0xA000, 21, 0xA000, 17472, 30784},
        {2048, 0xA000, 12, 0x7000, 8256, 53312},
        {18303, 0xA000, 19, 0xA000, kAny, kAny},
        {18304, 0xA000, 19, 0xA000, kAny, kAny},
        {19647, 0xA000, 20, 0xA000, kAny, kAny},
        {19648, 0xA000, 21, 0xA000, kAny, kAny},
        {3711, 0xA000, 12, 0x7000, kAny, kAny},
        {3712, 0xA000, 13, 0x7800, kAny, kAny},
        // A near limit nearer the far end ends the curves there.
        {37696, 0x3000, 21, 0x3000, 17472, 18752},
        {37696, 0x3400, 21, 0x3400, 17472, 18944},
    };
    for (const auto& c : cases) {
        comp(c.vari, 0x1800, c.near_limit);
        EXPECT_EQ(track_.track_pos_max, c.n) << c.vari;
        EXPECT_EQ(track_.focus_pos_max, c.near_end) << c.vari;
        EXPECT_EQ(range_.focus_near_end, c.near_end) << c.vari;
        if (c.far == kAny) continue;
        EXPECT_EQ(range_.comp_far, c.far) << c.vari;
        EXPECT_EQ(range_.comp_near, c.near) << c.vari;
    }
    // The focus speed cap's spans: 2944 at the wide end, 42112 + 2944 at tele.
    comp(73344, 0x1800);
    EXPECT_EQ(range_.comp_near - range_.comp_far, 2944);
    comp(2048, 0x1800);
    EXPECT_EQ(range_.comp_near - range_.comp_far, 42112 + 2944);
}

TEST_F(Tracking, FocusAtTheNearLimitGivesTheNearEnd) {
    EXPECT_EQ(comp(37696, 0x5000, 0x3000), 18752);
    EXPECT_EQ(comp(37696, 0x3000, 0x3000), 18752);
    EXPECT_EQ(comp(37696, 0x2800, 0x3000), 18368);
}

TEST_F(Tracking, HeldRangeKeepsTheAdjustmentsValues) {
    range_.comp_range_hold = 1;
    range_.comp_far = 21824;
    range_.comp_near = 28224;
    EXPECT_EQ(comp(37696, 0x1000), 17472);
    EXPECT_EQ(range_.comp_far, 21824);
    EXPECT_EQ(range_.comp_near, 28224);
    EXPECT_EQ(range_.focus_near_end, 0xA000);
}

TEST_F(Tracking, BackFocusOffsetsWeightedAlongTheZoom) {
    struct Case {
        int16_t tele, wide;
        int32_t vari;
        uint16_t focus;
        int32_t comp;
    };
    const Case cases[] = {
        {0, -200, 37696, 0x1000, 17410},  // delta_x 5: (-1000 + 8) >> 4 = -62
        {0, -200, 37696, 0x3000, 18690},     {0, -200, 37696, 0xA000, 30722},
        {-200, 0, 37696, 0x1000, 17472},      // the wide side ignores offset_tele
        {0, 100, 73344, 0x1800, 3044},        // full weight at the wide end
        {300, 0, 2048, 0x1000, 8556},         // and at tele
        {0, 300, 2048, 0x1000, 8256},         // which ignores offset_wide
        {2048, -2048, 18304, 0x1800, 25024},  // the middle zoom is where the coordinate is set
    };
    for (const auto& c : cases) {
        track_.offset = {c.tele, c.wide};
        EXPECT_EQ(comp(c.vari, c.focus), c.comp) << c.tele << " " << c.wide << " " << c.vari;
    }
}

TEST_F(Tracking, NdFilterShiftsEveryCurve) {
    lens_range_set_nd(&range_, VX_TRUE);
    EXPECT_EQ(comp(73344, 0x1000), 2688 + 640);
    EXPECT_EQ(comp(37696, 0xA000), 30784 + 640);
    EXPECT_EQ(comp(2048, 0x7000), 53312 + 640);
    struct Case {
        int32_t vari;
        int32_t nd;
    };
    for (const Case& c : {Case{73344, 11}, Case{37696, 9}, Case{2048, 10}, Case{37696 + 63, 9}})
        EXPECT_EQ(lens_calc_nd_comp_pos(c.vari), c.nd) << c.vari;
}

TEST_F(Tracking, ThirdGroupTrack) {
    struct Case {
        int32_t vari;
        int32_t vr3g;
    };
    const Case cases[] = {
        {73344, 16384}, {55488, 34432}, {37696, 40704},     {19840, 40704},
        {18304, 40576}, {2048, 38336},  {2048 + 63, 38336},  // no interpolation within a table step
    };
    for (const auto& c : cases) EXPECT_EQ(lens_calc_vr3g_pos(c.vari), c.vr3g) << c.vari;
}

TEST_F(Tracking, ExpandedCurvesForTheAlignment) {
    lens_track_expand(&track_);
    EXPECT_EQ(comp(37696, 0x1000), 17472 - 2048);
    EXPECT_EQ(comp(37696, 0x1800), 17728 - 2048);
    EXPECT_EQ(comp(37696, 0xA000), 30784 - 2048);  // index 18, not the last curve
    EXPECT_EQ(comp(2048, 0x7000), 53312 - 2048 + 4096);
    lens_track_restore(&track_);
    EXPECT_EQ(comp(2048, 0x7000), 53312);
}

TEST_F(Tracking, FocusPositionBackFromTheFocusGroup) {
    struct Case {
        int32_t vari;
        int32_t comp;
        uint16_t focus;
    };
    const Case cases[] = {
        {73344, 2688, 0x1000},
        {73344, 2944, 0x1800},
        {73344, 5632, 0xA000},
        {73344, 2624, 0x1000},
        {73344, 8129, 0xA000},
        {37696, 17472, 0x1000},
        {37696, 18752, 0x3000},
        {37696, 18944, 0x3400},
        {37696, 30784, 0xA000},
        {37696, 17408, 0x1000},
        {37696, 36161, 0xA000},
        {2048, 8256, 0x1000},
        {2048, 53312, 0x7000},
        {2048, 8192, 0x1000},
        {2048, 53313, 0xA000},
        // Rounded to the nearest focus step: 18048 + 160 of a 320 step.
        {37696, 18208, 0x2400},
    };
    for (const auto& c : cases) {
        comp(c.vari, 0x1800);
        EXPECT_EQ(lens_calc_focus_pos(&track_, c.comp), c.focus) << c.vari << " " << c.comp;
    }
    // Every focus position comes back from the position it gave.
    for (int32_t vari : {73344, 55488, 37696, 19840, 2048}) {
        for (uint32_t f = 0x1000; f <= 0xA000; f += 0x400) {
            int32_t c = comp(vari, static_cast<uint16_t>(f));
            if (f > track_.focus_pos_max) break;
            // Two focus positions share a comp position where an increment is 0.
            EXPECT_EQ(lens_calc_comp_pos(&track_, vari, lens_calc_focus_pos(&track_, c), 0xA000), c)
                << vari << " " << f;
        }
    }
}

TEST_F(Tracking, PositionsOutsideTheTravelUseItsEnds) {
    EXPECT_EQ(comp(74624, 0x1000), 2688);
    EXPECT_EQ(comp(INT32_MAX, 0xA000), 5632);
    EXPECT_EQ(comp(768, 0x1000), 8256);
    EXPECT_EQ(comp(-100000, 0x7000), 53312);
    EXPECT_EQ(lens_calc_vr3g_pos(80000), 16384);
    EXPECT_EQ(lens_calc_vr3g_pos(0), 38336);
    EXPECT_EQ(lens_calc_nd_comp_pos(-1), 10);
    // A near limit below the far end: the far end.
    EXPECT_EQ(comp(37696, 0x5000, 0), 17472);
}

// The tables' shape: where each nearer curve ends, and the ranges of the
// per-position tables.
TEST(TrackTable, CurveLengthsAndRanges) {
    const LENS_TRACK_TABLE_S& t = lens_track_table();
    const uint16_t lengths[LENS_TRACK_CURVES] = {0,    0,    1115, 1115, 1115, 1115, 1115, 1115, 1115, 1115, 1115,
                                                 1115, 1115, 1089, 1051, 1018, 992,  953,  917,  886,  859,  840};
    for (int i = 2; i < LENS_TRACK_CURVES; ++i) EXPECT_EQ(t.track_len[i], lengths[i]) << i;
    for (int k = 0; k < LENS_TRACK_POINTS; ++k) {
        EXPECT_LE(t.delta_x[k], 16) << k;
        EXPECT_GE(t.vr3g_track[k], 16384) << k;
        EXPECT_LE(t.vr3g_track[k], 41536) << k;
        EXPECT_GE(t.track_nd_correction[k], 9) << k;
        EXPECT_LE(t.track_nd_correction[k], 11) << k;
    }
    // The documented rows.
    struct Row {
        int k;
        uint16_t track_0;
        uint8_t delta_x;
        uint16_t vr3g;
        uint16_t nd;
        uint8_t inc[20];
    };
    const Row rows[] = {
        {0, 10, 16, 16384, 11, {1, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 4, 7, 9, 12, 14, 13}},
        {557, 241, 5, 40704, 9, {5, 5, 6, 6, 8, 8, 9, 9, 11, 11, 12, 14, 13, 15, 15, 27, 30, 30, 31, 23}},
        {1114, 97, 16, 38336, 10, {63, 64, 64, 63, 64, 64, 63, 64, 64, 64, 63}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(t.track_0[r.k], r.track_0);
        EXPECT_EQ(t.delta_x[r.k], r.delta_x);
        EXPECT_EQ(t.vr3g_track[r.k], r.vr3g);
        EXPECT_EQ(t.track_nd_correction[r.k], r.nd);
        for (int i = 2; i < LENS_TRACK_CURVES; ++i)
            EXPECT_EQ(t.lens_track_array[i][r.k], r.inc[i - 2]) << r.k << " " << i;
    }
}

// The ten-point adjustment's stage presets lie on the stage distance, between
// the curves of focus 0x5000 and 0x5800 (the start position's focus 0x512D is
// there too), and the focus group can reach every curve the tracking gives.
TEST_F(Tracking, StagePresetsAndReach) {
    struct Preset {
        int32_t vari;
        int32_t comp;
    };
    const Preset stage[] = {{2048, 38016}, {19840, 32768}, {37696, 20864}, {55488, 7616}, {73344, 3392}};
    for (const Preset& p : stage) {
        comp(p.vari, 0x1800);
        uint16_t f = lens_calc_focus_pos(&track_, p.comp);
        EXPECT_GE(f, 0x5000) << p.vari;
        EXPECT_LT(f, 0x5800) << p.vari;
    }
    for (int32_t vari = 2048; vari <= 73344; vari += 16) {
        EXPECT_LE(comp(vari, 0xA000), 58944) << vari;
        EXPECT_GE(comp(vari, 0x1000), 2048) << vari;
    }
}

// The zoom step: at most the speed's step, shortened until the focus group's
// move stays within its per-tick limit, which then lands on the curve.
class ZoomStep : public Tracking {
protected:
    LENS_IDEAL_POS_S at(int32_t vari, uint16_t focus) {
        LENS_IDEAL_POS_S p = lens_ideal_default();
        p.vari = vari;
        p.focus = focus;
        p.comp = comp(vari, focus);
        p.vr3g = lens_calc_vr3g_pos(vari);
        return p;
    }
};

TEST_F(ZoomStep, StepsStayOnTheCurveWithinTheLimit) {
    struct Case {
        int32_t vari;
        int32_t dest;
        uint16_t focus;
        bool shortened;
    };
    const Case cases[] = {
        {73344, 2048, 0x1800, false},                              // the wide end's curves are flat
        {37696, 2048, 0x1800, false}, {3712, 2048, 0x1000, true},  // the far curve falls steeply at tele
        {2048, 73344, 0x1000, true},  {2048, 73344, 0x7000, true}, {55488, 73344, 0xA000, false},
    };
    for (const auto& c : cases) {
        LENS_IDEAL_POS_S curr = at(c.vari, c.focus);
        LENS_IDEAL_POS_S next = curr;
        int32_t d = c.dest - c.vari;
        if (d < 0)
            lens_az_tele_dir(&track_, &curr, &next, d, 768, 0xA000);
        else
            lens_az_wide_dir(&track_, &curr, &next, d, 768, 0xA000);
        int32_t step = next.vari - curr.vari;
        EXPECT_LE(std::abs(step), 768) << c.vari;
        EXPECT_NE(step, 0) << c.vari;
        EXPECT_EQ(std::abs(step) < 768, c.shortened) << c.vari << " step " << step;
        EXPECT_LE(std::abs(next.comp - curr.comp), 768) << c.vari;
        EXPECT_EQ(next.comp, comp(next.vari, c.focus)) << c.vari;
        EXPECT_EQ(next.focus, c.focus);
        EXPECT_EQ(next.vr3g, lens_calc_vr3g_pos(next.vari));
    }
}

TEST_F(ZoomStep, NearFocusAboveTheReachHoldsTheFocusGroup) {
    // Toward tele at focus 0x7800 the curve passes 53312: the focus group
    // stays and the focus position follows it.
    LENS_IDEAL_POS_S curr = at(3776, 0x7800);
    ASSERT_EQ(curr.comp, 53696);
    LENS_IDEAL_POS_S next = curr;
    lens_az_tele_dir(&track_, &curr, &next, -64, 768, 0xA000);
    EXPECT_EQ(next.vari, 3712);
    EXPECT_EQ(next.comp, 53696);
    EXPECT_GT(next.focus, 0x7000);
    EXPECT_LT(next.focus, 0x7800);
}

TEST_F(ZoomStep, NearFocusBeyondTheLimitMovesTheFocusGroupByTheLimit) {
    // Above focus 0x7000 the zoom step is not shortened: with the focus
    // group 3000 below its curve, it moves up by its limit only.
    LENS_IDEAL_POS_S curr = at(2048, 0x7800);
    ASSERT_EQ(curr.comp, 53312);
    curr.comp -= 3000;
    LENS_IDEAL_POS_S next = curr;
    lens_az_wide_dir(&track_, &curr, &next, 768, 768, 0xA000);
    EXPECT_EQ(next.vari, 2048 + 768);
    EXPECT_EQ(next.comp, 50312 + 768);
    // At 0x7000 the same step is shortened instead.
    curr = at(2048, 0x7000);
    curr.comp -= 3000;
    next = curr;
    lens_az_wide_dir(&track_, &curr, &next, 768, 768, 0xA000);
    EXPECT_LT(next.vari, 2048 + 768);
    EXPECT_LE(next.comp - curr.comp, 768);
}

TEST_F(ZoomStep, FocusGroupFarOffItsCurveEndsTheStep) {
    // The curves moved under the focus group (ND filter, expanded curves):
    // no zoom step lets it follow, so the zoom waits and it catches up.
    for (int32_t off : {5000, -5000}) {
        LENS_IDEAL_POS_S curr = at(37696, 0x3000);
        curr.comp += off;
        LENS_IDEAL_POS_S next = curr;
        lens_az_tele_dir(&track_, &curr, &next, -768, 768, 0xA000);
        EXPECT_EQ(next.vari, 37696) << off;
        EXPECT_EQ(next.comp, curr.comp + (off > 0 ? -768 : 768)) << off;
        next = curr;
        lens_az_wide_dir(&track_, &curr, &next, 768, 768, 0xA000);
        EXPECT_EQ(next.vari, 37696) << off;
        EXPECT_EQ(next.comp, curr.comp + (off > 0 ? -768 : 768)) << off;
    }
}

TEST_F(ZoomStep, ZoomAndFocusDirectShortensTheZoomStep) {
    struct Case {
        int32_t vari;
        int32_t dest;
        uint16_t focus;
        bool shortened;
    };
    const Case cases[] = {
        {37696, 2048, 0x1800, false},        {73344, 73344, 0x1800, false},  // at the destination
        {37696, 37696 - 100, 0x1800, false}, {3712, 2048, 0x1000, true},    {2048, 73344, 0x7000, true},
    };
    for (const auto& c : cases) {
        LENS_IDEAL_POS_S curr = at(c.vari, c.focus);
        int32_t next = lens_zf_direct_vari_step(&track_, &curr, c.dest, 768, 0xA000);
        int32_t step = next - c.vari;
        int32_t whole = std::max(-768, std::min(768, c.dest - c.vari));
        EXPECT_EQ(step != whole, c.shortened) << c.vari << " step " << step;
        EXPECT_LE(std::abs(step), std::abs(whole)) << c.vari;
        EXPECT_LE(std::abs(comp(next, c.focus) - curr.comp), 768) << c.vari;
    }
    // Off its curve by more than a tick's move, the focus group holds the zoom.
    for (int32_t off : {5000, -5000}) {
        LENS_IDEAL_POS_S curr = at(37696, 0x3000);
        curr.comp += off;
        EXPECT_EQ(lens_zf_direct_vari_step(&track_, &curr, 2048, 768, 0xA000), 37696) << off;
        EXPECT_EQ(lens_zf_direct_vari_step(&track_, &curr, 73344, 768, 0xA000), 37696) << off;
    }
}

}  // namespace
