// Autofocus speed and step: the tables' given rows and columns, the target
// speed lookup, the gradual speed update, the step per tick and the limits of
// a move.
#include <gtest/gtest.h>

#include <vector>

#include "af_speed.h"

namespace {

// Checks the autofocus speed calculation from its tables to the limited move. A slope ratio
// selects a column in the target speed table, the current speed moves part of the way to that
// target, and the speed then selects a step from the distance table, which the drive functions cut
// to the step limits and the range. The table tests come first because the expected results
// further down are derived from those rows. This helper widens a row to int, so that whole rows
// compare in one EXPECT_EQ and 8-bit entries print as numbers.
template <class T>
std::vector<int> row_of(const T (&row)[AF_SPEEDS]) {
    return std::vector<int>(row, row + AF_SPEEDS);
}

// Lets the expected speed rows be written without their trailing zeros. The padding matters
// because vectors of different length never compare equal, so the zeros at the end of the real row
// are checked too.
std::vector<int> padded(std::vector<int> v) {
    v.resize(AF_SPEEDS, 0);
    return v;
}

TEST(AfSpeedTables, TargetSpeedTableHoldsTheGivenRowsAndFirstColumn) {
    struct Case {
        int zoom_class;
        std::vector<int> row;
    };
    // Five rows are compared in full. The loop below covers the remaining classes through their
    // first column, their order and their last column.
    const Case cases[] = {
        {0, padded({16, 16, 15, 15, 14, 14, 13, 12, 11, 10, 9, 7, 6, 5, 4, 3, 3, 2, 2, 1, 1, 1, 1})},
        {1, padded({21, 21, 20, 20, 19, 18, 16, 15, 13, 12, 10, 8, 7, 5, 4, 3, 3, 2, 2, 1, 1, 1, 1})},
        {8, padded({24, 22, 20, 18, 16, 13, 10, 8, 6, 5, 3, 2, 2, 1, 1, 1})},
        {16, padded({21, 19, 17, 14, 11, 9, 6, 5, 3, 2, 1, 1, 1})},
        {31, padded({18, 16, 14, 11, 8, 5, 3, 2, 1, 1})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom_class);
        EXPECT_EQ(row_of(target_speed_table[c.zoom_class]), c.row);
    }
    // The first column holds the speed for the smallest ratio. It does not run one way over the
    // zoom classes: it climbs from 16 to 25 at classes 6 and 7 and then falls to 18.
    const int first[AF_ZOOM_CLASSES] = {16, 21, 22, 23, 24, 24, 25, 25, 24, 24, 23, 23, 22, 22, 22, 21,
                                        21, 21, 20, 20, 20, 19, 19, 19, 19, 18, 18, 18, 18, 18, 18, 18};
    for (int z = 0; z < AF_ZOOM_CLASSES; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(target_speed_table[z][0], first[z]);
        // Equal neighbours are allowed, as rows repeat small speeds such as 1, 1, 1, but a larger
        // ratio must never give a higher speed.
        for (int j = 1; j < AF_SPEEDS; ++j) EXPECT_LE(target_speed_table[z][j], target_speed_table[z][j - 1]);
        EXPECT_EQ(target_speed_table[z][AF_SPEEDS - 1], 0);
    }
}

TEST(AfSpeedTables, TrackingTableIsTheTargetTableDoubledUpTo31) {
    // Doubling gives 32 for the leading 16s, which the cap turns into 31, the highest speed index;
    // 15 becomes 30 and is left alone.
    EXPECT_EQ(row_of(target_speed_table_tracking[0]),
              padded({31, 31, 30, 30, 28, 28, 26, 24, 22, 20, 18, 14, 12, 10, 8, 6, 6, 4, 4, 2, 2, 2, 2}));
    EXPECT_EQ(row_of(target_speed_table_tracking[31]), padded({31, 31, 28, 22, 16, 10, 6, 4, 2, 2}));
}

TEST(AfSpeedTables, StepTableHoldsTheGivenRowsAndEnds) {
    struct Case {
        int zoom_class;
        std::vector<int> row;
    };
    // Entries are steps in sixteenths of a motor step, indexed by zoom class and speed, so 16 in
    // the first column of class 0 is one whole motor step.
    const Case cases[] = {
        {0, {16, 17, 19, 20, 22, 24, 26, 28,  31,  33,  36,  39,  42,  46,  50,  54,
             58, 63, 69, 74, 81, 87, 95, 103, 111, 121, 131, 142, 154, 167, 181, 196}},
        {16, {24,  26,  29,  32,  35,  38,  42,  46,  50,  55,  60,  66,  73,  80,  87,  96,
              105, 115, 126, 138, 152, 166, 182, 200, 219, 240, 264, 289, 317, 348, 381, 418}},
        {31, {32,  35,  39,  43,  47,  52,  57,  63,  69,  76,  84,  93,  102, 112, 124, 136,
              150, 165, 182, 201, 221, 243, 268, 295, 325, 358, 395, 435, 479, 528, 581, 640}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zoom_class);
        EXPECT_EQ(row_of(af_ideal_distance_push[c.zoom_class]), c.row);
    }
    const int first[AF_ZOOM_CLASSES] = {16, 17, 17, 18, 18, 19, 19, 20, 20, 21, 21, 22, 22, 23, 23, 24,
                                        24, 25, 25, 26, 26, 27, 27, 28, 28, 29, 29, 30, 30, 31, 31, 32};
    const int last[AF_ZOOM_CLASSES] = {196, 210, 224, 238, 252, 265, 279, 293, 307, 321, 335, 349, 363, 376, 390, 404,
                                       418, 432, 446, 460, 473, 487, 501, 515, 529, 543, 557, 571, 585, 598, 612, 640};
    for (int z = 0; z < AF_ZOOM_CLASSES; ++z) {
        SCOPED_TRACE(z);
        EXPECT_EQ(af_ideal_distance_push[z][0], first[z]);
        EXPECT_EQ(af_ideal_distance_push[z][AF_SPEEDS - 1], last[z]);
        // The rise is strict here, unlike in the speed table: each higher speed must give a longer
        // step, or raising the speed would not move the lens faster.
        for (int j = 1; j < AF_SPEEDS; ++j) EXPECT_GT(af_ideal_distance_push[z][j], af_ideal_distance_push[z][j - 1]);
    }
}

TEST(AfSpeedTables, SmallTablesByZoomClassAndDifference) {
    struct Case {
        int index;
        int predictive_max;
        float up, down;
        int verify_init;
    };
    // One index column serves tables that are indexed by different things. For the predictive
    // maximum and the initial verify speed it is the zoom class; for the speed-up ratio it is the
    // difference between target and current speed. The rows sit on both sides of the places where
    // a value changes, such as 13 and 14 or 20 and 21.
    const Case cases[] = {
        {0, 256, 0.70f, 0.4f, 3}, {1, 224, 0.61f, 0.4f, 3}, {2, 192, 0.56f, 0.5f, 3}, {3, 160, 0.52f, 0.6f, 3},
        {4, 128, 0.48f, 0.7f, 3}, {5, 96, 0.45f, 0.7f, 2},  {6, 64, 0.42f, 0.7f, 2},  {8, 64, 0.36f, 0.7f, 2},
        {9, 64, 0.33f, 0.7f, 1},  {13, 64, 0.23f, 0.7f, 1}, {14, 32, 0.20f, 0.7f, 1}, {20, 32, 0.07f, 0.7f, 1},
        {21, 32, 0.05f, 0.7f, 0}, {31, 32, 0.05f, 0.7f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(af_predictive_val_max[c.index], c.predictive_max);
        // Exact comparison of floats works here because the entries are plain constants and not
        // results of arithmetic.
        EXPECT_EQ(speed_up_update_ratio_table[c.index], c.up);
        EXPECT_EQ(speed_down_update_ratio_table[c.index], c.down);
        // The three rows of the verify table are expected to be identical, so the first index
        // makes no difference to the value.
        for (int r = 0; r < 3; ++r) EXPECT_EQ(verify_init_speed_norm2[r][c.index], c.verify_init);
    }
}

TEST(AfSpeed, SlopeRatio) {
    struct Case {
        VX_INT16 lo, hi;
        VX_UINT32 ratio;
    };
    // The ratio is |hi| x 256 / |lo|, truncated, so 256 means equal slopes: 39 x 256 / 100 = 99.8
    // gives 99. The signs drop out. A lower slope below 10 in size gives 0, as does an invalid
    // slope on either side, which keeps tiny divisors out. The last case needs more than 16 bits
    // for its result.
    const Case cases[] = {
        {AF_GRAD_INVALID, 100, 0},
        {100, AF_GRAD_INVALID, 0},
        {9, 100, 0},
        {-9, 100, 0},
        {10, 10, 256},
        {-100, 50, 128},
        {100, -39, 99},
        {10, -2560, 65536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << "/" << c.hi);
        EXPECT_EQ(af_slope_ratio(c.lo, c.hi), c.ratio);
    }
}

TEST(AfSpeed, TargetSpeedInterpolatesTheRowOfTheZoomClass) {
    struct Case {
        VX_UINT32 r, zoom_class;
        bool tracking;
        int speed, ratio;
    };
    // The speed is truncated after interpolation: at r 100 the plain row lies between 6 and 5 and
    // gives 5, the doubled row lies between 12 and 10 and gives 11. The ratios 33 for class 31 and
    // 257 for class 0 are one above the predictive maximum of their class (32 and 256).
    const Case cases[] = {
        {0, 0, false, 16, 0},   {100, 0, false, 5, 12},  // between columns 12 and 13
        {100, 0, true, 11, 12},                          //
        {99, 0, true, 11, 12},                           // just past column 12's top: below it, as the grid gives
        {10, 8, false, 13, 5},                           // on column 5
        {3, 31, false, 11, 3},                           //
        {32, 31, false, 0, 31},                          // at the largest ratio
        {33, 31, false, 0, 31},                          // above it: column 31, 0 in every row
        {257, 0, true, 0, 31},                           //
        {185, 0, false, 0, 22},                          // the weight of column 22 is negative: no speed, not 255
        {189, 0, true, 0, 23},                           //
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " class " << c.zoom_class << " tracking " << c.tracking);
        // 99 is no valid column, so the check on ratio fails if the function returns without
        // writing it, also on the path for ratios above the grid.
        VX_UINT8 ratio = 99;
        const VX_UINT8 *row = c.tracking ? target_speed_table_tracking[c.zoom_class] : target_speed_table[c.zoom_class];
        EXPECT_EQ(af_target_speed(c.r, c.zoom_class, row, &ratio), c.speed);
        EXPECT_EQ(ratio, c.ratio);
    }
}

TEST(AfSpeed, SpeedMovesGraduallyTowardTheTarget) {
    struct Case {
        int v, t, zoom_class, next;
    };
    // The change is the difference times a ratio, truncated toward zero: 10 to 2 gives -5.6, so -5
    // and a new speed of 5. A change that truncates to 0 is forced to 1 in the direction of the
    // target; without that a speed one away from its target would never arrive. The speed-up ratio
    // shrinks as the difference grows, so 0 to 31 moves by 1 but 0 to 10 by 3.
    const Case cases[] = {
        {10, 11, 8, 11},  // 1 x 0.61 truncates to 0, raised to 1
        {10, 2, 8, 5},    // -8 x 0.7 = -5.6
        {10, 9, 0, 9},    // -1 x 0.4 truncates to 0, lowered to -1
        {0, 31, 0, 1},    // 31 x 0.05
        {0, 20, 0, 1},    // 20 x 0.07
        {0, 10, 0, 3},    // 10 x 0.30
        {31, 0, 31, 10},  // -31 x 0.7 = -21.7
        {12, 12, 5, 12},  //
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " -> " << c.t);
        EXPECT_EQ(af_update_speed(static_cast<VX_UINT8>(c.v), static_cast<VX_UINT8>(c.t), c.zoom_class), c.next);
    }
}

TEST(AfSpeed, SpeedBySubStateAndStep) {
    // Class 8 and speed 10 hold for the whole table unless a row sets its own speed. The class 8
    // row starts at 24 in the plain table and at 31 in the tracking table, which explains the
    // entry speeds: 31 / 2 = 15, or 24 where the plain table is used.
    AF_SPEED_IN_S base{};
    base.zoom_class = 8;
    base.speed = 10;
    struct Case {
        const char *name;
        VX_UINT32 target, mode;
        VX_INT32 mode_cnt;
        VX_UINT8 speed, low_mode, level2;
        VX_UINT32 bf_mode;
        VX_INT16 grad_lo, grad_hi;
        int expected;
    };
    // A mode_cnt of 0 is the entry into a sub-state and sets the speed directly; later ticks move
    // from the current speed. In tracking, an invalid slope gives ratio 0 just like a flat curve,
    // hence the same 11. The steep case has ratio 1000 x 256 / 100 = 2560, far above the limit of
    // 64 for class 8, so the target is 0. In verify, level 1 aims at 12 but changes by at most 2
    // per tick: 3 becomes 5 and 20 becomes 18.
    const Case cases[] = {
        {"tracking entry, tracking table halved", 0, 3, 0, 10, 0, 0, 0, 0, 0, 15},
        {"tracking entry, second pass", 0, 3, 0, 10, 1, 0, 0, 0, 0, 24},
        {"tracking entry, back-focus mode 2", 0, 3, 0, 10, 0, 0, 2, 0, 0, 24},
        {"tracking entry, sharp picture", 0, 3, 0, 10, 0, 4, 0, 0, 0, 0},
        {"tracking, flat curve", 0, 3, 1, 10, 0, 0, 0, 100, 0, 11},  // target 31: 21 x 0.05 gives 1
        {"tracking, invalid slope", 0, 3, 1, 10, 0, 0, 0, AF_GRAD_INVALID, 50, 11},
        {"tracking, steep curve", 0, 3, 1, 10, 0, 0, 0, 100, 1000, 3},  // target 0: -10 x 0.7 = -7
        {"verify entry, low level", 0, 5, 0, 10, 0, 1, 0, 0, 0, 12},
        {"verify entry, middle level", 0, 5, 0, 10, 0, 3, 0, 0, 0, 7},
        {"verify entry, high level", 0, 5, 0, 10, 0, 4, 0, 0, 0, 2},
        {"verify, limited to +2", 0, 5, 1, 3, 0, 1, 0, 0, 0, 5},
        {"verify, limited to -2", 0, 5, 1, 20, 0, 1, 0, 0, 0, 18},
        {"transition, within 2", 0, 4, 1, 11, 0, 1, 0, 0, 0, 12},
        {"zoom group tracking", 2, 3, 1, 10, 0, 0, 0, 100, 0, 0},
        {"zoom group verify", 2, 5, 0, 10, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AF_SPEED_IN_S in = base;
        in.target = c.target, in.mode = c.mode, in.mode_cnt = c.mode_cnt, in.speed = c.speed;
        in.low_mode = c.low_mode, in.level2 = c.level2, in.bf_mode = c.bf_mode;
        in.grad_lo = c.grad_lo, in.grad_hi = c.grad_hi;
        VX_UINT8 ratio = 99;
        EXPECT_EQ(af_calc_speed_norm(&in, &ratio), c.expected);
    }
}

TEST(AfSpeed, StepPerTickBySubState) {
    struct Case {
        VX_UINT32 mode, zoom_class;
        VX_UINT8 speed;
        VX_INT32 displ;
    };
    // Mode 3 doubles the table entry: 196 x 2 = 392 for class 0 at speed 31. Modes 4 and 5 take
    // the entry as it is, such as 60 for class 16 at speed 10. Mode 2 leaves the table's curve and
    // interpolates linearly over the speed: class 31 runs from 32 to 64, and the 7.7 added in the
    // class 16 case is truncated to 7.
    const Case cases[] = {
        {3, 0, 31, 392},  // 24.5 motor steps, inside the step limit of 768
        {3, 0, 0, 32},    // the zoom group: speed and class 0
        {4, 0, 0, 16},    {5, 0, 0, 16},   {2, 0, 0, 16},  {5, 16, 10, 60}, {4, 31, 31, 640},
        {3, 16, 10, 120}, {2, 31, 31, 64}, {2, 31, 0, 32}, {2, 16, 15, 31},  // lo 24, hi 40: 24 + 15 x 16 / 31
        {0, 0, 5, 48},  // outside the drive sub-states the tracking step
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " class " << c.zoom_class << " speed " << int(c.speed));
        EXPECT_EQ(af_calc_displ(c.mode, c.zoom_class, c.speed), c.displ);
    }
}

TEST(AfSpeed, WobblingAmplitudeByLevels) {
    struct Case {
        VX_UINT8 level2, level3, speed;
    };
    // level3 decides first: at 3 and 7 the amplitude is 0 whatever level2 says. With level3 at 2
    // or less, a level2 of 0 or 1 gives the full 31 and the larger ones give 15.
    const Case cases[] = {{0, 3, 0}, {5, 7, 0}, {1, 2, 31}, {0, 0, 31}, {2, 2, 15}, {9, 0, 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.level2) << "/" << int(c.level3));
        EXPECT_EQ(af_wobbling_speed(c.level2, c.level3), c.speed);
    }
}

TEST(AfDrive, AMoveStaysWithinTheStepLimitsAndTheRange) {
    const AF_DRIVE_RANGE_S range = {1000, 5000, -768, 768};
    struct Case {
        VX_INT32 cur, d, applied, hit;
    };
    // Both limits apply, and the tighter one wins: 2000 from the middle is cut to 768 by the step
    // limit, 200 from 4900 to 100 by the range. A cut by the step limit alone reports no hit. The
    // hit depends on where the move ends, so a zero move that already stands on 5000 reports the
    // upper end.
    const Case cases[] = {
        {3000, 100, 100, AF_HIT_NONE},    {3000, -100, -100, AF_HIT_NONE},  {3000, 2000, 768, AF_HIT_NONE},
        {3000, -2000, -768, AF_HIT_NONE}, {4900, 100, 100, AF_HIT_UPPER},  // landing exactly on the end counts as a hit
        {4900, 200, 100, AF_HIT_UPPER},   {1100, -100, -100, AF_HIT_LOWER}, {1100, -500, -100, AF_HIT_LOWER},
        {5000, 0, 0, AF_HIT_UPPER},       {3000, 0, 0, AF_HIT_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cur << " + " << c.d);
        VX_INT32 hit = -1;
        EXPECT_EQ(af_limit_displ(c.cur, c.d, &range, &hit), c.applied);
        EXPECT_EQ(hit, c.hit);
    }
}

TEST(AfDrive, ADirectStepHeadsForTheGoalWithinTheRange) {
    const AF_DRIVE_RANGE_S range = {1000, 5000, -768, 768};
    struct Case {
        VX_INT32 cur, goal, displ_pos, step;
    };
    // The step is the distance to the goal, capped at displ_pos in either direction, so the last
    // step lands on the goal instead of swinging past it: 3010 is reached with 10, not 16. The
    // goal is limited to the range before the distance is taken, so 4990 to 9000 becomes 5000 -
    // 4990 = 10.
    const Case cases[] = {
        {3000, 3010, 16, 10}, {3000, 3100, 16, 16}, {3000, 2000, 16, -16},
        {3000, 3000, 16, 0},  {4990, 9000, 16, 10},  // the goal is limited to the near end
        {1005, 0, 16, -5},                           // and to the far end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cur << " -> " << c.goal);
        EXPECT_EQ(af_direct_displ(c.cur, c.goal, c.displ_pos, &range), c.step);
    }
}

}  // namespace
