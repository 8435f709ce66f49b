// The special drive, the stepper tests and the IS alignment, tick by tick on
// the test's thread: what each tick sends to the driver task and what the
// position records show.
#include "af_feeder.h"
#include "lens_af.h"
#include "lens_ops.h"

namespace {

// Eight nibble bytes, least significant first.
std::vector<uint8_t> nib8(uint32_t v) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (4 * i) & 15));
    return out;
}

class SpecialDrive : public LensOps {
protected:
    void SetUp() override {
        LensOps::SetUp();
        place(37696, 20000, 30000);
        tick();
        ASSERT_EQ(cmd({0xB0, 0x02}), 0xF1);
        EXPECT_EQ(drain(MBXID_DRV_LENS), (Packets{{0x81, 0x01, 0x04, 0xD3, 0x06, 0xFF}}));  // sensors lit
        EXPECT_EQ(tick(), DrvMsgs{});  // start values of the records
        EXPECT_EQ(stSpInfo.sp_state, 10);
    }
    VX_INT32 special(std::vector<uint8_t> body) {
        Packet p = {0x81, 0x01, 0x04, 0xB0};
        p.insert(p.end(), body.begin(), body.end());
        p.push_back(0xFF);
        const LensMsgBlock blk = make_block(p);
        VX_INT32 r = 0;
        out += stdout_of([&] { r = lens_cmd_proc(&blk); });
        return r;
    }
    VX_INT32 drive(uint8_t group, uint32_t target) {
        std::vector<uint8_t> b = {0x0B, group, 0};
        for (uint8_t n : nib8(target)) b.push_back(n);
        return special(b);
    }
    VX_INT32 pulse(uint8_t group, uint8_t dir, uint32_t count) {
        std::vector<uint8_t> b = {0x0E, group, dir};
        for (uint8_t n : nib8(count)) b.push_back(n);
        return special(b);
    }
    // Ticks until the request is over (idle again); each tick's messages.
    std::vector<DrvMsgs> until_idle(int max) {
        std::vector<DrvMsgs> ticks;
        do ticks.push_back(tick());
        while (stSpInfo.sp_state != 10 && int(ticks.size()) < max);
        return ticks;
    }
};

TEST_F(SpecialDrive, DriveToATargetAtTheGroupsSpeed) {
    // 130 steps of vari at 64 a tick: nothing on the first tick (the records
    // take the target), then 64, 64 and 2, done on the fifth.
    place(16000, 20000, 30000);
    tick();
    ASSERT_EQ(drive(20, 18080), 0xF1);
    std::vector<DrvMsgs> t = until_idle(20);
    EXPECT_EQ(t, (std::vector<DrvMsgs>{{}, {vari_d(64)}, {vari_d(64)}, {vari_d(2)}, {}}));
    EXPECT_EQ(lens_curr_ideal.vari, 18080);
    EXPECT_EQ(lens_curr_actual.vari, 1130);

    // A target beyond the range is limited to it; the records show it from
    // the first tick.
    ASSERT_EQ(drive(20, 100000), 0xF1);
    tick();
    EXPECT_EQ(lens_curr_ideal.vari, 73344);
    EXPECT_EQ(st2gDrive.drv_target, 73344U);
    t = until_idle(200);
    int32_t sum = 0;
    for (const DrvMsgs &m : t)
        for (const DrvMsg &d : m) sum += d.value;
    EXPECT_EQ(sum, 4584 - 1130);

    // comp and vr3g count the other way: a target above moves them by -d.
    ASSERT_EQ(drive(40, 20000 + 16 * 70), 0xF1);
    EXPECT_EQ(until_idle(20), (std::vector<DrvMsgs>{{}, {comp_d(-64)}, {comp_d(-6)}, {}}));
    ASSERT_EQ(drive(30, 30000 - 16 * 60), 0xF1);
    EXPECT_EQ(until_idle(20), (std::vector<DrvMsgs>{{}, {vr3g_d(52)}, {vr3g_d(8)}, {}}));

    // An unknown group does nothing, tick after tick, until the next request.
    ASSERT_EQ(drive(50, 20000), 0xF1);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tick(), DrvMsgs{});
    EXPECT_EQ(stSpInfo.sp_state, 11);
}

TEST_F(SpecialDrive, PulsesOfFourSteps) {
    struct Row {
        uint8_t group, dir;
        uint32_t count;
        DrvMsg each;
        int ticks;  // moving ticks; done on the next
    };
    const Row rows[] = {
        {40, 1, 3, comp_d(-4), 3}, {20, 0, 2, vari_d(4), 2},        {30, 7, 1, vr3g_d(4), 1},
        {40, 0, 0, comp_d(0), 0},  {20, 1, 1500, vari_d(-4), 1200},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.count);
        ASSERT_EQ(pulse(r.group, r.dir, r.count), 0xF1);
        const std::vector<DrvMsgs> t = until_idle(1300);
        ASSERT_EQ(int(t.size()), r.ticks + 1);
        for (int i = 0; i < r.ticks; ++i) ASSERT_EQ(t[i], DrvMsgs{r.each}) << i;
        EXPECT_EQ(t.back(), DrvMsgs{});
        EXPECT_EQ(lens_curr_ideal.comp, 20000);  // the records stay
    }
}

TEST_F(SpecialDrive, ZoomCommandsKeepWorkingBesideTheRequest) {
    lens_info.focus_mode = LENS_FOCUS_MODE_MF;
    ASSERT_EQ(pulse(40, 1, 3), 0xF1);
    ASSERT_EQ(cmd({0x07, 0x27}), 0xF0);  // tele at speed 7
    const int32_t vari_before = lens_next_ideal.vari;
    for (int i = 0; i < 3; ++i) {
        const DrvMsgs t = tick();
        bool zoom = false, pulse_sent = false;
        for (const DrvMsg &m : t) {
            pulse_sent |= m == comp_d(-4);
            zoom |= m.code == 0xD0 && !(m == comp_d(-4));  // the zoom and its tracking
        }
        EXPECT_TRUE(zoom) << i;
        EXPECT_TRUE(pulse_sent) << i;
    }
    EXPECT_LT(lens_next_ideal.vari, vari_before);  // toward tele
}

TEST_F(SpecialDrive, SettingChangesOneGroupAndSendsAllThreeBytes) {
    // Group 30: parameter 0x12, setting 0x34, speed 20 (two, two and four nibbles).
    ASSERT_EQ(special({0x0C, 30, 0x2, 0x1, 0, 0, 0x4, 0x3, 0, 0, 0x4, 0x1, 0x0, 0x0}), 0xF1);
    const Packets sent = tick_raw();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Packet(sent[0].begin(), sent[0].begin() + 8), (Packet{0x81, 0x01, 0x04, 0x8F, 0xFF, 0x34, 0xFF, 0x00}));
    EXPECT_EQ(st3gDrive.drv_speed, 20);
    EXPECT_EQ(st3gDrive.drv_param, 0x12);
    EXPECT_EQ(st2gDrive.drv_speed, 64);
    EXPECT_EQ(st4gDrive.drv_speed, 64);
    EXPECT_EQ(stSpInfo.sp_state, 10);
    // A vr3g drive now moves 20 steps a tick.
    ASSERT_EQ(drive(30, 30000 - 16 * 30), 0xF1);
    EXPECT_EQ(until_idle(20), (std::vector<DrvMsgs>{{}, {vr3g_d(20)}, {vr3g_d(10)}, {}}));
}

TEST_F(SpecialDrive, DetectFindsTheEdgeAndTakesTheDefaultOrigin) {
    lens_bf_mem.comp_org = 3000;  // not used by the detect
    levels(0, 0, 1);
    ASSERT_EQ(special({0x0D, 40}), 0xF1);
    std::vector<DrvMsgs> t;
    auto step = [&] { t.push_back(tick()); };
    step();  // sensors lit
    step();  // side 1: seek at -64
    step();
    levels(0, 0, 0);  // the edge passed
    step();           // back-off of 96 starts next
    step();
    step();
    levels(0, 0, 1);  // level wanted after the back-off
    step();
    step();  // creep by -4
    step();
    levels(0, 0, 0);  // the edge
    step();
    step();  // the origin taken
    const DrvMsg led = {0xD3, 0x06, 0};
    EXPECT_EQ(t, (std::vector<DrvMsgs>{{led},
                                       {comp_d(-64)},
                                       {comp_d(-64)},
                                       {},
                                       {comp_d(64)},
                                       {comp_d(32)},
                                       {},
                                       {comp_d(-4)},
                                       {comp_d(-4)},
                                       {},
                                       {}}));
    EXPECT_EQ(stSpInfo.det_4g.load(), uint32_t(-64 - 64 + 64 + 32 - 4 - 4));
    EXPECT_EQ(lens_curr_ideal.comp, 1216);
    EXPECT_EQ(lens_curr_actual.comp, 76);
    EXPECT_EQ(stSpInfo.sp_state, 10);
}

TEST_F(SpecialDrive, DetectWhoseSensorNeverChangesGivesUp) {
    levels(1, 1, 1);
    ASSERT_EQ(special({0x0D, 20}), 0xF1);
    std::vector<DrvMsgs> t = until_idle(300);
    EXPECT_EQ(stSpInfo.sp_state, 10);
    EXPECT_NE(out.find("[kova]special drive vari: photo-interrupter never changed during the seek"), std::string::npos)
        << out;
    // A whole travel and a little more at 64 steps a tick, no further.
    EXPECT_EQ(t.size(), 95U);                // lit, first seek, then 93 ticks: 6016 steps pass the bound
    EXPECT_EQ(lens_curr_ideal.vari, 37696);  // no origin taken
}

// A setting command has made a group's speed 0: its detect moves nothing,
// and still gives up in bounded time, in the seek or, when the sensor
// changes by itself, in the back-off.
TEST_F(SpecialDrive, DetectAtSpeedZeroGivesUpInBoundedTicks) {
    struct Case {
        const char *name;
        uint8_t group;
        bool sensor_changes;
        const char *stage;
        size_t max_ticks;
    };
    const Case cases[] = {
        {"vari in the seek", 20, false, "seek", 6010},
        {"comp in the back-off", 40, true, "back-off", 900},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Speed 0 for the group (the third value).
        ASSERT_EQ(special({0x0C, c.group, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0xF1);
        tick();
        out.clear();
        levels(1, 1, 1);
        ASSERT_EQ(special({0x0D, c.group}), 0xF1);
        tick();  // sensors lit
        tick();  // the seek starts
        if (c.sensor_changes) levels(0, 0, 0);
        std::vector<DrvMsgs> t = until_idle(20000);
        EXPECT_EQ(stSpInfo.sp_state, 10);
        EXPECT_LE(t.size(), c.max_ticks);
        int32_t moved = 0;
        for (const DrvMsgs &m : t)
            for (const DrvMsg &d : m) moved += d.value < 0 ? -d.value : d.value;
        EXPECT_EQ(moved, 0);
        EXPECT_NE(out.find(std::string("photo-interrupter never changed during the ") + c.stage), std::string::npos)
            << out;
    }
}

TEST_F(SpecialDrive, LeavingTheModeStartsAFullInitialisation) {
    ASSERT_EQ(special({0x03}), 0xF1);
    EXPECT_EQ(lens_state() & (LENS_ST_SPECIAL | LENS_ST_INIT), LENS_ST_INIT);
    EXPECT_EQ(lens_range.comp_min, 2048);
    EXPECT_EQ(lens_range.vr3g_max, 41536);
    // The initialisation's first tick lights the sensors, its second seeks.
    EXPECT_EQ(tick(), (DrvMsgs{{0xD3, 0x06, 0}}));
    EXPECT_FALSE(tick().empty());
}

class StepperTest : public LensOps {};

// Per-tick displacement of one group compressed into (value, ticks) runs;
// 0 for a tick without one.
using Runs = std::vector<std::pair<int32_t, int>>;

TEST_F(StepperTest, VariSweepsUpDownAndBackWithPauses) {
    place(37696, 20000, 30000);
    tick();
    ASSERT_EQ(cmd({0x90, 0x03, 100, 0x00, 0x01}), 0xF1);  // step 100, one further sweep
    Runs runs;
    int ticks = 0;
    bool driven_once = true;
    while ((lens_state() & LENS_ST_VARI_TEST) && ticks < 2000) {
        const Packets ps = tick_raw();
        ++ticks;
        int32_t v = 0;
        int drives = 0;
        for (const Packet &p : ps) {
            const DrvMsg m = msg_of(p);
            if (m.code == 0xD0 && m.sub == 1) v = m.value;
            drives += m.code == 0xD0 && m.sub == 0;
        }
        driven_once &= drives == 1;
        if (!runs.empty() && runs.back().first == v)
            ++runs.back().second;
        else
            runs.push_back({v, 1});
    }
    // 2356 steps to the top (4584) is 2228: 22 ticks of 100 and one of 28;
    // 60 ticks of pause; down 4456 to the bottom (128); pause; back up.
    const Runs sweep_moves = {{100, 22}, {28, 1}, {0, 62}, {-100, 44}, {-56, 1}, {0, 62}, {100, 22}, {28, 1}};
    Runs expected = {{0, 1}};
    expected.insert(expected.end(), sweep_moves.begin(), sweep_moves.end());
    expected.push_back({0, 63});
    expected.insert(expected.end(), sweep_moves.begin(), sweep_moves.end());
    expected.push_back({0, 62});
    EXPECT_EQ(runs, expected);
    EXPECT_TRUE(driven_once);                // the driver task is told to drive once every tick
    EXPECT_EQ(lens_curr_ideal.vari, 37696);  // the records never change
}

TEST_F(StepperTest, CompSweepStartsTowardItsTop) {
    place(37696, 58944 - 16 * 30, 30000);
    tick();
    ASSERT_EQ(cmd({0x90, 0x02, 20, 0x00, 0x01}), 0xF1);
    EXPECT_EQ(tick(), DrvMsgs{});
    EXPECT_EQ(tick(), DrvMsgs{comp_d(-20)});
    EXPECT_EQ(tick(), DrvMsgs{comp_d(-10)});
    EXPECT_EQ(tick(), DrvMsgs{});  // the pause starts
    EXPECT_EQ(lens_stepper_test_state().comp_interval, 60);
}

class IsAlignment : public LensOps {
protected:
    // Statistics for where the focus group stands, then one tick.
    void fed_tick() {
        uint32_t lo[14], hi[14], lumi[14];
        curve.windows(lens_next_ideal.comp, lo, hi, lumi);
        af_stats_set(lo, hi, lumi);
        tick();
    }
    FocusCurve curve;
};

TEST_F(IsAlignment, ZoomsToWideWidensTheTrackingAndRestores) {
    lens_info.focus_mode = LENS_FOCUS_MODE_MF;
    place(37696, 20000, 30000);
    lens_next_ideal.focus = 0x3000;
    tick();
    ASSERT_EQ(cmd({0x84, 0x02}), 0xF1);
    EXPECT_EQ(lens_info.is_align_mode, 0x12);
    int n = 0;
    while ((lens_state() & LENS_ST_ZOOM) && n < 200) {
        tick();
        ++n;
    }
    EXPECT_LT(n, 200);
    EXPECT_EQ(lens_next_ideal.vari, 73344);
    tick();
    EXPECT_EQ(lens_info.is_align_mode, 0);
    EXPECT_EQ(lens_track.track_expand, 1);
    EXPECT_EQ(lens_align_ideal.focus, lens_curr_ideal.focus);
    // Held: each tick does nothing until the restore.
    EXPECT_EQ(tick(), DrvMsgs{});
    EXPECT_NE(lens_state() & LENS_ST_IS_ALIGN, 0U);

    ASSERT_EQ(cmd({0x84, 0x03}), 0xF1);
    EXPECT_EQ(lens_info.is_align_mode, 0x13);
    EXPECT_EQ(lens_track.track_expand, 0);
    EXPECT_EQ(lens_dest_ideal.focus, lens_align_ideal.focus);
    tick();
    EXPECT_EQ(lens_info.is_align_mode, 0x13);              // while the focus returns
    lens_state_clr(LENS_ST_FOCUS | LENS_ST_FOCUS_DIRECT);  // as the focus drive does on arrival
    tick();
    EXPECT_EQ(lens_info.is_align_mode, 0);
    EXPECT_EQ(lens_state() & LENS_ST_IS_ALIGN, 0U);
}

// The automatic focus of the alignment runs the autofocus until it has once
// returned to its peak, and ends on the first tick the autofocus is idle.
TEST_F(IsAlignment, AutomaticFocusEndsOnceThePeakIsReturnedTo) {
    lens_info.focus_mode = LENS_FOCUS_MODE_MF;
    place(73344, 2944, 16384);
    lens_next_ideal.focus = 0x3000;
    tick();
    ASSERT_EQ(cmd({0x84, 0x02}), 0xF1);
    for (int n = 0; n < 50 && lens_info.is_align_mode != 0; ++n) fed_tick();
    ASSERT_EQ(lens_info.is_align_mode, 0);
    curve.peak = lens_curr_ideal.comp + 16 * 30;
    set_flg(g_flgid_adjust, LENS_ADJ_IS_AF_END | LENS_ADJ_IS_AF_CLEAR);
    ASSERT_EQ(cmd({0x84, 0x40}), 0xF1);
    T_RFLG f = {0, 0};
    ref_flg(g_flgid_adjust, &f);
    EXPECT_EQ(f.flgptn & 0x1C0U, LENS_ADJ_IS_AF_RUN);
    bool returned = false;
    int n = 0;
    for (; n < 900 && lens_info.is_align_mode == 0x40; ++n) {
        const VX_UINT32 before = af_info.mode;
        fed_tick();
        returned |= af_info.mode == AF_MODE_RETURN;
        if (lens_info.is_align_mode == 0) {
            EXPECT_EQ(before, AF_MODE_IDLE);  // ended on the first idle tick
        }
    }
    EXPECT_TRUE(returned);
    EXPECT_EQ(lens_info.is_align_mode, 0);
    ref_flg(g_flgid_adjust, &f);
    EXPECT_EQ(f.flgptn & 0x1C0U, LENS_ADJ_IS_AF_END);
    EXPECT_NEAR(lens_curr_ideal.comp, curve.peak, 16 * 8);
    EXPECT_NE(lens_state() & LENS_ST_IS_ALIGN, 0U);  // held until the restore
}

}  // namespace
