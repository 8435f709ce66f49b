// The on-screen menu's pages: the pictures each position draws (path, place,
// scale) per line and language, the digits of the number lines, the texts of
// the information page, the frame of every kind of page, and table indexes
// out of range drawing nothing.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "osd_fixture.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "vx_data.h"
#include "vx_osd_menu.h"
#include "vx_osd_render.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using Op = VX_OSD_OP_S;
using Plan = VX_OSD_PLAN;
const std::string kDir = "/mnt/app_data/MINIGUI_Image/";

// In half, quarter and full the helper puts kDir in front of the path, and the last field, the
// height, stays 0 because a picture's plan entry carries none.
Op half(const std::string& p, int x, int y) { return Op{Op::HALF, kDir + p, x, y, 0}; }
Op quarter(const std::string& p, int x, int y) { return Op{Op::QUARTER, kDir + p, x, y, 0}; }
Op full(const std::string& p, int x, int y) { return Op{Op::FULL, kDir + p, x, y, 0}; }
Op text(const std::string& t, int x, int y) { return Op{Op::TEXT, t, x, y, 0}; }
// A frame states its left edge, top and height but no width. The plan tests compare these values,
// and the page tests further down measure the drawn width.
Op frame(int x, int y, int h) { return Op{Op::FRAME, "", x, y, h}; }
// The corner frame marks the icon at the top right; it has a fixed place, so its coordinates stay
// 0.
Op corner() { return Op{Op::CORNER, "", 0, 0, 0}; }

std::string show(const Op& o) {
    // The names are indexed by eKind, so their order has to follow the enumerators, and a new kind
    // needs a name here before show() can print it.
    const char* k[] = {"half", "quarter", "full", "text", "frame", "corner"};
    return std::string(k[o.eKind]) + " " + o.strArg + " " + std::to_string(o.s32X) + "," + std::to_string(o.s32Y) +
           (o.eKind == Op::FRAME ? " h" + std::to_string(o.s32H) : "");
}

// Looks for an equal op anywhere in the plan, ignoring its order; tests that care about the order
// compare whole ranges instead.
bool has(const Plan& plan, const Op& op) {
    for (const Op& o : plan)
        if (o == op) return true;
    return false;
}

std::string dump(const Plan& plan) {
    std::string s;
    for (const Op& o : plan) s += show(o) + "\n";
    return s;
}

// Ops of one kind at one place.
std::vector<Op> at(const Plan& plan, int x) {
    // Selects by column alone, over all rows and picture kinds. Frames are left out because a list
    // page's frame starts at x 90 like the item names and would be counted as one more row.
    std::vector<Op> out;
    for (const Op& o : plan)
        if (o.s32X == x && o.eKind != Op::FRAME) out.push_back(o);
    return out;
}

struct OsdRenderTest : ::testing::Test {
    vxsim::Sandbox sb;
    // The handle starts zeroed, and the tests write their settings straight into its copies. The
    // plan is built from these, so no menu has to be opened.
    VX_OSD_MENU_HDL_S h{};

    void SetUp() override {
        Vx_SystemState_Clear();
        Vx_Use_Default_Data(&g_stSystemData, 1);
        Vx_Use_Default_Data(&g_stSystemData, 0);
        h.s8MenuPage = 1;
        h.s8Language = 1;
    }
    // Puts the handle at a position and returns the plan for it. What a test set earlier in the
    // handle stays, so several positions can be tried with the same settings.
    Plan at_pos(int level, int line, int value, int sub) {
        h.s8MenuLevel = VX_UINT8(level);
        h.s32Line = line;
        h.s32Value = value;
        h.s32Sub = sub;
        if (line != VX_OSD_CORNER) h.s8MenuPage = VX_UINT8(line / 10 + 1);
        return Vx_Osd_MenuPlan(&h);
    }
};

TEST_F(OsdRenderTest, ListPageNamesItsPicturesInTheMenuLanguage) {
    struct {
        int lang;
        const char *folder, *letter;
    } langs[] = {{0, "Jap/", "J"}, {1, "Eng/", "E"}, {2, "Ger/", "G"}, {3, "Fre/", "F"}, {4, "Chi/", "C"}};
    // The folder and the letter at the end of the name both change with the language, while the
    // window, the icon and the digits are shared by all five.
    for (const auto& l : langs) {
        SCOPED_TRACE(l.lang);
        h.s8Language = VX_UINT8(l.lang);
        h.s8Volume = 4;
        const std::string f = std::string(l.folder), e = std::string("_") + l.letter + ".png";
        const Plan p = at_pos(0, 13, 0, 0);
        ASSERT_GE(p.size(), 3u) << dump(p);
        EXPECT_EQ(p.front(), half("Q40R_bg_Window.png", 0, 0));
        EXPECT_EQ(p[1], half(f + "Q40R_SET-TITLE-Set" + e, 0, 0));
        EXPECT_TRUE(has(p, half("Q40R_ICON_MenuEND.png", 609, 3)));
        // Page 2: lines 10..19 one row every 32 lines from 38.
        EXPECT_TRUE(has(p, half(f + "Q40R_SET-ITEM-Volume" + e, 90, 38))) << dump(p);
        EXPECT_TRUE(has(p, half(f + "Q40R_SET-ITEM-USBformat" + e, 90, 326)));
        EXPECT_TRUE(has(p, half("Q40R_TEXT_s_4.png", 370, 38)));
        EXPECT_TRUE(has(p, half("Q40R_Language_" + std::string(l.lang == 2 ? "D" : l.letter) + ".png", 370, 262)));
        EXPECT_EQ(p.back(), frame(90, 134, 29));
    }
}

// The value each list row shows for its copy (English).
TEST_F(OsdRenderTest, ListRowsShowTheirCopies) {
    // The copies get values whose pictures can be told apart from one another where possible. Code
    // and picture number need not run in step: a photo quality of 0 shows Quality3, a video
    // quality of 4 shows Quality5.
    h.bMenuMode = 1;
    h.bAutoMiracast = 0;
    h.s8Resolution = 2;
    h.s8ViewingAngle = 1;
    h.bInOutSwitch = 1;
    h.bAudioSwitch = 0;
    h.s8Volume = 10;
    h.sUsbMode = 2;
    h.s8PhotoQuality = 0;
    h.s8VideoRecQuality = 4;
    h.bVideoMode = 1;
    h.s8TimePluse = 5;
    h.s8PowerOff = 0;
    h.s8RotateAngle = 1;
    h.bAutoStart = 1;
    h.bAFMode = 1;
    h.bDigitalZoom = 0;
    h.s8WBMode = 3;
    h.s8PictureMode = 2;
    h.s8Sharpness = 15;
    h.s8Contrast = 20;
    h.bMFMode = 1;
    h.s8DeNoise = 5;
    h.bRecAudioOut = 1;
    h.bRecFreeze = 1;
    h.bDoubleAF = 0;
    h.bModeR1 = 1;
    struct {
        int line;
        std::vector<Op> values;  // at x 370 and 383 on the line's row
    } rows[] = {
        {0, {half("Eng/Q40R_Menu2_E.png", 370, 38)}},
        {1, {}},
        {3, {}},
        {4, {half("Eng/Q40R_OFF_E.png", 370, 166)}},
        {6, {half("Q40R_UHD_ALL.png", 370, 230)}},
        {7, {half("Eng/Q40R_Full4-3_E.png", 370, 262)}},
        {8, {half("Eng/Q40R_mic2_E.png", 370, 294)}},
        {9, {half("Eng/Q40R_AudioOutput1_E.png", 370, 326)}},
        {10, {half("Q40R_TEXT_s_1.png", 370, 38), half("Q40R_TEXT_s_0.png", 383, 38)}},
        {11, {half("Eng/Q40R_USBCameraMode3_E.png", 370, 70)}},
        {12, {half("Eng/Q40R_Quality3_E.png", 370, 102)}},
        {13, {half("Eng/Q40R_Quality5_E.png", 370, 134)}},
        {14, {half("Eng/Q40R_REC2_E.png", 370, 166)}},
        {15, {half("Eng/Q40R_6hour_E.png", 370, 198)}},
        {16, {half("Eng/Q40R_OFF_E.png", 370, 230)}},
        {18, {}},
        {20, {half("Eng/Q40R_Angle180_E.png", 370, 38)}},
        {21, {half("Eng/Q40R_ON_E.png", 370, 70)}},
        {22, {half("Eng/Q40R_ZOOMsync_E.png", 370, 102)}},
        {23, {half("Eng/Q40R_OFF_E.png", 370, 134)}},
        {24, {half("Eng/Q40R_Outdoor_E.png", 370, 166)}},
        {25, {half("Eng/Q40R_DLP_E.png", 370, 198)}},
        {26, {half("Q40R_TEXT_s_1.png", 370, 230), half("Q40R_TEXT_s_5.png", 383, 230)}},
        {27, {half("Q40R_TEXT_s_2.png", 370, 262), half("Q40R_TEXT_s_0.png", 383, 262)}},
        {28, {half("Eng/Q40R_ON_E.png", 370, 294)}},
        {29, {half("Q40R_TEXT_s_5.png", 370, 326)}},
        {30, {half("Eng/Q40R_UVCaudio2_E.png", 370, 38)}},
        {31, {half("Eng/Q40R_ON_E.png", 370, 70)}},
        {32, {half("Eng/Q40R_OFF_E.png", 370, 102)}},
        {33, {half("Eng/Q40R_ON_E.png", 370, 134)}},
        {34, {}},
        {35, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        const Plan p = at_pos(0, r.line, 0, 0);
        // Collects what the plan has in the two value columns of this row, in plan order. An
        // unexpected extra picture therefore fails the comparison as well, and the tens digit has
        // to come before the units.
        std::vector<Op> row;
        for (const Op& o : p)
            if ((o.s32X == 370 || o.s32X == 383) && o.s32Y == 38 + 32 * (r.line % 10)) row.push_back(o);
        EXPECT_EQ(row, r.values) << dump(p);
    }
    // Page 4 has six rows.
    EXPECT_EQ(at(at_pos(0, 35, 0, 0), 90).size(), 6u);
}

TEST_F(OsdRenderTest, ValuePagesPlaceChoicesAndTheCheckMark) {
    // These copies place the check mark, while the value in the table places the frame. They
    // mostly differ, so a page that mixes up the stored setting and the current selection is
    // noticed.
    h.s8WBMode = 2;
    h.s8PictureMode = 3;
    h.s8TimePluse = 0;
    h.s8ViewingAngle = 1;
    h.sUsbMode = 1;
    h.s8Language = 2;
    h.s8Resolution = 0;
    // Lists of four or six choices step by 42 from 75, with the check at 75 + 42 * copy and the
    // frame at 72 + 42 * value. Time-lapse value 5 gives 72 + 210 = 282. Pages with two choices
    // put both marks at 159 + 42 * index.
    struct {
        const char* name;
        int line, value;
        // The comparison covers all that follows the background, title and back icon, in order, so
        // an empty list demands that nothing else is drawn.
        std::vector<Op> expect;  // the column of choices at 217 or 230, the check mark, the notice
    } cases[] = {
        {"WB: four rows from 75, check on the current mode",
         24,
         1,
         {half("Ger/Q40R_AUTO_G.png", 217, 75), half("Ger/Q40R_FluorescentLight_G.png", 217, 117),
          half("Ger/Q40R_Indoor_G.png", 217, 159), half("Ger/Q40R_Outdoor_G.png", 217, 201),
          quarter("Q40R_ICON_Check.png", 397, 159), frame(217, 114, 39)}},
        {"picture mode",
         25,
         0,
         {half("Ger/Q40R_Normal_G.png", 217, 75), half("Ger/Q40R_BW_G.png", 217, 117),
          half("Ger/Q40R_DLP_G.png", 217, 159), half("Ger/Q40R_ColorEmphasis_G.png", 217, 201),
          quarter("Q40R_ICON_Check.png", 397, 201), frame(217, 72, 39)}},
        {"resolution: the language's own AUTO",
         6,
         3,
         {half("Ger/Q40R_AUTO_G.png", 217, 75), half("Q40R_HD_ALL.png", 217, 117), half("Q40R_UHD_ALL.png", 217, 159),
          half("Q40R_FHD_ALL.png", 217, 201), quarter("Q40R_ICON_Check.png", 397, 75), frame(217, 198, 39)}},
        {"time-lapse: six rows",
         15,
         5,
         {half("Ger/Q40R_01min_G.png", 217, 75), half("Ger/Q40R_10min_G.png", 217, 117),
          half("Ger/Q40R_30min_G.png", 217, 159), half("Ger/Q40R_1hour_G.png", 217, 201),
          half("Ger/Q40R_3hour_G.png", 217, 243), half("Ger/Q40R_6hour_G.png", 217, 285),
          quarter("Q40R_ICON_Check.png", 397, 75), frame(217, 282, 39)}},
        {"two choices",
         7,
         0,
         {half("Ger/Q40R_Normal16-9_G.png", 217, 159), half("Ger/Q40R_Full4-3_G.png", 217, 201),
          quarter("Q40R_ICON_Check.png", 397, 201), frame(217, 159, 39)}},
        {"USB camera: the first two modes",
         11,
         1,
         {half("Ger/Q40R_USBCameraMode1_G.png", 217, 159), half("Ger/Q40R_USBCameraMode2_G.png", 217, 201),
          quarter("Q40R_ICON_Check.png", 397, 201), frame(217, 201, 39)}},
        {"format confirmation: no check mark",
         18,
         1,
         {half("Ger/Q40R_Message_Format_G.png", 163, 117), half("Ger/Q40R_NO_G.png", 230, 159),
          half("Ger/Q40R_YES_G.png", 230, 201), frame(230, 201, 39)}},
        {"initialize confirmation",
         34,
         0,
         {half("Ger/Q40R_Message_Initialize_G.png", 163, 117), half("Ger/Q40R_NO_G.png", 230, 159),
          half("Ger/Q40R_YES_G.png", 230, 201), frame(230, 159, 39)}},
        {"digital zoom notice",
         23,
         1,
         {half("Ger/Q40R_OFF_G.png", 230, 159), half("Ger/Q40R_ON_G.png", 230, 201),
          quarter("Q40R_ICON_Check.png", 397, 159), half("Ger/Q40R_Message_LinkSet_DegitalZoom_G.png", 163, 90),
          frame(217, 201, 39)}},
        {"R1 notice",
         33,
         0,
         {half("Ger/Q40R_OFF_G.png", 230, 159), half("Ger/Q40R_ON_G.png", 230, 201),
          quarter("Q40R_ICON_Check.png", 397, 159), half("Ger/Q40R_Message_R1mode_G.png", 163, 117),
          frame(217, 159, 39)}},
        {"flicker: two items with their values",
         3,
         1,
         {half("Ger/Q40R_SET-ITEM-Frequency_G.png", 90, 166), half("Ger/Q40R_SET-ITEM-Ndfilter_G.png", 90, 198),
          half("Ger/Q40R_60Hz_G.png", 370, 166), half("Ger/Q40R_ON_G.png", 370, 198), frame(90, 198, 29)}},
        {"mirror: title only, no frame", 1, 0, {}},
        {"corner icon",
         7,
         255,
         {half("Ger/Q40R_Normal16-9_G.png", 217, 159), half("Ger/Q40R_Full4-3_G.png", 217, 201),
          quarter("Q40R_ICON_Check.png", 397, 201), corner()}},
    };
    // The table above holds expected results alone, so these copies may be set after it; they must
    // be in place before the loop builds the first plan.
    h.s8Frequency = 1;
    h.bNDFilter = 1;
    h.bDigitalZoom = 0;
    h.bRecFreeze = 1;
    h.bModeR1 = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan p = at_pos(1, c.line, c.value, 0);
        // Stops the test when the three fixed pictures are not there, as the indexes and begin() +
        // 3 below would run past the end.
        ASSERT_GE(p.size(), 3u);
        EXPECT_EQ(p[0], half("Q40R_bg_Window.png", 0, 0));
        // The title differs from case to case, so this checks just that the path begins with the
        // German title prefix: rfind from position 0 can match nowhere else.
        EXPECT_EQ(p[1].strArg.rfind(kDir + "Ger/Q40R_SET-TITLE-", 0), 0u) << show(p[1]);
        EXPECT_EQ(p[2], half("Q40R_ICON_MenuBACK.png", 609, 3));
        EXPECT_EQ(Plan(p.begin() + 3, p.end()), c.expect) << dump(p);
    }
    // The digital zoom's check follows its own copy, the freeze line's its own.
    EXPECT_TRUE(has(at_pos(1, 23, 0, 0), quarter("Q40R_ICON_Check.png", 397, 159)));
    // Freeze is 1 and so has its check at 159 + 42 = 201, while the zoom, at 0, has it at 159.
    // Sharing one copy would give both the same row.
    EXPECT_TRUE(has(at_pos(1, 31, 0, 0), quarter("Q40R_ICON_Check.png", 397, 201)));
}

TEST_F(OsdRenderTest, NumberPagesDrawFullSizeDigits) {
    // Two digits go to x 302 and 319, a single one to 312. Volume 11, sharpness 0 and noise
    // reduction 6 have no picture, and the page then shows its arrows and frame without a number.
    struct {
        int line, copy, value;
        std::vector<Op> digits;
        Op frame;
    } cases[] = {
        {10, 10, 0, {full("Q40R_TEXT_s_1.png", 302, 153), full("Q40R_TEXT_s_0.png", 319, 153)}, frame(305, 113, 32)},
        {10, 7, 1, {full("Q40R_TEXT_s_7.png", 312, 153)}, frame(305, 217, 32)},
        {10, 11, 0, {}, frame(305, 113, 32)},
        {26, 15, 0, {full("Q40R_TEXT_s_1.png", 302, 153), full("Q40R_TEXT_s_5.png", 319, 153)}, frame(305, 113, 32)},
        {26, 0, 0, {}, frame(305, 113, 32)},
        {27, 9, 0, {full("Q40R_TEXT_s_9.png", 312, 153)}, frame(305, 113, 32)},
        {27, 13, 0, {full("Q40R_TEXT_s_1.png", 302, 153), full("Q40R_TEXT_s_3.png", 319, 153)}, frame(305, 113, 32)},
        {29, 5, 0, {full("Q40R_TEXT_s_5.png", 312, 153)}, frame(305, 113, 32)},
        {29, 6, 0, {}, frame(305, 113, 32)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << " copy " << c.copy);
        // All four copies get the same number, since the line decides which one the page reads.
        h.s8Volume = h.s8Sharpness = h.s8Contrast = h.s8DeNoise = VX_UINT8(c.copy);
        const Plan p = at_pos(1, c.line, c.value, 0);
        std::vector<Op> expect = {half("Q40R_ICON_SetMenu_Page-UP.png", 305, 113),
                                  half("Q40R_ICON_SetMenu_Page-DOWN.png", 305, 217)};
        expect.insert(expect.end(), c.digits.begin(), c.digits.end());
        // The frame goes round the selected arrow, the upper one at 113 for value 0 and the lower
        // one at 217 for value 1, and it ends the plan.
        expect.push_back(c.frame);
        EXPECT_EQ(Plan(p.begin() + 3, p.end()), expect) << dump(p);
    }
}

TEST_F(OsdRenderTest, InfoPageNamesTheProductByRegion) {
    strcpy(g_stSystemData.stOsdData[VX_DATA_CURRENT].as8Version, "TQ-HUV517-1037");
    strcpy(g_stSystemData.stOsdData[VX_DATA_CURRENT].as8Nation, "JPN");
    strcpy(g_stSystemState.as8MacAttr, "AA:BB:CC:00:11:22");
    // Of the three variants tried, 1 alone changes the product text; 0 and 2 share the other name.
    for (int fw : {0, 1, 2}) {
        SCOPED_TRACE(fw);
        g_stSystemState.s32FwVariant = fw;
        const Plan p = at_pos(1, 35, 0, 0);
        // Labels stand at x 184 and their texts at 364, on rows 42 apart. The page offers no
        // choice, so the frame goes to the corner even though the value passed is 0.
        const std::vector<Op> expect = {
            half("Eng/Q40R_ProductName_E.png", 184, 117),
            text(fw == 1 ? "PX-40K" : "Q-40K", 364, 117),
            half("Eng/Q40R_FWver_E.png", 184, 159),
            text("TQ-HUV517-1037", 364, 159),
            half("Eng/Q40R_Destination_E.png", 184, 201),
            text("JPN", 364, 201),
            half("Eng/Q40R_Macaddress_E.png", 184, 243),
            text("AA:BB:CC:00:11:22", 364, 243),
            corner(),
        };
        EXPECT_EQ(Plan(p.begin() + 3, p.end()), expect) << dump(p);
    }
    // A version text filling its whole field is drawn up to the field's end.
    memset(g_stSystemData.stOsdData[VX_DATA_CURRENT].as8Version, 'V', VX_DATA_TEXT_LEN);
    // The field holds no terminating zero now, so the text has to be limited by the field's
    // length; a plain string copy would run on into the bytes behind it.
    EXPECT_TRUE(has(at_pos(1, 35, 0, 0), text(std::string(VX_DATA_TEXT_LEN, 'V'), 364, 159)));
}

TEST_F(OsdRenderTest, SubPagesAndFramesOfEveryKind) {
    h.s8Frequency = 0;
    h.bNDFilter = 1;
    struct {
        const char* name;
        int level, line, value, sub;
        std::vector<Op> tail;  // after the background and the back icon
    } cases[] = {
        {"frequency sub page",
         2,
         3,
         0,
         1,
         {half("Eng/Q40R_SET-TITLE-Frequency_E.png", 0, 0), half("Eng/Q40R_50Hz_E.png", 217, 159),
          half("Eng/Q40R_60Hz_E.png", 217, 201), quarter("Q40R_ICON_Check.png", 397, 159), frame(217, 201, 39)}},
        {"ND filter sub page",
         2,
         3,
         1,
         0,
         {half("Eng/Q40R_SET-TITLE-Ndfilter_E.png", 0, 0), half("Eng/Q40R_OFF_E.png", 217, 159),
          half("Eng/Q40R_ON_E.png", 217, 201), quarter("Q40R_ICON_Check.png", 397, 201), frame(217, 159, 39)}},
        {"R1 restart notice with the frame at the sub position",
         2,
         33,
         1,
         1,
         {half("Eng/Q40R_Message_R1mode2_E.png", 163, 159), frame(217, 201, 39)}},
        {"R1 notice reached with another value: no frame", 2, 30, 7, 0, {}},
        {"back icon selected",
         2,
         3,
         0,
         255,
         {half("Eng/Q40R_SET-TITLE-Frequency_E.png", 0, 0), half("Eng/Q40R_50Hz_E.png", 217, 159),
          half("Eng/Q40R_60Hz_E.png", 217, 201), quarter("Q40R_ICON_Check.png", 397, 159), corner()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan p = at_pos(c.level, c.line, c.value, c.sub);
        ASSERT_GE(p.size(), 2u);
        EXPECT_EQ(p[1], half("Q40R_ICON_MenuBACK.png", 609, 3));
        // Here the back icon comes before the title, unlike on the value pages, so two entries are
        // skipped and the title belongs to the compared tail.
        EXPECT_EQ(Plan(p.begin() + 2, p.end()), c.tail) << dump(p);
    }
    // The list page's frame: on the line's row of its page, or the corner.
    EXPECT_EQ(at_pos(0, 23, 0, 0).back(), frame(90, 134, 29));
    EXPECT_EQ(at_pos(0, 30, 0, 0).back(), frame(90, 38, 29));
    // The page is still 4 from the call before, yet the frame must be the corner and not a row's.
    EXPECT_EQ(at_pos(0, 255, 0, 0).back(), corner());
}

TEST_F(OsdRenderTest, IndexesOutsideTheirTablesDrawNothingAndAreLoggedOnce) {
    h.s8WBMode = 4;  // the setting's range has a fifth code without a picture
    h.s8PictureMode = 200;
    h.s8Frequency = 255;  // a frequency setting of 0
    std::string out = vxtest::stdout_of([&] {
        // Three rounds build the same plans again, which lets the counts below show that a
        // repeated bad index adds no further log line.
        for (int i = 0; i < 3; i++) {
            const Plan list = at_pos(0, 24, 0, 0);
            for (const Op& o : at(list, 370)) EXPECT_TRUE(o.s32Y != 166 && o.s32Y != 198) << dump(list);
            const Plan wb = at_pos(1, 24, 0, 0);
            // Code 4 would put the check at 75 + 42 * 4 = 243, below the last of the four choices.
            // The choices themselves do not depend on the code and are all drawn.
            EXPECT_FALSE(has(wb, quarter("Q40R_ICON_Check.png", 397, 75 + 42 * 4))) << dump(wb);
            EXPECT_EQ(at(wb, 217).size(), 4u);
            const Plan fl = at_pos(1, 3, 0, 0);
            EXPECT_EQ(at(fl, 370).size(), 1u) << dump(fl);  // the ND value only
        }
    });
    // The list page and the WB page both meet code 4 in every round, and still one line is
    // expected for them together.
    EXPECT_EQ(vxtest::count_of(out, "WB picture 4 out of range"), 1) << out;
    EXPECT_EQ(vxtest::count_of(out, "picture mode picture 200 out of range"), 1) << out;
    EXPECT_EQ(vxtest::count_of(out, "frequency picture 255 out of range"), 1) << out;
    // A language without pictures: only the pictures without a language.
    h.s8Language = 5;
    h.s8Volume = 3;
    out = vxtest::stdout_of([&] {
        const Plan p = at_pos(0, 10, 0, 0);
        for (const Op& o : p)
            if (o.eKind == Op::HALF) {
                // Language pictures lie in a folder below kDir, so a slash after that prefix would
                // give one away. The search starts at the prefix's end to skip the slashes within
                // kDir.
                EXPECT_EQ(o.strArg.find('/', kDir.size()), std::string::npos) << show(o);
            }
        EXPECT_TRUE(has(p, half("Q40R_TEXT_s_3.png", 370, 38)));
    });
    EXPECT_EQ(vxtest::count_of(out, "osd: language picture 5 out of range"), 1) << out;
}

// Pages drawn into the menu region, read back from the region's pixels.
struct OsdPageTest : vxtest::OsdTest {
    // The frame colour 60, 180, 240 as an opaque ARGB1555 pixel, 0x9EDE. Colours lose their low
    // three bits in the region, so pixels have to be compared in this form.
    static constexpr uint16_t kFrame = 0x8000 | (60 >> 3) << 10 | (180 >> 3) << 5 | (240 >> 3);

    void SetUp() override {
        // The base fixture goes first because it prepares the regions the pages are drawn into;
        // the settings are then brought to a known state with English as the language.
        OsdTest::SetUp();
        Vx_SystemState_Clear();
        Vx_Use_Default_Data(&g_stSystemData, 0);
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Language = 1;
    }
    // Opens the menu at a position with the current settings as its copies.
    void open(int level, int line, int value, int sub) { ASSERT_EQ(Vx_Range_Open(level, line, value, sub), 0); }
    // Fetches the region anew on each call, so a value read after a key press shows the redrawn
    // page. at() throws beyond the last pixel, but an x past the width would quietly read the next
    // row.
    static uint16_t px(int x, int y) {
        const vxmedia::RegionInfo r = vxmedia::region_info(VX_RGN_MENU);
        return r.pixels.at(size_t(y) * size_t(r.width) + size_t(x));
    }
    // One colour stands for a picture, so comparing a single pixel with it tells which picture was
    // drawn there.
    static uint16_t colour(const std::string& rel) { return colour_of(kDir + rel); }
    // Every frame-coloured pixel of rows y0..y1 has its mirror about the
    // surface's middle (x <-> 639 - x); their number.
    static int mirrored_frame(int y0, int y1) {
        const vxmedia::RegionInfo r = vxmedia::region_info(VX_RGN_MENU);
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = 0; x < 640; x++) {
                const uint16_t* row = &r.pixels[size_t(y) * 640];
                if (row[x] != kFrame) continue;
                // Both halves of a row are walked, so a pixel missing on either side is reported
                // from the other, and the count covers the whole frame and not half of it.
                EXPECT_EQ(row[639 - x], kFrame) << x << "," << y;
                n++;
            }
        return n;
    }
};

TEST_F(OsdPageTest, ListPageBarDigitsAndTitle) {
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Sharpness = 15;
    g_stSystemData.stUvcData[VX_DATA_CURRENT].s8WBMode = 1;
    // Opening takes the settings over into the menu's copies, so they have to be written before
    // this call.
    open(0, 23, 0, 0);
    EXPECT_EQ(px(300, 2), colour("Eng/Q40R_SET-TITLE-Set_E.png"));
    EXPECT_EQ(px(92, 136), colour("Eng/Q40R_SET-ITEM-Digitalzoom_E.png"));
    EXPECT_EQ(px(372, 168), colour("Eng/Q40R_FluorescentLight_E.png"));  // line 24's value
    EXPECT_EQ(px(371, 231), colour("Q40R_TEXT_s_1.png"));                // line 26: "1" "5"
    EXPECT_EQ(px(384, 231), colour("Q40R_TEXT_s_5.png"));
    // The bar of line 23: 3 pixels above row 134 and below its 29 lines,
    // from x 87 to 552, the sides at 87..89 and 550..552.
    for (int y : {131, 133, 160, 162}) {
        EXPECT_EQ(px(87, y), kFrame) << y;
        EXPECT_EQ(px(320, y), kFrame) << y;
        EXPECT_EQ(px(552, y), kFrame) << y;
    }
    for (int y : {130, 163}) EXPECT_NE(px(320, y), kFrame) << y;
    for (int x : {87, 89, 550, 552}) EXPECT_EQ(px(x, 150), kFrame) << x;
    for (int x : {86, 90, 549, 553}) EXPECT_NE(px(x, 150), kFrame) << x;
    // The bar is 552 - 87 + 1 = 466 wide, with three rows at the top and three at the bottom,
    // 131..133 and 160..162. Between them 26 rows have three pixels on each side, which makes 2796
    // + 156 = 2952.
    EXPECT_EQ(mirrored_frame(125, 170), 2 * 466 * 3 + 2 * 3 * 26);
}

TEST_F(OsdPageTest, TitleFollowsTheLanguage) {
    const char* rows[] = {"Jap/Q40R_SET-TITLE-Volume_J.png", "Eng/Q40R_SET-TITLE-Volume_E.png",
                          "Ger/Q40R_SET-TITLE-Volume_G.png", "Fre/Q40R_SET-TITLE-Volume_F.png",
                          "Chi/Q40R_SET-TITLE-Volume_C.png"};
    for (int lang = 0; lang < 5; lang++) {
        // The language is read when the menu opens, so it is changed before each open; the
        // previous page is simply drawn over.
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Language = VX_INT8(lang);
        open(1, 10, 0, 0);
        EXPECT_EQ(px(300, 2), colour(rows[lang])) << lang;
    }
}

TEST_F(OsdPageTest, VolumeTenAndItsArrowFrame) {
    g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Volume = 10;
    open(1, 10, 0, 0);
    EXPECT_EQ(px(304, 155), colour("Q40R_TEXT_s_1.png"));
    EXPECT_EQ(px(321, 155), colour("Q40R_TEXT_s_0.png"));
    EXPECT_EQ(px(307, 220), colour("Q40R_ICON_SetMenu_Page-DOWN.png"));
    // The frame around the up arrow: rows 110..112 from x 302 to 337.
    EXPECT_EQ(px(302, 110), kFrame);
    EXPECT_EQ(px(337, 112), kFrame);
    EXPECT_NE(px(338, 111), kFrame);
    // 302..337 is 36 wide. The rows 110..112 and 142..144 are full, and the 29 between them have
    // three pixels on each side: 216 + 174 = 390. Rows 105..150 leave the lower arrow out of the
    // count.
    EXPECT_EQ(mirrored_frame(105, 150), 2 * 36 * 3 + 2 * 3 * 29);
    // The down arrow takes the frame.
    ASSERT_EQ(Vx_OSD_Handle(VX_OSD_KEY_DOWN), 0);
    // The lower arrow starts at 217 and the border is three pixels thick, so its frame begins at
    // 214. The old place must be free again, which shows that the page was redrawn and not just
    // added to.
    EXPECT_EQ(px(302, 214), kFrame);
    EXPECT_NE(px(302, 110), kFrame);
}

TEST_F(OsdPageTest, InfoPageTextsAndTheCornerFrame) {
    g_stSystemState.s32FwVariant = 1;
    open(1, 35, 0, 0);
    // "PX-40K" from x 364, one glyph every 9 pixels, the hyphen at half size.
    EXPECT_EQ(px(365, 118), colour("Q40R_TEXT_b_Big_P.png"));
    EXPECT_EQ(px(374, 118), colour("Q40R_TEXT_b_Big_X.png"));
    EXPECT_EQ(px(383, 118), colour("Q40R_TEXT_s_hyphen.png"));
    EXPECT_EQ(px(392, 118), colour("Q40R_TEXT_b_4.png"));
    for (auto xy : {std::pair<int, int>{606, 0}, {632, 2}, {606, 29}, {635, 29}, {634, 15}})
        EXPECT_EQ(px(xy.first, xy.second), kFrame) << xy.first << "," << xy.second;
    // The icon starts at 609,3, inside the three-pixel border that begins at 606,0. A point in its
    // middle must not have the frame's colour, so the corner is outlined and not filled.
    EXPECT_NE(px(620, 15), kFrame);
}

}  // namespace
