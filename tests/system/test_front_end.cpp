// The camera and its front-end as two processes on one board: the front-end's
// screen is the monitor's UI layer over the live picture, a mouse on the
// board's pointer port, moved and clicked from the console, works its tool
// bar, and a pen tablet draws on the page. Checked only as a person would:
// pixels of the saved monitor picture.
//
// Real clock, with bounds that only end a run that hangs (see test_program.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim.h"
#include "support/camera_process.h"
#include "support/saved_picture.h"
#include "vx_pictures.h"

namespace {

using vxtest::SavedPicture;
using vxtest::within;

// The tile colour of a front-end picture.
uint32_t tile_colour(const char* name) {
    return vxpictures::colour(std::string("/mnt/app_data/MINIGUI_Image/") + name);
}

// The monitor as saved now.
SavedPicture monitor(vxtest::CameraProcess& cam) {
    const std::string a = cam.ask("save monitor");
    return a.compare(0, 3, "ok ") == 0 ? vxtest::load_picture(a.substr(3)) : SavedPicture{};
}

// A box of the live page shows both its print and its paper.
bool shows_page(const SavedPicture& m, int x, int y, int w, int h) {
    int dark = 0, light = 0;
    for (int j = y; j < y + h; j += 2)
        for (int i = x; i < x + w; i += 2) {
            const uint32_t p = m.at(i, j);
            const int grey = int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
            dark += grey < 110;
            light += grey > 170;
        }
    return dark > 100 && light > 100;
}

// The tool bar's buttons: 48-pixel tiles in a column at x 60.
struct Button {
    const char* picture;
    int y;
};
const Button kToolBar[] = {{"Q40R_ICON_Eraser.png", 627}, {"Q40R_ICON_Highlight.png", 747}, {"Q40R_ICON_Mask.png", 807},
                           {"Q40R_ICON_Split.png", 867},  {"Q40R_ICON_PinP.png", 927},      {"Q40R_ICON_Set.png", 987}};

bool shows_button(const SavedPicture& m, const Button& b) {
    return vxtest::near_colour(m.at(84, b.y + 12), tile_colour(b.picture), 12);
}

// The whole tool bar, as it stands with a pointer device plugged.
bool shows_tool_bar(const SavedPicture& m) {
    for (const Button& b : kToolBar)
        if (!shows_button(m, b)) return false;
    return true;
}

// The pen's red on the monitor.
bool red(uint32_t p) { return ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90; }

TEST(FrontEndOnTheBoard, ToolBarOverTheLivePictureWorkedByMouseAndPen) {
    // A mouse on the pointer port; the menu key brings the tool bar.
    vxtest::CameraProcess cam(VX_CAMAPP, "pointer = mouse\n", [](const std::string& root) {
        std::filesystem::create_directories(root + "/mnt/app_data");
        std::ofstream(root + "/mnt/app_data/system.ini") << "{\"menu_mode\": 1}\n";
    });
    ASSERT_TRUE(cam.connect_console(120)) << cam.log();
    ASSERT_TRUE(within(120, [&] { return cam.status_has("standby_led=on"); })) << cam.log();
    vxtest::FrontEndProcess gui(VX_GUIAPP, cam);
    ASSERT_TRUE(gui.started());
    ASSERT_TRUE(cam.power_on()) << cam.log();

    // The live page, and no tool bar yet.
    SavedPicture m;
    ASSERT_TRUE(within(60, [&] { return shows_page(m = monitor(cam), 300, 200, 1300, 500); })) << gui.log();
    EXPECT_FALSE(shows_tool_bar(m));

    ASSERT_EQ(cam.ask("key menu"), "ok");
    ASSERT_TRUE(within(60, [&] { return shows_tool_bar(m = monitor(cam)); })) << gui.log();
    // The page still shows beside it, under the UI layer.
    EXPECT_TRUE(shows_page(m, 300, 200, 1300, 500));
    const SavedPicture bar = m;

    // The pointer to the top-left corner, then onto the settings button, and a click.
    EXPECT_EQ(cam.ask("pointer move -3000 -3000"), "ok");
    EXPECT_EQ(cam.ask("pointer move 84 1011"), "ok");
    EXPECT_EQ(cam.ask("pointer click"), "ok");
    // The settings menu covers the middle of the screen, and the tool bar goes.
    ASSERT_TRUE(within(60, [&] {
        m = monitor(cam);
        return m.differing(bar, 660, 380, 600, 320) > 600 * 320 / 2 && !shows_tool_bar(m);
    })) << gui.log();
    const SavedPicture menu = m;

    EXPECT_NE(cam.ask("pen down 10 10").find("error no tablet"), std::string::npos);

    // Back on the tool bar, the mouse comes out: the keys take over.
    EXPECT_EQ(cam.ask("key menu"), "ok");
    ASSERT_TRUE(within(60, [&] { return m = monitor(cam), m.differing(menu, 660, 380, 600, 320) > 600 * 320 / 2; }))
        << gui.log();
    EXPECT_EQ(cam.ask("key menu"), "ok");
    ASSERT_TRUE(within(60, [&] { return shows_tool_bar(m = monitor(cam)); })) << gui.log();
    const SavedPicture with_mouse = m;
    EXPECT_EQ(cam.ask("pointer unplug"), "ok");
    ASSERT_TRUE(within(60,
                       [&] {
                           m = monitor(cam);
                           return !vxtest::near_colour(m.at(58, 870), with_mouse.at(58, 870));
                       }))
        << "the keys' frame around the split button\n"
        << gui.log();

    // A pen tablet in its place veils the page again, and a stroke across it
    // (tablet 4000..12000 at 6000: screen 480..1440 at 648) shows in red.
    const SavedPicture without = m;
    EXPECT_EQ(cam.ask("pointer plug zna1"), "ok");
    ASSERT_TRUE(within(60, [&] { return m = monitor(cam), m.differing(without, 150, 150, 200, 200) > 20000; }))
        << gui.log();
    EXPECT_EQ(cam.ask("pen down 4000 6000"), "ok");
    for (int x = 5000; x <= 12000; x += 1000) EXPECT_EQ(cam.ask("pen move " + std::to_string(x) + " 6000"), "ok");
    EXPECT_EQ(cam.ask("pen up"), "ok");
    ASSERT_TRUE(within(60, [&] {
        m = monitor(cam);
        int n = 0;
        for (int x = 600; x < 1300; ++x) n += red(m.at(x, 647)) || red(m.at(x, 648)) || red(m.at(x, 649));
        return n > 600;
    })) << gui.log();

    EXPECT_NE(gui.terminate(60), -1);
    EXPECT_NE(cam.terminate(120), -1) << cam.log();
}

// The cursor over the picture: pure black and pure white pixels (the page and
// the UI layer's veil give neither in such numbers) in the box where a
// cursor with its hot spot at (x, y) lies.
bool cursor_at(const SavedPicture& m, int x, int y) {
    int black = 0, white = 0;
    for (int j = y - 16; j < y + 18; ++j)
        for (int i = x; i < x + 18; ++i) {
            black += (m.at(i, j) & 0xFFFFFF) == 0;
            white += (m.at(i, j) & 0xFFFFFF) == 0xFFFFFF;
        }
    return black >= 10 && white >= 10;
}

// A person moves the mouse: the arrow shows where it points. On the tool
// bar the pointer is a pen: dragged with the button held it draws along its
// path in the chosen colour (red), the pen at the path's end.
TEST(FrontEndOnTheBoard, MousePointerShowsAndDrawsOnTheToolBar) {
    vxtest::CameraProcess cam(VX_CAMAPP, "pointer = mouse\n", [](const std::string& root) {
        std::filesystem::create_directories(root + "/mnt/app_data");
        std::ofstream(root + "/mnt/app_data/system.ini") << "{\"menu_mode\": 1}\n";
    });
    ASSERT_TRUE(cam.connect_console(120)) << cam.log();
    ASSERT_TRUE(within(120, [&] { return cam.status_has("standby_led=on"); })) << cam.log();
    vxtest::FrontEndProcess gui(VX_GUIAPP, cam);
    ASSERT_TRUE(gui.started());
    ASSERT_TRUE(cam.power_on()) << cam.log();
    SavedPicture m;
    ASSERT_TRUE(within(60, [&] { return shows_page(m = monitor(cam), 300, 200, 1300, 500); })) << gui.log();

    EXPECT_EQ(cam.ask("pointer move -3000 -3000"), "ok");
    EXPECT_EQ(cam.ask("pointer move 700 400"), "ok");
    ASSERT_TRUE(within(60, [&] { return cursor_at(m = monitor(cam), 700, 400); })) << gui.log();
    EXPECT_FALSE(cursor_at(m, 1000, 400));

    ASSERT_EQ(cam.ask("key menu"), "ok");
    ASSERT_TRUE(within(60, [&] { return shows_tool_bar(m = monitor(cam)); })) << gui.log();
    EXPECT_EQ(cam.ask("pointer press"), "ok");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(cam.ask("pointer move 50 0"), "ok");
    EXPECT_EQ(cam.ask("pointer release"), "ok");
    ASSERT_TRUE(within(60, [&] {
        m = monitor(cam);
        int n = 0;
        for (int x = 700; x < 1000; ++x) n += red(m.at(x, 400)) || red(m.at(x, 401));
        return n > 280 && cursor_at(m, 1000, 400);
    })) << gui.log();
    EXPECT_FALSE(cursor_at(m, 700, 400));

    EXPECT_NE(gui.terminate(60), -1);
    EXPECT_NE(cam.terminate(120), -1) << cam.log();
}

}  // namespace
