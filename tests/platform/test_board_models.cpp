// Board models: what they do beyond what the firmware tests drive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "display_debug_model.h"
#include "gpio_model.h"
#include "input_model.h"
#include "mixer_model.h"
#include "port_dev.h"
#include "port_shell.h"
#include "sim.h"
#include "storage_model.h"
#include "support/gate.h"
#include "tablet_model.h"
#include "uart_model.h"

namespace {

int status_of(const char* cmd) {
    int st = port_system(cmd);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct BoardModelTest : ::testing::Test {
    vxsim::Sandbox sb;
};

TEST_F(BoardModelTest, StorageKeepsACardsFilesWhileUnmounted) {
    vxboard::StorageModel media;
    using M = vxboard::StorageModel;
    EXPECT_FALSE(vxsim::exists("/dev/mmcblk1"));
    media.insert(M::kSd, true);
    EXPECT_TRUE(vxsim::exists("/dev/mmcblk1p1"));
    EXPECT_NE(vxsim::read_file("/proc/mounts").find("/dev/mmcblk1p1 /mnt/mmc vfat"), std::string::npos);
    vxsim::write_file("/mnt/mmc/a.jpg", "x");

    EXPECT_EQ(status_of("umount -l /mnt/mmc"), 0);
    EXPECT_FALSE(vxsim::exists("/mnt/mmc/a.jpg"));
    EXPECT_TRUE(vxsim::exists("/mnt/mmc"));  // the root file system's folder stays
    EXPECT_EQ(vxsim::read_file("/proc/mounts").find("/mnt/mmc"), std::string::npos);
    EXPECT_EQ(status_of("umount -l /mnt/mmc"), 1);  // not mounted
    EXPECT_EQ(status_of("mount -t vfat /dev/mmcblk1p1 /mnt/mmc"), 0);
    EXPECT_EQ(vxsim::read_file("/mnt/mmc/a.jpg"), "x");

    EXPECT_EQ(status_of("mkdosfs -F 32 /dev/mmcblk1p1"), 1);  // refused while mounted
    EXPECT_EQ(media.formats(M::kSd), 0);
    media.remove(M::kSd);
    EXPECT_FALSE(vxsim::exists("/dev/mmcblk1"));
    EXPECT_EQ(status_of("mount -t vfat /dev/mmcblk1p1 /mnt/mmc"), 1);
}

TEST_F(BoardModelTest, StorageMakesTheSticksFolderWithItsMount) {
    vxboard::StorageModel media;
    using M = vxboard::StorageModel;
    EXPECT_FALSE(vxsim::exists("/mnt/usb"));
    media.insert(M::kUsb, false);
    EXPECT_FALSE(vxsim::exists("/mnt/usb"));
    // Filled while unmounted, the files show with the mount.
    EXPECT_EQ(media.fill(M::kUsb, "DCIM_Video", "%03d_KOVA", 100, 101, "MOV_%04d.mp4", 3), 6);
    EXPECT_EQ(status_of("mount -t vfat /dev/udisk1110p1 /mnt/usb"), 0);
    EXPECT_TRUE(vxsim::exists("/mnt/usb/DCIM_Video/101_KOVA/MOV_0003.mp4"));
    EXPECT_EQ(status_of("umount -l /mnt/usb"), 0);
    EXPECT_FALSE(vxsim::exists("/mnt/usb"));
}

// A command fault fails the next n such commands, which change nothing, and then wears off.
TEST_F(BoardModelTest, CommandFaultsFailTheNextNCommandsThenWearOff) {
    using M = vxboard::StorageModel;
    struct Case {
        const char* cmd;
        bool mounted;  // the card's state before
        std::function<void(M&, int)> fail;
    };
    const Case cases[] = {
        {"mount -t vfat /dev/mmcblk1p1 /mnt/mmc", false, [](M& m, int n) { m.fail_mounts(M::kSd, n); }},
        {"umount -l /mnt/mmc", true, [](M& m, int n) { m.fail_umounts(M::kSd, n); }},
        {"mkdosfs -F 32 /dev/mmcblk1p1", false, [](M& m, int n) { m.fail_formats(M::kSd, n); }},
        {"rm -rf /mnt/mmc/*", true, [](M& m, int n) { m.fail_erases(M::kSd, n); }},
        {"sh /mnt/app_data/check_dir.sh", true, [](M& m, int n) { m.fail_folder_scripts(n); }},
        {"sync", true, [](M& m, int n) { m.fail_syncs(n); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        vxsim::Sandbox fresh;
        M media;
        media.insert(M::kSd, true);
        vxsim::write_file("/mnt/mmc/a.jpg", "x");
        media.set_mounted(M::kSd, c.mounted);
        c.fail(media, 2);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(status_of(c.cmd), 1);
        EXPECT_EQ(media.mounted(M::kSd), c.mounted);
        EXPECT_EQ(media.formats(M::kSd), 0);
        EXPECT_FALSE(vxsim::exists("/mnt/mmc/DCIM_Video"));
        media.set_mounted(M::kSd, true);
        EXPECT_EQ(vxsim::read_file("/mnt/mmc/a.jpg"), "x");
        media.set_mounted(M::kSd, c.mounted);
        EXPECT_EQ(status_of(c.cmd), 0);
    }

    vxboard::TabletModel tablet;
    tablet.fail_frees(1);
    EXPECT_EQ(status_of("free"), 1);
    EXPECT_EQ(status_of("free"), 0);
}

TEST_F(BoardModelTest, StorageLeavesOtherCommandsUnknown) {
    vxboard::StorageModel media;
    for (const char* cmd : {"ls /dev | wc -l", "mount -t ext4 /dev/sda1 /mnt/x", "df -h", "cd /mnt/mmc && rm -rf /"}) {
        vxsim::shell_clear_log();
        EXPECT_EQ(status_of(cmd), 127) << cmd;
        EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>{std::string("unknown: ") + cmd});
    }
    FILE* p = port_popen("df", "r");
    char line[128] = {};
    ASSERT_NE(p, nullptr);
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    EXPECT_STREQ(line, "Filesystem           1K-blocks      Used Available Use% Mounted on\n");
    port_pclose(p);
}

// A second program on the board reads the media the owner's model published,
// and changes none of them.
TEST_F(BoardModelTest, StorageViewAnswersReadsFromWhatTheOwnerPublished) {
    using M = vxboard::StorageModel;
    {
        M owner;  // in the other program: gone once it has published
        owner.insert(M::kSd, true);
    }
    vxboard::StorageView view;
    EXPECT_EQ(status_of("ls /dev | grep -w \"mmcblk1\" >> /dev/null"), 0);
    EXPECT_EQ(status_of("cat /proc/mounts | grep \"/dev/mmcblk1\" >> /dev/null"), 0);
    EXPECT_EQ(status_of("ls /dev | grep -w \"udisk1110p1\" >> /dev/null"), 1);
    EXPECT_EQ(status_of("df | grep \"mmcblk1\" >> /dev/null"), 0);
    EXPECT_EQ(status_of("sync"), 0);
    for (const char* cmd : {"umount -l /mnt/mmc", "mkdosfs -F 32 /dev/mmcblk1p1", "cd /mnt/mmc && rm -rf *"})
        EXPECT_EQ(status_of(cmd), 127) << cmd;
    EXPECT_TRUE(vxsim::exists("/dev/mmcblk1p1"));
}

TEST_F(BoardModelTest, GpioRefusesUnregisteredLinesAndKeepsInputLevels) {
    vxboard::GpioModel gpio;
    int fd = port_open("/dev/vx_gpio", O_RDWR);
    ASSERT_GE(fd, 0);
    int32_t rec[3] = {116, 0, 0};
    EXPECT_EQ(port_ioctl(fd, vxboard::GpioModel::kSet, rec), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(port_ioctl(fd, vxboard::GpioModel::kRegister, rec), 0);
    gpio.set_input(116, 1);
    rec[2] = 0;
    EXPECT_EQ(port_ioctl(fd, vxboard::GpioModel::kSet, rec), 0);  // an input is not driven
    EXPECT_EQ(port_ioctl(fd, vxboard::GpioModel::kGet, rec), 0);
    EXPECT_EQ(rec[2], 1);
    EXPECT_EQ(port_ioctl(fd, 0x1234, rec), -1);
    EXPECT_EQ(errno, ENOTTY);
    port_close(fd);
}

TEST_F(BoardModelTest, InputDeviceNameAndUnplug) {
    vxboard::InputDeviceModel dev("/dev/input/event5", "vx_button");
    int fd = port_open("/dev/input/event5", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    char name[4] = {};
    EXPECT_EQ(port_ioctl(fd, EVIOCGNAME(sizeof name), name), 4);  // cut to the buffer
    EXPECT_EQ(std::memcmp(name, "vx_b", 4), 0);
    char rec[16];
    EXPECT_EQ(port_read(fd, rec, 8), -1);  // shorter than one event
    EXPECT_EQ(errno, EINVAL);

    dev.unplug();
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(port_poll(&p, 1, 0), 1);
    EXPECT_EQ(p.revents, POLLHUP | POLLERR);
    EXPECT_EQ(port_read(fd, rec, sizeof rec), -1);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_FALSE(vxsim::exists("/dev/input/event5"));
    EXPECT_LT(port_open("/dev/input/event5", O_RDONLY), 0);
    port_close(fd);
}

// Blocked readers wait on the board clock, and each record goes to one reader only.
TEST_F(BoardModelTest, BlockedReadersWaitOnTheBoardClockAndShareNoRecord) {
    vxsim::VirtualClock clock;
    vxboard::InputDeviceModel dev("/dev/input/event5", "vx_button");
    std::atomic<int> done{0};
    ssize_t got[2] = {};
    uint8_t first[2] = {};
    std::thread readers[2];
    for (int i = 0; i < 2; ++i)
        readers[i] = std::thread([&, i] {
            int fd = port_open("/dev/input/event5", O_RDONLY);
            uint8_t rec[32];
            got[i] = port_read(fd, rec, sizeof rec);
            first[i] = rec[0];
            port_close(fd);
            ++done;
        });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(2));

    const uint8_t a[16] = {1}, b[16] = {2};
    dev.push_raw(a);
    for (int i = 0; i < 5000 && done < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(vxsim::clock_wait_sleepers(1));  // the other reader waits again
    EXPECT_EQ(done, 1);
    dev.push_raw(b);
    for (auto& t : readers) t.join();

    EXPECT_EQ(got[0], 16);
    EXPECT_EQ(got[1], 16);
    EXPECT_EQ(first[0] + first[1], 3);
    EXPECT_EQ(dev.pending(), 0u);
}

// An open the port cannot serve fails with the reason, as the firmware's open
// on the board would: no pseudo-terminal left on the host, or a planned fault.
TEST_F(BoardModelTest, UartOpenFailsWithTheReason) {
    {
        vxboard::UartModel uart;
        uart.fail_open(EPERM);
        errno = 0;
        EXPECT_EQ(port_open("/dev/ttyS3", O_RDWR | O_NOCTTY), -1);
        EXPECT_EQ(errno, EPERM);
        uart.fail_open(0);
        int fd = port_open("/dev/ttyS3", O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        port_close(fd);
    }

    // (The model above also lets the sanitizers' checks of its types run
    // before no descriptor is left for them.)
    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit none = old;
    none.rlim_cur = rlim_t(lowest_free);  // no descriptor can be had
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    auto without_pty = std::make_unique<vxboard::UartModel>();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    errno = 0;
    EXPECT_EQ(port_open("/dev/ttyS3", O_RDWR | O_NOCTTY), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_FALSE(without_pty->send({0x0D}));
    EXPECT_EQ(without_pty->received(), "");
}

// Models that carry out shell commands, destroyed while a command is on its
// way through the shell: it does not reach them any more (under ASan the
// command used the freed model).
TEST(ShellModels, AModelDestroyedWhileACommandRunsIsNotReached) {
    const struct {
        const char* name;
        std::function<std::shared_ptr<void>()> make;
        std::string cmd;
    } kCases[] = {
        {"display debug", [] { return std::make_shared<vxboard::DisplayDebugModel>(); },
         "mount -t debugfs none /sys/kernel/debug"},
        {"mixer", [] { return std::make_shared<vxaudio::MixerModel>(); }, "amixer -c 0 cset numid=10 3"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        vxsim::Sandbox sb;
        std::shared_ptr<void> model = c.make();
        vxtest::Gate gate;  // the command waits in a newer handler meanwhile
        const int id = vxsim::shell_add([&](const std::string& cmd, vxsim::ShellResult&) {
            if (cmd == c.cmd) gate.pass();
            return false;
        });
        int code = -1;
        std::thread run([&] { code = WEXITSTATUS(port_system(c.cmd.c_str())); });
        gate.wait_entered();
        model.reset();
        gate.release();
        run.join();
        vxsim::shell_remove(id);
        EXPECT_EQ(code, 127);
    }
}

}  // namespace
