// The highlight and mask tools: the rectangle each pointer event leaves,
// drawn, moved and resized, at the limits and the smallest size; and the two
// screens on the monitor, opened from the tool bar, dragged and left through
// the front-end's window, checked by pixel probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_pointer.h"
#include "gui_run.h"
#include "support/drawn.h"
#include "vx_gui_code.h"
#include "vx_gui_hit.h"
#include "vx_pictures.h"

namespace {

using vxtest::CameraPeer;
using vxtest::GuiRun;
using vxtest::pointer_event;

// Edges in the order left, top, right, bottom. The right and bottom edges belong to the drawn
// area: the screen tests below find x 1000 inside a rectangle drawn to 1000 and x 1001 outside it.
struct Rect {
    int l, t, r, b;
    bool operator==(const Rect& o) const { return l == o.l && t == o.t && r == o.r && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.l << ", " << r.t << ", " << r.r << ", " << r.b << ")";
}

const int kMove = 4;  // the window procedure's code for a pointer move
enum Kind { PRESS, MOVE, RELEASE };
// One pointer event and what must hold right after it. The steps of a case run on the same tool
// state, so a wanted rectangle depends on the events before it.
struct Step {
    Kind kind;
    int x, y;
    Rect want;    // the shown rectangle after the event
    bool redraw;  // the event asks for a repaint
};

// Returns a copy of the tool's four edges, so a rectangle read before an event can still be used
// after it.
Rect shown(bool mask) {
    const VX_INT32* r = mask ? MASK : Light;
    return {r[0], r[1], r[2], r[3]};
}

// A rectangle already in use (drawn or dragged before).
void in_use(bool mask, const Rect& r) {
    // The same rectangle goes into three places: the shown edges, the current corners and the old
    // corners, where index 0 is left and top and index 1 right and bottom. All three have to
    // agree, or the next drag would start from a mix of rectangles.
    VX_INT32* s = mask ? MASK : Light;
    VX_INT32(&d)[2][2] = mask ? MaskData : LightData;
    VX_INT32(&o)[2][2] = mask ? OldMaskData : OldLightData;
    s[0] = d[0][0] = o[0][0] = r.l;
    s[1] = d[0][1] = o[0][1] = r.t;
    s[2] = d[1][0] = o[1][0] = r.r;
    s[3] = d[1][1] = o[1][1] = r.b;
    (mask ? Mask_Start : Light_Start) = 1;
    // The highlight has this second flag besides its start flag; the mask has no counterpart here.
    if (!mask) Light_First = 1;
}

// Press and release share one code and differ only in the button argument, 1 or 0. A move is sent
// with the button held. The wanted results in the step are not read here.
bool event(bool mask, const Step& s) {
    return Vx_Gui_Drag(mask, s.kind == MOVE ? kMove : Mouse_ACTION, s.kind == RELEASE ? 0 : 1, s.x, s.y);
}

struct DragCase {
    const char* name;
    bool mask;
    Rect start;  // l < 0: the tool as opened
    std::vector<Step> steps;
};

// All zeros is what a highlight shows as long as nothing has been drawn.
const Rect kNone = {0, 0, 0, 0};
// The limits of both tools, and also the rectangle a freshly opened mask starts with. A corner
// dragged from 10, 10 is held to 60, 35, and a y of 1079 to 1045.
const Rect kWhole = {60, 35, 1860, 1045};
// Larger than the smallest size of 240 x 135, so each edge has room to shrink. The right edge
// pulled to 430 stops at 400 + 240 = 640, and the top edge pushed to 600 stops at 500 - 135 = 365.
const Rect k300x200 = {400, 300, 700, 500};
const Rect kOpened = {-1, 0, 0, 0};

TEST(GuiDrag, RectangleAfterEachEvent) {
    // A first highlight is brought up to 240 x 135 on release, not while it is drawn. From 200,
    // 100 to 300, 150 it becomes 200 + 240 = 440 and 100 + 135 = 235. Starting at 1700 there is no
    // room, as 1940 is past 1860, so the left edge goes to 1800 - 240 = 1560 instead.
    const DragCase cases[] = {
        {"first highlight of 100 x 50 grows right and down",
         false,
         kOpened,
         {{PRESS, 200, 100, kNone, false},
          {MOVE, 200, 100, kNone, false},
          {MOVE, 250, 120, {200, 100, 250, 120}, true},
          {MOVE, 300, 150, {200, 100, 300, 150}, true},
          {RELEASE, 300, 150, {200, 100, 440, 235}, true}}},
        {"first highlight near the right edge grows left",
         false,
         kOpened,
         {{MOVE, 1700, 100, kNone, false},
          {MOVE, 1800, 150, {1700, 100, 1800, 150}, true},
          {RELEASE, 1800, 150, {1560, 100, 1800, 235}, true}}},
        {"first highlight near the bottom grows up",
         false,
         kOpened,
         {{MOVE, 800, 1040, kNone, false},
          {MOVE, 500, 1000, {500, 1000, 800, 1040}, true},
          {RELEASE, 500, 1000, {500, 905, 800, 1040}, true}}},
        {"first highlight stays inside the limits",
         false,
         kOpened,
         {{MOVE, 10, 10, kNone, false},
          {MOVE, 400, 1079, {60, 35, 400, 1045}, true},
          {RELEASE, 400, 1079, {60, 35, 400, 1045}, true}}},
        {"a line is no rectangle",
         false,
         kOpened,
         {{MOVE, 300, 300, kNone, false}, {MOVE, 300, 500, kNone, false}, {RELEASE, 300, 500, kNone, true}}},
        {"fresh mask: the top edge follows from the third event and stops at 35",
         true,
         kOpened,
         {{PRESS, 900, 40, kWhole, true},
          {MOVE, 900, 300, kWhole, true},
          {MOVE, 900, 400, {60, 400, 1860, 1045}, true},
          {MOVE, 900, 10, kWhole, true},
          {RELEASE, 900, 10, kWhole, true}}},
        {"a move keeps the size",
         false,
         k300x200,
         {{PRESS, 550, 400, k300x200, false},
          {MOVE, 650, 450, {500, 350, 800, 550}, true},
          {MOVE, 651, 451, {501, 351, 801, 551}, true},
          {RELEASE, 651, 451, {501, 351, 801, 551}, true}}},
        {"a move past the right limit stops at 1860 with the size kept",
         true,
         k300x200,
         {{PRESS, 550, 400, k300x200, false},
          {MOVE, 1800, 400, {1560, 300, 1860, 500}, true},
          {RELEASE, 1800, 400, {1560, 300, 1860, 500}, true}}},
        {"a move past the top-left corner stops at 60, 35",
         false,
         k300x200,
         {{PRESS, 550, 400, k300x200, false}, {MOVE, 100, 50, {60, 35, 360, 235}, true}}},
        {"a move past the bottom stops at 1045",
         true,
         k300x200,
         {{PRESS, 550, 400, k300x200, false}, {MOVE, 550, 1070, {400, 845, 700, 1045}, true}}},
        {"the right edge pulled inwards stops at 240 wide",
         false,
         k300x200,
         {{PRESS, 700, 400, k300x200, true},
          {MOVE, 430, 400, {400, 300, 640, 500}, true},
          {RELEASE, 430, 400, {400, 300, 640, 500}, true}}},
        {"the left edge pulled outwards past the limit stops at 60",
         true,
         k300x200,
         {{PRESS, 380, 400, {380, 300, 700, 500}, true}, {MOVE, 20, 400, {60, 300, 700, 500}, true}}},
        {"the top edge pushed past the bottom stops at 135 high",
         false,
         k300x200,
         {{PRESS, 550, 310, {400, 310, 700, 500}, true}, {MOVE, 550, 600, {400, 365, 700, 500}, true}}},
        {"the bottom edge pulled past 1045 stops there",
         true,
         k300x200,
         {{PRESS, 550, 510, {400, 300, 700, 510}, true}, {MOVE, 550, 1070, {400, 300, 700, 1045}, true}}},
        {"inside but near the left edge grabs nothing",
         false,
         k300x200,
         {{PRESS, 440, 400, k300x200, false}, {RELEASE, 440, 400, k300x200, false}}},
        {"just outside the edge's reach grabs nothing",
         true,
         k300x200,
         {{PRESS, 550, 283, k300x200, false}, {PRESS, 370, 400, k300x200, false}}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both tools are opened afresh for every case, whichever one it drives, so that no
        // rectangle or flag is left over from the case before.
        Vx_Gui_HighlightOpen();
        Vx_Gui_MaskOpen();
        if (c.start.l >= 0) in_use(c.mask, c.start);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("event " + std::to_string(i));
            EXPECT_EQ(bool(event(c.mask, c.steps[i])), c.steps[i].redraw);
            EXPECT_EQ(shown(c.mask), c.steps[i].want);
        }
    }
}

// Moving the same rectangle again and again leaves its size as it was, and
// its half sizes are the rectangle's.
TEST(GuiDrag, RepeatedMovesKeepTheSize) {
    for (bool mask : {false, true}) {
        SCOPED_TRACE(mask ? "mask" : "highlight");
        Vx_Gui_HighlightOpen();
        Vx_Gui_MaskOpen();
        // The size is odd on purpose of the check, 301 x 201. A rectangle rebuilt from its centre
        // and its half sizes, 150 and 100, would come out as 300 x 200 and lose a pixel.
        in_use(mask, {400, 300, 701, 501});
        for (int i = 0; i < 10; ++i) {
            // Read again in each round, so the press lands in the middle of where the rectangle is
            // now, away from the edges that would start a resize.
            const Rect r = shown(mask);
            const int cx = (r.l + r.r) / 2, cy = (r.t + r.b) / 2;
            event(mask, {PRESS, cx, cy, {}, false});
            event(mask, {MOVE, cx + 7, cy + 3, {}, false});
            event(mask, {RELEASE, cx + 7, cy + 3, {}, false});
        }
        // Ten moves of 7 and 3 add 70 and 30 to the edges: 400 becomes 470 and 701 becomes 771,
        // still 301 apart.
        EXPECT_EQ(shown(mask), (Rect{470, 330, 771, 531}));
        EXPECT_EQ(mask ? MaskL : LightL, 150);
        EXPECT_EQ(mask ? MaskH : LightH, 100);
    }
}

// ---- the screens ----

const uint32_t kDim = 0x80000000, kVeil = 0x30000000, kBlack = 0xFF000000;
const std::string kDir = "/mnt/app_data/MINIGUI_Image/";

// Each test gets its own sandbox and clock. The pictures are installed under the sandbox's root,
// so the sandbox has to exist first; if the install fails, the assertion keeps the test body from
// running.
struct DragScreenTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    void SetUp() override {
        vxminigui::reset();
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
    }
    static void press(int x, int y) { pointer_event(Mouse_ACTION, x, y, 1); }
    // The mouse-move message by its number, as the pointer thread posts it.
    static void move(int x, int y) { pointer_event(4, x, y, 1); }
    static void release(int x, int y) { pointer_event(Mouse_ACTION, x, y, 0); }
    // Saved over a stand-in for the live picture (colour bars), as a person
    // at the monitor sees what the tool hides or dims.
    static void save(const std::string& name) {
        static const uint32_t kBars[] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                                         0xFFC000C0, 0xFFC00000, 0xFF0000C0, 0xFF101010};
        std::vector<uint32_t> video(size_t(vxminigui::kScreenW) * vxminigui::kScreenH);
        // The remainder is the pixel's column, and multiplying by 8 before dividing gives a bar
        // index from 0 to 7. On a screen 1920 wide, column 239 is still bar 0 and column 240 is
        // bar 1.
        for (size_t i = 0; i < video.size(); ++i) video[i] = kBars[(i % vxminigui::kScreenW) * 8 / vxminigui::kScreenW];
        vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + name + ".png", &video);
    }
    static bool drew(const std::string& name, int x, int y, int w, int h, int since) {
        return vxtest::drew(kDir + name, x, y, w, h, since);
    }
    // Taken from the installed picture, so the probes need no fixed colour for the icon.
    static uint32_t icon() { return vxpictures::colour(kDir + "Q40R_ICON_Cam.png"); }
};

std::string code(int c) { return "{\"cmdType\":" + std::to_string(c) + "}"; }

TEST_F(DragScreenTest, Highlight) {
    // Declared before the run, so it is there when the front-end starts and is destroyed after it.
    CameraPeer peer;
    GuiRun run;
    Language = 1;
    GUI = GUI_LOGOMENU;
    MOUSE_Insert = 1;
    // Taken before the press, so that the picture checks below look at the paints the press brings
    // about.
    int since = vxminigui::paints();
    press(80, 760);
    release(80, 760);
    EXPECT_EQ(GUI, GUI_HIGHLIGHT);
    EXPECT_EQ(MiniGuiMode, MODE_HIGHLIGHT);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(COLESHDMI)});
    // No rectangle yet: the hint on a dimmed screen.
    EXPECT_TRUE(drew("Eng/Q40R_Message_Highlight1_E.png", 540, 345, 840, 45, since));
    EXPECT_TRUE(drew("Q40R_HighlightRange.png", 810, 390, 300, 300, since));
    EXPECT_EQ(vxminigui::pixel(5, 5), kDim);
    EXPECT_EQ(vxminigui::pixel(84, 1011), icon());
    save("highlight_hint");

    press(600, 300);
    // The first move only sets the starting corner, even at the same point as the press; the
    // second one opens the rectangle. With this move left out, nothing would be drawn yet at the
    // probe below.
    move(600, 300);
    move(1000, 600);
    EXPECT_EQ(vxminigui::pixel(800, 450), kVeil);
    EXPECT_EQ(vxminigui::pixel(84, 1011), kDim);  // no icon while dragging
    // At 400 x 300 the rectangle is above the smallest size, so the release leaves its edges where
    // the pointer put them.
    release(1000, 600);
    struct Probe {
        int x, y;
        uint32_t want;
    };
    // Two opposite corners inside, one pixel beyond each of the four sides, then four points
    // outside the tool's limits, which are dimmed like the rest. The icon is back once the button
    // is up.
    const Probe probes[] = {{600, 300, kVeil}, {1000, 600, kVeil}, {599, 450, kDim},  {1001, 450, kDim},
                            {800, 299, kDim},  {800, 601, kDim},   {30, 450, kDim},   {1900, 450, kDim},
                            {800, 10, kDim},   {800, 1070, kDim},  {84, 1011, icon()}};
    for (const Probe& p : probes) EXPECT_EQ(vxminigui::pixel(p.x, p.y), p.want) << p.x << "," << p.y;
    save("highlight");
}

TEST_F(DragScreenTest, MaskAndLeavingIt) {
    CameraPeer peer;
    GuiRun run;
    GUI = GUI_LOGOMENU;
    MOUSE_Insert = 1;
    press(80, 820);
    release(80, 820);
    EXPECT_EQ(GUI, GUI_MASK);
    EXPECT_EQ(MiniGuiMode, MODE_MASK);
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(COLESHDMI)});
    struct Probe {
        int x, y;
        uint32_t want;
    };
    auto probe = [](std::initializer_list<Probe> probes) {
        for (const Probe& p : probes) EXPECT_EQ(vxminigui::pixel(p.x, p.y), p.want) << p.x << "," << p.y;
    };
    // The whole area covered, its edges included: the bottom row too,
    // though the window was erased on opening.
    probe({{60, 35, kBlack},
           {1860, 1045, kBlack},
           {900, 1045, kBlack},
           {900, 1046, kVeil},
           {59, 500, kVeil},
           {1861, 500, kVeil},
           {900, 34, kVeil},
           {84, 1011, icon()}});

    // Top edge down, then the bottom edge up.
    press(900, 40);
    move(900, 300);
    // A fresh mask keeps its top edge through the press and the first move, so this second move is
    // the one that brings it to 400.
    move(900, 400);
    release(900, 400);
    press(900, 1045);
    // The mask is in use by now, so a single move is enough for the bottom edge. The 400 rows left
    // are well above the smallest height of 135.
    move(900, 800);
    probe({{84, 1011, kVeil}});  // dragging: no icon
    release(900, 800);
    EXPECT_EQ((std::vector<int>{MASK[0], MASK[1], MASK[2], MASK[3]}), (std::vector<int>{60, 400, 1860, 800}));
    probe({{900, 399, kVeil},
           {900, 400, kBlack},
           {900, 800, kBlack},
           {60, 800, kBlack},
           {900, 801, kVeil},
           {900, 1045, kVeil},
           {84, 1011, icon()}});
    save("mask");

    // Dragging across the camera icon does not leave; a press on it does.
    press(900, 600);
    // The press before it was inside the mask, between rows 400 and 800, so this drag stays with
    // the mask even where the pointer passes over the icon.
    move(80, 1000);
    release(80, 1000);
    EXPECT_EQ(GUI, GUI_MASK);
    // The checks follow without a release: the press alone has to leave the tool.
    press(80, 1000);
    EXPECT_EQ(GUI, GUI_NONE);
    EXPECT_EQ(MiniGuiMode, MODE_CAMERA);
    EXPECT_EQ(Mask_Start, 0);
    // Only the camera command is expected, not the one from opening the tool, so each call to
    // received has to hand over just what came since the call before.
    EXPECT_EQ(peer.received(), std::vector<std::string>{code(CamMode)});
    // The shift keeps the top byte, the alpha value. Zero means fully transparent, whatever the
    // colour bits hold.
    EXPECT_EQ(vxminigui::pixel(900, 600) >> 24, 0u);  // the live picture shows again
}

}  // namespace
