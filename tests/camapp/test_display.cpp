// HDMI/VGA converter and display control against the I2C bus, the converter
// chip, the monitor and the display driver's debug interface.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "edid_table.h"
#include "sim.h"
#include "support/display_board.h"
#include "support/stdout_of.h"
#include "vx_disp.h"
#include "vx_gpio.h"
#include "vx_lt8612.h"

namespace {

using vxboard::Edid;
using Reg = vxboard::I2cRegisterChip::Reg;
using Regs = std::vector<Reg>;
using vxtest::stdout_of;

// Runs the converter and display calls against simulated hardware and compares what reaches it:
// register writes in order, reset levels on GPIO 229, shell commands and printed text. The fixture
// hands every test an initialised converter with emptied logs, so a trace holds only what the test
// itself caused. Firmware that sleeps runs on the stepped virtual clock, which makes delays
// measurable without waiting for them. The EDID tests first give bytes to the monitor model, then
// check the parsed size and sink type or the converter's shadow memory.
constexpr uint8_t M = 0x78, S = 0x7C;

// The board models are a base of the fixture, so they exist before SetUp and are destroyed only
// after TearDown has closed the firmware's devices.
struct DisplayTest : ::testing::Test, vxtest::DisplayBoard {
    void SetUp() override {
        ASSERT_EQ(VX_Gpio_Init(), 0);
        run([] { vx_disp_init(); });
        // The firmware's buffer outlives a test. Without this reload, a 128-byte EDID would sit in
        // front of whatever extension an earlier test left, and the check for the default's upper
        // half would depend on test order.
        HDMI_SetEdid_Data(g_au8DefaultEdid, LT8612_EDID_SIZE);  // the shadow buffer as at program load
        // The logs are emptied last because vx_disp_init itself pulses the reset line and runs a
        // mount command, which would otherwise head every expected list.
        conv->clear_trace();
        gpio.clear_log();
        vxsim::shell_clear_log();
    }
    void TearDown() override {
        // Some tests have already closed the bus themselves, so this call also has to work when
        // there is nothing left to close.
        LT8612_exit();
        VX_Gpio_Exit();
    }

    // Runs firmware on the virtual clock; what it printed.
    static std::string run(const std::function<void()>& f) {
        // The elapsed time is dropped here; tests that check a delay nest stdout_of and
        // run_stepping themselves to keep it.
        return stdout_of([&] { vxsim::run_stepping(f); });
    }
    // Converter reset pulses seen on GPIO 229.
    std::vector<int> reset_levels() const {
        // Covers the time since the last gpio.clear_log(). One complete pulse reads {0, 1}: low,
        // then released.
        std::vector<int> v;
        for (const auto& r : gpio.log())
            if (r.req == vxboard::GpioModel::kSet && r.gpio == 229) v.push_back(r.value);
        return v;
    }
    void show(const std::vector<uint8_t>& edid) {
        // The bytes go in before the plug event, so the new EDID is in place once the monitor
        // counts as connected.
        monitor.set_edid_bytes(edid);
        monitor.plug();
    }
};

// Fixes both blocks' checksums of an EDID a test has altered.
std::vector<uint8_t> with_checksums(std::vector<uint8_t> e) {
    // Only whole 128-byte blocks are handled; a shorter tail, or an EDID under 128 bytes, is left
    // as it is.
    for (size_t b = 0; b + 128 <= e.size(); b += 128) {
        uint8_t sum = 0;
        for (size_t i = 0; i < 127; ++i) sum = uint8_t(sum + e[b + i]);
        // Makes the block's 128 bytes add up to 0 modulo 256. If the first 127 sum to 0x2E, the
        // last becomes 0xD2.
        e[b + 127] = uint8_t(-sum);
    }
    return e;
}

// The full initialisation's writes around the 256 EDID shadow bytes.
Regs init_trace(const std::vector<uint8_t>& shadow, const Regs& audio_tail) {
    Regs r = {{M, 0x5C, 0x1D}, {M, 0x92, 0x30}, {M, 0x4D, 0x80}, {M, 0x4C, 0x00}};
    // Every EDID byte goes to the same register 0x60, so only the order of the writes tells where
    // a byte belongs.
    for (uint8_t b : shadow) r.push_back({M, 0x60, b});
    const Regs rest = {
        {M, 0x4D, 0x00}, {M, 0x09, 0x2B}, {M, 0x0A, 0xDF}, {M, 0x0B, 0xF9}, {M, 0x0D, 0x5B}, {M, 0xAC, 0x00},
        {M, 0xAD, 0x00}, {M, 0xB4, 0x80}, {M, 0x52, 0x1A}, {M, 0xB8, 0xB0}, {M, 0xBB, 0x74}, {M, 0x4F, 0x00},
        {M, 0x4D, 0x10}, {M, 0xA8, 0x08}, {M, 0x8D, 0xF0}, {M, 0x91, 0xF0}, {M, 0x43, 0x00}, {S, 0x55, 0xEA},
        {S, 0x56, 0x54}, {S, 0x24, 0x33}, {S, 0x19, 0x7E}, {S, 0x49, 0x00}, {M, 0x92, 0x31}, {S, 0x54, 0x40},
        {S, 0x01, 0x02}, {S, 0x04, 0x00}, {S, 0x01, 0xF4}, {S, 0x04, 0x01}, {S, 0x01, 0xD8}, {S, 0x04, 0x02},
        {S, 0x01, 0x48}, {S, 0x04, 0x03}, {S, 0x01, 0x30}, {S, 0x04, 0x04}, {S, 0x01, 0x90}, {S, 0x04, 0x05},
        {S, 0x01, 0xE0}, {S, 0x04, 0x06}, {S, 0x01, 0x60}, {S, 0x04, 0x07}, {S, 0x01, 0xC0}, {S, 0x04, 0x08},
        {S, 0x01, 0x20}, {S, 0x04, 0x09}, {S, 0x01, 0x40}, {S, 0x04, 0x0A}, {S, 0x01, 0x80}, {S, 0x04, 0x0B},
        {S, 0x68, 0x01}, {S, 0x69, 0x02}, {S, 0x6A, 0x02}, {S, 0x6B, 0x02}, {M, 0x4F, 0x40}, {M, 0xB8, 0x30},
        {M, 0xB9, 0x20}, {M, 0xBB, 0x74}, {M, 0xBD, 0x20}, {M, 0xBE, 0x32}, {M, 0x4B, 0x9C}, {M, 0x52, 0x1A},
        {M, 0xB4, 0x80}, {M, 0x84, 0xB3}, {M, 0xC4, 0xFF}, {M, 0x95, 0xA7}, {M, 0x96, 0xD8}, {M, 0x97, 0x38},
        {M, 0x99, 0xDA}, {M, 0x9B, 0xC2}, {M, 0x9C, 0x5A}, {M, 0x9D, 0x5A}, {M, 0x9E, 0x40}, {M, 0x8D, 0xFF},
        {M, 0x8E, 0xFF}, {M, 0x8F, 0xFF}, {M, 0x90, 0x20}, {M, 0x91, 0xFF}, {M, 0xB5, 0x07}, {M, 0x93, 0x58},
        {M, 0xC5, 0x40}, {M, 0x0E, 0x1C},
    };
    r.insert(r.end(), rest.begin(), rest.end());
    // The audio writes come last and are the one part that depends on register 0x72, so callers
    // pass them in and share everything before.
    r.insert(r.end(), audio_tail.begin(), audio_tail.end());
    return r;
}

TEST_F(DisplayTest, FullInitialisationWritesTheSequenceForBothAudioStates) {
    const std::vector<uint8_t> sink = vxboard::edid_bytes(Edid::UhdHdmi);
    struct Case {
        uint8_t reg72;
        uint8_t d7;
        Regs tail;
        int64_t min_ms;
    };
    // The step on D7 is hexadecimal: 0x41 + 0x32 = 0x73 and 0xF3 - 0x32 = 0xC1. For register 06,
    // 0x5A without bit 6 is 0x1A, and the second write restores 0x5A. A status of 0x80 counts as
    // clear, so a nonzero value alone does not select the first branch. The longer minimum time of
    // the second case is the 50 ms pulse on top of 100 ms.
    const Case cases[] = {
        // Audio status set: D7 gets 32 added, then CE.
        {0x01, 0x41, {{M, 0xD7, 0x73}, {M, 0xD7, 0xCE}}, 100},
        // Clear: D7 loses 32, bit 6 of 06 is pulsed from one read 50 ms apart, then CE.
        {0x80, 0xF3, {{M, 0xD7, 0xC1}, {M, 0x06, 0x1A}, {M, 0x06, 0x5A}, {M, 0xD7, 0xCE}}, 150},
    };
    ASSERT_EQ(HDMI_SetEdid_Data(sink.data(), int(sink.size())), 0);
    for (const auto& c : cases) {
        // Seeded on each pass because the sequence changes these registers: D7 ends at 0xCE, and
        // the next sum or difference would start from that.
        conv->set_reg(M, 0x72, c.reg72);
        conv->set_reg(M, 0xD7, c.d7);
        conv->set_reg(M, 0x06, 0x5A);
        conv->clear_trace();
        gpio.clear_log();
        int64_t ns = 0;
        std::string out = stdout_of([&] { ns = vxsim::run_stepping([] { HDMI_VGA_Mode(); }); });
        EXPECT_EQ(conv->writes(), init_trace(sink, c.tail)) << int(c.reg72);
        EXPECT_EQ(reset_levels(), (std::vector<int>{0, 1}));
        // Only a lower bound: the delays may be longer, but a shortened or dropped one fails.
        EXPECT_GE(ns, c.min_ms * 1000000);
        EXPECT_EQ(out, "Reg: 0x5C => 0x1D   0x1d\nReg: 0x92 => 0x30   0x30\nReg: 0x24 => 0x33   0x33\n");
    }
    auto shadow = conv->edid_shadow();
    EXPECT_TRUE(std::equal(shadow.begin(), shadow.end(), sink.begin()));
    // After the initialisation HDMI, VGA and audio are on.
    EXPECT_EQ(conv->reg(M, 0x8D), 0xFF);
    EXPECT_EQ(conv->reg(M, 0x91), 0xFF);
}

TEST_F(DisplayTest, ALostReadOfTheAudioStatusIsReadAgainNotTakenAsSet) {
    const std::vector<uint8_t> sink = vxboard::edid_bytes(Edid::UhdHdmi);
    struct Case {
        int lost;
        Regs tail;
        const char* line;
    };
    // A failed read yields 0xffffffff, as the test without the bus shows. With all bits set it
    // would look like a set status, so the firmware has to tell failure from data: one loss is
    // repeated and the real 0x80 decides, while three losses take neither branch.
    const Case cases[] = {
        // Status clear (0x80): the branch of the second read.
        {1, {{M, 0xD7, 0xC1}, {M, 0x06, 0x1A}, {M, 0x06, 0x5A}, {M, 0xD7, 0xCE}}, "read failed, read again\r\n"},
        // Lost on every try: neither branch, D7 = CE only.
        {3, {{M, 0xD7, 0xCE}}, "Reg: 0x72@0x78 read failed 3 times, audio branch not taken\r\n"},
    };
    ASSERT_EQ(HDMI_SetEdid_Data(sink.data(), int(sink.size())), 0);
    for (const auto& c : cases) {
        conv->set_reg(M, 0x72, 0x80);
        conv->set_reg(M, 0xD7, 0xF3);
        conv->set_reg(M, 0x06, 0x5A);
        conv->lose_reads(M, 0x72, c.lost);
        conv->clear_trace();
        const std::string out = run([] { HDMI_VGA_Mode(); });
        EXPECT_EQ(conv->writes(), init_trace(sink, c.tail)) << c.lost;
        // Searched for rather than compared whole, since the initialisation prints its register
        // lines as well.
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

TEST_F(DisplayTest, PllBandFollowsTheInputClockAtItsBoundaries) {
    struct Case {
        uint32_t khz;
        uint8_t band;
    };
    // Each limit is tried on both sides and belongs to the higher band: 200000 gives 0x30, 199999
    // gives 0x0C. 0x7FFFF has all 19 bits set and still lands in the top band, and a clock of 0
    // falls in the lowest.
    const Case cases[] = {{250000, 0xFF}, {249999, 0x30}, {200000, 0x30},  {199999, 0x0C},
                          {150000, 0x0C}, {149999, 0x00}, {0x7FFFF, 0xFF}, {0, 0x00}};
    for (const auto& c : cases) {
        conv->set_input_clock_khz(c.khz);
        conv->clear_trace();
        run([] { Close_HDMI_Out(); });  // leaves the main page selected, as every caller does
        // Drops the switch-off's own writes, 0xB7 = 0x24 among them, so that the 0xB7 = 0x34
        // compared below can only come from PLL_step.
        conv->clear_trace();
        run([] { PLL_step(); });
        EXPECT_EQ(conv->writes(), (Regs{{M, 0xB7, 0x34}, {M, 0xBA, c.band}})) << c.khz;
    }
}

TEST_F(DisplayTest, OutputSwitchesKeepTheOtherNibble) {
    struct Case {
        const char* name;
        std::function<void()> fn;
        uint8_t before;
        Regs writes;
    };
    // VGA owns the upper nibble of 8D and 91, audio the lower nibble of 8D. The starting values
    // put a recognisable 5 in the nibble that must survive: VGA on turns 0x05 into 0xF5, audio on
    // turns 0x50 into 0x5F. The last two cases write fixed values, so their starting value has no
    // effect.
    const Case cases[] = {
        {"vga on",
         [] { Open_VGA_Out(); },
         0x05,
         {{M, 0x8D, 0xF5}, {M, 0x91, 0xF5}, {M, 0x43, 0x00}, {S, 0x55, 0xEA}, {S, 0x56, 0x54}}},
        {"vga off",
         [] { Close_VGA_Out(); },
         0xF5,
         {{M, 0x8D, 0x05}, {M, 0x91, 0x05}, {S, 0x55, 0xAA}, {S, 0x56, 0xD4}}},
        {"audio off", [] { Close_Audio(); }, 0xFF, {{M, 0x8D, 0xF0}}},
        {"audio on", [] { Open_Audio(); }, 0x50, {{M, 0x8D, 0x5F}}},
        {"hdmi off", [] { Close_HDMI_Out(); }, 0x00, {{M, 0xB7, 0x24}, {M, 0x97, 0x18}, {M, 0x96, 0x50}}},
        {"4k",
         [] { k4_setting(); },
         0x00,
         {{M, 0x09, 0x23}, {M, 0x0A, 0x9F}, {M, 0x0B, 0x28}, {M, 0x0C, 0x01}, {M, 0x0D, 0x1B}}},
    };
    for (const auto& c : cases) {
        conv->set_reg(M, 0x8D, c.before);
        conv->set_reg(M, 0x91, c.before);
        conv->clear_trace();
        run(c.fn);
        EXPECT_EQ(conv->writes(), c.writes) << c.name;
    }
}

TEST_F(DisplayTest, AFailedReadSkipsItsWriteAndIsReported) {
    conv->set_reg(M, 0x8D, 0x05);
    conv->set_reg(M, 0x91, 0x05);
    // The bus takes the 7-bit address, 0x78 >> 1 = 0x3C, while the firmware's messages show the
    // 8-bit form. Only one transfer fails, so the rest of the sequence goes through and just the
    // write to 8D is absent.
    bus.fail_nack(0x3C, 1);  // the read of 8D is not acknowledged
    std::string out = run([] { Open_VGA_Out(); });
    EXPECT_EQ(conv->writes(), (Regs{{M, 0x91, 0xF5}, {M, 0x43, 0x00}, {S, 0x55, 0xEA}, {S, 0x56, 0x54}}));
    EXPECT_EQ(out, "CMD_I2C_READ error!\rReg: 0x8d@0x78 read failed, not written\r\n");

    run([] { Close_HDMI_Out(); });  // the main page selected again
    conv->clear_trace();
    bus.fail_nack(0x3C, 1);  // the clock's first byte
    out = run([] { PLL_step(); });
    // Not even 0xB7 is written, so the clock has to be read completely before the first write; a
    // partial clock could select a wrong band.
    EXPECT_TRUE(conv->writes().empty());
    EXPECT_NE(out.find("PLL band not written"), std::string::npos) << out;
}

TEST_F(DisplayTest, WithoutTheBusEveryAccessFailsAndSaysSo) {
    // SetUp left the bus open, so it must be closed first for the next open to be attempted and
    // refused.
    LT8612_exit();
    bus.clear_log();
    bus.fail_open(ENOENT);
    std::string out = run([] { LT8612_init(); });
    // Initialisation carries on after the failed open: both identification reads are still tried,
    // and each reports the closed bus and prints 0xffffffff.
    EXPECT_EQ(out,
              "Open /dev/i2c-3 error!\r\n"
              "Error: open /dev/i2c-3 first\r\nI2C read 0x00 -> 0xffffffff, must 0x78\n"
              "Error: open /dev/i2c-3 first\r\nI2C read 0x00 -> 0xffffffff, must 0x12\n");
    out = run([] { Close_HDMI_Out(); });
    // One message for each of the three register writes of the switch-off; the first failure does
    // not end the sequence.
    EXPECT_EQ(vxtest::count_of(out, "Error: open /dev/i2c-3 first\r\n"), 3);
    // The accesses are turned away inside the firmware and never reach the bus model.
    EXPECT_TRUE(bus.log().empty());
}

TEST_F(DisplayTest, InitResetsOpensAndReadsTheIdentification) {
    LT8612_exit();
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 0);
    vxsim::shell_clear_log();
    int64_t ns = 0;
    std::string out = stdout_of([&] { ns = vxsim::run_stepping([] { EXPECT_EQ(vx_disp_init(), 0); }); });
    EXPECT_EQ(out, "I2C read 0x00 -> 0x78, must 0x78\nI2C read 0x00 -> 0x12, must 0x12\n");
    EXPECT_EQ(vxsim::shell_log(), (std::vector<std::string>{"mount -t debugfs none /sys/kernel/debug >> /dev/null"}));
    // The GPIO log was last emptied in SetUp, so this also shows that LT8612_exit left the reset
    // line alone.
    EXPECT_EQ(reset_levels(), (std::vector<int>{0, 1}));
    EXPECT_GE(ns, 200 * 1000000);  // reset held 100 ms, then 100 ms before the first access
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 1);
    EXPECT_TRUE(dbg.mounted());

    vx_disp_exit();
    EXPECT_EQ(vxsim::dev_open_count("/dev/i2c-3"), 0);
    EXPECT_FALSE(dbg.mounted());
}

TEST_F(DisplayTest, DisplaySwitchRunsTheDebugCommands) {
    EXPECT_EQ(vx_disp_on(10), 0);
    EXPECT_EQ(dbg.mode(), 10);
    EXPECT_EQ(vx_disp_off(), 0);
    EXPECT_FALSE(dbg.on());
    EXPECT_EQ(vx_disp_on(66), 0);
    // Switching on sends "4 <mode>" with the number passed through unchanged, and off sends "0 0".
    // The strings are compared whole because the driver acts on "start", which has to follow name,
    // command and param.
    EXPECT_EQ(
        vxsim::shell_log(),
        (std::vector<std::string>{
            "cd /sys/kernel/debug/dispdbg && echo disp0 > name;echo switch > command;echo 4 10 > param;echo 1 > start",
            "cd /sys/kernel/debug/dispdbg && echo disp0 > name;echo switch > command;echo 0 0 > param;echo 1 > start",
            "cd /sys/kernel/debug/dispdbg && echo disp0 > name;echo switch > command;echo 4 66 > param;echo 1 > start",
        }));
    using Sw = vxboard::DisplayDebugModel::Switch;
    EXPECT_EQ(dbg.switches(), (std::vector<Sw>{{4, 10}, {0, 0}, {4, 66}}));

    vx_disp_exit();  // debugfs gone: the shell's failure comes back
    EXPECT_NE(vx_disp_on(10), 0);
    // Still the three earlier switches: the failed command never got to the driver.
    EXPECT_EQ(dbg.switches().size(), 3u);
}

TEST_F(DisplayTest, HotPlugStateReadsOnlyHdmiEqualsOne) {
    struct Case {
        const char* content;
        int state;
    };
    // The text is matched as a case-sensitive prefix, not parsed as a number, so "HDMI=10" counts
    // as connected, and a missing newline or an empty file does no harm.
    const Case cases[] = {{"HDMI=1\n", 1}, {"HDMI=1", 1}, {"HDMI=10", 1}, {"HDMI=0\n", 0},
                          {"HDMI=", 0},    {"", 0},       {"hdmi=1", 0}};
    for (const auto& c : cases) {
        // Written straight to the state file, bypassing the monitor model, to try malformed
        // contents too.
        vxsim::write_file(vxboard::MonitorModel::kStatePath, c.content);
        EXPECT_EQ(vx_disp_get_hdmi_state(), c.state) << c.content;
    }
    monitor.plug();
    EXPECT_EQ(vx_disp_get_hdmi_state(), 1);
    monitor.unplug();
    EXPECT_EQ(vx_disp_get_hdmi_state(), 0);
    std::remove(vxsim::host_path(vxboard::MonitorModel::kStatePath).c_str());
    // A missing state file reads as unplugged, not as an error code.
    EXPECT_EQ(vx_disp_get_hdmi_state(), 0);
}

TEST_F(DisplayTest, EdidTableGivesSizeAndSinkType) {
    struct Case {
        Edid kind;
        size_t bytes;
        int rc;
        int w, h;
        int dvi;
    };
    const Case cases[] = {
        {Edid::FhdHdmi, 256, 0, 1920, 1080, 0},
        {Edid::UhdHdmi, 256, 0, 3840, 2160, 0},
        {Edid::DviPanel, 128, 0, 1280, 1024, 1},
        {Edid::VgaPanel, 128, 0, 1024, 768, 1},
        // Refused like a missing file: no size, the sink type as it was.
        {Edid::BadChecksum, 256, -1, 0, 0, -1},
        {Edid::Short, 100, -1, 0, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        monitor.set_edid(c.kind);
        EXPECT_EQ(monitor.edid().size(), c.bytes);
        // The sink type persists between calls and is updated by vx_disp_get_resolution. Trying
        // both prior values separates "left alone" from "set": with a single seed of 0, a refused
        // EDID that wrongly stored 0 would pass.
        for (int before : {0, 1}) {
            // Seed the sink type with a known EDID first.
            show(before ? vxboard::edid_bytes(Edid::DviPanel) : vxboard::edid_bytes(Edid::FhdHdmi));
            int seed[2];
            ASSERT_EQ(vx_disp_get_resolution(seed), 0);
            show(vxboard::edid_bytes(c.kind));
            // -5 is no possible answer, so zeros after a refusal prove the function cleared both
            // entries itself.
            int res[2] = {-5, -5};
            std::string out = stdout_of([&] { EXPECT_EQ(vx_disp_get_resolution(res), c.rc); });
            EXPECT_EQ(res[0], c.w);
            EXPECT_EQ(res[1], c.h);
            EXPECT_EQ(vx_disp_get_dvi_flag(), c.dvi < 0 ? before : c.dvi);
            // Checks both directions: the message must appear for a refused EDID and must be
            // absent for an accepted one.
            EXPECT_EQ(out.find("usable") != std::string::npos, c.rc < 0) << out;
        }
    }
    monitor.unplug();  // no EDID file
    int res[2] = {-5, -5};
    EXPECT_EQ(vx_disp_get_resolution(res), -1);
    EXPECT_EQ(res[0], 0);
    EXPECT_EQ(res[1], 0);
}

// The 1920x1080 TV's EDID with a change, checksums made good again unless asked.
std::vector<uint8_t> fhd_with(const std::function<void(std::vector<uint8_t>&)>& change, bool fix = true) {
    auto e = vxboard::edid_bytes(Edid::FhdHdmi);
    change(e);
    // Repair is skipped for the damaged extension, since new checksums would make the damage valid
    // again.
    return fix ? with_checksums(e) : e;
}

TEST_F(DisplayTest, EdidParseCases) {
    struct Case {
        const char* name;
        std::vector<uint8_t> edid;
        int w, h;
        int dvi;  // -1: left as it was
    };
    // A clear preferred-timing bit ends the parse before the sink type is decided, so the old one
    // stays. A zero pixel clock costs only the size; the extension is still read and reports HDMI.
    // Losing the HDMI vendor block, by changing it or by dropping the extension, makes the sink
    // DVI but keeps the size from block 0.
    const Case cases[] = {
        {"built-in default (vendor block at i = 17)", std::vector<uint8_t>(g_au8DefaultEdid, g_au8DefaultEdid + 256),
         1920, 1080, 0},
        {"preferred timing bit clear", fhd_with([](auto& e) { e[0x18] &= ~0x02; }), 0, 0, -1},
        {"zero pixel clock", fhd_with([](auto& e) { e[54] = e[55] = 0; }), 0, 0, 0},
        {"other vendor block", fhd_with([](auto& e) {
             // 03 0C begins the HDMI vendor identifier, stored low byte first. Altering its first
             // byte leaves the block well formed but no longer HDMI's.
             for (size_t i = 132; i < 160; ++i)
                 if (e[i] == 0x03 && e[i + 1] == 0x0C) e[i] = 0x04;
         }),
         1920, 1080, 1},
        {"no data blocks, zero byte after them", fhd_with([](auto& e) {
             // Byte 130 is the offset within the extension at which timing descriptors start. 4
             // puts them right behind the four-byte header, leaving no room for data blocks.
             e[130] = 4;
             std::fill(e.begin() + 132, e.end() - 1, 0);
         }),
         1920, 1080, 1},
        // A damaged extension is dropped: block 0 alone.
        {"damaged extension", fhd_with([](auto& e) { e[200] ^= 0xFF; }, false), 1920, 1080, 1},
    };
    for (const auto& c : cases) {
        for (Edid seed : {Edid::FhdHdmi, Edid::DviPanel}) {
            SCOPED_TRACE(c.name);
            show(vxboard::edid_bytes(seed));
            int res[2];
            ASSERT_EQ(vx_disp_get_resolution(res), 0);
            show(c.edid);
            // Success even where the size is 0 x 0: an EDID with valid checksums but no usable
            // timing is not refused, so callers have to look at the size as well.
            EXPECT_EQ(vx_disp_get_resolution(res), 0);
            EXPECT_EQ(res[0], c.w);
            EXPECT_EQ(res[1], c.h);
            // For -1 the expected flag is the one the seed left: 1 after DviPanel, 0 after
            // FhdHdmi.
            EXPECT_EQ(vx_disp_get_dvi_flag(), c.dvi >= 0 ? c.dvi : seed == Edid::DviPanel ? 1 : 0);
        }
    }
}

TEST_F(DisplayTest, EdidLoadsIntoTheShadowAndAShortOneKeepsTheUpperHalf) {
    show(vxboard::edid_bytes(Edid::DviPanel));  // 128 bytes
    std::string out = run([] { EXPECT_EQ(vx_disp_set_edid(), 0); });
    auto shadow = conv->edid_shadow();
    const auto dvi = vxboard::edid_bytes(Edid::DviPanel);
    EXPECT_TRUE(std::equal(dvi.begin(), dvi.end(), shadow.begin()));
    // The default's extension block stays behind it.
    const uint8_t kDefaultExt[] = {0x02, 0x03, 0x1C, 0xF1, 0x48, 0x90, 0x04, 0x1F};
    EXPECT_TRUE(std::equal(std::begin(kDefaultExt), std::end(kDefaultExt), shadow.begin() + 128));
    EXPECT_EQ(shadow[255], 0x46);
    EXPECT_EQ(reset_levels(), (std::vector<int>{0, 1}));
    // 0x00 is the band below 150000 kHz, and being the last write shows the band is chosen only
    // once the initialisation is over.
    EXPECT_EQ(conv->writes().back(), (Reg{M, 0xBA, 0x00}));  // PLL band after the initialisation

    // A later 128-byte sink keeps the previous sink's extension.
    const auto uhd = vxboard::edid_bytes(Edid::UhdHdmi);
    show(uhd);
    run([] { vx_disp_set_edid(); });
    // The upper half now holds the UHD sink's extension, so the check below tells "keep what was
    // there" from "go back to the default".
    show(dvi);
    run([] { vx_disp_set_edid(); });
    shadow = conv->edid_shadow();
    EXPECT_TRUE(std::equal(uhd.begin() + 128, uhd.end(), shadow.begin() + 128));

    // More than 256 bytes: the first 256.
    auto big = vxboard::edid_bytes(Edid::FhdHdmi);
    // The filler block passes a checksum test as it stands: 128 x 0xEE = 30464 = 119 x 256, which
    // is 0 modulo 256. Only its position past byte 256 keeps it out.
    big.resize(384, 0xEE);
    show(big);
    conv->clear_trace();
    run([] { vx_disp_set_edid(); });
    shadow = conv->edid_shadow();
    EXPECT_TRUE(std::equal(shadow.begin(), shadow.end(), big.begin()));
    // Loads are always whole: a 128-byte EDID also sends all 256 bytes of the buffer.
    EXPECT_EQ(conv->shadow_writes() % 256, 0);
}

TEST_F(DisplayTest, UnusableEdidLeavesTheConverterAlone) {
    const std::vector<uint8_t> none;
    for (const auto& edid : {vxboard::edid_bytes(Edid::BadChecksum), vxboard::edid_bytes(Edid::Short), none}) {
        if (edid.empty()) {
            monitor.unplug();
        } else {
            show(edid);
        }
        run([] { EXPECT_EQ(vx_disp_set_edid(), -1); });
        // The EDID is judged before the hardware is touched, so a bad one costs neither a reset
        // nor a register access, and the picture in use stays up.
        EXPECT_TRUE(conv->trace().empty());
        EXPECT_TRUE(reset_levels().empty());
    }
    EXPECT_EQ(HDMI_SetEdid_Data(g_au8DefaultEdid, 0), -1);
    EXPECT_EQ(HDMI_SetEdid_Data(nullptr, 128), -1);
}

TEST_F(DisplayTest, CallsFromSeveralThreadsDoNotInterleave) {
    // A full initialisation on one thread, VGA off on another once the first
    // is under way: the four VGA-off writes come as one block after it.
    show(vxboard::edid_bytes(Edid::FhdHdmi));
    std::atomic<int> left{2};
    vxsim::run_stepping([&] {
        std::thread a([&] {
            vx_disp_set_edid();
            --left;
        });
        std::thread b([&] {
            // Waits until the first thread is asleep inside its initialisation. Without it this
            // thread could go first, and its writes would come before the sequence instead of
            // after it.
            vxsim::clock_wait_sleepers(1);
            vx_disp_set_vga_close();
            --left;
        });
        // Both threads are joined inside the stepped function, so the virtual clock keeps moving
        // until their last sleep is over.
        a.join();
        b.join();
    });
    const Regs w = conv->writes();
    // 0x0F is 0xFF, the value the finished initialisation leaves, without its upper nibble. A read
    // taken earlier in the sequence could give another value.
    const Regs off = {{M, 0x8D, 0x0F}, {M, 0x91, 0x0F}, {S, 0x55, 0xAA}, {S, 0x56, 0xD4}};
    auto it = std::search(w.begin(), w.end(), off.begin(), off.end());
    // Must stop the test when the block is not found, because the next check advances the
    // iterator.
    ASSERT_NE(it, w.end());
    EXPECT_EQ(it + off.size(), w.end());  // the other thread waited for the whole sequence
    EXPECT_EQ(left, 0);
}

}  // namespace
