// Optics of the simulated lens: the sharp focus group positions of the lens's
// design at the documented zoom positions (where the smooth cams round the
// design's corners, within half a depth of field of the design), the subject
// distance of each focus curve, the unit error, the ND filter and the depth
// of field.
#include <gtest/gtest.h>

#include <cstdlib>

#include "optics.h"

namespace {

using vxlens::LensOptics;

TEST(LensOptics, InfinityAlongTheZoom) {
    // Focus group positions of the back-focus presets and steps at infinity.
    struct Case {
        double vari;
        double comp;
    };
    const Case cases[] = {{2048, 8512}, {18304, 25024}, {19840, 24960}, {37696, 17728}, {55488, 6144}, {73344, 2944}};
    LensOptics optics{0};  // the design
    for (const auto& c : cases)
        EXPECT_NEAR(optics.sharp_comp(c.vari, LensOptics::kInfinity), c.comp, optics.depth_of_field(c.vari) / 2)
            << c.vari;
    // At the ends the cams run straight: the design exactly.
    EXPECT_NEAR(optics.sharp_comp(2048, LensOptics::kInfinity), 8512, 1e-6);
    EXPECT_NEAR(optics.sharp_comp(73344, LensOptics::kInfinity), 2944, 1e-6);
}

TEST(LensOptics, CurvesAndTheirDistances) {
    struct Case {
        double distance_mm;
        double focus;
    };
    const Case cases[] = {{LensOptics::kInfinity, 0x1800},
                          {10000, 0x2000},
                          {3000, 0x3000},
                          {1000, 0x4800},
                          {700, 0x5000},
                          {500, 0x5800},
                          {60, 0xA000},
                          {30, 0xB800},
                          {10, 0xB800}};
    for (const auto& c : cases) EXPECT_NEAR(LensOptics::focus_position(c.distance_mm), c.focus, 1e-6) << c.distance_mm;

    // The documented curves at the middle zoom: 3 m (0x3000) at 18752, 60 mm
    // (0xA000) at 30784; at the wide end 60 mm at 5632; at tele the nearest
    // curve, 250 mm (0x7000), at 53312.
    LensOptics optics{0};  // the design
    EXPECT_NEAR(optics.sharp_comp(37696, 3000), 18752, optics.depth_of_field(37696) / 2);
    EXPECT_NEAR(optics.sharp_comp(37696, 60), 30784, optics.depth_of_field(37696) / 2);
    EXPECT_NEAR(optics.sharp_comp(73344, 60), 5632, 1e-6);
    EXPECT_NEAR(optics.sharp_comp(2048, 250), 53312, 1e-6);
    // Between two curves by dioptres: 600 mm lies 5/12 of the way from
    // 700 mm to 500 mm; at the wide end those curves are at 3328 and 3456.
    EXPECT_NEAR(optics.sharp_comp(73344, 600), 3328 + 128 * (1000.0 / 600 - 1000.0 / 700) / (2 - 1000.0 / 700), 1e-6);
}

TEST(LensOptics, UnitErrorGrowsTowardsTheEnds) {
    LensOptics optics{0};  // the design
    struct Case {
        double vari;
        double shift;
    };
    // All of it at both ends, none at the middle zoom (k 860), and in between
    // the unit's own proportion, the distance from the middle to the power
    // 1.5: at vari 37696 (k 557) (303 / 860)^1.5 = 0.209, where the tracking
    // applies 5/16.
    const Case cases[] = {{2048, 300}, {18304, 0}, {37696, -41.826}, {73344, -200}};
    for (const auto& c : cases) {
        double nominal = optics.sharp_comp(c.vari, 700);
        optics.set_unit_error(300, -200);
        EXPECT_NEAR(optics.sharp_comp(c.vari, 700) - nominal, c.shift, 1e-3) << c.vari;
        optics.set_unit_error(0, 0);
    }
    // A back-focus error moves every curve by the same amount.
    for (const auto& c : cases) {
        double nominal = optics.sharp_comp(c.vari, 700);
        optics.set_unit_error(300, -200, 150);
        EXPECT_NEAR(optics.sharp_comp(c.vari, 700) - nominal, c.shift + 150, 1e-3) << c.vari;
        optics.set_unit_error(0, 0);
    }
}

TEST(LensOptics, NdFilterMovesTheCurves) {
    LensOptics optics{0};  // the design
    // 640 plus 64 x (correction - 10): corrections 11, 9 and 10.
    struct Case {
        double vari;
        double shift;
    };
    const Case cases[] = {{73344, 704}, {37696, 576}, {2048, 640}};
    for (const auto& c : cases) {
        double out = optics.sharp_comp(c.vari, LensOptics::kInfinity);
        optics.set_nd_filter(true);
        EXPECT_NEAR(optics.sharp_comp(c.vari, LensOptics::kInfinity) - out, c.shift, 1) << c.vari;  // smooth at a row
        optics.set_nd_filter(false);
    }
}

TEST(LensOptics, DepthOfField) {
    LensOptics optics{0};  // the design
    EXPECT_DOUBLE_EQ(optics.depth_of_field(73344), 96);
    EXPECT_DOUBLE_EQ(optics.depth_of_field(37696), 208);
    EXPECT_DOUBLE_EQ(optics.depth_of_field(2048), 320);
    const double sharp = optics.sharp_comp(37696, 3000);
    EXPECT_TRUE(optics.sharp(37696, sharp + 207, 3000));
    EXPECT_FALSE(optics.sharp(37696, sharp + 209, 3000));
    EXPECT_FALSE(optics.sharp(37696, sharp - 209, 3000));
    EXPECT_DOUBLE_EQ(optics.defocus(73344, 2944 + 192, LensOptics::kInfinity), 2.0);
}

}  // namespace

namespace {

// Every unit differs from the design, each seed its own way, within the
// spread of a production run (well inside the back-focus adjustment's +-2048
// at the ends and +-3200 in the middle); seed 0 is the design itself. A
// board's unit comes from VX_LENS_UNIT, else the default unit, which is not
// the design.
TEST(LensOptics, EachUnitHasItsOwnError) {
    const LensOptics design(0);
    EXPECT_EQ(design.error_tele(), 0);
    EXPECT_EQ(design.error_wide(), 0);
    EXPECT_EQ(design.error_middle(), 0);
    int differ = 0;
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        const LensOptics unit(seed);
        EXPECT_LE(std::abs(unit.error_tele()), 960) << seed;
        EXPECT_LE(std::abs(unit.error_wide()), 320) << seed;
        EXPECT_LE(std::abs(unit.error_middle()), 320) << seed;
        const LensOptics next(seed + 1);
        differ += unit.error_tele() != next.error_tele() && unit.error_middle() != next.error_middle();
        EXPECT_NE(unit.sharp_comp(2048, 600), design.sharp_comp(2048, 600)) << seed;
    }
    EXPECT_GE(differ, 60);

    unsetenv("VX_LENS_UNIT");
    EXPECT_EQ(LensOptics::board_unit(), LensOptics::kDefaultUnit);
    EXPECT_NE(LensOptics::kDefaultUnit, 0u);
    EXPECT_EQ(LensOptics().error_tele(), LensOptics(LensOptics::kDefaultUnit).error_tele());
    setenv("VX_LENS_UNIT", "7", 1);
    EXPECT_EQ(LensOptics::board_unit(), 7u);
    EXPECT_EQ(LensOptics().error_middle(), LensOptics(7).error_middle());
    setenv("VX_LENS_UNIT", "0", 1);
    EXPECT_EQ(LensOptics().error_tele(), 0);
    unsetenv("VX_LENS_UNIT");
}

// The picture's scale follows the zoom: the design's magnification runs
// smoothly from 1 at the wide end to 12 at the tele end, within a tenth of
// the lens task's documented figures.
TEST(LensOptics, MagnificationAlongTheZoom) {
    struct Case {
        double vari;  // zoom positions 0, 0x1000, 0x2000, 0x3000, 0x4000
        double mag;
    };
    const Case cases[] = {{73344, 1.0}, {55520, 1.89}, {37696, 3.0}, {19872, 5.32}, {2048, 12.0}};
    for (const Case& c : cases) EXPECT_NEAR(LensOptics::magnification(c.vari), c.mag, 0.1 * c.mag) << c.vari;
    double last = 0;
    for (double vari = 73344; vari >= 2048; vari -= 64) {
        const double m = LensOptics::magnification(vari);
        EXPECT_GT(m, last) << vari;
        last = m;
    }
}

}  // namespace
