// The back-focus adjustment by hand, tick by tick: the moves of 4 steps and
// their limits, the counted moves to the middle zoom, tele and wide with the
// tele offset and its clamp, and the ten-point presets.
#include <numeric>

#include "lens_af.h"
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

TEST_F(BackFocus, IdleCodesMoveNothingAndModeOffMidStepInitialises) {
    // 82 60 is taken but has no preset: the tick leaves the code and moves nothing.
    ASSERT_EQ(cmd({0x81, 0x03}), 0xF1);
    ASSERT_EQ(cmd({0x82, 0x02}), 0xF1);
    ASSERT_EQ(cmd({0x82, 0x60}), 0xF1);
    EXPECT_EQ(tick(), DrvMsgs{});
    EXPECT_EQ(lens_info.bf_mode, 0x60);
    // Turning the mode off mid-step leaves records the lens has not reached:
    // the lens initialises again (its first tick lights the sensors).
    ASSERT_EQ(cmd({0x82, 0x03}), 0xF1);
    ASSERT_EQ(cmd({0x81, 0x02}), 0xF1);
    place(73344, 2944, 16384);
    tick();
    ASSERT_EQ(cmd({0x81, 0x30}), 0xF1);
    tick();
    tick();
    EXPECT_EQ(lens_bf_state().back_focus_count, 1);
    ASSERT_EQ(cmd({0x81, 0x03}), 0xF1);
    EXPECT_EQ(lens_bf_state().back_focus_count, 0);
    EXPECT_NE(lens_state() & LENS_ST_INIT, 0U);
    EXPECT_EQ(tick(), (DrvMsgs{{0xD3, 0x07, 0}, {0xD3, 0x06, 0}}));
}

// An automatic search whose autofocus never decides gives up after its bound
// and the run ends as failed, the held range released.
TEST_F(BackFocus, AutomaticSearchThatNeverDecidesGivesUp) {
    place(18304, 25024, 40576);  // step 1 has nothing to move
    tick();
    ASSERT_EQ(cmd({0x81, 0x10}), 0xF1);
    tick();
    tick();
    ASSERT_EQ(lens_bf_auto_stage(), 1U);
    tick();  // the search is armed: the range held
    EXPECT_EQ(lens_range.comp_range_hold, 1U);
    EXPECT_EQ(lens_range.comp_far, 21824);
    EXPECT_EQ(lens_range.comp_near, 28224);
    int n = 0;  // ticks after the one that armed the search
    for (; n < 2000 && lens_info.bf_mode == 0x10; ++n) {
        af_info.mode = AF_MODE_IDLE;  // an autofocus that waits for ever
        tick();
    }
    EXPECT_EQ(n, 1200);
    EXPECT_NE(out.find("[kova] back_focus --- focus search 21824..28224 found no peak in 1200 ticks"),
              std::string::npos);
    T_RFLG f = {0, 0};
    ref_flg(g_flgid_adjust, &f);
    EXPECT_EQ(f.flgptn & 7U, LENS_ADJ_BF_NG);
    EXPECT_EQ(lens_range.comp_range_hold, 0U);
    EXPECT_EQ(lens_info.bf_mode, 2);
    EXPECT_EQ(af_info.target, 0U);
}

// Step 5 against a small lens of the test's own: each group's position in
// steps follows the displacements sent (vari +d, comp and vr3g -d), and its
// sensor reads 1 below its edge, at once.
class OriginMeasurement : public BackFocus {
protected:
    void SetUp() override {
        BackFocus::SetUp();
        lens_bf_mem.vari_org = 5888;  // the defaults, as from an empty store
        lens_bf_mem.comp_org = 1216;
        lens_bf_mem.vr3g_org = 12928;
        lens_bf_mem.offset_wide = 0;
        lens_bf_mem.offset_tele = 0;
        place(73344, 3500, 16384);  // where the wide search leaves the groups
        tick();
        pos[0] = 4584;
        pos[1] = 219;
        pos[2] = 1024;
        feed();
    }
    void feed() { levels(pos[0] < edge[0], pos[2] < edge[2], pos[1] < edge[1]); }
    // One tick; its packets, after the lens has moved by them.
    Packets step() {
        const Packets ps = tick_raw();
        for (const Packet &p : ps) {
            const DrvMsg m = msg_of(p);
            if (m.code == 0xD0 && m.sub >= 1 && m.sub <= 3) pos[m.sub - 1] += m.sub == 1 ? m.value : -m.value;
        }
        feed();
        return ps;
    }
    // Runs step 5 to its end; every packet, each tick's in a row.
    std::vector<Packets> measure(int max_ticks = 2000) {
        EXPECT_EQ(cmd({0x81, 0x34}), 0xF1);
        std::vector<Packets> ticks;
        while (lens_info.bf_mode == 0x34 && int(ticks.size()) < max_ticks) ticks.push_back(step());
        EXPECT_EQ(lens_info.bf_mode, 2);
        return ticks;
    }
    static std::vector<Packet> with_code(const std::vector<Packets> &ticks, uint8_t code) {
        std::vector<Packet> out;
        for (const Packets &t : ticks)
            for (const Packet &p : t)
                if (p[3] == code) out.push_back(p);
        return out;
    }
    int32_t pos[3];                    // vari, comp, vr3g in steps
    int32_t edge[3] = {368, 76, 808};  // the default origins' steps
};

TEST_F(OriginMeasurement, FindsEachEdgeAndSendsTheRecord) {
    const std::vector<Packets> t = measure();
    // Sensors lit on the first tick; two ticks of settling; the zoom group's
    // search (level 0 at the wide end: toward smaller positions) on the third.
    ASSERT_GT(t.size(), 4U);
    EXPECT_EQ(msg_of(t[0][0]), (DrvMsg{0xD3, 0x06, 0}));
    EXPECT_EQ(msg_of(t[1][0]).code, 0xD0);
    EXPECT_EQ(msg_of(t[1][0]).sub, 0);  // the drive only
    EXPECT_EQ(msg_of(t[2][0]).sub, 0);
    EXPECT_EQ(msg_of(t[3][0]), vari_d(-52));
    // The zoom group met its edge at step 364, the comp at 79 (from 3500, a
    // fraction of a step off the grid), the third group at 808.
    const std::vector<Packet> rec = with_code(t, 0x94);
    ASSERT_EQ(rec.size(), 1U);
    EXPECT_EQ(Packet(rec[0].begin(), rec[0].begin() + 21),
              (Packet{0x81, 0x01, 0x04, 0x94, 0xC0, 0x16, 0x00, 0x00, 0xEC, 0x04, 0x00,
                      0x00, 0x80, 0x32, 0x00, 0x00, 0x2C, 0x02, 0x00, 0x00, 0xFF}));
    EXPECT_EQ(lens_bf_mem.vari_org.load(), 5824);
    EXPECT_EQ(lens_bf_mem.comp_org.load(), 1260);
    EXPECT_EQ(lens_bf_mem.vr3g_org.load(), 12928);
    EXPECT_EQ(lens_bf_mem.offset_wide.load(), 556);
    EXPECT_NE(out.find("[kova] back_focus ---  vari_org=5824 comp_org=1260 vr3g_org=12928 offset_wide=556 "
                       "offset_tele=0\n"),
              std::string::npos)
        << out;
    // Sensors dark after the record, then the counts, and the groups back at
    // the start position: the zoom at the wide end.
    EXPECT_EQ(with_code(t, 0xD3).back()[4], 0x07);
    const std::vector<Packet> counts = with_code(t, 0xD4);
    ASSERT_EQ(counts.size(), 3U);
    EXPECT_EQ(msg_of(counts[0]).sub, 40);
    EXPECT_EQ(msg_of(counts[1]), (DrvMsg{0xD4, 20, 73344}));
    EXPECT_EQ(msg_of(counts[2]).sub, 30);
    EXPECT_EQ(pos[0], 4584);
    EXPECT_EQ(pos[1], lens_next_actual.comp);
    EXPECT_EQ(pos[2], lens_next_actual.vr3g);
    EXPECT_EQ(lens_state() & LENS_ST_INIT, 0U);
}

TEST_F(OriginMeasurement, WideOffsetIsClampedAndTakenWhereverCompStands) {
    for (int32_t comp : {3500, 6000, 100}) {
        SCOPED_TRACE(comp);
        place(73344, comp, 16384);
        tick();
        pos[1] = (comp + 8) >> 4;
        feed();
        measure();
        EXPECT_EQ(lens_bf_mem.offset_wide.load(), comp == 3500 ? 556 : comp == 6000 ? 2048 : -2048);
    }
}

// What the firmware can see of a bad measurement stores nothing: the offset
// and the origins stay, the sensors go dark, and the lens initialises again.
TEST_F(OriginMeasurement, BadMeasurementStoresNothing) {
    struct Case {
        const char *name;
        const char *message;
    };
    const Case cases[] = {
        {"edge 40 steps off its origin", "[kova] back_focus --- vari edge away from its origin: steps lost by"},
        {"driver pool full for a tick", "[kova] back_focus --- the search driver messages were lost during"},
        {"sensor never changes", "[kova] back_focus --- vari photo-interrupter never changed during the search of"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lens_state_clr(LENS_ST_INIT);
        lens_bf_mem.offset_wide = 100;
        out.clear();
        edge[0] = c.name[0] == 'e' ? 368 + 40 : c.name[0] == 's' ? -100000 : 368;
        ASSERT_EQ(cmd({0x81, 0x34}), 0xF1);
        std::vector<Packets> t;
        while (lens_info.bf_mode == 0x34 && t.size() < 2000) {
            if (c.name[0] == 'd' && t.size() == 20) {
                PoolHold hold(MPFID_DRV_LENS, 16);
                t.push_back(step());
            } else {
                t.push_back(step());
            }
        }
        EXPECT_EQ(lens_info.bf_mode, 2);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_TRUE(with_code(t, 0x94).empty());
        EXPECT_EQ(lens_bf_mem.vari_org.load(), 5888);
        EXPECT_EQ(lens_bf_mem.comp_org.load(), 1216);
        EXPECT_EQ(lens_bf_mem.vr3g_org.load(), 12928);
        EXPECT_EQ(lens_bf_mem.offset_wide.load(), 100);
        EXPECT_EQ(with_code(t, 0xD3).back()[4], 0x07);
        EXPECT_NE(lens_state() & LENS_ST_INIT, 0U);
        // The next tick starts the initialisation.
        EXPECT_EQ(tick(), (DrvMsgs{{0xD3, 0x06, 0}}));
        lens_state_clr(LENS_ST_INIT);
        lens_init_reset();
        place(73344, 3500, 16384);
        tick();
        pos[0] = 4584;
        pos[1] = 219;
        pos[2] = 1024;
        feed();
    }
}

}  // namespace
