// The front-end's file lists and file store on stores made of the camera's
// own files: pages of 20 across the page boundaries, the whole listing held
// to the size it was given, the room check with whole 64-bit sizes and
// unreadable media, the copy's naming (a new folder per batch, the full
// store refused) and the paths the delete and copy calls refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vx_gui_object.h"
#include "port_path.h"
#include "sim.h"
#include "storage_model.h"
#include "store_fixture.h"
#include "support/stdout_of.h"
#include "vx_gui_files.h"
#include "vx_gui_state.h"

namespace {

using vxboard::StorageModel;

const std::string kSd = "/mnt/mmc", kUdisk = "/mnt/UDISK", kUsb = "/mnt/usb";

struct FilesTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    StorageModel media;
    void SetUp() override {
        ASSERT_TRUE(vxtest::source_files().ok);
        Vx_Gui_ResetState();
        media.insert(StorageModel::kSd, true);
    }
    void TearDown() override { Vx_Gui_ResetState(); }
    static void load(int memory, int kind, int begin) {
        Memory = memory;
        BeginCount = begin;
        vxtest::stdout_of([kind] { MiniguiTest::Vx_Get_File(kind); });
    }
    static std::string name(int kind, int folder, int n) {
        char s[64];
        snprintf(s, sizeof s, kind ? "/DCIM_Video/%03d_KOVA/MOV_%04d.mp4" : "/DCIM_Picture/%03d_KOVA/IMAG%04d.jpg",
                 folder, n);
        return s;
    }
};

// Pages of the store sizes that cross the page boundaries: the count, the
// page count, the slots filled newest first, and each thumbnail path.
TEST_F(FilesTest, PagesOfTwenty) {
    struct Case {
        int kind, count, begin;
        int pages, filled, first;  // first: number of the newest file on the page
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0},   {0, 7, 0, 0, 7, 7},   {0, 20, 0, 1, 20, 20},  {0, 23, 0, 1, 20, 23},
        {0, 23, 20, 1, 3, 3}, {0, 41, 40, 2, 1, 1}, {0, 41, 20, 2, 20, 21}, {0, 41, 60, 2, 0, 0},
        {1, 7, 0, 0, 7, 7},   {1, 23, 20, 1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + ", " + std::to_string(c.count) + " files from " +
                     std::to_string(c.begin));
        std::filesystem::remove_all(vxsim::host_path(kSd + "/DCIM_Picture"));
        std::filesystem::remove_all(vxsim::host_path(kSd + "/DCIM_Video"));
        ASSERT_TRUE(vxtest::make_store(kSd, c.kind == 1, c.count));
        // A stray file of the type elsewhere is listed but never counted.
        vxsim::write_file(kSd + (c.kind ? "/DCIM_Video/notes.mp4" : "/DCIM_Picture/notes.jpg"), "x");
        load(1, c.kind, c.begin);
        EXPECT_EQ(FileCount, c.count);
        EXPECT_EQ(ThmPageCount, c.pages);
        for (int i = 0; i < 20; ++i) {
            if (i >= c.filled) {
                EXPECT_STREQ(TotalPath[i], "") << i;
                continue;
            }
            const int n = c.first - i;
            EXPECT_EQ(std::string(TotalPath[i]), kSd + name(c.kind, 100, n)) << i;
            char thumb[64];
            snprintf(thumb, sizeof thumb,
                     c.kind ? "/DCIM_Video/.100_KOVA/MOV_%04d.jpg" : "/DCIM_Picture/.100_KOVA/IMAG%04d.jpg", n);
            EXPECT_EQ(std::string(ThumbPath[i]), kSd + thumb) << i;
        }
    }
    // The listing file is the camera's: one path a line, newest first.
    EXPECT_EQ(vxsim::read_file("/mnt/UDISK/video.txt").substr(0, 49),
              "/mnt/mmc/DCIM_Video/notes.mp4\n/mnt/mmc/DCIM_Video");
    // A storage that is not there lists nothing.
    media.remove(StorageModel::kUsb);
    load(2, 0, 0);
    EXPECT_EQ(FileCount, 0);
    EXPECT_STREQ(TotalPath[0], "");
}

// The whole listing holds exactly the entries it was sized for, in listing
// order, even when the store grows between the count and the page loads.
TEST_F(FilesTest, WholeListingBoundToItsBuffers) {
    ASSERT_TRUE(vxtest::make_store(kSd, false, 41));
    struct Case {
        int count_seen;  // FileCount when the load starts
        int held;
    };
    for (const Case c : {Case{41, 41}, Case{7, 7}, Case{0, 0}}) {
        SCOPED_TRACE(c.count_seen);
        load(1, 0, 20);
        FileCount = c.count_seen;  // a count from before files were added
        ASSERT_EQ(vxtest::stdout_of([] { EXPECT_EQ(Vx_Get_AllFile(1), 0); }).empty(), false);
        EXPECT_EQ(AllFileNum, c.held);
        EXPECT_EQ(CheckAllFree, 1);
        for (int i = 0; i < c.held; ++i) {
            EXPECT_EQ(std::string(AllTotal_Buffer[i]), kSd + name(0, 100, 41 - i)) << i;
            EXPECT_EQ(std::string(AllThumb_Buffer[i]).find("/.100_KOVA/IMAG"), size_t(21)) << i;
        }
        // The page shown before is loaded again.
        EXPECT_EQ(BeginCount, 20);
        EXPECT_EQ(std::string(TotalPath[0]), kSd + name(0, 100, 21));
        Vx_Free_AllFile();
        EXPECT_EQ(CheckAllFree, 0);
        EXPECT_EQ(AllTotal_Buffer, nullptr);
    }
}

// The room check: 10 MiB must stay free, the whole size counts, and a
// medium that cannot be queried is full.
TEST_F(FilesTest, RoomForAFile) {
    const std::string file = kSd + "/DCIM_Picture/100_KOVA/IMAG0001.jpg";
    struct Case {
        const char* what;
        int memory;
        int64_t free_kb;
        int64_t size;  // bytes
        int fits;
        const char* line;  // part of what it prints
    };
    const Case cases[] = {
        {"empty file, 10241 KiB free", 1, 10241, 0, 1, ""},
        {"empty file, 10240 KiB free", 1, 10240, 0, 0, "SD card available size < 10M"},
        {"size equal to the room", 1, 20000, 20000LL * 1024, 1, ""},
        {"one KiB more than the room", 1, 20000, 20001LL * 1024, 0, "File size overflow, SD card"},
        {"5 GiB on 3 GiB: the low 32 bits would fit", 1, 3LL << 20, 5LL << 30, 0, "but file size is 5368709120 B"},
        {"5 GiB on 6 GiB", 1, 6LL << 20, 5LL << 30, 1, ""},
        {"internal", 0, 20000, 1024, 1, ""},
        {"USB stick short of room", 2, 10000, 1024, 0, "USB drive available size < 10M"},
        {"no such storage", 7, 0, 1024, 1, ""},
    };
    media.insert(StorageModel::kUsb, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StorageModel::Medium m = c.memory == 0   ? StorageModel::kInternal
                                       : c.memory == 2 ? StorageModel::kUsb
                                                       : StorageModel::kSd;
        media.set_space(m, 64LL << 20, (64LL << 20) - c.free_kb);
        vxsim::write_file(file, "");
        ASSERT_EQ(port_truncate(file.c_str(), c.size), 0);  // sparse: no room taken on the PC
        int fits = -1;
        const std::string out = vxtest::stdout_of([&] { fits = Vx_Decode_Getsize(c.memory, file.c_str()); });
        EXPECT_EQ(fits, c.fits);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    // An SD card that does not answer is full, whatever it had before.
    media.set_space(StorageModel::kSd, 64LL << 20, 0);
    EXPECT_EQ(Vx_Decode_Getsize(1, file.c_str()), 1);
    media.remove(StorageModel::kSd);
    std::string out;
    out = vxtest::stdout_of([&] { EXPECT_EQ(Vx_Decode_Getsize(1, file.c_str()), 0); });
    EXPECT_NE(out.find("SD card abnormal state"), std::string::npos) << out;
    // A file that cannot be examined counts as empty.
    media.insert(StorageModel::kSd, true);
    EXPECT_EQ(Vx_Decode_Getsize(1, "/mnt/mmc/none.jpg"), 1);
}

// A copy's target: usable (2), short of room (0) or in error (1); a medium
// that stops answering is in error, whatever room it had at its last answer.
TEST_F(FilesTest, TargetState) {
    struct Case {
        const char* what;
        int storage;
        bool present, protect;
        int64_t free_kb;
        int state;
    };
    const Case cases[] = {
        {"internal with room", 0, true, false, 20000, 2},
        {"internal at 10240 KiB", 0, true, false, 10240, 0},
        {"SD with room", 1, true, false, 20000, 2},
        {"SD write-protected", 1, true, true, 20000, 1},
        {"SD short of room", 1, true, false, 5000, 0},
        {"SD gone after an answer with room", 1, false, false, 20000, 1},
        {"SD gone after an answer short of room", 1, false, false, 5000, 1},
        {"USB with room", 2, true, false, 20000, 2},
        {"USB gone", 2, false, false, 20000, 1},
        {"no such storage", 5, true, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StorageModel::Medium m = c.storage == 0   ? StorageModel::kInternal
                                       : c.storage == 2 ? StorageModel::kUsb
                                                        : StorageModel::kSd;
        if (c.storage != 0) media.insert(m, true);
        media.set_space(m, 64LL << 20, (64LL << 20) - c.free_kb);
        media.set_write_protect(c.protect);
        if (!c.present) {
            vxtest::stdout_of([&] { MiniguiTest::Vx_Get_MemoryState(c.storage); });  // the last answer
            media.remove(m);
        }
        int state = -1;
        vxtest::stdout_of([&] { state = MiniguiTest::Vx_Get_MemoryState(c.storage); });
        EXPECT_EQ(state, c.state);
    }
}

// Copies name their targets on the storage picked: a batch starts a new
// folder, numbered from 1, thumbnails in its hidden twin; an empty store
// starts at 100_KOVA; folder 999 refuses the batch and makes nothing.
TEST_F(FilesTest, CopyBatchesStartAFolder) {
    ASSERT_TRUE(vxtest::make_store(kUdisk, false, 2));
    ASSERT_TRUE(vxtest::make_store(kUdisk, true, 1));
    const std::string src[2] = {kUdisk + name(0, 100, 1), kUdisk + name(0, 100, 2)};
    const std::string thumbs[2] = {kUdisk + "/DCIM_Picture/.100_KOVA/IMAG0001.jpg",
                                   kUdisk + "/DCIM_Picture/.100_KOVA/IMAG0002.jpg"};
    media.insert(StorageModel::kUsb, true);
    struct Case {
        const char* what;
        int memory;
        int kind;
        int newest;  // newest folder already on the target, 0: none
        int in_newest;
        int copied;         // files the batch makes
        const char* first;  // the first copy, below the root name
    };
    const Case cases[] = {
        {"SD with 103_KOVA of 20", 1, 0, 103, 20, 2, "/104_KOVA/IMAG0001.jpg"},
        {"empty USB stick although an SD card is in", 2, 0, 0, 0, 2, "/100_KOVA/IMAG0001.jpg"},
        {"videos into 100_KOVA of 1", 1, 1, 100, 1, 1, "/101_KOVA/MOV_0001.mp4"},
        {"SD full at 999_KOVA", 1, 0, 999, 3, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = (c.memory == 1 ? kSd : kUsb) + (c.kind ? "/DCIM_Video" : "/DCIM_Picture");
        std::filesystem::remove_all(vxsim::host_path(root));
        for (int n = 1; n <= c.in_newest; ++n)
            ASSERT_TRUE(vxtest::put_file(c.memory == 1 ? kSd : kUsb, c.kind == 1, c.newest, n));
        Memory = c.memory;
        bCopyMode = 1;
        const int batch = c.kind ? 1 : 2;
        int made = 0;
        for (int i = 0; i < batch; ++i) {
            const std::string from = c.kind ? kUdisk + name(1, 100, 1) : src[i];
            const std::string thumb = c.kind ? kUdisk + "/DCIM_Video/.100_KOVA/MOV_0001.jpg" : thumbs[i];
            if (Vx_Storage_CopyFile(VX_INT8(c.kind), from.c_str(), 0) != 0) break;
            ASSERT_EQ(Vx_Storage_CopyFile(VX_INT8(c.kind), thumb.c_str(), 1), 0);
            ++made;
        }
        EXPECT_EQ(made, c.copied);
        if (!c.first) {
            EXPECT_FALSE(vxsim::exists(root + "/1000_KOVA"));
            EXPECT_EQ(bCopyMode, 1);
            bCopyMode = 0;
            continue;
        }
        EXPECT_EQ(bCopyMode, 0);
        const std::string first = root + c.first;
        EXPECT_EQ(vxsim::read_file(first), vxsim::read_file(c.kind ? kUdisk + name(1, 100, 1) : src[0]));
        std::string twin = first;
        twin.insert(root.size() + 1, ".");
        if (c.kind) twin.replace(twin.size() - 4, 4, ".jpg");
        EXPECT_EQ(vxsim::read_file(twin),
                  vxsim::read_file(c.kind ? kUdisk + "/DCIM_Video/.100_KOVA/MOV_0001.jpg" : thumbs[0]));
        if (c.kind == 0) {
            std::string second = first;
            second.replace(second.size() - 5, 1, "2");
            EXPECT_EQ(vxsim::read_file(second), vxsim::read_file(src[1]));
        }
    }
    // A copy that cannot be written leaves no partial target and says so.
    Memory = 1;
    vxsim::fail_file(vxsim::FileOp::Write, kSd + "/DCIM_Picture/", EIO);
    EXPECT_EQ(Vx_Storage_CopyFile(0, src[0].c_str(), 0), -1);
    vxsim::clear_file_faults();
    EXPECT_FALSE(vxsim::exists(kSd + "/DCIM_Picture/999_KOVA/IMAG0004.jpg"));
}

// Delete and copy take only files inside a store's photo and video folders,
// and hand the name to the file system whole: no shell ever runs.
TEST_F(FilesTest, PathsStayInsideTheStores) {
    vxsim::write_file("/mnt/app_data/system.ini", "{}");
    const std::string odd = kSd + "/DCIM_Picture/100_KOVA/IMAG0001 $(reboot);'x'.jpg";
    vxsim::write_file(odd, "odd");
    struct Case {
        std::string path;
        int result;
    };
    const Case cases[] = {
        {"/mnt/app_data/system.ini", -1},
        {kSd + "/DCIM_Picture/../../app_data/system.ini", -1},
        {kSd + "/DCIM_Picture/100_KOVA/./../../../app_data/system.ini", -1},
        {kSd + "/DCIM_Picture", -1},
        {"mnt/mmc/DCIM_Picture/100_KOVA/IMAG0001.jpg", -1},
        {kSd + "/DCIM_Music/100_KOVA/x.jpg", -1},
        {kSd + "/DCIM_Picture/100_KOVA/IMAG0009.jpg", 0},  // already gone
        {odd, 0},
    };
    Memory = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        vxtest::stdout_of([&] { EXPECT_EQ(Vx_Storage_DeleteFile(0, c.path.c_str()), c.result); });
        if (c.result < 0) {
            EXPECT_EQ(Vx_Storage_CopyFile(0, c.path.c_str(), 0), -1);
        }
    }
    EXPECT_TRUE(vxsim::exists("/mnt/app_data/system.ini"));
    EXPECT_FALSE(vxsim::exists(odd));
    EXPECT_FALSE(vxsim::exists(kSd + "/DCIM_Picture/100_KOVA/IMAG0001.jpg"));  // nothing copied
    EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>{});
    // A file the card will not let go of is reported, not taken as deleted.
    ASSERT_TRUE(vxtest::put_file(kSd, false, 100, 1));
    const std::string kept = kSd + name(0, 100, 1);
    vxsim::fail_file(vxsim::FileOp::Unlink, kept, EROFS);
    vxtest::stdout_of([&] { EXPECT_EQ(Vx_Storage_DeleteFile(0, kept.c_str()), -1); });
    vxsim::clear_file_faults();
    EXPECT_TRUE(vxsim::exists(kept));
}

}  // namespace
