// HDMI splitter driver and task against the splitter chip model: the state
// machines pass by pass on the virtual clock, and the task's thread.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <vector>

#include "gpio_model.h"
#include "hdmi_splitter_model.h"
#include "i2c_bus_model.h"
#include "monitor_model.h"
#include "port_clock.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "vx_gpio.h"
#include "vx_lt86102.h"

namespace {

using Reg = vxboard::I2cRegisterChip::Reg;
using Regs = std::vector<Reg>;
using vxtest::count_of;
constexpr uint8_t A = 0x70;

struct Hpd {
    int level;
    uint32_t pass;
    bool operator==(const Hpd& o) const { return level == o.level && pass == o.pass; }
};
std::ostream& operator<<(std::ostream& os, const Hpd& h) { return os << "{" << h.level << " @" << h.pass << "}"; }
std::vector<Hpd> g_hpd;

VX_INT32 record_hpd(VX_INT32 level) {
    g_hpd.push_back({level, g_ulCurrentTime});
    return 0;
}

struct SplitterTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::GpioModel gpio;
    vxboard::I2cBusModel bus;
    std::shared_ptr<vxboard::HdmiSplitterModel> chip = std::make_shared<vxboard::HdmiSplitterModel>();
    vxboard::MonitorModel monitor;

    void SetUp() override {
        bus.attach(chip);
        monitor.wire(chip, 0);
        ASSERT_EQ(VX_Gpio_Init(), 0);
        g_hpd.clear();
        Vx_RegsiterLt86101(record_hpd);
        ASSERT_EQ(Vx_I2C_Init(), 0);
        I2CADR = 0x70;
        vdInitialGlobal();
    }
    void TearDown() override {
        stop_task();
        Vx_I2C_Exit();
        Vx_RegsiterLt86101(nullptr);
        VX_Gpio_Exit();
    }

    // The task's last pass waits on the board clock: step it while joining.
    static void stop_task() {
        vxtest::stdout_of([] { vxsim::run_stepping([] { Vx_Lt86101_Stop(); }); });
    }
    // n passes of the task, run here on the virtual clock; what they printed.
    static std::string passes(int n) {
        return vxtest::stdout_of([n] {
            vxsim::run_stepping([n] {
                for (int i = 0; i < n; ++i) vx_vdChip_init_tsk();
            });
        });
    }
    // Passes until one prints text (at most max); the pass number, 0 if none did.
    static uint32_t pass_until(const std::string& text, int max, std::string* all = nullptr) {
        for (int i = 0; i < max; ++i) {
            std::string out = passes(1);
            if (all) *all += out;
            if (out.find(text) != std::string::npos) return g_ulCurrentTime;
        }
        return 0;
    }
    // Writes of the passes since the trace was cleared, leaving out the
    // clock measurement's latch register 06.
    Regs writes() const {
        Regs w;
        for (const Reg& r : chip->writes())
            if (r.reg != 0x06) w.push_back(r);
        return w;
    }
    std::vector<int> reset_levels() const {
        std::vector<int> v;
        for (const auto& r : gpio.log())
            if (r.req == vxboard::GpioModel::kSet && r.gpio == 265) v.push_back(r.value);
        return v;
    }
    // Initialised, monitor plugged and signal configured and locked.
    void bring_up(uint32_t khz = 148500) {
        monitor.plug();
        chip->set_input_clock_khz(khz);
        ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
        ASSERT_NE(pass_until("PLL LOCK", 200), 0u);
        passes(60);  // the receiver hot-plug goes high; a restart from the work start settles
    }
};

TEST_F(SplitterTest, ChipInitResetsThenInitialisesPassByPass) {
    std::string out;
    for (uint32_t pass = 1; pass <= 21; ++pass) {
        chip->clear_trace();
        gpio.clear_log();
        out = passes(1);
        SCOPED_TRACE(pass);
        EXPECT_EQ(g_ulCurrentTime, pass);
        if (pass == 1) {
            EXPECT_EQ(out, "CHIP RESET\r");
            EXPECT_EQ(reset_levels(), std::vector<int>{1});
        } else if (pass == 11) {
            EXPECT_EQ(out, "CHIP RESET DONE\r");
            EXPECT_EQ(reset_levels(), std::vector<int>{0});
        } else if (pass < 21) {
            EXPECT_EQ(out, "");
            EXPECT_TRUE(chip->trace().empty());
        }
    }
    const Regs kInit = {
        {A, 0xE7, 0x48},  // receiver hot-plug low
        {A, 0xCB, 0x00}, {A, 0xCD, 0x00}, {A, 0xA1, 0x40}, {A, 0xC1, 0x00}, {A, 0xB8, 0x00}, {A, 0xAF, 0x00},
        {A, 0xA6, 0x00}, {A, 0x81, 0xCC}, {A, 0x82, 0xCC}, {A, 0xE7, 0x48}, {A, 0xD1, 0x70}, {A, 0xA7, 0xF7},
        {A, 0xC3, 0x10}, {A, 0xEA, 0x04}, {A, 0xEA, 0x14}, {A, 0xC3, 0x18}, {A, 0xEA, 0x04}, {A, 0xEA, 0x14},
        {A, 0xC3, 0x14}, {A, 0xEA, 0x04}, {A, 0xEA, 0x14}, {A, 0xC3, 0x12}, {A, 0xC3, 0x10}, {A, 0xEA, 0x20},
        {A, 0xDA, 0x0A}, {A, 0xDB, 0xA0}, {A, 0xDC, 0x29},  // offsets 3C, B5, 29 as stored
        {A, 0xC4, 0xA0}, {A, 0xC9, 0x04}, {A, 0xC9, 0x14}, {A, 0xC9, 0x1C}, {A, 0xC7, 0x00},  // F1 = 50
        {A, 0xA0, 0x50}, {A, 0x9F, 0x4A}, {A, 0x9F, 0x4B}, {A, 0xA6, 0x10},                   // transmitter off
    };
    EXPECT_EQ(chip->writes(), kInit);
    EXPECT_EQ(out,
              "Set RX HPD LOW\r"
              "\r\nD0:RX_OFFSET_VAL =a \r\nD1:RX_OFFSET_VAL =a0 \r\nD2:RX_OFFSET_VAL =29 "
              "\r\nRterm =0LT86102UX Init OK\r");
    EXPECT_EQ(g_Flag_Init_Finished, 1);
    EXPECT_EQ(g_hpd, (std::vector<Hpd>{{0, 21}}));
    EXPECT_FALSE(chip->rx_hpd());
}

TEST_F(SplitterTest, TerminationAndOffsetResultsAsStored) {
    struct Case {
        uint8_t f1, rterm;
        uint8_t offset_in, offset_out;
    };
    const Case cases[] = {{0x00, 0xB0, 0x3C, 0x0A}, {0x7F, 0x2F, 0xB5, 0xA0}, {0x50, 0x00, 0x29, 0x29}};
    for (const auto& c : cases) {
        chip->set_reg(A, 0xF1, c.f1);
        chip->set_reg(A, 0xFB, c.offset_in);
        Vx_Lt86101_Reset();
        ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
        EXPECT_EQ(chip->reg(A, 0xC7), c.rterm) << int(c.f1);
        EXPECT_EQ(RX_OFFSET_VAL[0], c.offset_out) << int(c.offset_in);
    }
    chip->set_reg(A, 0xFE, 0x05);  // D1's calibration did not finish
    Vx_Lt86101_Reset();
    pass_until("LT86102UX Init OK", 40);
    EXPECT_EQ(RX_OFFSET_VAL[1], 0x00);
}

TEST_F(SplitterTest, PlugRaisesTheReceiverHotPlugFiftyPassesLater) {
    ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
    g_hpd.clear();
    monitor.plug();
    std::string out = passes(1);
    const uint32_t seen = g_ulCurrentTime;
    EXPECT_EQ(out.substr(0, 44), "FlagStartWork = TRUE............\rTX_Changed\r");
    EXPECT_TRUE(g_hpd.empty());
    passes(49);
    EXPECT_TRUE(g_hpd.empty());
    EXPECT_FALSE(chip->rx_hpd());
    out = passes(1);
    EXPECT_NE(out.find("Set RX HPD HIGH\r"), std::string::npos);
    EXPECT_EQ(g_hpd, (std::vector<Hpd>{{1, seen + 50}}));
    EXPECT_TRUE(chip->rx_hpd());

    // A second port while the first is plugged: no new start.
    chip->set_tx_plugged(1, true);
    out = passes(25);
    EXPECT_EQ(count_of(out, "TX_Changed\r"), 1);
    EXPECT_EQ(count_of(out, "FlagStartWork"), 0);
    EXPECT_EQ(g_ucTxPlugNumber, 2);

    // Both gone: hot-plug low and a full re-initialisation.
    chip->set_tx_plugged(1, false);
    monitor.unplug();
    out = passes(25);
    const size_t low = out.find("g_ucTxPlugNumber\rSet RX HPD LOW\r");
    ASSERT_NE(low, std::string::npos) << out;
    EXPECT_NE(out.find("CHIP RESET\r", low), std::string::npos);
    EXPECT_EQ(g_ucTxPlugNumber, 0);
    EXPECT_EQ(g_hpd.back().level, 0);
}

TEST_F(SplitterTest, StableClockIsConfiguredStageByStageAndLocks) {
    monitor.plug();
    ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
    passes(60);  // working, receiver hot-plug high, no signal yet
    EXPECT_FALSE(chip->tx0_on());

    chip->set_input_clock_khz(148500);
    chip->clear_trace();
    std::string out = passes(1);  // stage 0: transmitter on, version
    EXPECT_EQ(out, "TX0 ON\r\r\nHDMI1.4!");
    chip->clear_trace();
    passes(1);  // stage 1
    EXPECT_EQ(writes(), (Regs{{A, 0x8E, 0x64}, {A, 0x97, 0x64}, {A, 0xE1, 0xB0}}));
    out = passes(1);  // stage 2: PLL step, PLL level search, TX PLLs, equaliser
    EXPECT_EQ(out, "\r\nPLL level=54\r\nd0 eq=28\r\nd1 eq=28\r\nd2 eq=28\nAuto_EQ_1080P\n");
    EXPECT_EQ(chip->reg(A, 0x89), 0x54);
    EXPECT_EQ(chip->reg(A, 0x92), 0x54);
    EXPECT_EQ(chip->reg(A, 0x9B), 0x54);
    EXPECT_EQ(chip->reg(A, 0x88), 0x08);  // 96001..192000 kHz: bit 3 only
    chip->clear_trace();
    out = passes(1);  // stage 3: locked
    EXPECT_EQ(out, "\r\n LT86101UXE PLL LOCK");
    const Regs w = writes();
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w.front(), (Reg{A, 0x8A, 0x08}));
    EXPECT_EQ(Regs(w.end() - 2, w.end()), (Regs{{A, 0x19, 0x03}, {A, 0x19, 0x00}}));
    EXPECT_TRUE(chip->tx0_on());
    chip->clear_trace();
    EXPECT_EQ(passes(20), "");  // stage 4: resting
    EXPECT_TRUE(writes().empty());
}

TEST_F(SplitterTest, EqualiserAndPllBandsFollowTheClock) {
    struct Case {
        uint32_t khz;
        const char* sweep;
        uint8_t eq;
        uint8_t reg88;
    };
    const Case cases[] = {
        {192001, "Auto_EQ_4k30", 0x48, 0x00},   // 4K table: 04 and 48 pass (indices 0, 3): index 3
        {192000, "Auto_EQ_1080P", 0x14, 0x08},  // 1080 table: 14 alone (index 0)
        {96001, "Auto_EQ_1080P", 0x14, 0x08},  {96000, nullptr, 0x28, 0x0C},  // fixed level, no sweep
        {16600, nullptr, 0x28, 0x00},
    };
    chip->set_eq_good_levels({0x04, 0x14, 0x48});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.khz);
        chip->set_reg(A, 0x88, 0x00);
        chip->set_reg(A, 0xD5, 0x00);
        Vx_Lt86101_Reset();
        std::string out;
        monitor.plug();
        chip->set_input_clock_khz(c.khz);
        ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
        ASSERT_NE(pass_until("PLL LOCK", 200, &out), 0u);
        EXPECT_EQ(out.find("Auto_EQ") != std::string::npos, c.sweep != nullptr);
        if (c.sweep) {
            EXPECT_NE(out.find(c.sweep), std::string::npos);
        }
        EXPECT_EQ(chip->reg(A, 0xD5), c.eq);
        EXPECT_EQ(chip->reg(A, 0x88), c.reg88);
    }
}

TEST_F(SplitterTest, EqualiserPicksTheMiddleOfThePassingLevels) {
    struct Case {
        std::set<uint8_t> good;
        uint8_t eq;
    };
    const Case cases[] = {
        {{0x18, 0x28}, 0x28},        // indices 1, 2: index 2
        {{0x14}, 0x14},              // index 0 alone
        {{0x14, 0x18, 0x28}, 0x18},  // 0, 1, 2: index 1
        {{}, 0x18},                  // none: 18
    };
    for (const auto& c : cases) {
        chip->set_eq_good_levels(c.good);
        Vx_Lt86101_Reset();
        monitor.plug();
        chip->set_input_clock_khz(148500);
        ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
        ASSERT_NE(pass_until("PLL LOCK", 200), 0u);
        EXPECT_EQ(chip->reg(A, 0xD5), c.eq);
        EXPECT_EQ(chip->reg(A, 0xD7), c.eq);
    }
}

TEST_F(SplitterTest, NoLockGivesUpAfterTwentyChecksAndSaysSo) {
    chip->set_pll_lock(false);
    monitor.plug();
    chip->set_input_clock_khz(148500);
    ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
    std::string out;
    const uint32_t configured = pass_until("Auto_EQ_1080P", 200, &out);
    ASSERT_NE(configured, 0u);
    out.clear();
    const uint32_t gave_up = pass_until("PLL NOT LOCKED", 100, &out);
    // First check on the next pass, then every second pass: 20 checks.
    EXPECT_EQ(gave_up, configured + 1 + 19 * 2);
    EXPECT_EQ(count_of(out, "PLL LOCK"), 0);
    EXPECT_FALSE(chip->tx0_on() && chip->reg(A, 0xA6) == 0xA0);
    EXPECT_EQ(count_of(passes(40), "NOT LOCKED"), 0);  // resting until the clock changes
}

TEST_F(SplitterTest, ClockChangeReconfiguresAndLossTurnsTheTransmitterOff) {
    bring_up(148500);
    chip->set_input_clock_khz(148500 + 0x6000);  // far enough to count as a change
    std::string out;
    ASSERT_NE(pass_until("PLL LOCK", 50, &out), 0u);
    EXPECT_NE(out.find("HDMI1.4!"), std::string::npos);
    EXPECT_NE(out.find("Auto_EQ_1080P"), std::string::npos);

    // Readings within 0x6000 of each other still count as stable.
    chip->queue_clock_readings({172000, 172000 + 0x6000, 172000 + 0x6000});
    out = passes(20);
    EXPECT_EQ(out.find("HDMI1.4!"), std::string::npos) << out;

    chip->set_input_clock_khz(0);
    chip->clear_trace();
    passes(1);
    EXPECT_EQ(chip->reg(A, 0xA6), 0x10);
    EXPECT_FALSE(chip->tx0_on());
    chip->set_input_clock_khz(74250);
    out.clear();
    ASSERT_NE(pass_until("PLL LOCK", 50, &out), 0u);
    EXPECT_NE(out.find("TX0 ON\r"), std::string::npos);
    EXPECT_EQ(out.find("Auto_EQ"), std::string::npos);  // 96000 kHz or less: fixed level
}

TEST_F(SplitterTest, ResetWhileWorkingReinitialisesOnTheNextPass) {
    bring_up();
    Vx_Lt86101_Reset();
    EXPECT_EQ(passes(1), "CHIP RESET\r");
    EXPECT_NE(pass_until("LT86102UX Init OK", 40), 0u);
}

TEST_F(SplitterTest, AFailedReadSkipsTheWriteMadeFromIt) {
    bring_up();
    // The clock check reads F0, then latches the clock around 06 = (06 AND DF)
    // ... 06 = (06 OR 20): with F0 and the first read of 06 lost, that
    // measurement writes nothing to 06; the second one does, and the pass,
    // having lost F0, keeps the clock state without a clock-change check.
    chip->set_reg(A, 0x06, 0x5A);
    chip->clear_trace();
    bus.fail_nack(0x38, 2);
    std::string out = vxtest::stdout_of([] { vxsim::run_stepping([] { CLK_det(); }); });
    EXPECT_NE(out.find("Reg: 0x06@0x70 read failed, not written"), std::string::npos) << out;
    Regs latch;
    for (const Reg& r : chip->writes())
        if (r.reg == 0x06) latch.push_back(r);
    EXPECT_EQ(latch, (Regs{{A, 0x06, 0x5A}, {A, 0x06, 0x7A}}));

    chip->clear_trace();
    bus.fail_nack(0x38, 1);  // the read of 05 for the sink ports
    out = vxtest::stdout_of([] { vxsim::run_stepping([] { vdTxScdcWriteHandle(0x01); }); });
    EXPECT_NE(out.find("Reg: 0x05@0x70 read failed, not written"), std::string::npos) << out;
    for (const Reg& r : chip->writes()) EXPECT_NE(r.reg, 0x05);
}

// A read the machines decide on, lost once: the pass keeps what it knew
// instead of taking 0xFF (all four ports plugged, PLL locked, no clock).
TEST_F(SplitterTest, ALostHotPlugReadWithNothingPluggedChangesNothing) {
    ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
    passes(20);
    g_hpd.clear();
    chip->lose_reads(A, 0xF5);
    const std::string out = passes(80);  // a start would raise the hot-plug 50 passes on
    EXPECT_EQ(count_of(out, "Reg: 0xf5@0x70 read failed, TX hot-plug state kept\r\n"), 1) << out;
    EXPECT_EQ(count_of(out, "FlagStartWork"), 0);
    EXPECT_EQ(count_of(out, "CHIP RESET"), 0);
    EXPECT_TRUE(g_hpd.empty());
    EXPECT_FALSE(chip->rx_hpd());
    EXPECT_EQ(g_ucTxPlugNumber, 0);
}

TEST_F(SplitterTest, ALostLockReadIsCheckedAgainNotTakenForALock) {
    chip->set_pll_lock(false);
    monitor.plug();
    chip->set_input_clock_khz(148500);
    ASSERT_NE(pass_until("LT86102UX Init OK", 40), 0u);
    const uint32_t configured = pass_until("Auto_EQ_1080P", 200);
    ASSERT_NE(configured, 0u);
    chip->lose_reads(A, 0x5C);
    std::string out;
    const uint32_t gave_up = pass_until("PLL NOT LOCKED", 100, &out);
    EXPECT_EQ(count_of(out, "PLL LOCK"), 0) << out;
    EXPECT_EQ(count_of(out, "Reg: 0x5c@0x70 read failed, lock checked again\r\n"), 1);
    EXPECT_EQ(gave_up, configured + 1 + 20 * 2);  // the lost check is not one of the twenty
}

TEST_F(SplitterTest, ALostClockReadKeepsTheConfiguredOutput) {
    bring_up();
    ASSERT_TRUE(chip->tx0_on());
    chip->lose_reads(A, 0xF2);  // the clock check's first measurement
    chip->clear_trace();
    const std::string out = passes(1);
    EXPECT_NE(out.find("Reg: 0xf2@0x70 read failed, clock state kept\r\n"), std::string::npos) << out;
    EXPECT_TRUE(chip->tx0_on());
    for (const Reg& r : chip->writes()) EXPECT_NE(r.reg, 0xA6);
    EXPECT_EQ(passes(20).find("HDMI1.4!"), std::string::npos);  // not configured again
}

// ---- the task's thread ----

struct SplitterTaskTest : SplitterTest {
    void SetUp() override {
        SplitterTest::SetUp();
        Vx_I2C_Exit();  // the task opens its own
    }
    // Lets the task run for ms of board time; returns early once it no longer
    // waits on the clock (it has ended).
    static void run_ms(int64_t ms) {
        for (int64_t t = 0; t < ms; ++t) {
            if (!vxsim::clock_wait_sleepers(1, 1000)) return;
            vxsim::clock_advance_ms(1);
        }
    }
};

TEST_F(SplitterTaskTest, StartsOnceSwitchesThePowerOffAndStopsClosingItsDevice) {
    VX_Gpio_Set(117, 1);
    std::string out = vxtest::stdout_of([this] {
        EXPECT_EQ(Vx_Lt86101_Create_Tsk(), 0);
        EXPECT_EQ(Vx_Lt86101_Create_Tsk(), 0);
        EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 1);
        monitor.plug();
        chip->set_input_clock_khz(148500);
        run_ms(1500);
    });
    stop_task();
    EXPECT_EQ(gpio.level(117), 0);
    EXPECT_EQ(gpio.level(261), 0);
    EXPECT_EQ(gpio.level(262), 0);
    EXPECT_EQ(count_of(out, "LT86102UX Init OK"), 1);
    EXPECT_NE(out.find("PLL LOCK"), std::string::npos);
    EXPECT_TRUE(chip->rx_hpd());
    ASSERT_FALSE(g_hpd.empty());
    EXPECT_EQ(g_hpd.back().level, 1);
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 0);

    // Idle: every pass waits on the board clock (3 ms in the stability check plus bus time).
    ASSERT_EQ(Vx_Lt86101_Create_Tsk(), 0);
    vxtest::stdout_of([] { run_ms(1000); });
    const uint32_t before = g_ulCurrentTime;
    vxtest::stdout_of([] { run_ms(100); });
    const uint32_t per_100ms = g_ulCurrentTime - before;
    EXPECT_GE(per_100ms, 5u);
    EXPECT_LE(per_100ms, 33u);
}

TEST_F(SplitterTaskTest, StopBeforeStartAndResetThroughTheTask) {
    Vx_Lt86101_Stop();  // nothing to join
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 0);
    std::string out = vxtest::stdout_of([] {
        ASSERT_EQ(Vx_Lt86101_Create_Tsk(), 0);
        run_ms(300);
        Vx_Lt86101_Reset();
        run_ms(300);
    });
    stop_task();
    EXPECT_EQ(count_of(out, "CHIP RESET\r"), 2);
    EXPECT_EQ(count_of(out, "LT86102UX Init OK"), 2);
}

void on_stop_signal(int) { Vx_Lt86101_Stop_Request(); }

TEST_F(SplitterTaskTest, ASignalOnlyRequestsTheStopNormalContextJoins) {
    struct sigaction sa {
    }, old{};
    sa.sa_handler = on_stop_signal;
    sigaction(SIGUSR2, &sa, &old);
    vxtest::stdout_of([] {
        ASSERT_EQ(Vx_Lt86101_Create_Tsk(), 0);
        run_ms(100);
        EXPECT_EQ(Vx_Lt86101_Stop_Requested(), 0);
        raise(SIGUSR2);
        EXPECT_EQ(Vx_Lt86101_Stop_Requested(), 1);
    });
    stop_task();  // normal context joins; the task leaves its loop after the pass under way
    sigaction(SIGUSR2, &old, nullptr);
    EXPECT_EQ(Vx_Lt86101_Stop_Requested(), 0);
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 0);
    // It can start again afterwards.
    vxtest::stdout_of([] { EXPECT_EQ(Vx_Lt86101_Create_Tsk(), 0); });
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 1);
}

VX_INT32 stop_from_callback(VX_INT32 level) {
    record_hpd(level);
    if (level == 1) Vx_Lt86101_Stop();
    return 0;
}

TEST_F(SplitterTaskTest, AStopFromTheTasksOwnCallbackDoesNotJoinItself) {
    Vx_RegsiterLt86101(stop_from_callback);
    std::string out = vxtest::stdout_of([this] {
        ASSERT_EQ(Vx_Lt86101_Create_Tsk(), 0);
        monitor.plug();
        run_ms(1000);
    });
    ASSERT_FALSE(g_hpd.empty());
    EXPECT_EQ(g_hpd.back().level, 1);
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 0);
    EXPECT_EQ(vxsim::clock_sleepers(), 0);  // the task has ended after its pass
    vxtest::stdout_of([] { EXPECT_EQ(Vx_Lt86101_Create_Tsk(), 0); });
}

// Stops the task from its callback, then holds the task's pass on the
// board clock for a while.
std::atomic<int> g_stopped_from_callback{0};
VX_INT32 stop_and_hold_the_pass(VX_INT32 level) {
    record_hpd(level);
    if (level != 1 || g_stopped_from_callback) return 0;
    Vx_Lt86101_Stop();
    g_stopped_from_callback = 1;
    port_usleep(1000);
    return 0;
}

// A start right after a stop the task made from its own callback waits for
// that task to end: one task runs afterwards, not two.
TEST_F(SplitterTaskTest, AStartRightAfterAStopFromTheCallbackLeavesOneTask) {
    g_stopped_from_callback = 0;
    Vx_RegsiterLt86101(stop_and_hold_the_pass);
    vxtest::stdout_of([this] {
        ASSERT_EQ(Vx_Lt86101_Create_Tsk(), 0);
        monitor.plug();
        ASSERT_TRUE(vxsim::clock_advance_until([] { return g_stopped_from_callback != 0; }, 2000 * 1000000LL));
        ASSERT_TRUE(vxsim::clock_wait_sleepers(1));  // the old task holds its pass
        vxsim::run_stepping([] { EXPECT_EQ(Vx_Lt86101_Create_Tsk(), 0); });
        EXPECT_TRUE(vxsim::clock_wait_sleepers(1));
        EXPECT_FALSE(vxsim::clock_wait_sleepers(2, 300)) << "two tasks run";
    });
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 1);
}

TEST_F(SplitterTaskTest, AFailedThreadCreationIsReported) {
    pthread_attr_t def, huge;
    ASSERT_EQ(pthread_getattr_default_np(&def), 0);
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t(1) << 46);  // more than the machine can map
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    std::string out = vxtest::stdout_of([] { EXPECT_EQ(Vx_Lt86101_Create_Tsk(), -1); });
    pthread_setattr_default_np(&def);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&def);
    EXPECT_NE(out.find("Lt86101 task create failed"), std::string::npos) << out;
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 0);
    // Nothing is left marked as running: a later start works.
    vxtest::stdout_of([] { EXPECT_EQ(Vx_Lt86101_Create_Tsk(), 0); });
}

}  // namespace
