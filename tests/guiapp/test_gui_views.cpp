// The picture-in-picture and split views, driven through the pipes as the
// camera drives them: what opens from the tool bar for the pictures and the
// HDMI input there are, the layout messages the camera gets, what each pane
// shows (probed on the screen), the swap, the enlarged pane, the picker and
// the storage and HDMI changes that end a view.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "support/drawn.h"
#include "tile_store.h"
#include "vx_gui_code.h"
#include "vx_gui_views.h"

namespace {

using vxboard::StorageModel;
using vxtest::CameraPeer;
using vxtest::GuiRun;

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
const uint32_t kClear = 0;  // live video shows through

std::string code(int c) { return "{\"cmdType\":" + std::to_string(c) + "}"; }
std::string layout(int c, int cam, int hdmi) {
    return "{\"cmdType\":" + std::to_string(c) + ",\"CamLayout\":" + std::to_string(cam) +
           ",\"HMDILayout\":" + std::to_string(hdmi) + "}";
}
// A case's name as a file name: words joined by underscores.
std::string file_name(std::string s) {
    std::string out;
    for (char ch : s)
        if (ch == ' ' || ch == ',' || ch == '-') {
            if (!out.empty() && out.back() != '_') out += '_';
        } else {
            out += ch;
        }
    return out;
}
std::string photo(int n, StorageModel::Medium m = StorageModel::kSd) { return vxtest::stored(m, false, 100, n); }

struct Box {
    int x, y, w, h;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}
Box frame() { return {Frame_dx, Frame_dy, Frame_dw, Frame_dh}; }

// Whether a paint after `since` drew the picture into the box.
bool drew(const std::string& path, const Box& b, int since) { return vxtest::drew(path, b.x, b.y, b.w, b.h, since); }

struct ViewTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    StorageModel storage;
    void SetUp() override {
        vxminigui::reset();
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
        storage.insert(StorageModel::kSd, true);
    }
    static void save(const std::string& name) { vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + name + ".png"); }
    // Back to the live picture as the camera's back key does, for the next case.
    static void live(CameraPeer& peer) {
        EXPECT_TRUE(GuiRun::keys(peer, {CamMode}));
        HDMI_State = 0;
        peer.received();
    }
    // The tool bar's split (or picture-in-picture) button pressed; what the
    // camera got for the press.
    static std::vector<std::string> open(CameraPeer& peer, bool split) {
        Menu = 1;
        EXPECT_TRUE(GuiRun::keys(peer, {NUSBMENU}));
        if (!split) {
            EXPECT_TRUE(GuiRun::keys(peer, {KEYDOWN}));
        }
        peer.received();
        EXPECT_TRUE(GuiRun::keys(peer, {KEYSURE}));
        return peer.received();
    }
};

// Each view from the tool bar for the pictures and HDMI input at hand: the
// slots, the layout the camera gets and what the panes show.
TEST_F(ViewTest, OpeningFromTheToolBar) {
    // What opens: screen, slots in use, split mode, layouts (-1: not
    // looked at), frame, and the layouts the camera is sent (-1: nothing sent).
    struct Want {
        int gui, spnum, split_mode, cam, hdmi;
        Box frame;
        int sent_cam, sent_hdmi;
    };
    struct Case {
        const char* name;
        bool split;
        StorageModel::Medium medium;
        int pictures, hdmi;
        Want want;
        std::vector<std::pair<Box, std::string>> probes;  // a pane and the photo it shows at its centre ("" clear)
    };
    const Box kLeft = {0, 270, 960, 540}, kRight = {960, 270, 960, 540}, kQ1 = {0, 0, 960, 540},
              kQ2 = {960, 0, 960, 540}, kQ3 = {0, 540, 960, 540}, kQ4 = {960, 540, 960, 540},
              kInset = {1357, 747, 512, 288};
    const std::string kError = kDir + "Q40R_INPUT_Error_960.png", kBlack = kDir + "Q-40R_OSD_black.png";
    const auto kSd = StorageModel::kSd;
    const Case cases[] = {
        {"split, nothing to show", true, kSd, 0, 0, {GUI_LOGOMENU, 0, -1, -1, -1, {60, 867, 48, 48}, -1, -1}, {}},
        {"split, HDMI only", true, kSd, 0, 3, {GUI_PINPANDSPLIT, 2, 0, 7, 8, kLeft, 7, 8}, {{kLeft, ""}}},
        {"split, one picture",
         true,
         kSd,
         1,
         0,
         {GUI_PINPANDSPLIT, 2, 0, 7, 0, kLeft, 7, 0},
         {{kLeft, ""}, {kRight, photo(1)}}},
        {"split, one picture on the internal storage",
         true,
         StorageModel::kInternal,
         1,
         0,
         {GUI_PINPANDSPLIT, 2, 0, 7, 0, kLeft, 7, 0},
         {{kRight, photo(1, StorageModel::kInternal)}}},
        {"split, one picture, HDMI of another resolution",
         true,
         kSd,
         1,
         2,
         {GUI_PINPANDSPLIT, 3, 1, 1, 2, kQ1, 1, 0},
         {{kQ1, ""}, {kQ2, kError}, {kQ3, photo(1)}, {kQ4, kBlack}}},
        {"split, two pictures",
         true,
         kSd,
         2,
         0,
         {GUI_PINPANDSPLIT, 3, 1, 1, 0, kQ1, 1, 0},
         {{kQ2, photo(2)}, {kQ3, photo(1)}}},
        {"split, two pictures and HDMI",
         true,
         kSd,
         2,
         3,
         {GUI_PINPANDSPLIT, 4, 1, 1, 2, kQ1, 1, 2},
         {{kQ2, ""}, {kQ3, photo(2)}, {kQ4, photo(1)}}},
        {"split, three pictures and HDMI",
         true,
         kSd,
         3,
         3,
         {GUI_PINPANDSPLIT, 4, 1, 1, 0, kQ1, 1, 0},
         {{kQ1, ""}, {kQ2, photo(3)}, {kQ4, photo(1)}}},
        {"picture-in-picture, nothing to show",
         false,
         kSd,
         0,
         0,
         {GUI_LOGOMENU, 0, -1, -1, -1, {60, 927, 48, 48}, -1, -1},
         {}},
        {"picture-in-picture, one picture",
         false,
         kSd,
         1,
         0,
         {GUI_PINPANDSPLIT, 2, 0, 5, 0, kInset, 5, 0},
         {{kQ1, ""}, {kInset, photo(1)}}},
        {"picture-in-picture, picture and HDMI",
         false,
         kSd,
         1,
         3,
         {GUI_PINPANDSPLIT, 2, 0, 5, 6, kInset, 5, 6},
         {{kInset, ""}}},
        {"picture-in-picture, HDMI of another resolution",
         false,
         kSd,
         0,
         2,
         {GUI_PINPANDSPLIT, 2, 0, 5, 6, kInset, 5, 0},
         {{kInset, kError}}},
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live(peer);
        vxtest::clear_files();
        vxtest::add_files(c.medium, false, c.pictures);
        HDMI_State = c.hdmi;
        const Want& w = c.want;
        std::vector<std::string> sent;
        if (w.sent_cam >= 0)
            sent = {code(INGLOADING), layout(c.split ? SPLIT : PINP, w.sent_cam, w.sent_hdmi), code(LOADINGOVER)};
        EXPECT_EQ(open(peer, c.split), sent);
        EXPECT_EQ(GUI, w.gui);
        EXPECT_EQ(SPNum, w.spnum);
        if (c.split && w.split_mode >= 0) {
            EXPECT_EQ(SplitMode, w.split_mode);
        }
        if (w.cam >= 0) {
            EXPECT_EQ(camlayout, w.cam);
            EXPECT_EQ(hdmilayout, w.hdmi);
        }
        EXPECT_EQ(frame(), w.frame);
        for (const auto& p : c.probes) {
            const uint32_t want = p.second.empty() ? kClear : vxtest::colour_of(p.second);
            EXPECT_EQ(vxminigui::pixel(p.first.x + p.first.w / 2, p.first.y + p.first.h / 2), want) << p.first;
        }
        if (w.gui == GUI_PINPANDSPLIT) save("view_" + file_name(c.name));
    }
}

// OK in picture-in-picture swaps the two windows and the layout codes; the
// HDMI pane's layout goes to the camera only for a 1080p input.
TEST_F(ViewTest, PictureInPictureSwap) {
    struct Case {
        const char* name;
        int pictures, hdmi;
        std::string sent;
        std::string main_shows, inset_shows;  // after the swap ("" clear)
    };
    const Case cases[] = {
        {"1080p input", 0, 3, layout(PINP, 6, 5), "", ""},
        {"input of another resolution", 0, 2, layout(PINP, 6, 0), kDir + "Q40R_INPUT_Error_1920.png", ""},
        {"a picture", 1, 0, layout(PINP, 6, 0), photo(1), ""},
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live(peer);
        vxtest::clear_files();
        vxtest::add_files(StorageModel::kSd, false, c.pictures);
        HDMI_State = c.hdmi;
        open(peer, false);
        ASSERT_EQ(GUI, GUI_PINPANDSPLIT);
        ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE}));
        EXPECT_EQ(peer.received(), (std::vector<std::string>{code(INGLOADING), c.sent, code(LOADINGOVER)}));
        EXPECT_EQ(camlayout, 6);
        const uint32_t main = c.main_shows.empty() ? kClear : vxtest::colour_of(c.main_shows);
        EXPECT_EQ(vxminigui::pixel(700, 400), main);
        EXPECT_EQ(vxminigui::pixel(1613, 891), kClear);
        EXPECT_EQ(vxminigui::pixel(1357, 747), 0xFF3CB4F0u);  // the frame on the small window
        save("view_pip_swapped_" + file_name(c.name));
        ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE}));  // and back
        EXPECT_EQ(camlayout, 5);
    }
}

// OK on a pane of the split shows its content alone; OK again returns to the
// panes with the layout the panes need.
TEST_F(ViewTest, EnlargedPaneAndBack) {
    vxtest::add_files(StorageModel::kSd, false, 1);
    CameraPeer peer;
    GuiRun run;
    open(peer, true);
    ASSERT_EQ(SplitMode, 0);
    ASSERT_TRUE(GuiRun::keys(peer, {KEYRIGH}));
    EXPECT_EQ(frame(), (Box{960, 270, 960, 540}));
    int since = vxminigui::paints();
    ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE}));
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(INGLOADING), layout(SPLIT, 0, 0), code(LOADINGOVER)}));
    EXPECT_EQ(frame(), (Box{0, 0, 1920, 1080}));
    EXPECT_TRUE(drew(kDir + "Q40R_Indicator_Split.png", {15, 15, 60, 60}, since));
    EXPECT_EQ(vxminigui::pixel(960, 540), vxtest::colour_of(photo(1)));
    save("view_split_enlarged_picture");
    ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE}));
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(INGLOADING), layout(SPLIT, 7, 0), code(LOADINGOVER)}));
    EXPECT_EQ(frame(), (Box{960, 270, 960, 540}));

    // The camera's pane: the camera full screen, its freeze indicator in the corner.
    ASSERT_TRUE(GuiRun::keys(peer, {KEYLEFT, KEYSURE}));
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(INGLOADING), layout(SPLIT, 5, 0), code(LOADINGOVER)}));
    EXPECT_EQ(camfull, 1);
    EXPECT_EQ(vxminigui::pixel(960, 540), kClear);
    since = vxminigui::paints();
    peer.send_code(FREEZE_P);
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_TRUE(drew(kDir + "Q40R_Indicator_Freeze.png", {1845, 15, 60, 60}, since));
    save("view_split_enlarged_camera_frozen");
    // The menu key does nothing on an enlarged pane.
    ASSERT_TRUE(GuiRun::keys(peer, {NUSBMENU}));
    EXPECT_EQ(GUI, GUI_PINPANDSPLIT);
}

// The picker: slots in the order chosen, a source chosen again leaves its
// slot; done sends the camera full screen first, then the view's layout.
TEST_F(ViewTest, PickerOrdersTheSlots) {
    vxtest::add_files(StorageModel::kSd, false, 3);  // listed newest first: 3, 2, 1
    CameraPeer peer;
    GuiRun run;
    open(peer, true);
    ASSERT_EQ(SPNum, 4);
    ASSERT_TRUE(GuiRun::keys(peer, {NUSBMENU, KEYUP}));
    ASSERT_EQ(GUI, GUI_SPLIT);
    ASSERT_EQ(frame(), (Box{60, 927, 48, 48}));
    peer.received();
    ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE}));
    const std::vector<std::string> sent = peer.received();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), layout(SPLIT, 5, 0));
    EXPECT_EQ(GUI, GUI_IMAGECHOICE);
    EXPECT_EQ(frame(), (Box{665, 80, 288, 162}));
    save("view_picker");

    // Camera off; pictures 2 and 1 off; camera on; picture 1 on: picture 3, camera, picture 1.
    ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE, KEYDOWN, KEYRIGH, KEYSURE, KEYRIGH, KEYSURE, KEYUP, KEYSURE, KEYDOWN,
                                    KEYRIGH, KEYRIGH, KEYSURE}));
    ASSERT_EQ(SPNum, 3);
    EXPECT_EQ((std::vector<int>{SplitBuffer[0][0], SplitBuffer[1][0], SplitBuffer[2][0], SplitBuffer[3][0]}),
              (std::vector<int>{VX_SLOT_IMAGE, VX_SLOT_CAMERA, VX_SLOT_IMAGE, VX_SLOT_FREE}));
    save("view_picker_three_chosen");
    ASSERT_TRUE(GuiRun::keys(peer, {KEYDOWN, KEYRIGH}));
    ASSERT_EQ(frame(), (Box{960, 950, 120, 60}));
    peer.received();
    int since = vxminigui::paints();
    ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE}));
    EXPECT_EQ(peer.received(), (std::vector<std::string>{layout(SPLIT, 5, 0), code(INGLOADING), layout(SPLIT, 2, 0),
                                                         code(LOADINGOVER)}));
    EXPECT_EQ(GUI, GUI_PINPANDSPLIT);
    EXPECT_EQ(frame(), (Box{0, 0, 960, 540}));
    EXPECT_EQ(vxminigui::pixel(480, 270), vxtest::colour_of(photo(3)));
    EXPECT_EQ(vxminigui::pixel(1440, 270), kClear);
    EXPECT_EQ(vxminigui::pixel(480, 810), vxtest::colour_of(photo(1)));
    EXPECT_TRUE(drew(kDir + "Q-40R_OSD_black.png", {960, 540, 960, 540}, since));

    // Frozen: the indicator in the camera's quarter.
    since = vxminigui::paints();
    peer.send_code(FREEZE_P);
    ASSERT_TRUE(GuiRun::settle(peer));
    EXPECT_TRUE(drew(kDir + "Q40R_Indicator_Freeze.png", {975, 15, 45, 45}, since));
    save("view_split_three_slots_frozen");

    // The empty fourth quarter cannot be reached.
    ASSERT_TRUE(GuiRun::keys(peer, {KEYRIGH}));
    EXPECT_EQ(frame(), (Box{960, 0, 960, 540}));
    since = vxminigui::paints();
    ASSERT_TRUE(GuiRun::keys(peer, {KEYDOWN}));
    EXPECT_EQ(frame(), (Box{960, 0, 960, 540}));
    EXPECT_EQ(vxminigui::paints(), since);
    ASSERT_TRUE(GuiRun::keys(peer, {KEYLEFT, KEYDOWN}));
    EXPECT_EQ(frame(), (Box{0, 540, 960, 540}));
}

// The tool column: up and down between its two buttons; back goes live and
// frees every slot.
TEST_F(ViewTest, ToolColumnBackToLive) {
    vxtest::add_files(StorageModel::kSd, false, 1);
    CameraPeer peer;
    GuiRun run;
    open(peer, false);
    ASSERT_TRUE(GuiRun::keys(peer, {NUSBMENU}));
    EXPECT_EQ(GUI, GUI_PINP);
    EXPECT_EQ(frame(), (Box{60, 987, 48, 48}));
    EXPECT_EQ(vxminigui::pixel(1613, 891), vxtest::colour_of(photo(1)));
    save("view_pip_tool_column");
    ASSERT_TRUE(GuiRun::keys(peer, {KEYUP}));
    EXPECT_EQ(frame(), (Box{60, 927, 48, 48}));
    ASSERT_TRUE(GuiRun::keys(peer, {KEYDOWN}));
    EXPECT_EQ(frame(), (Box{60, 987, 48, 48}));
    peer.received();
    ASSERT_TRUE(GuiRun::keys(peer, {KEYSURE}));
    EXPECT_EQ(GUI, GUI_NONE);
    EXPECT_EQ(MiniGuiMode, MODE_CAMERA);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(CamMode)});
    EXPECT_EQ(PINPBuffer[1][0], VX_SLOT_FREE);
    EXPECT_EQ(SPNum, 0);
}

// A storage change ends a view that shows its pictures; an HDMI change ends
// one that shows the input.
TEST_F(ViewTest, ChangesThatEndAView) {
    const std::string kGone = "{\"cmdType\":3050,\"State\":0}", k1080 = "{\"cmdType\":3050,\"State\":3}",
                      kOther = "{\"cmdType\":3050,\"State\":1}";
    struct Case {
        const char* name;
        bool split;
        int pictures, hdmi;
        std::string message;
        bool ends;
    };
    const Case cases[] = {
        {"split with a picture, card out", true, 1, 0, code(MMC_DISCONNECT), true},
        {"split with camera and HDMI, card out", true, 0, 3, code(MMC_DISCONNECT), false},
        {"split with a picture, stick out", true, 1, 0, code(USB_DISCONNECT), false},
        {"split with HDMI, input gone", true, 0, 3, kGone, true},
        {"split without HDMI, input comes", true, 1, 0, k1080, false},
        {"picture-in-picture with a picture, card in", false, 1, 0, code(MMC_CONNECT), true},
        {"picture-in-picture with HDMI, input changes", false, 0, 3, kOther, true},
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        live(peer);
        vxtest::clear_files();
        vxtest::add_files(StorageModel::kSd, false, c.pictures);
        HDMI_State = c.hdmi;
        open(peer, c.split);
        ASSERT_EQ(GUI, GUI_PINPANDSPLIT);
        peer.send(c.message);
        ASSERT_TRUE(GuiRun::settle(peer));
        EXPECT_EQ(GUI, c.ends ? GUI_NONE : GUI_PINPANDSPLIT);
        EXPECT_EQ(peer.received(), c.ends ? std::vector<std::string>{code(CamMode)} : std::vector<std::string>{});
        if (c.ends) {
            EXPECT_EQ(SplitBuffer[0][0], VX_SLOT_FREE);
        }
    }
}

}  // namespace
