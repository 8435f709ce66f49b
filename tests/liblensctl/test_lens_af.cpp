// The autofocus state machine on the lens task's records, stepped on the
// test's thread with no task running and fed scripted statistics: the
// sub-state changes and their counts, the active counts, the search on a
// focus curve with a known peak, a flat page and the tilt check.
#include "af_feeder.h"
#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_standins.h"
#include "lens_task.h"
#include "lens_test_util.h"

namespace {

constexpr int32_t kWide = 73344;

class AfMachine : public LensCore {
protected:
    void SetUp() override {
        LensCore::SetUp();
        standin::clear();
        set_disable_lens_command(0);
        set_flg(g_flgid_init, FLG_INIT_DRV_LENS);
        stdout_of([] { kova_lens_init(); });
        lens_state_clr(LENS_ST_INIT);
        stand_at(kWide, 0x5000);
        lens_info.focus_mode = LENS_FOCUS_MODE_AF;
    }
    // The lens standing at a zoom group position on the curve of a focus position.
    void stand_at(int32_t vari, uint16_t focus) {
        lens_next_ideal.vari = vari;
        lens_next_ideal.focus = focus;
        lens_next_ideal.comp = lens_calc_comp_pos(&lens_track, vari, focus, lens_info.near_lim_pos);
        lens_next_actual = {lens_actual_rest(vari), lens_actual_rest(lens_next_ideal.comp), lens_next_actual.vr3g};
        lens_curr_ideal = lens_next_ideal;
        lens_curr_actual = lens_next_actual;
    }
    // Statistics for where the focus group stands, then one tick.
    void tick() {
        feed();
        out += stdout_of([] { lens_routine(nullptr); });
        drain(MBXID_DRV_LENS);
    }
    void feed() {
        uint32_t lo[14], hi[14], lumi[14];
        curve.windows(lens_next_ideal.comp, lo, hi, lumi, tilt ? tilt_peak : nullptr);
        af_stats_set(lo, hi, lumi);
    }
    // Ticks until the machine rests in idle, at most max; the ticks taken.
    int until_idle(int max) {
        for (int n = 1; n <= max; ++n) {
            tick();
            if (af_info.mode == AF_MODE_IDLE) return n;
        }
        return -1;
    }
    // One step of the machine alone, on the current evaluation.
    void step() {
        out += stdout_of([] { lens_norm_af_ope(); });
    }
    FocusCurve curve;
    bool tilt = false;
    int32_t tilt_peak[4] = {};
    std::string out;
};

TEST_F(AfMachine, TurnOnStartsAndTheSecondStepWobbles) {
    lens_af_turn_on();
    EXPECT_EQ(af_info.mode, 0U);
    EXPECT_TRUE(lens_state() & LENS_ST_AF_ACTIVE);
    step();
    EXPECT_EQ(af_info.mode, 0U);
    step();
    EXPECT_EQ(af_info.mode, 2U);
    EXPECT_EQ(af_info.phase_cnt, 1);
}

TEST_F(AfMachine, IdleWithAnUnusableReferenceFiresAfterSixOrSixteenSteps) {
    struct Case {
        uint8_t sens;
        int fires_at;
    };
    for (const Case c : {Case{2, 6}, Case{3, 16}}) {
        SCOPED_TRACE(int(c.sens));
        for (int i = 0; i < 8; ++i) tick();
        lens_info.af_sens = c.sens;
        lens_af_change_idle_mode();
        lens_init_fid_eval();
        for (int n = 1; n < c.fires_at; ++n) {
            step();
            ASSERT_EQ(af_info.mode, 1U) << n;
        }
        step();
        EXPECT_EQ(af_info.mode, 2U);
        EXPECT_TRUE(lens_state() & LENS_ST_AF_ACTIVE);
    }
}

TEST_F(AfMachine, ModeOutsideTheSubStatesBehavesAsIdle) {
    lens_init_fid_eval();
    af_info.mode = 12;
    af_info.phase_cnt = 0;
    step();
    EXPECT_EQ(af_info.phase_cnt, 3);  // the normal detector's score of class 0
}

TEST_F(AfMachine, BelowFocus4000TheSearchSkipsWobblingAndTracksTowardNear) {
    stand_at(kWide, 0x3000);
    const int32_t comp = lens_curr_ideal.comp;
    lens_af_turn_on();
    step();
    step();
    EXPECT_EQ(af_info.mode, 3U);
    EXPECT_EQ(af_info.dir, 0U);
    EXPECT_EQ(af_info.phase_cnt, 0);
    EXPECT_GT(lens_next_ideal.comp, comp);  // the first tracking drive
}

TEST_F(AfMachine, WobblingTurnsOnStepEightAndJudgesOnStepNine) {
    curve.peak = lens_curr_ideal.comp + 4000;  // uphill toward larger positions
    for (int i = 0; i < 8; ++i) tick();
    lens_af_turn_on();
    tick();
    tick();
    ASSERT_EQ(af_info.mode, 2U);
    const uint32_t dir0 = af_info.dir;
    for (int n = 1; n <= 7; ++n) {
        tick();
        ASSERT_EQ(af_info.mode, 2U) << n;
        EXPECT_EQ(af_info.dir, dir0);
    }
    const int32_t before = lens_next_ideal.comp;
    tick();  // step 8: turn only
    EXPECT_EQ(af_info.mode, 2U);
    EXPECT_NE(af_info.dir, dir0);
    EXPECT_EQ(lens_next_ideal.comp, before);
    tick();  // step 9: the judgement
    EXPECT_EQ(af_info.mode, 3U);
    EXPECT_EQ(af_info.dir, 0U);  // uphill
}

TEST_F(AfMachine, ActiveAndIntervalCountsByFrameRate) {
    struct Case {
        uint8_t fps, actv_time, intv_time;
        uint16_t actv, intv;
    };
    const Case cases[] = {
        {0, 5, 5, 10, 150}, {0, 1, 2, 10, 60}, {1, 5, 5, 125, 125}, {2, 5, 4, 75, 60}, {3, 2, 2, 60, 60},
    };
    for (const Case &c : cases) {
        lens_info.fps_indx = c.fps;
        lens_info.af_actv_time = c.actv_time;
        lens_info.af_intv_time = c.intv_time;
        lens_calc_af_actv_cnt();
        lens_calc_af_intv_cnt();
        EXPECT_EQ(lens_info.af_actv_cnt, c.actv) << int(c.fps);
        EXPECT_EQ(lens_info.af_intv_cnt, c.intv) << int(c.fps);
    }
}

// From a table of starts on both sides of the peak the search ends at rest
// within the depth of focus of the peak (272 motor steps for the high band).
TEST_F(AfMachine, SearchEndsAtThePeakOfTheFocusCurve) {
    struct Case {
        int32_t vari;
        uint16_t start_focus, peak_focus;
    };
    const Case cases[] = {
        {kWide, 0x4800, 0x6000}, {kWide, 0x6800, 0x5000}, {30000, 0x5000, 0x6400},
        {30000, 0x6C00, 0x4800}, {8000, 0x4400, 0x5800},  {8000, 0x6800, 0x6000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.vari << " " << c.start_focus << " " << c.peak_focus);
        stand_at(c.vari, c.peak_focus);
        curve.peak = lens_curr_ideal.comp;
        stand_at(c.vari, c.start_focus);
        for (int i = 0; i < 8; ++i) tick();
        lens_af_turn_on();
        const int n = until_idle(600);
        ASSERT_GT(n, 0) << af_info.mode;
        EXPECT_FALSE(lens_state() & LENS_ST_AF_ACTIVE);
        EXPECT_NEAR(lens_curr_actual.comp, curve.peak / 16, 272 / 4);
    }
}

TEST_F(AfMachine, FlatPageEndsAtTheFallbackFocus) {
    curve.flat = true;
    stand_at(kWide, 0x5400);
    for (int i = 0; i < 8; ++i) tick();
    lens_af_turn_on();
    bool ended = false;
    for (int n = 0; n < 900 && af_info.mode != AF_MODE_IDLE; ++n) {
        tick();
        ended |= af_info.mode == AF_MODE_INF;
    }
    ASSERT_EQ(af_info.mode, 1U);
    EXPECT_TRUE(ended);
    const int32_t fallback = lens_calc_comp_pos(&lens_track, kWide, 0x512D, lens_info.near_lim_pos);
    EXPECT_NEAR(lens_curr_ideal.comp, fallback, 1);
}

// A tilt check started at actual comp 1000 samples at 960, 964 .. 1036; the
// best sample of each tilt window gives its position.
TEST_F(AfMachine, TiltCheckSamplesAroundTheStartAndReportsTheBestPositions) {
    lens_curr_actual.comp = lens_next_actual.comp = 1000;
    lens_curr_ideal.comp = lens_next_ideal.comp = 16000;
    tilt = true;
    const int32_t best[4] = {1012, 968, 1036, 1000};  // samples 13, 2, 19, 10
    for (int k = 0; k < 4; ++k) tilt_peak[k] = best[k] * 16;
    lens_state_set(LENS_ST_AF_ACTIVE);
    af_info.mode = AF_MODE_TILT_CHECK;
    for (int n = 0; n < 400 && af_info.mode == AF_MODE_TILT_CHECK; ++n) tick();
    ASSERT_EQ(af_info.mode, 1U);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(lens_get_tilt_comp_pos(k), uint32_t(best[k])) << k;
    EXPECT_EQ(lens_curr_actual.comp, 1012);  // at the best position of tilt window A
}

}  // namespace
