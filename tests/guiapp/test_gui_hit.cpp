// Pointer presses: every screen's areas at their boundaries, as what a press
// at a position does for a given screen state; and presses through the
// front-end's window, as the pointer thread hands them over, with what they
// change, post and send to the camera.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_pointer.h"
#include "gui_run.h"
#include "vx_gui_code.h"
#include "vx_gui_hit.h"
#include "vx_gui_menu.h"
#include "vx_pictures.h"

namespace {

using vxtest::CameraPeer;
using vxtest::GuiRun;
using vxtest::pointer_event;

// A press's answer as text: "-" nothing; "ok 60,987 48x48 click =3" post OK
// with the frame, size, click mark and choice; the direct acts by name.
std::string describe(const VX_HIT_S& h) {
    // Indexed by s32Act, so the order here has to follow the HIT_ values; an act inserted in the
    // middle shifts the names after it. The empty entry is a placeholder, as arrows are worded
    // from their key code below.
    static const char* const kNames[] = {"-",         "ok",      "",          "view",  "page",
                                         "pen close", "palette", "colour",    "width", "palette row",
                                         "clear",     "freeze",  "highlight", "mask"};
    std::string s;
    // Any code other than KEYUP reads as "down".
    if (h.s32Act == HIT_ARROW) {
        s = h.s32Code == KEYUP ? "up" : "down";
    } else {
        s = kNames[h.s32Act];
    }
    if (h.bFrame) s += " " + std::to_string(h.x) + "," + std::to_string(h.y);
    // The size is printed only when the answer carries one. "ok 60,867" therefore means a new
    // position without a size, and the tables tell the two apart.
    if (h.bFrame && h.w) s += " " + std::to_string(h.w) + "x" + std::to_string(h.h);
    // A page answer leaves its click mark out of the text, so the expected strings for pages hold
    // just the page number.
    if (h.bClick && h.s32Act != HIT_PAGE) s += " click";
    // Choices count from 0, so a negative value stands for no choice and "=0" is a real answer.
    if (h.s32Value >= 0) s += " =" + std::to_string(h.s32Value);
    return s;
}

// A neutral state to start from: everything zero, meaning closed, hidden or empty, except the
// frame size and the page and item numbers, which count from 1. Each test then overrides just the
// fields its table varies.
VX_HIT_IN_S base(int gui) {
    VX_HIT_IN_S s{};
    s.s32Gui = gui;
    s.s32FrameW = s.s32FrameH = 48;
    s.s32Layerpage = s.s32Lv = s.s32ThumbnailPage = s.s32PeerPage = 1;
    return s;
}
// Takes the state by value, so writing the position into it leaves the caller's copy alone.
std::string hit(VX_HIT_IN_S s, int x, int y) {
    s.s32X = x;
    s.s32Y = y;
    return describe(Vx_Gui_Hit(&s));
}

// Screen 0: the panes of picture-in-picture and split views; the borders
// between panes belong to none.
TEST(GuiHit, Views) {
    struct Case {
        int mode, split, slots, frame_w, x, y;
        const char* want;
    };
    // Panes exclude their border pixels. With four slots, x from 1 to 959 is the left column and
    // 961 to 1919 the right one, while 960 belongs to neither. With split 0 the two panes sit side
    // by side at half height, from y 271 to 809. The expected text gives the pane's top-left
    // corner, so 1919,1079 with four slots answers "view 960,540".
    const Case cases[] = {
        {MODE_PINP, 0, 2, 512, 0, 0, "view"},
        {MODE_PINP, 0, 2, 512, 1920, 1080, "view"},
        {MODE_SPLIT, 1, 2, 1920, 960, 540, "view"},  // enlarged: anywhere goes back
        {MODE_SPLIT, 1, 4, 960, 1, 1, "view 0,0"},
        {MODE_SPLIT, 1, 4, 960, 959, 539, "view 0,0"},
        {MODE_SPLIT, 1, 4, 960, 960, 300, "-"},
        {MODE_SPLIT, 1, 4, 960, 0, 300, "-"},
        {MODE_SPLIT, 1, 4, 960, 500, 540, "-"},
        {MODE_SPLIT, 1, 4, 960, 961, 1, "view 960,0"},
        {MODE_SPLIT, 1, 4, 960, 1919, 1079, "view 960,540"},
        {MODE_SPLIT, 1, 3, 960, 1919, 1079, "-"},  // bottom-right quarter unused
        {MODE_SPLIT, 1, 2, 960, 1000, 600, "-"},
        {MODE_SPLIT, 1, 2, 960, 1, 541, "view 0,540"},
        {MODE_SPLIT, 1, 2, 960, 1920, 600, "-"},
        {MODE_SPLIT, 0, 2, 960, 1, 271, "view 0,270"},
        {MODE_SPLIT, 0, 2, 960, 959, 809, "view 0,270"},
        {MODE_SPLIT, 0, 2, 960, 500, 270, "-"},
        {MODE_SPLIT, 0, 2, 960, 500, 810, "-"},
        {MODE_SPLIT, 0, 2, 960, 961, 271, "view 960,270"},
        {MODE_SPLIT, 0, 2, 960, 1919, 809, "view 960,270"},
        {MODE_SPLIT, 0, 2, 960, 960, 500, "-"},
    };
    for (const Case& c : cases) {
        VX_HIT_IN_S s = base(GUI_PINPANDSPLIT);
        s.s32Mode = c.mode;
        s.s32SplitMode = c.split;
        s.s32SPNum = c.slots;
        s.s32FrameW = c.frame_w;
        // A frame as wide as the screen marks an enlarged pane, so it gets the full height too.
        // The picture-in-picture rows get 540, and both of their opposite corners must answer
        // "view".
        s.s32FrameH = c.frame_w == 1920 ? 1080 : 540;
        EXPECT_EQ(hit(s, c.x, c.y), c.want)
            << c.mode << "/" << c.split << "/" << c.slots << " at " << c.x << "," << c.y;
    }
}

// Screen 2: the tool column and the pen palette.
TEST(GuiHit, ToolBarAndPalette) {
    struct Case {
        int palette, cursor, x, y;
        const char* want;
    };
    // Areas overlap here, so the order in which they are tried matters. The point 80,590 lies in
    // both the pen button and the palette row; the button wins with cursor 0, the row with cursor
    // 2. Clear-all starts at 628, but an open palette covers it down to 644. Swatches are 33 wide
    // and 38 apart, 138 to 170 and then 176 onward, so 173 falls in a gap and goes to the row. The
    // width buttons below use the same columns.
    const Case cases[] = {
        {1, 0, 61, 568, "pen close"},
        {1, 0, 107, 614, "pen close"},
        {0, 0, 80, 600, "-"},            // palette closed: the pen button does nothing
        {1, 2, 80, 590, "palette row"},  // drawing: the pen button is not a button, the row takes it
        {0, 2, 80, 590, "-"},
        {0, 0, 60, 600, "-"},
        {0, 0, 108, 600, "-"},
        {0, 0, 115, 576, "palette"},
        {1, 0, 131, 606, "palette"},
        {0, 0, 132, 590, "-"},
        {1, 0, 138, 576, "colour =0"},
        {1, 0, 170, 601, "colour =0"},
        {1, 0, 176, 590, "colour =1"},
        {1, 0, 246, 590, "colour =2"},
        {1, 0, 173, 590, "palette row"},  // between two swatches
        {1, 0, 1500, 590, "palette row"},
        {1, 0, 150, 602, "-"},
        {0, 0, 150, 590, "-"},
        {1, 0, 138, 614, "width =0"},
        {1, 0, 208, 644, "width =1"},
        {1, 0, 214, 630, "width =2"},
        {1, 0, 80, 640, "palette row"},
        {1, 0, 80, 645, "clear"},  // the palette's row ends at 644
        {0, 0, 61, 628, "clear"},
        {0, 1, 61, 628, "-"},  // erasing: clear-all does not answer
        {0, 0, 107, 674, "clear"},
        {0, 0, 80, 675, "-"},
        {0, 0, 80, 688, "freeze"},
        {0, 0, 80, 734, "freeze"},
        {0, 0, 80, 748, "highlight"},
        {0, 0, 80, 794, "highlight"},
        {0, 0, 80, 808, "mask"},
        {0, 0, 80, 854, "mask"},
        {0, 0, 61, 868, "ok 60,867"},
        {0, 0, 107, 974, "ok 60,927"},
        {0, 0, 80, 988, "ok 60,987"},
        {0, 0, 80, 1034, "ok 60,987"},
        {0, 0, 80, 1035, "-"},
        {0, 0, 1000, 500, "-"},
    };
    for (const Case& c : cases) {
        // The frame size stays at the 48x48 from base(), as these areas are tested against palette
        // and cursor alone.
        VX_HIT_IN_S s = base(GUI_LOGOMENU);
        s.s32PenOpen = c.palette;
        s.s32Cursor = c.cursor;
        EXPECT_EQ(hit(s, c.x, c.y), c.want)
            << "palette " << c.palette << " cursor " << c.cursor << " at " << c.x << "," << c.y;
    }
}

// The screens with a few icons: views with the tool column, the video
// controls, photo, microscope and mirror, and the record dialog.
TEST(GuiHit, IconScreens) {
    struct Case {
        int gui, controls, volume, x, y;
        const char* want;
    };
    // Edges differ between screens. The video bar's icons take both border pixels, so 60 and 1248
    // hit while 1249 misses; the 48-pixel icons in the tool column answer from 61 to 107. The
    // record dialog gives a choice and a click but no frame position, which is what keeps the
    // frame still when an answer is pressed.
    const Case cases[] = {
        {GUI_PINP, 0, 0, 61, 928, "ok 60,927 48x48"},
        {GUI_SPLIT, 0, 0, 107, 1034, "ok 60,987 48x48"},
        {GUI_SPLIT, 0, 0, 108, 1000, "-"},
        {GUI_PINP, 0, 0, 80, 975, "-"},
        {GUI_PLAYVIDEO, 0, 0, 80, 1000, "-"},  // controls hidden
        {GUI_PLAYVIDEO, 1, 0, 80, 1000, "ok 60,987 48x48"},
        {GUI_PLAYVIDEO, 1, 1, 70, 484, "ok 69,483 30x30"},
        {GUI_PLAYVIDEO, 1, 1, 98, 513, "ok 69,483 30x30"},
        {GUI_PLAYVIDEO, 1, 1, 80, 514, "-"},  // the bar itself
        {GUI_PLAYVIDEO, 1, 1, 80, 884, "-"},
        {GUI_PLAYVIDEO, 1, 1, 80, 885, "ok 69,885 30x30"},
        {GUI_PLAYVIDEO, 1, 1, 80, 914, "ok 69,885 30x30"},
        {GUI_PLAYVIDEO, 1, 0, 80, 484, "-"},  // volume bar hidden
        {GUI_PLAYVIDEO, 1, 0, 60, 928, "ok 60,927 48x48"},
        {GUI_PLAYVIDEO, 1, 0, 108, 974, "ok 60,927 48x48"},
        {GUI_PLAYVIDEO, 1, 0, 864, 928, "ok 864,927 48x48"},
        {GUI_PLAYVIDEO, 1, 0, 913, 950, "-"},
        {GUI_PLAYVIDEO, 1, 0, 936, 950, "ok 936,927 48x48"},
        {GUI_PLAYVIDEO, 1, 0, 1056, 974, "ok 1008,927 48x48"},
        {GUI_PLAYVIDEO, 1, 0, 1248, 950, "ok 1200,927 48x48"},
        {GUI_PLAYVIDEO, 1, 0, 1249, 950, "-"},
        {GUI_PLAYVIDEO, 1, 0, 936, 975, "-"},
        {GUI_PLAYIMAGE, 1, 0, 61, 988, "ok 60,987 48x48"},
        {GUI_MICROSCOPE, 1, 0, 107, 1034, "ok 60,987 48x48"},
        {GUI_MIRROR, 0, 0, 80, 1000, "-"},
        {GUI_MIRROR, 1, 0, 80, 987, "-"},
        {GUI_RECORD_DIALOGBOX, 0, 0, 858, 519, "ok click =0"},
        {GUI_RECORD_DIALOGBOX, 0, 0, 1063, 546, "ok click =0"},
        {GUI_RECORD_DIALOGBOX, 0, 0, 900, 550, "-"},
        {GUI_RECORD_DIALOGBOX, 0, 0, 858, 561, "ok click =1"},
        {GUI_RECORD_DIALOGBOX, 0, 0, 1064, 588, "-"},
        {GUI_NONE, 1, 0, 80, 1000, "-"},  // the live picture ignores the pointer
        {GUI_ZOOM, 1, 0, 80, 1000, "-"},
    };
    for (const Case& c : cases) {
        VX_HIT_IN_S s = base(c.gui);
        // Hidden controls must not answer: the point 80,1000 on the video screen gives "-" with
        // this at 0 and OK with it at 1.
        s.s32MenuShow = c.controls;
        s.s32VolumeShow = c.volume;
        EXPECT_EQ(hit(s, c.x, c.y), c.want) << "screen " << c.gui << " at " << c.x << "," << c.y;
    }
}

// Screen 20: the pairing window and its pages of three peers.
TEST(GuiHit, Pairing) {
    struct Case {
        int controls, window, peers, page, x, y;
        const char* want;
    };
    // A row's number is 3 * (page - 1) + row, so the second row of page 2 is peer 5, and the third
    // would be 6, which five peers do not have. The arrows carry the entry at the page's edge: on
    // page 2 "up" gives 4, the first, and "down" gives the last, 5 with five peers and 6 with
    // nine.
    const Case cases[] = {
        {1, 0, 0, 1, 61, 928, "ok 60,927 48x48"},
        {1, 0, 0, 1, 80, 1034, "ok 60,987 48x48"},
        {0, 0, 0, 1, 80, 1000, "-"},
        {1, 0, 5, 1, 900, 900, "-"},
        {1, 1, 5, 1, 80, 1000, "-"},  // window open: the tool column is covered
        {1, 1, 0, 1, 1250, 352, "ok 1249,351 24x24"},
        {1, 1, 0, 1, 1272, 374, "ok 1249,351 24x24"},
        {1, 1, 0, 1, 1273, 374, "-"},
        {1, 1, 5, 2, 1244, 387, "up =4"},
        {1, 1, 5, 2, 1272, 695, "down =5"},
        {1, 1, 9, 2, 1250, 680, "down =6"},
        {1, 1, 3, 1, 1250, 400, "-"},  // one page: no arrows
        {1, 1, 5, 1, 710, 394, "ok 710,393 500x90 =1"},
        {1, 1, 5, 1, 1209, 482, "ok 710,393 500x90 =1"},
        {1, 1, 5, 1, 900, 483, "-"},
        {1, 1, 5, 1, 900, 499, "ok 710,498 500x90 =2"},
        {1, 1, 5, 1, 900, 692, "ok 710,603 500x90 =3"},
        {1, 1, 5, 2, 900, 550, "ok 710,498 500x90 =5"},
        {1, 1, 5, 2, 900, 650, "-"},  // page 2 holds peers 4 and 5 only
        {1, 1, 0, 1, 900, 450, "-"},
        {1, 1, 5, 0, 900, 450, "-"},  // a page the daemon never gave
        {1, 1, 5, 1, 1210, 450, "-"},
    };
    for (const Case& c : cases) {
        VX_HIT_IN_S s = base(GUI_MIRACAST);
        s.s32MenuShow = c.controls;
        s.s32MiracastMenu = c.window;
        s.s32Peers = c.peers;
        // Page 0 is a possible input, not just a missing value: one row checks that it yields no
        // peer even though five are known.
        s.s32PeerPage = c.page;
        EXPECT_EQ(hit(s, c.x, c.y), c.want) << c.peers << " peers page " << c.page << " at " << c.x << "," << c.y;
    }
}

// Screens 3..5: the settings menu's layers.
TEST(GuiHit, SettingsMenu) {
    struct Case {
        int gui, page, lv, values, x, y;
        const char* want;
    };
    // Page arrows wrap: up from page 1 gives 4, down from page 4 gives 1. An item is 10 * (page -
    // 1) + row + 1, so y = 398 + 32 * 9 + 27 on page 2 is row 9, item 20. Value rows depend on how
    // many there are: two or three start at 519, four or more at 435, with the second row 42
    // lower. That is why y = 450 answers "=0" with four values and nothing with three.
    const Case cases[] = {
        {GUI_SETMENU_LAYER1, 1, 1, 0, 1250, 364, "ok 1249,363 click"},
        {GUI_SETMENU_LAYER3, 1, 4, 2, 1272, 386, "ok 1249,363 click"},
        {GUI_SETMENU_LAYER1, 1, 1, 0, 1249, 364, "-"},
        {GUI_SETMENU_LAYER1, 1, 1, 0, 1244, 398, "page =4"},
        {GUI_SETMENU_LAYER1, 3, 21, 0, 1272, 428, "page =2"},
        {GUI_SETMENU_LAYER1, 4, 31, 0, 1244, 683, "page =1"},
        {GUI_SETMENU_LAYER1, 2, 11, 0, 1272, 713, "page =3"},
        {GUI_SETMENU_LAYER1, 2, 11, 0, 1260, 500, "-"},
        {GUI_SETMENU_LAYER1, 1, 1, 0, 731, 398, "ok 730,398 click =1"},
        {GUI_SETMENU_LAYER1, 1, 1, 0, 1189, 425, "ok 730,398 click =1"},
        {GUI_SETMENU_LAYER1, 1, 1, 0, 900, 426, "-"},  // the gap between rows
        {GUI_SETMENU_LAYER1, 1, 1, 0, 900, 430, "ok 730,430 click =2"},
        {GUI_SETMENU_LAYER1, 2, 11, 0, 900, 398 + 32 * 9 + 27, "ok 730,686 click =20"},
        {GUI_SETMENU_LAYER1, 3, 21, 0, 900, 590, "ok 730,590 click =27"},
        {GUI_SETMENU_LAYER1, 4, 31, 0, 900, 398 + 32 * 5, "ok 730,558 click =36"},
        {GUI_SETMENU_LAYER1, 4, 31, 0, 900, 590, "-"},  // page 4 holds six items
        {GUI_SETMENU_LAYER1, 1, 1, 0, 730, 400, "-"},
        {GUI_SETMENU_LAYER1, 1, 1, 0, 1190, 400, "-"},
        {GUI_SETMENU_LAYER2, 1, 11, 0, 946, 473, "ok 945,473 click =0"},
        {GUI_SETMENU_LAYER2, 3, 30, 0, 974, 607, "ok 945,577 click =1"},
        {GUI_SETMENU_LAYER2, 3, 27, 0, 960, 540, "-"},
        {GUI_SETMENU_LAYER2, 3, 28, 5, 900, 519, "-"},  // a level item has no value rows
        {GUI_SETMENU_LAYER2, 1, 7, 2, 858, 519, "ok click =0"},
        {GUI_SETMENU_LAYER2, 1, 7, 2, 1063, 588, "ok click =1"},
        {GUI_SETMENU_LAYER2, 1, 7, 2, 900, 603, "-"},
        {GUI_SETMENU_LAYER2, 1, 7, 3, 900, 630, "ok click =2"},
        {GUI_SETMENU_LAYER2, 1, 7, 3, 900, 450, "-"},
        {GUI_SETMENU_LAYER2, 1, 7, 4, 900, 450, "ok click =0"},
        {GUI_SETMENU_LAYER2, 1, 7, 4, 900, 504, "ok click =1"},
        {GUI_SETMENU_LAYER2, 1, 7, 4, 900, 505, "-"},
        {GUI_SETMENU_LAYER2, 1, 7, 5, 900, 603, "ok click =4"},
        {GUI_SETMENU_LAYER2, 1, 7, 6, 900, 675, "ok click =5"},
        {GUI_SETMENU_LAYER2, 1, 7, 6, 900, 676, "-"},
        {GUI_SETMENU_LAYER2, 1, 7, 6, 857, 500, "-"},
        {GUI_SETMENU_LAYER2, 1, 4, 2, 731, 526, "ok click =0"},
        {GUI_SETMENU_LAYER2, 1, 4, 2, 1189, 585, "ok click =1"},
        {GUI_SETMENU_LAYER2, 1, 4, 2, 800, 555, "-"},
        {GUI_SETMENU_LAYER2, 1, 4, 2, 900, 550, "-"},  // inside the value column its rows apply
        {GUI_SETMENU_LAYER2, 1, 5, 2, 731, 526, "-"},
        {GUI_SETMENU_LAYER2, 4, 36, 0, 900, 519, "-"},
        {GUI_SETMENU_LAYER3, 1, 4, 2, 858, 546, "ok click =0"},
        {GUI_SETMENU_LAYER3, 1, 4, 2, 1063, 561, "ok click =1"},
        {GUI_SETMENU_LAYER3, 1, 4, 2, 1063, 589, "-"},
    };
    for (const Case& c : cases) {
        VX_HIT_IN_S s = base(c.gui);
        s.s32Layerpage = c.page;
        s.s32Lv = c.lv;
        // The number of values decides where the rows start, so it has to match the item under
        // test; items without value rows must ignore it, as item 28 does with 5.
        s.s32L2mx = c.values;
        EXPECT_EQ(hit(s, c.x, c.y), c.want) << "screen " << c.gui << " item " << c.lv << " at " << c.x << "," << c.y;
    }
}

// Screens 6, 16 and 19: the thumbnail page, the selection and the picture picker.
TEST(GuiHit, FileBrowser) {
    struct Case {
        int gui, files, page;
        const char* state;  // "error", "storage", "kinds", "copy1".."copy3", "delete1", "delete2", "checked", "slots2"
        int x, y;
        const char* want;
    };
    // A page holds 20 files in five columns. Page 2 of 23 has three, so the cell at 816 answers
    // and the one at 1119 does not. Page arrows need more than one page: 23 files have them, 20 do
    // not. An open question box takes over the grid's area, so the press at 211,162 that picks a
    // file is ignored under "delete1". The picker has its own grid, lower on the screen and
    // starting at 252.
    const Case cases[] = {
        {GUI_PLAYBACK, 0, 1, "error", 5, 5, "ok"},
        {GUI_PLAYBACK, 0, 1, "", 61, 988, "ok 60,987"},
        {GUI_PLAYBACK, 0, 1, "storage", 841, 830, "ok 840,830 60x60"},
        {GUI_PLAYBACK, 0, 1, "storage", 899, 891, "ok 840,890 60x60"},
        {GUI_PLAYBACK, 0, 1, "storage", 850, 1010, "ok 840,950 60x60"},
        {GUI_PLAYBACK, 0, 1, "storage", 850, 829, "-"},
        {GUI_PLAYBACK, 0, 1, "kinds", 931, 891, "ok 930,890 60x60"},
        {GUI_PLAYBACK, 0, 1, "kinds", 989, 1010, "ok 930,950 60x60"},
        {GUI_PLAYBACK, 0, 1, "kinds", 950, 890, "-"},
        {GUI_PLAYBACK, 0, 1, "", 931, 951, "ok 930,950 60x60"},
        {GUI_PLAYBACK, 0, 1, "", 899, 1009, "ok 840,950 60x60"},
        {GUI_PLAYBACK, 0, 1, "", 899, 1010, "-"},
        {GUI_PLAYBACK, 7, 1, "", 211, 162, "ok 210,161 288x162"},
        {GUI_PLAYBACK, 7, 1, "", 498, 323, "ok 210,161 288x162"},
        {GUI_PLAYBACK, 7, 1, "", 499, 300, "-"},
        {GUI_PLAYBACK, 7, 1, "", 210, 300, "-"},
        {GUI_PLAYBACK, 7, 1, "", 520, 338, "ok 513,338 288x162"},  // file 7
        {GUI_PLAYBACK, 7, 1, "", 820, 338, "-"},                   // no file 8
        {GUI_PLAYBACK, 41, 2, "", 1709, 853, "ok 1422,692 288x162"},
        {GUI_PLAYBACK, 41, 2, "", 1709, 854, "-"},
        {GUI_PLAYBACK, 23, 2, "", 1119, 200, "-"},  // page 2 of 23 holds three files
        {GUI_PLAYBACK, 23, 2, "", 816, 200, "ok 816,161 288x162"},
        {GUI_PLAYBACK, 23, 1, "", 61, 511, "ok 60,510 60x60"},
        {GUI_PLAYBACK, 23, 1, "", 1859, 557, "ok 1812,510 60x60"},
        {GUI_PLAYBACK, 20, 1, "", 61, 511, "-"},
        {GUI_PLAYBACK, 1, 1, "", 1021, 951, "ok 1020,950 60x60"},
        {GUI_PLAYBACK, 0, 1, "", 1021, 951, "-"},
        {GUI_PLAYBACK_FILE, 7, 1, "", 211, 162, "ok 210,161 288x162"},
        {GUI_PLAYBACK_FILE, 7, 1, "", 505, 200, "-"},
        {GUI_PLAYBACK_FILE, 7, 1, "delete1", 211, 162, "-"},  // the question covers the grid
        {GUI_PLAYBACK_FILE, 7, 1, "delete1", 80, 1000, "ok 60,987"},
        {GUI_PLAYBACK_FILE, 7, 1, "delete1", 871, 520, "ok 870,519"},
        {GUI_PLAYBACK_FILE, 7, 1, "delete1", 1049, 545, "ok 870,519"},
        {GUI_PLAYBACK_FILE, 7, 1, "delete1", 900, 550, "-"},
        {GUI_PLAYBACK_FILE, 7, 1, "delete1", 900, 562, "ok 870,561"},
        {GUI_PLAYBACK_FILE, 7, 1, "copy1", 900, 478, "ok 870,477"},
        {GUI_PLAYBACK_FILE, 7, 1, "copy1", 900, 587, "ok 870,519"},
        {GUI_PLAYBACK_FILE, 7, 1, "copy2", 900, 478, "-"},
        {GUI_PLAYBACK_FILE, 7, 1, "copy2", 900, 587, "ok 870,561"},
        {GUI_PLAYBACK_FILE, 7, 1, "copy3", 641, 361, "ok"},
        {GUI_PLAYBACK_FILE, 7, 1, "delete2", 1279, 719, "ok"},
        {GUI_PLAYBACK_FILE, 7, 1, "delete2", 1280, 719, "-"},
        {GUI_PLAYBACK_FILE, 7, 1, "", 751, 951, "ok 750,950"},
        {GUI_PLAYBACK_FILE, 7, 1, "", 841, 1009, "ok 840,950 60x60"},
        {GUI_PLAYBACK_FILE, 7, 1, "", 1021, 951, "-"},  // nothing checked: no delete
        {GUI_PLAYBACK_FILE, 7, 1, "checked", 1079, 1009, "ok 1020,950"},
        {GUI_PLAYBACK_FILE, 7, 1, "", 989, 951, "ok 930,950"},
        {GUI_PLAYBACK_FILE, 41, 1, "", 1813, 511, "ok 1812,510 60x60"},
        {GUI_IMAGECHOICE, 7, 1, "", 107, 1034, "ok 60,987"},
        {GUI_IMAGECHOICE, 7, 1, "", 841, 951, "ok 840,950 60x60"},
        {GUI_IMAGECHOICE, 7, 1, "storage", 841, 831, "ok 840,830 60x60"},
        {GUI_IMAGECHOICE, 7, 1, "storage", 841, 1009, "ok 840,950 60x60"},
        {GUI_IMAGECHOICE, 7, 1, "", 665, 81, "ok 665,80 288x162"},
        {GUI_IMAGECHOICE, 7, 1, "", 953, 241, "ok 665,80 288x162"},
        {GUI_IMAGECHOICE, 7, 1, "", 960, 200, "-"},
        {GUI_IMAGECHOICE, 7, 1, "", 1255, 81, "ok 968,80 288x162"},
        {GUI_IMAGECHOICE, 7, 1, "", 211, 253, "ok 210,252 288x162"},
        {GUI_IMAGECHOICE, 7, 1, "", 211, 252, "-"},
        {GUI_IMAGECHOICE, 7, 1, "", 600, 424, "ok 513,424 288x162"},
        {GUI_IMAGECHOICE, 7, 1, "", 600, 420, "-"},
        {GUI_IMAGECHOICE, 41, 3, "", 211, 929, "-"},  // page 3 of 41 holds one file
        {GUI_IMAGECHOICE, 41, 3, "", 211, 300, "ok 210,252 288x162"},
        {GUI_IMAGECHOICE, 41, 1, "", 211, 929, "ok 210,768 288x162"},
        {GUI_IMAGECHOICE, 7, 1, "", 1000, 960, "-"},  // one slot chosen: no layout
        {GUI_IMAGECHOICE, 7, 1, "slots2", 961, 951, "ok 960,950 120x60"},
        {GUI_IMAGECHOICE, 7, 1, "slots2", 1079, 1009, "ok 960,950 120x60"},
    };
    for (const Case& c : cases) {
        VX_HIT_IN_S s = base(c.gui);
        // Copied to a std::string so that the comparisons below test the text and not the pointer.
        const std::string st = c.state;
        s.s32FileCount = c.files;
        s.s32ThumbnailPage = c.page;
        s.s32FileError = st == "error";
        s.s32MemoryOpen = st == "storage";
        s.s32PlayOpen = st == "kinds";
        // rfind with position 0 is a starts-with test, and the digit after the word is the mode:
        // "copy3" gives '3' - '0' = 3. The check comes first, so st[4] is read only when the word
        // is there.
        s.s32CopyMode = st.rfind("copy", 0) == 0 ? st[4] - '0' : 0;
        // Same scheme with the digit at index 6, after the six letters of "delete".
        s.s32DeleteMode = st.rfind("delete", 0) == 0 ? st[6] - '0' : 0;
        // The comparison yields 0 or 1, so "checked" means exactly one file is ticked, the
        // smallest count that brings up the delete button.
        s.s32CheckNum = st == "checked";
        // The layout button needs a second slot, so the other rows run with one, not zero.
        s.s32SPNum = st == "slots2" ? 2 : 1;
        EXPECT_EQ(hit(s, c.x, c.y), c.want) << "screen " << c.gui << " " << c.state << " " << c.files << " files page "
                                            << c.page << " at " << c.x << "," << c.y;
    }
}

// ---- presses through the window ----

struct HitTest : ::testing::Test {
    // The sandbox has to come first: members are built in this order, and SetUp installs the
    // pictures under its root.
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    void SetUp() override {
        vxminigui::reset();
        // A fatal failure in SetUp skips the test body, so no test runs against a front-end
        // without its pictures.
        ASSERT_TRUE(vxpictures::install(vxsim::root()));
    }
    // A full click: button down, then up, at the same place. The release matters as part of the
    // sequence even though the tests expect it to change nothing by itself.
    static void press(int x, int y) {
        pointer_event(Mouse_ACTION, x, y, 1);
        pointer_event(Mouse_ACTION, x, y, 0);
    }
};

// Builds the message text exactly as the peer reports it. The tests compare whole strings, so
// spacing and field order count.
std::string code(int c) { return "{\"cmdType\":" + std::to_string(c) + "}"; }

// The tool bar's direct buttons: freeze on and off, the palette, clear-all,
// and a posted OK the dispatcher takes.
TEST_F(HitTest, ToolBarButtons) {
    // The peer is declared before the front-end, so it exists when the front-end starts and, as
    // locals are destroyed in reverse, is still there when it stops.
    CameraPeer peer;
    GuiRun run;
    // The screen is set directly instead of being reached by a camera code, so the messages
    // checked below come from the presses alone.
    GUI = GUI_LOGOMENU;
    MOUSE_Insert = 1;
    // The point lies in the freeze area, 688 to 734 in the hit table. The same press toggles, so
    // the second one turns it off.
    press(80, 700);
    EXPECT_EQ(FREEZE, 1);
    press(80, 700);
    EXPECT_EQ(FREEZE, 0);
    // Exactly two messages, on and then off. The two releases in between must not have sent
    // anything, or the list would be longer.
    EXPECT_EQ(peer.received(), (std::vector<std::string>{code(FREEZE_P), code(FREEZE_N)}));

    press(120, 590);  // the handle opens the palette
    EXPECT_EQ(penopen, 1);
    // The second swatch starts at 176 and the third width button at 214, so these presses choose
    // colour 1 and width 2, counted from 0.
    press(180, 590);
    press(220, 620);
    EXPECT_EQ(pencolour, 1);
    EXPECT_EQ(penWidth, 2);
    // The palette row covers this point as well; with no tool drawing, the button takes the press.
    press(80, 590);  // the pen button closes it
    EXPECT_EQ(penopen, 0);

    // Clear-all empties the pen layer (a memory context) to its veil at once.
    vxminigui::clear_ops();
    // The palette was closed above, so nothing covers clear-all. The log was emptied just before,
    // which keeps an earlier fill from satisfying the search below.
    press(80, 650);
    bool cleared = false;
    // Other drawing may be logged too, so one matching fill is enough. It has to cover all
    // 1920x1080 pixels, go to a memory context and carry the veil's colour.
    for (const vxminigui::Op& op : vxminigui::ops())
        cleared |= op.kind == vxminigui::Op::Fill && !op.window && op.paint == 0 && op.colour == 0x30000000 &&
                   op.box.left == 0 && op.box.top == 0 && op.box.right == 1920 && op.box.bottom == 1080;
    EXPECT_TRUE(cleared);

    // The split button posts OK, which the dispatcher takes.
    press(80, 880);
    // The press at 80,880 is the tool column's "ok 60,867" area. This checks that the OK went
    // through the dispatcher as a key message, unlike the buttons above, which act directly.
    EXPECT_EQ(Message, KEYSURE);
    // A release alone does nothing.
    const int f = FREEZE;
    // A single event with state 0, not press(), so no button-down comes first. The position is the
    // freeze button's, where a press would have flipped FREEZE.
    pointer_event(Mouse_ACTION, 80, 700, 0);
    EXPECT_EQ(FREEZE, f);
}

// A click on a settings entry: the page arrows report the new position, an
// item takes the menu to its values, a value is set and sent.
TEST_F(HitTest, SettingsMenuClicks) {
    CameraPeer peer;
    GuiRun run;
    // The menu is opened by the camera's code, so its page, item and layer start as they do in
    // normal use.
    peer.send_code(NUSBMENU);
    // The code is handled asynchronously; without waiting here, the check of GUI could run before
    // the menu is up. Both checks are fatal, because the clicks below mean something else on
    // another screen.
    ASSERT_TRUE(GuiRun::settle(peer));
    ASSERT_EQ(GUI, GUI_SETMENU_LAYER1);
    // Throws away what opening the menu sent, so the next comparison sees just the page click.
    peer.received();
    press(1260, 700);  // page down
    EXPECT_EQ(Layerpage, 2);
    // A page change selects the new page's first item, 10 * (2 - 1) + 1 = 11.
    EXPECT_EQ(lv, 11);
    // In the first layer the report gives the item in L1Lv, while L2Lv and L3Lv hold 255 and Set
    // is 0, as nothing was chosen.
    EXPECT_EQ(peer.received(), std::vector<std::string>{
                                   "{\"cmdType\":3241,\"MenuLv\":0,\"L1Lv\":11,\"L2Lv\":255,\"L3Lv\":255,\"Set\":0}"});
    press(1260, 410);  // and up again
    EXPECT_EQ(Layerpage, 1);
    // Drops the report of the way back up. From here on nothing is discarded until the final
    // comparison.
    peer.received();
    // Row 6 starts at 398 + 192 = 590, so y = 600 is well inside it, and on page 1 row 6 is item
    // 7.
    press(900, 398 + 32 * 6 + 10);  // item 7, the resolution
    EXPECT_EQ(lv, 7);
    EXPECT_EQ(GUI, GUI_SETMENU_LAYER2);
    // The second value row starts at 477, which is its place when an item has four or more values;
    // the choice is 1, counted from 0.
    press(900, 477 + 5);  // its second value
    // Read through load(), as the value is an atomic that is shared between threads.
    EXPECT_EQ(Resolution.load(), 1);
    // The position report comes first, now with Set 1 and the value in L2Lv, and the setting's own
    // code follows. The list covers the click on item 7 as well, so opening its values must not
    // have sent anything.
    EXPECT_EQ(peer.received(),
              (std::vector<std::string>{"{\"cmdType\":3241,\"MenuLv\":1,\"L1Lv\":7,\"L2Lv\":1,\"L3Lv\":0,\"Set\":1}",
                                        code(RESOLUTION_HD)}));
}

// The record dialog takes the answer under the pointer without moving the frame.
TEST_F(HitTest, RecordDialogAnswer) {
    CameraPeer peer;
    GuiRun run;
    GUI = GUI_RECORD_DIALOGBOX;
    // The frame starts on the first answer, so a press on the second one would show if it dragged
    // the frame along.
    Frame_dx = 857;
    Frame_dy = 519;
    // Only the button-down is sent, which shows that the answer is taken on the press and does not
    // wait for the release. The y of 570 lies in the second answer's row, 561 to 588.
    pointer_event(Mouse_ACTION, 900, 570, 1);
    EXPECT_EQ(RecordLv, 1);
    // The choice moved to 1 while the frame kept its old row: the dialog's hit answer carries a
    // value but no position.
    EXPECT_EQ(Frame_dy, 519);
}

}  // namespace
