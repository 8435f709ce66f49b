// The playback browser's keys, driven through the pipes as the camera drives
// them (a pointer click is the frame put on the control and OK): which
// storage opens, paging, stepping through the photos, select mode with its
// copy and delete, the video bar, and the exact messages the camera gets.
#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "store_fixture.h"
#include "support/drawn.h"
#include "tile_store.h"
#include "vx_gui_browser.h"
#include "vx_gui_browser_keys.h"
#include "vx_gui_code.h"
#include "vx_gui_files.h"

namespace {

using vxboard::StorageModel;
using vxtest::CameraPeer;
using vxtest::GuiRun;

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
const std::vector<std::string> kNothing;

std::string code(int c) { return "{\"cmdType\":" + std::to_string(c) + "}"; }
const std::vector<std::string> kLoad = {code(INGLOADING), code(LOADINGOVER)};

std::string photo(int n, StorageModel::Medium m = StorageModel::kSd, int folder = 100, bool thumb = false) {
    return vxtest::stored(m, false, folder, n, thumb);
}

// Whether a paint after `since` drew the picture (anywhere, or with the given width).
bool drew(const std::string& path, int since, int width = 0) { return vxtest::drew_any(path, since, width); }

struct BrowserKeysTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    StorageModel storage;
    void SetUp() override {
        vxminigui::reset();
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
        storage.insert(StorageModel::kSd, true);
    }
    static void save(const std::string& name) { vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + name + ".png"); }
    // The camera's playback key; what the camera got back.
    static std::vector<std::string> open(CameraPeer& peer) {
        peer.received();
        EXPECT_TRUE(GuiRun::keys(peer, {PLAYBACK}));
        return peer.received();
    }
    // A pointer click: the frame on the control, then OK.
    static void click(CameraPeer& peer, int x, int y, int w = 60, int h = 60) {
        Frame_dx = x;
        Frame_dy = y;
        Frame_dw = w;
        Frame_dh = h;
        EXPECT_TRUE(GuiRun::keys(peer, {KEYSURE}));
    }
    static void click_thumb(CameraPeer& peer, int n) {
        click(peer, 210 + 303 * (n % 5), 161 + 177 * (n / 5), 288, 162);
    }
    static std::string first_on_page() { return TotalPath[0]; }
    static bool same_file(const std::string& a, const std::string& b) {
        bool ok_a = false, ok_b = false;
        const std::string da = vxsim::read_file(a, &ok_a), db = vxsim::read_file(b, &ok_b);
        return ok_a && ok_b && da == db;
    }
};

// The playback key opens the first readable storage, with the loading pair
// around the page and the frame on the first thumbnail (the kind button on
// an empty page).
TEST_F(BrowserKeysTest, OpeningChoosesTheReadableStorage) {
    struct Case {
        const char* name;
        bool sd, sd_mounted, usb;
        int want_memory;
        int files;
        int frame_x, frame_y;
    };
    const Case cases[] = {
        {"SD card", true, true, true, 1, 7, 210, 161},
        {"SD card unreadable: the USB stick", true, false, true, 2, 7, 210, 161},
        {"no card, no stick: the internal storage", false, false, false, 0, 0, 930, 950},
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vxtest::clear_files();
        storage.remove(StorageModel::kSd);
        storage.remove(StorageModel::kUsb);
        if (c.sd) storage.insert(StorageModel::kSd, c.sd_mounted);
        if (c.usb) storage.insert(StorageModel::kUsb, true);
        const StorageModel::Medium shown[] = {StorageModel::kInternal, StorageModel::kSd, StorageModel::kUsb};
        vxtest::add_files(shown[c.want_memory], false, c.files);
        EXPECT_EQ(open(peer), kLoad);
        EXPECT_EQ(GUI, GUI_PLAYBACK);
        EXPECT_EQ(MiniGuiMode, MODE_PLAYBACK);
        EXPECT_EQ(Memory, c.want_memory);
        EXPECT_EQ(FileCount, c.files);
        EXPECT_EQ(Frame_dx, c.frame_x);
        EXPECT_EQ(Frame_dy, c.frame_y);
    }
}

// The page arrows: back from page 1 to the last page (a count that is a
// multiple of 20 has no partial page), forward past the last to page 1;
// with 20 files or fewer they do nothing, not even a repaint.
TEST_F(BrowserKeysTest, PageArrows) {
    enum { BACK, FORWARD };
    struct Step {
        int arrow;
        int page;
    };
    struct Case {
        int files;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {7, {{BACK, 1}, {FORWARD, 1}}},
        {20, {{BACK, 1}, {FORWARD, 1}}},
        {23, {{BACK, 2}, {FORWARD, 1}, {FORWARD, 2}}},
        {40, {{BACK, 2}, {FORWARD, 1}}},
        {41, {{BACK, 3}, {BACK, 2}, {FORWARD, 3}, {FORWARD, 1}}},
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        vxtest::clear_files();
        vxtest::add_files(StorageModel::kSd, false, c.files);
        open(peer);
        for (const Step& s : c.steps) {
            const int since = vxminigui::paints();
            click(peer, s.arrow == BACK ? 60 : 1812, 510);
            EXPECT_EQ(ThumbnailPage, s.page);
            const bool turns = c.files > 20;
            EXPECT_EQ(peer.received(), turns ? kLoad : kNothing);
            EXPECT_EQ(vxminigui::paints() > since, turns);
            // Newest first: the page's first entry is photo files - 20 (page - 1).
            EXPECT_EQ(first_on_page(), photo(c.files - 20 * (s.page - 1)));
        }
        if (c.files == 41) save("browser_41_photos_page_1");
    }
}

// Left and right on a photo shown alone step through the whole listing,
// across pages and round its ends.
TEST_F(BrowserKeysTest, PhotoStepsAcrossPages) {
    struct Case {
        int page, index, key;
        int want_page, want_index;
    };
    const Case cases[] = {
        {3, 0, KEYLEFT, 2, 19}, {1, 0, KEYLEFT, 3, 0}, {3, 0, KEYRIGH, 1, 0},
        {1, 19, KEYRIGH, 2, 0}, {1, 4, KEYRIGH, 1, 5}, {2, 7, KEYLEFT, 2, 6},
    };
    vxtest::add_files(StorageModel::kSd, false, 41);
    CameraPeer peer;
    GuiRun run;
    open(peer);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.index));
        while (ThumbnailPage != c.page) click(peer, 1812, 510);
        peer.received();
        click_thumb(peer, c.index);
        ASSERT_EQ(GUI, GUI_PLAYIMAGE);
        EXPECT_EQ(peer.received(), (std::vector<std::string>{code(IMAGE_PLAY), code(INGLOADING), code(LOADINGOVER)}));
        ASSERT_TRUE(GuiRun::keys(peer, {c.key}));
        EXPECT_EQ(peer.received(), kLoad);
        EXPECT_EQ(ThumbnailPage, c.want_page);
        EXPECT_EQ(FileNum, c.want_index);
        const int n = 41 - (20 * (c.want_page - 1) + c.want_index);
        EXPECT_EQ(vxminigui::pixel(960, 540), vxtest::colour_of(photo(n)));
        // Back to the page through the bar.
        ASSERT_TRUE(GuiRun::keys(peer, {NUSBMENU}));
        click(peer, 60, 987, 48, 48);
        EXPECT_EQ(GUI, GUI_PLAYBACK);
        EXPECT_EQ(peer.received(), (std::vector<std::string>{code(IMAGE_OVER), code(INGLOADING), code(LOADINGOVER)}));
        EXPECT_EQ(Frame_dx, 210 + 303 * (c.want_index % 5));
    }
}

// Select mode keeps the clicks in order; the copy goes last-clicked first
// into a new folder of the target, each photo with its thumbnail.
TEST_F(BrowserKeysTest, CopyGoesInReverseClickOrderIntoANewFolder) {
    Language = 1;
    vxtest::add_files(StorageModel::kSd, false, 23);
    storage.insert(StorageModel::kUsb, true);
    vxtest::add_files(StorageModel::kUsb, false, 20, 103);
    CameraPeer peer;
    GuiRun run;
    open(peer);
    click(peer, 1020, 950);
    ASSERT_EQ(GUI, GUI_PLAYBACK_FILE);
    click_thumb(peer, 3);  // photo 20
    click_thumb(peer, 0);  // photo 23
    click(peer, 1812, 510);
    click_thumb(peer, 1);  // photo 2
    EXPECT_EQ(CheckNum, 3);
    EXPECT_EQ((std::vector<int>{CheckBuffer[0], CheckBuffer[1], CheckBuffer[2]}), (std::vector<int>{3, 0, 21}));
    save("browser_select_mode");
    click(peer, 930, 950);
    EXPECT_EQ(copymode, 1);
    save("browser_copy_targets");
    click(peer, 870, 519, 180, 27);  // from the SD card the second row is the USB stick
    EXPECT_EQ(copystorage, 2);
    EXPECT_EQ(copymode, 2);
    save("browser_copy_confirm");
    const int since = vxminigui::paints();
    vxminigui::clear_ops();
    click(peer, 870, 561, 180, 27);
    // The copying notice goes up at once, outside any paint, before the result.
    const std::vector<vxminigui::Op> ops = vxminigui::ops();
    auto first = [&](const std::string& name) {
        for (size_t i = 0; i < ops.size(); ++i)
            if (ops[i].path == kDir + name) return i;
        return ops.size();
    };
    const size_t copying = first("Eng/Q40R_Message_File6_E.png"), done = first("Eng/Q40R_Message_File3_E.png");
    ASSERT_LT(copying, done);
    EXPECT_EQ(ops[copying].paint, 0);
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_Message_File3_E.png", since));
    EXPECT_EQ(copystate, 3);
    save("browser_copy_done");
    for (auto [target, source] : {std::pair{1, 2}, std::pair{2, 23}, std::pair{3, 20}}) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(same_file(photo(target, StorageModel::kUsb, 104), photo(source)));
        EXPECT_TRUE(
            same_file(photo(target, StorageModel::kUsb, 104, true), photo(source, StorageModel::kSd, 100, true)));
    }
    EXPECT_FALSE(vxsim::exists(photo(4, StorageModel::kUsb, 104)));
    EXPECT_EQ(CheckNum, 0);
    EXPECT_EQ(Memory, 1);
    EXPECT_EQ(ThumbnailPage, 1);
    // The result closes on its own after 2 s.
    vxsim::clock_advance_ms(2000);
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(copymode, 0);

    // Select all copies the oldest first: into the empty internal storage in listing order reversed.
    click(peer, 840, 950);
    EXPECT_EQ(Select_all, 1);
    click(peer, 930, 950);
    click(peer, 870, 477, 180, 27);
    EXPECT_EQ(copystorage, 0);
    click(peer, 870, 561, 180, 27);
    for (int n : {1, 12, 23}) EXPECT_TRUE(same_file(photo(n, StorageModel::kInternal), photo(n))) << n;
}

// Deleting: a write-protected card keeps everything and the selection; else
// the selected photos and their thumbnails go.
TEST_F(BrowserKeysTest, WriteProtectionStopsTheDelete) {
    Language = 1;
    vxtest::add_files(StorageModel::kSd, false, 7);
    storage.set_write_protect(true);
    CameraPeer peer;
    GuiRun run;
    open(peer);
    click(peer, 1020, 950);
    click_thumb(peer, 1);  // photo 6
    click_thumb(peer, 4);  // photo 3
    click(peer, 1020, 950);
    EXPECT_EQ(deletemode, 1);
    save("browser_delete_question");
    int since = vxminigui::paints();
    click(peer, 870, 561, 180, 27);
    EXPECT_EQ(SDLOCK, 1);
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_Message_File4_E.png", since));
    EXPECT_TRUE(vxsim::exists(photo(6)));
    EXPECT_EQ(CheckNum, 2);
    save("browser_delete_refused");
    ASSERT_TRUE(GuiRun::keys(peer, {KEYDOWN}));  // an arrow ends the result at once
    EXPECT_EQ(deletemode, 0);

    storage.set_write_protect(false);
    click(peer, 1020, 950);
    since = vxminigui::paints();
    click(peer, 870, 561, 180, 27);
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_Message_File3_E.png", since));
    save("browser_delete_done");
    for (int n : {6, 3}) {
        EXPECT_FALSE(vxsim::exists(photo(n))) << n;
        EXPECT_FALSE(vxsim::exists(photo(n, StorageModel::kSd, 100, true))) << n;
    }
    EXPECT_TRUE(vxsim::exists(photo(7)));
    EXPECT_EQ(FileCount, 5);
    EXPECT_EQ(CheckNum, 0);
    vxsim::clock_advance_ms(2000);
    ASSERT_TRUE(GuiRun::settle(peer));

    // A photo the card will not give up is reported; the others of the selection still go.
    vxsim::fail_file(vxsim::FileOp::Unlink, photo(7), EIO);
    click_thumb(peer, 0);  // photo 7
    click_thumb(peer, 1);  // photo 5
    click(peer, 1020, 950);
    since = vxminigui::paints();
    click(peer, 870, 561, 180, 27);
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_Message_File4_E.png", since));
    EXPECT_TRUE(vxsim::exists(photo(7)));
    EXPECT_FALSE(vxsim::exists(photo(5)));
    EXPECT_EQ(FileCount, 4);
}

// The camera button leaves select mode for the live picture whatever
// question is open.
TEST_F(BrowserKeysTest, CameraButtonLeavesWithAQuestionOpen) {
    vxtest::add_files(StorageModel::kSd, false, 3);
    CameraPeer peer;
    GuiRun run;
    for (int button : {930, 1020}) {  // copy, delete
        SCOPED_TRACE(button);
        open(peer);
        click(peer, 1020, 950);
        click_thumb(peer, 0);
        click(peer, button, 950);
        ASSERT_EQ(copymode + deletemode, 1);
        peer.received();
        click(peer, 60, 987, 48, 48);
        EXPECT_EQ(GUI, GUI_NONE);
        EXPECT_EQ(MiniGuiMode, MODE_CAMERA);
        EXPECT_EQ(peer.received(), std::vector<std::string>{code(CamMode)});
    }
}

// A target whose newest folder is 999 takes no new folder: the copy fails
// and nothing is written there.
TEST_F(BrowserKeysTest, CopyIntoAStoreAtFolder999IsRefused) {
    Language = 1;
    vxtest::add_files(StorageModel::kSd, false, 2);
    storage.insert(StorageModel::kUsb, true);
    vxtest::add_files(StorageModel::kUsb, false, 1, 999);
    CameraPeer peer;
    GuiRun run;
    open(peer);
    click(peer, 1020, 950);
    click_thumb(peer, 0);
    click(peer, 930, 950);
    click(peer, 870, 519, 180, 27);
    const int since = vxminigui::paints();
    click(peer, 870, 561, 180, 27);
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_Message_File4_E.png", since));
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(vxsim::host_path("/mnt/usb/DCIM_Picture")))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // the photo and its thumbnail that were there
}

// A video: its listing index and storage go to the camera; the bar follows
// the play time; back ends it.
TEST_F(BrowserKeysTest, VideoPlaysByItsListingIndex) {
    vxtest::add_files(StorageModel::kSd, true, 23);
    CameraPeer peer;
    GuiRun run;
    open(peer);
    click(peer, 930, 950);  // the kind list, then videos
    click(peer, 930, 890);
    ASSERT_EQ(Play_Thumbnail, 1);
    ASSERT_EQ(FileCount, 23);
    click(peer, 1812, 510);
    peer.received();
    click_thumb(peer, 1);
    EXPECT_EQ(peer.received(), std::vector<std::string>{"{\"cmdType\":3172,\"path\":1,\"VideoNum\":21}"});
    EXPECT_EQ(GUI, GUI_PLAYVIDEO);
    EXPECT_EQ(Frame_dx, 60);
    EXPECT_EQ(Frame_dy, 987);
    ASSERT_TRUE(GuiRun::keys(peer, {NUSBMENU}));
    const std::string kBlue = kDir + "Q-40R_OSD_blue.png";
    int since = vxminigui::paints();
    peer.send("{\"cmdType\":666,\"TotalTime\":8000,\"NowTime\":2000}");
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_TRUE(drew(kBlue, since, 187));
    since = vxminigui::paints();
    peer.send("{\"cmdType\":666,\"TotalTime\":8000,\"NowTime\":8000}");
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_TRUE(drew(kBlue, since, 750));
    save("browser_video_bar_at_end");
    click(peer, 936, 927, 48, 48);  // pause
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(VIDEO_STOP)});
    // The volume at its top sends its level again on the up button.
    Volume = 10;
    click(peer, 60, 927, 48, 48);
    ASSERT_EQ(Volumeshow, 1);
    click(peer, 69, 483, 30, 30);
    click(peer, 69, 885, 30, 30);
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(VOLUMELV0 + 10), code(VOLUMELV0 + 9)}));
    save("browser_video_volume");
    click(peer, 60, 987, 48, 48);
    EXPECT_EQ(GUI, GUI_PLAYBACK);
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(VIDEO_OVER), code(INGLOADING), code(LOADINGOVER)}));
    EXPECT_EQ(Frame_dx, 513);
    EXPECT_EQ(ThumbnailPage, 2);
}

// A video the camera cannot play: back on the page with the notice, which
// the timer takes away after 5 s.
TEST_F(BrowserKeysTest, VideoTheCameraCannotPlay) {
    Language = 1;
    vxtest::add_files(StorageModel::kSd, true, 7);
    CameraPeer peer;
    GuiRun run;
    open(peer);
    click(peer, 930, 950);
    click(peer, 930, 890);
    click_thumb(peer, 6);
    ASSERT_EQ(GUI, GUI_PLAYVIDEO);
    const int since = vxminigui::paints();
    ASSERT_TRUE(GuiRun::keys(peer, {FILE_ERROR}));
    EXPECT_EQ(GUI, GUI_PLAYBACK);
    EXPECT_EQ(fileerror, 1);
    EXPECT_EQ(Frame_dx, 513);
    EXPECT_EQ(Frame_dy, 338);
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_Message_File5_E.png", since));
    save("browser_video_cannot_play");
    // 5 s from the code (the key's handling above may take a few 10 ms steps of it).
    vxsim::clock_advance_ms(4900);
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(fileerror, 1);
    vxsim::clock_advance_ms(100);
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_EQ(fileerror, 0);
}

// Arrows on the page: with nothing stored, up and down on the bottom buttons
// and the camera button are refused (nothing repainted); elsewhere they move
// the frame.
TEST_F(BrowserKeysTest, ArrowsOnAnEmptyPage) {
    CameraPeer peer;
    GuiRun run;
    open(peer);
    ASSERT_EQ(FileCount, 0);
    struct Case {
        int x, y, key;
        bool moves;
    };
    for (const Case& c : {Case{930, 950, KEYUP, false}, Case{1020, 950, KEYDOWN, false}, Case{60, 987, KEYUP, false},
                          Case{930, 950, KEYLEFT, true}, Case{840, 950, KEYRIGH, true}}) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.key));
        Frame_dx = c.x;
        Frame_dy = c.y;
        const int since = vxminigui::paints();
        ASSERT_TRUE(GuiRun::keys(peer, {c.key}));
        EXPECT_EQ(vxminigui::paints() > since, c.moves);
        EXPECT_EQ(Frame_dx != c.x, c.moves);
    }
}

// Storage changes: only the storage shown moves the browser, back to the best one's first page.
TEST_F(BrowserKeysTest, StorageChanges) {
    vxtest::add_files(StorageModel::kSd, false, 3);
    storage.insert(StorageModel::kUsb, true);
    vxtest::add_files(StorageModel::kUsb, false, 2);
    CameraPeer peer;
    GuiRun run;
    open(peer);
    ASSERT_EQ(Memory, 1);
    click(peer, 1020, 950);
    ASSERT_EQ(GUI, GUI_PLAYBACK_FILE);
    ASSERT_TRUE(GuiRun::keys(peer, {USB_DISCONNECT}));
    EXPECT_EQ(GUI, GUI_PLAYBACK_FILE);
    storage.remove(StorageModel::kSd);
    ASSERT_TRUE(GuiRun::keys(peer, {MMC_DISCONNECT}));
    EXPECT_EQ(GUI, GUI_PLAYBACK);
    EXPECT_EQ(Memory, 2);
    EXPECT_EQ(FileCount, 2);
    EXPECT_EQ(CheckBuffer, nullptr);
}

// The camera's own stills and recording on the card, through the browser as
// the camera drives it: its playback key, the video played to its end by
// the camera's play-time reports, back, and a photo deleted.
TEST_F(BrowserKeysTest, CameraFilesThroughTheBrowser) {
    ASSERT_TRUE(vxtest::source_files().ok);
    const std::string card = StorageModel::mount_point(StorageModel::kSd);
    ASSERT_TRUE(vxtest::make_store(card, false, 3));
    ASSERT_TRUE(vxtest::make_store(card, true, 1));
    CameraPeer peer;
    GuiRun run;
    EXPECT_EQ(open(peer), kLoad);
    EXPECT_EQ(FileCount, 3);
    click(peer, 930, 950);
    click(peer, 930, 890);
    ASSERT_EQ(FileCount, 1);
    peer.received();
    click_thumb(peer, 0);
    EXPECT_EQ(peer.received(), std::vector<std::string>{"{\"cmdType\":3172,\"path\":1,\"VideoNum\":0}"});
    ASSERT_TRUE(GuiRun::keys(peer, {NUSBMENU}));
    for (int now : {0, 1000, 2000}) {
        peer.send("{\"cmdType\":666,\"TotalTime\":2000,\"NowTime\":" + std::to_string(now) + "}");
        ASSERT_TRUE(GuiRun::settle(peer));
    }
    EXPECT_EQ(videoplay, 0);  // the end puts the play button back
    EXPECT_TRUE(drew(kDir + "Q40R_ICON_Play.png", 0));
    save("browser_camera_video_at_end");
    click(peer, 60, 987, 48, 48);
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(VIDEO_OVER), code(INGLOADING), code(LOADINGOVER)}));
    click(peer, 930, 950);
    click(peer, 930, 950);  // photos
    ASSERT_EQ(FileCount, 3);
    save("browser_camera_photos");
    click(peer, 1020, 950);
    click_thumb(peer, 2);  // the oldest
    click(peer, 1020, 950);
    click(peer, 870, 561, 180, 27);
    EXPECT_FALSE(vxsim::exists(card + "/DCIM_Picture/100_KOVA/IMAG0001.jpg"));
    EXPECT_FALSE(vxsim::exists(card + "/DCIM_Picture/.100_KOVA/IMAG0001.jpg"));
    EXPECT_TRUE(vxsim::exists(card + "/DCIM_Picture/100_KOVA/IMAG0002.jpg"));
    EXPECT_EQ(FileCount, 2);
}

}  // namespace
