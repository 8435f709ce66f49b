// File store on real folders of the simulated media: next names and folders,
// root choice, the listing against the host's own find and sort, paging,
// thumbnail paths, copy and delete of hostile names, the full store.
#include <gtest/gtest.h>

#include "support/stdout_of.h"
#include "support/text_match.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "port_path.h"
#include "sim.h"
#include "storage_model.h"
#include "vx_sdk_config.h"
#include "vx_storage.h"

namespace {

namespace fs = std::filesystem;
using vxboard::StorageModel;
using vxtest::stdout_of;

// Type 0 files live under the picture directory and type 1 under the video one. The tests choose
// between the two constants by the type they pass to the store.
const char kPhotos[] = "/mnt/UDISK/DCIM_Picture";
const char kVideos[] = "/mnt/UDISK/DCIM_Video";
// Compared letter for letter with the simulated shell's log, so a change of spacing or quoting in
// the store's presence check has to be made here as well.
const char kSdCheck[] = "ls /dev | grep -w \"mmcblk1\" >> /dev/null";

// One page of listing entries, a fixed-length path to a slot, in the shape that
// Vx_Storage_ArrayFile and Vx_Storage_ThumbFile fill.
typedef VX_INT8 Page[VX_STORAGE_PAGE_SLOTS][VX_STORAGE_PATH_LEN];

struct FileStoreTest : ::testing::Test {
    vxsim::Sandbox sb;
    StorageModel media;

    // g_stConfig is global and outlives each fixture, so it is cleared before a test reads its
    // list file or its thumbnail flag.
    FileStoreTest() { Vx_SdkConfig_Clear(&g_stConfig); }
    // A successful count leaves its listing open in g_stConfig.pstListFile for paging. The
    // destructor body runs before the members are destroyed, so the file is closed while the
    // sandbox still exists, and the NULL keeps a closed handle out of the next test.
    ~FileStoreTest() override {
        if (g_stConfig.pstListFile) fclose(g_stConfig.pstListFile);
        g_stConfig.pstListFile = NULL;
    }

    // Board paths of the files (and, with a trailing slash, folders) to make.
    static void make(const std::string& base, const std::vector<std::string>& entries) {
        // The base is made even for an empty entry list, which gives the cases an existing type
        // directory with nothing in it.
        vxsim::make_dirs(base);
        for (const auto& e : entries) {
            // back() needs at least one character, so an entry must not be an empty string.
            if (e.back() == '/')
                vxsim::make_dirs(base + "/" + e);
            else
                vxsim::write_file(base + "/" + e, "");
        }
    }
    // Every path below a board folder, relative to it, folders with a trailing slash.
    static std::set<std::string> tree(const std::string& base) {
        std::set<std::string> out;
        std::error_code ec;
        std::string top = vxsim::host_path(base);
        // A base that cannot be opened sets ec and gives the end iterator, so the result is an
        // empty set and no exception. Cutting top.size() + 1 characters also drops the slash after
        // the base.
        for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator(); ++it)
            out.insert(it->path().string().substr(top.size() + 1) + (it->is_directory() ? "/" : ""));
        return out;
    }
    // "root/folder/file" of the next name, or "fail".
    static std::string next(VX_INT8 type, bool thumb = false) {
        char root[VX_STORAGE_ROOT_LEN] = {}, dir[VX_STORAGE_NAME_LEN] = {}, file[VX_STORAGE_NAME_LEN] = {};
        // The thumbnail choice is not a parameter of Vx_Storage_FileName but a flag in the global
        // configuration. It is put back to 0 after the call, or later calls in the same test would
        // name thumbnails too.
        g_stConfig.bLoadThumb = thumb;
        int r = Vx_Storage_FileName(type, root, dir, file);
        g_stConfig.bLoadThumb = 0;
        return r == 0 ? std::string(root) + "/" + dir + "/" + file : "fail";
    }
    static int count(VX_INT8 type, const std::string& root) {
        // Vx_Storage_GetCount adds to what it is given, so the counter starts at 0 here. A refused
        // or failed count comes back as -1, which no real count can be.
        VX_INT32 n = 0;
        return Vx_Storage_GetCount(type, root.c_str(), &n) == 0 ? n : -1;
    }
    // The host's own find and sort, run in the sandbox on a board folder.
    std::string host_listing(const std::string& board_dir, const char* ext) const {
        // The output file lies at the top of the sandbox, outside the board folder being searched,
        // so find cannot list its own result.
        std::string out = sb.dir() + "/host_listing.txt";
        // substr(1) makes the board path relative to the sandbox, "/mnt/UDISK" becoming
        // "mnt/UDISK". The regex drops each path with a component that starts with a dot, and
        // LC_ALL=C makes sort compare bytes, so the order does not depend on the host's language.
        std::string cmd = "cd '" + sb.dir() + "' && LC_ALL=C find " + board_dir.substr(1) + " -name \"*" + ext +
                          "\" ! -regex '.*/\\.[^/]*.*' | LC_ALL=C sort -r > '" + out + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream f(out, std::ios::binary);
        std::string text, line;
        // find printed the folder without its leading slash; every line shares that prefix, so the order holds.
        while (std::getline(f, line)) text += "/" + line + "\n";
        return text;
    }
};

TEST_F(FileStoreTest, NextNamesFollowTheFoldersOnTheMedium) {
    // entries is the medium before the call. name and made are the two results, since asking for a
    // name can also create folders.
    struct Case {
        const char* what;
        VX_INT8 type;
        bool thumb;
        std::vector<std::string> entries;  // below the type directory
        const char* name;                  // below the type directory, or "fail"
        std::vector<std::string> made;     // folders the call makes
    };
    // The number comes from the highest numbered folder and the highest file in it: 105_KOVA with
    // files 7 and 3 gives 8. After file 999 a photo or video moves on to folder 106, file 1. A
    // thumbnail takes the number of the newest file instead, so it stays at 999 in .105_KOVA.
    const Case cases[] = {
        {"empty root", 0, false, {}, "100_KOVA/IMAG0001.jpg", {"100_KOVA/"}},
        {"empty root, video", 1, false, {}, "100_KOVA/MOV_0001.mp4", {"100_KOVA/"}},
        {"empty root, thumbnail", 0, true, {}, ".100_KOVA/IMAG0001.jpg", {".100_KOVA/"}},
        {"gaps are not filled",
         0,
         false,
         {"104_KOVA/IMAG0100.jpg", "105_KOVA/IMAG0007.jpg", "105_KOVA/IMAG0003.jpg"},
         "105_KOVA/IMAG0008.jpg",
         {}},
        {"an empty newest folder starts at 1",
         0,
         false,
         {"104_KOVA/IMAG0100.jpg", "105_KOVA/"},
         "105_KOVA/IMAG0001.jpg",
         {}},
        {"roll-over makes the folder and its twin",
         1,
         false,
         {"105_KOVA/MOV_0999.mp4"},
         "106_KOVA/MOV_0001.mp4",
         {"106_KOVA/", ".106_KOVA/"}},
        {"thumbnail of file 999", 1, true, {"105_KOVA/MOV_0999.mp4"}, ".105_KOVA/MOV_0999.jpg", {".105_KOVA/"}},
        {"thumbnail twin already there",
         0,
         true,
         {"105_KOVA/IMAG0007.jpg", ".105_KOVA/IMAG0006.jpg"},
         ".105_KOVA/IMAG0007.jpg",
         {}},
        {"full store", 0, false, {"998_KOVA/IMAG0999.jpg", "999_KOVA/IMAG0999.jpg"}, "fail", {}},
        {"full store names thumbnails", 0, true, {"999_KOVA/IMAG0999.jpg"}, ".999_KOVA/IMAG0999.jpg", {".999_KOVA/"}},
        {"1000_KOVA and IMAG1000 are out of range",
         0,
         false,
         {"1000_KOVA/IMAG0005.jpg", "105_KOVA/IMAG1000.jpg", "105_KOVA/IMAG0004.jpg"},
         "105_KOVA/IMAG0005.jpg",
         {}},
        {"abc_KOVA never raises the number",
         0,
         false,
         {"abc_KOVA/", "101_KOVA/IMAG0002.jpg"},
         "101_KOVA/IMAG0003.jpg",
         {}},
        {"other types and kinds are not counted",
         0,
         false,
         {"105_KOVA/IMAG0002.jpg", "105_KOVA/MOV_0040.mp4", "105_KOVA/IMAG0050.jpg/", "200_KOVA", "300_kova/"},
         "105_KOVA/IMAG0003.jpg",
         {}},
        // Numbering starts afresh where only twins or unnumbered folders are
        // left (the folders deleted on a computer): the medium still records.
        {"only hidden twins",
         0,
         false,
         {".100_KOVA/", ".101_KOVA/IMAG0003.jpg"},
         "100_KOVA/IMAG0001.jpg",
         {"100_KOVA/"}},
        {"only unnumbered folders", 1, false, {"abc_KOVA/MOV_0001.mp4"}, "100_KOVA/MOV_0001.mp4", {"100_KOVA/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string base = c.type ? kVideos : kPhotos;
        // The whole medium is wiped between cases, because a folder left from the last case would
        // raise the next number.
        fs::remove_all(vxsim::host_path("/mnt/UDISK"));
        vxsim::make_dirs("/mnt/UDISK");
        make(base, c.entries);
        // Taken after the entries are made and before the call, so the difference with the tree
        // afterwards holds just what the call itself created.
        auto before = tree(base);
        std::string want = std::string(c.name) == "fail" ? "fail" : base + "/" + c.name;
        EXPECT_EQ(next(c.type, c.thumb), want);
        std::set<std::string> made;
        for (const auto& p : tree(base))
            if (!before.count(p)) made.insert(p);
        // An exact comparison, so a folder made without need fails the case as much as a missing
        // one. The twin .106_KOVA, for example, is expected at a roll-over but not for a first
        // folder.
        EXPECT_EQ(made, std::set<std::string>(c.made.begin(), c.made.end()));
    }
}

TEST_F(FileStoreTest, BadRequestsNameNothing) {
    char root[VX_STORAGE_ROOT_LEN], dir[VX_STORAGE_NAME_LEN], file[VX_STORAGE_NAME_LEN];
    // Types 0 and 1 are the valid ones, and each of the three output buffers is required. The
    // check after these calls shows that a refusal comes before the type directory is made.
    EXPECT_EQ(Vx_Storage_FileName(2, root, dir, file), -1);
    EXPECT_EQ(Vx_Storage_FileName(0, NULL, dir, file), -1);
    EXPECT_EQ(Vx_Storage_FileName(0, root, NULL, file), -1);
    EXPECT_EQ(Vx_Storage_FileName(0, root, dir, NULL), -1);
    EXPECT_FALSE(vxsim::exists(kPhotos));
    // A type directory that cannot be made, or a newest folder that cannot be opened.
    vxsim::fail_file(vxsim::FileOp::Mkdir, kPhotos, EIO, 1);
    stdout_of([] { EXPECT_EQ(next(0), "fail"); });
    const std::string folder = vxsim::host_path(std::string(kPhotos) + "/100_KOVA");
    vxsim::make_dirs(std::string(kPhotos) + "/100_KOVA");
    // Without permissions an ordinary user cannot open the newest folder, so its highest file
    // number is unknown and no name may be given out.
    chmod(folder.c_str(), 0);
    if (DIR* d = opendir(folder.c_str()))
        closedir(d);  // run as root, which opens every folder
    else
        EXPECT_EQ(next(0), "fail");
    // The permissions come back before the next step writes a file into this folder.
    chmod(folder.c_str(), 0755);
    // A folder the roll-over cannot make is a failure, not a name in a missing folder.
    vxsim::write_file(std::string(kPhotos) + "/100_KOVA/IMAG0999.jpg", "");
    // The fault strikes once. The same request then succeeds with 101_KOVA/IMAG0001.jpg, so a
    // failed roll-over leaves nothing behind that changes the next answer.
    vxsim::fail_file(vxsim::FileOp::Mkdir, std::string(kPhotos) + "/101_KOVA", EROFS, 1);
    stdout_of([] { EXPECT_EQ(next(0), "fail"); });
    EXPECT_EQ(next(0), std::string(kPhotos) + "/101_KOVA/IMAG0001.jpg");
}

TEST_F(FileStoreTest, RootFollowsTheMediaPresent) {
    struct Case {
        bool sd, usb, usb_mounted;
        const char* root;
    };
    // The SD card comes before USB, and USB counts only while it is mounted. With neither, or with
    // a USB medium that is present but not mounted, the root falls back to /mnt/UDISK.
    const Case cases[] = {
        {false, false, false, "/mnt/UDISK"}, {true, false, false, "/mnt/mmc"},   {true, true, true, "/mnt/mmc"},
        {false, true, true, "/mnt/usb"},     {false, true, false, "/mnt/UDISK"},
    };
    for (const auto& c : cases) {
        // Both media are taken out first, so a case does not inherit a card or a stick from the
        // one before it.
        media.remove(StorageModel::kSd);
        media.remove(StorageModel::kUsb);
        if (c.sd) media.insert(StorageModel::kSd, true);
        if (c.usb) media.insert(StorageModel::kUsb, c.usb_mounted);
        for (VX_INT8 type : {0, 1}) {
            SCOPED_TRACE(std::string(c.root) + (type ? " video" : " photo"));
            // Cleared after the media are set up, so the log holds just the commands of
            // Vx_Storage_SetRoot and of the Vx_Storage_FileName call inside next(). Together they
            // account for the two presence checks expected below.
            vxsim::shell_clear_log();
            char root[VX_STORAGE_ROOT_LEN];
            ASSERT_EQ(Vx_Storage_SetRoot(type, root), 0);
            std::string want = std::string(c.root) + (type ? "/DCIM_Video" : "/DCIM_Picture");
            EXPECT_EQ(root, want);
            EXPECT_TRUE(fs::is_directory(vxsim::host_path(want)));
            EXPECT_EQ(next(type), want + (type ? "/100_KOVA/MOV_0001.mp4" : "/100_KOVA/IMAG0001.jpg"));
            // The presence check is the only command; no path reaches the shell.
            EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>(2, kSdCheck));
        }
    }
}

TEST_F(FileStoreTest, ChosenRootsArePrintedAndNotMade) {
    struct Case {
        VX_INT8 type, root_type;
        int ret;
        const char* root;
    };
    // The root type picks the medium by number: 0 for /mnt/UDISK, 1 for /mnt/mmc and 2 for
    // /mnt/usb. Root type 3 and file type 2 are the first values out of range and are refused.
    const Case cases[] = {
        {0, 0, 0, "/mnt/UDISK/DCIM_Picture"},
        {1, 1, 0, "/mnt/mmc/DCIM_Video"},
        {0, 2, 0, "/mnt/usb/DCIM_Picture"},
        {1, 3, -1, ""},
        {2, 0, -1, ""},
    };
    const char* bases[] = {"/mnt/UDISK", "/mnt/mmc", "/mnt/usb"};
    for (const auto& c : cases) {
        // Zeroed so that a refused call can be seen to leave the buffer alone: the expected root
        // is then the empty string.
        char root[VX_STORAGE_ROOT_LEN] = {};
        std::string out = stdout_of([&] { EXPECT_EQ(Vx_Storage_ChooseRoot(c.type, c.root_type, root), c.ret); });
        EXPECT_STREQ(root, c.root);
        // The guard also keeps the index in range, as root type 3 would read past the three
        // entries of bases.
        if (c.ret == 0) {
            EXPECT_EQ(out, std::string("the ps8RootName = ") + c.root + ", ps8RootPath = " + bases[(int)c.root_type] +
                               ", ps8FileType = " + (c.type ? "DCIM_Video" : "DCIM_Picture") + "\n\n");
            // Choosing a root only composes its name, unlike Vx_Storage_SetRoot, whose directory
            // exists after the call.
            EXPECT_FALSE(vxsim::exists(c.root));
        }
    }
}

TEST_F(FileStoreTest, ListingIsByteForByteTheHostsFindAndSort) {
    // The mix covers hidden files and folders, names with blanks, quotes and shell syntax, bytes
    // that are not valid UTF-8, a folder named like a picture, an extension in capitals and one
    // that is not at the end.
    const std::vector<std::string> entries = {"100_KOVA/IMAG0001.jpg",
                                              "100_KOVA/IMAG0002.jpg",
                                              "102_KOVA/IMAG0010.jpg",
                                              "101_KOVA/IMAG0999.jpg",
                                              ".100_KOVA/IMAG0001.jpg",
                                              ".102_KOVA/IMAG0010.jpg",
                                              "100_KOVA/MOV_0003.mp4",
                                              "100_KOVA/MOV_0001.mp4",
                                              ".100_KOVA/MOV_0001.jpg",
                                              "notes.jpg",
                                              "clip.mp4",
                                              "1000_KOVA/IMAG0001.jpg",
                                              "abc_KOVA/IMAG0002.jpg",
                                              "sub/deeper/100_KOVA/IMAG0003.jpg",
                                              "sub/.hidden/100_KOVA/IMAG0004.jpg",
                                              "sub/.x.jpg",
                                              "a b/c d.jpg",
                                              "q/it's \"q\".jpg",
                                              "q/$(touch pwned).jpg",
                                              "q/`id`.mp4",
                                              "q/-rf.jpg",
                                              "q/\xc3\xa9t\xc3\xa9.jpg",
                                              "q/\xff\x80.mp4",
                                              "dir.jpg/inner.jpg",
                                              "UPPER.JPG",
                                              "x.jpg.bak",
                                              ".jpg",
                                              "q/.jpg",
                                              "100_KOVA/IMAG0005.jpg/",
                                              "empty/"};
    for (const char* base : {kPhotos, kVideos}) make(base, entries);
    // find prints a link whose own name matches but does not descend into a linked folder. So
    // link.jpg belongs in the listing, and nothing below linkdir does.
    fs::create_symlink("100_KOVA/IMAG0001.jpg", vxsim::host_path(std::string(kPhotos) + "/link.jpg"));
    fs::create_directory_symlink("sub", vxsim::host_path(std::string(kPhotos) + "/linkdir"));
    struct Case {
        VX_INT8 type;
        const char* base;
        const char* ext;
        const char* file;
        // The eight photos are files 1 and 2 of 100_KOVA, one each in 101_KOVA, 102_KOVA,
        // 1000_KOVA, abc_KOVA and sub/deeper/100_KOVA, and the folder named IMAG0005.jpg, as only
        // the name is judged. Other lines are listed but not counted.
        int valid;
    };
    // Valid: folder "_KOVA", prefix, four digits, wherever the folder lies (the rule reads the line's end).
    const Case cases[] = {{0, kPhotos, ".jpg", "/mnt/UDISK/photo.txt", 8},
                          {1, kVideos, ".mp4", "/mnt/UDISK/video.txt", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(count(c.type, c.base), c.valid);
        std::string mine = vxsim::read_file(c.file);
        // Compared as whole text, so order, line ends and odd bytes all have to match, not just
        // the set of names.
        EXPECT_EQ(mine, host_listing(c.base, c.ext));
        EXPECT_EQ(mine.find("/."), std::string::npos);
    }
    // A missing root lists nothing.
    EXPECT_EQ(count(0, "/mnt/mmc/DCIM_Picture"), 0);
    // The listing of the earlier case has been replaced by an empty one, so entries of another
    // root cannot be paged from it.
    EXPECT_EQ(vxsim::read_file("/mnt/UDISK/photo.txt"), "");
    EXPECT_FALSE(vxsim::exists("/app/pwned"));
    // No command was run at all, so the names with shell syntax never had a shell to expand them.
    EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>{});
}

TEST_F(FileStoreTest, ListingLeavesOutWhatCannotBeOneLineOfASlot) {
    // A name holding a line end would split into a line of its own that reads
    // as a valid entry; a path too long for a slot would be read in two
    // pieces, the last of which looks valid.
    std::string deep = "d";
    while (deep.size() < 120) deep += "/dddddddddd";
    // Split at its line end, the second entry would leave "200_KOVA/MOV_0001.mp4" and the third
    // "/300_KOVA/MOV_0002.mp4" at the start of a line. The two plain entries are the only ones
    // that may count.
    make(kVideos, {"100_KOVA/MOV_0001.mp4", "x\n200_KOVA/MOV_0001.mp4", "y\n/300_KOVA/MOV_0002.mp4",
                   deep + "/100_KOVA/MOV_0007.mp4", "100_KOVA/MOV_0002.mp4"});
    EXPECT_EQ(count(1, kVideos), 2);
    Page page = {};
    // Pages the listing that the count has just left open. It is sorted in reverse, so the newer
    // file 2 comes first.
    ASSERT_EQ(Vx_Storage_ArrayFile(1, kVideos, page, 0), 0);
    EXPECT_STREQ(page[0], "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0002.mp4");
    EXPECT_STREQ(page[1], "/mnt/UDISK/DCIM_Video/100_KOVA/MOV_0001.mp4");
    EXPECT_STREQ(page[2], "");
    EXPECT_EQ(vxsim::read_file("/mnt/UDISK/video.txt").find('\n' + std::string("200_KOVA")), std::string::npos);
}

TEST_F(FileStoreTest, ListingLinesWithANulOrNoLineEndAreNoEntries) {
    // Text after a NUL would be lost and the line read without its line end;
    // a file cut short ends in a line without one.
    const std::string listing = std::string(kVideos) + "/101_KOVA/MOV_0002.mp4\n" + kVideos +
                                "/100_KOVA/MOV_0001.mp4\x80" + std::string(7, '\0') + "ISK/DCIM_Video/notes.mp4\n" +
                                kVideos + "/100_KOVA/MOV_0003.mp4\0\n" + kVideos +
                                "/100_KOVA/MOV_0001.\x96\x8f\x98\xed";
    // The listing is written by hand and opened below in place of a count, because the store's own
    // listing would not contain such lines. The fixture's destructor closes the handle.
    vxsim::write_file("/mnt/UDISK/video.txt", listing);
    g_stConfig.pstListFile = port_fopen("/mnt/UDISK/video.txt", "r");
    ASSERT_NE(g_stConfig.pstListFile, nullptr);
    Page page = {};
    // The root may be NULL here, as the entries come from the open listing and carry their full
    // paths.
    ASSERT_EQ(Vx_Storage_ArrayFile(1, NULL, page, 0), 0);
    EXPECT_EQ(std::string(page[0]), std::string(kVideos) + "/101_KOVA/MOV_0002.mp4");
    EXPECT_STREQ(page[1], "");
}

TEST_F(FileStoreTest, PagesTakeTwentyValidEntriesFromTheStart) {
    std::vector<std::string> files;
    // Files 1 to 30 go to 100_KOVA and 31 to 45 to 101_KOVA. The file number rises with the
    // folder, so the reverse path order is simply 45 down to 1.
    for (int i = 1; i <= 45; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%d_KOVA/MOV_%04d.mp4", i <= 30 ? 100 : 101, i);
        files.push_back(name);
    }
    files.push_back("notes.mp4");  // listed, never counted or paged
    files.push_back("100_KOVA/MOV_0003.mp4.mp4");
    make(kVideos, files);
    ASSERT_EQ(count(1, kVideos), 45);
    struct Case {
        int start;
        int first, filled;  // newest first: entry n is file 45 - n
    };
    // Start 20 skips files 45 to 26 and begins with 25, and start 40 has only five left. A
    // negative start shifts the page instead: with -3 the first three slots are passed over and
    // the other 17 take files 45 to 29.
    const Case cases[] = {{0, 45, 20}, {20, 25, 20}, {40, 5, 5}, {44, 1, 1}, {60, 0, 0}, {-3, 45, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Page page;
        // Each slot starts as a terminated run of x, so a slot the call did not write can be told
        // from one it cleared. Slots without an entry are expected to keep this filling.
        std::memset(page, 'x', sizeof page);
        for (auto& slot : page) slot[VX_STORAGE_PATH_LEN - 1] = '\0';
        const std::string untouched(page[0]);
        // The same open listing serves every case, and start -3 follows start 60, so a call has to
        // find its place from the beginning of the file and not from where the last one stopped.
        ASSERT_EQ(Vx_Storage_ArrayFile(1, NULL, page, c.start), 0);
        int skip = c.start < 0 ? -c.start : 0;
        for (int i = 0; i < VX_STORAGE_PAGE_SLOTS; ++i) {
            // k is the entry that belongs in slot i. With start -3, slot 3 has k = 0 and file 45,
            // and slot 19 has k = 16 and file 29.
            int k = i - skip;
            if (k < 0 || k >= c.filled) {
                EXPECT_EQ(page[i], untouched) << i;
                continue;
            }
            int n = c.first - k;
            char want[64];
            std::snprintf(want, sizeof want, "%s/%d_KOVA/MOV_%04d.mp4", kVideos, n <= 30 ? 100 : 101, n);
            EXPECT_STREQ(page[i], want) << i;
        }
    }
    // A closed listing pages nothing.
    fclose(g_stConfig.pstListFile);
    // Marks the listing as closed for the store and also stops the fixture's destructor from
    // closing the same handle again.
    g_stConfig.pstListFile = NULL;
    Page page = {};
    EXPECT_EQ(Vx_Storage_ArrayFile(1, NULL, page, 0), -1);
    EXPECT_STREQ(page[0], "");
}

TEST_F(FileStoreTest, CountAddsToTheCallersCounter) {
    make(kPhotos, {"100_KOVA/IMAG0001.jpg", "100_KOVA/IMAG0002.jpg", "100_KOVA/IMAG0003.jpg"});
    VX_INT32 n = 0;
    ASSERT_EQ(Vx_Storage_GetCount(0, kPhotos, &n), 0);
    FILE* first = g_stConfig.pstListFile;
    ASSERT_NE(first, nullptr);
    // The counter is deliberately not reset between the two calls: three files counted twice give
    // 6.
    ASSERT_EQ(Vx_Storage_GetCount(0, kPhotos, &n), 0);
    EXPECT_EQ(n, 6);  // callers set it to 0 first
    // A listing that cannot be written is not read: the old one would page stale entries.
    vxsim::fail_file(vxsim::FileOp::Open, "/mnt/UDISK/photo.txt", EIO, 1);
    std::string out = stdout_of([&] { EXPECT_EQ(Vx_Storage_GetCount(0, kPhotos, &n), -1); });
    EXPECT_EQ(out, "open fail\n\n");
    EXPECT_EQ(n, 6);
    // With the handle gone, a later Vx_Storage_ArrayFile returns -1 and cannot page what an
    // earlier count listed.
    EXPECT_EQ(g_stConfig.pstListFile, nullptr);
    // Here the file opens but its writes fail, and the fault lasts until clear_file_faults. A
    // listing that is only partly written must fail the count just as an unopened one does.
    vxsim::fail_file(vxsim::FileOp::Write, "/mnt/UDISK/photo.txt", ENOSPC, -1);
    stdout_of([] { EXPECT_EQ(count(0, kPhotos), -1); });
    vxsim::clear_file_faults();
    EXPECT_EQ(Vx_Storage_GetCount(2, kPhotos, &n), -1);
    EXPECT_EQ(Vx_Storage_GetCount(0, kPhotos, NULL), -1);
}

// The calls of the count in a source text whose counter is not set to 0 in
// the lines just before the call ("line: counter"); a call whose counter is
// not "&name" cannot be checked and is reported as such.
std::vector<std::string> uncleared_counts(const std::string& text) {
    // Captures what follows the & in the third argument. The odd-looking set begins with ] and [
    // so that both are taken literally, which lets names such as a.b, p->n and v[i] match whole.
    const vxtest::Regex counter(
        "Vx_Storage_GetCount[[:space:]]*\\([^,]*,[^,]*,[[:space:]]*&[[:space:]]*([A-Za-z_][][A-Za-z0-9_.>-]*)[[:space:]"
        "]*\\)");
    std::vector<std::string> lines, out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A definition (at the line's start) is no call.
        if (lines[i].find("Vx_Storage_GetCount(") == std::string::npos || lines[i].rfind("VX_INT32 ", 0) == 0) continue;
        // Matching goes line by line, so a call whose arguments run on to the next line finds no
        // counter and is reported with "?".
        const auto m = counter.all(lines[i]);
        const std::string var = m.empty() ? "?" : m[0][1];
        bool cleared = false;
        for (size_t j = i >= 12 ? i - 12 : 0; j < i && !cleared && var != "?"; ++j)
            cleared = lines[j].find(var + " = 0;") != std::string::npos;
        if (!cleared) out.push_back(std::to_string(i + 1) + ": " + var);
    }
    return out;
}

// The count adds to the caller's counter: every caller sets it to 0 first.
TEST_F(FileStoreTest, EveryCountCallerClearsItsCounter) {
    const std::string sample =
        "    g_stConfig.s32FileCount = 0;\n"
        "    Vx_Storage_ChooseRoot(1, s8Root, g_stConfig.as8RootName);\n"
        "    Vx_Storage_GetCount(1, g_stConfig.as8RootName, &g_stConfig.s32FileCount);\n"
        "    Vx_Storage_GetCount(0, as8Root, &s32Photos);\n"
        "    Vx_Storage_GetCount(0, as8Root, ps32Count);\n";
    EXPECT_EQ(uncleared_counts(sample), (std::vector<std::string>{"4: s32Photos", "5: ?"}));

    const fs::path top = fs::path(VX_TEST_DATA_DIR).parent_path().parent_path().parent_path();
    for (const fs::path& dir : {top / "camapp", top / "guiapp"}) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
            // Only .cpp sources are scanned, and the store's own source is left out, since the
            // rule is one for its callers.
            if (it->path().extension() != ".cpp" || it->path().filename() == "vx_storage.cpp") continue;
            std::ifstream f(it->path());
            std::stringstream text;
            text << f.rdbuf();
            EXPECT_EQ(uncleared_counts(text.str()), std::vector<std::string>{}) << it->path();
        }
    }
}

TEST_F(FileStoreTest, ThumbnailPathsOfAPage) {
    // The slots are copied into g_stConfig.as8PageName, which is where Vx_Storage_ThumbFile reads
    // its page from. thumbs is the result slot by slot.
    struct Case {
        VX_INT8 type;
        const char* root;
        std::vector<std::string> slots;
        std::vector<std::string> thumbs;
    };
    std::string long_entry = std::string(kVideos) + "/sub/sub/sub/sub/100_KOVA/MOV_0001.mp4";  // 35 below the root
    // A thumbnail path puts a dot before the folder below the root and, for videos, turns .mp4
    // into .jpg. The deep entry and the one under another root give an empty path. An empty slot
    // still gets the fixed parts, "/." for photos and "/..jpg" for videos.
    const Case cases[] = {
        {0,
         kPhotos,
         {std::string(kPhotos) + "/100_KOVA/IMAG0001.jpg", std::string(kPhotos) + "/105_KOVA/IMAG0999.jpg"},
         {std::string(kPhotos) + "/.100_KOVA/IMAG0001.jpg", std::string(kPhotos) + "/.105_KOVA/IMAG0999.jpg",
          std::string(kPhotos) + "/."}},
        {1,
         kVideos,
         {std::string(kVideos) + "/100_KOVA/MOV_0001.mp4", std::string(kVideos) + "/1000_KOVA/MOV_0002.mp4", long_entry,
          "/mnt/mmc/DCIM_Video/100_KOVA/MOV_0001.mp4"},
         {std::string(kVideos) + "/.100_KOVA/MOV_0001.jpg", std::string(kVideos) + "/.1000_KOVA/MOV_0002.jpg", "", "",
          std::string(kVideos) + "/..jpg"}},
        {1, kVideos, {}, {std::string(kVideos) + "/..jpg"}},
    };
    for (const auto& c : cases) {
        // Clears the slots of the previous case, which a shorter list of slots would otherwise
        // leave in place.
        std::memset(g_stConfig.as8PageName, 0, sizeof g_stConfig.as8PageName);
        for (size_t i = 0; i < c.slots.size(); ++i)
            std::snprintf(g_stConfig.as8PageName[i], VX_STORAGE_PATH_LEN, "%s", c.slots[i].c_str());
        Page thumbs;
        // Filled with x to show that each slot is written and terminated, including those whose
        // page entry is empty.
        std::memset(thumbs, 'x', sizeof thumbs);
        ASSERT_EQ(Vx_Storage_ThumbFile(c.type, c.root, NULL, thumbs), 0);
        for (int i = 0; i < VX_STORAGE_PAGE_SLOTS; ++i) {
            // Slots past the given ones are empty and look like the last expected one.
            const std::string& want = i < (int)c.thumbs.size() ? c.thumbs[i] : c.thumbs.back();
            // strnlen bounds the read to one slot, so a path without a terminator shows up as a
            // mismatch and does not run on into the next slot.
            EXPECT_EQ(std::string(thumbs[i], strnlen(thumbs[i], VX_STORAGE_PATH_LEN)), want) << i;
            EXPECT_EQ(thumbs[i][VX_STORAGE_PATH_LEN - 1], '\0');
        }
    }
    EXPECT_EQ(Vx_Storage_ThumbFile(2, kVideos, NULL, NULL), -1);
}

TEST_F(FileStoreTest, CopyAndDeleteTakeHostileNamesAsNames) {
    const std::vector<std::string> names = {
        "a b.mp4", "it's \"q\".mp4", "$(touch pwned).mp4", "`touch pwned2`.mp4", "-rf.mp4", "; rm -rf ..mp4", "*.mp4"};
    vxsim::make_dirs("/mnt/UDISK/in");
    // Each file's content carries its own name, so a copy can be traced to the source it was
    // really made from.
    for (size_t i = 0; i < names.size(); ++i) vxsim::write_file("/mnt/UDISK/in/" + names[i], "clip " + names[i]);
    vxsim::shell_clear_log();
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        std::string src = "/mnt/UDISK/in/" + names[i];
        std::string out = stdout_of([&] { EXPECT_EQ(Vx_Storage_CopyFile(1, src.c_str(), 0), 0); });
        char target[64];
        // Each copy takes the next free name, so source i, counted from 0, becomes file i + 1 of
        // 100_KOVA.
        std::snprintf(target, sizeof target, "%s/100_KOVA/MOV_%04zu.mp4", kVideos, i + 1);
        EXPECT_EQ(vxsim::read_file(target), "clip " + names[i]);
        EXPECT_EQ(out, "copy " + src + " to " + target + "\n");
        // Its thumbnail twin, named after the newest file.
        std::string thumb =
            std::string(kVideos) + "/.100_KOVA/" + std::string(target).substr(sizeof kVideos + 9, 8) + ".jpg";
        // The last argument 1 copies to the thumbnail path. The name cut out above starts at
        // character 31, the 22 of sizeof kVideos (21 and the terminator) plus 9 for "100_KOVA/",
        // and its 8 characters are, for example, MOV_0001.
        stdout_of([&] { EXPECT_EQ(Vx_Storage_CopyFile(1, src.c_str(), 1), 0); });
        EXPECT_EQ(vxsim::read_file(thumb), "clip " + names[i]);
        EXPECT_EQ(g_stConfig.bLoadThumb, 0);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        std::string src = "/mnt/UDISK/in/" + names[i];
        EXPECT_EQ(Vx_Storage_DeleteFile(src.c_str()), 0) << names[i];
        EXPECT_FALSE(vxsim::exists(src));
        // The sources still to be deleted must all be there after each call. A name split at a
        // blank or read as a pattern could take others with it.
        for (size_t j = i + 1; j < names.size(); ++j) EXPECT_TRUE(vxsim::exists("/mnt/UDISK/in/" + names[j]));
    }
    // For the seven names that is 16: the folders 100_KOVA and .100_KOVA, and for each name one
    // video and one thumbnail.
    EXPECT_EQ(tree(kVideos).size(), 2 + 2 * names.size());
    for (const char* p : {"/app/pwned", "/app/pwned2", "/mnt/UDISK/in/pwned"}) EXPECT_FALSE(vxsim::exists(p));
    for (const auto& cmd : vxsim::shell_log()) EXPECT_EQ(cmd, kSdCheck);
    // Gone already is gone; a folder is not a file.
    EXPECT_EQ(Vx_Storage_DeleteFile("/mnt/UDISK/in/a b.mp4"), 0);
    stdout_of([] { EXPECT_NE(Vx_Storage_DeleteFile("/mnt/UDISK/in"), 0); });
    EXPECT_NE(Vx_Storage_DeleteFile(NULL), 0);
}

TEST_F(FileStoreTest, AFailedCopyLeavesNoTargetAndSaysSo) {
    vxsim::write_file("/mnt/UDISK/in/a.jpg", std::string(200000, 'a'));
    // The name stays the same throughout the failures, because a copy that leaves no file behind
    // does not use up its number.
    const std::string target = std::string(kPhotos) + "/100_KOVA/IMAG0001.jpg";
    stdout_of([] { EXPECT_EQ(Vx_Storage_CopyFile(0, "/mnt/UDISK/in/missing.jpg", 0), -1); });
    EXPECT_FALSE(vxsim::exists(target));
    // The write fault stays in force until it is cleared, so the target can be opened but not
    // filled, and the file begun has to be removed again.
    vxsim::fail_file(vxsim::FileOp::Write, target, ENOSPC, -1);
    stdout_of([] { EXPECT_EQ(Vx_Storage_CopyFile(0, "/mnt/UDISK/in/a.jpg", 0), -1); });
    EXPECT_FALSE(vxsim::exists(target));
    vxsim::clear_file_faults();
    stdout_of([] { EXPECT_EQ(Vx_Storage_CopyFile(0, "/mnt/UDISK/in/a.jpg", 0), 0); });
    EXPECT_EQ(vxsim::read_file(target).size(), 200000u);
    // The full store names no copy.
    vxsim::write_file(std::string(kPhotos) + "/999_KOVA/IMAG0999.jpg", "");
    stdout_of([] { EXPECT_EQ(Vx_Storage_CopyFile(0, "/mnt/UDISK/in/a.jpg", 0), -1); });
    // A refused type with the thumbnail argument set must not leave the global flag at 1, or the
    // next photo would be given a thumbnail's name.
    EXPECT_EQ(Vx_Storage_CopyFile(2, "/mnt/UDISK/in/a.jpg", 1), -1);
    EXPECT_EQ(g_stConfig.bLoadThumb, 0);
}

// Every folder from 100 to 999, the last one holding its 999 files: the store
// is full. The names come from the last folder alone, so the folders before
// it hold a few files each (the listing's cost over a big store is measured
// by the file-store benchmark).
TEST_F(FileStoreTest, AFullStoreNamesNothingAndStillListsEveryFile) {
    media.insert(StorageModel::kSd, true);
    // Folders 100 to 998 get two files each and folder 999 gets 999, which makes 1798 + 999 = 2797
    // files.
    const long files = media.fill(StorageModel::kSd, "DCIM_Picture", "%03d_KOVA", 100, 998, "IMAG%04d.jpg", 2) +
                       media.fill(StorageModel::kSd, "DCIM_Picture", "%03d_KOVA", 999, 999, "IMAG%04d.jpg", 999);
    ASSERT_EQ(files, 899L * 2 + 999);
    const std::string root = "/mnt/mmc/DCIM_Picture";
    // Hidden folders are counted as well, so a folder or twin made by the failing request would
    // show up as a number above 900.
    auto folders = [&] {
        int n = 0;
        for (auto& e : fs::directory_iterator(vxsim::host_path(root))) n += e.is_directory();
        return n;
    };
    EXPECT_EQ(next(0), "fail");
    EXPECT_EQ(folders(), 900);
    EXPECT_EQ(next(0, true), root + "/.999_KOVA/IMAG0999.jpg");
    // The request before this one made .999_KOVA, and the count is still the number of files put
    // in, as hidden folders stay out of the listing.
    EXPECT_EQ(count(0, root), files);
    Page page = {};
    // The listing runs from newest to oldest, so entry 2796, the last one, is the first file of
    // the first folder, and the page ends after it.
    ASSERT_EQ(Vx_Storage_ArrayFile(0, root.c_str(), page, files - 1), 0);
    EXPECT_EQ(std::string(page[0]), root + "/100_KOVA/IMAG0001.jpg");
    EXPECT_STREQ(page[1], "");
}

}  // namespace
