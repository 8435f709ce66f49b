// The autofocus plug-in: the reduction of the ISP's statistics to window focus
// values, the window and weight commands, and the command gate.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <thread>
#include <vector>

#include "isp_stats_stub.h"
#include "support/stdout_of.h"
#include "vx_af.h"

// Found by argument lookup, so in the record's own (global) namespace.
inline bool operator==(const FOCUS_WIN_S &x, const FOCUS_WIN_S &y) { return memcmp(&x, &y, sizeof x) == 0; }

namespace {

using Windows = std::array<FOCUS_WIN_S, MAX_AF_WINDOW>;
using Weights = std::array<std::array<VX_UINT8, AF_GRID>, AF_GRID>;
using Values = std::array<VX_UINT32, MAX_AF_WINDOW>;

// The set the lens library sends at its start: entire, primary, tilt A, B, C.
const Windows kLensWindows = {{{0, 0, 7, 7}, {2, 2, 5, 5}, {5, 1, 6, 2}, {5, 5, 6, 6}, {0, 3, 1, 4}}};
const Windows kBuiltInWindows = {{{0, 0, 7, 7}, {2, 2, 5, 5}, {3, 0, 4, 1}, {1, 6, 3, 7}, {6, 6, 7, 7}}};
// Five one-cell windows.
const Windows kCellWindows = {{{0, 0, 0, 0}, {3, 5, 3, 5}, {7, 7, 7, 7}, {6, 1, 6, 1}, {2, 0, 2, 0}}};

Weights filled(VX_UINT8 v) {
    Weights w;
    for (auto &row : w) row.fill(v);
    return w;
}

// The table at load: 1 on the border of the grid, 2 inside, so w[0][3] is 1 and w[3][3] is 2. No
// weight is zero, so no window inside the grid can be refused against it.
Weights built_in_weights() {
    Weights w = filled(2);
    for (int i = 0; i < AF_GRID; ++i) w[0][i] = w[7][i] = w[i][0] = w[i][7] = 1;
    return w;
}

// The set is taken by value because the command wants a writable pointer while callers pass
// constants. The result goes back unchecked so that a test can expect a refusal.
VX_INT32 set_windows(Windows w) { return VX_AfCtrl(0, AFCtrlSetAFWin, w.data()); }
VX_INT32 set_weights(Weights w) { return VX_AfCtrl(0, AFCtrlSetWeight, w.data()); }
// Uses EXPECT since an ASSERT may not stand in a function that returns a value; should the command
// fail, the zeroed set comes back rather than stray memory.
Windows get_windows() {
    Windows w{};
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlGetAFWin, w.data()), 0);
    return w;
}
Weights get_weights() {
    Weights w{};
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlGetWeight, w.data()), 0);
    return w;
}
FV_CELL_S get_cells() {
    FV_CELL_S c{};
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlGetAFCell, &c), 0);
    return c;
}

// Cell [a][b] numbered x = 8a + b: af_h_d1 2x and af_v_d2 2, so its focus
// value is (3 x 2x + 2) / 2 = 3x + 1.
HW_U64 ramp_h1(int a, int b) { return 2 * (8 * a + b); }
HW_U64 two(int, int) { return 2; }
HW_U64 zero(int, int) { return 0; }

class AfPlug : public testing::Test {
protected:
    // Windows and weights are checked against each other. The windows go in against the table held
    // now, which load or TearDown left free of zeros; the all-one table then suits any windows.
    // The new Stub also empties devs, so a test counts only its own requests.
    void SetUp() override {
        afstub::stub() = afstub::Stub{};
        afstub::fill_cells(afstub::stub().stats, ramp_h1, two);
        ASSERT_EQ(set_windows(kLensWindows), 0);
        ASSERT_EQ(set_weights(filled(1)), 0);
    }
    // Back to the state at load, so the tests hold in any order in one process.
    void TearDown() override {
        VX_AfExit(0);
        // The weights go back first: the built-in table has no zero, so it is accepted whatever
        // windows the test left, and the built-in windows are then accepted too.
        EXPECT_EQ(set_weights(built_in_weights()), 0);
        EXPECT_EQ(set_windows(kBuiltInWindows), 0);
    }
    static Values read() {
        Values v{};
        EXPECT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), 0);
        return v;
    }
};

// Uses no fixture, whose SetUp would replace the state under test; it can run after other tests
// only because their TearDown restores this state.
TEST(AfPlugAtLoad, WindowsWeightsAndVersionAreTheBuiltInOnes) {
    EXPECT_EQ(get_windows(), kBuiltInWindows);
    EXPECT_EQ(get_weights(), built_in_weights());
    EXPECT_STREQ(VX_Get_AFLibVersion(), "vxaf_lib:v5.1.0.20220621-Beta");
}

// With all weights 1 the result is the mean of 3x + 1, rounded down: tilt C holds x = 3, 4, 11,
// 12, so 23.5 gives 23. With row weights its rows 0 and 1 count 1 and 2: (10 + 13 + 2 x 34 + 2 x
// 37) / 6 = 27.5 gives 27.
TEST_F(AfPlug, EachWindowGivesTheWeightedMeanOfItsCells) {
    Weights by_row;  // weight a + 1 on row a: a transposed grid would show
    for (int a = 0; a < AF_GRID; ++a) by_row[a].fill(static_cast<VX_UINT8>(a + 1));
    struct Case {
        const char *name;
        Weights weights;
        Values expected;  // entire, primary, tilt A, B, C
    };
    const Case cases[] = {
        {"all ones", filled(1), {95, 95, 137, 149, 23}},
        {"row weights", by_row, {123, 102, 138, 150, 27}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(set_weights(c.weights), 0);
        EXPECT_EQ(read(), c.expected);
    }
    EXPECT_EQ(afstub::stub().devs, std::vector<int>({0, 0}));  // one request of ISP device 0 per read
}

// One-cell windows with weight 1 return the cell's focus value itself, so each expected number
// follows from one cell. High bits are dropped before the halving: 3 x 0x05555556 = 0x10000002
// leaves 2, which gives 1.
TEST_F(AfPlug, ACellsFocusValueWrapsIn32Bits) {
    isp_af_stats_s &st = afstub::stub().stats;
    afstub::fill_cells(st, zero, zero);
    st.af_h_d1[0][0] = 10, st.af_v_d2[0][0] = 4;       // (30 + 4) / 2
    st.af_h_d1[3][5] = (1ull << 32) + 10;              // only the low 32 bits count
    st.af_v_d2[7][7] = (1u << 28) + 1000;              // only the bits below 2^28, halved
    st.af_h_d1[6][1] = 0x05555556;                     // 3 x that is 2^28 + 2
    st.af_h_d1[2][0] = 1000, st.af_v_d2[2][0] = 1000;  // (3000 + 1000) / 2
    st.af_h_d2[0][1] = 0x1234567890;                   // shifted by 4, kept to 32 bits
    ASSERT_EQ(set_windows(kCellWindows), 0);
    EXPECT_EQ(read(), (Values{17, 15, 500, 1, 2000}));

    const FV_CELL_S c = get_cells();
    EXPECT_EQ(c.af_h_d1[0][0], 0u);
    // The raw cells are shifted before they are cut to 32 bits, so bit 32 survives here as bit 28,
    // although the focus value of the same cell ignored it.
    EXPECT_EQ(c.af_h_d1[3][5], 0x10000000u);
    EXPECT_EQ(c.af_v_d2[7][7], 16777278u);
    EXPECT_EQ(c.af_h_d2[0][1], 0x23456789u);
    EXPECT_EQ(c.af_h_d2[4][4], 0x50000u);
    EXPECT_EQ(c.af_v_d1[4][4], 0x70000u);
}

TEST_F(AfPlug, AFailedStatisticsRequestIsReportedAndChangesNothing) {
    // This read stores the ramp's cells, up to 126 >> 4 = 7. The record then turns to all 2, which
    // would be stored as 2 >> 4 = 0, so an update on failure would show.
    read();
    const FV_CELL_S before = get_cells();
    afstub::fill_cells(afstub::stub().stats, two, two);
    afstub::stub().result = -1;
    Values v = {1, 2, 3, 4, 5};
    EXPECT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), -1);
    EXPECT_EQ(v, (Values{1, 2, 3, 4, 5}));
    const FV_CELL_S after = get_cells();
    EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
}

TEST_F(AfPlug, AWindowWithoutWeightIsRefusedWhereItEnters) {
    struct Case {
        FOCUS_WIN_S tilt_a;
        bool accepted;
    };
    const Case cases[] = {
        {{5, 1, 6, 2}, true},      {{0, 0, 0, 0}, true},
        {{7, 7, 7, 7}, true},      {{6, 1, 5, 2}, false},  // start past its end
        {{5, 2, 6, 1}, false},                             //
        {{0, 0, 8, 7}, false},                             // beyond the grid
        {{0, 0, 7, 8}, false},                             //
        {{8, 8, 8, 8}, false},                             // no cell at all
        {{65535, 0, 0, 0}, false},                         //
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.tilt_a.startx << "," << c.tilt_a.starty << "," << c.tilt_a.endx << ","
                                        << c.tilt_a.endy);
        // Only tilt A changes, yet a refusal must keep all five windows: the set is taken whole or
        // not at all.
        Windows w = kLensWindows;
        w[2] = c.tilt_a;
        const std::string out = vxtest::stdout_of([&] { EXPECT_EQ(set_windows(w), c.accepted ? 0 : -1); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(get_windows(), c.accepted ? w : kLensWindows);
        ASSERT_EQ(set_windows(kLensWindows), 0);
    }
}

TEST_F(AfPlug, AWeightTableThatEmptiesAWindowIsRefused) {
    Weights tilt_a_off = filled(1);  // tilt A holds [5..6][1..2]
    for (int a : {5, 6})
        for (int b : {1, 2}) tilt_a_off[a][b] = 0;
    Weights tilt_a_part = tilt_a_off;
    tilt_a_part[6][2] = 9;
    Weights only_tilt_c = filled(0);
    only_tilt_c[0][3] = 1;
    struct Case {
        const char *name;
        Weights weights;
        bool accepted;
    };
    const Case cases[] = {
        {"all zero", filled(0), false},
        {"tilt A zero", tilt_a_off, false},
        {"one cell of tilt A weighted", tilt_a_part, true},
        {"only a cell of tilt C", only_tilt_c, false},
        {"all 255", filled(255), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(set_weights(c.weights), c.accepted ? 0 : -1);
        EXPECT_EQ(get_weights(), c.accepted ? c.weights : filled(1));
        ASSERT_EQ(set_weights(filled(1)), 0);
    }

    // A window may not move onto cells without weight either.
    Weights row0_off = filled(1);
    row0_off[0].fill(0);
    ASSERT_EQ(set_weights(row0_off), 0);
    Windows w = kLensWindows;
    // Tilt C shrinks to [0][3..4], whose weights are both 0; in its old place it still had row 1.
    w[4] = {0, 3, 0, 4};
    EXPECT_EQ(set_windows(w), -1);
    EXPECT_EQ(get_windows(), kLensWindows);
    // Without row 0 the entire window averages rows 1 to 7, mean x 35.5, so 107.5 gives 107; tilt
    // C keeps x = 11 and 12, so 35.5 gives 35.
    EXPECT_EQ(read(), (Values{95 + 12, 95, 137, 149, 35}));  // row 0 no longer counts
}

TEST_F(AfPlug, GettersWriteExactlyTheirRecords) {
    // The 8 bytes of 0xEE past the record are a guard: they must still be there after the getter.
    std::vector<VX_UINT8> buf(sizeof(Windows) + 8, 0xEE);
    ASSERT_EQ(VX_AfCtrl(0, AFCtrlGetAFWin, buf.data()), 0);
    EXPECT_EQ(memcmp(buf.data(), kLensWindows.data(), 40), 0);
    EXPECT_EQ(std::vector<VX_UINT8>(buf.begin() + 40, buf.end()), std::vector<VX_UINT8>(8, 0xEE));

    buf.assign(64 + 8, 0xEE);
    ASSERT_EQ(VX_AfCtrl(0, AFCtrlGetWeight, buf.data()), 0);
    EXPECT_EQ(std::vector<VX_UINT8>(buf.begin(), buf.begin() + 64), std::vector<VX_UINT8>(64, 1));
    EXPECT_EQ(std::vector<VX_UINT8>(buf.begin() + 64, buf.end()), std::vector<VX_UINT8>(8, 0xEE));
}

TEST_F(AfPlug, TheGateRefusesAWrongHandleOrNoBuffer) {
    std::vector<VX_UINT8> buf(1024, 0xEE);
    // The range takes in 9, which succeeds with handle 0 and a buffer; refused here, it shows that
    // the gate comes before the choice of command. The 0xEE bytes would pass as a weight table, so
    // a setter let through would show in get_weights().
    for (VX_UINT32 cmd = 0; cmd <= 9; ++cmd) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(vxtest::stdout_of([&] {
                      EXPECT_EQ(VX_AfCtrl(1, cmd, buf.data()), -1);
                      EXPECT_EQ(VX_AfCtrl(-1, cmd, buf.data()), -1);
                      EXPECT_EQ(VX_AfCtrl(0, cmd, nullptr), -1);
                  }),
                  "");
    }
    EXPECT_EQ(buf, std::vector<VX_UINT8>(1024, 0xEE));
    EXPECT_TRUE(afstub::stub().devs.empty());
    EXPECT_EQ(get_windows(), kLensWindows);
    EXPECT_EQ(get_weights(), filled(1));
}

TEST_F(AfPlug, IdleUnknownAndUnbuiltCommandsSucceedAndChangeNothing) {
    struct Case {
        VX_UINT32 cmd;
        const char *printed;
    };
    const Case cases[] = {
        {AFCtrlIdle, ""},
        {AFCtrlSetMode, "AFCtrlSetMode no func\n"},
        {AFCtrlSetAFConfig, "AFCtrlSetAFConfig no func\n"},
        {9, ""},
        {0xFFFFFFFF, ""},
    };
    // The buffer is real so that the gate lets the commands through; its pattern then shows that
    // none of them writes to it.
    std::vector<VX_UINT8> buf(1024, 0xEE);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(vxtest::stdout_of([&] { EXPECT_EQ(VX_AfCtrl(0, c.cmd, buf.data()), 0); }), c.printed);
    }
    EXPECT_EQ(buf, std::vector<VX_UINT8>(1024, 0xEE));
    EXPECT_TRUE(afstub::stub().devs.empty());
    EXPECT_EQ(get_windows(), kLensWindows);
}

TEST_F(AfPlug, AReadNeverMixesTwoWindowSets) {
    // One thread reads as the vsync thread does while another swaps the window
    // set as the adjust-mode channel may: every read matches one whole set.
    const Values lens = {95, 95, 137, 149, 23};
    // The two results differ in all five places, so one value from the wrong set makes a read
    // match neither. Weights and statistics stay fixed meanwhile.
    const Values cells = {1, 88, 190, 148, 49};  // 3x + 1 of the cells 0, 29, 63, 49, 16
    std::thread swapper([] {
        for (int i = 0; i < 2000; ++i) ASSERT_EQ(set_windows(i % 2 ? kLensWindows : kCellWindows), 0);
    });
    int mixed = 0;
    for (int i = 0; i < 2000; ++i) {
        Values v{};
        FV_CELL_S c;
        ASSERT_EQ(VX_AfCtrl(0, AFCtrlRead, v.data()), 0);
        ASSERT_EQ(VX_AfCtrl(0, AFCtrlGetAFCell, &c), 0);
        if (v != lens && v != cells) ++mixed;
    }
    swapper.join();
    EXPECT_EQ(mixed, 0);
}

}  // namespace
