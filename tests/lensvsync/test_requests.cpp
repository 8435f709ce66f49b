// The device's requests: exact words, user copies, the ring, the photo-
// interrupter state, access, and the module parameter in /sys.
#include "lensvsync_fixture.h"

#include "port_shell.h"

namespace lvtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(LensVsyncLoaded, WordWithAnotherSizeOrDirectionIsNotRecognised) {
    // A word packs direction, record size, type and number: 0x801E6D53 is read direction, 0x1E =
    // 30 bytes, type 0x6D, number 0x53. The whole word has to match; going by the number alone
    // would hand a record of one layout to the handler of another.
    const unsigned long words[] = {
        0x40046D53,  // queue number, size of a register record
        0x801E6D53,  // queue number, read direction
        0xC01E6D53,
        0x40026D54,  // ND number, two bytes
        0x40016D55,  // timer delete with a size
        0x80046D4D,  // photo-interrupter update, read direction
        0x40166D51,  // reserved numbers
        0x40166D52,
    };
    // Larger than any size in the words above and starting with ones, so a word taken by mistake
    // would find memory to read and leave a trace in the checks below.
    uint8_t buf[64] = {1, 1, 1, 1, 1, 1, 1, 1};
    for (unsigned long w : words) {
        Result r = request(w, buf);
        EXPECT_EQ(r.rc, -1) << std::hex << w;
        EXPECT_EQ(r.err, ENOTTY) << std::hex << w;
    }
    EXPECT_THAT(pass_writes(), IsEmpty());  // nothing was queued or set
    // Prefilled with nines, so the zeros must come from the driver.
    VX_PI_STATE_S pi{{9, 9, 9, 9}};
    ASSERT_EQ(request(VX_MOTOR_PI_GET, &pi).rc, 0);
    EXPECT_THAT(pi.pi, ElementsAre(0, 0, 0, 0));
}

TEST_F(LensVsyncLoaded, CallerMemoryThatIsNotTheCallersIsRefusedWithItsLine) {
    struct Case {
        unsigned long word;
        const char* name;
    };
    const Case cases[] = {
        {VX_MOTOR_UPDATE_PI_STATE, "VX_MOTOR_UPDATE_PI_STATE"},
        {VX_MOTOR_MS41949_WRITE, "VX_MOTOR_MS41949_WRITE"},
        {VX_MOTOR_MS41949_READ, "VX_MOTOR_MS41949_READ"},
        {VX_MOTOR_PI_GET, "VX_MOTOR_PI_GET"},
        {VX_MOTOR_MS41949_WRITE_VSYNC, "VX_MOTOR_MS41949_WRITE_VSYNC"},
        {VX_MOTOR_ND_SET, "VX_MOTOR_ND_SET"},
        {VX_MOTOR_VSYNC_FREQ_SET, "VX_MOTOR_VSYNC_FREQ_SET"},
        {VX_MOTOR_LENS_CTRL_FREQ_SET, "VX_MOTOR_LENS_CTRL_FREQ_SET"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vxkernel::printk_clear();
        // The words are valid and only the pointer is not, so the error is EFAULT and the line
        // goes out at level 1, where a chip failure uses the default level.
        Result r = request(c.word, nullptr);
        EXPECT_EQ(r.rc, -1);
        EXPECT_EQ(r.err, EFAULT);
        EXPECT_TRUE(logged(std::string("Error: ") + c.name + " -> lensvsync_ioctl ", '1'));
    }
    // Nothing stored or queued: no record, no ND drive, no rate change.
    EXPECT_THAT(pass_writes(), IsEmpty());
    EXPECT_THAT(pass_writes(), IsEmpty());
}

TEST_F(LensVsyncLoaded, OneByteSettingsTakeOnlyZeroOrOne) {
    for (unsigned long w : {VX_MOTOR_ND_SET, VX_MOTOR_VSYNC_FREQ_SET, VX_MOTOR_LENS_CTRL_FREQ_SET}) {
        // One byte is the size these words carry, so the request is recognised and it is the value
        // 2 that is refused, with EINVAL instead of ENOTTY.
        Result r = send(w, uint8_t{2});
        EXPECT_EQ(r.rc, -1) << std::hex << w;
        EXPECT_EQ(r.err, EINVAL) << std::hex << w;
    }
    EXPECT_THAT(pass_writes(), IsEmpty());
    EXPECT_EQ(tick(), 1);  // neither divider changed

    EXPECT_EQ(send(VX_MOTOR_VSYNC_FREQ_SET, VX_VSYNC_FREQ_SET_S{1}).rc, 0);
    EXPECT_TRUE(logged("VX_MOTOR_VSYNC_FREQ_SET [1]\r\n", 'd'));
}

TEST_F(LensVsyncLoaded, PhotoInterrupterStateChangesOnlyByItsUpdate) {
    VX_PI_STATE_S pi{{7, 7, 7, 7}};
    ASSERT_EQ(request(VX_MOTOR_PI_GET, &pi).rc, 0);
    EXPECT_THAT(pi.pi, ElementsAre(0, 0, 0, 0));

    ASSERT_EQ(send(VX_MOTOR_UPDATE_PI_STATE, VX_PI_STATE_S{{1, 2, 3, 4}}).rc, 0);
    // One pass sends the record and the next the stop words; neither may alter the stored state.
    ASSERT_EQ(queue(record()).rc, 0);
    tick();
    tick();
    ASSERT_EQ(request(VX_MOTOR_PI_GET, &pi).rc, 0);
    EXPECT_THAT(pi.pi, ElementsAre(1, 2, 3, 4));
}

TEST_F(LensVsyncLoaded, RingHoldsThirtyTwoRecordsAndRefusesTheThirtyThird) {
    // No sync fires while the ring fills, so nothing drains it. The bases run from 0x1000 to
    // 0x11F0 in steps of 0x10; each record's first write, to 0x24, carries its base and so shows
    // the order.
    for (uint16_t i = 0; i < 32; ++i) ASSERT_EQ(queue(record(uint16_t(0x1000 + 0x10 * i))).rc, 0) << i;
    EXPECT_EQ(count_logged("mbx_lens_vd_drive set error"), 0);

    Result r = queue(record(0x7000));
    EXPECT_EQ(r.rc, -1);  // the library must learn that the lens did not move
    EXPECT_EQ(r.err, ENOSPC);
    EXPECT_TRUE(logged("mbx_lens_vd_drive set error!!!!!!\n", 'd'));

    std::vector<uint16_t> comp;
    // 33 passes take out the 32 records and then the stop words. The refused 0x7000 must not show
    // up among them.
    for (int i = 0; i < 33; ++i) {
        for (auto& w : pass_writes())
            if (w.reg == 0x24) comp.push_back(w.value);
    }
    std::vector<uint16_t> expected;
    for (uint16_t i = 0; i < 32; ++i) expected.push_back(uint16_t(0x1000 + 0x10 * i));
    expected.push_back(0x0400);  // then the stop word
    EXPECT_EQ(comp, expected);
}

TEST_F(LensVsyncLoaded, DeviceIsForRootOnly) {
    EXPECT_EQ(vxkernel::misc_mode("lensvsync"), 0600);
    vxkernel::set_caller_uid(1000);
    Result r = request(VX_MOTOR_INIT_TIMER_DEL);
    EXPECT_EQ(r.rc, -1);
    EXPECT_EQ(r.err, EACCES);
    vxkernel::set_caller_uid(0);
    EXPECT_EQ(request(VX_MOTOR_INIT_TIMER_DEL).rc, 0);
}

TEST_F(LensVsyncLoaded, SyncChannelFollowsTheParameterWrittenThroughSysfs) {
    const std::string param = "/sys/module/lensvsync/parameters/lensvsync_sel";
    EXPECT_EQ(vxsim::read_file(param), "0\n");
    // tick() returns 0 when four syncs bring no wake-up, so channel 1 is ignored while the
    // parameter is 0.
    EXPECT_EQ(tick(1), 0);
    EXPECT_EQ(tick(0), 1);

    // The module stays loaded, so the new channel has to take effect on a running driver, not just
    // at the next load.
    EXPECT_EQ(port_system("echo 1 > /sys/module/lensvsync/parameters/lensvsync_sel"), 0);
    EXPECT_EQ(tick(0), 0);
    EXPECT_EQ(tick(1), 1);

    // The shell call returns 0 even so; only the value read back and the next tick show the
    // refusal.
    EXPECT_EQ(port_system("echo x > /sys/module/lensvsync/parameters/lensvsync_sel"), 0);
    EXPECT_EQ(vxsim::read_file(param), "1\n");  // refused, as by sysfs
    EXPECT_EQ(tick(1), 1);
}

}  // namespace
}  // namespace lvtest
