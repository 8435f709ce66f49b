// The code dispatcher's common codes: from each screen, the screen that
// follows, the one-shot timer armed and what is repainted; which screen the
// timer brings back; and the tool bar with its indicators. The dispatcher and
// painters run on this thread against a window of the stand-in, as the GUI
// thread runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "minigui_sim.h"
#include "vx_gui_object.h"
#include "sim.h"
#include "support/drawn.h"
#include "support/stdout_of.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_pictures.h"
#include "vx_gui_state.h"

namespace {

// These rectangles are left, top, right, bottom. The icon row holds three slots 60 wide with gaps
// of 15: 15 to 75, 90 to 150 and 165 to 225. Indicators fill them from the left, so the slot that
// is repainted depends on which indicators are already shown.
const RECT kWhole = {0, 0, 1920, 1080};
const RECT kIconRow = {15, 15, 225, 75};
const RECT kFirstSlot = {15, 15, 75, 75};
const RECT kSecondSlot = {90, 15, 150, 75};
const RECT kFreezeIcon = {59, 687, 108, 736};
const RECT kPalette = {114, 574, 247, 646};
const RECT kPlayButton = {936, 927, 984, 975};
const RECT kTimeBar = {579, 980, 1341, 1010};

// A box of 640 by 360 in the middle of the screen: (1920 - 640) / 2 = 640 and (1080 - 360) / 2 =
// 360.
const RECT kCentre = {640, 360, 1280, 720};
// Meant for menu_frame(), not for a repaint list. The repaint around it is 3 pixels wider on each
// side: 1249 - 3 = 1246 and 1249 + 24 + 3 = 1276.
const RECT kMenuCorner = {1249, 363, 24, 24};  // x, y, w, h

// Counted in proc() and set back to 0 by settle(), so after a dispatch it tells whether the code
// under test forced a paint itself.
int g_paints;  // paints the window ran

// A settings item with the focus frame at x, y, w, h (a RECT used as such).
void menu_frame(int item, RECT frame) {
    // The page follows from the item, ten to a page: (10 + 9) / 10 = 1, (11 + 9) / 10 = 2. L2dy
    // and L3dy get one fixed row each, so a case whose frame stands on another row must set them
    // again after this call.
    lv = item;
    Layerpage = (item + 9) / 10;
    L2dy = 435;
    L3dy = 519;
    Frame_dx = frame.left;
    Frame_dy = frame.top;
    Frame_dw = frame.right;
    Frame_dh = frame.bottom;
}

// The test window draws nothing of its own, so what appears in the recorded drawing comes from the
// painters that the tests call directly.
LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == MSG_PAINT) {
        ++g_paints;
        // BeginPaint and EndPaint mark the window as painted. Without them the invalid area would
        // stay, the repaint lists would be wrong and the paint message would keep coming back to
        // settle().
        EndPaint(h, BeginPaint(h));
        return 0;
    }
    return DefaultMainWinProc(h, m, wp, lp);
}

// The rectangles in a fixed order, as text.
std::string rects(std::vector<RECT> v) {
    // The order in which the code invalidates is of no interest, so both sides are sorted before
    // they are compared. The left edge decides first: the freeze icon at 59 comes before the
    // second slot at 90, although the case names them the other way round.
    std::sort(v.begin(), v.end(), [](const RECT& a, const RECT& b) {
        return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
    });
    std::string s;
    for (const RECT& r : v)
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + ")";
    // Text rather than a vector of RECT, since RECT has no comparison or printing of its own. An
    // empty list gives "", which is how a case says that nothing is left to repaint.
    return s;
}

// Gives a test a sandbox with the pictures installed, a clock that moves only on request, and one
// visible window of full screen size. The front-end keeps its state in globals, so they are reset
// both before and after a test; otherwise the result would depend on which test ran earlier.
struct FrontEndTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    HWND hwnd = HWND_INVALID;
    void SetUp() override {
        vxminigui::reset();
        Vx_Gui_ResetState();
        Vx_Fifo_ResetState();
        // The pictures go into the sandbox's root, so the sandbox has to exist by now; as a member
        // it is built before SetUp() runs.
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
        MAINWINCREATE ci{};
        ci.dwStyle = WS_VISIBLE;
        ci.spCaption = "main";
        ci.MainWindowProc = proc;
        ci.rx = vxminigui::kScreenW;
        ci.by = vxminigui::kScreenH;
        ci.iBkColor = 0x00FFFFFF;
        hwnd = CreateMainWindow(&ci);
        hMainWnd = hwnd;  // the timer's handler works on the main window
        // Creating a visible window queues a first paint. It is run and forgotten here, so that it
        // doesn't count for the first case.
        settle();
    }
    void TearDown() override {
        // Cleared before the reset takes the window away, so the global doesn't keep a handle that
        // is no longer valid.
        hMainWnd = HWND_INVALID;
        vxminigui::reset();
        Vx_Gui_ResetState();
        Vx_Fifo_ResetState();
    }
    // Runs what is queued without moving the clock.
    void settle() {
        MSG msg;
        // Timer messages are taken out but not dispatched: one left over from an earlier case
        // disappears here and its handler does not run.
        while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE))
            if (msg.message != MSG_TIMER) DispatchMessage(&msg);
        // Set last, because the loop above may itself run paints.
        g_paints = 0;
    }
    void dispatch(int code) {
        // The dispatcher may draw at once, so it gets a client DC. This does not validate
        // anything, and the areas it invalidates can still be read afterwards.
        const HDC hdc = GetClientDC(hwnd);
        MiniguiTest::Vx_GET_Message(code, hwnd, hdc);
        ReleaseDC(hdc);
    }
    // Empties the whole queue and reports whether the one-shot timer was in it. Its message is not
    // passed on, so the screen stays as it is; pending paints do run, which clears the invalid
    // areas. Checks of repaint and g_paints must therefore come before this.
    bool timer_due() {
        MSG msg;
        bool due = false;
        while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE))
            if (msg.message == MSG_TIMER && msg.wParam == VX_TIMER_ONESHOT)
                due = true;
            else if (msg.message != MSG_TIMER)
                DispatchMessage(&msg);
        return due;
    }
    // Timer 555 runs with this period in ms on the board clock (0: none runs).
    bool timer_armed(int ms) {
        // KillTimer succeeds only when there is such a timer, so its failure is the proof that
        // none runs. This also works at once, without guessing how long to wait.
        if (ms == 0) return !KillTimer(hwnd, VX_TIMER_ONESHOT);
        // Looks 10 ms before the end and again at the end, which catches a period that is too
        // short as well as one too long. For 3000 the timer must be silent at 2990 and due at
        // 3000.
        vxsim::clock_advance_ms(ms - 10);
        if (timer_due()) return false;
        vxsim::clock_advance_ms(10);
        return timer_due();
    }
};

// Each common code from each screen: the next screen, the timer armed, the
// rectangles left to repaint and whether the window was painted at once.
TEST_F(FrontEndTest, CommonCodesFromEachScreen) {
    // Setup runs after the globals are reset and GUI is set, so it names just what differs from
    // the start state. A timer_ms of 0 means that no timer may run, and an empty repaint list that
    // no area may be left invalid.
    struct Case {
        const char* name;
        int gui;
        std::function<void()> setup;
        int code;
        int next;
        int timer_ms;
        std::vector<RECT> repaint;
        bool painted;
    };
    // An indicator already shown pushes the next one along: focus on the tool bar repaints the
    // first slot, but the second while frozen. Where painted is true the repaint list is empty, as
    // the paint has used up the invalid area.
    const Case cases[] = {
        {"zoom on the live picture", GUI_NONE, [] {}, ZOOM, GUI_ZOOM, 3000, {kWhole}, false},
        {"zoom over the focus indicator", GUI_FOCUS, [] {}, ZOOM, GUI_ZOOM, 3000, {kWhole}, false},
        {"zoom while frozen", GUI_FREEZE, [] { FREEZE = 1; }, ZOOM, GUI_FREEZE, 0, {}, true},
        {"zoom in the settings menu", GUI_SETMENU_LAYER1, [] {}, ZOOM, GUI_SETMENU_LAYER1, 0, {}, false},
        {"brightness 12", GUI_NONE, [] {}, LIGHTLV12, GUI_LIGHT, 3000, {kWhole}, false},
        {"brightness over the zoom bar", GUI_ZOOM, [] {}, LIGHTLV0, GUI_LIGHT, 3000, {kWhole}, false},
        {"brightness while frozen", GUI_FREEZE, [] { FREEZE = 1; }, LIGHTLV3, GUI_FREEZE, 0, {}, true},
        {"capture on the live picture", GUI_NONE, [] {}, CAPTURE, GUI_CAPTURE, 1000, {}, true},
        {"capture, microscope bar shown", GUI_MICROSCOPE, [] { MENUSHOW = 1; }, CAPTURE, GUI_MICROSCOPE, 0, {}, false},
        {"capture, microscope bar hidden", GUI_MICROSCOPE, [] {}, CAPTURE, GUI_CAPTURE, 1000, {}, true},
        {"capture while recording", GUI_VIDEOTAPE, [] { videotape = 1; }, CAPTURE, GUI_VIDEOTAPE, 0, {}, true},
        {"storage error on the live picture",
         GUI_NONE,
         [] {},
         INDICATOR_ERROR,
         GUI_MEMORY_ERROR,
         2000,
         {kWhole},
         false},
        {"storage error while recording",
         GUI_VIDEOTAPE,
         [] { videotape = 1; },
         INDICATOR_ERROR,
         GUI_MEMORY_ERROR,
         2000,
         {kWhole},
         false},
        {"storage error in the settings menu",
         GUI_SETMENU_LAYER2,
         [] {},
         INDICATOR_ERROR,
         GUI_SETMENU_LAYER2,
         0,
         {},
         false},
        {"focus on the live picture", GUI_NONE, [] {}, FOCUS, GUI_FOCUS, 2000, {}, true},
        {"focus on the tool bar", GUI_LOGOMENU, [] {}, FOCUS, GUI_LOGOMENU, 2000, {kFirstSlot}, false},
        {"focus on the tool bar, frozen",
         GUI_LOGOMENU,
         [] { FREEZE = 1; },
         FOCUS,
         GUI_LOGOMENU,
         2000,
         {kSecondSlot},
         false},
        {"focus, mirror bar shown", GUI_MIRROR, [] { MENUSHOW = 1; }, FOCUS, GUI_MIRROR, 2000, {kIconRow}, false},
        {"focus on a browser", GUI_PLAYBACK, [] {}, FOCUS, GUI_PLAYBACK, 0, {}, false},
        {"freeze on the live picture", GUI_NONE, [] {}, FREEZE_P, GUI_FREEZE, 0, {}, true},
        {"freeze on the tool bar, no pointer", GUI_LOGOMENU, [] {}, FREEZE_P, GUI_LOGOMENU, 0, {kIconRow}, false},
        {"freeze on the tool bar, pointer",
         GUI_LOGOMENU,
         [] { MOUSE_Insert = 1; },
         FREEZE_P,
         GUI_LOGOMENU,
         0,
         {kFirstSlot, kFreezeIcon},
         false},
        {"freeze on the tool bar, pointer, recording",
         GUI_LOGOMENU,
         [] {
             // The recording indicator takes the first slot, so the freeze indicator goes to the
             // second. The pointer case above, without a recording, expects the first.
             MOUSE_Insert = 1;
             videotape = 1;
         },
         FREEZE_P,
         GUI_LOGOMENU,
         0,
         {kSecondSlot, kFreezeIcon},
         false},
        {"freeze in the settings menu, pointer",
         GUI_SETMENU_LAYER1,
         [] { MOUSE_Insert = 1; },
         FREEZE_P,
         GUI_SETMENU_LAYER1,
         0,
         {kFirstSlot},
         false},
        {"freeze in picture-in-picture", GUI_PINP, [] { MiniGuiMode = MODE_PINP; }, FREEZE_P, GUI_PINP, 0, {}, false},
        {"freeze in the mirror mode",
         GUI_MIRROR,
         [] { MiniGuiMode = MODE_MIRROR; },
         FREEZE_P,
         GUI_MIRROR,
         0,
         {kWhole},
         false},
        {"unfreeze while recording",
         GUI_FREEZE,
         [] {
             // A running recording has its own screen to go back to and it is painted at once. In
             // the next case nothing is running, so the screen becomes GUI_NONE and the whole
             // window is left to be repainted.
             FREEZE = 1;
             videotape = 1;
         },
         FREEZE_N,
         GUI_VIDEOTAPE,
         0,
         {},
         true},
        {"unfreeze", GUI_FREEZE, [] { FREEZE = 1; }, FREEZE_N, GUI_NONE, 0, {kWhole}, false},
        {"unfreeze on the browser", GUI_PLAYBACK, [] { FREEZE = 1; }, FREEZE_N, GUI_PLAYBACK, 0, {}, false},
        {"recording starts", GUI_NONE, [] {}, VIDEOTAPE, GUI_VIDEOTAPE, 0, {}, true},
        {"recording starts in the menu", GUI_SETMENU_LAYER1, [] {}, VIDEOTAPE, GUI_SETMENU_LAYER1, 0, {}, false},
        {"time-lapse starts", GUI_NONE, [] {}, TimelapseMode, GUI_TIMELAPSEMODE, 0, {}, true},
        {"indicator over, frozen",
         GUI_VIDEOTAPE,
         [] {
             // With both flags set, the end of an indicator goes to the freeze screen. MENUOVER
             // with the same two flags goes to the recording instead, so the two codes cannot
             // share one order of precedence.
             FREEZE = 1;
             videotape = 1;
         },
         INDICATOROVER,
         GUI_FREEZE,
         0,
         {},
         true},
        {"indicator over, frozen in the mirror mode",
         GUI_VIDEOTAPE,
         [] {
             // The same flags as in the case above, but the mirror mode comes before the freeze,
             // and the window is left to be repainted instead of painted at once.
             FREEZE = 1;
             videotape = 1;
             MiniGuiMode = MODE_MIRROR;
         },
         INDICATOROVER,
         GUI_MIRROR,
         0,
         {kWhole},
         false},
        {"menu closes, frozen",
         GUI_SETMENU_LAYER1,
         [] {
             // MENUSHOW is set as an open menu leaves it. With a freeze and no recording the
             // freeze screen comes back.
             FREEZE = 1;
             MENUSHOW = 1;
         },
         MENUOVER,
         GUI_FREEZE,
         0,
         {},
         true},
        {"menu closes, recording and frozen",
         GUI_SETMENU_LAYER2,
         [] {
             // The recording wins over the freeze here, unlike in the INDICATOROVER case with the
             // same flags.
             FREEZE = 1;
             videotape = 1;
         },
         MENUOVER,
         GUI_VIDEOTAPE,
         0,
         {},
         true},
        {"menu closes in the split mode",
         GUI_SPLIT,
         [] { MiniGuiMode = MODE_SPLIT; },
         MENUOVER,
         GUI_PINPANDSPLIT,
         0,
         {kWhole},
         false},
        {"menu opens", GUI_NONE, [] {}, SETMENU_1, GUI_SETMENU_LAYER1, 0, {kWhole}, false},
        {"record dialog opens", GUI_LOGOMENU, [] {}, Open_Record_DialogBox, GUI_RECORD_DIALOGBOX, 0, {kWhole}, false},
        {"pointer plugged on the record dialog",
         GUI_RECORD_DIALOGBOX,
         [] { MOUSE_Insert = 1; },
         MOUSESTATE,
         GUI_NONE,
         0,
         {kWhole},
         false},
        {"pointer plugged on the tool bar",
         GUI_LOGOMENU,
         [] { MOUSE_Insert = 1; },
         MOUSESTATE,
         GUI_LOGOMENU,
         0,
         {kWhole},
         false},
        {"pen panel on the tool bar", GUI_LOGOMENU, [] {}, PenMenu, GUI_LOGOMENU, 0, {kPalette}, false},
        {"pen panel elsewhere", GUI_NONE, [] {}, PenMenu, GUI_NONE, 0, {kWhole}, false},
        {"camera mode",
         GUI_FREEZE,
         [] {
             // This code goes to the live picture whatever held the screen before: neither the
             // freeze nor the mirror mode brings its own screen back.
             FREEZE = 1;
             MiniGuiMode = MODE_MIRROR;
         },
         CamMode,
         GUI_NONE,
         0,
         {kWhole},
         false},
        {"video time at the end",
         GUI_PLAYVIDEO,
         [] {
             // The button's box is repainted along with the time bar because play stops at the end
             // of the video; CodesSetTheirState checks that videoplay drops to 0 there.
             MENUSHOW = 1;
             videoplay = 1;
             TIMENOW = 999;
         },
         VIDEO_TIME,
         GUI_PLAYVIDEO,
         0,
         {kPlayButton, kTimeBar},
         false},
        // Arrow keys in the settings layers repaint the frame's old and new
        // places; a refused move repaints nothing.
        {"layer 1, down",
         GUI_SETMENU_LAYER1,
         [] {
             // Rows are 32 apart, so the frame goes from 526 to 558. A repaint reaches 3 pixels
             // beyond the frame: 730 - 3 = 727, 526 - 3 = 523, 730 + 460 + 3 = 1193, 526 + 27 + 3
             // = 556.
             menu_frame(5, {730, 526, 460, 27});
         },
         KEYDOWN,
         GUI_SETMENU_LAYER1,
         0,
         {{727, 523, 1193, 556}, {727, 555, 1193, 588}},
         false},
        {"layer 1, down to the next page",
         GUI_SETMENU_LAYER1,
         [] {
             // Item 10 is the last of page 1 and stands at 398 + 9 * 32 = 686. The next item is on
             // page 2, so the list changes as a whole and the centre box is repainted instead of
             // two frame places.
             menu_frame(10, {730, 686, 460, 27});
         },
         KEYDOWN,
         GUI_SETMENU_LAYER1,
         0,
         {kCentre},
         false},
        {"layer 1, left on the list refused",
         GUI_SETMENU_LAYER1,
         [] {
             // A refused key must leave both the screen and the picture alone, so nothing may be
             // invalidated, not even the frame's present place.
             menu_frame(5, {730, 526, 460, 27});
         },
         KEYLEFT,
         GUI_SETMENU_LAYER1,
         0,
         {},
         false},
        {"layer 1, up on the corner refused",
         GUI_SETMENU_LAYER1,
         [] { menu_frame(5, kMenuCorner); },
         KEYUP,
         GUI_SETMENU_LAYER1,
         0,
         {},
         false},
        {"layer 1, right on the corner refused",
         GUI_SETMENU_LAYER1,
         [] { menu_frame(5, kMenuCorner); },
         KEYRIGH,
         GUI_SETMENU_LAYER1,
         0,
         {},
         false},
        {"layer 1, left from the corner",
         GUI_SETMENU_LAYER1,
         [] { menu_frame(5, kMenuCorner); },
         KEYLEFT,
         GUI_SETMENU_LAYER1,
         0,
         {{727, 523, 1193, 556}, {1246, 360, 1276, 390}},
         false},
        {"layer 2, left on a value row refused",
         GUI_SETMENU_LAYER2,
         [] {
             // The frame's y is the 435 that menu_frame() puts in L2dy, so the frame stands on the
             // row that layer 2 takes as current.
             menu_frame(7, {857, 435, 207, 27});
         },
         KEYLEFT,
         GUI_SETMENU_LAYER2,
         0,
         {},
         false},
        {"layer 2, left on the flicker rows refused",
         GUI_SETMENU_LAYER2,
         [] {
             // The frame here has the place and width of a layer 1 row, 730 and 460, not those of
             // the narrower value rows at 857.
             menu_frame(4, {730, 526, 460, 27});
         },
         KEYLEFT,
         GUI_SETMENU_LAYER2,
         0,
         {},
         false},
        {"layer 2, left on a stepper button",
         GUI_SETMENU_LAYER2,
         [] {
             // The stepper button is at 473, so L2dy is moved there from the 435 that menu_frame()
             // gives; the order of the two lines matters. The one rectangle is the button with its
             // margin: 945 - 3 = 942 and 945 + 30 + 3 = 978.
             menu_frame(11, {945, 473, 30, 30});
             L2dy = 473;
         },
         KEYLEFT,
         GUI_SETMENU_LAYER2,
         0,
         {{942, 470, 978, 506}},
         false},
        {"layer 2 of the information page refused",
         GUI_SETMENU_LAYER2,
         [] { menu_frame(36, kMenuCorner); },
         KEYLEFT,
         GUI_SETMENU_LAYER2,
         0,
         {},
         false},
        {"layer 3, left on a row refused",
         GUI_SETMENU_LAYER3,
         [] {
             // 519 is the value menu_frame() gives L3dy, so the frame stands on the current row of
             // layer 3.
             menu_frame(4, {857, 519, 207, 27});
         },
         KEYLEFT,
         GUI_SETMENU_LAYER3,
         0,
         {},
         false},
        {"layer 3, down on the corner refused",
         GUI_SETMENU_LAYER3,
         [] { menu_frame(4, kMenuCorner); },
         KEYDOWN,
         GUI_SETMENU_LAYER3,
         0,
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vx_Gui_ResetState();
        // The cases share one window, and a timer that passed its check is still running. It is
        // killed before settle(), so that a message it has already queued is dropped too and can't
        // be taken for the next case's timer.
        KillTimer(hwnd, VX_TIMER_ONESHOT);
        settle();
        GUI = c.gui;
        // After the reset, which would otherwise wipe what the case sets.
        c.setup();
        dispatch(c.code);
        EXPECT_EQ(GUI, c.next);
        // Read before the queue is touched again: timer_armed() may run the pending paints, and
        // these would empty the list.
        EXPECT_EQ(rects(vxminigui::invalid(hwnd)), rects(c.repaint));
        // Nothing has taken messages from the queue since settle(), so a paint counted here was
        // forced by the dispatcher itself.
        EXPECT_EQ(g_paints > 0, c.painted);
        EXPECT_TRUE(timer_armed(c.timer_ms)) << c.timer_ms << " ms";
    }
}

// What the codes leave besides the screen.
TEST_F(FrontEndTest, CodesSetTheirState) {
    GUI = GUI_NONE;
    dispatch(LIGHTLV12);
    EXPECT_EQ(LIGHT, 12);
    // Set to 1 first, so that the 0 expected after the capture shows that the code cleared it.
    AFTAPE = 1;
    GUI = GUI_NONE;
    EXPECT_EQ(vxtest::count_of(vxtest::stdout_of([&] { dispatch(CAPTURE); }), "\n CAPTURE \n"), 1);
    EXPECT_EQ(AFTAPE, 0);
    dispatch(SETMENU_1);
    EXPECT_EQ(MENUSHOW, 1);
    EXPECT_EQ(lv, 1);
    EXPECT_EQ(Layerpage, 1);
    // The frame starts on the first row of the list; item n of page 1 stands at 398 + (n - 1) *
    // 32, which gives the 526 used for item 5 in the cases above.
    EXPECT_EQ(Frame_dx, 730);
    EXPECT_EQ(Frame_dy, 398);
    EXPECT_EQ(Frame_dw, 460);
    EXPECT_EQ(Frame_dh, 27);
    dispatch(Open_Record_DialogBox);
    EXPECT_EQ(Frame_dx, 857);
    EXPECT_EQ(Frame_dy, 519);
    EXPECT_EQ(RecordLv, 0);
    // The end of a video with repeat off puts the play button back.
    MENUSHOW = 0;
    videoplay = 1;
    // Exactly at the maximum, the first value that counts as the end.
    TIMENOW = TIMEMAX.load();
    dispatch(VIDEO_TIME);
    EXPECT_EQ(videoplay, 0);
    // A storage error in the menu keeps its kind for the next error screen.
    GUI = GUI_SETMENU_LAYER1;
    // Any value other than the reset one would do, as long as the code has something to keep.
    Err_Message = 3;
    dispatch(INDICATOR_ERROR);
    EXPECT_EQ(Err_Message, 3);
    // A pointer plugged on the tool bar takes the frame off the screen.
    GUI = GUI_LOGOMENU;
    MOUSE_Insert = 1;
    dispatch(MOUSESTATE);
    EXPECT_EQ(Frame_dx, 666);
    EXPECT_EQ(Frame_dy, 888);
    EXPECT_EQ(Cursor, 2);
    EXPECT_EQ(Message, KEYSURE);
}

// When the timer ends a transient screen, the mode's own screen comes back
// before a freeze: the mirror bar while frozen, the recording before the freeze.
TEST_F(FrontEndTest, TimerBringsBackTheModeScreenFirst) {
    struct Case {
        const char* name;
        int mode, freeze, video, code;
        int next;
    };
    const Case cases[] = {
        {"mirror while frozen", MODE_MIRROR, 1, 0, CAPTURE, GUI_MIRROR},
        {"microscope while frozen", MODE_MICROSCOPE, 1, 0, ZOOM, GUI_MICROSCOPE},
        {"recording while frozen", MODE_CAMERA, 1, 1, FOCUS, GUI_VIDEOTAPE},
        {"frozen", MODE_CAMERA, 1, 0, INDICATOR_ERROR, GUI_FREEZE},
        {"live", MODE_CAMERA, 0, 0, LIGHTLV1, GUI_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vx_Gui_ResetState();
        // Set again after the reset, so that the timer's handler finds the window whatever the
        // reset leaves in the global.
        hMainWnd = hwnd;
        MiniGuiMode = c.mode;
        FREEZE = c.freeze;
        videotape = c.video;
        // Chooses the screen that fits the flags in three steps. For the recording while frozen,
        // the mode gives GUI_NONE, the recording then makes it GUI_VIDEOTAPE, and the freeze line
        // is skipped because video is set.
        GUI = c.mode == MODE_MIRROR ? GUI_MIRROR : c.mode == MODE_MICROSCOPE ? GUI_MICROSCOPE : GUI_NONE;
        if (c.video) GUI = GUI_VIDEOTAPE;
        if (c.freeze && !c.video && c.mode == MODE_CAMERA) GUI = GUI_FREEZE;
        dispatch(c.code);
        // Proves that the code armed the timer and stops it in one step. The handler is then
        // called by hand, so the clock need not move and the timer can't fire a second time.
        ASSERT_TRUE(KillTimer(hwnd, VX_TIMER_ONESHOT));
        MiniguiTest::WinProc(hwnd, MSG_TIMER, VX_TIMER_ONESHOT, 0);
        EXPECT_EQ(GUI, c.next);
        EXPECT_EQ(AFTAPE, 0);
        // Runs the paints that the handler has asked for, so they don't reach the next case.
        settle();
    }
}

}  // namespace

namespace {

// The folder and the name are joined as they are, so VX_GUI_IMAGE_DIR has to end in a slash.
bool drew(const std::string& name, int x, int y, int w, int h) {
    return vxtest::drew(std::string(VX_GUI_IMAGE_DIR) + name, x, y, w, h, vxtest::kAnyPaint);
}

int pictures_drawn() {
    int n = 0;
    // A comparison adds 0 or 1. The count starts at the last clear_ops(), so that call belongs
    // directly before the painter.
    for (const vxminigui::Op& op : vxminigui::ops()) n += op.kind == vxminigui::Op::Picture;
    return n;
}

// The tool bar painted whole, with and without a pointer, the pen panel
// open; the indicators beside it; saved for a person to look at.
TEST_F(FrontEndTest, ToolBarAndIndicators) {
    // The drawn list may name a part of the pictures; the total beside it catches one that is
    // drawn too often or that nobody expected.
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::vector<std::tuple<const char*, int, int, int, int>> drawn;
        int pictures;  // all pictures drawn
    };
    // Without a pointer there are 3 icons. A pointer adds five tools and the arrow of the pen
    // panel, which makes 9, and the open panel adds three colours and three widths, 15. Indicators
    // count on top of the 3: three of them give 6, two give 5, one gives 4.
    const Case cases[] = {
        {"toolbar_keys",
         [] {},
         {{"Q40R_ICON_Split.png", 60, 867, 48, 48},
          {"Q40R_ICON_PinP.png", 60, 927, 48, 48},
          {"Q40R_ICON_Set.png", 60, 987, 48, 48}},
         3},
        {"toolbar_pointer",
         [] { MOUSE_Insert = 1; },
         {{"Q40R_ICON_Pen_Red.png", 60, 567, 48, 48},
          {"Q40R_ICON_Pset_open_L.png", 114, 575, 18, 32},
          {"Q40R_ICON_Eraser.png", 60, 627, 48, 48},
          {"Q40R_ICON_Freeze_n.png", 60, 687, 48, 48},
          {"Q40R_ICON_Highlight.png", 60, 747, 48, 48},
          {"Q40R_ICON_Mask.png", 60, 807, 48, 48},
          {"Q40R_ICON_Split.png", 60, 867, 48, 48}},
         9},
        {"toolbar_palette",
         [] {
             // Both values count from 0 and the cells are 38 apart. Colour 1 is the second cell,
             // 138 + 38 = 176, and width 2 the third, 138 + 76 = 214. The chosen cells use the
             // "_p" pictures, the others "_n".
             MOUSE_Insert = 1;
             penopen = 1;
             pencolour = 1;
             penWidth = 2;
         },
         {{"Q40R_ICON_Pen_Blue.png", 60, 567, 48, 48},
          {"Q40R_ICON_Pset_open_R.png", 114, 575, 18, 32},
          {"Q40R_ICON_Pset_Color_Red_n.png", 138, 575, 32, 32},
          {"Q40R_ICON_Pset_Color_Blue_p.png", 176, 575, 32, 32},
          {"Q40R_ICON_Pset_Color_Black_n.png", 214, 575, 32, 32},
          {"Q40R_ICON_Pset_Width1_n.png", 138, 613, 32, 32},
          {"Q40R_ICON_Pset_Width3_p.png", 214, 613, 32, 32}},
         15},
        // Pen state from outside past its tables draws the table's first picture.
        {"toolbar_pen_out_of_range",
         [] {
             // One value lies above its table and one below, so both bounds are tried. The total
             // is still 15: a bad value changes which picture is drawn, but no place is left out.
             MOUSE_Insert = 1;
             penopen = 1;
             pencolour = 7;
             penWidth = -1;
         },
         {{"Q40R_ICON_Cam.png", 60, 567, 48, 48},
          {"Q40R_ICON_Cam.png", 138, 575, 32, 32},
          {"Q40R_ICON_Cam.png", 214, 613, 32, 32}},
         15},
        {"toolbar_recording_frozen_refused",
         [] {
             // Three indicators at once fill the three slots from the left: recording, freeze,
             // then the refusal that key 6 brings up.
             videotape = 1;
             FREEZE = 1;
             key = 6;
         },
         {{"Q40R_Indicator_REC.png", 15, 15, 60, 60},
          {"Q40R_Indicator_Freeze.png", 90, 15, 60, 60},
          {"Q40R_Indicator_Error.png", 165, 15, 60, 60}},
         6},
        {"toolbar_timelapse_af",
         [] {
             // RECFreeze is set here as well, yet the time-lapse picture is expected; the flag
             // changes the first slot's picture for a normal recording, as the next case shows.
             // Without a freeze, AF moves up into the second slot.
             timelapsetape = 1;
             AFTAPE = 1;
             RECFreeze = 1;
         },
         {{"Q40R_Indicator_Timelapse.png", 15, 15, 60, 60}, {"Q40R_Indicator_AF.png", 90, 15, 60, 60}},
         5},
        {"toolbar_recording_freeze_function",
         [] {
             videotape = 1;
             RECFreeze = 1;
         },
         {{"Q40R_Indicator_RecDateFreezfunc.png", 15, 15, 60, 60}},
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vx_Gui_ResetState();
        // This flag decides which recording picture is drawn, so a 1 left behind would replace the
        // plain one in a case that expects it.
        RECFreeze = 0;
        GUI = GUI_LOGOMENU;
        // Asks for the whole bar. The painter clears it again, which is checked below, and a paint
        // without it draws no icons.
        LMenuFIRST = 1;
        Frame_dx = 60;
        Frame_dy = 987;
        Frame_dw = Frame_dh = 48;
        c.setup();
        // Directly before the paint, so that the lists and the count below hold this case's
        // drawing alone.
        vxminigui::clear_ops();
        // BeginPaint limits drawing to the invalid area, so the whole window is made invalid
        // first; otherwise parts of the bar could be cut off.
        InvalidateRect(hwnd, nullptr, TRUE);
        const HDC hdc = BeginPaint(hwnd);
        MiniguiTest::Vx_MINIGUI_LogoMenu(hwnd, hdc);
        EndPaint(hwnd, hdc);
        for (const auto& d : c.drawn)
            EXPECT_TRUE(drew(std::get<0>(d), std::get<1>(d), std::get<2>(d), std::get<3>(d), std::get<4>(d)))
                << std::get<0>(d);
        EXPECT_EQ(pictures_drawn(), c.pictures);
        EXPECT_EQ(LMenuFIRST, 0);
        // The painter uses the key up. If it stayed, the next paint would act on it a second time.
        EXPECT_EQ(key, 0);
        // Memory DCs made while drawing must all be deleted by the end of the paint, or repeated
        // paints would pile them up.
        EXPECT_EQ(vxminigui::live_memory_dcs(), 0);
        // The frame on the settings button without a pointer, none with one.
        EXPECT_EQ(vxminigui::pixel(57, 984) == 0xFF3CB4F0, MOUSE_Insert == 0);
        vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + c.name + ".png");
    }
    // A later paint without LMenuFIRST keeps the icons and moves the frame,
    // wiping the old one.
    Vx_Gui_ResetState();
    GUI = GUI_LOGOMENU;
    Frame_dx = 60;
    Frame_dy = 987;
    Frame_dw = Frame_dh = 48;
    // The frame stands at 987 and the target is 927, one button up, as the buttons are 60 apart.
    MenuLv = 1;
    Menudy = 927;
    key = 1;
    vxminigui::clear_ops();
    const HDC hdc = GetClientDC(hwnd);
    MiniguiTest::Vx_MINIGUI_LogoMenu(hwnd, hdc);
    ReleaseDC(hdc);
    EXPECT_EQ(pictures_drawn(), 0);
    EXPECT_EQ(Frame_dy, 927);
    // This means something because the last case of the table has no pointer and so left a frame
    // at this very spot. With a pointer case at the end of the table, the check would pass even if
    // nothing were wiped.
    EXPECT_NE(vxminigui::pixel(57, 984), 0xFF3CB4F0u);
    // The new frame's corner: 927 - 3 = 924.
    EXPECT_EQ(vxminigui::pixel(57, 924), 0xFF3CB4F0u);
}

}  // namespace

namespace {

// Names without their folder, in the order they were drawn, so a test can compare a whole
// sequence. A path with no slash comes out whole, because npos + 1 is 0.
std::vector<std::string> picture_names() {
    std::vector<std::string> v;
    for (const vxminigui::Op& op : vxminigui::ops())
        if (op.kind == vxminigui::Op::Picture) v.push_back(op.path.substr(op.path.rfind('/') + 1));
    return v;
}

// Texts as glyph pictures, recording names, the still picture's fit, the
// thumbnail grid and the file under the frame.
TEST_F(FrontEndTest, DrawingPrimitives) {
    // One client DC serves all the painters of this test and is released at the end.
    const HDC hdc = GetClientDC(hwnd);
    // Peer names on the wireless-display screen: 17 characters whole, 18 cut to 16 and three dots.
    struct Text {
        int gui;
        const char* text;
        size_t glyphs;
        const char* last;
    };
    // The cut text gives 16 letters and 3 dots, 19 pictures, which is more than the 18 characters
    // it came from. The cut belongs to the wireless-display screen: the same text elsewhere is
    // drawn whole. A space counts as a picture too, so "a9 \" gives 4.
    const Text texts[] = {{GUI_MIRACAST, "ABCDEFGHIJKLMNOPQ", 17, "Q40R_TEXT_b_Big_Q.png"},
                          {GUI_MIRACAST, "ABCDEFGHIJKLMNOPQR", 19, "Q40R_TEXT_s_dot.png"},
                          {GUI_NONE, "ABCDEFGHIJKLMNOPQR", 18, "Q40R_TEXT_b_Big_R.png"},
                          {GUI_NONE, "a9 \\", 4, "Q40R_TEXT_s_AngleBracket_R.png"},
                          {GUI_NONE, "", 0, ""}};
    for (const Text& t : texts) {
        GUI = t.gui;
        vxminigui::clear_ops();
        MiniguiTest::Vx_TXTtoImage(hdc, t.text, 100, 100, 17, 54);
        const std::vector<std::string> names = picture_names();
        // Stops the test on a wrong count, as the last name says little then; an empty text has no
        // last picture, hence the test for empty in the next line.
        ASSERT_EQ(names.size(), t.glyphs) << t.text;
        EXPECT_EQ(names.empty() ? "" : names.back(), t.last) << t.text;
    }
    GUI = GUI_NONE;
    // IMAG0012.jpg: space, prefix, four digits, extension: 17 + 72 + 4 x 17 + 57 wide.
    struct Name {
        const char* path;
        int videos;
        std::vector<std::string> want;
    };
    // The leading space is drawn whatever the name. A folder is optional, an extension that is
    // empty adds no picture, and a name without the known prefix, or no name at all, leaves the
    // space alone.
    const Name names[] = {
        {"/mnt/UDISK/Picture/IMAG0012.jpg",
         0,
         {"Q-40R_OSD_J_23.png", "Q40R_FILETEXT_IMAG.png", "Q40R_FILETEXT_0.png", "Q40R_FILETEXT_0.png",
          "Q40R_FILETEXT_1.png", "Q40R_FILETEXT_2.png", "Q40R_FILETEXT_jpg.png"}},
        {"MOV_0003.mp4",
         1,
         {"Q-40R_OSD_J_23.png", "Q40R_FILETEXT_MOV.png", "Q40R_FILETEXT_0.png", "Q40R_FILETEXT_0.png",
          "Q40R_FILETEXT_0.png", "Q40R_FILETEXT_3.png", "Q40R_FILETEXT_mp4.png"}},
        {"/x/IMAG0001.jpeg",
         0,
         {"Q-40R_OSD_J_23.png", "Q40R_FILETEXT_IMAG.png", "Q40R_FILETEXT_0.png", "Q40R_FILETEXT_0.png",
          "Q40R_FILETEXT_0.png", "Q40R_FILETEXT_1.png", "Q40R_FILETEXT_jpeg.png"}},
        {"/x/IMAG0001.",
         0,
         {"Q-40R_OSD_J_23.png", "Q40R_FILETEXT_IMAG.png", "Q40R_FILETEXT_0.png", "Q40R_FILETEXT_0.png",
          "Q40R_FILETEXT_0.png", "Q40R_FILETEXT_1.png"}},
        {"/x/photo.jpg", 0, {"Q-40R_OSD_J_23.png"}},
        {"", 0, {"Q-40R_OSD_J_23.png"}},
    };
    for (const Name& n : names) {
        // Tells the painter which kind of file it is naming; the recording with the MOV_ prefix is
        // the one case that sets it.
        Play_Thumbnail = n.videos;
        vxminigui::clear_ops();
        MiniguiTest::Vx_SHOW_FileName(hdc, n.path, 10, 20);
        EXPECT_EQ(picture_names(), n.want) << n.path;
    }
    Play_Thumbnail = 0;
    vxminigui::clear_ops();
    MiniguiTest::Vx_SHOW_FileName(hdc, "IMAG0012.jpg", 10, 20);
    // The right edge of the last picture is 10 + 17 + 72 + 68 + 57 = 224, so a wrong width
    // anywhere in the row shows up here.
    EXPECT_EQ(vxminigui::ops().back().box.right, 10 + 17 + 72 + 4 * 17 + 57);

    // A still picture is fitted to the screen by its shape, between black bars.
    struct Still {
        int w, h;
        RECT box;
    };
    // For 1600 by 1200 the full height gives a width of 1080 * 4 / 3 = 1440 and a left edge of
    // (1920 - 1440) / 2 = 240. For 1080 by 1920 the width is 607.5, taken as 608, and the left
    // edge 656. The 1000 by 1000 picture is expected to take the whole screen.
    const Still stills[] = {{1600, 1200, {240, 0, 1680, 1080}},
                            {1080, 1920, {656, 0, 1264, 1080}},
                            {1200, 1600, {555, 0, 1365, 1080}},
                            {1280, 720, {0, 0, 1920, 1080}},
                            {1000, 1000, {0, 0, 1920, 1080}}};
    for (const Still& s : stills) {
        const std::string path = "/mnt/UDISK/Picture/still.jpg";
        const std::vector<uint8_t> png = vxpictures::make_png(path, s.w, s.h);
        ASSERT_TRUE(vxsim::write_file(path, std::string(png.begin(), png.end())));
        GUI = GUI_PLAYIMAGE;
        vxminigui::clear_ops();
        // The box of 100 by 100 passed here has no effect on this screen; the picture's own size
        // decides, as the expected boxes show.
        MiniguiTest::Vx_SHOW_Image(hdc, path.c_str(), 0, 0, 100, 100);
        // The picture must be the last thing drawn, so the bars come before it and can't cover it.
        const vxminigui::Op last = vxminigui::ops().back();
        EXPECT_EQ(rects({last.box}), rects({s.box})) << s.w << "x" << s.h;
        // A picture as wide as the screen has no bars, and the pixel to its left would be at -1.
        if (s.box.left > 0) {
            EXPECT_EQ(vxminigui::pixel(s.box.left - 1, 500), 0xFF000000u);
            // The right edge is the first column after the picture, so it already belongs to the
            // bar: 1680 for the first still.
            EXPECT_EQ(vxminigui::pixel(s.box.right, 500), 0xFF000000u);
        }
    }
    // The loading picture keeps its box.
    vxminigui::clear_ops();
    // Unlike the still pictures above, this one is drawn in the box it is given, x, y, width and
    // height: 640 + 640 = 1280 and 360 + 360 = 720.
    MiniguiTest::Vx_SHOW_Image(hdc, VX_GUI_IMAGE_DIR "Q40R_Message_Loading.png", 640, 360, 640, 360);
    EXPECT_EQ(rects({vxminigui::ops().back().box}), rects({{640, 360, 1280, 720}}));

    // A page of 7 files: five thumbnails on the first row, two on the second;
    // a path that cannot be opened draws the grey tile and the kind's icon.
    GUI = GUI_PLAYBACK;
    // A page holds 20 files, so 27 files leave 27 - 20 = 7 for page 2, numbered 21 to 27.
    FileCount = 27;
    ThumbnailPage = 2;
    for (int i = 0; i < 7; ++i) snprintf(ThumbPath[i], sizeof ThumbPath[i], "/mnt/UDISK/Picture/IMAG%04d.jpg", 21 + i);
    // Even an empty file can be opened, so this one gets no grey tile. The other six paths have no
    // file, which gives the 6 expected twice below.
    vxsim::write_file("/mnt/UDISK/Picture/IMAG0021.jpg", "");
    vxminigui::clear_ops();
    MiniguiTest::Vx_SHOW_Thumb_PlayBack(hwnd, hdc);
    int grey = 0, icons = 0;
    for (const vxminigui::Op& op : vxminigui::ops()) {
        grey += op.path.find("Q-40R_OSD_grey.png") != std::string::npos;
        icons += op.path.find("Q40R_ICON_Thumbnail_File_Image.png") != std::string::npos;
    }
    EXPECT_EQ(grey, 6);
    EXPECT_EQ(icons, 6);
    EXPECT_TRUE(drew("Q-40R_OSD_grey.png", 513, 338, 288, 162));   // index 6: second row, second column
    // The eighth place would be one column further on, 513 + 303 = 816.
    EXPECT_FALSE(drew("Q-40R_OSD_grey.png", 816, 338, 288, 162));  // no eighth file

    // The file under the frame; a frame off the grid still names a place on the page.
    struct Under {
        int gui, x, y, index;
    };
    // In the browser, columns start at 210 and are 303 apart, rows at 161 and 177 apart. The frame
    // at 816, 515 is column 2, row 2, so 2 * 5 + 2 = 12. The choice screen has other rows: y 338
    // is the second row in the browser but the first there. The last two places lie off the grid
    // and must still give an index from 0 to 19.
    const Under under[] = {{GUI_PLAYBACK, 816, 515, 12},   {GUI_PLAYBACK, 1422, 692, 19},
                           {GUI_IMAGECHOICE, 513, 424, 6}, {GUI_IMAGECHOICE, 513, 338, 1},
                           {GUI_PLAYBACK, 1812, 510, 4},   {GUI_PLAYBACK, 0, 987, 0}};
    for (const Under& u : under) {
        GUI = u.gui;
        Frame_dx = u.x;
        Frame_dy = u.y;
        EXPECT_EQ(MiniguiTest::Vx_Get_FileNum(), u.index) << u.x << "," << u.y;
    }
    ReleaseDC(hdc);
}

}  // namespace
