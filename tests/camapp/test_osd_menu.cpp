// The on-screen menu's key handling through Vx_OSD_Handle: key-sequence
// tables with the position, page and display copy after each key and whether
// the page was drawn again; the front-end's position reports; the record
// dialog's two choices; the closing lines; and that no key ever writes the
// settings record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"
#include "vx_data.h"
#include "vx_fifo.h"
#include "vx_gui_code.h"
#include "vx_notify.h"
#include "osd_fixture.h"
#include "vx_osd_menu.h"
#include "vx_settings.h"
#include "vx_system_state.h"

// The lens library, which the camera-mode message tells of the menu.
VX_INT32 lens_ctrl_menu_state(VX_INT32) { return 0; }

namespace {

// A key and what the menu shows after it.
struct Step {
    int key;
    int level, line, value, sub, page;
    // True expects exactly one new bitmap for the key, false expects none, so a page drawn twice
    // for one key fails as well.
    bool drawn;
    int copy = -1;  // the display copy of the line (item 0 or the Flicker item in `value`), -1 unchecked
};

// A start position and the keys pressed from there. The position is set afresh for each sequence,
// but the display copies are not, so a choice confirmed in one sequence is still there in the
// next.
struct Sequence {
    const char* name;
    int level, line, value, sub;  // start, set as the front-end would
    std::vector<Step> steps;
};

// Bitmaps the menu region took and whether it is shown.
int updates() { return vxmedia::region_info(VX_RGN_MENU).bitmaps; }
// Counts the channels the region is attached to: 1 is a menu on screen, 0 a closed one.
size_t shown() { return vxmedia::region_info(VX_RGN_MENU).attached.size(); }

struct OsdMenuTest : vxtest::OsdTest {
    VX_SYSTEM_DATA_S before{};

    void SetUp() override {
        OsdTest::SetUp();
        Vx_SystemState_Clear();
        // Picks the region rule that the Initialize test expects: language 0, one-push AF and 60
        // Hz.
        g_stSystemState.s32FwVariant = 2;
        Vx_Use_Default_Data(&g_stSystemData, 1);
        Vx_Use_Default_Data(&g_stSystemData, 0);
        // Current settings apart from the factory ones, to tell them apart.
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Volume = 9;
        // Differs from the 0 that the region rule gives, so the Initialize test can see the
        // language change.
        g_stSystemData.stOsdData[VX_DATA_CURRENT].s8Language = 3;
        // These values sit next to a wrap or at one, so a single arrow press shows it: sharpness 1
        // goes down to 15, contrast 20 goes up to 0 and noise reduction 0 goes down to 5.
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Sharpness = 1;
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Contrast = 20;
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8DeNoise = 0;
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8WBMode = 2;
        // The stored frequency is one more than the menu's copy: 1 here shows as choice 0, and a
        // stored 2 shows as choice 1.
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Frequency = 1;
        // With the mode off, confirming value 0 changes nothing and stays on level 1, while value
        // 1 is a change and leads to the notice on level 2.
        g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = 0;
        // The current settings have to be in place before these two calls, because the opened menu
        // is expected to hold them as its display copies, volume 9 and language 3 among them.
        ASSERT_EQ(Vx_Range_Init(), 0);
        ASSERT_EQ(Vx_Range_Open(0, 0, 0, 0), 0);
        ASSERT_EQ(shown(), 1u);
        Vx_State_SetOverlay(VX_OVERLAY_OSD);
        // Taken last, so the later comparison covers what the test's own keys and reports do and
        // not the setup above.
        before = g_stSystemData;
    }

    // Compares the whole record and not just the current settings, so a write to the factory
    // values is caught too.
    void expect_settings_untouched() const {
        EXPECT_EQ(memcmp(&before, &g_stSystemData, sizeof before), 0) << "the menu wrote a setting";
    }

    // A failed start position ends this sequence alone; the caller's loop goes on with the next
    // one.
    void run(const Sequence& s) {
        SCOPED_TRACE(s.name);
        // The last argument 0 makes this a plain position and not a confirmed choice. Its redraw
        // comes before the first count is taken, so no key is charged with it.
        ASSERT_EQ(Vx_Range_Set_MenuIndex(s.level, s.line, s.value, s.sub, 0), 0);
        for (size_t i = 0; i < s.steps.size(); i++) {
            const Step& st = s.steps[i];
            SCOPED_TRACE("key " + std::to_string(i + 1) + " (" + std::to_string(st.key) + ")");
            const int before_key = updates();
            EXPECT_EQ(Vx_OSD_Handle(st.key), 0);
            // A reference to the live menu state, so the checks below read what the key has just
            // left there.
            const VX_OSD_MENU_HDL_S& h = stOsdMenuHdl;
            EXPECT_EQ(h.s8MenuLevel, st.level);
            EXPECT_EQ(h.s32Line, st.line);
            EXPECT_EQ(h.s32Value, st.value);
            EXPECT_EQ(h.s32Sub, st.sub);
            EXPECT_EQ(h.s8MenuPage, st.page);
            EXPECT_EQ(updates() - before_key, st.drawn ? 1 : 0);
            if (st.copy >= 0) {
                const int line = h.s32Line;
                // The Flicker line has two settings, the frequency as item 0 and the ND filter as
                // item 1, and the selected value says which one to read. The other lines have
                // their copy at item 0.
                EXPECT_EQ(Vx_Osd_Copy(&h, line, line == VX_OSD_FLICKER ? h.s32Value : 0), st.copy);
            }
        }
    }
};

// The corner icon takes the place of a row in the field of the current level: the line on level 0,
// the value on level 1, the sub choice on level 2. Enter there on level 1 or 2 goes back one
// level.
constexpr int U = VX_OSD_KEY_UP, D = VX_OSD_KEY_DOWN, L = VX_OSD_KEY_LEFT, R = VX_OSD_KEY_RIGHT, E = VX_OSD_KEY_ENTER,
              C = VX_OSD_CORNER;

TEST_F(OsdMenuTest, KeySequences) {
    // On level 1 of a number line, value 0 is the up arrow and value 1 the down arrow, and enter
    // applies it. Volume starts at 9: up gives 10, up again wraps to 0, down wraps back to 10.
    const Sequence cases[] = {
        {"list wraps 0 <-> 35 across pages",
         0,
         0,
         0,
         0,
         {{U, 0, 35, 0, 0, 4, true},
          {D, 0, 0, 0, 0, 1, true},
          {D, 0, 1, 0, 0, 1, true},
          {U, 0, 0, 0, 0, 1, true},
          {U, 0, 35, 0, 0, 4, true},
          {U, 0, 34, 0, 0, 4, true}}},
        {"page follows the line", 0, 9, 0, 0, {{D, 0, 10, 0, 0, 2, true}, {U, 0, 9, 0, 0, 1, true}}},
        {"right, right, left returns to the line",
         0,
         12,
         0,
         0,
         {{R, 0, C, 0, 0, 2, true}, {R, 0, C, 0, 0, 2, true}, {L, 0, 12, 0, 0, 2, true}, {L, 0, 12, 0, 0, 2, true}}},
        {"corner icon: up and enter do nothing, down goes to line 0",
         0,
         23,
         0,
         0,
         {{R, 0, C, 0, 0, 3, true}, {U, 0, C, 0, 0, 3, false}, {E, 0, C, 0, 0, 3, false}, {D, 0, 0, 0, 0, 1, true}}},
        {"two choices: enter keeps the page and moves the check mark",
         0,
         7,
         0,
         0,
         {{E, 1, 7, 0, 0, 1, true, 0},
          {D, 1, 7, 1, 0, 1, true, 0},
          {E, 1, 7, 1, 0, 1, true, 1},
          {D, 1, 7, 0, 0, 1, true, 1},
          {U, 1, 7, 1, 0, 1, true, 1},
          {R, 1, 7, C, 0, 1, true, 1},
          {U, 1, 7, C, 0, 1, false, 1},
          {L, 1, 7, 1, 0, 1, true, 1},
          {R, 1, 7, C, 0, 1, true},
          {E, 0, 7, 0, 0, 1, true, 1}}},
        {"four white-balance rows wrap",
         1,
         24,
         0,
         0,
         {{U, 1, 24, 3, 0, 3, true, 2}, {E, 1, 24, 3, 0, 3, true, 3}, {D, 1, 24, 0, 0, 3, true, 3}}},
        {"volume: up arrow past 10 wraps to 0, down arrow below 0 to 10",
         1,
         10,
         0,
         0,
         {{E, 1, 10, 0, 0, 2, true, 10},
          {E, 1, 10, 0, 0, 2, true, 0},
          {D, 1, 10, 1, 0, 2, true, 0},
          {E, 1, 10, 1, 0, 2, true, 10},
          {D, 1, 10, 0, 0, 2, true, 10}}},
        {"contour correction: down arrow at 1 gives 15",
         1,
         26,
         1,
         0,
         {{E, 1, 26, 1, 0, 3, true, 15}, {E, 1, 26, 1, 0, 3, true, 14}}},
        {"contrast 20 up gives 0, noise 0 down gives 5",
         1,
         27,
         0,
         0,
         {{E, 1, 27, 0, 0, 3, true, 0},
          {R, 1, 27, C, 0, 3, true},
          {E, 0, 27, 0, 0, 3, true},
          {D, 0, 28, 0, 0, 3, true},
          {D, 0, 29, 0, 0, 3, true},
          {E, 1, 29, 0, 0, 3, true, 0},
          {D, 1, 29, 1, 0, 3, true},
          {E, 1, 29, 1, 0, 3, true, 5}}},
        {"R1 mode: confirming the setting stays, a change shows the notice",
         1,
         33,
         0,
         0,
         {{E, 1, 33, 0, 0, 4, true, 0},
          {D, 1, 33, 1, 0, 4, true, 0},
          {E, 2, 33, 1, 0, 4, true, 1},
          {E, 2, 33, 1, 0, 4, true, 1},
          {U, 2, 33, 1, 1, 4, true, 1},
          {R, 2, 33, 1, C, 4, true, 1},
          {E, 1, 33, 1, 0, 4, true, 1}}},
        {"flicker: the frequency sub page",
         1,
         3,
         0,
         0,
         {{E, 2, 3, 0, 0, 1, true, 0},
          {D, 2, 3, 0, 1, 1, true, 0},
          {E, 2, 3, 0, 1, 1, true, 1},
          {R, 2, 3, 0, C, 1, true, 1},
          {D, 2, 3, 0, C, 1, false},
          {E, 1, 3, 0, 0, 1, true, 1}}},
        {"flicker: the ND filter sub page",
         1,
         3,
         1,
         0,
         {{E, 2, 3, 1, 0, 1, true, 0}, {U, 2, 3, 1, 1, 1, true, 0}, {E, 2, 3, 1, 1, 1, true, 1}}},
        {"digital zoom and recorded freeze move together", 1, 23, 1, 0, {{E, 1, 23, 1, 0, 3, true, 1}}},
        {"actions and information: arrows change nothing, enter leaves Info",
         1,
         35,
         0,
         0,
         {{U, 1, 35, 0, 0, 4, true}, {D, 1, 35, 0, 0, 4, true}, {E, 0, 35, 0, 0, 4, true}}},
        {"formats: both choices go back to the list", 1, 18, 1, 0, {{E, 0, 18, 0, 0, 2, true}}},
        {"Initialize NO goes back with the copies kept", 1, 34, 0, 0, {{E, 0, 34, 0, 0, 4, true}}},
        {"keys the menu does not know", 0, 5, 0, 0, {{0, 0, 5, 0, 0, 1, false}, {11, 0, 5, 0, 0, 1, false}}},
    };
    // The order matters where a sequence builds on the copies: volume, contrast and the white
    // balance start from the values of SetUp, since no earlier sequence touches them.
    for (const Sequence& s : cases) run(s);
    // Sequences after the zoom one set new positions, so this also shows that a position report
    // does not reload the copies.
    EXPECT_EQ(stOsdMenuHdl.bRecFreeze, 1);  // set with the digital zoom
    EXPECT_EQ(shown(), 1u);
    expect_settings_untouched();
}

TEST_F(OsdMenuTest, InitializeYesShowsFactoryValuesInTheRegionsLanguage) {
    // Value 1 is YES; the NO row is value 0. The two checks that follow show that the copies still
    // hold the current settings before the key.
    ASSERT_EQ(Vx_Range_Set_MenuIndex(1, 34, 1, 0, 0), 0);
    EXPECT_EQ(stOsdMenuHdl.s8Volume, 9);
    EXPECT_EQ(stOsdMenuHdl.s8Language, 3);
    ASSERT_EQ(Vx_OSD_Handle(E), 0);
    const VX_OSD_MENU_HDL_S& h = stOsdMenuHdl;
    EXPECT_EQ(h.s8MenuLevel, 0);
    EXPECT_EQ(h.s32Line, 34);
    EXPECT_EQ(h.s32Value, 0);
    const VX_SYSTEM_DATA_S& d = g_stSystemData;
    // The copies now match the factory set, while the record's current volume is still the 9 from
    // SetUp, as the comparison at the end of this test requires.
    EXPECT_EQ(h.s8Volume, d.stOsdData[VX_DATA_FACTORY].s8Volume);
    EXPECT_EQ(h.s8Sharpness, d.stUvcData[VX_DATA_FACTORY].s8Sharpness);
    EXPECT_EQ(h.s8WBMode, d.stUvcData[VX_DATA_FACTORY].s8WBMode);
    // Region variant 2: Japanese, one-push AF, 60 Hz.
    EXPECT_EQ(h.s8Language, 0);
    EXPECT_EQ(h.bAFMode, 0);
    EXPECT_EQ(h.s8Frequency, 1);
    // The region rule is all it applies; the factory reset that follows saves.
    VX_SYSTEM_DATA_S expect = before;
    // Start from the snapshot and change just the three fields of the region rule, so that a
    // fourth field written by the key fails the comparison.
    expect.stOsdData[VX_DATA_CURRENT].s8Language = 0;
    expect.stOsdData[VX_DATA_CURRENT].bAFMode = 0;
    expect.stUvcData[VX_DATA_CURRENT].s8Frequency = 2;
    EXPECT_EQ(memcmp(&expect, &g_stSystemData, sizeof expect), 0);
}

TEST_F(OsdMenuTest, RecordDialogTogglesNoAndYes) {
    // The menu opened by SetUp uses the same region, so it is closed before the dialog takes it.
    Vx_Range_Close();
    Vx_State_SetMode(VX_MODE_REC_DIALOG);
    ASSERT_EQ(Vx_Range_Choose(), 0);
    // The frame's top bar over the framed choice's row (NO 159, YES 201).
    auto framed = [](int line) {
        // Reads one pixel in the middle column, 320, of a 640 wide picture. The bar starts 3 rows
        // above the choice: row 156 for NO and row 198 for YES.
        const vxmedia::RegionInfo r = vxmedia::region_info(VX_RGN_MENU);
        return r.pixels.at(size_t(159 + 42 * line - 3) * 640 + 320) == argb1555(60, 180, 240);
    };
    EXPECT_TRUE(framed(0));
    EXPECT_FALSE(framed(1));
    // With two rows, up and down both swap the choice. Enter, left and right neither move it nor
    // redraw, and the last step leaves YES framed.
    struct {
        int key, line;
        bool drawn;
    } steps[] = {{D, 1, true},  {D, 0, true},  {U, 1, true},  {U, 0, true},
                 {E, 0, false}, {L, 0, false}, {R, 0, false}, {U, 1, true}};
    for (const auto& s : steps) {
        const int before_key = updates();
        Vx_OSD_Handle(s.key);
        EXPECT_EQ(stOsdMenuHdl.s32Line, s.line) << s.key;
        EXPECT_EQ(updates() - before_key, s.drawn ? 1 : 0) << s.key;
        EXPECT_TRUE(framed(s.line)) << s.key;
        EXPECT_FALSE(framed(1 - s.line)) << s.key;
    }
    // The dialog holds region 0: opening the menu meanwhile draws it and
    // leaves the region as the dialog showed it.
    Vx_Range_Open(0, 0, 0, 0);
    EXPECT_EQ(shown(), 1u);
    expect_settings_untouched();
}

TEST_F(OsdMenuTest, PositionReports) {
    struct {
        const char* name;
        int level, line, value, sub, set;
        // Also decides the redraw: an accepted report draws one page, a rejected one draws none.
        int ret;
        int e_level, e_line, e_value, e_sub, e_page;
    } cases[] = {
        {"plain position", 1, 12, 1, 0, 0, 0, 1, 12, 1, 0, 2},
        {"SD format done", 1, 18, 255, 0, 1, 0, 0, 18, 0, 0, 2},
        {"USB format done", 1, 19, 255, 0, 1, 0, 0, 19, 0, 0, 2},
        {"R1 mode change", 2, 30, 1, 255, 0, 0, 2, 30, 1, 255, 4},
        {"confirmed choice", 1, 22, 1, 0, 1, 0, 1, 22, 1, 0, 3},
        {"corner keeps the page", 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 3},
        {"level out of range", 3, 0, 0, 0, 0, -1, 0, 255, 0, 0, 3},
        {"line out of range", 0, 36, 0, 0, 0, -1, 0, 255, 0, 0, 3},
        {"negative line", 1, -1, 0, 0, 1, -1, 0, 255, 0, 0, 3},
        {"value out of range", 1, 6, 6, 0, 1, -1, 0, 255, 0, 0, 3},
        {"sub out of range", 2, 3, 0, 2, 1, -1, 0, 255, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before_call = updates();
        EXPECT_EQ(Vx_Range_Set_MenuIndex(c.level, c.line, c.value, c.sub, c.set), c.ret);
        // Starting values that no case expects, so an output the getter fails to fill shows up as
        // a mismatch.
        VX_UINT8 level = 9;
        VX_INT32 line = -9, value = -9, sub = -9;
        Vx_Range_Get_MenuIndex(&level, &line, &value, &sub);
        EXPECT_EQ(level, c.e_level);
        EXPECT_EQ(line, c.e_line);
        EXPECT_EQ(value, c.e_value);
        EXPECT_EQ(sub, c.e_sub);
        EXPECT_EQ(stOsdMenuHdl.s8MenuPage, c.e_page);
        EXPECT_EQ(updates() - before_call, c.ret == 0 ? 1 : 0);
        EXPECT_EQ(shown(), 1u);
    }
    EXPECT_EQ(stOsdMenuHdl.bAFMode, 1);  // the confirmed choice
    expect_settings_untouched();
}

// Lines 1 and 2 close the menu and pass the OK key on; line 5 only in the
// wireless-display mode, which hands the menu to the front-end.
TEST_F(OsdMenuTest, ClosingLines) {
    // A pipe stands in for the channel to the front-end. It is non-blocking so that reading it in
    // the cases that send nothing returns at once and does not hang the test.
    int p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    fd_w = p[1];
    struct {
        int line, mode;
        bool closes;
        int overlay;
        const char* sent;
    } cases[] = {
        {1, VX_MODE_CAMERA, true, VX_OVERLAY_NONE, "3005"},
        {2, VX_MODE_CAMERA, true, VX_OVERLAY_NONE, "3005"},
        {5, VX_MODE_MIRACAST, true, VX_OVERLAY_GUI, nullptr},
        {5, VX_MODE_CAMERA, false, VX_OVERLAY_OSD, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Vx_State_SetMode(VX_UINT8(c.mode));
        Vx_State_SetOverlay(VX_OVERLAY_OSD);
        ASSERT_EQ(Vx_Range_Open(0, c.line, 0, 0), 0);
        const int before_key = updates();
        Vx_OSD_Handle(E);
        EXPECT_EQ(shown(), c.closes ? 0u : 1u);
        EXPECT_EQ(updates(), before_key);
        // Closing resets the line to 0; a menu that stays open keeps the line it was on.
        EXPECT_EQ(stOsdMenuHdl.s32Line, c.closes ? 0 : c.line);
        EXPECT_EQ(Vx_State_GetOverlay(), c.overlay);
        char buf[256] = {};
        // Reading after each case also empties the pipe, so a message from one case is not
        // mistaken for one of the next.
        const ssize_t n = read(p[0], buf, sizeof buf - 1);
        if (c.sent)
            EXPECT_NE(std::string(buf, n > 0 ? size_t(n) : 0).find(c.sent), std::string::npos);
        else
            EXPECT_LE(n, 0);
    }
    // Reset before the pipe is closed, so later code does not write to a descriptor number that is
    // closed or reused.
    fd_w = -1;
    close(p[0]);
    close(p[1]);
    expect_settings_untouched();
}

// The key dispatcher on the main thread and the front-end's position reports
// on the GUI reader thread: every page the region takes is one whole page,
// with one bar (three rows above the line, three below), never two mixed.
TEST_F(OsdMenuTest, KeysAndPositionReportsFromTwoThreadsNeverMixTheirPages) {
    // A constant known at compile time, which is why the two thread lambdas can use it without
    // capturing it.
    const int kRounds = 8;
    // The watch can be called from either thread, so the list it fills needs a lock.
    std::mutex mu;
    std::vector<int> bar_rows;
    vxmedia::region_watch([&](int handle, const std::vector<uint16_t>& px) {
        if (handle != VX_RGN_MENU) return;
        int n = 0;
        // Counts bar-coloured pixels down the middle column. One whole page gives 3 + 3 = 6; a
        // page with two selected lines, or with part of a bar missing, gives another number.
        for (int y = 0; y < 368; y++) n += px[size_t(y) * 640 + 320] == argb1555(60, 180, 240);
        std::lock_guard<std::mutex> lk(mu);
        bar_rows.push_back(n);
    });
    std::thread keys([] {
        for (int i = 0; i < kRounds; i++) Vx_OSD_Handle(D);
    });
    std::thread reports([] {
        for (int i = 0; i < kRounds; i++) Vx_Range_Set_MenuIndex(0, 7 * i % VX_OSD_LINES, 0, 0, 0);
    });
    // Both threads have to finish before the list is read below, as that read takes no lock.
    keys.join();
    reports.join();
    // The watch refers to the local list and mutex, so it is removed before they go out of scope.
    vxmedia::region_watch({});
    // Expects 16 entries of 6: the length shows that no redraw was lost or doubled, the values
    // that none was mixed.
    EXPECT_EQ(bar_rows, std::vector<int>(2 * kRounds, 6));
    expect_settings_untouched();
}

}  // namespace
