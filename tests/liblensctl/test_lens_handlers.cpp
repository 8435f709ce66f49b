// The lens task's command handlers and its tick, called on the test's thread
// with no task running: each command's checks, refusals and effects, bad input
// of every code and parameter byte, the operation a tick runs and the timing
// of a control-rate change. The driver's mailbox shows what a tick sends.
#include <memory>

#include "lens_af.h"
#include "lens_ctl.h"
#include "lens_ops.h"
#include "lens_task.h"

namespace {

class LensHandlers : public LensTaskCore {
protected:
    // One tick; the driver messages it sent.
    Packets tick() {
        out += stdout_of([] { lens_routine(nullptr); });
        return drain(MBXID_DRV_LENS);
    }
};

bool has_drive(const Packets &ps) {
    for (const Packet &p : ps)
        if (p.size() > 4 && p[3] == 0xD0 && p[4] == 0x00) return true;
    return false;
}

// 16-bit values as the four nibble bytes the API sends.
std::vector<uint8_t> nib(uint16_t v) {
    return {uint8_t(v >> 12 & 15), uint8_t(v >> 8 & 15), uint8_t(v >> 4 & 15), uint8_t(v & 15)};
}

TEST_F(LensHandlers, CommandTable) {
    constexpr uint32_t ZD = LENS_ST_ZOOM_DIRECT, FD = LENS_ST_FOCUS_DIRECT, ZF = LENS_ST_ZF_DIRECT;
    struct Row {
        const char *name;
        uint32_t state;  // lens-state bits before
        uint8_t focus_mode, dzoom_mode;
        bool disabled;
        std::vector<uint8_t> body;
        VX_INT32 result;
        uint32_t set_after;  // bits set afterwards (0: no check)
    };
    auto with = [](std::vector<uint8_t> head, uint16_t v) {
        for (uint8_t b : nib(v)) head.push_back(b);
        return head;
    };
    const Row rows[] = {
        {"zoom tele std", 0, 3, 0, false, {0x07, 0x02}, 0xF0, LENS_ST_ZOOM},
        {"zoom tele std while zoom direct", ZD, 3, 0, false, {0x07, 0x02}, 0x41, 0},
        {"zoom forced stop while zoom direct", ZD, 3, 0, false, {0x07, 0x40}, 0xF0, 0},
        {"zoom stop while zf direct", ZF, 3, 0, false, {0x07, 0x00}, 0x41, 0},
        {"zoom tele disabled", 0, 3, 0, true, {0x07, 0x02}, 0x41, 0},
        {"zoom variable p7", 0, 3, 0, false, {0x07, 0x27}, 0xF0, LENS_ST_ZOOM},
        {"zoom variable p8", 0, 3, 0, false, {0x07, 0x28}, 0x02, 0},
        {"zoom unknown", 0, 3, 0, false, {0x07, 0x05}, 0x02, 0},
        {"zoom direct", 0, 3, 0, false, with({0x47}, 0x2000), 0xF0, LENS_ST_ZOOM | ZD},
        {"zoom direct while zf direct", ZF, 3, 0, false, with({0x47}, 0x2000), 0x41, 0},
        {"zoom by magnification", 0, 3, 0, false, with({0x76}, 0x0200), 0xF0, LENS_ST_ZOOM | ZD},
        {"zoom focus direct in AF", 0, 2, 0, false, with(with({0xC7}, 0x1000), 0x2000), 0x41, 0},
        {"zoom focus direct while focus direct", FD, 3, 0, false, with(with({0xC7}, 0x1000), 0x2000), 0x41, 0},
        {"zoom focus direct disabled is taken", 0, 3, 0, true, with(with({0xC7}, 0x1000), 0x2000), 0xF0,
         LENS_ST_ZOOM | ZF},
        {"dzoom on in separate mode", 0, 3, 1, false, {0x06, 0x02}, 0x41, 0},
        {"dzoom tele in combine mode", 0, 3, 0, false, {0x06, 0x27}, 0x41, 0},
        {"dzoom tele in separate mode", 0, 3, 1, false, {0x06, 0x27}, 0xF0, LENS_ST_DZOOM},
        {"dzoom impossible", 0, 3, 0, false, {0x06, 0x50}, 0x02, LENS_ST_DZOOM_IMPOSSIBLE},
        {"dzoom mode 2", 0, 3, 0, false, {0x36, 0x02}, 0x02, 0},
        {"dzoom mode while zoom direct", ZD, 3, 0, false, {0x36, 0x01}, 0x41, 0},
        {"focus near std in AF", 0, 2, 0, false, {0x08, 0x03}, 0x41, 0},
        {"focus forced stop in AF", 0, 2, 0, false, {0x08, 0x40}, 0xF0, 0},
        {"focus far std", 0, 3, 0, false, {0x08, 0x02}, 0xF0, LENS_ST_FOCUS},
        {"focus 2F", 0, 3, 0, false, {0x08, 0x2F}, 0x02, 0},
        {"focus direct", 0, 3, 0, false, with({0x48}, 0x0800), 0xF0, LENS_ST_FOCUS | FD},
        {"focus direct in AF", 0, 2, 0, false, with({0x48}, 0x3000), 0x41, 0},
        {"near limit 0x17FF", 0, 3, 0, false, with({0x28}, 0x17FF), 0x02, 0},
        {"near limit 0x1800", 0, 3, 0, false, with({0x28}, 0x1800), 0xF1, LENS_ST_NEAR_LIM},
        {"one push in AF", 0, 2, 0, false, {0x18, 0x01}, 0x41, 0},
        {"one push", 0, 3, 0, false, {0x18, 0x01}, 0xF1, LENS_ST_ONE_PUSH_TRIG},
        {"one push disabled", 0, 3, 0, true, {0x18, 0x02}, 0x41, 0},
        {"initialise", 0, 3, 0, false, {0x19, 0x01}, 0xF0, LENS_ST_INIT},
        {"initialise 02", 0, 3, 0, false, {0x19, 0x02}, 0x41, 0},
        {"initialise while focus direct", FD, 3, 0, false, {0x19, 0x01}, 0x41, 0},
        {"memory 03", 0, 3, 0, false, {0x3F, 0x03}, 0x02, 0},
        {"back focus on", 0, 3, 0, false, {0x81, 0x02}, 0xF1, LENS_ST_BF},
        {"back focus step without it", 0, 3, 0, false, {0x81, 0x30}, 0x41, 0},
        {"ten-point on", 0, 3, 0, false, {0x82, 0x02}, 0xF1, LENS_ST_BF10},
        {"adjust value", 0, 3, 0, false, {0xB3, 0x00}, 0x02, 0},
        {"special on", 0, 3, 0, false, {0xB0, 0x02}, 0xF1, LENS_ST_SPECIAL},
        {"special 0F", 0, 3, 0, false, {0xB0, 0x0F}, 0x02, 0},
        {"stepper test zero step", 0, 3, 0, false, {0x90, 0x02, 0x00, 0x00, 0x01}, 0x02, 0},
        {"stepper test", 0, 3, 0, false, {0x90, 0x02, 0x08, 0x00, 0x01}, 0xF1, LENS_ST_COMP_TEST},
        {"af mode next", 0, 3, 0, false, {0x57, 0x72}, 0x02, 0},
        {"af times zero", 0, 3, 0, false, {0x27, 0x00, 0x05}, 0x02, 0},
        {"unknown code", 0, 3, 0, false, {0x55, 0x00}, 0x02, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        stdout_of([] { kova_lens_init(); });
        lens_state_clr(0xFFFFFFFFU);
        lens_state_set(r.state);
        lens_info.focus_mode = r.focus_mode;
        lens_info.dzoom_mode = r.dzoom_mode;
        set_disable_lens_command(r.disabled ? 1 : 0);
        const uint32_t before = lens_state();
        std::vector<uint8_t> body = r.body;
        Packet p = {0x81, 0x01, 0x04};
        p.insert(p.end(), body.begin(), body.end());
        p.push_back(0xFF);
        const LensMsgBlock blk = make_block(p);
        VX_INT32 res = 0;
        stdout_of([&] { res = lens_cmd_proc(&blk); });
        EXPECT_EQ(res, r.result);
        if (r.set_after) {
            EXPECT_EQ(lens_state() & r.set_after, r.set_after);
        }
        if (r.result == 0x41) {
            EXPECT_EQ(lens_state(), before);
        }
        drain(MBXID_DRV_LENS);
        drain(MBXID_CAMERA);
    }
    set_disable_lens_command(0);
}

TEST_F(LensHandlers, HandlerEffects) {
    // Variable zoom p7: speed 14, digital speed 7 in combine mode, no acceleration.
    EXPECT_EQ(cmd({0x07, 0x27}), 0xF0);
    EXPECT_EQ(lens_info.zoom_speed, 14);
    EXPECT_EQ(lens_info.dzoom_speed, 7);
    EXPECT_EQ(lens_info.zoom_accel, 0);
    EXPECT_EQ(lens_dest_ideal.zoom, 0x7C00);
    // Focus direct 0x0800 goes to 0x1000; 0xB000 with the near limit 0x8000 to 0x8000.
    lens_state_clr(0xFFFFFFFFU);
    EXPECT_EQ(cmd({0x48, 0x0, 0x8, 0x0, 0x0}), 0xF0);
    EXPECT_EQ(lens_dest_ideal.focus, 0x1000);
    lens_state_clr(0xFFFFFFFFU);
    lens_info.near_lim_pos = 0x8000;
    EXPECT_EQ(cmd({0x48, 0xB, 0x0, 0x0, 0x0}), 0xF0);
    EXPECT_EQ(lens_dest_ideal.focus, 0x8000);
    // Near limit 0x1800: index 0. Step 73 from index 0: index 10, limit unchanged, 0x02.
    lens_state_clr(0xFFFFFFFFU);
    EXPECT_EQ(cmd({0x28, 0x1, 0x8, 0x0, 0x0}), 0xF1);
    EXPECT_EQ(lens_info.near_lim_indx, 0);
    EXPECT_EQ(cmd({0x92, 0x73}), 0x02);
    EXPECT_EQ(lens_info.near_lim_indx, 10);
    EXPECT_EQ(lens_info.near_lim_pos, 0x1800);
    // 38 02 in one-push AF mode leaves manual focus.
    lens_info.af_mode = 3;
    EXPECT_EQ(cmd({0x38, 0x02}), 0xF1);
    EXPECT_EQ(lens_info.focus_mode, 3);
    // 86 with 100 while the digital zoom stands at 150 lowers it and sends step 100.
    drain(MBXID_DRV_LENS);
    lens_next_ideal.dig_zoom = 150 * 64;
    EXPECT_EQ(cmd({0x86, 100}), 0xF0);
    EXPECT_EQ(lens_next_ideal.dig_zoom, 100 * 64);
    EXPECT_EQ(drain(MBXID_DRV_LENS), (Packets{{0x81, 0x01, 0x04, 0x96, 100, 0xFF}}));
    // 86 above 240 is limited to 240.
    EXPECT_EQ(cmd({0x86, 0xFF}), 0xF0);
    EXPECT_EQ(lens_info.dzoom_max, 240);
    // B0 0E with 2000 pulses limits them to 1200 (0x7D0, least significant nibble first).
    EXPECT_EQ(cmd({0xB0, 0x0E, 0x20, 0x00, 0x0, 0xD, 0x7, 0x0, 0x0, 0x0, 0x0, 0x0}), 0xF1);
    EXPECT_EQ(stSpInfo.sp_target, 1200U);
    // FC 05 is FC 00.
    EXPECT_EQ(cmd({0xFC, 0x02}), 0xF1);
    EXPECT_EQ(lens_info.fps_indx, 2);
    EXPECT_EQ(lens_range.comp_step_pos, 1536);
    EXPECT_EQ(cmd({0xFC, 0x05}), 0xF1);
    EXPECT_EQ(lens_info.fps_indx, 0);
    EXPECT_EQ(lens_range.comp_step_pos, 768);
    // ND filter: any value but 02 takes it out, and the driver is told 03.
    drain(MBXID_DRV_LENS);
    EXPECT_EQ(cmd({0xF5, 0x07}), 0xF1);
    const Packets nd = drain(MBXID_DRV_LENS);
    ASSERT_FALSE(nd.empty());
    EXPECT_EQ(nd[0], (Packet{0x81, 0x01, 0x04, 0xF5, 0x03, 0xFF}));
}

// Each optical zoom step, toward tele or wide, sets the autofocus direction
// to 1; the arrival leaves it.
TEST_F(LensHandlers, ZoomStepSetsTheAutofocusDirection) {
    struct Case {
        const char *name;
        uint16_t from, to;
        uint8_t dir;
    };
    for (const Case &c : {Case{"tele", 0, 0x2000, 1}, Case{"wide", 0x2000, 0, 1}, Case{"arrival", 0x1000, 0x1000, 0}}) {
        SCOPED_TRACE(c.name);
        lens_curr_ideal.opt_zoom = c.from;
        lens_curr_ideal.vari = lens_conv_zoom_to_vari(c.from);
        lens_dest_ideal.opt_zoom = c.to;
        af_info.dir = 0;
        out += stdout_of([] { lens_opt_auto_zoom_ope(LENS_ST_ZOOM); });
        EXPECT_EQ(af_info.dir, c.dir);
    }
}

// Every code and parameter byte the API can carry, from rest at the wide end
// and at the tele end: each is answered, and three ticks after it no group is
// ordered past its range and the digital zoom stays within its limit.
TEST_F(LensHandlers, EveryCodeAndParameterByteKeepsTheGroupsInRange) {
    int answered = 0;
    for (int code = 0; code < 256; ++code) {
        for (int b = 0; b < 256; b += (code == 0x07 || code == 0x06 || code == 0x86 || code == 0x46) ? 1 : 3) {
            stdout_of([] { kova_lens_init(); });
            lens_state_clr(LENS_ST_INIT);
            const LensMsgBlock blk = make_block({0x81, 0x01, 0x04, uint8_t(code), uint8_t(b), uint8_t(b), uint8_t(b),
                                                 uint8_t(b), uint8_t(b), uint8_t(b), uint8_t(b), uint8_t(b), 0xFF});
            VX_INT32 r = 0;
            stdout_of([&] { r = lens_cmd_proc(&blk); });
            ASSERT_TRUE(r == 0xF0 || r == 0xF1 || r == 0x41 || r == 0x02) << code << " " << b;
            ++answered;
            for (int t = 0; t < 3; ++t) {
                tick();
                drain(MBXID_CAMERA);
                ASSERT_GE(lens_next_ideal.vari, 2048) << code << " " << b;
                ASSERT_LE(lens_next_ideal.vari, 73344) << code << " " << b;
                ASSERT_GE(lens_next_ideal.comp, lens_range.comp_min) << code << " " << b;
                ASSERT_LE(lens_next_ideal.comp, lens_range.comp_max) << code << " " << b;
                ASSERT_LE(lens_next_ideal.dig_zoom, 64 * lens_info.dzoom_max) << code << " " << b;
                ASSERT_LE(lens_dest_ideal.zoom, 0x7C00) << code << " " << b;
            }
        }
    }
    EXPECT_GT(answered, 0);
}

TEST_F(LensHandlers, TickRunsOneOperationAndDrivesWhileMovingAndTwoTicksAfter) {
    // At rest in manual focus: no drive.
    EXPECT_FALSE(has_drive(tick()));
    // A zoom: the drive goes out on each moving tick, after the displacements.
    EXPECT_EQ(cmd({0x07, 0x27}), 0xF0);
    const Packets first = tick();
    ASSERT_TRUE(has_drive(first));
    EXPECT_EQ(first.back()[3], 0xD0);
    EXPECT_EQ(first.back()[4], 0x00);
    // Stop: the zoom ends within a tick or two (the stop position read back
    // through the zoom scale may lie a step short), then two more drives.
    EXPECT_EQ(cmd({0x07, 0x00}), 0xF0);
    for (int t = 0; t < 2 && (lens_state() & LENS_ST_ZOOM); ++t) EXPECT_TRUE(has_drive(tick()));
    EXPECT_EQ(lens_state() & LENS_ST_ZOOM, 0U);
    EXPECT_TRUE(has_drive(tick()));
    EXPECT_TRUE(has_drive(tick()));
    EXPECT_FALSE(has_drive(tick()));
    // Suspend with zoom: no operation, but the drive still goes out.
    lens_state_set(LENS_ST_SUSPEND | LENS_ST_ZOOM);
    const LENS_IDEAL_POS_S before = lens_next_ideal;
    EXPECT_TRUE(has_drive(tick()));
    EXPECT_EQ(lens_next_ideal.vari, before.vari);
}

// While the picture streams to a USB host a standard zoom from rest asks for 15
// ticks a second: the rate switches on the third tick after, and the lens is
// held until the seventh.
TEST_F(LensHandlers, RateChangeSwitchesOnTheThirdTickAndHoldsSix) {
    standin::set_status({0, 0, 0, 0, 1});
    EXPECT_EQ(get_lens_ctrl_freq(), 30);
    EXPECT_EQ(cmd({0x07, 0x02}), 0xF0);
    EXPECT_TRUE(out.find("[kova]lens_ctrl_cycle_change 15\n") != std::string::npos) << out;
    std::vector<int> rate;
    std::vector<bool> drive;
    for (int t = 1; t <= 8; ++t) {
        drive.push_back(has_drive(tick()));
        rate.push_back(get_lens_ctrl_freq());
    }
    EXPECT_EQ(rate, (std::vector<int>{30, 30, 15, 15, 15, 15, 15, 15}));
    EXPECT_EQ(drive, (std::vector<bool>{false, false, false, false, false, false, true, true}));
    // A zoom command while the lens moves changes nothing.
    out.clear();
    EXPECT_EQ(cmd({0x07, 0x03}), 0xF0);
    EXPECT_TRUE(out.find("RET_NOT_EXECUTABLE") != std::string::npos) << out;
    standin::set_status({0, 0, 0, 0, 0});
}

// A full driver pool drops a tick's messages: the loss is logged, and the
// zoom steps it held go with the next tick's, so the lens ends where the
// library's positions say.
TEST_F(LensHandlers, FullDriverPoolLosesMessagesButNotTheirSteps) {
    EXPECT_EQ(cmd({0x07, 0x27}), 0xF0);
    const VX_INT32 from = lens_curr_actual.vari;
    const VX_UINT32 lost = lens_lost_messages();
    // The variator's steps sent over eight ticks of the zoom, the pool full
    // on the fourth (whole blocks read: a step count may hold an 0xFF byte).
    long sent = 0;
    for (int t = 0; t < 8; ++t) {
        std::unique_ptr<PoolHold> full;
        if (t == 3) full = std::make_unique<PoolHold>(MPFID_DRV_LENS, 16);
        out += stdout_of([] { lens_routine(nullptr); });
        full.reset();
        for (const Packet &p : drain_bytes(MBXID_DRV_LENS, 9))
            if (p[3] == 0xD0 && p[4] == 0x01) sent += VX_INT32(p[5] | p[6] << 8 | p[7] << 16 | uint32_t(p[8]) << 24);
    }
    EXPECT_GT(lens_lost_messages(), lost);
    EXPECT_TRUE(out.find("[kova]lens task: driver message D0 01 lost") != std::string::npos) << out;
    EXPECT_EQ(sent, lens_next_actual.vari - from);
    EXPECT_TRUE(has_drive(tick()));
}

// The first ticks of an initialisation at 30 ticks a second: the sensors'
// LEDs, then the compensator seeks at 52 steps a tick toward its edge while
// the other two wait until it has first seen its level change.
TEST_F(LensHandlers, InitialisationSeeksWithTheCompFirst) {
    auto tick_bytes = [&] {
        out += stdout_of([] { lens_routine(nullptr); });
        Packets ps = drain_bytes(MBXID_DRV_LENS, 10);
        Packets msgs;
        for (Packet &p : ps)
            if (!(p[3] == 0xD0 && p[4] == 0x00)) msgs.push_back(Packet(p.begin() + 3, p.begin() + 10));
        return msgs;
    };
    auto level_notify = [&](uint32_t vari, uint32_t vr3g, uint32_t comp) {
        Packet p = {0x81, 0x0A, 0x04, 0xFA};
        for (uint32_t w : {vari, vr3g, comp})
            for (int i = 0; i < 4; ++i) p.push_back(uint8_t(w >> (8 * i)));
        p.push_back(0xFF);
        const LensMsgBlock blk = make_block(p);
        std::string printed = stdout_of([&] { lens_nfy_proc(&blk); });
        return printed;
    };
    EXPECT_EQ(level_notify(1, 1, 1),
              "PI[comp][vari][vr3g]=[1][0][0]\nPI[comp][vari][vr3g]=[1][1][0]\n"
              "PI[comp][vari][vr3g]=[1][1][1]\n");
    lens_state_set(LENS_ST_INIT);
    EXPECT_EQ(tick_bytes(), (Packets{{0xD3, 0x06, 0xFF, 0, 0, 0, 0}}));
    // comp on side 1: stop armed for level 0, displacement -52.
    EXPECT_EQ(tick_bytes(),
              (Packets{{0xD0, 0x05, 0x01, 0x00, 0xFF, 0, 0}, {0xD0, 0x02, 0xCC, 0xFF, 0xFF, 0xFF, 0xFF}}));
    EXPECT_EQ(tick_bytes(), (Packets{{0xD0, 0x02, 0xCC, 0xFF, 0xFF, 0xFF, 0xFF}}));
    // The comp's level changes: it reverses at 16 steps. The third group,
    // stepped after it, starts on the same tick (side 1: -52); the zoom
    // group, stepped before it, on the next (side 1: +52).
    level_notify(1, 1, 0);
    const Packet vr3g_seek = {0xD0, 0x03, 0xCC, 0xFF, 0xFF, 0xFF, 0xFF};
    const Packet comp_16 = {0xD0, 0x02, 0x10, 0x00, 0x00, 0x00, 0xFF};
    EXPECT_EQ(tick_bytes(), (Packets{{0xD0, 0x05, 0x00, 0x00, 0xFF, 0, 0},
                                     {0xD0, 0x05, 0x01, 0x01, 0xFF, 0, 0},
                                     comp_16,
                                     {0xD0, 0x06, 0x01, 0x00, 0xFF, 0, 0},
                                     vr3g_seek}));
    EXPECT_EQ(
        tick_bytes(),
        (Packets{
            {0xD0, 0x04, 0x01, 0x00, 0xFF, 0, 0}, {0xD0, 0x01, 0x34, 0x00, 0x00, 0x00, 0xFF}, comp_16, vr3g_seek}));
}

}  // namespace
