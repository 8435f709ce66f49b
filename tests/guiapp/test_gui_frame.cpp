// The focus frame: where each arrow key moves it on each screen, and the
// outline drawn around it. The painter runs on this thread on a window of
// the stand-in, as the GUI thread runs it inside a paint.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "vx_gui_state.h"

namespace {

// Both the drawing log and the pixel read-back are compared with this full 32-bit value, alpha
// byte included. If the painter's colour changes and this does not, outlines() returns an empty
// list and the count checks fail.
const uint32_t kFrameColour = 0xFF3CB4F0;
// The values written to the global key. 0 is left out on purpose: the tests pass it to paint the
// frame without moving it. Failure traces print the number, so "key 3" means LEFT.
enum { UP = 1, DOWN = 2, LEFT = 3, RIGHT = 4, OK = 5 };

// Position and size are compared together, so a frame that lands in the right place but keeps the
// old control's size still counts as wrong.
struct Pos {
    int x, y, w, h;
    bool operator==(const Pos& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Pos. A
// failure then reads "60,927 48x48" instead of a byte dump.
std::ostream& operator<<(std::ostream& os, const Pos& p) { return os << p.x << "," << p.y << " " << p.w << "x" << p.h; }

// A main window must have a procedure, but the tests call the painter directly, so each message
// can go to the default handling.
LRESULT plain_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefaultMainWinProc(h, m, wp, lp); }

// The painter takes its input from globals and leaves its result there: the frame rectangle, the
// key and the state of the screen shown. The fixture therefore resets that state before and after
// each test, and gives the painter one window and one device context to draw on. The sandbox is a
// member, so it is in place before SetUp runs and goes away after TearDown.
struct FrameTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    HWND hwnd = HWND_INVALID;
    HDC hdc = HDC_INVALID;
    void SetUp() override {
        vxminigui::reset();
        Vx_Gui_ResetState();
        MAINWINCREATE ci{};
        ci.dwStyle = WS_VISIBLE;
        ci.spCaption = "frame";
        ci.MainWindowProc = plain_proc;
        // The left and top edges stay 0 from the braces above, so the window covers the whole
        // screen and window coordinates equal screen coordinates. OutlineOnTheScreen depends on
        // this when it reads pixels at the positions it drew to.
        ci.rx = vxminigui::kScreenW;
        ci.by = vxminigui::kScreenH;
        // The background has to differ from kFrameColour, or pixels the painter never touched
        // would pass for frame pixels.
        ci.iBkColor = 0x00FFFFFF;
        hwnd = CreateMainWindow(&ci);
        hdc = GetClientDC(hwnd);
    }
    void TearDown() override {
        ReleaseDC(hdc);
        vxminigui::reset();
        Vx_Gui_ResetState();
    }
    // Runs one paint: loads the old rectangle and the key into the globals, calls the painter once
    // and reads back where the frame ended up. It sets nothing else, so GUI and the screen's own
    // variables must be set by the caller first. They also survive the call, which lets two moves
    // in a row build on each other.
    Pos move(int screen, Pos from, int k) {
        Frame_dx = from.x;
        Frame_dy = from.y;
        Frame_dw = from.w;
        Frame_dh = from.h;
        key = k;
        // The log is emptied right before the paint, so outlines() afterwards reports this call's
        // drawing and nothing older.
        vxminigui::clear_ops();
        // The screen argument is separate from GUI, and the painter may use both; the tables below
        // give each its own column.
        MiniguiTest::Vx_MINIGUI_SetFrame(hwnd, hdc, screen);
        return {Frame_dx, Frame_dy, Frame_dw, Frame_dh};
    }
    // The outlines drawn, as (left, top, right, bottom) with right and bottom exclusive.
    static std::vector<RECT> outlines() {
        // Kept in drawing order, which the tests rely on: they expect the innermost outline first.
        std::vector<RECT> v;
        // An operation on a memory context has no window and is skipped, so what is counted are
        // the outlines that reached the window itself.
        for (const vxminigui::Op& op : vxminigui::ops())
            if (op.kind == vxminigui::Op::Frame && op.colour == kFrameColour && op.window) v.push_back(op.box);
        return v;
    }
};

// One key press. Where from and to are equal, the key must leave the frame where it is, though the
// outline is still drawn there.
struct Row {
    Pos from;
    int key;
    Pos to;
};
struct Screen {
    const char* name;
    int screen;  // the painter's screen argument
    int gui;     // the screen state shown
    // Runs after the reset and after GUI is set, once for each row, so no row sees what the row
    // before it changed.
    std::function<void()> setup;
    std::vector<Row> rows;
};

// The small icon at the settings window's top right. The rows enter it with RIGHT and leave it
// with LEFT, back to the selected entry.
const Pos kCorner = {1249, 363, 24, 24};
// The page arrows at the left and right edges and the button at the bottom left, shared by the
// browser, selection and picker rows.
const Pos kPrev = {60, 510, 60, 60}, kNext = {1812, 510, 60, 60}, kBack = {60, 987, 48, 48};

TEST_F(FrameTest, ArrowKeysMoveTheFrameOnEveryScreen) {
    // In the menu rows the target follows from the selection in setup, not from a step off the old
    // frame: item 20 is the tenth row of its page, 398 + 32 * 9 = 686, and item 21 the first of
    // the next, 398. The browser grid has five columns 303 apart and rows 177 apart. Seven files
    // fill the first row and two cells of the second, so DOWN from the third column (816,161)
    // finds no file below and goes to the second row's first cell, 210,338.
    const Screen screens[] = {
        {"tool bar",
         0,
         GUI_LOGOMENU,
         [] {
             // With this selection UP and DOWN both end at 927, while LEFT leaves the frame at
             // 867.
             MenuLv = 2;
             Menudy = 867;
         },
         {{{60, 867, 48, 48}, UP, {60, 927, 48, 48}},
          {{60, 867, 48, 48}, DOWN, {60, 927, 48, 48}},
          {{60, 867, 48, 48}, LEFT, {60, 867, 48, 48}}}},
        {"layer 1, item 20", 1, GUI_SETMENU_LAYER1, [] { lv = 20; },
         {{{730, 654, 460, 27}, DOWN, {730, 686, 460, 27}},
          {kCorner, DOWN, kCorner},
          {kCorner, LEFT, {730, 686, 460, 27}},
          {{730, 686, 460, 27}, RIGHT, kCorner}}},
        {"layer 1, item 21", 1, GUI_SETMENU_LAYER1, [] { lv = 21; },
         {{{730, 686, 460, 27}, DOWN, {730, 398, 460, 27}}}},
        {"layer 2, value rows",
         2,
         GUI_SETMENU_LAYER2,
         [] {
             // Value rows are 42 apart starting at L2dy, so L2lv 2 gives 435 + 2 * 42 = 519. LEFT
             // from the corner icon returns to that row.
             lv = 5;
             L2dy = 435;
             L2lv = 2;
         },
         {{{857, 477, 207, 27}, DOWN, {857, 519, 207, 27}},
          {kCorner, UP, kCorner},
          {kCorner, LEFT, {857, 519, 207, 27}},
          {kCorner, OK, kCorner},
          {{857, 519, 207, 27}, RIGHT, kCorner}}},
        {"layer 2, stepper",
         2,
         GUI_SETMENU_LAYER2,
         [] {
             // The stepper's two buttons are 104 apart: 400 + 1 * 104 = 504. They are 30x30, so
             // the frame changes its size as well.
             lv = 11;
             L2dy = 400;
             L2lv = 1;
         },
         {{kCorner, LEFT, {945, 504, 30, 30}}, {{945, 400, 30, 30}, DOWN, {945, 504, 30, 30}}}},
        {"layer 2, flicker items",
         2,
         GUI_SETMENU_LAYER2,
         [] {
             // These entries use the first layer's wide rows, 32 apart: 526 + 1 * 32 = 558.
             lv = 4;
             L2dy = 526;
             L2lv = 1;
         },
         {{kCorner, LEFT, {730, 558, 460, 27}}, {{730, 526, 460, 27}, OK, {730, 558, 460, 27}}}},
        {"layer 2, item that keeps its frame",
         2,
         GUI_SETMENU_LAYER2,
         [] {
             // For this item LEFT must not pull the frame off the corner icon.
             lv = 2;
             L2dy = 435;
         },
         {{kCorner, LEFT, kCorner}}},
        {"layer 2, information page", 2, GUI_SETMENU_LAYER2, [] { lv = 36; },
         {{{857, 435, 207, 27}, DOWN, kCorner}, {{857, 435, 207, 27}, LEFT, kCorner}}},
        {"layer 3",
         3,
         GUI_SETMENU_LAYER3,
         [] {
             // Same 42-pixel step as in the second layer: 519 + 1 * 42 = 561.
             L3dy = 519;
             L3lv = 1;
         },
         {{{857, 519, 207, 27}, DOWN, {857, 561, 207, 27}},
          {kCorner, UP, kCorner},
          {kCorner, OK, kCorner},
          {kCorner, LEFT, {857, 561, 207, 27}},
          {{857, 561, 207, 27}, RIGHT, kCorner}}},
        {"browser, 7 files",
         4,
         GUI_PLAYBACK,
         [] { FileCount = 7; },
         {{{816, 161, 288, 162}, DOWN, {210, 338, 288, 162}},
          {{210, 338, 288, 162}, DOWN, {930, 950, 60, 60}},
          {{210, 338, 288, 162}, UP, {210, 161, 288, 162}},
          {{210, 161, 288, 162}, UP, {930, 950, 60, 60}},
          {{210, 161, 288, 162}, LEFT, kPrev},
          {{513, 338, 288, 162}, RIGHT, kNext},
          {{1119, 161, 288, 162}, RIGHT, {1422, 161, 288, 162}},
          {kNext, UP, {1422, 161, 288, 162}},
          {kNext, LEFT, {1422, 161, 288, 162}},
          {kNext, RIGHT, kPrev},
          {kNext, DOWN, {930, 950, 60, 60}},
          {kPrev, UP, {210, 161, 288, 162}},
          {kPrev, LEFT, kNext},
          {kBack, UP, {210, 338, 288, 162}},
          {kBack, DOWN, {210, 161, 288, 162}},
          {kBack, LEFT, {1020, 950, 60, 60}},
          {kBack, RIGHT, {840, 950, 60, 60}},
          {{840, 950, 60, 60}, LEFT, kBack},
          {{840, 950, 60, 60}, RIGHT, {930, 950, 60, 60}},
          {{930, 950, 60, 60}, RIGHT, {1020, 950, 60, 60}},
          {{1020, 950, 60, 60}, RIGHT, kBack},
          {{1020, 950, 60, 60}, LEFT, {930, 950, 60, 60}}}},
        {"browser, full page", 4, GUI_PLAYBACK, [] { FileCount = 20; },
         {{{1422, 338, 288, 162}, RIGHT, kNext}, {{816, 692, 288, 162}, DOWN, {930, 950, 60, 60}}}},
        {"browser, no files", 4, GUI_PLAYBACK, [] { FileCount = 0; },
         {{kBack, UP, kBack}, {{930, 950, 60, 60}, DOWN, {930, 950, 60, 60}}}},
        {"browser, storage list open", 4, GUI_PLAYBACK, [] { Memory_Open = 1; },
         {{{840, 950, 60, 60}, UP, {840, 890, 60, 60}},
          {{840, 890, 60, 60}, UP, {840, 830, 60, 60}},
          {{840, 830, 60, 60}, UP, {840, 950, 60, 60}},
          {{840, 950, 60, 60}, DOWN, {840, 830, 60, 60}},
          {{840, 830, 60, 60}, DOWN, {840, 890, 60, 60}},
          {{840, 890, 60, 60}, RIGHT, {930, 950, 60, 60}}}},
        {"browser, photo/video list open", 4, GUI_PLAYBACK, [] { PlayOpen = 1; },
         {{{930, 950, 60, 60}, UP, {930, 890, 60, 60}},
          {{930, 890, 60, 60}, DOWN, {930, 950, 60, 60}},
          {{930, 890, 60, 60}, LEFT, {840, 950, 60, 60}}}},
        {"video bar, volume hidden",
         6,
         GUI_PLAYVIDEO,
         [] { MENUSHOW = 1; },
         {{{60, 927, 48, 48}, UP, kBack},
          {kBack, UP, {60, 927, 48, 48}},
          {kBack, DOWN, {60, 927, 48, 48}},
          {{60, 927, 48, 48}, LEFT, {1200, 927, 48, 48}},
          {{864, 927, 48, 48}, LEFT, {60, 927, 48, 48}},
          {{1008, 927, 48, 48}, RIGHT, {1200, 927, 48, 48}},
          {{1200, 927, 48, 48}, RIGHT, {60, 927, 48, 48}}}},
        {"video bar, volume shown",
         6,
         GUI_PLAYVIDEO,
         [] {
             // With the volume shown, its two buttons join the left column: UP runs 927, 885, 483
             // and then kBack at 987. In the case before, UP went from 927 straight to kBack.
             MENUSHOW = 1;
             Volumeshow = 1;
         },
         {{{60, 927, 48, 48}, UP, {69, 885, 30, 30}},
          {{69, 885, 30, 30}, UP, {69, 483, 30, 30}},
          {{69, 483, 30, 30}, UP, kBack},
          {kBack, DOWN, {69, 483, 30, 30}},
          {{69, 885, 30, 30}, DOWN, {60, 927, 48, 48}},
          {{69, 885, 30, 30}, LEFT, {1200, 927, 48, 48}},
          {{69, 483, 30, 30}, RIGHT, {864, 927, 48, 48}}}},
        {"video, bar hidden", 6, GUI_PLAYVIDEO, [] {}, {{{60, 927, 48, 48}, UP, {60, 927, 48, 48}}}},
        {"still picture", 7, GUI_PLAYIMAGE, [] {}, {{{1, 2, 3, 4}, UP, {60, 987, 60, 60}}}},
        {"file selection, nothing ticked",
         8,
         GUI_PLAYBACK_FILE,
         [] { FileCount = 3; },
         {{{210, 161, 288, 162}, UP, {840, 950, 60, 60}},
          {{513, 161, 288, 162}, DOWN, {840, 950, 60, 60}},
          {{840, 950, 60, 60}, LEFT, {750, 950, 60, 60}},
          {{750, 950, 60, 60}, LEFT, kBack},
          {{750, 950, 60, 60}, RIGHT, {840, 950, 60, 60}},
          {{840, 950, 60, 60}, RIGHT, kBack},
          {kBack, LEFT, {840, 950, 60, 60}},
          {kBack, RIGHT, {750, 950, 60, 60}},
          {kBack, UP, {210, 161, 288, 162}}}},
        {"file selection, files ticked",
         8,
         GUI_PLAYBACK_FILE,
         [] {
             // Ticked files bring the buttons at 930 and 1020 into the round. LEFT from kBack now
             // reaches 1020; with nothing ticked it stops at 840.
             FileCount = 3;
             CheckNum = 2;
         },
         {{{210, 161, 288, 162}, UP, {930, 950, 60, 60}},
          {{1020, 950, 60, 60}, LEFT, {930, 950, 60, 60}},
          {{930, 950, 60, 60}, LEFT, {840, 950, 60, 60}},
          {{1020, 950, 60, 60}, RIGHT, kBack},
          {kBack, LEFT, {1020, 950, 60, 60}},
          {kNext, DOWN, {930, 950, 60, 60}}}},
        {"copy dialog to internal", 8, GUI_PLAYBACK_FILE, [] { copymode = 1; },
         {{{857, 477, 207, 27}, UP, {857, 519, 207, 27}},
          {{857, 519, 207, 27}, DOWN, {857, 477, 207, 27}},
          {{857, 519, 207, 27}, LEFT, {857, 519, 207, 27}}}},
        {"copy dialog to a card", 8, GUI_PLAYBACK_FILE, [] { copymode = 2; },
         {{{857, 519, 207, 27}, DOWN, {857, 561, 207, 27}}}},
        {"delete dialog", 8, GUI_PLAYBACK_FILE, [] { deletemode = 1; },
         {{{857, 561, 207, 27}, UP, {857, 519, 207, 27}}}},
        {"picture-in-picture", 9, GUI_PINP, [] {},
         {{{60, 927, 48, 48}, UP, {60, 987, 48, 48}}, {{60, 987, 48, 48}, DOWN, {60, 927, 48, 48}}}},
        {"split", 10, GUI_SPLIT, [] {}, {{{60, 987, 48, 48}, UP, {60, 927, 48, 48}}}},
        {"wireless display, list closed", 11, GUI_MIRACAST, [] { MENUSHOW = 1; },
         {{{60, 927, 48, 48}, DOWN, {60, 987, 48, 48}}}},
        {"wireless display, list open",
         11,
         GUI_MIRACAST,
         [] {
             // Entries come three to a page and 105 apart. Entry 5 is the second on its page, so
             // its row is 393 + 105 = 498.
             MENUSHOW = 1;
             Miracast_Menu = 1;
             Miracast_lv = 5;
         },
         {{{710, 393, 500, 90}, DOWN, {710, 498, 500, 90}},
          {{710, 498, 500, 90}, RIGHT, {1249, 351, 24, 24}},
          {{1249, 351, 24, 24}, UP, {1249, 351, 24, 24}},
          {{1249, 351, 24, 24}, LEFT, {710, 498, 500, 90}}}},
        {"wireless display, pairing index 0",
         11,
         GUI_MIRACAST,
         [] {
             // Index 0 is the edge case: the frame is expected on the third row, 393 + 2 * 105 =
             // 603.
             MENUSHOW = 1;
             Miracast_Menu = 1;
             Miracast_lv = 0;
         },
         {{{710, 393, 500, 90}, UP, {710, 603, 500, 90}}}},
        {"picker, no files",
         12,
         GUI_IMAGECHOICE,
         [] { SPNum = 1; },
         {{kNext, LEFT, {968, 80, 288, 162}},
          {kPrev, UP, {665, 80, 288, 162}},
          {{665, 80, 288, 162}, DOWN, {840, 950, 60, 60}},
          {{665, 80, 288, 162}, RIGHT, {968, 80, 288, 162}},
          {{968, 80, 288, 162}, RIGHT, kNext},
          {kBack, UP, {665, 80, 288, 162}},
          {kBack, LEFT, {840, 950, 60, 60}},
          {{840, 950, 60, 60}, RIGHT, kBack}}},
        {"picker, 3 files, two views",
         12,
         GUI_IMAGECHOICE,
         [] {
             // Three files give UP from kNext a grid cell to land on, the third at 816,252. Two
             // views add the 120x60 button at 960, which now sits between 840 and kBack; with one
             // view the frame steps straight from one to the other.
             FileCount = 3;
             SPNum = 2;
         },
         {{{210, 252, 288, 162}, UP, {665, 80, 288, 162}},
          {{665, 80, 288, 162}, DOWN, {210, 252, 288, 162}},
          {{968, 80, 288, 162}, UP, {840, 950, 60, 60}},
          {{816, 252, 288, 162}, DOWN, {840, 950, 60, 60}},
          {kNext, UP, {816, 252, 288, 162}},
          {kBack, UP, {210, 252, 288, 162}},
          {kBack, LEFT, {960, 950, 120, 60}},
          {{840, 950, 60, 60}, RIGHT, {960, 950, 120, 60}},
          {{960, 950, 120, 60}, LEFT, {840, 950, 60, 60}},
          {{960, 950, 120, 60}, RIGHT, kBack},
          {{960, 950, 120, 60}, DOWN, {665, 80, 288, 162}}}},
        {"record dialog", 13, GUI_RECORD_DIALOGBOX, [] {},
         {{{857, 519, 207, 27}, DOWN, {857, 561, 207, 27}}, {{857, 561, 207, 27}, UP, {857, 519, 207, 27}}}},
        {"mode bars", 255, GUI_MICROSCOPE, [] {}, {{{60, 927, 48, 48}, UP, {60, 927, 48, 48}}}},
    };
    for (const Screen& s : screens) {
        for (const Row& r : s.rows) {
            // The same assertions serve all rows, so the trace has to say which screen and key
            // failed.
            SCOPED_TRACE(std::string(s.name) + ", key " + std::to_string(r.key));
            // Without a fresh state, flags such as Memory_Open or CheckNum would leak from one row
            // into the next and change its targets.
            Vx_Gui_ResetState();
            GUI = s.gui;
            s.setup();
            EXPECT_EQ(move(s.screen, r.from, r.key), r.to) << "from " << r.from;
            // The painter must use up the key; left in place, it would move the frame again on the
            // next paint.
            EXPECT_EQ(key, 0);
            // Three 1-pixel outlines just outside the rectangle, corners inclusive.
            const std::vector<RECT> drawn = outlines();
            // Fatal, because the loop below indexes three entries.
            ASSERT_EQ(drawn.size(), 3u);
            for (int i = 1; i <= 3; ++i) {
                const RECT& o = drawn[size_t(i - 1)];
                // The sides are worked out from the expected rectangle. For 60,927 48x48 and i = 1
                // that is 59,926 to 109,976; the right and bottom are exclusive, so the last
                // pixels drawn are 108 and 975.
                EXPECT_EQ(o.left, r.to.x - i);
                EXPECT_EQ(o.top, r.to.y - i);
                EXPECT_EQ(o.right, r.to.x + r.to.w + i);
                EXPECT_EQ(o.bottom, r.to.y + r.to.h + i);
            }
        }
    }
    // The record dialog's frame names the answer.
    Vx_Gui_ResetState();
    GUI = GUI_RECORD_DIALOGBOX;
    // There is no reset between these two moves. The first sets the answer to 1, so the 0 after
    // the second proves that moving up really changes it back.
    move(13, {857, 519, 207, 27}, DOWN);
    EXPECT_EQ(RecordLv, 1);
    move(13, {857, 561, 207, 27}, UP);
    EXPECT_EQ(RecordLv, 0);
}

// The frame as the screen shows it: opaque light blue three pixels out, the
// rectangle itself and the fourth pixel out untouched.
TEST_F(FrameTest, OutlineOnTheScreen) {
    GUI = GUI_SETMENU_LAYER1;
    lv = 1;
    // Key 0 paints without moving, so the rectangle passed in is the one outlined.
    move(1, {730, 398, 460, 27}, 0);
    // Written out as numbers, independent of the formula in the test above: the first right edge
    // is 730 + 460 + 1 = 1191 and the first bottom 398 + 27 + 1 = 426.
    const RECT want[] = {{729, 397, 1191, 426}, {728, 396, 1192, 427}, {727, 395, 1193, 428}};
    const std::vector<RECT> drawn = outlines();
    ASSERT_EQ(drawn.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(drawn[i].left, want[i].left);
        EXPECT_EQ(drawn[i].top, want[i].top);
        EXPECT_EQ(drawn[i].right, want[i].right);
        EXPECT_EQ(drawn[i].bottom, want[i].bottom);
    }
    struct Probe {
        int x, y;
        bool frame;
    };
    // The points sit on both sides of each limit. 727,395 and 1192,427 are the outermost corners,
    // 729,397 and 1190,425 the innermost. Then come the rectangle's own first pixel, the fourth
    // pixel out at two corners, and the middle.
    const Probe probes[] = {{727, 395, true},  {729, 397, true},   {1192, 427, true},
                            {1190, 425, true}, {900, 396, true},   {730, 398, false},
                            {726, 394, false}, {1193, 428, false}, {900, 411, false}};
    // This reads the finished screen, not the drawing log, so it also catches an outline that was
    // logged but came out in a different colour.
    for (const Probe& p : probes) EXPECT_EQ(vxminigui::pixel(p.x, p.y) == kFrameColour, p.frame) << p.x << "," << p.y;
}

// Which screens show the frame: none on the views' chooser; with a pointer
// attached none on the tool bar either.
TEST_F(FrameTest, ScreensWithoutAFrame) {
    struct Case {
        int gui, mouse;
        bool drawn;
    };
    // The last case goes beyond the two rules above: with MOUSE_Insert at 2, even a settings
    // screen that shows the frame at 1 must draw none.
    const Case cases[] = {{GUI_LOGOMENU, 0, true},       {GUI_LOGOMENU, 1, false},      {GUI_PINPANDSPLIT, 0, false},
                          {GUI_PINPANDSPLIT, 1, false},  {GUI_SETMENU_LAYER1, 1, true}, {GUI_PLAYBACK, 1, true},
                          {GUI_SETMENU_LAYER1, 2, false}};
    for (const Case& c : cases) {
        GUI = c.gui;
        MOUSE_Insert = c.mouse;
        // Screen argument, rectangle and key are the same for each case, so a difference in the
        // result can come only from GUI and MOUSE_Insert.
        move(0, {60, 867, 48, 48}, 0);
        EXPECT_EQ(outlines().size(), c.drawn ? 3u : 0u) << c.gui << " mouse " << c.mouse;
    }
}

}  // namespace
