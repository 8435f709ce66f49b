// Storage media functions over the storage model: checks, mount, write
// protection, format, df parsing, and the card's file list and removal.
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "sim.h"
#include "storage_model.h"
#include "vx_mmc.h"

namespace {

using vxtest::stdout_of;

using vxboard::StorageModel;

// The tests compare these texts with the shell log character by character, so a change of spacing
// or quoting in the commands under test has to be made here too. With -w the name must stand as a
// whole word, so a lone mmcblk1p1 gives no match.
const char kSdConnect[] = "ls /dev | grep -w \"mmcblk1\" >> /dev/null";
// There is no -w here, so a mounted partition such as /dev/mmcblk1p1 satisfies the check as well.
const char kSdMounted[] = "cat /proc/mounts | grep \"/dev/mmcblk1\" >> /dev/null";
// The stick is recognised by its partition node, unlike the card, which is recognised by its
// whole-disk node.
const char kUsbConnect[] = "ls /dev | grep -w \"udisk1110p1\" >> /dev/null";
const char kUsbMounted[] = "cat /proc/mounts | grep \"/mnt/usb\" >> /dev/null";
// The chain selects pin PB2, sets its function to 0 and then reads its configuration back. The
// exit status of the last grep is the answer: a "data: 1" line means protected.
const char kWriteProtect[] =
    "cd /proc/sys/debug/sunxi_pinctrl && echo pio > dev_name && echo PB2 > sunxi_pin && "
    "echo PB2 0 > function && cat sunxi_pin_configure | grep \"data: 1\" >> /dev/null";

// gtest builds a new fixture for each TEST_F, so files and media don't carry over between tests.
// Within one test the table rows share the fixture, and each loop has to reset the media itself.
// The sandbox is declared first so that it is built before the storage model and outlives it.
struct StorageTest : ::testing::Test {
    vxsim::Sandbox sb;
    StorageModel media;

    // The field isn't declared as text, hence the cast. Building the string needs a terminating
    // zero, which the zeroed record from marked() supplies when nothing was written.
    static std::string mount_on(const VX_MMC_MEM_S& m) { return reinterpret_cast<const char*>(m.as32MountOn); }
    // A record whose fields show whether anything wrote them.
    static VX_MMC_MEM_S marked() {
        VX_MMC_MEM_S m;
        std::memset(&m, 0, sizeof m);
        // No df column can be -7, so a -7 left after the call proves that the number was not
        // touched. For the text fields the zeroed, empty string plays the same part.
        m.s32Size = m.s32Used = m.s32Available = m.s32Percent = -7;
        return m;
    }
    // The medium inserted and mounted, with no fault left from an earlier case.
    void insert_healthy(StorageModel::Medium m) {
        // A row may arm a fault that its run never reaches, so every counter is put back to 0.
        // Sync and folder script faults are not tied to a medium and are cleared without one.
        media.insert(m, true);
        media.fail_mounts(m, 0);
        media.fail_umounts(m, 0);
        media.fail_formats(m, 0);
        media.fail_erases(m, 0);
        media.fail_folder_scripts(0);
        media.fail_syncs(0);
    }
};

TEST_F(StorageTest, ChecksFollowTheMedia) {
    struct Case {
        bool sd, sd_mounted, usb, usb_mounted, wp;
        int connect, mount, usb_connect, usb_mount, protect;
    };
    // The columns after the five inputs are the expected results in the order in which the loop
    // calls the checks. The rows mix the two media, so a check that looked at the wrong one would
    // give a wrong value.
    const Case cases[] = {
        {false, false, false, false, false, 0, 0, 0, 0, 0},
        {true, false, false, false, true, 1, 0, 0, 0, 1},
        {true, true, true, false, false, 1, 1, 1, 0, 0},
        {false, false, true, true, false, 0, 0, 1, 1, 0},
    };
    for (const auto& c : cases) {
        // Both media are taken out first, so the state comes from this row alone and not from the
        // one before it.
        for (auto m : {StorageModel::kSd, StorageModel::kUsb}) media.remove(m);
        if (c.sd) media.insert(StorageModel::kSd, c.sd_mounted);
        if (c.usb) media.insert(StorageModel::kUsb, c.usb_mounted);
        media.set_write_protect(c.wp);
        // Cleared after the set-up, so that the comparison at the end of the row sees nothing but
        // the commands of the five checks.
        vxsim::shell_clear_log();
        EXPECT_EQ(Vx_Mmc_Check_Connect(), c.connect);
        EXPECT_EQ(Vx_Mmc_Check_Mount(), c.mount);
        EXPECT_EQ(Vx_Usb_Check_Connect(), c.usb_connect);
        // Of these checks, the USB mount check is the one whose output is compared: it prints a
        // line when the stick is not mounted, even if no stick is present.
        std::string out = stdout_of([&] { EXPECT_EQ(Vx_Usb_Check_Mount(), c.usb_mount); });
        EXPECT_EQ(out, c.usb_mount ? "" : "usb doesn't mount\n");
        EXPECT_EQ(Vx_Mmc_Write_Protected(), c.protect);
        // Each check runs exactly one command whatever the others found. Even in the first row,
        // with no card, the card's mount check still reads /proc/mounts and does not stop at the
        // missing device.
        EXPECT_EQ(vxsim::shell_log(),
                  (std::vector<std::string>{kSdConnect, kSdMounted, kUsbConnect, kUsbMounted, kWriteProtect}));
    }
}

// The card's whole-disk node alone counts: a partition node without it does not.
TEST_F(StorageTest, PresenceNeedsTheWholeDiskNode) {
    vxsim::write_file("/dev/mmcblk1p1", "");
    EXPECT_EQ(Vx_Mmc_Check_Connect(), 0);
    vxsim::write_file("/dev/mmcblk1", "");
    EXPECT_EQ(Vx_Mmc_Check_Connect(), 1);
}

TEST_F(StorageTest, WriteProtectSetsThePinToInputOnEveryRead) {
    media.insert(StorageModel::kSd, true);
    media.set_write_protect(true);
    for (int i = 0; i < 3; ++i) {
        // The pin function is spoiled before each read. Code that set the pin up once and
        // remembered it would pass the first round and fail the second.
        vxsim::write_file("/proc/sys/debug/sunxi_pinctrl/function", "PB2 1\n");
        EXPECT_EQ(Vx_Mmc_Write_Protected(), 1);
        EXPECT_EQ(vxsim::read_file("/proc/sys/debug/sunxi_pinctrl/function"), "PB2 0\n");
    }
}

TEST_F(StorageTest, MountAndUnmount) {
    media.insert(StorageModel::kSd, false);
    EXPECT_EQ(Vx_Mmc_UMount(), 0);  // not mounted: nothing to do
    EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>{kSdMounted});

    EXPECT_EQ(Vx_Mmc_Mount(), 0);
    EXPECT_TRUE(media.mounted(StorageModel::kSd));
    // A second mount has to fail, but only a non-zero result is required, not a particular value.
    std::string out = stdout_of([] { EXPECT_NE(Vx_Mmc_Mount(), 0); });  // already mounted
    EXPECT_EQ(out, "mmc mount err!\n");

    // The sync comes before the unmount and its failure stops the sequence, so the card is still
    // mounted afterwards and no buffered data is cut off.
    media.fail_syncs(1);
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(Vx_Mmc_UMount(), -1); }), "mmc sync err!\n");
    EXPECT_TRUE(media.mounted(StorageModel::kSd));
    vxsim::shell_clear_log();  // the one failure is spent: the next unmount goes through
    EXPECT_EQ(Vx_Mmc_UMount(), 0);
    EXPECT_EQ(vxsim::shell_log(), (std::vector<std::string>{kSdMounted, "sync", "umount -l /mnt/mmc"}));
    EXPECT_FALSE(media.mounted(StorageModel::kSd));
}

TEST_F(StorageTest, InfoFromDf) {
    // The three info functions share one signature, so a single table can drive card, stick and
    // internal storage through the function pointer.
    struct Case {
        const char* name;
        std::function<void()> setup;
        int (*fn)(VX_MMC_MEM_S*);
        int result;
        const char* printed;
        VX_BOOL connected, mounted;
        const char* fs;
        int size, used, avail, pct;
        const char* mount_on;
    };
    // The missing and unmounted rows expect the flags to be written but the df fields left at
    // their marks. The internal storage differs: without a df line it still returns 0 with both
    // flags true, so a caller can't tell from the result that the sizes were not filled in.
    const Case cases[] = {
        {"sd missing", [] {}, Vx_Mmc_Get_Info, -1, "Make sure mmc connected.\n", VX_FALSE, VX_FALSE, "", -7, -7, -7, -7,
         ""},
        {"sd not mounted", [&] { media.insert(StorageModel::kSd, false); }, Vx_Mmc_Get_Info, -1,
         "Make sure mmc mount.\n", VX_TRUE, VX_FALSE, "", -7, -7, -7, -7, ""},
        {"sd mounted",
         [&] {
             media.insert(StorageModel::kSd, true);
             // With 1000 in size and 200 used, 800 are available and the use is 20%. The expected
             // mount point ends in a newline because it is the last word of the df line and the
             // line end is kept.
             media.set_space(StorageModel::kSd, 1000, 200);
         },
         Vx_Mmc_Get_Info, 0, "", VX_TRUE, VX_TRUE, "/dev/mmcblk1p1", 1000, 200, 800, 20, "/mnt/mmc\n"},
        {"usb missing", [] {}, Vx_Usb_Get_Info, -1, "Make sure usb connected.\n", VX_FALSE, VX_FALSE, "", -7, -7, -7,
         -7, ""},
        {"usb not mounted", [&] { media.insert(StorageModel::kUsb, false); }, Vx_Usb_Get_Info, -1,
         "usb doesn't mount\n", VX_TRUE, VX_FALSE, "", -7, -7, -7, -7, ""},
        {"usb mounted",
         [&] {
             media.insert(StorageModel::kUsb, true);
             // 5000001 of 15000000 is just over 33.3%, and the expected 34 shows that the
             // percentage is rounded up, as df does. The internal row is alike: 102400 of 3932160
             // is about 2.6% and gives 3.
             media.set_space(StorageModel::kUsb, 15000000, 5000001);
         },
         Vx_Usb_Get_Info, 0, "", VX_TRUE, VX_TRUE, "/dev/udisk1110p1", 15000000, 5000001, 9999999, 34, "/mnt/usb\n"},
        {"internal", [&] { media.set_space(StorageModel::kInternal, 3932160, 102400); }, Vx_UDISK_Get_Info, 0, "",
         VX_TRUE, VX_TRUE, "/dev/mmcblk0p1", 3932160, 102400, 3829760, 3, "/mnt/UDISK\n"},
        {"internal without a df line", [&] { media.set_mounted(StorageModel::kInternal, false); }, Vx_UDISK_Get_Info, 0,
         "", VX_TRUE, VX_TRUE, "", -7, -7, -7, -7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        media.remove(StorageModel::kSd);
        media.remove(StorageModel::kUsb);
        // The row for a missing df line unmounts the internal storage, so it is mounted again here
        // before each set-up.
        media.set_mounted(StorageModel::kInternal, true);
        c.setup();
        VX_MMC_MEM_S m = marked();
        int r = 0;
        // stdout_of returns the captured text, so the function's own result has to leave the
        // lambda through r.
        EXPECT_EQ(stdout_of([&] { r = c.fn(&m); }), c.printed);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(m.bConncted, c.connected);
        EXPECT_EQ(m.bMounted, c.mounted);
        EXPECT_STREQ(m.s8FileSystem, c.fs);
        EXPECT_EQ(m.s32Size, c.size);
        EXPECT_EQ(m.s32Used, c.used);
        EXPECT_EQ(m.s32Available, c.avail);
        EXPECT_EQ(m.s32Percent, c.pct);
        EXPECT_EQ(mount_on(m), c.mount_on);
        // A null record gives -1 in every row, including those where the medium is mounted and the
        // call would otherwise succeed.
        EXPECT_EQ(c.fn(nullptr), -1);
    }
}

TEST_F(StorageTest, DfLineParsing) {
    media.insert(StorageModel::kSd, true);
    // This device name has 14 + 60 = 74 characters. The row using it expects the first 63, and the
    // columns after it must still be read correctly.
    const std::string long_dev = "/dev/mmcblk1p1" + std::string(60, 'x');
    struct Case {
        std::string line;
        std::string fs;
        int size, used, avail, pct;
        std::string mount_on;
    };
    // The newline stays only where the mount point ends the line: with extra words after it, the
    // word stops at the space. In the last row the text up to and including /mnt/mmc takes 34
    // characters, so 127 - 34 = 93 of the 120 m's fit, and the cut also drops the newline.
    const Case cases[] = {
        {"/dev/mmcblk1p1      1000    200     800  20%   /mnt/mmc", "/dev/mmcblk1p1", 1000, 200, 800, 20, "/mnt/mmc\n"},
        {"/dev/mmcblk1p1 5000", "/dev/mmcblk1p1", 5000, -7, -7, -7, ""},  // missing columns keep their values
        {"/dev/mmcblk1p1 1 2 3 37% /mnt/mmc extra words", "/dev/mmcblk1p1", 1, 2, 3, 37, "/mnt/mmc"},
        {long_dev + " 9 8 1 89% /mnt/mmc", long_dev.substr(0, 63), 9, 8, 1, 89, "/mnt/mmc\n"},
        // The line is read up to 127 characters: the mount point is cut there.
        {"/dev/mmcblk1p1 1 1 0 100% /mnt/mmc" + std::string(120, 'm'), "/dev/mmcblk1p1", 1, 1, 0, 100,
         "/mnt/mmc" + std::string(127 - 34, 'm')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        media.set_df_line(StorageModel::kSd, c.line);
        // A fresh marked record for each row, otherwise the short line could pass with numbers
        // left by the row before.
        VX_MMC_MEM_S m = marked();
        EXPECT_EQ(Vx_Mmc_Get_Info(&m), 0);
        EXPECT_EQ(m.s8FileSystem, c.fs);
        EXPECT_EQ(m.s32Size, c.size);
        EXPECT_EQ(m.s32Used, c.used);
        EXPECT_EQ(m.s32Available, c.avail);
        EXPECT_EQ(m.s32Percent, c.pct);
        EXPECT_EQ(mount_on(m), c.mount_on);
    }
}

TEST_F(StorageTest, SdFormatErasesRemountsAndRecreatesFolders) {
    media.insert(StorageModel::kSd, true);
    ASSERT_TRUE(vxsim::write_file("/mnt/mmc/DCIM_Video/100_KOVA/MOV_0001.mp4", "data"));
    vxsim::shell_clear_log();
    EXPECT_EQ(Vx_Mmc_Format(), 0);
    // The order matters: files are erased while the card is still mounted, the sync precedes the
    // unmount, and mkdosfs runs on the unmounted partition. The folder script has to follow the
    // remount, or its folders would not land on the card.
    EXPECT_EQ(vxsim::shell_log(),
              (std::vector<std::string>{kSdConnect, "rm -rf /mnt/mmc/*", kSdMounted, "sync", "umount -l /mnt/mmc",
                                        "mkdosfs -F 32 /dev/mmcblk1p1", "mount -t vfat /dev/mmcblk1p1 /mnt/mmc",
                                        "sh /mnt/app_data/check_dir.sh", "sync"}));
    EXPECT_TRUE(media.mounted(StorageModel::kSd));
    EXPECT_EQ(media.formats(StorageModel::kSd), 1);
    // The old subfolder is gone while the top folders exist again, which shows that they were made
    // by the script after the format and are not leftovers.
    EXPECT_FALSE(vxsim::exists("/mnt/mmc/DCIM_Video/100_KOVA"));
    EXPECT_TRUE(vxsim::exists("/mnt/mmc/DCIM_Video"));
    EXPECT_TRUE(vxsim::exists("/mnt/mmc/DCIM_Picture"));
}

TEST_F(StorageTest, SdFormatFailures) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int result;
        const char* printed;
        const char* last_command;
    };
    // The last command shows where the sequence stopped. It is needed because a failed unmount and
    // a failed remount print the same "mmc mount err!" line. Likewise "sync" ends both the
    // successful row and the failing sync, and there the result tells them apart.
    const Case cases[] = {
        {"no card", [&] { media.remove(StorageModel::kSd); }, -1, "Make sure mmc connected.\n", kSdConnect},
        // An unmounted card skips the unmount and goes on to the format.
        {"not mounted", [&] { media.set_mounted(StorageModel::kSd, false); }, 0, "", "sync"},
        {"sync fails", [&] { media.fail_syncs(1); }, -1, "mmc sync err!\n", "sync"},
        {"unmount fails", [&] { media.fail_umounts(StorageModel::kSd, 1); }, -1, "mmc mount err!\n",
         "umount -l /mnt/mmc"},
        {"mkdosfs fails", [&] { media.fail_formats(StorageModel::kSd, 1); }, -1, "format mmc err\n",
         "mkdosfs -F 32 /dev/mmcblk1p1"},
        {"remount fails", [&] { media.fail_mounts(StorageModel::kSd, 1); }, -1, "mmc mount err!\n",
         "mount -t vfat /dev/mmcblk1p1 /mnt/mmc"},
        {"folder script fails", [&] { media.fail_folder_scripts(1); }, -1, "Error: mmc mkdir!\n",
         "sh /mnt/app_data/check_dir.sh"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The healthy state comes first and the row's fault second; the other way round, the reset
        // would wipe out the fault.
        insert_healthy(StorageModel::kSd);
        c.setup();
        vxsim::shell_clear_log();
        int r = 0;
        EXPECT_EQ(stdout_of([&] { r = Vx_Mmc_Format(); }), c.printed);
        EXPECT_EQ(r, c.result);
        // Calling back() on an empty vector is undefined, so an empty log has to end the test
        // here.
        ASSERT_FALSE(vxsim::shell_log().empty());
        EXPECT_EQ(vxsim::shell_log().back(), c.last_command);
    }
}

TEST_F(StorageTest, CardInitAndDestroy) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int (*fn)();
        int result;
        const char* printed;
        std::vector<std::string> commands;
    };
    // Destroy checks for the card and then goes through the same steps as the unmount. Init runs
    // no presence check of its own: its first command is the folder script. When the mount fails
    // two messages appear, the mount's own line and then init's, which ends in a carriage return.
    const Case cases[] = {
        {"destroy without a card",
         [&] { media.remove(StorageModel::kSd); },
         Vx_Mmc_Destroy,
         -1,
         "Make sure mmc connected.\n",
         {kSdConnect}},
        {"destroy unmounts", [] {}, Vx_Mmc_Destroy, 0, "", {kSdConnect, kSdMounted, "sync", "umount -l /mnt/mmc"}},
        {"destroy with a failing sync",
         [&] { media.fail_syncs(1); },
         Vx_Mmc_Destroy,
         -1,
         "mmc sync err!\n",
         {kSdConnect, kSdMounted, "sync"}},
        // The folder script runs first; its failure stops before the mount.
        {"init when the folder script fails",
         [&] { media.fail_folder_scripts(1); },
         Vx_Mmc_Init,
         -1,
         "Error: mmc mkdir!\n",
         {"sh /mnt/app_data/check_dir.sh"}},
        {"init when the mount fails",
         [&] { media.fail_mounts(StorageModel::kSd, 1); },
         Vx_Mmc_Init,
         -1,
         "mmc mount err!\nError: mmc mount!\r",
         {"sh /mnt/app_data/check_dir.sh", "mount -t vfat /dev/mmcblk1p1 /mnt/mmc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        insert_healthy(StorageModel::kSd);
        c.setup();
        vxsim::shell_clear_log();
        int r = 0;
        EXPECT_EQ(stdout_of([&] { r = c.fn(); }), c.printed);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(vxsim::shell_log(), c.commands);
    }
}

TEST_F(StorageTest, UsbFormatStepsAndFailures) {
    struct Case {
        const char* name;
        std::function<void()> setup;
        int result;
        const char* printed;
        size_t commands;  // commands run, counting the presence check
        bool mounted_after;
    };
    // The command count is also the step at which the row stops. A failed unmount leaves the stick
    // mounted, while a failed mkdosfs or mount comes after the unmount and leaves it unmounted.
    const Case cases[] = {
        {"formats", [] {}, 0, "", 6, true},
        {"no stick", [&] { media.remove(StorageModel::kUsb); }, -1, "Make sure usb connected.\n", 1, false},
        {"erase fails", [&] { media.fail_erases(StorageModel::kUsb, 1); }, -1, "rm usb err\n", 2, true},
        {"unmount fails", [&] { media.fail_umounts(StorageModel::kUsb, 1); }, -1, "umount usb err\n", 3, true},
        {"mkdosfs fails", [&] { media.fail_formats(StorageModel::kUsb, 1); }, -1, "format usb err\n", 4, false},
        {"mount fails", [&] { media.fail_mounts(StorageModel::kUsb, 1); }, -1, "mount usb err\n", 5, false},
    };
    // The full sequence of a successful format; a failing row must match its beginning. Unlike the
    // card's format, it has no look at /proc/mounts, no sync before the unmount and no folder
    // script.
    const std::vector<std::string> all = {kUsbConnect,
                                          "rm -rf /mnt/usb/*",
                                          "umount -l /mnt/usb",
                                          "mkdosfs -F 32 /dev/udisk1110p1",
                                          "mount -t vfat /dev/udisk1110p1 /mnt/usb",
                                          "sync"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        insert_healthy(StorageModel::kUsb);
        vxsim::write_file("/mnt/usb/old.jpg", "x");
        c.setup();
        vxsim::shell_clear_log();
        int r = 0;
        EXPECT_EQ(stdout_of([&] { r = Vx_Usb_Format(); }), c.printed);
        EXPECT_EQ(r, c.result);
        // A count of 3, for example, expects the presence check, the erase and the unmount, and
        // nothing after the step that failed.
        EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>(all.begin(), all.begin() + long(c.commands)));
        EXPECT_EQ(media.mounted(StorageModel::kUsb), c.mounted_after);
        if (c.mounted_after) {
            // When the unmount fails the count is 3 and the erase has already run, so the file is
            // gone although the format reports an error.
            EXPECT_EQ(vxsim::exists("/mnt/usb/old.jpg"), c.commands == 2);  // kept only when the erase failed
        }
    }
}

TEST_F(StorageTest, FileListOfTheCard) {
    // The caller owns the returned text and has to free it, so it is copied first. A null result
    // becomes "(null)", which fails the comparison instead of crashing the test.
    auto list = [] {
        char* text = Vx_Mmc_GetFileList();
        std::string s = text ? text : "(null)";
        free(text);
        return s;
    };
    // Both keys are present with empty arrays even without a card, so a reader of the list need
    // not handle a missing key.
    EXPECT_EQ(list(), "{\"Video\":[],\"Picture\":[]}");  // no card

    media.insert(StorageModel::kSd, true);
    vxsim::write_file("/mnt/mmc/Video/a.mp4", "v");
    // The expected list leaves this directory out: only files are reported.
    vxsim::make_dirs("/mnt/mmc/Video/sub");
    // A card without its picture folder lists what it has and the program goes on.
    std::string out = list();
    EXPECT_EQ(out, "{\"Video\":[{\"filename\":\"a.mp4\"}],\"Picture\":[]}");

    vxsim::write_file("/mnt/mmc/Picture/b.jpg", "p");
    cJSON* root = cJSON_Parse(list().c_str());
    ASSERT_NE(root, nullptr);
    // The item belongs to root and must not be used after cJSON_Delete. A missing key gives null
    // here too, as the cJSON getters pass null on, and the next line catches it.
    cJSON* pic = cJSON_GetArrayItem(cJSON_GetObjectItem(root, "Picture"), 0);
    ASSERT_NE(pic, nullptr);
    EXPECT_STREQ(cJSON_GetObjectItem(pic, "filename")->valuestring, "b.jpg");
    cJSON_Delete(root);
}

TEST_F(StorageTest, DeleteFilesOfTheCard) {
    // Presence is tested before the mount state, so each of the two refusals has its own message.
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(Vx_Mmc_DeleFile("a.mp4"), -1); }), "Make sure mmc connected.\n");
    media.insert(StorageModel::kSd, false);
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(Vx_Mmc_DeleFile("a.mp4"), -1); }), "Make sure mmc mount.\n");
    media.set_mounted(StorageModel::kSd, true);

    const char* names[] = {"a b;rm -rf x.mp4", "c.mp4", "keep.jpg"};
    for (const char* n : names) {
        // The same name goes into both folders, because one delete call is expected to remove it
        // from Video and from Picture.
        vxsim::write_file(std::string("/mnt/mmc/Video/") + n, "v");
        vxsim::write_file(std::string("/mnt/mmc/Picture/") + n, "p");
    }
    // From /mnt/mmc/Video, the two ".." steps of the name used below lead to /mnt, so the path
    // would end at exactly this file.
    vxsim::write_file("/mnt/app_data/system.ini", "{}");
    vxsim::shell_clear_log();

    // A name with shell characters is one file name, and no shell sees it.
    EXPECT_EQ(Vx_Mmc_DeleFile("a b;rm -rf x.mp4"), 0);
    EXPECT_FALSE(vxsim::exists("/mnt/mmc/Video/a b;rm -rf x.mp4"));
    EXPECT_FALSE(vxsim::exists("/mnt/mmc/Picture/a b;rm -rf x.mp4"));
    // A file that isn't there counts as deleted, and the call returns 0.
    EXPECT_EQ(Vx_Mmc_DeleFile("missing.mp4"), 0);
    // A name that would leave the folders is refused.
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(Vx_Mmc_DeleFile("../../app_data/system.ini"), -1); }),
              "Error: rm -rf /mnt/mmc/Video/../../app_data/system.ini\n");
    EXPECT_TRUE(vxsim::exists("/mnt/app_data/system.ini"));
    // The log is taken before the delete-all call below, which does use rm through the shell and
    // would fail this search.
    std::vector<std::string> log = vxsim::shell_log();
    for (const auto& cmd : log) EXPECT_EQ(cmd.find("rm"), std::string::npos) << cmd;
    EXPECT_TRUE(vxsim::exists("/mnt/mmc/Video/c.mp4"));

    // A null name means every file in both folders, so a caller must not pass null for a name it
    // failed to obtain.
    EXPECT_EQ(Vx_Mmc_DeleFile(nullptr), 0);
    log = vxsim::shell_log();
    // The last two entries are compared because the log also holds the commands of the earlier
    // calls.
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()),
              (std::vector<std::string>{"cd /mnt/mmc/Video && rm -rf *", "cd /mnt/mmc/Picture && rm -rf *"}));
    EXPECT_FALSE(vxsim::exists("/mnt/mmc/Video/c.mp4"));
    EXPECT_FALSE(vxsim::exists("/mnt/mmc/Picture/keep.jpg"));
    // The pattern removes the contents and leaves the folder itself, so later recordings still
    // have a place to go.
    EXPECT_TRUE(vxsim::exists("/mnt/mmc/Video"));
}

}  // namespace
