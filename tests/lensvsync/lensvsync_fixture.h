// The module loaded on the simulated board, with the lens chip attached and the
// clock virtual; every request opens and closes its own descriptor, as the lens
// library does.
#ifndef LENSVSYNC_FIXTURE_H
#define LENSVSYNC_FIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <string>
#include <vector>

#include "lensvsync_ioctl.h"
#include "ms_chip.h"
#include "port_dev.h"
#include "sim.h"
#include "vxkernel.h"

namespace lvtest {

using Write = vxkernel::MsChip::Write;
constexpr unsigned kMotorVd = 224;
constexpr unsigned kMotorRstb = 266;

struct Result {
    int rc;
    int err;
};

class LensVsyncTest : public ::testing::Test {
protected:
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    std::shared_ptr<vxkernel::MsChip> chip;
    bool loaded = false;

    void SetUp() override {
        vxkernel::reset();
        chip = vxkernel::attach_lens_chip();
        ASSERT_TRUE(chip);
    }

    void TearDown() override {
        vxkernel::isp_sync_stop_all();
        if (loaded) {
            EXPECT_EQ(vxkernel::module_unload(), 0);
        }
        EXPECT_THAT(vxkernel::leftovers(), ::testing::IsEmpty());
        if (chip) {
            EXPECT_TRUE(vxkernel::detach_lens_chip());
        }
        vxkernel::set_caller_uid(0);
        EXPECT_EQ(clock.grace_timeouts(), 0);  // every board thread slept on the clock
    }

    void load() {
        ASSERT_EQ(vxkernel::module_load("lensvsync", vxk_init_module, vxk_cleanup_module), 0);
        loaded = true;
    }

    void clear_logs() {
        chip->clear_log();
        vxkernel::printk_clear();
        vxkernel::gpio_clear_log();
    }

    static Result request(unsigned long word, void* arg = nullptr) {
        int fd = port_open("/dev/lensvsync", O_RDWR);
        if (fd < 0) return {-1, errno};
        int rc = port_ioctl(fd, word, arg);
        int err = rc < 0 ? errno : 0;
        port_close(fd);
        return {rc, err};
    }

    // A request with a record of the caller's.
    template <class T>
    static Result send(unsigned long word, T value) {
        return request(word, static_cast<void*>(&value));
    }

    static Result queue(const VX_VSYNC_SPI_DATA_S& rec) { return send(VX_MOTOR_MS41949_WRITE_VSYNC, rec); }

    // Motor thread wake-ups so far: each pulls "Motor_VD" low.
    static int wakes() {
        int n = 0;
        for (auto& c : vxkernel::gpio_log())
            if (c.gpio == kMotorVd && c.level == 0) ++n;
        return n;
    }

    static void fire(int channel = 0) {
        vxkernel::isp_sync_fire(channel);
        ASSERT_TRUE(vxkernel::settle());
    }

    // Frame syncs until the motor thread has run once (at most four); how many it took.
    static int tick(int channel = 0) {
        const int before = wakes();
        for (int i = 1; i <= 4; ++i) {
            fire(channel);
            if (wakes() > before) return i;
        }
        return 0;
    }

    // The chip writes of the next drive pass alone.
    std::vector<Write> pass_writes() {
        chip->clear_log();
        EXPECT_NE(tick(), 0);
        return chip->writes();
    }

    static bool logged(const std::string& text, char level) {
        for (auto& l : vxkernel::printk_log())
            if (l.text.find(text) != std::string::npos && l.level == level) return true;
        return false;
    }

    static int count_logged(const std::string& text) {
        int n = 0;
        for (auto& l : vxkernel::printk_log())
            if (l.text.find(text) != std::string::npos) ++n;
        return n;
    }
};

// LensVsyncLoaded and quiet: the load's own traffic is cleared.
class LensVsyncLoaded : public LensVsyncTest {
protected:
    void SetUp() override {
        LensVsyncTest::SetUp();
        load();
        clear_logs();
    }
};

// A drive record whose six writes carry recognisable values.
inline VX_VSYNC_SPI_DATA_S record(uint16_t base = 0x100) {
    VX_VSYNC_SPI_DATA_S r{};
    const uint8_t regs[6] = {0x24, 0x25, 0x09, 0x0A, 0x29, 0x2A};
    for (int i = 0; i < 6; ++i) r.spi[i] = VX_SPI_DATA_S{regs[i], 0, uint16_t(base + i)};
    return r;
}

}  // namespace lvtest

#endif
