// Lens unit conversions: zoom position, group position, magnification, motor
// steps, and the destination of a zoom request in each digital zoom mode.
#include <gtest/gtest.h>

#include <cstdint>

#include "lens_msg.h"
#include "lens_pos.h"

namespace {

// The table pins both ends and the middle of the travel. The group position falls as zoom rises,
// from 73344 at zoom 0 to 2048 at 0x4000, about 4.35 group units per zoom position. That spacing
// leaves room for the round trip in the loop below to return the exact zoom position it started
// from.
TEST(LensPos, ZoomAndVariConvertBothWays) {
    struct Case {
        uint16_t zoom;
        int32_t vari;
    };
    const Case cases[] = {{0, 73344}, {0x2000, 37696}, {0x4000, 2048}};
    for (const auto& c : cases) {
        EXPECT_EQ(lens_conv_zoom_to_vari(c.zoom), c.vari) << c.zoom;
        EXPECT_EQ(lens_conv_vari_to_zoom(c.vari), c.zoom) << c.vari;
    }
    // A step off a table point still comes back to the same zoom position.
    for (uint32_t z = 0; z <= 0x4000; z += 0x155)
        EXPECT_EQ(lens_conv_vari_to_zoom(lens_conv_zoom_to_vari(static_cast<uint16_t>(z))), z);
}

// Both conversions clamp rather than extrapolate, so a caller may pass a combined optical and
// digital zoom position, or a group position shifted by an adjustment.
TEST(LensPos, PositionsOutsideTheTravelReadAsItsEnds) {
    // Digital zoom positions never move the zoom group past the tele end.
    EXPECT_EQ(lens_conv_zoom_to_vari(0x4001), 2048);
    EXPECT_EQ(lens_conv_zoom_to_vari(0x7C00), 2048);
    EXPECT_EQ(lens_conv_zoom_to_vari(0xFFFF), 2048);
    // The back-focus adjustment may take the group beyond either end.
    EXPECT_EQ(lens_conv_vari_to_zoom(74624), 0);
    EXPECT_EQ(lens_conv_vari_to_zoom(768), 0x4000);
}

// One motor step is 16 position units. Moving rounds to the nearest step, while rest rounds to the
// nearest multiple of 4 steps (64 units). 2975 / 16 = 185.9 gives 186 in motion, but 2975 / 64 =
// 46.48 gives 46 x 4 = 184 at rest; one unit more reaches 46.5 and rests at 188. The negative rows
// pin the rounding below zero, where -40 must rest at -4 and not at 0.
TEST(LensPos, MotorStepsWhileMovingAndAtRest) {
    struct Case {
        int32_t ideal;
        int32_t moving;
        int32_t rest;
    };
    const Case cases[] = {
        {2944, 184, 184}, {2975, 186, 184}, {2976, 186, 188}, {73344, 4584, 4584},
        {2047, 128, 128}, {-8, 0, 0},       {-40, -2, -4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lens_actual_moving(c.ideal), c.moving) << c.ideal;
        EXPECT_EQ(lens_actual_rest(c.ideal), c.rest) << c.ideal;
    }
}

TEST(LensPos, ZoomGroupStepsAboveTheWideEndCountAsIt) {
    struct Case {
        int32_t steps;
        int32_t sent;
    };
    // The cap is the wide end in motor steps, 73344 / 16 = 4584. Smaller counts pass unchanged,
    // down to the tele end at 2048 / 16 = 128.
    const Case cases[] = {{4583, 4583}, {4584, 4584}, {4585, 4584}, {4664, 4584}, {128, 128}};
    for (const auto& c : cases) EXPECT_EQ(lens_calc_vr2g_pos(c.steps), c.sent) << c.steps;
}

TEST(LensPos, MagnificationToZoomPosition) {
    struct Case {
        uint16_t mag;
        uint16_t zoom;
    };
    // Magnifications are in 1/256, so 256 is 1.0 and 3072 is 12.0, where the optical range ends at
    // 0x4000. Anything below 1.0 reads as the wide end. Digital steps are cut to whole numbers:
    // 49151 gives 239.9997, hence 239 x 64 = 0x3BC0 above 0x4000, and only 49152 reaches step 240.
    const Case cases[] = {
        {0, 0},
        {255, 0},
        {256, 0},
        {384, 2009},
        {3071, 16382},
        {3072, 0x4000},
        {6144, 0x6000},
        {49151, 0x7BC0},
        {49152, 0x7C00},
        {65535, 0x7C00},
        // The digital part inverts the digital magnification 256 / (256 - step):
        // 12 x 256 / (256 - step) x 256 gives step x 64 above 0x4000, so
        // m / 3072 is a real division (an integer one would give 0x4000 for
        // everything from 12.0 up to 24.0).
        {4096, 0x5000},
        {4608, 0x5540},
        {8192, 0x6800},
        {12288, 0x7000},
        {16384, 0x7400},
        {24576, 0x7800},
        {32768, 0x7A00},
    };
    for (const auto& c : cases) EXPECT_EQ(lens_calc_zoom_mag_to_zoom_pos(c.mag), c.zoom) << c.mag;
}

// The optical part interpolates between table points: 2009 gives 1.31 + 0.12 x (2009 - 1585) / 529
// = 1.406. The digital part is 256 / (256 - dig_zoom / 64), so 0x3C00 is step 240 and gives 16.
// This is not the inverse of the conversion tested above, which maps 1.5 (384) to 2009.
TEST(LensPos, MagnificationOfAZoomPosition) {
    struct Case {
        uint16_t opt_zoom;
        uint16_t dig_zoom;
        float opt_mag;
        float dig_mag;
    };
    const Case cases[] = {
        {0, 0, 1.0f, 1.0f},
        {0x4000, 0, 12.0f, 1.0f},
        {0x4000, 0x3C00, 12.0f, 16.0f},
        {0x4000, 0x1000, 12.0f, 4.0f / 3.0f},
        {528, 0, 1.10f, 1.0f},  // 16384 / 31, a table point
        // Between the table points: 1.31 at 1585 and 1.43 at 2114; 3.00 at
        // 7927 and 3.20 at 8456.
        {2009, 0, 1.406f, 1.0f},
        {0x2000, 0x2000, 3.100f, 2.0f},
    };
    for (const auto& c : cases) {
        LENS_IDEAL_POS_S p = {};
        p.opt_zoom = c.opt_zoom;
        p.dig_zoom = c.dig_zoom;
        lens_calc_next_zoom_mag(&p);
        EXPECT_NEAR(p.opt_mag, c.opt_mag, 0.001f) << c.opt_zoom;
        EXPECT_FLOAT_EQ(p.dig_mag, c.dig_mag) << c.dig_zoom;
    }
}

TEST(LensPos, DestinationOfAZoomRequest) {
    constexpr uint32_t on = LENS_ST_DZOOM_ON;
    constexpr uint32_t impossible = LENS_ST_DZOOM_IMPOSSIBLE;
    struct Case {
        uint16_t z;
        uint8_t dzoom_mode;
        uint8_t dzoom_max;
        uint32_t pattern;
        uint16_t zoom, opt_zoom, dig_zoom;
    };
    // In mode 0 the limit is 0x4000 + dzoom_max x 64: 100 gives 0x5900 and 240 gives 0x7C00.
    // Without the on bit, or with the impossible bit set, the request stops at the optical end.
    const Case cases[] = {
        {0x7C00, 0, 100, on, 0x5900, 0x4000, 0x1900},
        {0x7C00, 0, 100, 0, 0x4000, 0x4000, 0},
        {0x7C00, 0, 100, on | impossible, 0x4000, 0x4000, 0},
        {0x3000, 0, 240, on, 0x3000, 0x3000, 0},
        {0x4000, 0, 240, on, 0x4000, 0x4000, 0},
        {0x7C00, 0, 240, on, 0x7C00, 0x4000, 0x3C00},
        {0xFFFF, 0, 240, on, 0x7C00, 0x4000, 0x3C00},
        {0xFFFF, 0, 255, on, 0x7C00, 0x4000, 0x3C00},  // never past the digital end
        // Separate mode: the optical part only; the digital position stays.
        {0x6000, 1, 240, on, 0x4000, 0x4000, 0x0777},
        {0x2000, 1, 240, on, 0x2000, 0x2000, 0x0777},
    };
    for (const auto& c : cases) {
        LENS_IDEAL_POS_S d = {};
        // A non-zero start value tells a cleared digital position from an untouched one: mode 0
        // must overwrite it even with 0, mode 1 must leave it.
        d.dig_zoom = 0x0777;
        lens_calc_dest_zoom_pos(&d, c.z, c.dzoom_mode, c.dzoom_max, c.pattern);
        EXPECT_EQ(d.zoom, c.zoom) << c.z << " " << int(c.dzoom_mode) << " " << c.pattern;
        EXPECT_EQ(d.opt_zoom, c.opt_zoom) << c.z;
        EXPECT_EQ(d.dig_zoom, c.dig_zoom) << c.z;
    }
}

// Mode 0 reports the sum of both parts, mode 1 the optical part alone. The second call reuses the
// same struct, so it also shows that zoom is recomputed from the parts and not accumulated.
TEST(LensPos, NextZoomPositionByMode) {
    LENS_IDEAL_POS_S p = {};
    p.opt_zoom = 0x4000;
    p.dig_zoom = 0x1900;
    lens_calc_next_zoom_pos(&p, 0);
    EXPECT_EQ(p.zoom, 0x5900);
    lens_calc_next_zoom_pos(&p, 1);
    EXPECT_EQ(p.zoom, 0x4000);
}

TEST(LensPos, StartValues) {
    LENS_RANGE_S r = lens_range_default();
    EXPECT_EQ(r.vari_min, 2048);
    EXPECT_EQ(r.vari_max, 73344);
    EXPECT_EQ(r.comp_min, 2048);
    EXPECT_EQ(r.comp_max, 58944);
    EXPECT_EQ(r.comp_step_pos, 768);
    EXPECT_EQ(r.comp_step_neg, -768);
    EXPECT_EQ(r.vr3g_min, 16384);
    EXPECT_EQ(r.vr3g_max, 41536);
    EXPECT_EQ(r.comp_range_hold, 0u);

    struct Step {
        uint8_t fps_indx;
        int32_t step;
    };
    // The negative step must always mirror the positive one. Index 1 is 768 x 1.2 cut to 921,
    // index 2 is twice 768.
    for (const Step& s : {Step{0, 768}, Step{1, 921}, Step{2, 1536}}) {
        lens_range_set_comp_step(&r, s.fps_indx);
        EXPECT_EQ(r.comp_step_pos, s.step);
        EXPECT_EQ(r.comp_step_neg, -s.step);
    }
    // The filter shifts both ends of the range by 640, keeping its width. Switching it off has to
    // restore the start values exactly, so repeated switching cannot make the range drift.
    lens_range_set_nd(&r, VX_TRUE);
    EXPECT_EQ(r.comp_min, 2688);
    EXPECT_EQ(r.comp_max, 59584);
    lens_range_set_nd(&r, VX_FALSE);
    EXPECT_EQ(r.comp_min, 2048);
    EXPECT_EQ(r.comp_max, 58944);

    LENS_INFO_S info = lens_info_default();
    EXPECT_EQ(info.near_lim_pos, 0xA000);
    EXPECT_EQ(info.dzoom_mode, 0);
    EXPECT_EQ(info.dzoom_max, 240);
    EXPECT_EQ(info.dzoom_speed, 14);
    EXPECT_EQ(info.zoom_intv_cnt, 0);
    EXPECT_EQ(info.focus_mode, 3);
    EXPECT_EQ(info.af_mode, 0);
    EXPECT_EQ(info.af_sens, 2);
    EXPECT_EQ(info.af_actv_time, 5);
    EXPECT_EQ(info.af_intv_time, 5);
    EXPECT_EQ(info.af_area, 5);
    EXPECT_EQ(info.tilt_mode, 0);
    EXPECT_EQ(info.fps_indx, 0);

    // The start position is consistent with the conversions above: group position 73344 is zoom 0,
    // the wide end, where both magnifications are 1.0.
    LENS_IDEAL_POS_S p = lens_ideal_default();
    EXPECT_EQ(p.vari, 73344);
    EXPECT_EQ(p.comp, 2944);
    EXPECT_EQ(p.vr3g, 16384);
    EXPECT_EQ(p.focus, 0x1800);
    EXPECT_EQ(p.zoom, 0);
    EXPECT_FLOAT_EQ(p.opt_mag, 1.0f);
    EXPECT_FLOAT_EQ(p.dig_mag, 1.0f);
}

}  // namespace
