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
#include "minigui_test.h"
#include "sim.h"
#include "vx_gui_code.h"
#include "vx_gui_fifo.h"
#include "vx_gui_pictures.h"
#include "vx_gui_state.h"

namespace {

const RECT kWhole = {0, 0, 1920, 1080};
const RECT kIconRow = {15, 15, 225, 75};
const RECT kFirstSlot = {15, 15, 75, 75};
const RECT kSecondSlot = {90, 15, 150, 75};
const RECT kFreezeIcon = {59, 687, 108, 736};
const RECT kPalette = {114, 574, 247, 646};
const RECT kPlayButton = {936, 927, 984, 975};
const RECT kTimeBar = {579, 980, 1341, 1010};

int g_paints;  // paints the window ran

LRESULT proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == MSG_PAINT) {
        ++g_paints;
        EndPaint(h, BeginPaint(h));
        return 0;
    }
    return DefaultMainWinProc(h, m, wp, lp);
}

// The rectangles in a fixed order, as text.
std::string rects(std::vector<RECT> v) {
    std::sort(v.begin(), v.end(), [](const RECT& a, const RECT& b) {
        return std::tie(a.left, a.top, a.right, a.bottom) < std::tie(b.left, b.top, b.right, b.bottom);
    });
    std::string s;
    for (const RECT& r : v)
        s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + ")";
    return s;
}

struct DispatchTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    HWND hwnd = HWND_INVALID;
    void SetUp() override {
        vxminigui::reset();
        Vx_Gui_ResetState();
        Vx_Fifo_ResetState();
        vxassets::write_gui_pictures([](const std::string& path, const std::vector<uint8_t>& data) {
            return vxsim::write_file(path, std::string(data.begin(), data.end()));
        });
        MAINWINCREATE ci{};
        ci.dwStyle = WS_VISIBLE;
        ci.spCaption = "main";
        ci.MainWindowProc = proc;
        ci.rx = vxminigui::kScreenW;
        ci.by = vxminigui::kScreenH;
        ci.iBkColor = 0x00FFFFFF;
        hwnd = CreateMainWindow(&ci);
        hMainWnd = hwnd;  // the timer's handler works on the main window
        settle();
    }
    void TearDown() override {
        hMainWnd = HWND_INVALID;
        vxminigui::reset();
        Vx_Gui_ResetState();
        Vx_Fifo_ResetState();
    }
    // Runs what is queued without moving the clock.
    void settle() {
        MSG msg;
        while (PeekMessageEx(&msg, 0, 0, 0, FALSE, PM_REMOVE))
            if (msg.message != MSG_TIMER) DispatchMessage(&msg);
        g_paints = 0;
    }
    void dispatch(int code) {
        const HDC hdc = GetClientDC(hwnd);
        MiniguiTest::Vx_GET_Message(code, hwnd, hdc);
        ReleaseDC(hdc);
    }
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
        if (ms == 0) return !KillTimer(hwnd, VX_TIMER_ONESHOT);
        vxsim::clock_advance_ms(ms - 10);
        if (timer_due()) return false;
        vxsim::clock_advance_ms(10);
        return timer_due();
    }
};

// Each common code from each screen: the next screen, the timer armed, the
// rectangles left to repaint and whether the window was painted at once.
TEST_F(DispatchTest, CommonCodesFromEachScreen) {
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
    const Case cases[] = {
        {"zoom on the live picture", GUI_NONE, [] {}, ZOOM, GUI_ZOOM, 3000, {kWhole}, false},
        {"zoom over the focus indicator", GUI_FOCUS, [] {}, ZOOM, GUI_ZOOM, 3000, {kWhole}, false},
        {"zoom while frozen", GUI_FREEZE, [] { FREEZE = 1; }, ZOOM, GUI_FREEZE, 0, {}, true},
        {"zoom in the settings menu", GUI_SETMENU_LAYER1, [] {}, ZOOM, GUI_SETMENU_LAYER1, 0, {}, false},
        {"brightness 12", GUI_NONE, [] {}, LIGHTLV12, GUI_LIGHT, 3000, {kWhole}, false},
        {"brightness over the zoom bar", GUI_ZOOM, [] {}, LIGHTLV0, GUI_LIGHT, 3000, {kWhole}, false},
        {"brightness while frozen", GUI_FREEZE, [] { FREEZE = 1; }, LIGHTLV3, GUI_FREEZE, 0, {}, true},
        {"capture on the live picture", GUI_NONE, [] {}, CAPTURE, GUI_CAPTURE, 1000, {}, true},
        {"capture, microscope bar shown", GUI_MICROSCOPE, [] { MENUSHOW = 1; }, CAPTURE, GUI_MICROSCOPE, 0, {},
         false},
        {"capture, microscope bar hidden", GUI_MICROSCOPE, [] {}, CAPTURE, GUI_CAPTURE, 1000, {}, true},
        {"capture while recording", GUI_VIDEOTAPE, [] { videotape = 1; }, CAPTURE, GUI_VIDEOTAPE, 0, {}, true},
        {"storage error on the live picture", GUI_NONE, [] {}, INDICATOR_ERROR, GUI_MEMORY_ERROR, 2000, {kWhole},
         false},
        {"storage error while recording", GUI_VIDEOTAPE, [] { videotape = 1; }, INDICATOR_ERROR, GUI_MEMORY_ERROR,
         2000, {kWhole}, false},
        {"storage error in the settings menu", GUI_SETMENU_LAYER2, [] {}, INDICATOR_ERROR, GUI_SETMENU_LAYER2, 0, {},
         false},
        {"focus on the live picture", GUI_NONE, [] {}, FOCUS, GUI_FOCUS, 2000, {}, true},
        {"focus on the tool bar", GUI_LOGOMENU, [] {}, FOCUS, GUI_LOGOMENU, 2000, {kFirstSlot}, false},
        {"focus on the tool bar, frozen", GUI_LOGOMENU, [] { FREEZE = 1; }, FOCUS, GUI_LOGOMENU, 2000, {kSecondSlot},
         false},
        {"focus, mirror bar shown", GUI_MIRROR, [] { MENUSHOW = 1; }, FOCUS, GUI_MIRROR, 2000, {kIconRow}, false},
        {"focus on a browser", GUI_PLAYBACK, [] {}, FOCUS, GUI_PLAYBACK, 0, {}, false},
        {"freeze on the live picture", GUI_NONE, [] {}, FREEZE_P, GUI_FREEZE, 0, {}, true},
        {"freeze on the tool bar, no pointer", GUI_LOGOMENU, [] {}, FREEZE_P, GUI_LOGOMENU, 0, {kIconRow}, false},
        {"freeze on the tool bar, pointer", GUI_LOGOMENU, [] { MOUSE_Insert = 1; }, FREEZE_P, GUI_LOGOMENU, 0,
         {kFirstSlot, kFreezeIcon}, false},
        {"freeze on the tool bar, pointer, recording", GUI_LOGOMENU,
         [] {
             MOUSE_Insert = 1;
             videotape = 1;
         },
         FREEZE_P, GUI_LOGOMENU, 0, {kSecondSlot, kFreezeIcon}, false},
        {"freeze in the settings menu, pointer", GUI_SETMENU_LAYER1, [] { MOUSE_Insert = 1; }, FREEZE_P,
         GUI_SETMENU_LAYER1, 0, {kFirstSlot}, false},
        {"freeze in picture-in-picture", GUI_PINP, [] { MiniGuiMode = MODE_PINP; }, FREEZE_P, GUI_PINP, 0, {},
         false},
        {"freeze in the mirror mode", GUI_MIRROR, [] { MiniGuiMode = MODE_MIRROR; }, FREEZE_P, GUI_MIRROR, 0,
         {kWhole}, false},
        {"unfreeze while recording", GUI_FREEZE,
         [] {
             FREEZE = 1;
             videotape = 1;
         },
         FREEZE_N, GUI_VIDEOTAPE, 0, {}, true},
        {"unfreeze", GUI_FREEZE, [] { FREEZE = 1; }, FREEZE_N, GUI_NONE, 0, {kWhole}, false},
        {"unfreeze on the browser", GUI_PLAYBACK, [] { FREEZE = 1; }, FREEZE_N, GUI_PLAYBACK, 0, {}, false},
        {"recording starts", GUI_NONE, [] {}, VIDEOTAPE, GUI_VIDEOTAPE, 0, {}, true},
        {"recording starts in the menu", GUI_SETMENU_LAYER1, [] {}, VIDEOTAPE, GUI_SETMENU_LAYER1, 0, {}, false},
        {"time-lapse starts", GUI_NONE, [] {}, TimelapseMode, GUI_TIMELAPSEMODE, 0, {}, true},
        {"indicator over, frozen", GUI_VIDEOTAPE,
         [] {
             FREEZE = 1;
             videotape = 1;
         },
         INDICATOROVER, GUI_FREEZE, 0, {}, true},
        {"indicator over, frozen in the mirror mode", GUI_VIDEOTAPE,
         [] {
             FREEZE = 1;
             videotape = 1;
             MiniGuiMode = MODE_MIRROR;
         },
         INDICATOROVER, GUI_MIRROR, 0, {kWhole}, false},
        {"menu closes, frozen", GUI_SETMENU_LAYER1,
         [] {
             FREEZE = 1;
             MENUSHOW = 1;
         },
         MENUOVER, GUI_FREEZE, 0, {}, true},
        {"menu closes, recording and frozen", GUI_SETMENU_LAYER2,
         [] {
             FREEZE = 1;
             videotape = 1;
         },
         MENUOVER, GUI_VIDEOTAPE, 0, {}, true},
        {"menu closes in the split mode", GUI_SPLIT, [] { MiniGuiMode = MODE_SPLIT; }, MENUOVER, GUI_PINPANDSPLIT,
         0, {}, false},
        {"menu opens", GUI_NONE, [] {}, SETMENU_1, GUI_SETMENU_LAYER1, 0, {kWhole}, false},
        {"record dialog opens", GUI_LOGOMENU, [] {}, Open_Record_DialogBox, GUI_RECORD_DIALOGBOX, 0, {kWhole}, false},
        {"pointer plugged on the record dialog", GUI_RECORD_DIALOGBOX, [] { MOUSE_Insert = 1; }, MOUSESTATE,
         GUI_NONE, 0, {kWhole}, false},
        {"pointer plugged on the tool bar", GUI_LOGOMENU, [] { MOUSE_Insert = 1; }, MOUSESTATE, GUI_LOGOMENU, 0,
         {kWhole}, false},
        {"pen panel on the tool bar", GUI_LOGOMENU, [] {}, PenMenu, GUI_LOGOMENU, 0, {kPalette}, false},
        {"pen panel elsewhere", GUI_NONE, [] {}, PenMenu, GUI_NONE, 0, {kWhole}, false},
        {"camera mode", GUI_FREEZE,
         [] {
             FREEZE = 1;
             MiniGuiMode = MODE_MIRROR;
         },
         CamMode, GUI_NONE, 0, {kWhole}, false},
        {"video time at the end", GUI_PLAYVIDEO,
         [] {
             MENUSHOW = 1;
             videoplay = 1;
             TIMENOW = 999;
         },
         VIDEO_TIME, GUI_PLAYVIDEO, 0, {kPlayButton, kTimeBar}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vx_Gui_ResetState();
        KillTimer(hwnd, VX_TIMER_ONESHOT);
        settle();
        GUI = c.gui;
        c.setup();
        dispatch(c.code);
        EXPECT_EQ(GUI, c.next);
        EXPECT_EQ(rects(vxminigui::invalid(hwnd)), rects(c.repaint));
        EXPECT_EQ(g_paints > 0, c.painted);
        EXPECT_TRUE(timer_armed(c.timer_ms)) << c.timer_ms << " ms";
    }
}

// What the codes leave besides the screen.
TEST_F(DispatchTest, CodesSetTheirState) {
    GUI = GUI_NONE;
    dispatch(LIGHTLV12);
    EXPECT_EQ(LIGHT, 12);
    AFTAPE = 1;
    GUI = GUI_NONE;
    dispatch(CAPTURE);
    EXPECT_EQ(AFTAPE, 0);
    dispatch(SETMENU_1);
    EXPECT_EQ(MENUSHOW, 1);
    EXPECT_EQ(lv, 1);
    EXPECT_EQ(Layerpage, 1);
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
    TIMENOW = TIMEMAX.load();
    dispatch(VIDEO_TIME);
    EXPECT_EQ(videoplay, 0);
    // A storage error in the menu keeps its kind for the next error screen.
    GUI = GUI_SETMENU_LAYER1;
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
TEST_F(DispatchTest, TimerBringsBackTheModeScreenFirst) {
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
        hMainWnd = hwnd;
        MiniGuiMode = c.mode;
        FREEZE = c.freeze;
        videotape = c.video;
        GUI = c.mode == MODE_MIRROR ? GUI_MIRROR : c.mode == MODE_MICROSCOPE ? GUI_MICROSCOPE : GUI_NONE;
        if (c.video) GUI = GUI_VIDEOTAPE;
        if (c.freeze && !c.video && c.mode == MODE_CAMERA) GUI = GUI_FREEZE;
        dispatch(c.code);
        ASSERT_TRUE(KillTimer(hwnd, VX_TIMER_ONESHOT));
        MiniguiTest::WinProc(hwnd, MSG_TIMER, VX_TIMER_ONESHOT, 0);
        EXPECT_EQ(GUI, c.next);
        EXPECT_EQ(AFTAPE, 0);
        settle();
    }
}

}  // namespace
