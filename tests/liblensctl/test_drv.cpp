// The driver task on the lens board: drive records through the module to the
// chip and the lens mechanics, the tick notify, digital zoom and commands.
#include "lens_board.h"

namespace {

using Write = lvtest::Write;
using vxlens::kComp;
using vxlens::kVari;
using vxlens::kVr3g;

constexpr uint8_t kSubVari = 0x01, kSubComp = 0x02, kSubVr3g = 0x03;

class DriverTask : public LensBoard {
protected:
    void rate(uint8_t index) { ASSERT_EQ(handle(drv_cmd({0xFC, index})), LENS_RES_COMPLETION); }
    // One drive: the request, then the sync whose pass writes it.
    std::vector<Write> drive(int64_t *took_ms) {
        EXPECT_EQ(handle(drive_request(), took_ms), LENS_RES_COMPLETION);
        return pass_writes();
    }
};

TEST(SpeedTable, TellingEntries) {
    struct Entry {
        int r, n;
        VX_UINT16 v;
    };
    for (const Entry &e :
         {Entry{0, 0, 10417}, Entry{0, 1, 10417}, Entry{0, 2, 5208}, Entry{0, 64, 163}, Entry{1, 1, 12346},
          Entry{1, 76, 162}, Entry{2, 1, 20833}, Entry{2, 100, 208}, Entry{2, 127, 164}})
        EXPECT_EQ(spd_arrMS41949[e.r][e.n], e.v) << e.r << "," << e.n;
}

// Step words and periods per tick, from the rate's limits and speed table.
TEST_F(DriverTask, EachTickDrivesWithinTheRateLimitAndPausesWhenAGroupStarts) {
    struct Tick {
        std::vector<std::pair<uint8_t, int32_t>> add;  // pending steps added before the drive
        uint16_t comp, comp_period, vari, vari_period, vr3g, vr3g_period;
        bool paused;
        FLGPTN motion;
    };
    struct Case {
        const char *name;
        uint8_t rate;
        std::vector<Tick> ticks;
    };
    const Case cases[] = {
        {"variator +200 at 30",
         0,
         {{{{kSubVari, 200}}, 0x400, 10417, 0x580, 163, 0x500, 10417, true, 0x04},
          {{}, 0x400, 10417, 0x580, 163, 0x500, 10417, false, 0x04},
          {{}, 0x400, 10417, 0x580, 163, 0x500, 10417, false, 0x04},
          {{}, 0x400, 10417, 0x510, 1302, 0x500, 10417, false, 0x04},
          {{}, 0x400, 10417, 0x500, 10417, 0x500, 10417, false, 0}}},
        {"compensator -100 at 15", 2, {{{{kSubComp, -100}}, 0x5C8, 208, 0x500, 20833, 0x500, 20833, false, 0x10}}},
        {"compensator +130 at 15",
         2,
         {{{{kSubComp, 130}}, 0x4FE, 164, 0x500, 20833, 0x500, 20833, false, 0x10},
          {{}, 0x406, 6944, 0x500, 20833, 0x500, 20833, false, 0x10}}},
        {"variator -100 at 25",
         1,
         {{{{kSubVari, -100}}, 0x400, 12346, 0x498, 162, 0x500, 12346, true, 0x04},
          {{}, 0x400, 12346, 0x430, 514, 0x500, 12346, false, 0x04}}},
        {"third group -10 and back at 30, pausing again after a still tick",
         0,
         {{{{kSubVr3g, -10}}, 0x400, 10417, 0x500, 10417, 0x414, 1042, true, 0x08},
          {{}, 0x400, 10417, 0x500, 10417, 0x500, 10417, false, 0},
          {{{kSubVr3g, 10}}, 0x400, 10417, 0x500, 10417, 0x514, 1042, true, 0x08}}},
        {"compensator alone never pauses",
         0,
         {{{{kSubComp, 5}}, 0x40A, 2083, 0x500, 10417, 0x500, 10417, false, 0x10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drv_info_reset();
        rate(c.rate);
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            SCOPED_TRACE(i);
            const Tick &t = c.ticks[i];
            for (const auto &[sub, steps] : t.add) ASSERT_EQ(handle(pending(sub, steps)), LENS_RES_COMPLETION);
            int64_t took = -1;
            EXPECT_EQ(drive(&took), (std::vector<Write>{{0x24, t.comp},
                                                        {0x25, t.comp_period},
                                                        {0x09, t.vari},
                                                        {0x0A, t.vari_period},
                                                        {0x29, t.vr3g},
                                                        {0x2A, t.vr3g_period}}));
            EXPECT_EQ(took, t.paused ? 4 : 0);
            EXPECT_EQ(g_flgptn_drv_comm.load(), t.motion);
        }
    }
}

// The library's idea of the lens and the lens itself agree after any moves;
// what goes past a hard stop is lost there and shows in the lens's log.
TEST_F(DriverTask, LensEndsWhereTheDriveSentIt) {
    struct Move {
        uint8_t sub;
        int32_t steps;
    };
    struct Case {
        const char *name;
        uint8_t rate;
        int32_t start[3];  // compensator, variator, third group
        std::vector<Move> moves;
        int32_t end[3];
        int32_t lost[3];
    };
    const Case cases[] = {
        {"all three at 30",
         0,
         {5000, 5000, 5000},
         {{kSubComp, 300}, {kSubVari, -150}, {kSubVr3g, 77}},
         {5300, 4850, 5077},
         {0, 0, 0}},
        {"there and back at 15",
         2,
         {1000, 1000, 1000},
         {{kSubComp, 500}, {kSubComp, -200}, {kSubVari, 129}},
         {1300, 1129, 1000},
         {0, 0, 0}},
        {"compensator into its wide stop at 30", 0, {100, 0, 0}, {{kSubComp, -300}}, {0, 0, 0}, {200, 0, 0}},
        {"variator into its tele stop at 15", 2, {0, 11990, 0}, {{kSubVari, 50}}, {0, 12000, 0}, {0, 40, 0}},
        {"third group into both stops at 30",
         0,
         {0, 0, 10},
         {{kSubVr3g, 25990}, {kSubVr3g, -26100}},
         {0, 0, 0},
         {0, 0, 100}},
    };
    const vxlens::Group groups[3] = {kComp, kVari, kVr3g};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drv_info_reset();
        rate(c.rate);
        for (int g = 0; g < 3; ++g) lens->set_position(groups[g], c.start[g]);
        const int32_t lost_before[3] = {lens->lost_total(kComp), lens->lost_total(kVari), lens->lost_total(kVr3g)};
        for (const Move &m : c.moves) {
            ASSERT_EQ(handle(pending(m.sub, m.steps)), LENS_RES_COMPLETION);
            for (int i = 0; i < 1000 && (drv_info.s32CompPending || drv_info.s32VariPending || drv_info.s32Vr3gPending);
                 ++i) {
                handle(drive_request());
                ASSERT_NE(tick(), 0);
            }
        }
        for (int i = 0; i < 2; ++i) ASSERT_NE(tick(), 0);  // the last record's steps, then its stop
        for (int g = 0; g < 3; ++g) {
            SCOPED_TRACE(g);
            EXPECT_EQ(lens->position(groups[g]), c.end[g]);
            EXPECT_EQ(lens->lost_total(groups[g]) - lost_before[g], c.lost[g]);
        }
    }
}

TEST_F(DriverTask, LensLogShowsTheStepsOfEachTick) {
    lens->set_position(kVari, 3000);
    handle(pending(kSubVari, 200));
    for (int i = 0; i < 5; ++i) {
        handle(drive_request());
        ASSERT_NE(tick(), 0);
    }
    std::vector<int32_t> applied, position;
    for (const vxlens::Tick &t : lens->ticks()) {
        if (t.g[kVari].applied == 0) continue;
        applied.push_back(t.g[kVari].applied);
        position.push_back(t.g[kVari].position);
    }
    EXPECT_EQ(applied, (std::vector<int32_t>{64, 64, 64, 8}));
    EXPECT_EQ(position, (std::vector<int32_t>{3064, 3128, 3192, 3200}));
}

TEST_F(DriverTask, RandomStartIsRepeatableAndInsideTheTravel) {
    lens->set_random_positions(7);
    const int32_t first[3] = {lens->position(kComp), lens->position(kVari), lens->position(kVr3g)};
    lens->set_random_positions(7);
    const vxlens::Group groups[3] = {kComp, kVari, kVr3g};
    for (int g = 0; g < 3; ++g) {
        EXPECT_EQ(lens->position(groups[g]), first[g]);
        EXPECT_GE(first[g], vxlens::LensMechanics::kDefaultRange[g].min);
        EXPECT_LE(first[g], vxlens::LensMechanics::kDefaultRange[g].max);
    }
}

TEST_F(DriverTask, StepsLostInTheLensLeaveItShortOfTheLibrarysIdea) {
    lens->set_position(kComp, 2000);
    lens->fail_steps(kComp, 10);
    handle(pending(kSubComp, 100));
    for (int i = 0; i < 4; ++i) {
        handle(drive_request());
        ASSERT_NE(tick(), 0);
    }
    EXPECT_EQ(drv_info.s32CompPending, 0);
    EXPECT_EQ(lens->position(kComp), 2090);
    EXPECT_EQ(lens->lost_total(kComp), 10);
}

// Ticks that run ahead of the frame syncs fill the module's queue of drive
// records; a record it refuses moves nothing and keeps its steps pending, so
// the lens still ends where the library sent it.
TEST_F(DriverTask, RecordsTheModuleRefusesKeepTheirSteps) {
    lens->set_position(kComp, 2000);
    handle(pending(kSubComp, 3000));
    const std::string said = stdout_of([&] {
        for (int i = 0; i < 40; ++i) handle(drive_request());
    });
    EXPECT_NE(said.find("[kova]VX_MOTOR_MS41949_WRITE_VSYNC error"), std::string::npos) << said;
    EXPECT_EQ(drv_info.s32CompPending, 3000 - 32 * 64);  // the queue took 32 records of 64 steps
    for (int i = 0; i < 60; ++i) {
        tick();
        handle(drive_request());
    }
    for (int i = 0; i < 40; ++i) tick();
    EXPECT_EQ(drv_info.s32CompPending, 0);
    EXPECT_EQ(lens->position(kComp), 5000);
}

// A stop request makes the module write the stop word once the sensor shows
// the level asked for; the sensor follows the lens across its edge.
TEST_F(DriverTask, PhotoInterrupterStopHaltsTheGroupAtTheEdge) {
    lens->set_position(kVari, 5880);  // edge at 5888; the variator's sensor reads 1 below it
    ASSERT_EQ(handle(drv_cmd({0xD0, 0x04, 0x01, 0x00})), LENS_RES_COMPLETION);
    handle(pending(kSubVari, 200));
    for (int i = 0; i < 4; ++i) {
        handle(drive_request());
        ASSERT_NE(tick(), 0);
    }
    EXPECT_EQ(lens->position(kVari), 5944);
    EXPECT_EQ(lens->sensor(kVari), 0);
    int stops = 0;
    for (const Write &w : chip->writes())
        if (w.reg == 0x09 && w.value == 0x400) ++stops;
    EXPECT_GE(stops, 1);

    // A missing sensor never reads 1: nothing stops a group waiting for 1.
    drv_info_reset();
    lens->set_position(kVari, 5880);
    lens->remove_sensor(kVari, true);
    ASSERT_EQ(handle(drv_cmd({0xD0, 0x04, 0x01, 0x01})), LENS_RES_COMPLETION);
    handle(pending(kSubVari, 100));
    for (int i = 0; i < 4; ++i) {
        handle(drive_request());
        ASSERT_NE(tick(), 0);
    }
    EXPECT_EQ(lens->position(kVari), 5980);
}

TEST_F(DriverTask, TickNotifyReportsSensorsAndCountsWhileTheLensIsWatched) {
    lens->set_position(kComp, 5000);   // above its edge: 1
    lens->set_position(kVari, 100);    // below: 1 (the variator's reads 1 below)
    lens->set_position(kVr3g, 20000);  // above: 1
    ASSERT_NE(tick(), 0);              // the lens reports its sensors
    set_flg(FLGID_LENS_STATE, LENS_ST_INIT | LENS_ST_INIT_DONE);
    std::string out = stdout_of([&] { EXPECT_EQ(handle(kTickNotify), LENS_RES_COMPLETION); });
    EXPECT_EQ(out, "[kova]  thread_pi_start\r");
    EXPECT_EQ(g_flgptn_lens_state.load(), LENS_ST_INIT);  // "just ended" lasts one tick
    const Packet fa = {0x81, 0x0A, 0x04, 0xFA, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF};
    const Packet fd = {0x81, 0x0A, 0x04, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(drain(MBXID_LENS), Packets{fa});
    EXPECT_EQ(drain(MBXID_CAMERA), (Packets{fa, fd}));

    // Watched again: no second start line. Then not watched: stop line, counts only.
    EXPECT_EQ(stdout_of([&] { handle(kTickNotify); }), "");
    drain(MBXID_LENS);
    drain(MBXID_CAMERA);
    clr_flg(FLGID_LENS_STATE, 0);
    EXPECT_EQ(stdout_of([&] { handle(kTickNotify); }), "[kova]  thread_pi_stop\r");
    EXPECT_TRUE(drain(MBXID_LENS).empty());
    EXPECT_EQ(drain(MBXID_CAMERA), Packets{fd});
}

// A read that fails is no reading: all zeros would look like an edge to an
// origin search, so nothing goes to the lens task, which keeps its levels.
TEST_F(DriverTask, FailedSensorReadSendsNoLevels) {
    lens->set_position(kComp, 5000);
    ASSERT_NE(tick(), 0);
    set_flg(FLGID_LENS_STATE, LENS_ST_INIT);
    stdout_of([&] { handle(kTickNotify); });
    drain(MBXID_LENS);
    drain(MBXID_CAMERA);
    const VX_UINT32 before = get_pi_read_failures();
    vxkernel::set_caller_uid(1000);  // the device refuses the open
    const std::string out = stdout_of([&] { EXPECT_EQ(handle(kTickNotify), LENS_RES_COMPLETION); });
    vxkernel::set_caller_uid(0);
    EXPECT_EQ(out, "[kova]lensvsync open error!!!!!!!!!!\n");
    EXPECT_TRUE(drain(MBXID_LENS).empty());
    const Packet fd = {0x81, 0x0A, 0x04, 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF};
    EXPECT_EQ(drain(MBXID_CAMERA), Packets{fd});
    EXPECT_EQ(get_pi_read_failures() - before, 1U);
    handle(kTickNotify);  // read again: the levels go out
    const Packets got = drain(MBXID_LENS);
    ASSERT_EQ(got.size(), 1U);
    EXPECT_EQ(got[0][12], 1);
    EXPECT_EQ(get_pi_read_failures() - before, 1U);
}

TEST_F(DriverTask, StuckSensorIsReportedAsItReads) {
    lens->set_position(kComp, 0);
    lens->stick_sensor(kComp, 1);
    ASSERT_NE(tick(), 0);
    set_flg(FLGID_LENS_STATE, LENS_ST_BF);
    stdout_of([&] { handle(kTickNotify); });
    const Packets lens_got = drain(MBXID_LENS);
    ASSERT_EQ(lens_got.size(), 1U);
    EXPECT_EQ(lens_got[0][12], 1);  // compensator word
}

// Digital zoom positions become camapp's steps 0..170; intermediate steps go
// out at most every second tick, the ends at once.
TEST_F(DriverTask, DigitalZoomStepsFollowTheSkipRule) {
    struct Step {
        int pos;  // -1: a tick notify
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        {0, {}},                     // step 0: the picture is there already
        {120, {"Vx_SetDzoom 9"}},    // 1.882 times
        {130, {}},                   // step 11 waits: a step went out a tick ago
        {240, {"Vx_SetDzoom 170"}},  // 16 times: the end goes at once
        {-1, {}},
        {-1, {}},
        {130, {"Vx_SetDzoom 11"}},
        {-1, {}},
        {140, {}},                 // step 13 held back ...
        {-1, {}},                  // ... while a newer step may still follow ...
        {-1, {"Vx_SetDzoom 13"}},  // ... and sent once none came for a whole tick
        {-1, {}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.pos);
        standin::clear();
        if (s.pos < 0)
            handle(kTickNotify);
        else
            EXPECT_EQ(handle(drv_cmd({0x96, uint8_t(s.pos)})), LENS_RES_COMPLETION);
        EXPECT_EQ(standin::calls_of("Vx_SetDzoom"), s.calls);
    }
    EXPECT_EQ(drv_info.u8DzoomPos, 140);
}

// A sweep as the lens task sends it at speed 14: on each tick the notify,
// then the tick's position, 4 apart. Each call carries its own tick's step,
// never the previous tick's; intermediate calls are never on consecutive
// ticks; the sweep ends on its last step. Stopped half-way, the held step
// goes out once a whole tick has passed without a newer one.
TEST_F(DriverTask, DigitalZoomSweepsSendEachTicksOwnStep) {
    auto step_of = [](int d) {  // camapp's step for a digital zoom position
        const int p = int(256.0f / float(256 - d) * 100.0f);
        return int((p / 100.0 - 1.0) * 170.0 / 15.0);
    };
    struct Case {
        const char *name;
        int from, to, by;
        int stop_ticks;  // ticks after the last position
        int last_step;
    };
    const Case cases[] = {
        {"tele 0 to 240", 0, 240, 4, 3, 170},
        {"wide 240 to 0", 240, 0, -4, 3, 0},
        {"tele stopped at 200", 0, 200, 4, 3, 40},
        {"wide stopped at 180", 240, 180, -4, 3, 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        drv_info_reset();
        if (c.from != 0) {
            handle(drv_cmd({0x96, uint8_t(c.from)}));
            for (int i = 0; i < 3; ++i) handle(kTickNotify);
        }
        standin::clear();
        int last_call_tick = -10, tick = 0;
        std::string last;
        for (int d = c.from + c.by;; d += c.by, ++tick) {
            handle(kTickNotify);
            handle(drv_cmd({0x96, uint8_t(d)}));
            const std::vector<std::string> calls = standin::calls_of("Vx_SetDzoom");
            standin::clear();
            const int step = step_of(d);
            EXPECT_LE(calls.size(), 1U) << d;
            for (const std::string &call : calls) {
                EXPECT_EQ(call, "Vx_SetDzoom " + std::to_string(step)) << "position " << d;
                if (step > 0 && step < 170) {
                    EXPECT_GE(tick - last_call_tick, 2) << d;
                }
                last_call_tick = tick;
                last = call;
            }
            if (d == c.to) break;
        }
        for (int i = 0; i < c.stop_ticks; ++i) handle(kTickNotify);
        for (const std::string &call : standin::calls_of("Vx_SetDzoom")) last = call;
        EXPECT_EQ(last, "Vx_SetDzoom " + std::to_string(c.last_step));
    }
}

// At 60 frames per second camapp is not called. The step must not count as
// shown: back at 30 the picture is brought to the lens's digital zoom.
TEST_F(DriverTask, DigitalZoomStepHeldAtSixtyFramesGoesOutBackAtThirty) {
    ASSERT_EQ(set_vsync_freq(60), 0);
    handle(drv_cmd({0x96, 120}));
    handle(kTickNotify);
    handle(kTickNotify);
    handle(drv_cmd({0x96, 120}));
    EXPECT_TRUE(standin::calls_of("Vx_SetDzoom").empty());
    ASSERT_EQ(set_vsync_freq(30), 0);
    handle(drv_cmd({0x96, 120}));  // the same position again
    for (int i = 0; i < 4; ++i) handle(kTickNotify);
    EXPECT_EQ(standin::calls_of("Vx_SetDzoom"), std::vector<std::string>{"Vx_SetDzoom 9"});
}

TEST_F(DriverTask, RefusedDigitalZoomStepIsNotRetriedUntilTheNextPosition) {
    standin::set_dzoom_result(-1);
    EXPECT_EQ(stdout_of([&] { handle(drv_cmd({0x96, 240})); }), "[kova] Vx_SetDzoom error!!\n");
    standin::set_dzoom_result(0);
    for (int i = 0; i < 3; ++i) handle(kTickNotify);
    EXPECT_EQ(standin::calls_of("Vx_SetDzoom"), std::vector<std::string>{"Vx_SetDzoom 170"});
}

TEST_F(DriverTask, NdFilterAndRateReachTheModule) {
    EXPECT_EQ(handle(drv_cmd({0xF5, 0x02})), LENS_RES_COMPLETION);
    EXPECT_THAT(pass_writes(), ::testing::Contains(Write{0x2C, 5}));
    EXPECT_EQ(handle(drv_cmd({0xF5, 0x04})), LENS_RES_SYNTAX_ERROR);
    struct Rate {
        uint8_t value, index;
        const char *line;
    };
    for (const Rate &r : {Rate{0, 0, "[kova] PARAM_FPS_30\n"}, Rate{1, 1, "[kova] PARAM_FPS_25\n"},
                          Rate{2, 2, "[kova] PARAM_FPS_15\n"}, Rate{7, 0, "[kova] PARAM_FPS_30\n"}}) {
        EXPECT_EQ(stdout_of([&] { EXPECT_EQ(handle(drv_cmd({0xFC, r.value})), LENS_RES_COMPLETION); }), r.line);
        EXPECT_EQ(drv_info.u8FpsIndex, r.index);
    }
}

TEST_F(DriverTask, CommandsAndOtherKindsAnswerTheirResults) {
    struct Case {
        Packet p;
        VX_INT32 result;
    };
    const Case cases[] = {
        {drv_cmd({0xF4, 0x01}), LENS_RES_COMPLETION},
        {drv_cmd({0x8F, 1, 2, 3}), LENS_RES_COMPLETION},
        {drv_cmd({0xD3, 0x07}), LENS_RES_COMPLETION},
        {drv_cmd({0xD3, 0x08}), LENS_RES_SYNTAX_ERROR},
        {drv_cmd({0xD4, 0x14, 1, 0, 0, 0}), LENS_RES_COMPLETION},
        {drv_cmd({0xD4, 0x1E, 1, 0, 0, 0}), LENS_RES_COMPLETION},
        {drv_cmd({0xD4, 0x28, 1, 0, 0, 0}), LENS_RES_COMPLETION},
        {drv_cmd({0xD4, 0x15, 1, 0, 0, 0}), LENS_RES_SYNTAX_ERROR},
        {drv_cmd({0xD1, 0x00}), LENS_RES_COMPLETION},
        {drv_cmd({0xD7, 0x00}), LENS_RES_COMPLETION},
        {drv_cmd({0xD8, 0x00}), LENS_RES_COMPLETION},
        {drv_cmd({0xD5, 0x12}), LENS_RES_COMPLETION},
        {drv_cmd({0xD5, 0x04}), LENS_RES_SYNTAX_ERROR},
        {drv_cmd({0xAC, 0x0A}), LENS_RES_ACK},
        {drv_cmd({0xAC, 0x0B}), LENS_RES_SYNTAX_ERROR},
        {drv_cmd({0xD0, 0x07}), LENS_RES_SYNTAX_ERROR},
        {drv_cmd({0xB4, 0x33}), LENS_RES_SYNTAX_ERROR},
        {drv_cmd({0x47, 0x00}), LENS_RES_SYNTAX_ERROR},
        {{0x81, 0x09, 0x04, 0xF2, 0xFF}, LENS_RES_NOT_EXECUTABLE},
        {{0x81, 0x09, 0x04, 0xF6, 0xFF}, LENS_RES_NOT_EXECUTABLE},
        {{0x81, 0x09, 0x04, 0x47, 0xFF}, LENS_RES_SYNTAX_ERROR},
        {{0x81, 0x05, 0x04, 0x47, 0xFF}, LENS_RES_SYNTAX_ERROR},
        {{0x81, 0x0A, 0x04, 0xF5, 0xFF}, LENS_RES_SYNTAX_ERROR},
        {{0x81, 0x01, 0x7E, 0x47, 0xFF}, LENS_RES_ACK},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.p));
        EXPECT_EQ(handle(c.p), c.result);
    }
    EXPECT_EQ(drv_info.u8FlickerRow, 1);
}

TEST_F(DriverTask, DriveRequestThatFindsThePoolFullIsLoggedAsLost) {
    ASSERT_EQ(lens_drv_drive_post(1, -2, 3), E_OK);
    Packet want = drive_request();
    want.resize(5);
    for (int32_t v : {1, -2, 3})
        for (int i = 0; i < 4; ++i) want.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    want.push_back(0xFF);
    EXPECT_EQ(drain_bytes(MBXID_DRV_LENS, want.size()), Packets{want});
    PoolHold full(MPFID_DRV_LENS, 16);
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(lens_drv_drive_post(1, -2, 3), E_ERR); }),
              "[kova]get_mpf[MPFID_DRV_LENS] : cnt error!!!!!! cnt[16] curcnt[16]\n"
              "[kova]drive request lost: comp 1 vari -2 vr3g 3\n");
}

}  // namespace
