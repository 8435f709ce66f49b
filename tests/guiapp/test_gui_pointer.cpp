// Pointer devices: the decoding of tablet reports, touch axes, the device
// list and the mouse byte stream as tables; then the front-end with its
// pointer threads against the board's devices (plug, unplug, bursts, split
// reads), on the virtual clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera_peer.h"
#include "gui_run.h"
#include "pointer_model.h"
#include "vx_gui_code.h"
#include "vx_gui_pointer.h"

namespace {

using vxboard::PointerModel;
using vxtest::CameraPeer;
using vxtest::GuiRun;

// ---- decoding ----

struct Report {
    uint8_t event, id;
    uint16_t x, y;  // data: position; shortcut: x is byte 11
};

// Builds one 16-byte tablet report. Positions are big-endian, X in bytes 10 and 11 and Y in 14 and
// 15: X 800 is 0x0320, stored as 0x03, 0x20. The id, not the event, selects the layout, so a
// shortcut report with a wrong event still carries its key in byte 11.
std::vector<uint8_t> record(const Report& r) {
    std::vector<uint8_t> b(16, 0);
    b[8] = r.event;
    b[9] = r.id;
    if (r.id == eTabletReportIdShortcutKey) {
        b[11] = uint8_t(r.x);
    } else {
        b[10] = uint8_t(r.x >> 8);
        b[11] = uint8_t(r.x);
        b[14] = uint8_t(r.y >> 8);
        b[15] = uint8_t(r.y);
    }
    return b;
}

const uint8_t D = eTabletReportIdData, S = eTabletReportIdShortcutKey;
const uint8_t MOVE = eTabletPenMove, TIP = eTabletPenLeft, SIDE = eTabletPenRight, MID = eTabletPenMiddle;

// The reader keeps its state between the reports of a case, so each result depends on the reports
// before it. The expected numbers are 5 for a hover move, 6 for a press, 3 for drawing, 7 for the
// release and 4 for erasing. Until a first move has been seen, presses give 0.
TEST(PenReport, StateTable) {
    struct Case {
        const char* name;
        std::vector<Report> reports;
        std::vector<int> want;  // notification per report, 0 none
    };
    // Changes are judged in pixels, not tablet units: 800 and 804 both scale to X 96, and 500 and
    // 504 both to Y 54, so the tip report after such a move gives 0. After an erase the tip counts
    // as a new press, 6 and not 3.
    const Case cases[] = {
        {"tip before any move is ignored", {{TIP, D, 800, 500}, {SIDE, D, 800, 500}}, {0, 0}},
        {"first move acquires the pen", {{MOVE, D, 800, 500}}, {5}},
        {"hover at the same place: nothing", {{MOVE, D, 800, 500}, {MOVE, D, 800, 500}}, {5, 0}},
        {"hover moving", {{MOVE, D, 800, 500}, {MOVE, D, 900, 500}}, {5, 5}},
        {"press, draw, release",
         {{MOVE, D, 800, 500}, {TIP, D, 800, 500}, {TIP, D, 900, 600}, {MOVE, D, 900, 600}},
         {5, 6, 3, 7}},
        {"pressed at an unchanged position: nothing",
         {{MOVE, D, 800, 500}, {TIP, D, 800, 500}, {TIP, D, 800, 500}, {TIP, D, 800, 500}},
         {5, 6, 0, 0}},
        {"a move below the pixel step is no change",
         {{MOVE, D, 800, 500}, {TIP, D, 800, 500}, {TIP, D, 804, 504}},
         {5, 6, 0}},
        {"side buttons erase hovering or pressed",
         {{MOVE, D, 800, 500}, {MID, D, 800, 500}, {SIDE, D, 900, 500}, {TIP, D, 900, 500}, {SIDE, D, 900, 500}},
         {5, 4, 4, 6, 4}},
        {"other events, ids and the status report are ignored",
         {{MOVE, D, 800, 500},
          {eTabletPenPowerOff, D, 1, 1},
          {MOVE, eTabletReportIdStatus, 9, 9},
          {MOVE, 0, 9, 9},
          {0, D, 9, 9}},
         {5, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reader for each case, so a pen acquired in one case cannot make the next one
        // pass.
        VX_PEN_READER_S pen;
        Vx_Pen_Reset(&pen);
        std::vector<int> got;
        // The vector from record lives until the end of this full expression, so the pointer
        // passed to Vx_Pen_Report stays valid during the call.
        for (const Report& r : c.reports) got.push_back(Vx_Pen_Report(&pen, record(r).data()));
        EXPECT_EQ(got, c.want);
    }
}

// One unit is 0.12 px in X and 0.108 px in Y, cut to whole pixels: X 8 is 0.96 and gives 0, X 9 is
// 1.08 and gives 1. Values past the tablet's range stop at 1920 and 1080.
TEST(PenReport, PositionsScaledToTheScreen) {
    struct Case {
        uint16_t x, y;
        int sx, sy;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{16000, 10000, 1920, 1080}, Case{8000, 5000, 960, 540},
                          Case{8, 9, 0, 0}, Case{9, 10, 1, 1}, Case{65535, 65535, 1920, 1080}}) {
        SCOPED_TRACE(c.x);
        VX_PEN_READER_S pen;
        Vx_Pen_Reset(&pen);
        // The first move acquires the pen at 100 units, which is pixel (12, 10). The second must
        // then shift that into old_x and old_y, so old and new positions are checked together.
        Vx_Pen_Report(&pen, record({MOVE, D, 100, 100}).data());
        Vx_Pen_Report(&pen, record({MOVE, D, c.x, c.y}).data());
        EXPECT_EQ(pen.stKova.old_x, 12);
        EXPECT_EQ(pen.stKova.old_y, 10);
        EXPECT_EQ(pen.stKova.new_x, c.sx);
        EXPECT_EQ(pen.stKova.new_y, c.sy);
    }
}

// The index is the key number and the entry its notification: keys 0 to 5 give 8 to 13, keys 16
// and 17 give 14 and 15, and the rest give 0. The reader is fresh each time, so a shortcut needs
// no pen move before it.
TEST(PenReport, ShortcutMap) {
    const int want[] = {8, 9, 10, 11, 12, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 14, 15, 0, 0, 0};
    for (int key = 0; key < 21; ++key) {
        SCOPED_TRACE(key);
        VX_PEN_READER_S pen;
        Vx_Pen_Reset(&pen);
        EXPECT_EQ(Vx_Pen_Report(&pen, record({eTabletPenShortcut, S, uint16_t(key), 0}).data()), want[key]);
    }
    VX_PEN_READER_S pen;
    Vx_Pen_Reset(&pen);
    EXPECT_EQ(Vx_Pen_Report(&pen, record({MOVE, S, 0, 0}).data()), 0) << "a shortcut report needs its event";
}

// The two axes end at different raw values. The table fits value * 1920 / 32766 for X and value *
// 1080 / 32655 for Y, cut to whole pixels: 16383 gives 960 and 541. Negative input gives 0, and
// the largest 32-bit value must clamp without overflowing on the way.
TEST(TouchScale, AxesToPixels) {
    struct Case {
        int32_t value;
        int x, y;
    };
    const Case cases[] = {
        {0, 0, 0},           {16383, 960, 541}, {32655, 1913, 1080},      {32766, 1920, 1080},
        {32767, 1920, 1080}, {-5, 0, 0},        {0x7fffffff, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Vx_Touch_ScaleX(c.value), c.x);
        EXPECT_EQ(Vx_Touch_ScaleY(c.value), c.y);
    }
}

TEST(PointerList, Classification) {
    struct Case {
        const char* names;
        // Decides only when no known name is in the list: 0 then means a plain mouse, also for an
        // empty list, and 1 gives -1. A known name wins over it, as the KTC frame with mouse1 set
        // shows.
        int mouse1;
        int want;
    };
    const Case cases[] = {
        {"5:N: Name=\"KOVA Co.,Ltd. ZNA-1\"\n", 0, POINTER_ZNA1},
        {"5:N: Name=\"KOVA Co.,Ltd. ZNA-2\"\n", 0, POINTER_ZNA2},
        {"5:N: Name=\"KOVA Co.,Ltd. ZNB\"\n", 0, POINTER_ZNB},
        {"5:N: Name=\"KTC IRTOUCH T600\"\n14:N: Name=\"KTC IRTOUCH T600 Touch\"\n", 1, POINTER_TOUCH_KTC},
        {"5:N: Name=\"Touch Technology Touch Board\"\n", 0, POINTER_TOUCH_BOARD},
        {"5:N: Name=\"ZNB\" and \"ZNA-2\"\n", 0, POINTER_ZNA2},  // the table's order decides
        {"5:N: Name=\"USB Optical Mouse\"\n", 0, POINTER_MOUSE},
        {"5:N: Name=\"Pointer Panel\"\n", 1, -1},
        {"", 0, POINTER_MOUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        EXPECT_EQ(Vx_Pointer_Classify(c.names, c.mouse1, -1), c.want);
    }
}

// Only the first line counts, and it must be complete and look like an event node. A text without
// a line end is refused even though it starts well, because a cut-off name could point at another
// device.
TEST(PointerList, EventNodeName) {
    struct Case {
        std::string out;
        int ret;
        const char* name;
    };
    const Case cases[] = {
        {"event3\n", 0, "event3"},
        {"event4\nevent5\n", 0, "event4"},
        {"\n", -1, ""},
        {"", -1, ""},
        {"event1234567890123\n", 0, "event1234567890123"},
        {"event12345678901234567", -1, ""},  // cut off: no line end
        {"../../tmp\n", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // Room for 19 characters and the terminator; the longest accepted name in the table has
        // 18.
        char name[20] = "";
        EXPECT_EQ(Vx_Pointer_NodeName(c.out.data(), c.out.size(), name, sizeof name), c.ret);
        // The name is compared only after success; on failure only the return value is checked.
        if (c.ret == 0) {
            EXPECT_STREQ(name, c.name);
        }
    }
}

// Packets have three bytes, and the first always has bit 0x08 set. That is how the stream
// recovers: in 1, 2, 0x0a, 5, 6 the first two lack the bit and are skipped, and the packet starts
// at 0x0a. Once a packet has begun, its other bytes may hold anything, such as 0xff.
TEST(MouseStream, PacketsOutOfSplitAndJoinedReads) {
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> reads;
        std::vector<std::vector<uint8_t>> packets;
    };
    const Case cases[] = {
        {"one per read", {{0x09, 1, 2}, {0x08, 3, 4}}, {{0x09, 1, 2}, {0x08, 3, 4}}},
        {"two in one read", {{0x09, 1, 2, 0x08, 3, 4}}, {{0x09, 1, 2}, {0x08, 3, 4}}},
        {"split across reads", {{0x09}, {1}, {2, 0x18}, {0xff, 0}}, {{0x09, 1, 2}, {0x18, 0xff, 0}}},
        {"a lost byte: the stream finds its step again", {{1, 2, 0x0a, 5, 6}}, {{0x0a, 5, 6}}},
        {"an incomplete tail waits", {{0x09, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One stream state for all reads of a case, since a packet begun in one read may end in a
        // later one.
        VX_PS2_STREAM_S st{};
        std::vector<std::vector<uint8_t>> got;
        for (const auto& r : c.reads)
            for (size_t off = 0; off < r.size();) {
                uint8_t pkt[3];
                VX_BOOL done = VX_FALSE;
                // Feed returns how many bytes it took and stops after a complete packet, so the
                // loop calls it again for the rest of the read. In {2, 0x18} the first call ends
                // one packet and the second begins the next.
                off += Vx_Ps2_Feed(&st, r.data() + off, r.size() - off, pkt, &done);
                if (done) got.push_back({pkt, pkt + 3});
            }
        EXPECT_EQ(got, c.packets);
    }
}

// ---- the threads against the board ----

struct PointerTest : ::testing::Test {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    PointerModel board;  // "mice" is there before the front-end opens it
    CameraPeer peer;
    // Created in SetUp rather than as a plain member, so that the front-end starts only after the
    // drawing state has been reset.
    std::unique_ptr<GuiRun> run;

    void SetUp() override {
        vxminigui::reset();
        run = std::make_unique<GuiRun>();
    }
    // Ends the front-end while the board, the peer and the clock are still there; the members
    // themselves are destroyed only later.
    void TearDown() override { run.reset(); }

    // Moves the board clock until the devices are read and what they posted is handled.
    void settle() {
        ASSERT_TRUE(vxsim::clock_advance_until(
            [&] {
                // Null when the device has no event node, as with a plain mouse; then only the
                // mouse bytes are waited for.
                auto* e = board.events();
                return board.mice_pending() == 0 && (!e || e->pending() == 0);
            },
            1000000000LL, 100000));
        vxsim::clock_advance_ms(VX_POINTER_PLUG_MS);  // a whole pass of each thread after the last read
        ASSERT_TRUE(
            vxsim::clock_hold_until([] { return vxminigui::idle() && vxsim::clock_sleepers() >= GuiRun::kSleepers; }));
    }
    // The screen is set before the plug because attaching picks the cursor from it: 2 on the tool
    // bar, 0 with no screen open.
    void plug(PointerModel::Kind kind, int gui = GUI_NONE) {
        GUI = gui;
        board.plug(kind);
        settle();
    }
};

TEST_F(PointerTest, MouseMovesAndClampsWhateverTheReadsCarry) {
    plug(PointerModel::Mouse);
    EXPECT_EQ(Kova_Device, POINTER_MOUSE);
    EXPECT_EQ(MOUSE_Insert, 1);
    EXPECT_EQ(Cursor, 0);
    struct Case {
        const char* name;
        // Bytes the board hands out per read. A size of 2 cuts the three-byte packets apart, and 0
        // leaves the reads whole.
        size_t chunk;
        std::vector<std::vector<int>> packets;  // buttons, dx, dy
        int x, y, type;
    };
    // The cases share one pointer, so each starts where the last one ended and the order matters.
    // From (960, 540) the first gives (970, 520), since a mouse's positive Y goes up, and the
    // burst then gives 970 + 5 + 5 - 30 = 950. Nine moves of 127 are 1143 px, enough to pass the
    // right and bottom edges; seventeen are 2159, enough to cross the whole width back.
    const Case cases[] = {
        {"one packet", 0, {{0, 10, 20}}, 970, 520, 0},
        {"a burst", 0, {{0, 5, 0}, {0, 5, 0}, {0, -30, -40}}, 950, 560, 0},
        {"split reads", 2, {{1, 1, 1}, {1, 1, 1}, {0, 0, 0}}, 952, 558, 0},
        {"past the right and bottom edge", 0, std::vector<std::vector<int>>(9, {0, 127, -127}), 1920, 1080, 0},
        {"past the left and top edge", 0, std::vector<std::vector<int>>(17, {0, -127, 127}), 0, 0, 0},
        {"button held", 0, {{1, 3, 0}}, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.chunk(c.chunk);
        for (const auto& p : c.packets) board.mice(uint8_t(p[0]), int8_t(p[1]), int8_t(p[2]));
        settle();
        EXPECT_EQ(MOUSE_X, c.x);
        EXPECT_EQ(MOUSE_Y, c.y);
        EXPECT_EQ(MOUSE_Type, c.type);
    }
}

TEST_F(PointerTest, DetachOnTheToolBarPutsTheFrameOnTheSplitButton) {
    plug(PointerModel::Mouse, GUI_LOGOMENU);
    EXPECT_EQ(Cursor, 2);
    // Without a pointer the keys steer the tool bar, so the frame has to land on a button: cursor
    // 3 and a 48 x 48 frame at (60, 867).
    board.unplug();
    settle();
    EXPECT_EQ(MOUSE_Insert, 0);
    EXPECT_EQ(Kova_Device, POINTER_NONE);
    EXPECT_EQ(Cursor, 3);
    EXPECT_EQ(Frame_dx, 60);
    EXPECT_EQ(Frame_dy, 867);
    EXPECT_EQ(Menudy, 867);
    EXPECT_EQ(Frame_dw, 48);
    EXPECT_EQ(Frame_dh, 48);
    // A later device is tracked at once.
    board.plug(PointerModel::Mouse);
    // Queued right behind the plug, without settling in between, so the move must survive the
    // attaching. The result is 960 + 4.
    board.mice(0, 4, 0);
    settle();
    EXPECT_EQ(MOUSE_Insert, 1);
    EXPECT_EQ(MOUSE_X, 964);
}

TEST_F(PointerTest, UnknownDeviceWithTwoNodesIsNotTracked) {
    plug(PointerModel::Unknown);
    // The settle below returns only once these bytes have been read, so the unchanged position
    // shows that they were dropped and not merely still waiting.
    board.mice(1, 50, 50);
    settle();
    EXPECT_EQ(MOUSE_Insert, 0);
    EXPECT_EQ(Kova_Device, POINTER_NONE);
    EXPECT_EQ(MOUSE_X, 960);
    EXPECT_EQ(MOUSE_Type, 0);
}

TEST_F(PointerTest, TabletFoundWhenItsEventNodeComesLate) {
    GUI = GUI_LOGOMENU;
    // Set before the plug, so that the first lookups after it already fail and the front-end has
    // to try again.
    board.fail_lookups(2);
    board.plug(PointerModel::Zna2, 20000000);  // the node 20 ms after the mouse node
    // Guards the test itself: if the node were there already, the late case would not be
    // exercised.
    EXPECT_FALSE(board.event_node_ready());
    ASSERT_TRUE(vxsim::clock_advance_until([&] { return board.event_node_ready(); }, 1000000000LL));
    // The first move only acquires the pen at X 960; the second adds 400 units, which is 48 px.
    board.pen(eTabletPenMove, 8000, 5000);
    board.pen(eTabletPenMove, 8000 + 400, 5000);
    settle();
    EXPECT_EQ(Kova_Device, POINTER_ZNA2);
    EXPECT_EQ(MOUSE_X, 960 + 48);
    EXPECT_EQ(MOUSE_Y, 540);
    EXPECT_EQ(MOUSE_Type, 0);
}

// Reports that come faster than the pointer thread takes them all reach the
// window: a press lost behind the strokes after it would join the new stroke
// to where the pen was released last.
TEST_F(PointerTest, BurstOfPenReportsKeepsThePress) {
    plug(PointerModel::Zna1, GUI_LOGOMENU);
    // Tablet units that land on whole pixels: X 0.12 and Y 0.108 pixels each.
    auto pen = [&](uint8_t event, int x, int y) { board.pen(event, uint16_t(x * 100 / 12), uint16_t(y * 1000 / 108)); };
    // A first stroke from (396, 270) to (456, 270).
    pen(MOVE, 396, 270);
    // The move before has acquired the pen, so this is the press; the next report draws and the
    // last one releases.
    pen(TIP, 396, 270);
    pen(TIP, 456, 270);
    pen(MOVE, 456, 270);
    // The first stroke is finished here, so its end at (456, 270) is the point a lost press would
    // draw from.
    settle();
    EXPECT_EQ(vxminigui::pixel(420, 270), 0xFFFF0000u);
    // The pen lifts and comes down again far away, all in one burst.
    pen(MOVE, 900, 648);
    pen(TIP, 900, 648);
    pen(TIP, 960, 648);
    pen(MOVE, 960, 648);
    settle();
    EXPECT_EQ(vxminigui::pixel(930, 648), 0xFFFF0000u) << "the second stroke";
    // Exactly halfway between (456, 270) and (900, 648), so a line joining the two strokes would
    // pass through this pixel.
    EXPECT_NE(vxminigui::pixel(678, 459), 0xFFFF0000u) << "no line between the strokes";
    EXPECT_EQ(MOUSE_Type, 0);
}

TEST_F(PointerTest, TabletShortcuts) {
    plug(PointerModel::Zna1, GUI_LOGOMENU);
    struct Case {
        const char* name;
        uint8_t key;
        // Copied to MenuStop. While it is 1, camera mode and quit send nothing and the screen
        // stays as it is.
        int menu_stop;
        std::vector<std::string> to_camera;
        int penopen;
        int gui;  // the screen after it
    };
    // The last two cases belong together: penopen is not reset between cases, so the first press
    // of key 4 opens the palette and the second closes it.
    const Case cases[] = {
        {"camera mode", 0, 0, {"{\"cmdType\":3223}"}, 0, GUI_NONE},
        {"camera mode while a record request waits", 0, 1, {}, 0, GUI_LOGOMENU},
        {"teaching mode", 2, 0, {"{\"cmdType\":3122}"}, 0, GUI_LOGOMENU},
        {"quit", 5, 0, {"{\"cmdType\":3121}"}, 0, GUI_LOGOMENU},
        {"quit while a record request waits", 5, 1, {}, 0, GUI_LOGOMENU},
        {"no shortcut", 6, 0, {}, 0, GUI_LOGOMENU},
        {"white balance does nothing", 1, 0, {}, 0, GUI_LOGOMENU},
        {"settings opens the palette", 4, 0, {}, 1, GUI_LOGOMENU},
        {"settings again closes it", 4, 0, {}, 0, GUI_LOGOMENU},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back each time, because the first case leaves the screen at GUI_NONE.
        GUI = GUI_LOGOMENU;
        MenuStop = c.menu_stop;
        // Reading empties the list, so the comparison below sees only what this shortcut sent.
        peer.received();
        board.shortcut(c.key);
        settle();
        EXPECT_EQ(peer.received(), c.to_camera);
        EXPECT_EQ(penopen, c.penopen);
        EXPECT_EQ(GUI, c.gui);
        // No pen report yet: the pointer stays where it was.
        EXPECT_EQ(MOUSE_X, 960);
        EXPECT_EQ(MOUSE_Y, 540);
    }
}

// A tap on the freeze button: the button from "mice", the position from the
// frame's event node, the press and release posted when each frame's records
// say so.
TEST_F(PointerTest, TouchFrameTapsTheFreezeButton) {
    struct Case {
        PointerModel::Kind kind;
        int kind_no;
    };
    for (const Case& c :
         {Case{PointerModel::TouchKtc, POINTER_TOUCH_KTC}, Case{PointerModel::TouchBoard, POINTER_TOUCH_BOARD}}) {
        SCOPED_TRACE(c.kind_no);
        plug(c.kind, GUI_LOGOMENU);
        EXPECT_EQ(Kova_Device, c.kind_no);
        // The tap toggles this, so it is cleared for each frame type; otherwise the second round
        // would begin with the 1 left by the first.
        FREEZE = 0;
        peer.received();
        // The button arrives before any position. Acting on it at once would press whatever lies
        // under the old pointer position, so no command may go out yet.
        board.mice(1, 0, 0);
        settle();
        EXPECT_EQ(peer.received(), std::vector<std::string>{}) << "the press waits for the position";
        // Two frames with the same position. The first is closed at once; the second stays open
        // until the touch record below has been added, so position and press arrive together. With
        // the scaling above, 1434 is X 84 and 21468 is Y 710.
        for (int i = 0; i < 2; ++i) {
            board.touch(3, 53, 1434);   // X 84
            board.touch(3, 54, 21468);  // Y 710
            if (i == 0) board.touch(0, 0, 0);
        }
        board.touch(1, 330, 1);
        board.touch(0, 0, 0);
        settle();
        EXPECT_EQ(MOUSE_X, 84);
        EXPECT_EQ(MOUSE_Y, 710);
        EXPECT_EQ(peer.received(), std::vector<std::string>{"{\"cmdType\":3017}"});
        EXPECT_EQ(FREEZE, 1);
        // The release comes in two parts as well, first from the mouse node and then from the
        // event node. Neither may send the freeze command a second time.
        board.mice(0, 0, 0);
        settle();
        board.touch(1, 330, 0);
        board.touch(0, 0, 0);
        settle();
        EXPECT_EQ(MOUSE_Type, 0);
        EXPECT_EQ(peer.received(), std::vector<std::string>{}) << "a release does not press again";
        board.touch(3, 54, 32767);  // past the frame's calibrated edge
        settle();
        EXPECT_EQ(MOUSE_Y, 1080);
        // Detached before the next kind is plugged, so each frame type is recognised from a state
        // with no device.
        board.unplug();
        settle();
        EXPECT_EQ(Kova_Device, POINTER_NONE);
    }
}

}  // namespace
