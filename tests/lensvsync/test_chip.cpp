// The motor driver chip layer: frames, retries, read-back, the load-time set.
#include "lensvsync_fixture.h"

namespace lvtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Order matters: the tests compare this list entry by entry with the chip's write log and derive
// their counts from its 22 entries.
const std::vector<Write> kLoadSet = {
    {0x2C, 0x0007}, {0x0B, 0x0200}, {0x20, 0x1532}, {0x21, 0x0000}, {0x00, 0x1532}, {0x01, 0x0000},
    {0x22, 0x0004}, {0x23, 0x9696}, {0x24, 0x0400}, {0x25, 0x0000}, {0x27, 0x0004}, {0x28, 0x9696},
    {0x29, 0x0400}, {0x2A, 0x0000}, {0x02, 0x0004}, {0x03, 0x9696}, {0x04, 0x0400}, {0x05, 0x0000},
    {0x07, 0x0004}, {0x08, 0x9696}, {0x09, 0x0400}, {0x0A, 0x0000},
};

TEST_F(LensVsyncTest, LoadResetsTheChipThenWritesTheRegisterSetWithReadBack) {
    chip->set_reg(0x24, 0x1234);  // whatever the chip held before
    load();

    std::vector<unsigned> rstb;
    for (auto& c : vxkernel::gpio_log())
        if (c.gpio == kMotorRstb) rstb.push_back(unsigned(c.level));
    EXPECT_THAT(rstb, ElementsAre(0u, 1u, 0u));  // requested low, then the reset pulse
    EXPECT_EQ(chip->resets(), 1);

    EXPECT_THAT(chip->writes(), ElementsAreArray(kLoadSet));
    auto frames = chip->frames();
    // Each of the 22 writes is followed by its own read, which makes 44 frames: entry i is written
    // in frame 2 * i and read back in frame 2 * i + 1.
    ASSERT_EQ(frames.size(), 2 * kLoadSet.size());
    for (size_t i = 0; i < kLoadSet.size(); ++i) {
        const auto& rd = frames[2 * i + 1];  // each write is read back at once
        // A read sets 0x40 in the register byte and sends two zero data bytes, so the read-back of
        // 0x2C goes out as 0x6C, 0, 0.
        EXPECT_THAT(rd.tx, ElementsAre(kLoadSet[i].reg | 0x40, 0, 0)) << i;
        EXPECT_EQ(chip->reg(kLoadSet[i].reg), kLoadSet[i].value) << i;
    }
    for (auto& f : frames) {
        EXPECT_EQ(f.len, 3u);
        EXPECT_EQ(f.mode, 0x0Fu);
        EXPECT_EQ(f.speed_hz, 3000000u);
        EXPECT_EQ(f.bits_per_word, 8);
        EXPECT_TRUE(f.cs_change);
    }
}

TEST_F(LensVsyncTest, LoadWritesEveryRegisterEvenAfterAFailedOneAndReportsIt) {
    chip->corrupt_reads(0x2C, 0x0001);
    load();

    auto w = chip->writes();
    // The first register is written ten times because its read-back never matches, the 21 others
    // once each: 10 + 22 - 1 = 31. The size is asserted first because the indexing and std::equal
    // below rely on it.
    ASSERT_EQ(w.size(), 10 + kLoadSet.size() - 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(w[i], (Write{0x2C, 7})) << i;
    EXPECT_TRUE(std::equal(kLoadSet.begin() + 1, kLoadSet.end(), w.begin() + 10));
    EXPECT_TRUE(logged("vx_ms419494_init failed!\r\n", '3'));
    EXPECT_TRUE(logged("[kova]lensvsync.ko   Ver.4\n", 'd'));  // the load goes on
    // The ring's slots are listed on a line of their own, not glued to the error.
    std::string slots;
    // No record has been queued, so each of the 32 slots prints as a zero and a space. The whole
    // text must match, so a line that also held the error would not count.
    for (int i = 0; i < 32; ++i) slots += "0 ";
    bool own_line = false;
    for (auto& l : vxkernel::printk_log()) own_line = own_line || (l.text == slots && l.level == 'd');
    EXPECT_TRUE(own_line);
}

TEST_F(LensVsyncTest, MissingChipLoadsReportsAndRefusesRegisterRequests) {
    struct Case {
        int bus, cs;
        const char* line;
    };
    const Case cases[] = {
        {2, 0, "spi_busnum_to_master() error!\n"},   // no controller for bus 1
        {1, 1, "chipselect 0 has not been used\n"},  // bus 1 without the chip
    };
    ASSERT_TRUE(vxkernel::detach_lens_chip());
    // With chip null, TearDown does not try to detach it a second time.
    chip = nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto other = std::make_shared<vxkernel::MsChip>();
        ASSERT_TRUE(vxkernel::spi_attach(c.bus, c.cs, other));
        vxkernel::printk_clear();
        load();
        EXPECT_TRUE(logged(c.line, '3'));
        EXPECT_TRUE(logged("vx_ms419494_init_kova ==> vx_spi_init failed!\r\n", '3'));
        EXPECT_TRUE(logged("vx_ms419494_init failed!\r\n", '3'));

        Result r = send(VX_MOTOR_MS41949_WRITE, VX_SPI_DATA_S{0x29, 0, 0x400});
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.err, EIO);
        // Queueing only fills the ring, so it succeeds without a chip, and the sync still wakes
        // the thread.
        ASSERT_EQ(queue(record()).rc, 0);
        EXPECT_EQ(tick(), 1);  // the lens just does not move
        EXPECT_TRUE(other->frames().empty());

        // Each case needs a fresh load, so the module goes out here; clearing loaded keeps
        // TearDown from unloading it again.
        ASSERT_EQ(vxkernel::module_unload(), 0);
        loaded = false;
        EXPECT_TRUE(vxkernel::spi_detach(c.bus, c.cs));
    }
}

TEST_F(LensVsyncLoaded, RegisterRequestsUseTheThreeByteFrame) {
    ASSERT_EQ(send(VX_MOTOR_MS41949_WRITE, VX_SPI_DATA_S{0x29, 0, 0x0400}).rc, 0);
    auto f = chip->frames();
    ASSERT_EQ(f.size(), 2u);
    // The value travels low byte first: 0x0400 goes out as 0x00, 0x04. The next frame is the
    // read-back, 0x29 | 0x40 = 0x69.
    EXPECT_THAT(f[0].tx, ElementsAre(0x29, 0x00, 0x04));
    EXPECT_THAT(f[1].tx, ElementsAre(0x69, 0x00, 0x00));

    chip->clear_log();
    chip->set_reg(0x24, 0xBEEF);
    VX_SPI_DATA_S rd{0x24, 0, 0};
    ASSERT_EQ(request(VX_MOTOR_MS41949_READ, &rd).rc, 0);
    f = chip->frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_THAT(f[0].tx, ElementsAre(0x64, 0x00, 0x00));
    // The first byte received comes in while the register byte goes out and carries no data; 0xEF
    // and then 0xBE make 0xBEEF.
    EXPECT_THAT(f[0].rx, ElementsAre(0x00, 0xEF, 0xBE));
    EXPECT_EQ(rd.adr, 0x24);
    EXPECT_EQ(rd.data, 0xBEEF);
}

TEST_F(LensVsyncLoaded, FailedTransfersAreRetriedTenTimesThenReported) {
    struct Case {
        bool write;
        int failures;
        int rc;
        size_t frames;
    };
    // A write that fails is not read back, so a failing attempt costs one frame. Ten attempts are
    // the limit: nine failures still end well, ten do not.
    const Case cases[] = {
        {true, 3, 0, 3 + 2},  // three failed writes, then write and read-back
        {true, 10, -1, 10},   // ten attempts, each failing at the write
        {false, 9, 0, 10},    // the tenth read gets through
        {false, 10, -1, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.write ? "write" : "read") << " failing " << c.failures);
        clear_logs();
        // The register and the request hold different values, so after a read d.data tells whether
        // it was filled (0x0777) or left alone (0x0123).
        chip->set_reg(0x25, 0x0777);
        chip->fail_transfers(c.failures);
        VX_SPI_DATA_S d{0x25, 0, 0x0123};
        Result r = request(c.write ? VX_MOTOR_MS41949_WRITE : VX_MOTOR_MS41949_READ, &d);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(r.err, c.rc ? EIO : 0);
        EXPECT_EQ(chip->frames().size(), c.frames);
        EXPECT_EQ(count_logged("vx_spi_read_write ==> spi_sync failed!\r\n"), c.failures);
        EXPECT_TRUE(logged("spi_sync failed", '3'));
        const char* line = c.write ? "Error: VX_MOTOR_MS41949_WRITE -> lensvsync_ioctl"
                                   : "Error: VX_MOTOR_MS41949_READ -> lensvsync_ioctl";
        // A chip failure is not a copy error: default level, not alert.
        EXPECT_EQ(logged(line, 'd'), c.rc != 0);
        EXPECT_FALSE(logged(line, '1'));
        if (!c.write) {
            EXPECT_EQ(d.data, c.rc ? 0x0123 : 0x0777);  // a failed read returns nothing
        }
        chip->fail_transfers(0);
    }
}

TEST_F(LensVsyncLoaded, WriteWhoseReadBackDiffersIsTriedTenTimesAndFails) {
    chip->corrupt_reads(0x29, 0x0100);
    Result r = send(VX_MOTOR_MS41949_WRITE, VX_SPI_DATA_S{0x29, 0, 0x0456});
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, EIO);
    // Here the transfers themselves succeed, so each of the ten attempts costs two frames, a write
    // and a read-back.
    EXPECT_EQ(chip->writes(), std::vector<Write>(10, Write{0x29, 0x0456}));
    EXPECT_EQ(chip->frames().size(), 20u);
    EXPECT_EQ(chip->reg(0x29), 0x0456);  // the last value written stays
    EXPECT_TRUE(logged("Error: VX_MOTOR_MS41949_WRITE -> lensvsync_ioctl", 'd'));
}

TEST_F(LensVsyncLoaded, RegisterOutsideTheChipIsRefused) {
    // 0x40 is the bit that marks a read in the register byte, so it cannot be part of an address.
    // The refusal comes before any frame goes out, with EINVAL rather than the EIO of a failed
    // transfer.
    VX_SPI_DATA_S d{0x40, 0, 1};
    EXPECT_EQ(request(VX_MOTOR_MS41949_WRITE, &d).err, EINVAL);
    EXPECT_EQ(request(VX_MOTOR_MS41949_READ, &d).err, EINVAL);
    EXPECT_TRUE(chip->frames().empty());
}

}  // namespace
}  // namespace lvtest
