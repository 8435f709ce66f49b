// The settings menu driven by the camera's keys over the real pipes: what
// each layer draws, the setting each OK sends, the wrap and refusal
// matrices, the tool bar and menu key, and values out of their tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "support/drawn.h"
#include "vx_gui_code.h"
#include "vx_gui_data.h"
#include "vx_gui_menu.h"
#include "vx_pictures.h"

namespace {

using vxtest::CameraPeer;
using vxtest::GuiRun;

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
const uint32_t kFrameColour = 0xFF3CB4F0;

std::string code(int c) { return "{\"cmdType\":" + std::to_string(c) + "}"; }
std::string report(int menu_lv, int l1, int l2, int l3, int set) {
    return "{\"cmdType\":3241,\"MenuLv\":" + std::to_string(menu_lv) + ",\"L1Lv\":" + std::to_string(l1) +
           ",\"L2Lv\":" + std::to_string(l2) + ",\"L3Lv\":" + std::to_string(l3) + ",\"Set\":" + std::to_string(set) +
           "}";
}

// Whether a paint after `since` drew the picture into the box.
bool drew(const std::string& path, int x, int y, int w, int h, int since = 0) {
    return vxtest::drew(path, x, y, w, h, since);
}
bool drew_any(const std::string& path, int since = 0) { return vxtest::drew_any(path, since); }

struct SetMenuTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    void SetUp() override {
        vxminigui::reset();
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
    }
    static void keys(CameraPeer& peer, std::initializer_list<int> codes) { ASSERT_TRUE(GuiRun::keys(peer, codes)); }
    static void save(const std::string& name) { vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + name + ".png"); }
};

// Layer 1, 2 and 3 and the information page, and the one message each OK on
// a value sends.
TEST_F(SetMenuTest, LayersDrawAndOkSendsTheSettingOnce) {
    CameraPeer peer;
    GuiRun run;
    Menu = 0;
    Language = 1;
    Resolution = 0;
    keys(peer, {NUSBMENU});
    EXPECT_EQ(GUI, GUI_SETMENU_LAYER1);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(ASK_CAMINFO)});
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_SET-TITLE-Set_E.png", 640, 360, 310, 30));
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_SET-ITEM-Menu_E.png", 730, 398, 280, 27));
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_Menu1_E.png", 1010, 398, 180, 27));
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_AUTO_E.png", 1010, 398 + 32 * 6, 180, 27));
    EXPECT_EQ(vxminigui::pixel(730 - 1, 398 - 1), kFrameColour);
    save("setmenu_layer1");

    // Item 7 (resolution): four rows from y 435, the second chosen.
    keys(peer, {KEYDOWN, KEYDOWN, KEYDOWN, KEYDOWN, KEYDOWN, KEYDOWN});
    EXPECT_EQ(vxminigui::pixel(730 - 1, 398 + 32 * 6 - 1), kFrameColour);
    EXPECT_NE(vxminigui::pixel(730 - 1, 398 - 1), kFrameColour);
    save("setmenu_layer1_after_arrows");
    int since = vxminigui::paints();
    keys(peer, {KEYSURE});
    EXPECT_EQ(GUI, GUI_SETMENU_LAYER2);
    EXPECT_TRUE(drew(kDir + "Q40R_UHD_ALL.png", 857, 435 + 42 * 2, 180, 27, since));
    EXPECT_TRUE(drew(kDir + "Q40R_ICON_Check.png", 1037, 435, 27, 27, since));
    save("setmenu_layer2_resolution");
    keys(peer, {KEYDOWN, KEYSURE});
    EXPECT_EQ(Resolution.load(), 1);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(3066)});
    keys(peer, {KEYUP, KEYDOWN});  // later paints send nothing more
    EXPECT_TRUE(peer.received().empty());
    keys(peer, {KEYSURE});  // the value already set is sent again
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(3066)});

    // Back through the corner button, to flicker and its layer 3.
    keys(peer, {KEYRIGH, KEYSURE});
    EXPECT_EQ(GUI, GUI_SETMENU_LAYER1);
    EXPECT_TRUE(peer.received().empty());
    keys(peer, {KEYLEFT, KEYUP, KEYUP, KEYUP, KEYSURE});
    EXPECT_EQ(lv, 4);
    save("setmenu_layer2_flicker");
    keys(peer, {KEYSURE});
    EXPECT_EQ(GUI, GUI_SETMENU_LAYER3);
    EXPECT_TRUE(drew_any(kDir + "Eng/Q40R_SET-TITLE-Frequency_E.png"));
    keys(peer, {KEYDOWN, KEYSURE});
    EXPECT_EQ(HZ.load(), 2);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(3062)});
    save("setmenu_layer3_frequency");

    // The information page from the snapshot's texts.
    peer.send("{\"cmdType\": 3199, \"Fwver\": \"TQ-HUV517-2037\", \"Macaddress\": \"00:11\"}");
    ASSERT_TRUE(GuiRun::settle(peer));
    Language = 1;  // the snapshot above carried no settings
    keys(peer, {KEYRIGH, KEYSURE, KEYRIGH, KEYSURE});
    ASSERT_EQ(GUI, GUI_SETMENU_LAYER1);
    keys(peer, {KEYLEFT, KEYUP, KEYUP, KEYUP, KEYUP});
    ASSERT_EQ(lv, 36);
    since = vxminigui::paints();
    keys(peer, {KEYSURE});
    EXPECT_TRUE(drew(kDir + "Eng/Q40R_FWver_E.png", 824, 519, 180, 27, since));
    EXPECT_TRUE(drew(kDir + "Q40R_TEXT_b_Big_P.png", 1004, 477, 9, 30, since));  // "PX-40K"
    EXPECT_TRUE(drew(kDir + "Q40R_TEXT_b_Big_N.png", 1004, 561, 9, 30, since));  // "NORTH AMERICA"
    save("setmenu_info");
    const int paints = vxminigui::paints();
    keys(peer, {KEYDOWN});  // the page has no rows
    EXPECT_EQ(vxminigui::paints(), paints);
}

// Up and down through the 36 items and the rows of one item.
TEST_F(SetMenuTest, WrapMatrix) {
    struct Case {
        int gui, lv, l2mx, row, code;
        int want_lv, want_page, want_row;
    };
    const Case cases[] = {
        {GUI_SETMENU_LAYER1, 10, 0, 0, KEYDOWN, 11, 2, 0}, {GUI_SETMENU_LAYER1, 11, 0, 0, KEYUP, 10, 1, 0},
        {GUI_SETMENU_LAYER1, 1, 0, 0, KEYUP, 36, 4, 0},    {GUI_SETMENU_LAYER1, 36, 0, 0, KEYDOWN, 1, 1, 0},
        {GUI_SETMENU_LAYER1, 5, 0, 0, KEYDOWN, 6, 1, 0},   {GUI_SETMENU_LAYER2, 7, 4, 0, KEYUP, 7, 1, 3},
        {GUI_SETMENU_LAYER2, 7, 4, 3, KEYDOWN, 7, 1, 0},   {GUI_SETMENU_LAYER2, 16, 6, 2, KEYDOWN, 16, 1, 3},
        {GUI_SETMENU_LAYER3, 4, 2, 0, KEYDOWN, 4, 1, 1},   {GUI_SETMENU_LAYER3, 4, 2, 1, KEYUP, 4, 1, 0},
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.gui) + " lv " + std::to_string(c.lv) + " key " + std::to_string(c.code));
        GUI = c.gui;
        lv = c.lv;
        Layerpage = 1;
        L2mx = c.l2mx;
        L2lv = L3lv = c.row;
        L2dy = 435;
        L3dy = 519;
        Frame_dx = 730;
        keys(peer, {c.code});
        EXPECT_EQ(lv, c.want_lv);
        if (c.gui == GUI_SETMENU_LAYER1) {
            EXPECT_EQ(Layerpage, c.want_page);
            EXPECT_EQ(Frame_dy, c.want_lv % 10 == 0 ? 686 : 366 + 32 * (c.want_lv % 10));
        }
        if (c.gui != GUI_SETMENU_LAYER1) {
            EXPECT_EQ(c.gui == GUI_SETMENU_LAYER2 ? L2lv : L3lv, c.want_row);
        }
    }
}

// Items OK refuses, by situation, with the report the camera's menu follows.
TEST_F(SetMenuTest, RefusalMatrix) {
    struct Case {
        const char* name;
        int lv, mode, uvc, recording;
        bool refused, reported;
    };
    const Case cases[] = {
        {"mirror while pairing", 2, MODE_MIRACAST, 0, 0, true, true},
        {"microscope while pairing", 3, MODE_MIRACAST, 0, 0, true, true},
        {"auto pairing while streaming", 5, MODE_CAMERA, 1, 0, true, true},
        {"auto pairing", 5, MODE_CAMERA, 0, 0, false, false},
        {"resolution while pairing", 7, MODE_MIRACAST, 0, 0, true, true},
        {"ratio while streaming", 8, MODE_CAMERA, 1, 0, true, true},
        {"sd format while recording", 19, MODE_CAMERA, 0, 1, true, false},
        {"usb format", 20, MODE_CAMERA, 0, 0, false, false},
        {"digital zoom while recording", 24, MODE_CAMERA, 0, 1, true, false},
        {"digital zoom while streaming", 24, MODE_CAMERA, 1, 0, true, true},
        {"audio at usb while recording", 31, MODE_CAMERA, 0, 1, true, false},
        {"initialise while recording", 35, MODE_CAMERA, 0, 1, true, false},
        {"volume while streaming is reported", 11, MODE_CAMERA, 1, 0, false, true},
        {"pairing while streaming", 6, MODE_CAMERA, 1, 0, true, true},
        {"pairing with the picture turned", 6, MODE_CAMERA, 0, 90, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraPeer peer;
        GuiRun run;
        GUI = GUI_SETMENU_LAYER1;
        lv = c.lv;
        Layerpage = (c.lv + 9) / 10;
        MiniGuiMode = c.mode;
        UVC_State = c.uvc;
        // 90: the picture turned by 90 degrees instead of a recording.
        videotape = c.recording == 90 ? 0 : c.recording;
        Rotate = c.recording == 90 ? 90 : 0;
        Frame_dx = 730;
        keys(peer, {KEYSURE});
        EXPECT_EQ(GUI, c.refused ? GUI_SETMENU_LAYER1 : GUI_SETMENU_LAYER2);
        const std::vector<std::string> got = peer.received();
        if (c.refused) {
            EXPECT_EQ(Frame_dy, c.lv % 10 == 0 ? 686 : 366 + 32 * (c.lv % 10));
            EXPECT_EQ(got,
                      c.reported ? std::vector<std::string>{report(0, c.lv, 255, 255, 0)} : std::vector<std::string>{});
        } else {
            EXPECT_EQ(got,
                      c.reported ? std::vector<std::string>{report(1, c.lv, 0, 255, 0)} : std::vector<std::string>{});
        }
    }
    // Pairing when nothing stands in its way opens the pairing screen.
    CameraPeer peer;
    GuiRun run;
    GUI = GUI_SETMENU_LAYER1;
    lv = 6;
    Frame_dx = 730;
    keys(peer, {KEYSURE});
    EXPECT_EQ(GUI, GUI_MIRACAST);
    EXPECT_EQ(MiniGuiMode, MODE_MIRACAST);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(MIRCAST_OPEN)});
}

// The steppers wrap at their ends; format answered NO sends nothing for a key.
TEST_F(SetMenuTest, SteppersAndInitialiseAnswers) {
    struct Case {
        int lv, start, y, want;
        std::string sent;
    };
    const Case cases[] = {
        {11, 10, 473, 0, code(3074)}, {11, 0, 577, 10, code(3084)}, {27, 1, 577, 15, code(3240)},
        {27, 15, 473, 1, code(3226)}, {28, 20, 473, 0, code(3137)}, {30, 3, 577, 2, code(3162)},
        {11, 77, 473, 0, code(3074)},  // a damaged value restarts from the range's end
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE("lv " + std::to_string(c.lv) + " from " + std::to_string(c.start));
        GUI = GUI_SETMENU_LAYER2;
        lv = c.lv;
        std::atomic<VX_INT32>* var = c.lv == 11   ? &Volume
                                     : c.lv == 27 ? &ContourCorrection
                                     : c.lv == 28 ? &Contrast
                                                  : &Noise;
        *var = c.start;
        Frame_dx = 945;
        Frame_dy = c.y;
        keys(peer, {KEYSURE});
        EXPECT_EQ(var->load(), c.want);
        EXPECT_EQ(peer.received(), std::vector<std::string>{c.sent});
    }
    Volume = 10;
    Layer2FIRST = 1;
    keys(peer, {KEYLEFT});
    save("setmenu_layer2_volume");

    for (int answer : {0, 1}) {
        GUI = GUI_SETMENU_LAYER2;
        lv = 19;
        L2lv = answer;
        L2dy = 519;
        Frame_dx = 857;
        keys(peer, {KEYSURE});
        EXPECT_EQ(GUI, GUI_SETMENU_LAYER1);
        EXPECT_EQ(Frame_dy, 366 + 32 * 9);
        EXPECT_EQ(peer.received(), answer ? std::vector<std::string>{code(INITIALIZE_SD)} : std::vector<std::string>{});
    }
}

// Values outside their tables (a damaged snapshot or settings file) draw
// nothing in their box and nothing below or past a table.
TEST_F(SetMenuTest, OutOfRangeValuesDrawNothing) {
    CameraPeer peer;
    GuiRun run;
    Menu = 0;
    Language = 1;
    keys(peer, {NUSBMENU});
    Resolution = 9;
    Menu = -3;
    DisplayRatio = 3;  // an empty entry of its table
    Layer1FIRST = 1;
    int since = vxminigui::paints();
    keys(peer, {KEYDOWN});
    for (int y : {398, 398 + 32 * 6, 398 + 32 * 7}) {
        SCOPED_TRACE(y);
        for (const vxminigui::Op& op : vxminigui::ops())
            EXPECT_FALSE(op.paint > since && op.kind == vxminigui::Op::Picture && op.box.left == 1010 &&
                         op.box.top == y);
    }
    // The frequency past its table and an empty firmware text on the information page.
    HZ = 7;
    GUI = GUI_SETMENU_LAYER2;
    lv = 4;
    Layer2FIRST = 1;
    Frame_dx = 730;
    since = vxminigui::paints();
    keys(peer, {KEYRIGH});
    EXPECT_TRUE(drew_any(kDir + "Eng/Q40R_SET-ITEM-Frequency_E.png", since));
    for (const vxminigui::Op& op : vxminigui::ops())
        EXPECT_FALSE(op.paint > since && op.box.left == 1010 && op.box.top == 526);
    since = vxminigui::paints();
    lv = 36;
    Layer2FIRST = 1;
    Frame_dx = 857;
    keys(peer, {KEYRIGH});
    EXPECT_FALSE(drew_any(kDir + "Q40R_TEXT_b_Big_J.png", since));  // no destination
    EXPECT_TRUE(drew(kDir + "Q40R_TEXT_b_Big_Q.png", 1004, 477, 9, 30, since));
    // A language past the table draws no language picture at all.
    Language = 5;
    Layer2FIRST = 1;
    lv = 7;
    L2mx = 4;
    since = vxminigui::paints();
    keys(peer, {KEYRIGH, KEYLEFT});
    EXPECT_TRUE(drew(kDir + "Q40R_UHD_ALL.png", 857, 435 + 42 * 2, 180, 27, since));
    for (const vxminigui::Op& op : vxminigui::ops())
        EXPECT_FALSE(op.paint > since && op.path.find("/Eng/") != std::string::npos);
}

// The menu key opens the tool bar or the menu by the menu setting; the tool
// bar steps, refuses views it cannot show and opens the full menu.
TEST_F(SetMenuTest, MenuKeyAndToolBar) {
    CameraPeer peer;
    GuiRun run;
    Menu = 1;
    keys(peer, {NUSBMENU});
    EXPECT_EQ(GUI, GUI_LOGOMENU);
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(OPENHDMI), code(ASK_HDMISTATE)}));
    struct Step {
        int code, want_lv, want_y;
    };
    int was = 867;
    for (const Step& s : {Step{KEYUP, 3, 987}, Step{KEYDOWN, 1, 867}, Step{KEYDOWN, 2, 927}, Step{KEYUP, 1, 867}}) {
        vxminigui::clear_ops();
        keys(peer, {s.code});
        // The wipe clears the frame where it was before it moves.
        const std::vector<vxminigui::Op> ops = vxminigui::ops();
        EXPECT_TRUE(std::any_of(ops.begin(), ops.end(), [&](const vxminigui::Op& op) {
            return op.kind == vxminigui::Op::Fill && op.window && op.colour == 0 && op.box.left == 57 &&
                   op.box.top == was - 3 && op.box.right == 108 && op.box.bottom == was;
        })) << was;
        was = s.want_y;
        EXPECT_EQ(MenuLv, s.want_lv);
        EXPECT_EQ(Frame_dy, s.want_y);
        // One frame on the screen: around the button under it, none left on the others.
        for (int y : {867, 927, 987}) EXPECT_EQ(vxminigui::pixel(57, y - 3) == kFrameColour, y == s.want_y) << y;
    }
    keys(peer, {KEYSURE});  // the split view: no file lists yet
    EXPECT_EQ(GUI, GUI_LOGOMENU);
    EXPECT_TRUE(peer.received().empty());
    // The refusal's error indicator shows for its second, then goes.
    const uint32_t error = vxpictures::colour(kDir + "Q40R_Indicator_Error.png");
    EXPECT_EQ(vxminigui::pixel(30, 30), error);
    vxsim::clock_advance_ms(1000);
    ASSERT_TRUE(GuiRun::finish());
    EXPECT_EQ(vxminigui::pixel(30, 30), 0u);
    keys(peer, {KEYUP, KEYSURE});
    EXPECT_EQ(GUI, GUI_SETMENU_LAYER1);
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(ASK_CAMINFO), code(OPENFULLMENU)}));
    keys(peer, {KEYRIGH, KEYSURE});  // the corner button closes it
    EXPECT_EQ(GUI, GUI_NONE);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(MENUOVER)});
}

// With a pointer attached the tool bar veils the picture, and the settings
// menu opened from it keeps its rows under the arrow keys.
TEST_F(SetMenuTest, ToolBarAndMenuWithAPointer) {
    CameraPeer peer;
    GuiRun run;
    Menu = 1;
    MOUSE_Insert = 1;
    keys(peer, {NUSBMENU});
    ASSERT_EQ(GUI, GUI_LOGOMENU);
    EXPECT_EQ(vxminigui::pixel(960, 540), 0x30000000u);
    Frame_dx = 60;  // the pointer's click on the settings button
    Frame_dy = 987;
    keys(peer, {KEYSURE});
    ASSERT_EQ(GUI, GUI_SETMENU_LAYER1);
    const uint32_t row1 = vxminigui::pixel(1005, 401), row2 = vxminigui::pixel(1005, 433);
    EXPECT_EQ(row1, vxpictures::colour(kDir + "Jap/Q40R_SET-ITEM-Menu_J.png"));
    keys(peer, {KEYDOWN});
    EXPECT_EQ(vxminigui::pixel(1005, 401), row1);
    EXPECT_EQ(vxminigui::pixel(1005, 433), row2);
}

}  // namespace
