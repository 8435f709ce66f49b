// Zoom tracking against the simulated lens's optics: a subject that is sharp
// stays sharp while the lens zooms, with the focus group where its motor
// really stands, for a lens of the design and for a unit whose back-focus
// offsets have been adjusted. The tracking table is a calibration of the
// design, not the design: along the zoom it leaves a subject within a
// quarter more than the depth of field (kTracked), an adjusted unit within
// kAdjusted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "lens_track.h"
#include "optics.h"

namespace {

using vxlens::LensOptics;

// Subjects from infinity through the document stage to the near range.
const double kSubjects[] = {LensOptics::kInfinity, 10000, 3000, 1000, 700, 600, 500, 300, 250};

uint16_t focus_of(double distance_mm) {
    return static_cast<uint16_t>(std::lround(LensOptics::focus_position(distance_mm)));
}

class TrackingOnTheLens : public testing::Test {
protected:
    void SetUp() override {
        range_ = lens_range_default();
        track_ = {};
        track_.range = &range_;
    }
    // The worst defocus, in depths of field, of the focus group positions the
    // tracking gives for a subject along the whole zoom.
    double worst_defocus(double distance_mm) {
        uint16_t focus = focus_of(distance_mm);
        double worst = 0;
        for (int32_t vari = 2048; vari <= 73344; vari += 16) {
            int32_t comp = lens_calc_comp_pos(&track_, vari, focus, 0xA000);
            if (focus > track_.focus_pos_max) continue;  // nearer than the lens reaches here
            // Where the motor stands when the group rests there.
            int32_t at = lens_actual_rest(comp) * 16;
            worst = std::fmax(worst, optics_.defocus(vari, at, distance_mm));
        }
        return worst;
    }
    LENS_RANGE_S range_;
    LENS_TRACK_S track_;
    LensOptics optics_{0};  // the design
};

constexpr double kTracked = 1.25;
constexpr double kAdjusted = 1.6;

TEST_F(TrackingOnTheLens, EveryCurveIsSharpAlongTheZoom) {
    for (double d : kSubjects) EXPECT_LT(worst_defocus(d), kTracked) << d << " mm";
}

// The calibration tables hold the design to two roundings of half a unit
// (32 ideal each: the far curve and the running sum of the increments), at
// every zoom group position, between table points too; the lens's smooth
// cams leave the calibration's straight lines by up to 0.8 of a depth of
// field more near its rows.
TEST_F(TrackingOnTheLens, CalibrationFollowsTheDesign) {
    for (double d : {LensOptics::kInfinity, 10000.0, 1000.0, 600.0, 250.0, 150.0, 60.0}) {
        const uint16_t focus = focus_of(d);
        for (int32_t vari = 2048; vari <= 73344; ++vari) {
            int32_t comp = lens_calc_comp_pos(&track_, vari, focus, 0xA000);
            if (focus > track_.focus_pos_max) continue;
            ASSERT_NEAR(comp, optics_.sharp_comp(vari, d), 66.0 + 0.8 * optics_.depth_of_field(vari))
                << d << " mm at vari " << vari;
        }
    }
}

TEST_F(TrackingOnTheLens, AdjustedOffsetsCorrectTheUnitError) {
    // The offsets' weights step by 1/16 along the zoom, so up to 1/32 of an
    // offset stays uncorrected: within the depth of field for the spread of
    // a few hundred a unit shows, not for the adjustment's limits of 2048.
    struct Case {
        int16_t tele, wide;
    };
    for (const Case& c : {Case{300, -200}, Case{-800, 500}, Case{1000, 640}}) {
        optics_.set_unit_error(c.tele, c.wide);
        track_.offset = {0, 0};
        double unadjusted = 0;
        for (double d : kSubjects) unadjusted = std::fmax(unadjusted, worst_defocus(d));
        EXPECT_GT(unadjusted, 1.0) << c.tele << " " << c.wide;  // the error shows without the offsets

        track_.offset = {c.tele, c.wide};
        for (double d : kSubjects)
            EXPECT_LT(worst_defocus(d), kAdjusted) << c.tele << " " << c.wide << " " << d << " mm";
    }
}

TEST_F(TrackingOnTheLens, NdFilterCorrectionAtTheCurrentZoom) {
    // With the filter in, the curves move by the larger comp_min, and the
    // focus is corrected by 64 x (correction - 10) at the zoom where it goes in.
    optics_.set_nd_filter(true);
    lens_range_set_nd(&range_, VX_TRUE);
    for (int32_t vari : {73344, 55488, 37696, 18304, 2048}) {
        for (double d : kSubjects) {
            int32_t comp = lens_calc_comp_pos(&track_, vari, focus_of(d), 0xA000);
            if (focus_of(d) > track_.focus_pos_max) continue;
            comp += 64 * (lens_calc_nd_comp_pos(vari) - 10);
            EXPECT_TRUE(optics_.sharp(vari, lens_actual_rest(comp) * 16, d)) << vari << " " << d << " mm";
        }
    }
}

// A zoom at full speed, one tracked step a tick, wide to tele and back: the
// picture stays sharp on every tick, the zoom arrives, and the focus group
// never moves by more than its per-tick limit.
TEST_F(TrackingOnTheLens, ZoomWideToTeleAndBackStaysSharp) {
    struct Run {
        double distance_mm;
        uint8_t fps_indx;
    };
    const Run runs[] = {{LensOptics::kInfinity, 0}, {3000, 0}, {700, 0}, {500, 1}, {300, 2}, {250, 0}};
    for (const Run& run : runs) {
        lens_range_set_comp_step(&range_, run.fps_indx);
        const int32_t vari_displ = zoom_ideal_vari_displ[run.fps_indx][14];
        const uint16_t focus = focus_of(run.distance_mm);
        LENS_IDEAL_POS_S next = lens_ideal_default();
        next.focus = focus;
        next.comp = lens_calc_comp_pos(&track_, next.vari, focus, 0xA000);
        for (int32_t dest : {2048, 73344}) {
            int ticks = 0;
            while (next.vari != dest) {
                ASSERT_LT(++ticks, 1000) << "zoom to " << dest << " does not arrive";
                const LENS_IDEAL_POS_S curr = next;
                int32_t d = dest - curr.vari;
                if (d < 0)
                    lens_az_tele_dir(&track_, &curr, &next, d, vari_displ, 0xA000);
                else
                    lens_az_wide_dir(&track_, &curr, &next, d, vari_displ, 0xA000);
                ASSERT_LE(std::abs(next.comp - curr.comp), range_.comp_step_pos);
                ASSERT_EQ(next.focus, focus);
                ASSERT_TRUE(optics_.sharp(next.vari, lens_actual_moving(next.comp) * 16, run.distance_mm))
                    << run.distance_mm << " mm at vari " << next.vari << ", comp " << next.comp << " (sharp at "
                    << optics_.sharp_comp(next.vari, run.distance_mm) << ")";
            }
            // A full-speed zoom takes at least the travel over the speed's step.
            EXPECT_GE(ticks, 71296 / vari_displ) << run.distance_mm;
        }
    }
}

}  // namespace
