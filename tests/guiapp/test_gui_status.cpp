// The status and mode screens: which pictures each draws where, for the
// states that choose them, by the drawing log; the bars' fill heights; and
// values outside their ranges drawn safely.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "vx_gui_menu.h"
#include "vx_pictures.h"

namespace {

using vxtest::CameraPeer;
using vxtest::GuiRun;

// `paint` cuts this prefix off by its length alone, so the names in the expected lists are
// relative to it and keep any subfolder, such as `Eng/`.
const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
// Expected colour of the selection frame, probed one pixel outside the framed icon.
const uint32_t kFrameColour = 0xFF3CB4F0;

// One drawn picture, as its name and its box on the screen. Vectors of these are compared element
// by element, so a test fails on a wrong drawing order as well as on a wrong place or size.
struct Pic {
    std::string name;  // under the picture folder
    int x, y, w, h;
    bool operator==(const Pic& o) const { return name == o.name && x == o.x && y == o.y && w == o.w && h == o.h; }
};
// Lets a failed comparison print the pictures in readable form.
std::ostream& operator<<(std::ostream& os, const Pic& p) {
    return os << p.name << " (" << p.x << ", " << p.y << ") " << p.w << " x " << p.h;
}

struct StatusTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    void SetUp() override {
        // The drawing state is cleared before the pictures are installed. If the install fails,
        // the fatal assertion in `SetUp` keeps the test body from running.
        vxminigui::reset();
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
    }
    // Shows a screen and returns the pictures its paint drew.
    static std::vector<Pic> paint(int gui) {
        GUI = gui;
        // Taken before the invalidation, so that the filter below keeps only pictures from later
        // paints and leaves out those of earlier cases.
        const int since = vxminigui::paints();
        InvalidateRect(hMainWnd, nullptr, TRUE);
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value. If the wait times out, the pictures logged so far are still returned.
        EXPECT_TRUE(vxsim::clock_hold_until([] { return vxminigui::idle(); }, 10000));
        std::vector<Pic> out;
        // The log holds edges, while `Pic` holds sizes, so a box from 354 to 726 becomes a height
        // of 372.
        for (const vxminigui::Op& op : vxminigui::ops())
            if (op.paint > since && op.kind == vxminigui::Op::Picture)
                out.push_back({op.path.substr(kDir.size()), op.box.left, op.box.top, op.box.right - op.box.left,
                               op.box.bottom - op.box.top});
        return out;
    }
    static void save(const std::string& name) { vxminigui::save_png(std::string(VX_SCREEN_DIR) + "/" + name + ".png"); }
};

// The whole fixed part of the zoom bar, stacked without gaps: the upper button covers y 294 to
// 354, the bar 354 to 726, and the lower button starts at 726.
const Pic kBarTop[] = {{"Q40R_Indicator_ZoomBar_tele.png", 15, 294, 60, 60},
                       {"Q40R_Indicator_ZoomBar_wide.png", 15, 726, 60, 60},
                       {"Q40R_Indicator_Bar.png", 30, 354, 30, 372}};
// Puts the fill after the fixed pictures, since it has to be drawn over them. An empty `fill`
// means that only the three fixed pictures are expected.
std::vector<Pic> zoom_bar(std::vector<Pic> fill) {
    std::vector<Pic> v(std::begin(kBarTop), std::end(kBarTop));
    v.insert(v.end(), fill.begin(), fill.end());
    return v;
}

TEST_F(StatusTest, ZoomBarFill) {
    struct Case {
        const char* name;
        int digital_setting, optical, digital, fps;
        std::vector<Pic> want;
    };
    // Fills grow upward from y 721 and are at most 362 high. With the digital setting on, level 8
    // of 14 fills 362 * 7 / 13 = 194. Once digital zoom is in use, the optical part is fixed at
    // 206 (515 to 721) and the digital part stands on it: 3 of 6 steps give 78 (437 to 515), and
    // all 6 give 156, which reaches the top at 359. At 60 fps the digital level is ignored, so
    // optical level 4 of 8 fills 362 * 3 / 7 = 155. Level 1 expects a 1 x 1 picture at the origin.
    const Case cases[] = {
        {"level 1", 0, 1, 0, 30, zoom_bar({{"Q-40R_OSD_blue.png", 0, 0, 1, 1}})},
        {"level 8 optical", 0, 8, 0, 30, zoom_bar({{"Q-40R_OSD_blue.png", 36, 359, 18, 362}})},
        {"level 8 of 14", 1, 8, 0, 30, zoom_bar({{"Q-40R_OSD_blue.png", 36, 721 - 194, 18, 194}})},
        {"level 11", 1, 8, 3, 30,
         zoom_bar({{"Q-40R_OSD_blue.png", 36, 515, 18, 206}, {"Q-40R_OSD_blue_zoom.png", 36, 437, 18, 78}})},
        {"level 14", 1, 8, 6, 30,
         zoom_bar({{"Q-40R_OSD_blue.png", 36, 515, 18, 206}, {"Q-40R_OSD_blue_zoom.png", 36, 359, 18, 156}})},
        {"60 fps: the optical range", 1, 4, 6, 60, zoom_bar({{"Q-40R_OSD_blue.png", 36, 721 - 155, 18, 155}})},
        {"unknown setting: no fill", 2, 4, 0, 30, zoom_bar({})},
        {"past the range: no fill", 0, 9, 0, 30, zoom_bar({})},
        {"level 0: no fill", 0, 0, 0, 30, zoom_bar({})},
    };
    CameraPeer peer;
    GuiRun run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Digitalzoom = c.digital_setting;
        Optical_Lv = c.optical;
        Digital_Lv = c.digital;
        FPS_State = c.fps;
        EXPECT_EQ(paint(GUI_ZOOM), c.want);
        // More than the three fixed pictures means the case has a fill worth a screenshot.
        if (c.want.size() > 3) save(std::string("zoom_") + c.name);
    }
}

TEST_F(StatusTest, BrightnessBarFill) {
    const std::vector<Pic> frame = {{"Q40R_Indicator_BrightnessBar_UP.png", 15, 294, 60, 60},
                                    {"Q40R_Indicator_BrightnessBar_DOWN.png", 15, 726, 60, 60},
                                    {"Q40R_Indicator_Bar.png", 30, 354, 30, 372}};
    struct Case {
        int light;
        int fill_h;  // 0: none
    };
    CameraPeer peer;
    GuiRun run;
    // The height is 362 * light / 12 rounded down, so 5 gives 150 and 12 the full 362. Zero and
    // the values just outside the range, 13 and -1, draw no fill.
    for (const Case& c : {Case{0, 0}, Case{5, 150}, Case{12, 362}, Case{13, 0}, Case{-1, 0}}) {
        SCOPED_TRACE(c.light);
        LIGHT = c.light;
        std::vector<Pic> want = frame;
        // The lower edge stays at 721, so the top moves up as the height grows.
        if (c.fill_h) want.push_back({"Q-40R_OSD_blue.png", 36, 721 - c.fill_h, 18, c.fill_h});
        EXPECT_EQ(paint(GUI_LIGHT), want);
        if (c.light == 0 || c.light == 12) save("brightness_" + std::to_string(c.light));
    }
}

// The indicators in the top-left corner by screen and state.
TEST_F(StatusTest, Indicators) {
    // `want` holds only the changing part of each indicator's file name, as its position follows
    // from its order. `extra` holds pictures expected after the indicators, with their full boxes.
    struct Case {
        const char* name;
        int gui, videotape, timelapse, freeze, rec_freeze, mode, err;
        std::vector<std::string> want;  // pictures left to right from X 15
        std::vector<Pic> extra;
    };
    const Case cases[] = {
        {"freeze", GUI_FREEZE, 0, 0, 1, 0, MODE_CAMERA, 0, {"Freeze"}, {}},
        {"freeze while recording", GUI_FREEZE, 1, 0, 1, 1, MODE_CAMERA, 0, {"RecDateFreezfunc", "Freeze"}, {}},
        {"not frozen: cleared", GUI_FREEZE, 0, 0, 0, 0, MODE_CAMERA, 0, {}, {}},
        {"capture frozen", GUI_CAPTURE, 0, 0, 1, 0, MODE_CAMERA, 0, {"Capture", "Freeze"}, {}},
        {"recording", GUI_VIDEOTAPE, 1, 0, 0, 0, MODE_CAMERA, 0, {"REC"}, {}},
        {"focus in microscope", GUI_FOCUS, 0, 0, 0, 0, MODE_MICROSCOPE, 0, {"Microscope", "AF"}, {}},
        {"focus in time-lapse", GUI_FOCUS, 0, 1, 0, 0, MODE_CAMERA, 0, {"Timelapse", "AF"}, {}},
        {"time-lapse frozen", GUI_TIMELAPSEMODE, 0, 1, 1, 0, MODE_CAMERA, 0, {"Timelapse", "Freeze"}, {}},
        {"storage error recording frozen",
         GUI_MEMORY_ERROR,
         1,
         0,
         1,
         0,
         MODE_CAMERA,
         4,
         {"REC", "Freeze", "Error"},
         {{"Eng/Q40R_RecError03_E.png", 225, 22, 840, 45}}},
        {"storage error type 1", GUI_MEMORY_ERROR, 0, 0, 0, 0, MODE_CAMERA, 1, {"Error"}, {}},
        {"storage error type past the table", GUI_MEMORY_ERROR, 0, 0, 0, 0, MODE_CAMERA, 9, {"Error"}, {}},
    };
    CameraPeer peer;
    GuiRun run;
    // Selects the pictures under `Eng/` that the storage error case expects.
    Language = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets all six state variables, because the values of the case before would
        // otherwise carry over.
        videotape = c.videotape;
        timelapsetape = c.timelapse;
        FREEZE = c.freeze;
        RECFreeze = c.rec_freeze;
        MiniGuiMode = c.mode;
        Err_Message = c.err;
        std::vector<Pic> want;
        // Indicators are 60 wide with a gap of 15, so they start at x 15, 90 and 165. One that is
        // not shown leaves no hole: the next takes its place.
        for (size_t i = 0; i < c.want.size(); ++i)
            want.push_back({"Q40R_Indicator_" + c.want[i] + ".png", 15 + 75 * int(i), 15, 60, 60});
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(paint(c.gui), want);
        if (c.gui == GUI_MEMORY_ERROR && c.err == 4) {
            // The error indicator is third here, after REC and Freeze, so its x is 15 + 75 * 2 =
            // 165.
            EXPECT_EQ(Err_dx, 165);
            save("storage_error_recording_frozen");
        }
        if (c.gui == GUI_FREEZE && c.freeze) save(std::string("indicator_") + c.name);
    }
}

TEST_F(StatusTest, ModeScreensAndRecordDialog) {
    CameraPeer peer;
    GuiRun run;
    Language = 1;
    MENUSHOW = 1;
    FREEZE = 1;
    MiniGuiMode = MODE_MICROSCOPE;
    // The frame is placed by hand on the box where the camera icon is expected, since no key press
    // moves it there in this test.
    Frame_dx = 60;
    Frame_dy = 987;
    Frame_dw = Frame_dh = 48;
    EXPECT_EQ(paint(GUI_MICROSCOPE), (std::vector<Pic>{{"Q40R_ICON_Cam.png", 60, 987, 48, 48},
                                                       {"Q40R_Indicator_Microscope.png", 15, 15, 60, 60},
                                                       {"Q40R_Indicator_Freeze.png", 90, 15, 60, 60}}));
    // The pixel diagonally outside the icon's top-left corner at (60, 987) shows that the frame is
    // drawn around the icon.
    EXPECT_EQ(vxminigui::pixel(59, 986), kFrameColour);
    save("microscope_bar");
    MiniGuiMode = MODE_MIRROR;
    FREEZE = 0;
    // `MENUSHOW` and the frame still hold from the paint above. With the freeze cleared, the
    // mirror screen draws the icon and no indicator.
    EXPECT_EQ(paint(GUI_MIRROR), (std::vector<Pic>{{"Q40R_ICON_Cam.png", 60, 987, 48, 48}}));
    save("mirror_bar");
    // Moves the frame to the box of the NO button, which the dialog draws 42 pixels above YES.
    Frame_dx = 870;
    Frame_dy = 519;
    Frame_dw = 180;
    Frame_dh = 27;
    EXPECT_EQ(paint(GUI_RECORD_DIALOGBOX), (std::vector<Pic>{{"Q40R_bg_Window.png", 640, 360, 640, 360},
                                                             {"Eng/Q40R_Dialog01_E.png", 803, 450, 315, 54},
                                                             {"Eng/Q40R_NO_E.png", 870, 519, 180, 27},
                                                             {"Eng/Q40R_YES_E.png", 870, 561, 180, 27}}));
    save("record_dialog");
}

}  // namespace
