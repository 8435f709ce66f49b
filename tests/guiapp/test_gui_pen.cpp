// Pen strokes and the eraser: the squares a segment stamps and the box the
// eraser fills, by the drawing log on a window of the stand-in; then strokes
// drawn with a mouse on the tool-bar screen, read back by pixel rows after a
// full repaint of the tool bar.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "pointer_model.h"
#include "vx_gui_pointer.h"
#include "vx_gui_pictures.h"

namespace {

using vxboard::PointerModel;
using vxtest::CameraPeer;
using vxtest::GuiRun;

// Colours are ARGB. The three pen colours are opaque, while the eraser's has an alpha of only
// 0x30, so the probes further down can tell erased ground by alpha alone.
const uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kBlack = 0xFF000000, kEraser = 0x30000000;

// One filled rectangle as position and size. The colour takes part in the comparison, so a square
// in the right place but the wrong colour still fails a case.
struct Box {
    int x, y, w, h;
    uint32_t colour;
    bool operator==(const Box& o) const { return x == o.x && y == o.y && w == o.w && h == o.h && colour == o.colour; }
};
// gtest finds this by the namespace of Box and uses it to print failed comparisons. The stream
// goes back to decimal at the end, otherwise the coordinates of the next box in a vector would
// come out in hex.
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "(" << b.x << ", " << b.y << ") " << b.w << " x " << b.h << " " << std::hex << b.colour << std::dec;
}

// Every message goes to the default handler, so the window runs no drawing code of the front-end.
// The tests call Vx_DrawLines and Vx_Draw themselves on its device context.
LRESULT plain_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) { return DefaultMainWinProc(h, m, wp, lp); }

struct PenTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    HWND hwnd = HWND_INVALID;
    HDC hdc = HDC_INVALID;
    void SetUp() override {
        // Pen, cursor and recording state are globals that outlive a test, so both the drawing log
        // and the front-end's variables are reset before the window is made, and again in
        // TearDown.
        vxminigui::reset();
        Vx_Gui_ResetState();
        MAINWINCREATE ci{};
        ci.dwStyle = WS_VISIBLE;
        ci.spCaption = "pen";
        ci.MainWindowProc = plain_proc;
        // The left and top edges stay 0 from the braces above, so the window covers the whole
        // screen and window coordinates equal screen coordinates.
        ci.rx = vxminigui::kScreenW;
        ci.by = vxminigui::kScreenH;
        ci.iBkColor = 0x00FFFFFF;
        hwnd = CreateMainWindow(&ci);
        hdc = GetClientDC(hwnd);
    }
    void TearDown() override {
        ReleaseDC(hdc);
        vxminigui::reset();
        Vx_Gui_ResetState();
    }
    // Picks the fills out of the drawing log in the order they were drawn and turns edges into
    // sizes: left 75 and right 91 become a width of 16. Other operations are dropped. The log
    // covers everything since the last clear_ops, so callers clear it just before the call under
    // test.
    static std::vector<Box> fills() {
        std::vector<Box> v;
        for (const vxminigui::Op& op : vxminigui::ops())
            if (op.kind == vxminigui::Op::Fill)
                v.push_back(
                    {op.box.left, op.box.top, op.box.right - op.box.left, op.box.bottom - op.box.top, op.colour});
        return v;
    }
};

// Squares of size w at the points given.
std::vector<Box> squares(const std::vector<std::pair<int, int>>& pts, int w, uint32_t colour = kRed) {
    std::vector<Box> v;
    for (auto& p : pts) v.push_back({p.first, p.second, w, w, colour});
    return v;
}
// Points down one column for a list of Y ranges, both ends included: {560, 573} and {608, 619}
// give 14 + 12 points. Their order matters, because the tests compare whole vectors.
std::vector<std::pair<int, int>> column(int x, std::vector<std::pair<int, int>> ys) {
    std::vector<std::pair<int, int>> v;
    for (auto& r : ys)
        for (int y = r.first; y <= r.second; ++y) v.push_back({x, y});
    return v;
}
// The same along a row, with X ranges: {0, 12}, {75, 88} and {151, 159} give 13 + 14 + 9 points.
std::vector<std::pair<int, int>> row(int y, std::vector<std::pair<int, int>> xs) {
    std::vector<std::pair<int, int>> v;
    for (auto& r : xs)
        for (int x = r.first; x <= r.second; ++x) v.push_back({x, y});
    return v;
}

// Each case draws one segment and compares the complete list of squares, so a missing, doubled or
// reordered square fails. The longer axis sets the number of squares: (300, 400) to (296, 390)
// gives 10, with X falling by 0.4 each time and cut to 299, 299, 298 and so on.
TEST_F(PenTest, SegmentSquares) {
    struct Case {
        const char* name;
        // Runs after the globals are zeroed, so a case names only the settings in which it differs
        // from a red 2 px pen with no icons and a closed palette.
        std::function<void()> setup;
        int x1, y1, x2, y2;
        std::vector<Box> want;
    };
    // A square is left out when it would reach a control, so its size counts as well as its
    // corner. With 8 px, X 52 reaches 60, where the tool column begins, while X 51 ends at 59 and
    // passes everywhere. At X 52 only Y 615 to 618 remain, the squares that fit the gap between
    // two buttons: 618 + 8 is 626.
    const Case cases[] = {
        {"a click paints nothing", [] {}, 100, 300, 100, 300, {}},
        {"start painted, end not", [] {}, 100, 300, 104, 300, squares(row(300, {{100, 103}}), 2)},
        {"steep, truncated towards zero", [] {}, 0, 0, 3, 7,
         squares({{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}, 2)},
        {"backwards", [] {}, 300, 400, 296, 390,
         squares({{300, 400},
                  {299, 399},
                  {299, 398},
                  {298, 397},
                  {298, 396},
                  {298, 395},
                  {297, 394},
                  {297, 393},
                  {296, 392},
                  {296, 391}},
                 2)},
        // Three steps of a third reach 301 exactly in single precision (not in double).
        {"single precision steps", [] {}, 200, 300, 209, 303,
         squares({{200, 300},
                  {201, 300},
                  {202, 300},
                  {203, 301},
                  {204, 301},
                  {205, 301},
                  {206, 302},
                  {207, 302},
                  {208, 302}},
                 2)},
        {"blue, 6 px", [] { pencolour = 1, penWidth = 1; }, 500, 500, 502, 500,
         squares(row(500, {{500, 501}}), 6, kBlue)},
        {"black, 8 px", [] { pencolour = 2, penWidth = 2; }, 500, 500, 500, 502,
         squares(column(500, {{500, 501}}), 8, kBlack)},
        {"6 px", [] { penWidth = 1; }, 500, 600, 501, 600, squares({{500, 600}}, 6)},
        {"a width out of range keeps the 6 px before", [] { penWidth = 3; }, 500, 500, 502, 500,
         squares(row(500, {{500, 501}}), 6)},
        {"8 px at X 52 passes the tool buttons", [] { penWidth = 2; }, 52, 560, 52, 620,
         squares(column(52, {{615, 618}}), 8)},
        {"8 px at X 51 is painted", [] { penWidth = 2; }, 51, 560, 51, 620, squares(column(51, {{560, 619}}), 8)},
        {"the palette handle", [] {}, 120, 560, 120, 620, squares(column(120, {{560, 573}, {608, 619}}), 2)},
        {"the swatches are not kept", [] { penopen = 1; }, 150, 590, 152, 590, squares(row(590, {{150, 151}}), 2)},
        {"status icons: none shown", [] {}, 0, 40, 160, 40, squares(row(40, {{0, 159}}), 2)},
        {"status icons: frozen", [] { FREEZE = 1; }, 0, 40, 160, 40, squares(row(40, {{0, 11}, {76, 159}}), 2)},
        {"status icons: recording and frozen", [] { FREEZE = 1, videotape = 1; }, 0, 40, 160, 40,
         squares(row(40, {{0, 12}, {75, 88}, {151, 159}}), 2)},
        {"status icons: only the rows beside them", [] { timelapsetape = 1; }, 40, 0, 40, 90,
         squares(column(40, {{0, 12}, {75, 89}}), 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a case would inherit the colour, width or icons of the one before. The
        // width last used for drawing is not cleared by it: the case with penWidth 3 expects 6 px
        // because the case just before it drew with 6 px, so those two must stay next to each
        // other.
        pencolour = penWidth = penopen = FREEZE = videotape = timelapsetape = 0;
        c.setup();
        vxminigui::clear_ops();
        MiniguiTest::Vx_DrawLines(hdc, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(fills(), c.want);
    }
}

// The eraser's box is 30 x 30 from the pointer, cut where a control begins: at (40, 600) it is 20
// wide and stops at 60. In a narrow gap it is also pulled back to the gap's edge, so X 172 between
// two swatches fills 170 to 175. With the pointer on a control nothing is filled.
TEST_F(PenTest, EraserBox) {
    struct Case {
        const char* name;
        int x, y;
        // Copied to videotape, FREEZE and penopen for every case. They decide which icons and
        // swatches stand in the way, so the same point can give different boxes: (75, 40) is
        // blocked with both icons but free when only frozen.
        int rec, frozen, open;
        std::vector<Box> want;
    };
    auto box = [](int x, int y, int w, int h) { return std::vector<Box>{{x, y, w, h, kEraser}}; };
    const Case cases[] = {
        {"open ground", 500, 500, 0, 0, 0, box(500, 500, 30, 30)},
        {"between the icons, recording and frozen", 80, 40, 1, 1, 0, box(75, 40, 16, 30)},
        {"on the second icon", 100, 40, 1, 1, 0, {}},
        {"on the first icon", 75, 40, 1, 1, 0, {}},
        {"frozen only: X 75 is free", 75, 40, 0, 1, 0, box(75, 40, 30, 30)},
        {"left of the icon", 5, 40, 0, 1, 0, box(0, 40, 16, 30)},
        {"left, no icon", 5, 40, 0, 0, 0, box(5, 40, 30, 30)},
        {"above the icons", 200, 10, 0, 0, 0, box(200, 10, 30, 5)},
        {"left of the tool column", 40, 600, 0, 0, 0, box(40, 600, 20, 30)},
        {"above the first button", 70, 550, 0, 0, 0, box(70, 550, 30, 17)},
        {"between two buttons", 70, 620, 0, 0, 0, box(70, 615, 30, 11)},
        {"between the last two buttons", 90, 986, 0, 0, 0, box(90, 975, 30, 11)},
        {"on a button", 84, 700, 0, 0, 0, {}},
        {"below the column", 61, 1040, 0, 0, 0, box(60, 1040, 30, 30)},
        {"beside the handle", 110, 580, 0, 0, 0, box(109, 575, 5, 32)},
        {"on the handle", 120, 600, 0, 0, 0, {}},
        {"above the handle", 120, 550, 0, 0, 0, box(120, 550, 30, 25)},
        {"between swatches", 172, 590, 0, 0, 1, box(170, 590, 5, 30)},
        {"between the swatch rows", 150, 610, 0, 0, 1, box(150, 607, 30, 5)},
        {"on a swatch", 150, 590, 0, 0, 1, {}},
        {"left of the swatches", 135, 590, 0, 0, 1, box(132, 590, 5, 30)},
        {"below the handle, palette open", 120, 620, 0, 0, 1, box(108, 620, 30, 30)},
        {"above the palette", 200, 550, 0, 0, 1, box(200, 550, 30, 25)},
        {"above the closed palette", 200, 550, 0, 0, 0, box(200, 550, 30, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        videotape = c.rec;
        FREEZE = c.frozen;
        penopen = c.open;
        MOUSE_X = c.x;
        MOUSE_Y = c.y;
        // Cursor 1 with button type 2 is the pair for which Vx_Draw erases; StepByCursorAndButton
        // checks the other pairs.
        Cursor = 1;
        MOUSE_Type = 2;
        vxminigui::clear_ops();
        MiniguiTest::Vx_Draw(hdc);
        EXPECT_EQ(fills(), c.want);
    }
}

// Vx_Draw draws from the previous position only for cursor 2 with type 1, and erases at the
// current position only for cursor 1 with type 2. The other three pairs must leave the log empty.
TEST_F(PenTest, StepByCursorAndButton) {
    struct Case {
        int cursor, type;
        std::vector<Box> want;
    };
    const Case cases[] = {
        {2, 1, squares(row(300, {{100, 101}}), 2)},
        {1, 2, {{102, 300, 30, 30, kEraser}}},
        {2, 2, {}},
        {1, 1, {}},
        {0, 1, {}},
    };
    for (const Case& c : cases) {
        // Both numbers in one trace value: 21 is cursor 2 with type 1.
        SCOPED_TRACE(c.cursor * 10 + c.type);
        // The same two-pixel step for each case. The end point is not painted, so a stroke from
        // 100 to 102 stamps squares at 100 and 101.
        Pre_x = 100;
        Pre_y = 300;
        MOUSE_X = 102;
        MOUSE_Y = 300;
        Cursor = c.cursor;
        MOUSE_Type = c.type;
        vxminigui::clear_ops();
        MiniguiTest::Vx_Draw(hdc);
        EXPECT_EQ(fills(), c.want);
    }
}

// Strokes drawn with a mouse on the tool-bar screen, then the eraser, then a
// full repaint of the tool bar: the strokes live in the pen layer.
TEST(PenDrawing, StrokesSurviveAToolBarRepaint) {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    vxassets::write_gui_pictures([](const std::string& path, const std::vector<uint8_t>& data) {
        return vxsim::write_file(path, std::string(data.begin(), data.end()));
    });
    // Locals are destroyed in reverse order, so the front-end in run goes first, while the board,
    // the peer and the clock it works with still exist.
    PointerModel board;
    CameraPeer peer;
    vxminigui::reset();
    GuiRun run;
    // Lets the queued mouse bytes be read first, then holds until the window has nothing left to
    // handle and the front-end's threads sleep on the clock again. Checking pixels or changing the
    // pen before that would race with the drawing.
    auto settle = [&] {
        ASSERT_TRUE(vxsim::clock_advance_until([&] { return board.mice_pending() == 0; }, 1000000000LL, 100000));
        vxsim::clock_advance_ms(VX_POINTER_PLUG_MS);  // the plug seen
        ASSERT_TRUE(
            vxsim::clock_hold_until([] { return vxminigui::idle() && vxsim::clock_sleepers() >= GuiRun::kSleepers; }));
    };
    // Set before the plug, because the cursor chosen on attaching depends on the screen: the tool
    // bar gives cursor 2, the one that draws.
    GUI = GUI_LOGOMENU;
    board.plug(PointerModel::Mouse);
    settle();
    ASSERT_EQ(Cursor, 2);
    // From the centre: a red stroke right, a blue one down, each 100 px in 4 moves.
    auto stroke = [&](int dx, int dy) {
        board.mice(1, 0, 0);
        // A mouse counts Y upwards and the screen downwards, hence the minus: stroke(0, 25) sends
        // -25 four times and the pointer goes down 100 px.
        for (int i = 0; i < 4; ++i) board.mice(1, int8_t(dx), int8_t(-dy));
        board.mice(0, 0, 0);
        settle();
    };
    stroke(25, 0);
    // Changed only after the red stroke has settled, so none of its squares turn blue. Width 2 is
    // 8 px.
    pencolour = 1;
    penWidth = 2;
    stroke(0, 25);
    // The eraser over the middle of the red stroke: right button, one move.
    board.mice(0, -80, 100);
    // The press itself erases nothing, as the red pixel at X 980 shows. The one-pixel move after
    // it puts the box at X 981 to 1010.
    board.mice(2, 0, 0);
    board.mice(2, 1, 0);
    board.mice(0, 0, 0);
    settle();
    EXPECT_EQ(MOUSE_X, 981);
    EXPECT_EQ(MOUSE_Y, 540);
    // Together with invalidating the whole window this makes the tool bar paint from scratch, so
    // strokes that were only on the screen would be lost here.
    LMenuFIRST = 1;
    InvalidateRect(hMainWnd, nullptr, FALSE);
    ASSERT_TRUE(vxsim::clock_hold_until([] { return vxminigui::idle(); }));
    struct Probe {
        int x, y;
        uint32_t want;  // kEraser: see-through, the video shows
    };
    // Probes sit on both sides of each edge. The 8 px blue stroke starts at X 1060, so 1067 is its
    // last column, and its last square starts at Y 639, so 646 is its last row. Red shows on
    // either side of the erased stretch.
    const Probe probes[] = {
        {960, 540, kRed},   {980, 541, kRed},     {981, 540, kEraser},  {1010, 541, kEraser},
        {1011, 540, kRed},  {1059, 541, kRed},    {1060, 540, kBlue},   {1062, 560, kBlue},
        {1067, 646, kBlue}, {1068, 600, kEraser}, {1060, 647, kEraser},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        // Only the alpha is checked, since the exact value of a see-through pixel does not matter
        // here.
        if (p.want == kEraser)
            EXPECT_LT(vxminigui::pixel(p.x, p.y) >> 24, 0x80u);
        else
            EXPECT_EQ(vxminigui::pixel(p.x, p.y), p.want);
    }
    vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/pen_drawing.png");
}

}  // namespace
