// The lens task's decisions on the lens state: the operation of a tick, the
// drive countdown, the control-rate change, and the command handlers' checks
// and limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lens_msg.h"
#include "lens_rules.h"

namespace {

// Hand-built inputs go straight into the rule functions and the returned values are compared, with
// no driver message or task involved. Many tests are tables whose rows are independent of each
// other. The countdown, rate-change and acceleration tests instead call one function tick after
// tick on the same object, because the result depends on what earlier calls left there. The
// command tests share one path: a State builder describes the lens, a CmdCase row adds the command
// and expected result, and run() passes both to lens_cmd_check. Limits that adjust a value rather
// than refuse a command are tested separately at the end.
constexpr uint8_t AF = LENS_FOCUS_MODE_AF;
constexpr uint8_t MF = LENS_FOCUS_MODE_MF;

// The focus mode decides only when no higher-ranking flag is set. Zoom alone gives LENS_OPE_AF in
// AF but LENS_OPE_MANUAL_ZOOM in MF, and a focus flag with neither mode gives LENS_OPE_NONE.
TEST(TickRules, OperationByPriority) {
    struct Case {
        uint32_t word;
        uint8_t focus_mode;
        LENS_OPE_E ope;
    };
    // Many rows set a flag together with the one ranked just below it, so the rows chain into one
    // full order: ND_TRACK beats IS_ALIGN, IS_ALIGN beats BF, and so on down to NEAR_LIM. A new
    // operation needs a row against each neighbour. The INIT row sets bits 1 to 29 except the two
    // flags that outrank it.
    const Case cases[] = {
        {0, MF, LENS_OPE_MF},
        {0, AF, LENS_OPE_AF},
        {0x03E00000, MF, LENS_OPE_MF},  // bits 21..25 alone make no pattern
        {LENS_ST_SUSPEND | LENS_ST_ZOOM, MF, LENS_OPE_SUSPEND},
        {LENS_ST_SUSPEND | LENS_ST_DZOOM_MODIFIED | LENS_ST_INIT, MF, LENS_OPE_SUSPEND},
        {LENS_ST_DZOOM_MODIFIED | LENS_ST_INIT, MF, LENS_OPE_DZOOM_MODIFIED},
        {LENS_ST_INIT | (0x3FFFFFFE & ~(LENS_ST_SUSPEND | LENS_ST_DZOOM_MODIFIED)), AF, LENS_OPE_INIT},
        {LENS_ST_ND_TRACK | LENS_ST_IS_ALIGN, MF, LENS_OPE_ND_TRACK},
        {LENS_ST_IS_ALIGN | LENS_ST_BF, MF, LENS_OPE_IS_ALIGN},
        {LENS_ST_BF | LENS_ST_BF10, MF, LENS_OPE_BF},
        {LENS_ST_BF10 | LENS_ST_COMP_TEST, MF, LENS_OPE_BF10},
        {LENS_ST_COMP_TEST | LENS_ST_VARI_TEST, MF, LENS_OPE_COMP_TEST},
        {LENS_ST_VARI_TEST | LENS_ST_SPECIAL, MF, LENS_OPE_VARI_TEST},
        {LENS_ST_SPECIAL | LENS_ST_DZOOM, MF, LENS_OPE_SPECIAL},
        {LENS_ST_DZOOM | LENS_ST_NEAR_LIM, MF, LENS_OPE_DZOOM},
        {LENS_ST_NEAR_LIM | LENS_ST_ZOOM, AF, LENS_OPE_NEAR_LIM},
        {LENS_ST_ZOOM, AF, LENS_OPE_AF},
        {LENS_ST_ZOOM, MF, LENS_OPE_MANUAL_ZOOM},
        {LENS_ST_ZOOM | LENS_ST_FOCUS, MF, LENS_OPE_MANUAL_ZOOM},
        {LENS_ST_FOCUS, MF, LENS_OPE_MF},
        {LENS_ST_ZOOM, 0, LENS_OPE_MANUAL_ZOOM},
        {LENS_ST_FOCUS, 0, LENS_OPE_NONE},  // neither focus mode
    };
    // Each word passes through lens_tick_pattern first, as a raw state word would, so the table
    // also covers the case where bits 21..25 are dropped.
    for (const auto& c : cases)
        EXPECT_EQ(lens_select_ope(lens_tick_pattern(c.word), c.focus_mode), c.ope) << std::hex << c.word;
    // Bits 21..25 are not masked out one by one. Alone they yield 0, but any other bit, here bit
    // 0, keeps them in the returned word.
    EXPECT_EQ(lens_tick_pattern(0x03E00000), 0u);
    EXPECT_EQ(lens_tick_pattern(0x03E00001), 0x03E00001u);  // the whole word
}

// The pattern is passed directly, without lens_tick_pattern. It is the flags together with the
// focus mode that decide, so several flags appear twice with only the mode or a companion flag
// changed.
TEST(TickRules, DriveWantedByPatternAndFocusMode) {
    struct Case {
        uint32_t pattern;
        uint8_t focus_mode;
        bool wanted;
    };
    // AF_ACTIVE wants the drive in AF but not in MF, unless IS_ALIGN is set with it. ONE_PUSH is
    // the reverse: wanted in MF, not in AF. IS_ALIGN or DZOOM alone in MF wants none.
    const Case cases[] = {
        {0, MF, false},
        {LENS_ST_INIT, MF, true},
        {LENS_ST_BF, MF, true},
        {LENS_ST_ZOOM, MF, true},
        {LENS_ST_FOCUS, AF, true},
        {LENS_ST_SPECIAL, MF, true},
        {LENS_ST_SUSPEND | LENS_ST_ZOOM, MF, true},
        {LENS_ST_BF10, MF, true},  // the presets move all three groups
        {LENS_ST_COMP_TEST, MF, true},
        {LENS_ST_VARI_TEST, AF, true},
        {LENS_ST_IS_ALIGN, MF, false},
        {LENS_ST_IS_ALIGN | LENS_ST_AF_ACTIVE, MF, true},  // the alignment's autofocus
        {LENS_ST_DZOOM, MF, false},
        {LENS_ST_AF_ACTIVE, AF, true},
        {LENS_ST_AF_ACTIVE, MF, false},
        {LENS_ST_ONE_PUSH_TRIG, MF, true},
        {LENS_ST_ONE_PUSH, MF, true},
        {LENS_ST_ONE_PUSH, AF, false},
        {LENS_ST_NEAR_LIM, MF, true},  // both move the focus group
        {LENS_ST_ND_TRACK, AF, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lens_drive_wanted(c.pattern, c.focus_mode), c.wanted) << std::hex << c.pattern;
}

TEST(TickRules, DriveGoesOutOnTheTwoTicksAfterMotion) {
    // Ticks with motion, then none: D0 00 on every moving tick and two more.
    const bool moving[] = {true, true, false, false, false, false, true, false, false, false};
    // Motion on ticks 0 and 1 keeps the drive on through tick 3. Motion on tick 6 restarts the
    // count, so ticks 7 and 8 still drive and tick 9 does not.
    const bool drive[] = {true, true, true, true, false, false, true, true, true, false};
    // The countdown lives in this variable between calls, so it must be declared outside the loop.
    // Resetting it on each tick would lose the two trailing drives.
    uint8_t wait_flag = 0;
    // sizeof gives the number of elements here only because a bool takes one byte. An array of a
    // wider type would make the loop run past its end.
    for (size_t i = 0; i < sizeof(moving); ++i)
        EXPECT_EQ(lens_drive_countdown(&wait_flag, moving[i] ? VX_TRUE : VX_FALSE), drive[i]) << "tick " << i;
}

// The return value says whether the tick is held, and the output argument carries the new rate on
// the single tick that switches. Both have to be checked, since five of the six held ticks report
// a rate of 0.
TEST(TickRules, ControlRateChangeHoldsSixTicksAndSwitchesOnTheThird) {
    LENS_CYCLE_S cycle = {};
    // Starting from -1 shows that the call writes the 0 itself even when no change is pending.
    int32_t rate = -1;
    EXPECT_FALSE(lens_ctrl_cycle_tick(&cycle, &rate));
    EXPECT_EQ(rate, 0);
    // Requested on tick n; ticks n + 1 .. n + 6 hold, n + 3 switches.
    lens_ctrl_cycle_request(&cycle, 15);
    // One entry for each held tick. The rate 15 appears only in the third, with two held ticks
    // before it and three after.
    const int32_t switched[] = {0, 0, 15, 0, 0, 0};
    for (int32_t expect : switched) {
        EXPECT_TRUE(lens_ctrl_cycle_tick(&cycle, &rate));
        EXPECT_EQ(rate, expect);
    }
    // The seventh call is the first that is not held, and the request flag is back at 0 by then,
    // so the change does not repeat.
    EXPECT_FALSE(lens_ctrl_cycle_tick(&cycle, &rate));  // n + 7 runs its operation
    EXPECT_EQ(cycle.ctrl_cycle_change_ope_flg, 0);
}

// A result of 0 means that no change is needed or allowed; other results are the rate to switch
// to.
TEST(TickRules, ControlRateOfARequest) {
    struct Case {
        int32_t mode;
        bool adjust;
        uint32_t pattern;
        int32_t status;
        int32_t current;
        int32_t rate;
    };
    // Status 2 is where the modes differ: from 30, mode 0 goes to 15, while from 15, mode 1 goes
    // to 30. A zoom or focus flag stops mode 0 from changing, but mode 1 still goes from 30 to 15
    // with the zoom flag set. Adjust mode gives 0 in both.
    const Case cases[] = {
        {0, false, 0, 0, 15, 30},
        {0, false, 0, 1, 30, 15},
        {0, false, 0, 2, 30, 15},
        {0, false, 0, 2, 15, 0},              // already at that rate
        {0, false, LENS_ST_FOCUS, 2, 30, 0},  // a zoom command during a focus drive
        {0, false, LENS_ST_ZOOM, 0, 15, 0},
        {1, false, LENS_ST_ZOOM, 1, 30, 15},  // one-push AF ignores running drives
        {1, false, 0, 2, 15, 30},
        {1, false, 0, 0, 15, 30},
        {1, false, 0, 0, 30, 0},
        {0, true, 0, 0, 15, 0},  // adjust mode
        {1, true, 0, 1, 30, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lens_ctrl_cycle_rate(c.mode, c.adjust ? VX_TRUE : VX_FALSE, c.pattern, c.status, c.current), c.rate)
            << c.mode << " " << c.adjust << " " << c.pattern << " " << c.status << " " << c.current;
}

// Speeds step 9, 10, 11, 13, 14, with 12 skipped. Frame-rate index 0 steps on every third tick and
// the other two on every second one.
TEST(ZoomRules, StandardZoomAccelerates) {
    struct Run {
        uint8_t fps_indx;
        uint8_t dzoom_mode;
        std::vector<uint8_t> speeds;
    };
    // The fifteenth entry of the first run matters: a further step would be due there, and the
    // speed stays at 14, which shows the ceiling.
    const Run runs[] = {
        // 30 a second: 9 for two ticks, 10 from the third, 11 from the sixth,
        // 13 from the ninth, 14 from the twelfth.
        {0, 0, {9, 9, 10, 10, 10, 11, 11, 11, 13, 13, 13, 14, 14, 14, 14}},
        {2, 0, {9, 10, 10, 11, 11, 13, 13, 14, 14}},
        {1, 1, {9, 10, 10, 11, 11, 13, 13, 14, 14}},
    };
    for (const Run& run : runs) {
        // Each run needs a fresh structure, because the acceleration keeps its progress in it and
        // a leftover count would shift the later steps.
        LENS_INFO_S info = lens_info_default();
        info.fps_indx = run.fps_indx;
        info.dzoom_mode = run.dzoom_mode;
        info.zoom_speed = 9;
        // The digital speed starts equal to the optical one, so in the run with dzoom_mode 1 it
        // must still read 9 while zoom_speed climbs to 14.
        info.dzoom_speed = 9;
        info.zoom_accel = 1;
        for (size_t tick = 0; tick < run.speeds.size(); ++tick) {
            // The call comes before the comparison, so speeds[0] is the speed after the first
            // tick, not the starting value.
            lens_zoom_accel(&info);
            EXPECT_EQ(info.zoom_speed, run.speeds[tick]) << int(run.fps_indx) << " tick " << tick + 1;
            // The digital zoom speed follows in combine mode only.
            EXPECT_EQ(info.dzoom_speed, run.dzoom_mode == 0 ? run.speeds[tick] : 9) << tick + 1;
        }
    }
    // A variable-speed zoom keeps its speed.
    LENS_INFO_S info = lens_info_default();
    info.zoom_speed = 6;
    info.zoom_accel = 0;
    // Twenty ticks are more than any run above needs to reach its top speed, so an acceleration
    // that ignored zoom_accel would show up here.
    for (int tick = 0; tick < 20; ++tick) lens_zoom_accel(&info);
    EXPECT_EQ(info.zoom_speed, 6);
}

TEST(ZoomRules, OpticalPartOfTheRange) {
    struct Case {
        uint16_t curr, dest;
        bool optical;
    };
    // The current position decides first: below 0x4000 the result is true even for a destination
    // of 0x7C00, and above it false even for a destination of 0. Only at exactly 0x4000 does the
    // destination matter, where 0x4000 or less is true and 0x4001 is false.
    const Case cases[] = {
        {0, 0x7C00, true},       {0x3FFF, 0x7C00, true}, {0x4000, 0x4000, true},  {0x4000, 0x3000, true},
        {0x4000, 0x4001, false}, {0x4001, 0, false},     {0x7C00, 0x7C00, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lens_zoom_in_optical_part(c.curr, c.dest), c.optical) << c.curr << " " << c.dest;
}

constexpr int32_t OK = 0;
constexpr int32_t NE = LENS_RES_NOT_EXECUTABLE;
constexpr int32_t SE = LENS_RES_SYNTAX_ERROR;

// The defaults describe an idle lens in MF with combined zoom, so an empty {} in a table row means
// exactly that. Changing a default changes the meaning of all those rows.
struct State {
    uint32_t pattern = 0;
    uint8_t focus_mode = MF;
    uint8_t dzoom_mode = 0;
    uint8_t bf_mode = 0;
    uint8_t is_align_mode = 0;
    bool disabled = false;
    // The result is filled by position, so the order here must follow the member order of
    // LENS_CMD_STATE_S. Swapping two of the uint8_t members would still compile.
    LENS_CMD_STATE_S get() const {
        return {pattern, focus_mode, dzoom_mode, bf_mode, is_align_mode, disabled ? VX_TRUE : VX_FALSE};
    }
};

State with(uint32_t pattern) {
    State s;
    s.pattern = pattern;
    return s;
}
State af() {
    State s;
    s.focus_mode = AF;
    return s;
}
State disabled() {
    State s;
    s.disabled = true;
    return s;
}
State separate() {
    State s;
    s.dzoom_mode = 1;
    return s;
}
// The pattern selects plain or ten-point mode, while bf_mode tells whether a step is running: the
// tables use 2 for ready and values such as 0x31 or 0x50 for a step in progress.
State bf(uint32_t pattern, uint8_t bf_mode) {
    State s;
    s.pattern = pattern;
    s.bf_mode = bf_mode;
    return s;
}
State align(uint8_t mode) {
    State s;
    s.pattern = LENS_ST_IS_ALIGN;
    s.is_align_mode = mode;
    return s;
}

// Parameters a command does not use are written as 0. The text is printed on failure, because the
// table rows have no line of their own in the report.
struct CmdCase {
    const char* what;
    State st;
    uint8_t code;
    uint32_t p1, p2, p3;
    int32_t result;
};

// The expectation does not abort, so one failing row still lets the rest of the table run.
void run(const std::vector<CmdCase>& cases) {
    for (const CmdCase& c : cases) {
        LENS_CMD_STATE_S st = c.st.get();
        EXPECT_EQ(lens_cmd_check(&st, c.code, c.p1, c.p2, c.p3), c.result) << c.what;
    }
}

const uint32_t kZoomDirect = LENS_ST_ZOOM_DIRECT;
const uint32_t kFocusDirect = LENS_ST_FOCUS_DIRECT;
const uint32_t kZfDirect = LENS_ST_ZF_DIRECT;

// Zoom direct blocks most 07 commands but not a new 47, which is refused only during a combined
// direct drive or when disabled. C7 is the opposite: it passes during a combined drive and when
// disabled, and is refused in AF or during a single direct drive.
TEST(CommandChecks, Zoom) {
    // The row with parameter FF during zoom direct expects "not executable" although the parameter
    // is unknown, so the state is checked before the parameter. Swapping the two checks would
    // change the answer.
    run({
        {"07 02 idle", {}, 0x07, 0x02, 0, 0, OK},
        {"07 02 while zoom direct", with(kZoomDirect), 0x07, 0x02, 0, 0, NE},
        {"07 40 while zoom direct", with(kZoomDirect), 0x07, 0x40, 0, 0, OK},
        {"07 00 while zf direct", with(kZfDirect), 0x07, 0x00, 0, 0, NE},
        {"07 00 while focus direct", with(kFocusDirect), 0x07, 0x00, 0, 0, OK},
        {"07 03 disabled", disabled(), 0x07, 0x03, 0, 0, NE},
        {"07 00 disabled", disabled(), 0x07, 0x00, 0, 0, OK},
        {"07 27", {}, 0x07, 0x27, 0, 0, OK},
        {"07 30", {}, 0x07, 0x30, 0, 0, OK},
        {"07 28", {}, 0x07, 0x28, 0, 0, SE},
        {"07 3F", {}, 0x07, 0x3F, 0, 0, SE},
        {"07 27 disabled", disabled(), 0x07, 0x27, 0, 0, NE},
        {"07 01", {}, 0x07, 0x01, 0, 0, SE},
        {"07 41", {}, 0x07, 0x41, 0, 0, SE},
        {"07 FF while zoom direct", with(kZoomDirect), 0x07, 0xFF, 0, 0, NE},
        {"47 idle", {}, 0x47, 0x7C00, 0, 0, OK},
        {"47 while zoom direct", with(kZoomDirect), 0x47, 0x2000, 0, 0, OK},
        {"47 while zf direct", with(kZfDirect), 0x47, 0x2000, 0, 0, NE},
        {"47 disabled", disabled(), 0x47, 0x2000, 0, 0, NE},
        {"76 disabled", disabled(), 0x76, 0x0300, 0, 0, NE},
        {"C7 idle", {}, 0xC7, 0x2000, 0x3000, 0, OK},
        {"C7 disabled", disabled(), 0xC7, 0x2000, 0x3000, 0, OK},
        {"C7 in AF", af(), 0xC7, 0x2000, 0x3000, 0, NE},
        {"C7 while zoom direct", with(kZoomDirect), 0xC7, 0, 0, 0, NE},
        {"C7 while focus direct", with(kFocusDirect), 0xC7, 0, 0, 0, NE},
        {"C7 while zf direct", with(kZfDirect), 0xC7, 0, 0, 0, OK},
    });
}

// The two zoom modes accept different parameters: 02 needs combine mode, while 00, 10, the speed
// forms and command 46 need separate mode. Parameters 41, 50 and 51 pass in the states shown, and
// 86 passes even during a combined direct drive.
TEST(CommandChecks, DigitalZoom) {
    run({
        {"06 02 combine", {}, 0x06, 0x02, 0, 0, OK},
        {"06 02 separate", separate(), 0x06, 0x02, 0, 0, NE},
        {"06 03 while zoom direct", with(kZoomDirect), 0x06, 0x03, 0, 0, NE},
        {"06 00 combine", {}, 0x06, 0x00, 0, 0, NE},
        {"06 00 separate", separate(), 0x06, 0x00, 0, 0, OK},
        {"06 25 combine", {}, 0x06, 0x25, 0, 0, NE},
        {"06 35 separate", separate(), 0x06, 0x35, 0, 0, OK},
        {"06 38 separate", separate(), 0x06, 0x38, 0, 0, SE},
        {"06 10 combine", {}, 0x06, 0x10, 0, 0, NE},
        {"06 10 separate", separate(), 0x06, 0x10, 0, 0, OK},
        {"06 41 while zf direct", with(kZfDirect), 0x06, 0x41, 0, 0, OK},
        {"06 50", {}, 0x06, 0x50, 0, 0, OK},
        {"06 51", separate(), 0x06, 0x51, 0, 0, OK},
        {"06 04", {}, 0x06, 0x04, 0, 0, SE},
        {"36 1", {}, 0x36, 1, 0, 0, OK},
        {"36 2", {}, 0x36, 2, 0, 0, SE},
        {"36 0 while zoom direct", with(kZoomDirect), 0x36, 0, 0, 0, NE},
        {"46 combine", {}, 0x46, 100, 0, 0, NE},
        {"46 separate", separate(), 0x46, 100, 0, 0, OK},
        {"86 any", with(kZfDirect), 0x86, 255, 0, 0, OK},
    });
}

// The 28 range includes both ends, 0x1800 and 0xA000, and one beyond either is a syntax error.
// Command 48 instead accepts 0x0800, a value that lens_limit_focus_direct raises to 0x1000. For
// 18, parameter 03 is an error when idle but "not executable" when disabled.
TEST(CommandChecks, Focus) {
    run({
        {"08 03 MF", {}, 0x08, 0x03, 0, 0, OK},
        {"08 03 AF", af(), 0x08, 0x03, 0, 0, NE},
        {"08 40 AF", af(), 0x08, 0x40, 0, 0, OK},
        {"08 00 AF", af(), 0x08, 0x00, 0, 0, NE},
        {"08 00 while focus direct", with(kFocusDirect), 0x08, 0x00, 0, 0, NE},
        {"08 02 while zoom direct", with(kZoomDirect), 0x08, 0x02, 0, 0, OK},
        {"08 02 disabled", disabled(), 0x08, 0x02, 0, 0, NE},
        {"08 2E", {}, 0x08, 0x2E, 0, 0, OK},
        {"08 2F", {}, 0x08, 0x2F, 0, 0, SE},
        {"08 3F", {}, 0x08, 0x3F, 0, 0, SE},
        {"08 50", {}, 0x08, 0x50, 0, 0, OK},
        {"08 51 disabled", disabled(), 0x08, 0x51, 0, 0, NE},
        {"08 52", {}, 0x08, 0x52, 0, 0, SE},
        {"48 idle", {}, 0x48, 0x0800, 0, 0, OK},
        {"48 AF", af(), 0x48, 0x3000, 0, 0, NE},
        {"48 while zf direct", with(kZfDirect), 0x48, 0x3000, 0, 0, NE},
        {"48 while focus direct", with(kFocusDirect), 0x48, 0x3000, 0, 0, OK},
        {"48 disabled", disabled(), 0x48, 0x3000, 0, 0, NE},
        {"38 02", {}, 0x38, 0x02, 0, 0, OK},
        {"38 10", af(), 0x38, 0x10, 0, 0, OK},
        {"38 04", {}, 0x38, 0x04, 0, 0, SE},
        {"38 03 while zf direct", with(kZfDirect), 0x38, 0x03, 0, 0, NE},
        {"18 01", {}, 0x18, 0x01, 0, 0, OK},
        {"18 01 AF", af(), 0x18, 0x01, 0, 0, NE},
        {"18 02 AF", af(), 0x18, 0x02, 0, 0, OK},
        {"18 02 while focus direct", with(kFocusDirect), 0x18, 0x02, 0, 0, NE},
        {"18 03 disabled", disabled(), 0x18, 0x03, 0, 0, NE},
        {"18 03", {}, 0x18, 0x03, 0, 0, SE},
        {"28 0x17FF", {}, 0x28, 0x17FF, 0, 0, SE},
        {"28 0x1800", {}, 0x28, 0x1800, 0, 0, OK},
        {"28 0xA000", {}, 0x28, 0xA000, 0, 0, OK},
        {"28 0xA001", {}, 0x28, 0xA001, 0, 0, SE},
        {"28 while focus direct", with(kFocusDirect), 0x28, 0x1800, 0, 0, NE},
        {"92 72", {}, 0x92, 0x72, 0, 0, OK},
        {"92 74", {}, 0x92, 0x74, 0, 0, SE},
    });
}

// Both times of 27 must be non-zero, so each is zeroed in turn. For 19, parameter 02 is known but
// refused when idle, whereas 03 is a syntax error.
TEST(CommandChecks, ModesTimesAndInitialisation) {
    run({
        {"57 03", {}, 0x57, 0x03, 0, 0, OK},
        {"57 73", {}, 0x57, 0x73, 0, 0, OK},
        {"57 04", {}, 0x57, 0x04, 0, 0, SE},
        {"58 03", {}, 0x58, 0x03, 0, 0, OK},
        {"58 01", {}, 0x58, 0x01, 0, 0, SE},
        {"27 5 5", {}, 0x27, 5, 5, 0, OK},
        {"27 0 5", {}, 0x27, 0, 5, 0, SE},
        {"27 5 0", {}, 0x27, 5, 0, 0, SE},
        {"B7 72", {}, 0xB7, 0x72, 0, 0, OK},
        {"B8 02", {}, 0xB8, 0x02, 0, 0, SE},
        {"19 01", {}, 0x19, 0x01, 0, 0, OK},
        {"19 01 while focus direct", with(kFocusDirect), 0x19, 0x01, 0, 0, NE},
        {"19 02", {}, 0x19, 0x02, 0, 0, NE},
        {"19 03", {}, 0x19, 0x03, 0, 0, SE},
        {"3F 02", {}, 0x3F, 0x02, 0, 0, OK},
        {"3F 03", {}, 0x3F, 0x03, 0, 0, SE},
        {"3F 00 while zoom direct", with(kZoomDirect), 0x3F, 0x00, 0, 0, NE},
        {"B0 0E", {}, 0xB0, 0x0E, 0, 0, OK},
        {"B0 0F", {}, 0xB0, 0x0F, 0, 0, SE},
        {"B0 01", {}, 0xB0, 0x01, 0, 0, SE},
        {"B3", {}, 0xB3, 0, 0, 0, SE},
        {"F5 07", {}, 0xF5, 0x07, 0, 0, OK},
        {"FC 05", {}, 0xFC, 0x05, 0, 0, OK},
        {"B1 14", {}, 0xB1, 14, 0, 0, OK},
    });
}

// A step command needs its mode switched on and no step running. 81 10 works in plain mode only,
// 82 39 in ten-point mode only, and 81 34 in both. Alignment modes 0x12 and 0x13 refuse a new
// step, but 0x12 still accepts the restore, and 0x20 accepts 30. A stepper test needs a non-zero
// step and sweep count.
TEST(CommandChecks, BackFocusAlignmentAndTests) {
    const uint32_t BF = LENS_ST_BF;
    const uint32_t BF10 = LENS_ST_BF10;
    run({
        {"81 02", {}, 0x81, 0x02, 0, 0, OK},
        {"81 02 while zoom direct", with(kZoomDirect), 0x81, 0x02, 0, 0, NE},
        {"81 10 in mode 2", bf(BF, 2), 0x81, 0x10, 0, 0, OK},
        {"81 10 in ten-point mode", bf(BF10, 2), 0x81, 0x10, 0, 0, NE},
        {"81 10 while a step runs", bf(BF, 0x31), 0x81, 0x10, 0, 0, NE},
        {"81 10 off", {}, 0x81, 0x10, 0, 0, NE},
        {"81 34", bf(BF, 2), 0x81, 0x34, 0, 0, OK},
        {"81 34 in ten-point mode", bf(BF10, 2), 0x81, 0x34, 0, 0, OK},
        {"81 35", bf(BF, 2), 0x81, 0x35, 0, 0, SE},
        {"81 41", bf(BF, 2), 0x81, 0x41, 0, 0, OK},
        {"81 51 while a step runs", bf(BF, 0x50), 0x81, 0x51, 0, 0, NE},
        {"81 60", bf(BF, 2), 0x81, 0x60, 0, 0, SE},
        {"82 10 in mode 2", bf(BF, 2), 0x82, 0x10, 0, 0, OK},
        {"82 39", bf(BF10, 2), 0x82, 0x39, 0, 0, OK},
        {"82 39 outside ten-point mode", bf(BF, 2), 0x82, 0x39, 0, 0, NE},
        {"82 69", bf(BF10, 2), 0x82, 0x69, 0, 0, OK},
        {"82 40", bf(BF10, 2), 0x82, 0x40, 0, 0, SE},
        {"82 03 while zf direct", with(kZfDirect), 0x82, 0x03, 0, 0, NE},
        {"84 02", {}, 0x84, 0x02, 0, 0, OK},
        {"84 03 off", {}, 0x84, 0x03, 0, 0, NE},
        {"84 03 on", align(0x12), 0x84, 0x03, 0, 0, OK},
        {"84 00 starting", align(0x12), 0x84, 0x00, 0, 0, NE},
        {"84 20 restoring", align(0x13), 0x84, 0x20, 0, 0, NE},
        {"84 30 aligning", align(0x20), 0x84, 0x30, 0, 0, OK},
        {"84 40 off", {}, 0x84, 0x40, 0, 0, NE},
        {"84 50", align(0x20), 0x84, 0x50, 0, 0, SE},
        {"90 comp", {}, 0x90, 0x02, 10, 3, OK},
        {"90 vari in bf", with(BF), 0x90, 0x03, 10, 3, NE},
        {"90 during a test", with(LENS_ST_VARI_TEST), 0x90, 0x02, 10, 3, NE},
        {"90 step 0", {}, 0x90, 0x02, 0, 3, SE},
        {"90 no sweeps", {}, 0x90, 0x02, 10, 0, SE},
        {"90 group 04", {}, 0x90, 0x04, 10, 3, SE},
    });
}

// Every code and parameter byte the packets can carry is accepted, refused
// or reported as a parameter error; codes no handler takes are errors.
TEST(CommandChecks, EveryCodeAndParameterByte) {
    // A command added to lens_cmd_check must be added here too, or its first accepted or refused
    // result fails the test. The reverse is not caught: a listed code that always returned a
    // syntax error would still pass.
    const uint8_t handled[] = {0x06, 0x07, 0x08, 0x18, 0x19, 0x27, 0x28, 0x36, 0x38, 0x3F, 0x46,
                               0x47, 0x48, 0x57, 0x58, 0x76, 0x81, 0x82, 0x84, 0x86, 0x90, 0x92,
                               0xB0, 0xB1, 0xB2, 0xB7, 0xB8, 0xC7, 0xE1, 0xF5, 0xF6, 0xFC};
    // Idle, each single restriction, all flags at once and both back-focus modes together reach
    // different branches of the checks, including combinations that the tables above leave out.
    const State states[] = {{}, af(), disabled(), separate(), with(0xFFFFFFFF), bf(LENS_ST_BF | LENS_ST_BF10, 2)};
    // The counters are int because a uint8_t would wrap from 255 to 0 and never end the loop. In
    // all, 256 codes, 6 states and 256 values make 393,216 calls.
    for (int code = 0; code < 256; ++code) {
        bool known = false;
        for (uint8_t h : handled) known = known || h == code;
        for (const State& s : states) {
            LENS_CMD_STATE_S st = s.get();
            for (int p = 0; p < 256; ++p) {
                // The same value fills all three parameters, so this sweep does not cover unequal
                // ones or values above 255; the tables above have such rows.
                int32_t r = lens_cmd_check(&st, static_cast<uint8_t>(code), p, p, p);
                EXPECT_TRUE(r == OK || r == NE || r == SE) << code << " " << p;
                if (!known) {
                    EXPECT_EQ(r, SE) << code;
                }
            }
        }
    }
}

TEST(CommandLimits, ValuesLimitedInsteadOfRefused) {
    struct Focus {
        uint16_t f, near_lim, driven;
    };
    // The upper limit is the near limit passed in, not a constant: 0xB000 becomes 0x8000 or 0xA000
    // depending on it. The lower one is 0x1000, and 0x3000 between them is unchanged.
    for (const Focus& c : {Focus{0x0800, 0xA000, 0x1000}, Focus{0xB000, 0x8000, 0x8000}, Focus{0xB000, 0xA000, 0xA000},
                           Focus{0x3000, 0x8000, 0x3000}, Focus{0xFFFF, 0xA000, 0xA000}})
        EXPECT_EQ(lens_limit_focus_direct(c.f, c.near_lim), c.driven) << c.f;
    EXPECT_EQ(lens_limit_dzoom_max(100), 100);
    EXPECT_EQ(lens_limit_dzoom_max(240), 240);
    // The limit itself passes and one above it is cut back, which would expose an off-by-one
    // comparison.
    EXPECT_EQ(lens_limit_dzoom_max(241), 240);
    // Larger counts are shortened silently, so a request for 2000 pulses is carried out as 1200
    // rather than refused.
    EXPECT_EQ(lens_limit_pulse_count(2000), 1200u);
    EXPECT_EQ(lens_limit_pulse_count(1200), 1200u);
    EXPECT_EQ(lens_limit_pulse_count(5), 5u);
    struct Fps {
        uint8_t r, indx;
    };
    // Only 1 and 2 select their own index; any other value, up to 0xFF, falls back to 0, which
    // keeps the index within the three entries used here.
    for (const Fps& c : {Fps{0, 0}, Fps{1, 1}, Fps{2, 2}, Fps{3, 0}, Fps{5, 0}, Fps{0xFF, 0}})
        EXPECT_EQ(lens_fps_indx_of(c.r), c.indx) << int(c.r);
    // 0x27 maps to 14, the same top speed the acceleration reaches, and 0x30 maps to 0.
    EXPECT_EQ(lens_zoom_speed_of(0x27), 14);
    EXPECT_EQ(lens_zoom_speed_of(0x30), 0);
    struct Step {
        uint8_t indx, d, next;
    };
    // The index runs from 0 to 10 and wraps at both ends: 0x73 steps down, taking 0 to 10, and
    // 0x72 steps up, taking 10 to 0. Any other code, such as 0x74, leaves it unchanged.
    for (const Step& c : {Step{0, 0x73, 10}, Step{10, 0x72, 0}, Step{4, 0x72, 5}, Step{4, 0x73, 3}, Step{4, 0x74, 4}})
        EXPECT_EQ(lens_near_lim_indx_step(c.indx, c.d), c.next) << int(c.indx) << " " << int(c.d);
}

}  // namespace
