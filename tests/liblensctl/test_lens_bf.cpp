// The back-focus adjustment by hand, tick by tick: the moves of 4 steps and
// their limits, the counted moves to the middle zoom, tele and wide with the
// tele offset and its clamp, and the ten-point presets.
#include <numeric>

#include "lens_ops.h"

namespace {

class BackFocus : public LensOps {
protected:
    void SetUp() override {
        LensOps::SetUp();
        ASSERT_EQ(cmd({0x81, 0x02}), 0xF1);
    }
    // Runs the step or move of code m to its end; the messages of each tick
    // but the drive.
    std::vector<DrvMsgs> run(uint8_t code, uint8_t m, int max_ticks = 200) {
        EXPECT_EQ(cmd({code, m}), 0xF1);
        std::vector<DrvMsgs> ticks;
        while (lens_info.bf_mode == m && int(ticks.size()) < max_ticks) ticks.push_back(tick());
        EXPECT_EQ(lens_info.bf_mode, 2);
        return ticks;
    }
    // Sum and largest size of one group's displacements over a run.
    static std::pair<int32_t, int32_t> sum_max(const std::vector<DrvMsgs> &ticks, uint8_t sub) {
        int32_t sum = 0, most = 0;
        for (const DrvMsgs &t : ticks)
            for (const DrvMsg &m : t)
                if (m.code == 0xD0 && m.sub == sub) {
                    sum += m.value;
                    most = std::max(most, std::abs(m.value));
                }
        return {sum, most};
    }
};

TEST_F(BackFocus, MovesByHandAndTheirLimits) {
    struct Row {
        const char *name;
        uint8_t m;
        int32_t vari, comp;  // current positions
        DrvMsgs sent;        // the one tick's messages
        int32_t vari_after, comp_after;
    };
    const Row rows[] = {
        {"vari plus at the wide end goes 4 steps past it", 0x40, 73344, 20000, {vari_d(4)}, 73408, 20000},
        {"vari plus at its limit", 0x40, 74624, 20000, {}, 74624, 20000},
        {"vari plus just below its limit", 0x40, 74600, 20000, {vari_d(4)}, 74664, 20000},
        {"vari minus at its limit", 0x41, 768, 20000, {}, 768, 20000},
        {"vari minus above its limit", 0x41, 832, 20000, {vari_d(-4)}, 768, 20000},
        {"comp plus at its limit", 0x50, 40000, 58944, {}, 40000, 58944},
        {"comp plus below the normal range", 0x50, 40000, 2048, {comp_d(-4)}, 40000, 2112},
        {"comp minus at its limit", 0x51, 40000, 0, {}, 40000, 0},
        {"comp minus to its limit", 0x51, 40000, 64, {comp_d(4)}, 40000, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        place(r.vari, r.comp, 30000);
        tick();
        const std::vector<DrvMsgs> ticks = run(0x81, r.m);
        ASSERT_EQ(ticks.size(), 1U);
        EXPECT_EQ(ticks[0], r.sent);
        EXPECT_EQ(lens_next_ideal.vari, r.vari_after);
        EXPECT_EQ(lens_next_ideal.comp, r.comp_after);
    }
}

TEST_F(BackFocus, CountedStepsToTheMiddleZoomTeleAndWide) {
    // From the wide end at 30 ticks a second, step 1 moves each group 52
    // steps a tick: vari 4584 to 1144, comp 184 to 1564, vr3g 1024 to 2536.
    place(73344, 2944, 16384);
    tick();
    std::vector<DrvMsgs> t = run(0x81, 0x30);
    EXPECT_EQ(t.size(), 1U + 67U);  // the set-up tick, then 3440 steps at 52
    EXPECT_TRUE(t[0].empty());
    EXPECT_EQ(sum_max(t, 1), std::make_pair(-3440, 52));
    EXPECT_EQ(sum_max(t, 2), std::make_pair(-1380, 52));
    EXPECT_EQ(sum_max(t, 3), std::make_pair(-1512, 52));
    EXPECT_EQ(lens_next_ideal.vari, 18304);
    EXPECT_EQ(lens_next_ideal.comp, 25024);
    EXPECT_EQ(lens_next_ideal.vr3g, 40576);
    EXPECT_EQ(lens_bf_state().back_focus_count, 0);

    // 100 steps of vari alone: 52, then 48.
    place(18304 + 1600, 25024, 40576);
    tick();
    t = run(0x81, 0x30);
    EXPECT_EQ(t, (std::vector<DrvMsgs>{{}, {vari_d(-52)}, {vari_d(-48)}}));

    // Step 2: comp moves 1032 steps down wherever the search left it, and its
    // record says 8512: the coordinate is shifted by 25024 - 26000.
    for (int32_t left : {26000, 22000}) {
        SCOPED_TRACE(left);
        lens_bf_shift_clear();
        place(18304, left, 40576);
        tick();
        t = run(0x81, 0x31);
        EXPECT_EQ(sum_max(t, 2), std::make_pair(1032, 52));
        EXPECT_EQ(sum_max(t, 1), std::make_pair(-(1144 - 128), 52));
        EXPECT_EQ(lens_next_ideal.comp, 8512);
        EXPECT_EQ(lens_bf_state().comp_shift, 25024 - left);
    }

    // Step 3 only rewrites the tele records.
    place(2050, 8512, 38300);
    tick();
    t = run(0x81, 0x32);
    EXPECT_EQ(t, (std::vector<DrvMsgs>{{}}));
    EXPECT_EQ(lens_next_ideal.vari, 2048);
    EXPECT_EQ(lens_next_ideal.vr3g, 38336);
}

TEST_F(BackFocus, Step4KeepsTheTeleDeviationWithinTheOffsetLimits) {
    struct Row {
        int32_t comp;
        int16_t offset_tele;
    };
    for (const Row &r : {Row{11000, 2048}, Row{4000, -2048}, Row{8600, 88}, Row{8512, 0}, Row{50000, 2048}}) {
        SCOPED_TRACE(r.comp);
        place(2048, r.comp, 38336);
        tick();
        const std::vector<DrvMsgs> t = run(0x81, 0x33);
        EXPECT_EQ(lens_bf_mem.offset_tele.load(), r.offset_tele);
        EXPECT_EQ(lens_track.offset.offset_tele, r.offset_tele);  // the tracking applies it at once
        EXPECT_EQ(sum_max(t, 1).first, 4584 - 128);
        EXPECT_EQ(sum_max(t, 2).first, ((r.comp + 8) >> 4) - 184);
        EXPECT_EQ(lens_next_ideal.vari, 73344);
        EXPECT_EQ(lens_next_ideal.comp, 2944);
        EXPECT_EQ(lens_next_ideal.vr3g, 16384);
    }
}

TEST_F(BackFocus, TenPointPresets) {
    ASSERT_EQ(cmd({0x81, 0x03}), 0xF1);
    ASSERT_EQ(cmd({0x82, 0x02}), 0xF1);
    struct Row {
        uint8_t m;
        int32_t vari, vr3g, comp;
    };
    const Row rows[] = {
        {0x30, 2048, 38336, 8512},   {0x31, 19840, 40704, 24960}, {0x32, 37696, 40704, 17728},
        {0x33, 55488, 34432, 6144},  {0x34, 73344, 16384, 2944},  {0x35, 2048, 38336, 38016},
        {0x36, 19840, 40704, 32768}, {0x37, 37696, 40704, 20864}, {0x38, 55488, 34432, 7616},
        {0x39, 73344, 16384, 3392},
    };
    const int32_t start[3] = {37696, 20000, 30000};  // vari, comp, vr3g
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.m));
        place(start[0], start[1], start[2]);
        tick();
        const std::vector<DrvMsgs> t = run(0x82, r.m);
        // Targets in steps from the start: vari +d, comp and vr3g -d.
        const int32_t dv = ((r.vari + 8) >> 4) - ((start[0] + 8) >> 4);
        const int32_t dc = ((r.comp + 8) >> 4) - ((start[1] + 8) >> 4);
        const int32_t dt = ((r.vr3g + 8) >> 4) - ((start[2] + 8) >> 4);
        EXPECT_EQ(sum_max(t, 1).first, dv);
        EXPECT_EQ(sum_max(t, 2).first, -dc);
        EXPECT_EQ(sum_max(t, 3).first, -dt);
        EXPECT_LE(sum_max(t, 1).second, 52);
        // The set-up tick, the moving ticks, and one that only finds them done.
        const int32_t longest = std::max({std::abs(dv), std::abs(dc), std::abs(dt)});
        EXPECT_EQ(int(t.size()), 1 + (longest + 51) / 52 + 1);
        EXPECT_TRUE(t.back().empty());
        EXPECT_EQ(lens_next_ideal.vari, r.vari);
        EXPECT_EQ(lens_next_ideal.vr3g, r.vr3g);
        EXPECT_EQ(lens_next_ideal.comp, r.comp);
    }
    // A preset to where the groups stand is done on its second tick.
    place(2048, 8512, 38336);
    tick();
    EXPECT_EQ(run(0x82, 0x30), (std::vector<DrvMsgs>{{}, {}}));
    // At 15 ticks a second the groups move 104 steps a tick.
    lens_info.fps_indx = 2;
    place(2048, 8512, 38336);
    tick();
    const std::vector<DrvMsgs> t = run(0x82, 0x34);
    EXPECT_EQ(t[1], (DrvMsgs{vari_d(104), vr3g_d(104), comp_d(104)}));
}

TEST_F(BackFocus, ModeWithoutAnOperationOnlyClearsTheStepCount) {
    // 82 60 is taken but has no preset: the tick leaves the code and moves nothing.
    ASSERT_EQ(cmd({0x81, 0x03}), 0xF1);
    ASSERT_EQ(cmd({0x82, 0x02}), 0xF1);
    ASSERT_EQ(cmd({0x82, 0x60}), 0xF1);
    EXPECT_EQ(tick(), DrvMsgs{});
    EXPECT_EQ(lens_info.bf_mode, 0x60);
    // Turning the mode off mid-step stops it where it stands; the next idle
    // tick of the mode clears the count.
    ASSERT_EQ(cmd({0x82, 0x03}), 0xF1);
    ASSERT_EQ(cmd({0x81, 0x02}), 0xF1);
    place(73344, 2944, 16384);
    tick();
    ASSERT_EQ(cmd({0x81, 0x30}), 0xF1);
    tick();
    tick();
    EXPECT_EQ(lens_bf_state().back_focus_count, 1);
    ASSERT_EQ(cmd({0x81, 0x03}), 0xF1);
    EXPECT_EQ(tick(), DrvMsgs{});
    ASSERT_EQ(cmd({0x81, 0x02}), 0xF1);
    tick();
    EXPECT_EQ(lens_bf_state().back_focus_count, 0);
}

}  // namespace
