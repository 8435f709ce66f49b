// Focus evaluation arithmetic: zoom class, level, slope, variance, brightness
// stability and the averaging element for the lens speed.
#include <gtest/gtest.h>

#include <vector>

#include "af_eval.h"

namespace {

// The class falls as the position rises, and the class passed in is only where the search starts:
// from 31 a position of 70000 still gives 0, and from 0 a position of 2048 still gives 31.
TEST(AfEval, ZoomClassOfTheIdealZoomPosition) {
    struct Case {
        VX_UINT32 from;
        VX_INT32 vari;
        VX_UINT32 zoom_class;
    };
    // Neighbouring positions pin the band edges: 65585 is class 0 and 65584 class 1; class 30 runs
    // from 2291 to 2561, with 31 below it and 29 above.
    const Case cases[] = {
        {0, 73344, 0}, {0, 65585, 0}, {0, 65584, 1},  {0, 30000, 7}, {31, 70000, 0},  {5, 2291, 30},
        {5, 2290, 31}, {0, 2048, 31}, {31, 2561, 30}, {0, 2562, 29}, {12, 19169, 12}, {12, 19170, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " at " << c.vari);
        EXPECT_EQ(af_zoom_class(c.from, c.vari), c.zoom_class);
    }
}

TEST(AfEval, LevelIsTheValueInUnitsOfTheOffsetRounded) {
    struct Case {
        VX_INT32 eval, offset;
        int level;
    };
    // Halves round up: with an offset of 800, 1199 is still level 1 and 1200, one and a half
    // offsets, is level 2.
    const Case cases[] = {{800, 800, 1}, {1199, 800, 1}, {1200, 800, 2}, {0, 900, 0},
                          {449, 900, 0}, {450, 900, 1},  {9000, 900, 10}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.eval << "/" << c.offset);
        EXPECT_EQ(lens_calc_eval_level(c.eval, c.offset), c.level);
    }
    EXPECT_EQ(af_detector_offset(0), 800);
    EXPECT_EQ(af_detector_offset(1), 800);
    EXPECT_EQ(af_detector_offset(2), 900);
    EXPECT_EQ(af_detector_offset(3), 900);
}

TEST(AfEval, SlopeAgainstThePositionTimes8) {
    struct Case {
        const char *name;
        std::vector<VX_INT32> pos, eval;
        VX_INT16 grad;
    };
    // For the rising row the sums are m 3, pos 30, pos_sq 500, eval 360 and eval_pos 4000: (3 *
    // 4000 - 30 * 360) / (3 * 500 - 30 * 30) = 1200 / 600 = 2, times 8 is 16. With one sample or a
    // lens at rest the divisor is 0, and 0x8000 marks that there is no slope.
    const Case cases[] = {
        {"standing still", {100, 100, 100, 100, 100, 100}, {5, 9, 2, 7, 1, 3}, VX_INT16(0x8000)},
        {"one sample", {100}, {5}, VX_INT16(0x8000)},
        {"rising by 2 per step", {0, 10, 20}, {100, 120, 140}, 16},
        {"falling by 1 per step", {0, 10, 20}, {500, 490, 480}, -8},
        {"flat", {0, 16, 32, 48}, {700, 700, 700, 700}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VX_INT32 m = 0, pos = 0, pos_sq = 0, eval = 0, eval_pos = 0;
        for (size_t i = 0; i < c.pos.size(); ++i) {
            ++m, pos += c.pos[i], pos_sq += c.pos[i] * c.pos[i], eval += c.eval[i], eval_pos += c.eval[i] * c.pos[i];
        }
        // The squared and mixed sums come before the plain ones in the argument list.
        EXPECT_EQ(af_eval_grad(m, pos_sq, pos, eval_pos, eval), c.grad);
    }
}

TEST(AfEval, BrightnessVarianceAndStability) {
    // The statistics feed sends 20000 in every window: the squares wrap, the
    // variance is still 0.
    EXPECT_EQ(af_eval_var(120000, static_cast<VX_INT32>(2400000000u)), 0);
    // 3600 - 60 * 60 / 6 = 3000: the squared deviations summed over the six windows, not divided
    // by their number.
    EXPECT_EQ(af_eval_var(60, 3600), 3000);  // 0, 0, 0, 0, 0, 60
    struct Case {
        int k;
        VX_INT32 var_ent, var_pri, stable;
    };
    // Even k judges var_ent against 5000000, odd k var_pri against 20000000, both limits
    // inclusive; the other variance is set to contradict the expected answer in the first four
    // rows.
    const Case cases[] = {
        {0, 5000000, 99999999, 1}, {2, 5000001, 0, 0}, {1, 99999999, 20000000, 1},
        {3, 0, 20000001, 0},       {0, -7, 0, 1},  // a wrapped variance counts as small
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(af_lumi_stab(c.k, c.var_ent, c.var_pri), c.stable);
    }
}

TEST(AfEval, AveragingElementFollowsTheLensSpeed) {
    struct Case {
        const char *name;
        VX_INT32 ideal0[6];  // now, 1 .. 5 history steps ago
        VX_UINT32 elem;
        std::vector<VX_INT32> displ;
    };
    // Each displacement is the present position minus an older one. The five-step span picks the
    // element whatever its sign: 0 gives 5, 50 gives 3, 100 gives 1 and 200 gives 0.
    const Case cases[] = {
        {"standing still", {500, 500, 500, 500, 500, 500}, 5, {0, 0, 0, 0, 0}},
        {"40 per tick", {200, 160, 120, 80, 40, 0}, 0, {40, 80, 120, 160, 200}},
        {"10 per tick", {50, 40, 30, 20, 10, 0}, 3, {10, 20, 30, 40, 50}},
        {"-10 per tick", {0, 10, 20, 30, 40, 50}, 3, {-10, -20, -30, -40, -50}},
        {"a jump two ticks ago: the longest span decides", {100, 100, 0, 0, 0, 0}, 1, {0, 100, 100, 100, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VX_INT32 displ[5] = {};
        EXPECT_EQ(af_opti_sma_elem(c.ideal0, displ), c.elem);
        EXPECT_EQ(std::vector<VX_INT32>(displ, displ + 5), c.displ);
    }
}

}  // namespace
