// The display's board models: the I2C bus with register chips, the monitor's
// EDIDs and hot-plug files, the splitter's status registers and the display
// driver's debug commands.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "display_debug_model.h"
#include "edid_table.h"
#include "hdmi_splitter_model.h"
#include "i2c_bus_model.h"
#include "monitor_model.h"
#include "port_clock.h"
#include "port_dev.h"
#include "port_shell.h"
#include "sim.h"

namespace {

using vxboard::Edid;
using vxboard::I2cRegisterChip;

// Drives the display-side models at three levels: the bus through device calls, the splitter by
// direct register reads and writes, and the debug driver by shell commands. Each bus test starts
// with one register chip attached and the bus device open, and messages sent through the fixture
// end up in that chip's registers. The monitor test follows a plug and unplug through the files
// and the splitter's status register. Where a sandbox is used it is declared before the models, so
// it exists before them and outlives them.
struct BusTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxboard::I2cBusModel bus;
    // The chip is named by 8-bit addresses, while bus messages carry the 7-bit form: 0x78 is 0x3C
    // shifted left by one, and 0x7C is 0x3E.
    std::shared_ptr<I2cRegisterChip> chip = std::make_shared<I2cRegisterChip>(std::vector<uint8_t>{0x78, 0x7C});
    int fd = -1;
    void SetUp() override {
        bus.attach(chip);
        fd = port_open("/dev/i2c-3", O_RDWR);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { port_close(fd); }

    // Returns the ioctl's own result, which is the number of messages carried out, or -1 with
    // errno set.
    int rdwr(std::vector<i2c_msg> msgs) {
        i2c_rdwr_ioctl_data d{msgs.data(), uint32_t(msgs.size())};
        return port_ioctl(fd, I2C_RDWR, &d);
    }
};

TEST_F(BusTest, CombinedAndPlainTransfersReachTheRightPage) {
    uint8_t wr[3] = {0x10, 0xAB, 0xCD};  // two registers from 10 on
    // The first byte picks the register and the rest fill successive ones, so 0xAB lands in 0x10
    // and 0xCD in 0x11.
    ASSERT_EQ(rdwr({{0x3E, 0, 3, wr}}), 1);
    EXPECT_EQ(chip->reg(0x7C, 0x10), 0xAB);
    EXPECT_EQ(chip->reg(0x7C, 0x11), 0xCD);
    EXPECT_EQ(chip->reg(0x78, 0x10), 0x00);

    uint8_t reg = 0x11, val = 0;
    ASSERT_EQ(rdwr({{0x3E, 0, 1, &reg}, {0x3E, I2C_M_RD, 1, &val}}), 2);
    EXPECT_EQ(val, 0xCD);

    // Plain read and write at the selected slave.
    ASSERT_EQ(port_ioctl(fd, I2C_SLAVE, 0x3CUL), 0);
    uint8_t plain[2] = {0x20, 0x5A};
    EXPECT_EQ(port_write(fd, plain, 2), 2);
    EXPECT_EQ(chip->reg(0x78, 0x20), 0x5A);
    // A single byte sets the register number and stores nothing. plain[0] is still 0x20, so the
    // read that follows returns the 0x5A written there.
    EXPECT_EQ(port_write(fd, plain, 1), 1);
    EXPECT_EQ(port_read(fd, &val, 1), 1);
    EXPECT_EQ(val, 0x5A);

    using Access = I2cRegisterChip::Access;
    // Each entry holds address, register, value and whether it was a write. Messages that merely
    // select a register leave no entry.
    EXPECT_EQ(chip->trace(), (std::vector<Access>{{0x7C, 0x10, 0xAB, true},
                                                  {0x7C, 0x11, 0xCD, true},
                                                  {0x7C, 0x11, 0xCD, false},
                                                  {0x78, 0x20, 0x5A, true},
                                                  {0x78, 0x20, 0x5A, false}}));
}

TEST_F(BusTest, FaultsAsTheDriverSeesThem) {
    uint8_t reg = 0x00, val = 0;
    // Nobody at the address: not acknowledged.
    errno = 0;
    EXPECT_EQ(rdwr({{0x50, 0, 1, &reg}, {0x50, I2C_M_RD, 1, &val}}), -1);
    EXPECT_EQ(errno, ENXIO);

    // The bus fault takes the 7-bit address, unlike the chip's set_reg and fail_reads below. Two
    // messages are refused and the third gets through.
    bus.fail_nack(0x3C, 2);
    EXPECT_EQ(rdwr({{0x3C, 0, 1, &reg}}), -1);
    EXPECT_EQ(rdwr({{0x3C, 0, 1, &reg}}), -1);
    EXPECT_EQ(rdwr({{0x3C, 0, 1, &reg}}), 1);

    chip->set_reg(0x78, 0x05, 0x11);
    chip->fail_reads(0x78, 0x05, 0xEE);  // one wrong answer, then the register again
    reg = 0x05;
    for (uint8_t expect : {0xEE, 0x11}) {
        ASSERT_EQ(rdwr({{0x3C, 0, 1, &reg}, {0x3C, I2C_M_RD, 1, &val}}), 2);
        EXPECT_EQ(val, expect);
    }

    bus.fail_slave_select(EBUSY);
    EXPECT_EQ(port_ioctl(fd, I2C_SLAVE, 0x3CUL), -1);
    EXPECT_EQ(errno, EBUSY);
    // Clearing the fault first makes the next refusal come from the address itself: 0x80 is one
    // above the highest 7-bit value, 0x7F.
    bus.fail_slave_select(0);
    EXPECT_EQ(port_ioctl(fd, I2C_SLAVE, 0x80UL), -1);  // not a 7-bit address

    bus.fail_open(ENOENT);
    EXPECT_EQ(port_open("/dev/i2c-3", O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(BusTest, TransfersTakeTheirBusTimeOnTheBoardClock) {
    // 100 kHz: start, stop and 9 clocks a byte, address included.
    EXPECT_EQ(bus.message_ns(2), 290000);  // register write
    EXPECT_EQ(bus.message_ns(1), 200000);  // register number, or one byte read
    int64_t ns = 0;
    {
        vxsim::VirtualClock clock;
        ns = vxsim::run_stepping(
            [this] {
                uint8_t w[2] = {0x01, 0x02};
                for (int i = 0; i < 10; ++i) rdwr({{0x3C, 0, 2, w}});  // 2.9 ms of traffic
            },
            100000);
    }
    // Ten messages of 290000 ns. The bus counts all of it, while the time waited may lack a last
    // part too small for a slice: seven messages reach 2.03 ms, and the other three add 0.87 ms.
    EXPECT_EQ(bus.bus_ns(), 2900000);
    EXPECT_GE(ns, 2000000);  // paid in slices of 2 ms or more: all but the last
    EXPECT_LE(ns, 3000000);
}

TEST(EdidTable, SizesChecksumsAndHeaders) {
    struct Case {
        Edid kind;
        size_t size;
        bool sums_ok;
    };
    const Case cases[] = {{Edid::FhdHdmi, 256, true},  {Edid::UhdHdmi, 256, true},      {Edid::DviPanel, 128, true},
                          {Edid::VgaPanel, 128, true}, {Edid::BadChecksum, 256, false}, {Edid::Short, 100, false}};
    const uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (const auto& c : cases) {
        const auto e = vxboard::edid_bytes(c.kind);
        ASSERT_EQ(e.size(), c.size) << int(c.kind);
        EXPECT_EQ(std::memcmp(e.data(), kHeader, 8), 0);
        // A length that is not a whole number of 128-byte blocks fails here, which also keeps the
        // loop from reading past the end of the 100-byte case.
        bool ok = e.size() % 128 == 0;
        for (size_t b = 0; ok && b < e.size(); b += 128) {
            uint8_t sum = 0;
            // The bytes of each block, its checksum included, must add up to 0 modulo 256.
            for (size_t i = 0; i < 128; ++i) sum = uint8_t(sum + e[b + i]);
            ok = sum == 0;
        }
        EXPECT_EQ(ok, c.sums_ok) << int(c.kind);
        // The 100-byte case has no byte 126, so the length is tested before the index. A 256-byte
        // EDID announces one extension block, a 128-byte one none.
        EXPECT_EQ(e.size() > 127 ? e[126] : 0, c.size == 256 ? 1 : 0);  // extension count
    }
    // Bit 7 of byte 20 is set for a digital input and clear for an analogue one.
    EXPECT_EQ(vxboard::edid_bytes(Edid::VgaPanel)[20] & 0x80, 0);  // analogue input
    EXPECT_EQ(vxboard::edid_bytes(Edid::DviPanel)[20] & 0x80, 0x80);
}

TEST(MonitorModel, PlugShowsTheEdidAndTheStateAndTheSplitterPort) {
    vxsim::Sandbox sb;
    auto splitter = std::make_shared<vxboard::HdmiSplitterModel>();
    vxboard::MonitorModel monitor(Edid::DviPanel);
    monitor.wire(splitter, 2);
    EXPECT_EQ(vxsim::read_file(vxboard::MonitorModel::kStatePath), "HDMI=0\n");
    EXPECT_FALSE(vxsim::exists(vxboard::MonitorModel::kEdidPath));
    monitor.plug();
    EXPECT_EQ(vxsim::read_file(vxboard::MonitorModel::kStatePath), "HDMI=1\n");
    const auto e = vxboard::edid_bytes(Edid::DviPanel);
    // Built from iterators because the EDID begins with a zero byte, at which a C string would
    // end.
    EXPECT_EQ(vxsim::read_file(vxboard::MonitorModel::kEdidPath), std::string(e.begin(), e.end()));
    // The transmitter bits through the register the driver polls.
    uint8_t reg = 0xF5, f5 = 0;
    splitter->write(0x38, &reg, 1);
    splitter->read(0x38, &f5, 1);
    // The monitor is wired to port 2, which shows as bit 2 (1 << 2 = 0x04). The mask leaves the
    // upper four bits out of the check.
    EXPECT_EQ(f5 & 0x0F, 0x04);
    monitor.unplug();
    splitter->write(0x38, &reg, 1);
    splitter->read(0x38, &f5, 1);
    EXPECT_EQ(f5 & 0x0F, 0x00);
    EXPECT_FALSE(vxsim::exists(vxboard::MonitorModel::kEdidPath));
}

// Reads the splitter's clock as its driver does: F2 latches, F3 and F4 follow.
uint32_t clock_of(vxboard::HdmiSplitterModel& chip) {
    uint8_t reg = 0xF2, v[3];
    chip.write(0x38, &reg, 1);
    chip.read(0x38, v, 3);
    // The clock is a 19-bit number in kHz with its top three bits in F2: 148500 is 0x24414, read
    // as 2, 0x44 and 0x14.
    return uint32_t(v[0] & 7) << 16 | uint32_t(v[1]) << 8 | v[2];
}

TEST(SplitterModel, ClockReadingsAndCalibration) {
    vxboard::HdmiSplitterModel chip;
    chip.set_input_clock_khz(148500);
    EXPECT_EQ(clock_of(chip), 148500u);
    // Queued readings are used up in order, one for each latch, and then the set input clock shows
    // again.
    chip.queue_clock_readings({1000, 2000});
    EXPECT_EQ(clock_of(chip), 1000u);
    EXPECT_EQ(clock_of(chip), 2000u);
    EXPECT_EQ(clock_of(chip), 148500u);
    // Calibration mode: the reading scales with the PLL level against the target (50).
    const uint8_t cal[] = {0x37, 0x1B}, lvl[] = {0x89, 0x50};
    chip.write(0x38, cal, 2);
    chip.write(0x38, lvl, 2);
    // Level 0x50 equals the target, so the factor is 1 and the reading is 148500 / 32, cut to
    // 4640.
    EXPECT_EQ(clock_of(chip), 148500u / 32);
    const uint8_t twice[] = {0x89, 0xA0};
    chip.write(0x38, twice, 2);
    // The product is formed before the division: 297000 / 32 gives 9281, whereas doubling the
    // earlier 4640 would give 9280.
    EXPECT_EQ(clock_of(chip), 148500u * 2 / 32);
}

TEST(DisplayDebugModel, MountSwitchAndFailures) {
    vxsim::Sandbox sb;
    vxboard::DisplayDebugModel dbg;
    const std::string on10 =
        "cd /sys/kernel/debug/dispdbg && echo disp0 > name;echo switch > command;echo 4 10 > param;echo 1 > start";
    EXPECT_NE(port_system(on10.c_str()), 0);  // debugfs not mounted
    EXPECT_EQ(port_system("mount -t debugfs none /sys/kernel/debug >> /dev/null"), 0);
    EXPECT_EQ(port_system(on10.c_str()), 0);
    EXPECT_TRUE(dbg.on());
    EXPECT_EQ(dbg.mode(), 10);
    // A file the driver does not have fails the whole command, even though a valid write to start
    // follows it.
    EXPECT_NE(port_system("cd /sys/kernel/debug/dispdbg && echo disp0 > nosuch;echo 1 > start"), 0);
    dbg.fail_commands(1);
    EXPECT_NE(port_system(on10.c_str()), 0);
    EXPECT_EQ(port_system(on10.c_str()), 0);
    // The switch command ran four times, but the run before the mount and the one with the planned
    // fault are not recorded.
    EXPECT_EQ(dbg.switches().size(), 2u);
    EXPECT_EQ(port_system("umount /sys/kernel/debug >> /dev/null"), 0);
    EXPECT_FALSE(dbg.mounted());
}

}  // namespace
