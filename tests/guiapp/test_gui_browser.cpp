// The playback browser's screens on stores made of the camera's own files:
// the page of each store size with the loading messages, both pop-ups, the
// photo fitted by its shape and the broken photo, the photo-error timer, the
// video bar with the camera's play times (a clip under 1 s included), the
// selection in click order held to its buffer, the dialogs, and the picture
// picker's slots. Checked by the drawing log and pixel probes; the screens
// are saved for a person.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "minigui_sim.h"
#include "storage_model.h"
#include "store_fixture.h"
#include "vx_gui_browser.h"
#include "vx_gui_code.h"
#include "vx_pictures.h"

namespace {

using vxboard::StorageModel;
using vxtest::CameraPeer;
using vxtest::GuiRun;

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
const std::string kSd = "/mnt/mmc";

struct Pic {
    std::string name;  // below the picture folder, or the full path of a stored file
    int x, y, w, h;
    bool operator==(const Pic& o) const { return name == o.name && x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Pic& p) {
    return os << p.name << " (" << p.x << ", " << p.y << ") " << p.w << " x " << p.h;
}

std::string code(int c) { return "{\"cmdType\":" + std::to_string(c) + "}"; }
uint32_t colour(const std::string& name) { return vxpictures::colour(kDir + name); }

struct BrowserTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    StorageModel media;
    void SetUp() override {
        ASSERT_TRUE(vxtest::source_files().ok);
        vxminigui::reset();
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
        media.insert(StorageModel::kSd, true);
    }
    static bool idle() {
        return vxsim::clock_hold_until([] { return vxminigui::idle(); }, 10000);
    }
    // Shows a screen after a code and returns the pictures its paint drew.
    static std::vector<Pic> paint(int gui, int message) {
        GUI = gui;
        Message = message;
        const int since = vxminigui::paints();
        InvalidateRect(hMainWnd, nullptr, TRUE);
        EXPECT_TRUE(gui == GUI_IMAGECHOICE ? GuiRun::finish() : idle());
        std::vector<Pic> out;
        for (const vxminigui::Op& op : vxminigui::ops())
            if (op.paint > since && op.kind == vxminigui::Op::Picture)
                out.push_back({op.path.compare(0, kDir.size(), kDir) == 0 ? op.path.substr(kDir.size()) : op.path,
                               op.box.left, op.box.top, op.box.right - op.box.left, op.box.bottom - op.box.top});
        return out;
    }
    static bool has(const std::vector<Pic>& v, const Pic& p) { return std::find(v.begin(), v.end(), p) != v.end(); }
    static int count_of(const std::vector<Pic>& v, const std::string& part) {
        return int(
            std::count_if(v.begin(), v.end(), [&](const Pic& p) { return p.name.find(part) != std::string::npos; }));
    }
    // The plain run saves the screens; under the thread checker their
    // encoding would only cost time.
    static void save(const std::string& name) {
#ifndef __SANITIZE_THREAD__
        vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + name + ".png");
#else
        (void)name;
#endif
    }
    // Page `page` of the listing of `kind` on the SD card.
    static void load(int kind, int page) {
        Memory = 1;
        Play_Thumbnail = kind;
        ThumbnailPage = page;
        BeginCount = 20 * (page - 1);
        MiniguiTest::Vx_Get_File(kind);
    }
    // OK over thumbnail n of the page, as the keys hand it over.
    static void ok_on(int n) {
        const bool picker = GUI == GUI_IMAGECHOICE;
        Frame_dx = 210 + 303 * (n % 5);
        Frame_dy = (picker ? 252 : 161) + (picker ? 172 : 177) * (n / 5);
        const HDC hdc = GetClientDC(hMainWnd);
        if (picker)
            Vx_MINIGUI_ImageFileLocation();
        else
            Vx_MINIGUI_FileLocation(hdc);
        ReleaseDC(hdc);
    }
};

struct PageCase {
    int kind, count, page, shown;
};

// The page of each store size: the thumbnails of its files only, the
// loading messages around the composition, the empty places left showing
// the background.
void check_pages(const std::vector<PageCase>& cases) {
    CameraPeer peer;
    GuiRun run;
    Language = 1;
    for (const PageCase& c : cases) {
        const std::string what =
            std::string(c.kind ? "videos_" : "photos_") + std::to_string(c.count) + "_page" + std::to_string(c.page);
        SCOPED_TRACE(what);
        std::filesystem::remove_all(vxsim::host_path(kSd + "/DCIM_Picture"));
        std::filesystem::remove_all(vxsim::host_path(kSd + "/DCIM_Video"));
        ASSERT_TRUE(vxtest::make_store(kSd, c.kind == 1, c.count));
        BrowserTest::load(c.kind, c.page);
        peer.received();
        const std::vector<Pic> pics = BrowserTest::paint(GUI_PLAYBACK, PLAYBACK);
        EXPECT_EQ(peer.received(), (std::vector<std::string>{code(INGLOADING), code(LOADINGOVER)}));
        EXPECT_EQ(Loading, 0);
        EXPECT_EQ(BrowserTest::count_of(pics, "/.100_KOVA/"), c.shown);
        EXPECT_EQ(BrowserTest::count_of(pics, c.kind ? "FILETEXT_MOV" : "FILETEXT_IMAG"), c.shown);
        for (const Pic& p :
             std::vector<Pic>{{"Q40R_Message_Loading.png", 730, 310, 460, 460},
                              {"Eng/Q40R_TITLE_FileSelection_E.png", 0, 7, 840, 45},
                              {"Q40R_ICON_Thumbnail_Memory_SD.png", 840, 950, 60, 60},
                              {c.kind ? "Q40R_ICON_Thumbnail_File_Movie.png" : "Q40R_ICON_Thumbnail_File_Image.png",
                               930, 950, 60, 60},
                              {"Q40R_ICON_Thumbnail_SelectMode.png", 1020, 950, 60, 60}})
            EXPECT_TRUE(BrowserTest::has(pics, p)) << p;
        // The first place holds a picture of the camera's scene or the background.
        const uint32_t bg = colour("Q40R_bg_Thumbnail.png");
        EXPECT_EQ(vxminigui::pixel(210 + 150, 161 + 120) == bg, c.shown == 0);
        EXPECT_EQ(vxminigui::pixel(1422 + 150, 692 + 120) == bg, c.shown < 20);
        BrowserTest::save("browser_" + what);
    }
}

TEST_F(BrowserTest, FirstPageOfEachPhotoStore) {
    check_pages({{0, 0, 1, 0}, {0, 7, 1, 7}, {0, 20, 1, 20}, {0, 23, 1, 20}});
}

TEST_F(BrowserTest, LaterPagesAndVideoStores) {
    check_pages({{0, 23, 2, 3}, {0, 41, 3, 1}, {1, 7, 1, 7}, {1, 23, 2, 3}});
}

// Both pop-ups over the page: the storage list upwards from its button and
// the file-kind list.
TEST_F(BrowserTest, PopUps) {
    CameraPeer peer;
    GuiRun run;
    ASSERT_TRUE(vxtest::make_store(kSd, false, 7));
    load(0, 1);
    paint(GUI_PLAYBACK, PLAYBACK);
    struct Case {
        const char* name;
        int memory_open, play_open, frame_x;
        std::vector<Pic> want;
    };
    const Case cases[] = {
        {"storage",
         1,
         0,
         840,
         {{"Q40R_ICON_Thumbnail_Memory_USB.png", 840, 950, 60, 60},
          {"Q40R_ICON_Thumbnail_Memory_SD.png", 840, 890, 60, 60},
          {"Q40R_ICON_Thumbnail_Memory_Mainunit.png", 840, 830, 60, 60}}},
        {"kind",
         0,
         1,
         930,
         {{"Q40R_ICON_Thumbnail_File_Image.png", 930, 950, 60, 60},
          {"Q40R_ICON_Thumbnail_File_Movie.png", 930, 890, 60, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory_Open = c.memory_open;
        PlayOpen = c.play_open;
        PlakBackFIRST = 2;
        Frame_dx = c.frame_x;
        Frame_dy = 950;
        Frame_dw = Frame_dh = 60;
        // Only the pop-up is added: the page underneath is not composed again.
        EXPECT_EQ(paint(GUI_PLAYBACK, KEYSURE), c.want);
        EXPECT_EQ(vxminigui::pixel(c.frame_x + 30, 890 + 30), colour(c.want[1].name));
        save(std::string("browser_popup_") + c.name);
        Memory_Open = PlayOpen = 0;
        PlakBackFIRST = 1;
        paint(GUI_PLAYBACK, KEYSURE);
    }
}

// Each shape of the camera's stills fitted to the screen between black bars,
// and the broken photo refused before it opens.
TEST_F(BrowserTest, PhotoFit) {
    CameraPeer peer;
    GuiRun run;
    ASSERT_TRUE(vxtest::make_store(kSd, false, 4));  // IMAG0001..4: wide, tall, 4:3, 3:4
    ASSERT_TRUE(vxtest::put_broken_photo(kSd, 100, 5));
    Language = 1;
    struct Case {
        const char* name;
        int n;     // place on the page (newest first)
        int x, w;  // the photo's box: X and width, full height
    };
    const Case cases[] = {{"16_9", 4, 0, 1920}, {"9_16", 3, 656, 608}, {"4_3", 2, 240, 1440}, {"3_4", 1, 555, 810}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(0, 1);
        GUI = GUI_PLAYBACK;
        MiniGuiMode = MODE_PLAYBACK;
        peer.received();
        ok_on(c.n);
        EXPECT_EQ(GUI, GUI_PLAYIMAGE);
        EXPECT_EQ(MiniGuiMode, MODE_PLAYIMAGE);
        EXPECT_EQ(peer.received(), std::vector<std::string>{code(IMAGE_PLAY)});
        MENUSHOW = 1;
        Frame_dx = 60;
        Frame_dy = 987;
        const std::vector<Pic> pics = paint(GUI_PLAYIMAGE, KEYSURE);
        EXPECT_TRUE(has(pics, {std::string(TotalPath[c.n]), c.x, 0, c.w, 1080}));
        EXPECT_TRUE(has(pics, {"Q40R_ICON_PlayEnd.png", 60, 987, 60, 60}));
        if (c.x > 0) {
            EXPECT_EQ(vxminigui::pixel(c.x - 1, 540), 0xFF000000u);
            EXPECT_EQ(vxminigui::pixel(c.x + c.w, 540), 0xFF000000u);
        }
        EXPECT_NE(vxminigui::pixel(c.x + 1, 300), 0xFF000000u);
        save("photo_fit_" + std::string(c.name));
    }
    // The broken photo: refused on OK, and the page says so.
    load(0, 1);
    GUI = GUI_PLAYBACK;
    ok_on(0);
    EXPECT_EQ(GUI, GUI_PLAYBACK);
    EXPECT_EQ(fileerror, 1);
    PlakBackFIRST = 1;
    const std::vector<Pic> pics = paint(GUI_PLAYBACK, KEYSURE);
    EXPECT_TRUE(has(pics, {"Eng/Q40R_Message_File5_E.png", 803, 519, 315, 27}));
    save("photo_broken_notice");
    fileerror = 0;
}

// A photo that opened but cannot be drawn: nothing drawn, and 100 ms later
// (ten ticks of the 10 ms timer) the page is back with the notice.
TEST_F(BrowserTest, PhotoErrorReturnsAfter100ms) {
    CameraPeer peer;
    GuiRun run;
    ASSERT_TRUE(vxtest::make_store(kSd, false, 3));
    load(0, 1);
    GUI = GUI_PLAYBACK;
    ok_on(1);
    ASSERT_EQ(GUI, GUI_PLAYIMAGE);
    vxsim::write_file(TotalPath[1], "damaged since");
    paint(GUI_PLAYIMAGE, KEYSURE);
    EXPECT_EQ(fileerror, 1);
    vxsim::clock_advance_ms(90);
    ASSERT_TRUE(idle());
    EXPECT_EQ(GUI, GUI_PLAYIMAGE);
    vxsim::clock_advance_ms(10);
    ASSERT_TRUE(idle());
    EXPECT_EQ(GUI, GUI_PLAYBACK);
    EXPECT_EQ(Frame_dx, 513);  // on the photo's thumbnail
}

// The video bar with the play times as the camera sends them (duration, then
// position): the progress width, the play button after the end, and a clip
// under 1 s shown on a 1 s bar that its end fills.
TEST_F(BrowserTest, VideoBar) {
    struct Case {
        const char* name;
        const char* times;  // the 666 message's members
        int width;          // progress; 0: none
        int videoplay;      // after the message (1 before it)
    };
    const Case cases[] = {
        {"half", "\"TotalTime\": 10000, \"NowTime\": 5000", 375, 1},
        {"start", "\"TotalTime\": 10000, \"NowTime\": 0", 0, 1},
        {"end", "\"TotalTime\": 10000, \"NowTime\": 10000", 750, 0},
        {"past the end", "\"TotalTime\": 10000, \"NowTime\": 12000", 750, 1},
        {"short clip", "\"TotalTime\": 500, \"NowTime\": 200", 300, 1},
        {"short clip end", "\"TotalTime\": 500, \"NowTime\": 500", 750, 0},
        {"long position", "\"TotalTime\": 9000000000000000000, \"NowTime\": 4500000000000000000", 375, 1},
    };
    CameraPeer peer;
    GuiRun run;
    GUI = GUI_PLAYVIDEO;
    MENUSHOW = 1;
    Volumeshow = 1;
    Volume = 5;
    Frame_dx = 936;
    Frame_dy = 927;
    Frame_dw = Frame_dh = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        videoplay = 1;
        peer.send("{\"cmdType\": 666, " + std::string(c.times) + "}");
        ASSERT_TRUE(GuiRun::settle(peer));
        EXPECT_EQ(videoplay, c.videoplay);
        const std::vector<Pic> pics = paint(GUI_PLAYVIDEO, KEYSURE);
        std::vector<Pic> want = {{"Q40R_ICON_SetMenu_Page-UP.png", 69, 483, 30, 30},
                                 {"Q40R_ICON_SetMenu_Page-DOWN.png", 69, 885, 30, 30},
                                 {"Q40R_Indicator_Bar.png", 69, 513, 30, 372},
                                 {"Q-40R_OSD_blue.png", 74, 699, 19, 180},
                                 {"Q40R_ICON_Vol.png", 60, 927, 48, 48},
                                 {"Q40R_ICON_PlayEnd.png", 60, 987, 48, 48},
                                 {"Q40R_ICON_REW.png", 864, 927, 48, 48},
                                 {c.videoplay ? "Q40R_ICON_Pause.png" : "Q40R_ICON_Play.png", 936, 927, 48, 48},
                                 {"Q40R_ICON_FF.png", 1008, 927, 48, 48},
                                 {"Q40R_ICON_RepeatOFF.png", 1200, 927, 48, 48},
                                 {"Q40R_bar1.png", 579, 980, 762, 30}};
        if (c.width) want.push_back({"Q-40R_OSD_blue.png", 585, 986, c.width, 18});
        EXPECT_EQ(pics, want);
        if (std::string(c.name) == "half") save("video_bar");
    }
    // Controls hidden: the video shows through everywhere.
    MENUSHOW = 0;
    paint(GUI_PLAYVIDEO, KEYSURE);
    EXPECT_EQ(vxminigui::pixel(960, 950) >> 24, 0u);
}

// Select mode: ticks in click order, an untick closes the gap, the last
// file ticked shows "all cancel"; select-all stays inside the buffer sized
// when select mode opened, however the listing has grown since.
TEST_F(BrowserTest, SelectionInClickOrder) {
    CameraPeer peer;
    GuiRun run;
    ASSERT_TRUE(vxtest::make_store(kSd, false, 7));
    load(0, 1);
    ASSERT_EQ(Vx_Check_Alloc(FileCount), 0);
    GUI = GUI_PLAYBACK_FILE;
    struct Step {
        int n;
        std::vector<int> want;
        int all;
    };
    const Step steps[] = {{3, {3}, 0},
                          {0, {3, 0}, 0},
                          {5, {3, 0, 5}, 0},
                          {0, {3, 5}, 0},
                          {12, {3, 5}, 0},  // no file there
                          {6, {3, 5, 6}, 0},
                          {1, {3, 5, 6, 1}, 0},
                          {2, {3, 5, 6, 1, 2}, 0},
                          {4, {3, 5, 6, 1, 2, 4}, 0},
                          {0, {3, 5, 6, 1, 2, 4, 0}, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.n);
        ok_on(s.n);
        EXPECT_EQ(std::vector<int>(CheckBuffer, CheckBuffer + CheckNum), s.want);
        EXPECT_EQ(Select_all, s.all);
        for (int n = 0; n < 7; ++n) EXPECT_EQ(Check[n], std::count(s.want.begin(), s.want.end(), n) ? 1 : 0) << n;
    }
    EXPECT_EQ(CheckBuffer[CheckSize - 1], 0);
    PlakBackFIRST = 1;
    Language = 1;
    Frame_dx = 210;
    Frame_dy = 161;
    std::vector<Pic> pics = paint(GUI_PLAYBACK_FILE, KEYSURE);
    EXPECT_TRUE(has(pics, {"Q40R_ICON_Thumbnail_AllCancel.png", 840, 950, 60, 60}));
    EXPECT_TRUE(has(pics, {"Q40R_ICON_Thumbnail_Copy.png", 930, 950, 60, 60}));
    EXPECT_EQ(count_of(pics, "Q40R_ICON_Check.png"), 7);
    save("select_all_ticked");

    // The listing grows to 23 while the buffer holds 7.
    ASSERT_TRUE(vxtest::make_store(kSd, false, 23));
    load(0, 1);
    Vx_Check_Clear();
    Vx_Check_SelectAll();
    EXPECT_EQ(CheckNum, 7);
    EXPECT_EQ(std::vector<int>(CheckBuffer, CheckBuffer + 7), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    Vx_Check_Clear();
    ok_on(8);  // listing index 8 lies past the buffer
    EXPECT_EQ(CheckNum, 0);
    // Page 2's marks from the selection.
    CheckBuffer[0] = 2;
    CheckNum = 1;
    ThumbnailPage = 2;
    Vx_Check_PageMarks();
    EXPECT_EQ(Check[0] + Check[1] + Check[2], 0);
    ThumbnailPage = 1;
    Vx_Check_PageMarks();
    EXPECT_EQ(Check[2], 1);
    Vx_Check_Release();
    EXPECT_EQ(CheckBuffer, nullptr);
}

// The copy and delete dialogs by their state; a result arms the 2 s timer.
TEST_F(BrowserTest, Dialogs) {
    CameraPeer peer;
    GuiRun run;
    ASSERT_TRUE(vxtest::make_store(kSd, false, 3));
    load(0, 1);
    ASSERT_EQ(Vx_Check_Alloc(FileCount), 0);
    ok_on(0);
    Language = 1;
    struct Case {
        const char* name;
        int memory, copymode, copystate, deletemode, deletestate;
        std::vector<Pic> want;  // after the window and the title
        int copystate_after, deletestate_after;
    };
    const Pic no = {"Eng/Q40R_NO_E.png", 870, 519, 180, 27}, yes = {"Eng/Q40R_YES_E.png", 870, 561, 180, 27};
    const Case cases[] = {
        {"copy_targets_from_sd",
         1,
         1,
         0,
         0,
         0,
         {{"Eng/Q40R_Copy1_E.png", 870, 477, 180, 27}, {"Eng/Q40R_Copy3_E.png", 870, 519, 180, 27}},
         0,
         0},
        {"copy_targets_from_usb",
         2,
         1,
         0,
         0,
         0,
         {{"Eng/Q40R_Copy1_E.png", 870, 477, 180, 27}, {"Eng/Q40R_Copy2_E.png", 870, 519, 180, 27}},
         0,
         0},
        {"copy_confirm", 1, 2, 0, 0, 0, {{"Eng/Q40R_Message_File2_E.png", 803, 477, 315, 27}, no, yes}, 0, 0},
        {"copy_done", 1, 3, 2, 0, 0, {{"Eng/Q40R_Message_File3_E.png", 809, 519, 315, 27}}, 3, 0},
        {"copy_failed", 1, 3, 0, 0, 0, {{"Eng/Q40R_Message_File4_E.png", 809, 519, 315, 27}}, 3, 0},
        {"delete_confirm", 1, 0, 0, 1, 0, {{"Eng/Q40R_Message_File1_E.png", 803, 477, 315, 27}, no, yes}, 0, 0},
        {"delete_done", 1, 0, 0, 2, 1, {{"Eng/Q40R_Message_File3_E.png", 803, 519, 315, 27}}, 0, 2},
        {"delete_refused", 1, 0, 0, 2, 0, {{"Eng/Q40R_Message_File4_E.png", 803, 519, 315, 27}}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory = c.memory;
        copymode = c.copymode;
        copystate = c.copystate;
        deletemode = c.deletemode;
        deletestate = c.deletestate;
        Frame_dx = 870;
        Frame_dy = 519;
        Frame_dw = 180;
        Frame_dh = 27;
        const std::vector<Pic> pics = paint(GUI_PLAYBACK_FILE, 3002);
        const std::vector<Pic> tail(pics.end() - std::min(pics.size(), c.want.size() + 2), pics.end());
        std::vector<Pic> want = {
            {"Q40R_bg_Window.png", 640, 360, 640, 360},
            {c.copymode ? "Eng/Q40R_TITLE_FileCopy_E.png" : "Eng/Q40R_TITLE_FileDelete_E.png", 640, 360, 310, 30}};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(tail, want);
        EXPECT_EQ(copystate, c.copystate_after);
        EXPECT_EQ(deletestate, c.deletestate_after);
        save(std::string("dialog_") + c.name);
        if (c.copystate_after == 3 || c.deletestate_after == 2) {
            // The result closes itself after 2 s.
            vxsim::clock_advance_ms(1990);
            ASSERT_TRUE(idle());
            EXPECT_TRUE(c.copymode ? copymode == 3 : deletemode == 2);
            vxsim::clock_advance_ms(10);
            ASSERT_TRUE(idle());
            EXPECT_EQ(copymode + deletemode, 0);
        }
    }
    Vx_Check_Release();
}

// The picture picker: the tiles and pictures join the view's slots in the
// order chosen and leave them with the later ones moving down; the HDMI tile
// by the input's state; 3196 after each paint.
TEST_F(BrowserTest, PickerSlots) {
    CameraPeer peer;
    GuiRun run;
    ASSERT_TRUE(vxtest::make_store(kSd, false, 5));
    load(0, 1);
    GUI = GUI_IMAGECHOICE;
    for (auto& s : PINPBuffer) s[0] = s[1] = 70;
    for (auto& s : SplitBuffer) s[0] = s[1] = 70;
    auto tile = [](int x) {
        Frame_dx = x;
        Frame_dy = 80;
        Vx_MINIGUI_ImageFileLocation();
    };
    // Picture-in-picture: camera, photo, camera again: the photo alone in slot 0.
    MiniGuiMode = MODE_PINP;
    tile(665);
    ok_on(2);
    EXPECT_EQ(SPNum, 2);
    EXPECT_EQ(PINPBuffer[1][0], 'I');
    EXPECT_EQ(PINPBuffer[1][1], 2);
    tile(665);
    EXPECT_EQ(SPNum, 1);
    EXPECT_EQ(Display_CAM, 0);
    EXPECT_EQ(PINPBuffer[0][0], 'I');
    EXPECT_EQ(PINPBuffer[0][1], 2);
    EXPECT_EQ(PINPBuffer[1][0], 70);
    EXPECT_STREQ(PINPImage[0], TotalPath[2]);
    EXPECT_STREQ(PINPImage[1], " ");
    // Full: the HDMI tile goes on without a slot; a picture past the files does nothing.
    ok_on(4);
    tile(968);
    EXPECT_EQ(Display_HDMI, 1);
    EXPECT_EQ(SPNum, 2);
    ok_on(7);
    EXPECT_EQ(SPNum, 2);
    // Split: four slots in the order chosen.
    MiniGuiMode = MODE_SPLIT;  // a new view starts with no slot used
    SPNum = Display_HDMI = Display_CAM = 0;
    tile(968);
    tile(665);
    ok_on(0);
    ok_on(3);
    EXPECT_EQ(SPNum, 4);
    const int want[4][2] = {{'H', 70}, {'C', 70}, {'I', 0}, {'I', 3}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(SplitBuffer[i][0], want[i][0]) << i;
        EXPECT_EQ(SplitBuffer[i][1], want[i][1]) << i;
    }
    Language = 1;
    struct Hdmi {
        int state;
        std::vector<Pic> tile;
    };
    const Pic icon = {"Q40R_ICON_Thumbnail_HDMI.png", 968, 80, 60, 60};
    const Hdmi states[] = {{0, {{"Q-40R_OSD_black.png", 968, 80, 288, 162}, icon}},
                           {2, {{"Q40R_INPUT_Error_960.png", 968, 80, 288, 162}, icon}},
                           {3, {icon}}};
    for (const Hdmi& h : states) {
        SCOPED_TRACE(h.state);
        HDMI_State = h.state;
        ImgChoiceFIRST = 1;
        Frame_dx = 665;
        Frame_dy = 80;
        peer.received();
        const std::vector<Pic> pics = paint(GUI_IMAGECHOICE, KEYSURE);
        std::vector<Pic> got;
        for (const Pic& p : pics)
            if (p.x == 968 && p.y == 80) got.push_back(p);
        EXPECT_EQ(got, h.tile);
        // Slot numbers: 1 on the HDMI tile, 2 on the camera's, 3 and 4 on the pictures.
        EXPECT_TRUE(has(pics, {"Q40R_TEXT_b_1.png", 1206, 182, 17, 54}));
        EXPECT_TRUE(has(pics, {"Q40R_TEXT_b_2.png", 911, 182, 17, 54}));
        EXPECT_TRUE(has(pics, {"Q40R_TEXT_b_3.png", 210 + 246, 252 + 102, 17, 54}));
        EXPECT_TRUE(has(pics, {"Q40R_TEXT_b_4.png", 1119 + 246, 252 + 102, 17, 54}));
        EXPECT_TRUE(has(pics, {"Q40R_ICON_Split_Enter.png", 960, 950, 120, 60}));
        const std::vector<std::string> sent = peer.received();
        EXPECT_EQ(sent, (std::vector<std::string>{code(INGLOADING), code(PLAYCHOICE), code(LOADINGOVER)}));
        save("picker_hdmi_" + std::to_string(h.state));
    }
}

}  // namespace
