// Board models: what they do beyond what the firmware tests drive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "gpio_model.h"
#include "input_model.h"
#include "port_dev.h"
#include "port_shell.h"
#include "sim.h"
#include "storage_model.h"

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

TEST_F(BoardModelTest, StorageLeavesOtherCommandsUnknown) {
    vxboard::StorageModel media;
    for (const char* cmd : {"ls /dev | wc -l", "mount -t ext4 /dev/sda1 /mnt/x", "df -h",
                            "cd /mnt/mmc && rm -rf /"}) {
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

}  // namespace
