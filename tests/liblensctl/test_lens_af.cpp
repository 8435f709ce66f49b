// The autofocus state machine and the manual focus drives on the lens task's
// records, ticked on the test's thread with no task running and fed scripted
// statistics: the sub-state changes and their counts, the active counts, the
// search on a focus curve with a known peak, a flat page, the tilt check; the
// focus drives' speeds, the near limit and the end of a one-push cycle.
#include "af_feeder.h"
#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_standins.h"
#include "lens_task.h"
#include "lens_test_util.h"

namespace {

constexpr int32_t kWide = 73344;

class FocusTick : public LensCore {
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
    VX_INT32 cmd(std::initializer_list<uint8_t> body) {
        Packet p = {0x81, 0x01, 0x04};
        p.insert(p.end(), body);
        p.push_back(0xFF);
        const LensMsgBlock blk = make_block(p);
        VX_INT32 r = 0;
        out += stdout_of([&] { r = lens_cmd_proc(&blk); });
        return r;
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

TEST_F(FocusTick, TurnOnStartsAndTheSecondStepWobbles) {
    lens_af_turn_on();
    EXPECT_EQ(af_info.mode, 0U);
    EXPECT_TRUE(lens_state() & LENS_ST_AF_ACTIVE);
    step();
    EXPECT_EQ(af_info.mode, 0U);
    step();
    EXPECT_EQ(af_info.mode, 2U);
    EXPECT_EQ(af_info.phase_cnt, 1);
}

TEST_F(FocusTick, IdleWithAnUnusableReferenceFiresAfterSixOrSixteenSteps) {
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

TEST_F(FocusTick, ModeOutsideTheSubStatesBehavesAsIdle) {
    lens_init_fid_eval();
    af_info.mode = 12;
    af_info.phase_cnt = 0;
    step();
    EXPECT_EQ(af_info.phase_cnt, 3);  // the normal detector's score of class 0
}

TEST_F(FocusTick, BelowFocus4000TheSearchSkipsWobblingAndTracksTowardNear) {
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

TEST_F(FocusTick, WobblingTurnsOnStepEightAndJudgesOnStepNine) {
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

TEST_F(FocusTick, ActiveAndIntervalCountsByFrameRate) {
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
TEST_F(FocusTick, SearchEndsAtThePeakOfTheFocusCurve) {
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

// A zoom's end arms 10 ticks of autofocus at 30 a second: too few for the
// wobbling to judge a direction. The search it starts runs to its end; then
// nothing moves until the next zoom.
TEST_F(FocusTick, ZoomTriggerSearchRunsToItsEnd) {
    lens_info.af_mode = 2;
    stand_at(kWide, 0x6000);
    stand_at(kWide, 0x4800);
    curve.peak = lens_calc_comp_pos(&lens_track, kWide, 0x6000, lens_info.near_lim_pos);
    for (int i = 0; i < 8; ++i) tick();
    lens_af_turn_on();  // as the zoom's end does
    lens_calc_af_actv_cnt();
    ASSERT_EQ(lens_info.af_actv_cnt, 10);
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(lens_info.af_actv_cnt, 0);
    EXPECT_NE(af_info.mode, 1U);  // still searching
    const int n = until_idle(600);
    ASSERT_GT(n, 0);
    EXPECT_NEAR(lens_curr_actual.comp, curve.peak / 16, 272 / 4);
    const int32_t rest = lens_next_ideal.comp;
    for (int i = 0; i < 30; ++i) tick();
    EXPECT_EQ(lens_next_ideal.comp, rest);
    EXPECT_EQ(af_info.mode, 1U);
}

// Interval mode: a search, then the interval (30 ticks a second of
// af_intv_time) from the moment it rests, then the next search.
TEST_F(FocusTick, IntervalModeWaitsItsIntervalAfterEachSearch) {
    lens_info.af_mode = 1;
    lens_info.af_intv_time = 2;
    stand_at(kWide, 0x6000);
    curve.peak = lens_curr_ideal.comp;
    stand_at(kWide, 0x4800);
    for (int i = 0; i < 8; ++i) tick();
    lens_af_turn_on();
    lens_calc_af_actv_cnt();
    ASSERT_GT(until_idle(600), 10);
    EXPECT_EQ(lens_info.af_intv_cnt, 60);
    for (int i = 0; i < 59; ++i) tick();
    EXPECT_EQ(af_info.mode, 1U);
    EXPECT_EQ(lens_info.af_intv_cnt, 1);
    tick();  // the interval is over: the next search starts
    EXPECT_EQ(af_info.mode, 0U);
    EXPECT_TRUE(lens_state() & LENS_ST_AF_ACTIVE);
    EXPECT_EQ(lens_info.af_actv_cnt, 10);
}

TEST_F(FocusTick, FlatPageEndsAtTheFallbackFocus) {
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
TEST_F(FocusTick, TiltCheckSamplesAroundTheStartAndReportsTheBestPositions) {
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

// The evaluation over a group that stands or travels steadily: slopes, the
// averaging element chosen for the speed, averages and brightness variance.
TEST_F(FocusTick, EvaluationFollowsTheTravelOfTheGroup) {
    lens_info.focus_mode = LENS_FOCUS_MODE_MF;  // nothing else moves the group
    curve.flat = true;
    curve.lo_base = 1199;
    curve.hi_base = 1800;
    struct Case {
        int32_t travel;  // ideal units a tick
        uint32_t elem;
    };
    for (const Case c : {Case{0, 5}, Case{40, 0}, Case{10, 3}, Case{-40, 0}}) {
        SCOPED_TRACE(c.travel);
        for (int t = 0; t < 12; ++t) {
            lens_next_ideal.comp += c.travel;
            lens_next_actual.comp = lens_actual_moving(lens_next_ideal.comp);
            tick();
        }
        EXPECT_EQ(lens_get_opti_sma_elem(), c.elem);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(lens_curr_spec_eval(5)->eval[k], k < 2 ? 1199 : 1800);
        EXPECT_EQ(lens_curr_opti_eval_level(0), 1);  // 1199 / 800, rounded
        EXPECT_EQ(lens_curr_opti_eval_level(2), 2);  // 1800 / 900
        EXPECT_EQ(lens_get_ae_ent_var(), 0);
        EXPECT_TRUE(lens_get_lumi_stab(0));
        if (c.travel == 0)
            for (int e = 0; e < 6; ++e) EXPECT_EQ(lens_curr_spec_eval_grad(e, 2), -32768) << e;
        else
            EXPECT_EQ(lens_curr_spec_eval_grad(5, 2), 0);  // a flat page: no slope
    }
    // Neither initialisation nor zoom, and no focus mode: the evaluation stands.
    lens_info.focus_mode = 0;
    const AF_EVAL_S before = *lens_curr_opti_eval();
    const VX_UINT32 pos = lens_get_prev_sma_pos(0);
    curve.hi_base = 5000;
    tick();
    EXPECT_EQ(lens_get_prev_sma_pos(0), pos);
    EXPECT_EQ(lens_curr_opti_eval()->eval[2], before.eval[2]);
}

// Reference and peak values are whole: 70000 is not its low 16 bits (4464).
TEST_F(FocusTick, ReferenceAndPeakValuesAreWhole) {
    curve.hi_base = 70000;
    curve.hi_gain = 0;
    for (int i = 0; i < 8; ++i) tick();
    lens_update_fid_eval(lens_curr_opti_eval());
    lens_reset_peak_eval();
    EXPECT_EQ(lens_get_fid_eval_val(2), 70000);
    EXPECT_EQ(lens_get_peak_eval_val(2), 70000);
    EXPECT_EQ(lens_curr_opti_fluct(2), 3);
    curve.hi_base = 60000;  // below the lower band 2 of 70000 (60703)
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_EQ(lens_curr_opti_fluct(2), 6);
}

// ---- manual focus ----

class ManualFocus : public FocusTick {
protected:
    void SetUp() override {
        FocusTick::SetUp();
        lens_info.focus_mode = LENS_FOCUS_MODE_MF;
    }
};

TEST_F(ManualFocus, FocusDirectToTheCurrentFocusEndsOnItsFirstTick) {
    stand_at(kWide, 0x5123);
    lens_curr_ideal.comp += 5;  // off the rest grid
    lens_next_ideal = lens_curr_ideal;
    ASSERT_EQ(cmd({0x48, 0x05, 0x01, 0x02, 0x03}), LENS_RES_ACK);
    tick();
    EXPECT_FALSE(lens_state() & (LENS_ST_FOCUS | LENS_ST_FOCUS_DIRECT));
    EXPECT_EQ(lens_next_ideal.focus, 0x5123);
    EXPECT_EQ(lens_next_actual.comp, lens_actual_rest(lens_curr_ideal.comp));
}

// Speed 0 at the wide end whatever the acceleration: the comp span there
// caps the speed at 0, one step (16) a tick.
TEST_F(ManualFocus, StandardFocusAtTheWideEndMovesOneStepATick) {
    stand_at(kWide, 0x6000);
    ASSERT_EQ(cmd({0x08, 0x02}), LENS_RES_ACK);  // far
    for (int t = 0; t < 40; ++t) {
        const int32_t comp = lens_next_ideal.comp;
        tick();
        ASSERT_EQ(lens_next_ideal.comp, comp - 16) << t;
    }
}

// A near limit shortens the span below the wide end's: the speed stays at
// its slowest, one step a tick.
TEST_F(ManualFocus, StandardFocusUnderANearLimitAtTheWideEndStaysSlowest) {
    lens_info.near_lim_pos = 0x2000;
    stand_at(kWide, 0x1000);
    ASSERT_LT(lens_range.comp_near - lens_range.comp_far, 2944);
    ASSERT_EQ(cmd({0x08, 0x03}), LENS_RES_ACK);  // near
    int moved = 0;
    for (int t = 0; t < 12; ++t) {
        const int32_t comp = lens_next_ideal.comp;
        tick();
        if (!(lens_state() & LENS_ST_FOCUS)) break;
        EXPECT_EQ(lens_next_ideal.comp, comp + 16) << t;
        EXPECT_EQ(lens_info.focus_speed, 0);
        ++moved;
    }
    EXPECT_GE(moved, 10);
}

TEST_F(ManualFocus, StandardFocusAtTheTeleEndAcceleratesToSpeed14In112Ticks) {
    stand_at(2048, 0x1000);
    ASSERT_EQ(cmd({0x08, 0x03}), LENS_RES_ACK);  // near
    struct Case {
        int ticks;
        uint8_t speed;
    };
    int done = 0;
    for (const Case c : {Case{7, 0}, Case{8, 1}, Case{111, 13}, Case{112, 14}, Case{140, 14}}) {
        for (; done < c.ticks; ++done) tick();
        EXPECT_EQ(lens_info.focus_speed, c.speed) << c.ticks;
    }
    EXPECT_TRUE(lens_state() & LENS_ST_FOCUS);  // still on its way
}

TEST_F(ManualFocus, NearLimitBelowTheFocusDrivesBackAtSpeed14) {
    stand_at(30000, 0x8000);
    ASSERT_EQ(cmd({0x28, 0x06, 0x00, 0x00, 0x00}), LENS_RES_COMPLETION);
    const int32_t goal = lens_calc_comp_pos(&lens_track, 30000, 0x6000, 0x6000);
    int n = 0;
    for (; n < 200 && (lens_state() & LENS_ST_NEAR_LIM); ++n) {
        const int32_t comp = lens_next_ideal.comp;
        tick();
        if (lens_next_ideal.comp != goal && (lens_state() & LENS_ST_NEAR_LIM)) {
            ASSERT_EQ(lens_next_ideal.comp, comp - 240);
        }
    }
    EXPECT_FALSE(lens_state() & LENS_ST_NEAR_LIM);
    EXPECT_EQ(lens_curr_ideal.comp, goal);
    EXPECT_LE(lens_next_ideal.focus, 0x6000);
    EXPECT_TRUE(lens_state() & LENS_ST_AF_ACTIVE);  // the autofocus turned on
    EXPECT_EQ(af_info.mode, 0U);
}

TEST_F(ManualFocus, NearLimitAboveTheFocusOnlyClearsTheBit) {
    stand_at(30000, 0x5000);
    ASSERT_EQ(cmd({0x28, 0x06, 0x00, 0x00, 0x00}), LENS_RES_COMPLETION);
    const int32_t comp = lens_curr_ideal.comp;
    tick();
    EXPECT_FALSE(lens_state() & LENS_ST_NEAR_LIM);
    EXPECT_EQ(lens_next_ideal.comp, comp);
}

TEST_F(ManualFocus, NearLimitIndexFromItsThresholds) {
    const std::pair<uint16_t, uint8_t> cases[] = {{6399, 0},  {6400, 1},   {7168, 2},
                                                  {41727, 9}, {0xA000, 9}, {41728, 10}};
    for (const auto &c : cases) {
        lens_info.near_lim_pos = c.first;
        lens_calc_focus_near_lim_pos();
        EXPECT_EQ(lens_info.near_lim_indx, c.second) << c.first;
    }
}

// Once the active count has run out, the first step that leaves the machine
// idle ends the cycle; the bit clears on the next tick without a step.
TEST_F(ManualFocus, OnePushEndsTheTickAfterTheMachineRestsInIdle) {
    lens_state_set(LENS_ST_ONE_PUSH);
    lens_info.af_actv_cnt = 2;
    for (int t = 0; t < 2; ++t) {
        tick();
        EXPECT_TRUE(lens_state() & LENS_ST_ONE_PUSH);
    }
    EXPECT_EQ(lens_info.af_actv_cnt, 0);
    tick();  // the step leaves it idle
    EXPECT_TRUE(lens_state() & LENS_ST_ONE_PUSH);
    const VX_INT32 steps = af_info.mode_cnt;
    tick();
    EXPECT_FALSE(lens_state() & LENS_ST_ONE_PUSH);
    EXPECT_EQ(af_info.mode_cnt, steps);
}

// ---- AF logger ----

// Runs of one and two lines started by the logger command (mode 1: manual
// focus, stop): each prints the header, one line a tick, then asks for manual
// focus; a value from -1 to -999 keeps its sign in four places.
TEST_F(ManualFocus, LoggerPrintsItsHeaderAndOneLineATick) {
    lens_curr_ideal.comp = lens_next_ideal.comp = 3000;
    curve.flat = true;
    curve.lo_base = 800;
    curve.hi_base = 55;
    for (int i = 0; i < 8; ++i) tick();
    drain(MBXID_CAMERA);
    ASSERT_EQ(cmd({0xB2, 0x01, 0x00, 0x01, 0x00, 0x00}), LENS_RES_COMPLETION);
    out.clear();
    tick();
    EXPECT_EQ(out.substr(0, out.find("[kova]")),
              "af evaluation value.\n"
              "*mode vari comp LE LP HE HP\n"
              "*1 73344 3000 0800 0800 0055 0055\n");
    Packets camera = drain(MBXID_CAMERA);
    ASSERT_FALSE(camera.empty());
    EXPECT_EQ(camera.back(), (Packet{0x81, 0x01, 0x04, 0x38, 0x03, 0xFF}));  // manual focus
    EXPECT_EQ(lens_info.af_logger_val, 0);

    curve.hi_base = -5.0;  // a detector value of 0xFFFFFFFB
    for (int i = 0; i < 8; ++i) tick();
    ASSERT_EQ(cmd({0xB2, 0x02, 0x00, 0x01, 0x00, 0x00}), LENS_RES_COMPLETION);
    out.clear();
    tick();
    tick();
    EXPECT_EQ(out.substr(0, out.find("[kova]")),
              "af evaluation value.\n"
              "*mode vari comp LE LP HE HP\n"
              "*1 73344 3000 0800 0800 -005 -005\n"
              "*1 73344 3000 0800 0800 -005 -005\n");
    out.clear();
    tick();
    EXPECT_EQ(out, "");  // off again
}

}  // namespace
