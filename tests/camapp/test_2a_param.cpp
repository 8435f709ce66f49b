// Image-control handlers: each host control through its slot to the ISP, the
// lens and the settings file and back, the values outside the announced
// ranges, the settings saves each handler causes, and a restart.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lens_cmd.h"
#include "media_sim.h"
#include "mpi_isp.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "support/settings_file.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_isp_tune.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

// ---- stand-ins for the lens library and the capture's mirror and flip ----
// They record each call. The lens arrives at once where a command sends it, so
// an inquiry after a command answers the commanded position.
namespace {
struct LensStandIn {
    std::vector<std::string> calls;
    VX_UINT16 zoom = 0, focus = 0;
    VX_INT32 result = LENS_RES_COMPLETION;  // what commands and inquiries answer
};
LensStandIn g_lens;
std::vector<std::pair<int, int>> g_flips;  // (flip, mirror) per call

VX_INT32 lens_command(const std::string& call, VX_UINT16* pos, VX_UINT16 to) {
    g_lens.calls.push_back(call);
    if (pos && g_lens.result == LENS_RES_COMPLETION) *pos = to;
    return g_lens.result;
}
VX_INT32 lens_inquiry(VX_UINT16* out, VX_UINT16 pos) {
    if (g_lens.result == LENS_RES_COMPLETION) *out = pos;
    return g_lens.result;
}
}  // namespace

VX_INT32 setZoomDirect(VX_UINT16 position) {
    return lens_command("setZoomDirect(" + std::to_string(position) + ")", &g_lens.zoom, position);
}
VX_INT32 setFocusDirect(VX_UINT16 position) {
    return lens_command("setFocusDirect(" + std::to_string(position) + ")", &g_lens.focus, position);
}
VX_INT32 setOnePushAfTrig(VX_VOID) { return lens_command("setOnePushAfTrig()", nullptr, 0); }
VX_INT32 inqZoomPos(VX_UINT16* pos) { return lens_inquiry(pos, g_lens.zoom); }
VX_INT32 inqFocusPos(VX_UINT16* pos) { return lens_inquiry(pos, g_lens.focus); }

VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 s32Flip, VX_INT32 s32Mirror) {
    g_flips.emplace_back(s32Flip, s32Mirror);
    return 0;
}

namespace {

using Isp = vxmedia::IspControls;
using IspField = int Isp::*;
constexpr IspField kBright = &Isp::brightness, kNr = &Isp::nr3d, kContrast = &Isp::contrast, kHue = &Isp::hue,
                   kSat = &Isp::saturation, kSharp = &Isp::sharpness, kFlicker = &Isp::flicker,
                   kTemp = &Isp::color_temp, kAwbMode = &Isp::awb_mode;

// Every picture control of the ISP, to see that a set touched only its own.
std::vector<int> controls_of(const Isp& c) {
    std::vector<int> v = {c.running,   c.config,   c.brightness, c.contrast,     c.saturation, c.hue,
                          c.sharpness, c.flicker,  c.nr3d,       c.awb_mode,     c.color_temp, c.ae_mode,
                          c.ae_lock,   c.exposure, c.gain,       c.exposure_bias};
    v.insert(v.end(), std::begin(c.weights), std::end(c.weights));
    return v;
}

constexpr VX_INT32 kUntouched = -12345;  // a get's value before the handler ran

struct ImageControlTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;

    void SetUp() override {
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof g_stSystemData);
        Vx_Use_Default_Data(&g_stSystemData, 0);
        vxsim::make_dirs("/mnt/app_data");
        start_isp();
        g_lens = LensStandIn{};
        g_flips.clear();
    }
    void TearDown() override {
        EXPECT_EQ(clock.grace_timeouts(), 0);
        vxmedia::reset();
    }
    // The ISP runs while the USB camera streams.
    static void start_isp() {
        AW_MPI_ISP_Init();
        AW_MPI_ISP_Run(0);
    }

    static VX_2A_HANDLER slot(int s) {
        VX_2A_HANDLER fn = Vx_2A_GetSlot(&Vx_2A_Param, s);
        EXPECT_NE(fn, nullptr) << "slot " << s;
        return fn;
    }
    // A set with the control's data as the gadget passes it.
    static VX_INT32 set(int s, VX_INT32 data) {
        VX_2A_HANDLER fn = slot(s);
        return fn ? fn(VX_2A_SET, &data) : VX_FAILURE;
    }
    static VX_INT32 get(int s) {
        VX_INT32 v = kUntouched;
        VX_2A_HANDLER fn = slot(s);
        if (fn) {
            EXPECT_EQ(fn(VX_2A_GET, &v), VX_SUCCESS) << "slot " << s;
        }
        return v;
    }
    static int saves() { return vxtest::settings_saves(); }
    static double saved(const char* key) { return vxtest::settings_value(key); }
};

TEST(ImageControlTable, SlotsHoldTheirHandlersAndNothingElse) {
    const std::map<int, VX_2A_HANDLER> kHandlers = {
        {0, VX_2AFun_Brightness}, {1, VX_2AFun_Filp},      {3, VX_2AFun_OnePushAf}, {4, VX_2AFun_Zoom},
        {7, VX_2AFun_Flicker},    {8, VX_2AFun_Constrast}, {9, VX_2AFun_Hue},       {10, VX_2AFun_Saturation},
        {11, VX_2AFun_Sharpness}, {12, VX_2AFun_Gamma},    {13, VX_2AFun_Wb},       {14, VX_2AFun_Awb},
        {15, VX_2AFun_BackLight}, {16, VX_2AFun_Focus},    {19, VX_2AFun_LowLight},
    };
    for (int s = -1; s <= 29; ++s) {
        SCOPED_TRACE(s);
        auto it = kHandlers.find(s);
        EXPECT_EQ(Vx_2A_GetSlot(&Vx_2A_Param, s), it == kHandlers.end() ? nullptr : it->second);
    }
    EXPECT_EQ(Vx_2A_GetSlot(nullptr, 0), nullptr);  // no table registered
}

// Set, then get, through the slot: the ISP controls it reaches (and only
// those), what the host reads back and what the settings file holds.
TEST_F(ImageControlTest, EachPictureControlReachesTheIspReadsBackAndIsSaved) {
    struct Case {
        const char* what;
        int slot;
        VX_INT32 data;  // the host's 16-bit data
        std::vector<std::pair<IspField, int>> isp;
        VX_INT32 got;
        const char* key;
        double file;
    };
    const Case kCases[] = {
        {"brightness 0", 0, 0, {{kBright, -6}, {kNr, 50}}, 0, "brightness", 0},
        {"brightness 12", 0, 12, {{kBright, 115}, {kNr, 10}}, 12, "brightness", 12},
        {"brightness 9", 0, 9, {{kBright, 100}, {kNr, 10}}, 9, "brightness", 9},
        {"brightness 13, above the range", 0, 13, {{kBright, 115}, {kNr, 10}}, 12, "brightness", 12},
        {"brightness 200", 0, 200, {{kBright, 115}, {kNr, 10}}, 12, "brightness", 12},
        {"brightness -1 of a signed host", 0, 0xFFFF, {{kBright, -6}, {kNr, 50}}, 0, "brightness", 0},
        {"brightness 32767", 0, 0x7FFF, {{kBright, 115}, {kNr, 10}}, 12, "brightness", 12},
        {"brightness -32768", 0, 0x8000, {{kBright, -6}, {kNr, 50}}, 0, "brightness", 0},
        {"contrast 20", 8, 20, {{kContrast, 60}}, 20, "contrast", 20},
        {"contrast 0", 8, 0, {{kContrast, -60}}, 0, "contrast", 0},
        {"contrast 10", 8, 10, {{kContrast, 0}}, 10, "contrast", 10},
        {"contrast 21", 8, 21, {{kContrast, 60}}, 20, "contrast", 20},
        {"contrast -1", 8, 0xFFFF, {{kContrast, -60}}, 0, "contrast", 0},
        {"hue -9", 9, 0xFFF7, {{kHue, 176}}, -9, "hue", -9},
        {"hue 180", 9, 180, {{kHue, 80}}, 180, "hue", 180},
        {"hue -180, which arrives as 65356", 9, 65356, {{kHue, 100}}, -180, "hue", -180},
        {"hue -10, between two steps", 9, 65526, {{kHue, 176}}, -9, "hue", -10},
        {"hue 0", 9, 0, {{kHue, 0}}, 0, "hue", 0},
        {"hue 189", 9, 189, {{kHue, 80}}, 180, "hue", 180},
        {"hue -32768", 9, 0x8000, {{kHue, 100}}, -180, "hue", -180},
        {"saturation 31", 10, 31, {{kSat, 496}}, 31, "saturation", 31},
        {"saturation 32", 10, 32, {{kSat, 547}}, 32, "saturation", 32},
        {"saturation 41", 10, 41, {{kSat, 1006}}, 41, "saturation", 41},
        {"saturation 0", 10, 0, {{kSat, 0}}, 0, "saturation", 0},
        {"saturation 42", 10, 42, {{kSat, 1006}}, 41, "saturation", 41},
        {"saturation 65535", 10, 0xFFFF, {{kSat, 1006}}, 41, "saturation", 41},
        {"sharpness 0, applied as 5", 11, 0, {{kSharp, -2}}, 5, "sharpness", 5},
        {"sharpness 1", 11, 1, {{kSharp, -6}}, 1, "sharpness", 1},
        {"sharpness 15", 11, 15, {{kSharp, 8}}, 15, "sharpness", 15},
        {"sharpness 16", 11, 16, {{kSharp, 8}}, 15, "sharpness", 15},
        {"power line 60 Hz", 7, 2, {{kFlicker, 2}}, 2, "frequency", 2},
        {"power line 50 Hz", 7, 1, {{kFlicker, 1}}, 1, "frequency", 1},
        {"power line 0", 7, 0, {{kFlicker, 1}}, 1, "frequency", 1},
        {"power line 3", 7, 3, {{kFlicker, 2}}, 2, "frequency", 2},
        {"white balance 6", 13, 6, {{kTemp, 6}}, 6, "balance", 6},
        {"white balance 2", 13, 2, {{kTemp, 2}}, 2, "balance", 2},
        {"white balance -2, signed", 13, 0xFFFE, {{kTemp, -2}}, -2, "balance", -2},
        {"white balance 0, read back as the ISP's 0", 13, 0, {{kTemp, 0}}, 0, "balance", 0},
        {"auto white balance off", 14, 0, {{kAwbMode, 1}}, 0, "auto_balance", 0},
        {"auto white balance on", 14, 1, {{kAwbMode, 0}}, 1, "auto_balance", 1},
        {"auto white balance 2 is on", 14, 2, {{kAwbMode, 0}}, 1, "auto_balance", 1},
        {"backlight 0", 15, 0, {}, 0, "backlight", 0},
        {"backlight 1", 15, 1, {}, 1, "backlight", 1},
        {"low-light priority 1", 19, 1, {}, 1, "priority", 1},
        {"low-light priority 0", 19, 0, {}, 0, "priority", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Isp expected = vxmedia::isp_controls(0);
        for (const auto& [field, value] : c.isp) expected.*field = value;
        const int saves_before = saves();
        EXPECT_EQ(set(c.slot, c.data), VX_SUCCESS);
        EXPECT_EQ(controls_of(vxmedia::isp_controls(0)), controls_of(expected));
        EXPECT_EQ(get(c.slot), c.got);
        EXPECT_EQ(saves(), saves_before + 1);
        EXPECT_EQ(saved(c.key), c.file);
    }
    EXPECT_TRUE(g_lens.calls.empty());
    EXPECT_TRUE(g_flips.empty());
}

// A saved saturation goes to the ISP at 16 per step when the picture settings
// are applied; the host's control reads the ISP on its own steeper scale
// above 31, so a saved value above 32 comes back lower.
TEST_F(ImageControlTest, ASavedSaturationReadsBackThroughTheHostControl) {
    const struct { int saved, isp, host; } kCases[] = {{16, 256, 16}, {31, 496, 31}, {32, 512, 31}, {41, 656, 34}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.saved);
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Saturation = VX_INT8(c.saved);
        Vx_Load2A(&g_stConfig);
        EXPECT_EQ(vxmedia::isp_controls(0).saturation, c.isp);
        VX_INT32 value = 0;
        vxtest::stdout_of([&] { value = get(10); });
        EXPECT_EQ(value, c.host);
    }
}

TEST_F(ImageControlTest, SharpnessZeroIsHandedBackAsFive) {
    VX_INT32 v = 0;
    EXPECT_EQ(slot(11)(VX_2A_SET, &v), VX_SUCCESS);
    EXPECT_EQ(v, 5);
}

TEST_F(ImageControlTest, WhiteBalanceReadsBackTheSavedValueWhileTheIspHasATemperature) {
    ASSERT_EQ(set(13, 7), VX_SUCCESS);
    AW_MPI_ISP_AWB_SetColorTemp(0, 5000);  // set by another tool
    EXPECT_EQ(get(13), 7);
}

// Zoom and focus go to the lens library and answer from its position; neither
// touches the ISP or the settings.
TEST_F(ImageControlTest, LensControlsCommandTheLensAndReadItsPosition) {
    struct Case {
        const char* what;
        int slot;
        VX_INT32 data;
        std::string call;
        VX_INT32 got;
    };
    const Case kCases[] = {
        {"zoom 31, the end of the digital range", 4, 31, "setZoomDirect(31744)", 31},
        {"zoom 0", 4, 0, "setZoomDirect(0)", 0},
        {"zoom 1", 4, 1, "setZoomDirect(1024)", 1},
        {"zoom 32", 4, 32, "setZoomDirect(31744)", 31},
        {"zoom 65535", 4, 0xFFFF, "setZoomDirect(31744)", 31},
        {"focus 0, the near end", 16, 0, "setFocusDirect(40961)", 0},
        {"focus 1023", 16, 1023, "setFocusDirect(4133)", 1023},
        {"focus 100", 16, 100, "setFocusDirect(37361)", 100},
        {"focus 1024", 16, 1024, "setFocusDirect(4133)", 1023},
        {"focus 65535", 16, 0xFFFF, "setFocusDirect(4133)", 1023},
        {"one-push AF, a trigger", 3, 0, "setOnePushAfTrig()", kUntouched},
        {"one-push AF with any data", 3, 1, "setOnePushAfTrig()", kUntouched},
    };
    const std::vector<int> isp_before = controls_of(vxmedia::isp_controls(0));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g_lens.calls.clear();
        EXPECT_EQ(set(c.slot, c.data), VX_SUCCESS);
        EXPECT_EQ(g_lens.calls, std::vector<std::string>{c.call});
        EXPECT_EQ(get(c.slot), c.got);
    }
    EXPECT_EQ(controls_of(vxmedia::isp_controls(0)), isp_before);
    EXPECT_EQ(saves(), 0);
}

TEST_F(ImageControlTest, ZoomAndFocusAnswerWhereTheLensStands) {
    struct Case {
        VX_UINT16 zoom, focus;
        VX_INT32 zoom_got, focus_got;
    };
    const Case kCases[] = {
        {0x7C00, 0xA001, 31, 0}, {0x7FFF, 0xA000, 31, 0},   {0x1234, 4133, 4, 1023},
        {0x03FF, 37361, 0, 100}, {0x0400, 0x1000, 1, 1023},  // the far end lies a fraction beyond 1023
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.focus);
        g_lens.zoom = c.zoom;
        g_lens.focus = c.focus;
        EXPECT_EQ(get(4), c.zoom_got);
        EXPECT_EQ(get(16), c.focus_got);
    }
}

TEST_F(ImageControlTest, ALensThatRefusesIsAFailureAndLeavesTheValue) {
    g_lens.result = LENS_RES_NOT_EXECUTABLE;
    for (int s : {3, 4, 16}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(set(s, 1), VX_FAILURE);
    }
    for (int s : {4, 16}) {
        SCOPED_TRACE(s);
        VX_INT32 v = kUntouched;
        EXPECT_EQ(slot(s)(VX_2A_GET, &v), VX_FAILURE);
        EXPECT_EQ(v, kUntouched);
    }
}

// Roll 0 is the upright picture (the capture mirrors and flips the sensor's),
// 180 neither; the saved roll keeps flip and mirror as two halves.
TEST_F(ImageControlTest, RollSetsMirrorAndFlipTogetherAndIsSaved) {
    struct Case {
        const char* what;
        VX_INT32 data;
        int state;  // flip and mirror, both
        VX_INT32 got;
        double file;
    };
    const Case kCases[] = {
        {"roll 180", 180, 0, 180, 0},
        {"roll 0", 0, 1, 0, 17},
        {"roll 180 again", 180, 0, 180, 0},
        {"roll 90, not a half turn", 90, 1, 0, 17},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g_flips.clear();
        const int saves_before = saves();
        EXPECT_EQ(set(1, c.data), VX_SUCCESS);
        EXPECT_EQ(g_flips, (std::vector<std::pair<int, int>>{{c.state, c.state}}));
        EXPECT_EQ(g_stSystemState.u8FlipState, c.state);
        EXPECT_EQ(g_stSystemState.u8MirrorState, c.state);
        EXPECT_EQ(get(1), c.got);
        EXPECT_EQ(saves(), saves_before + 1);
        EXPECT_EQ(saved("roll"), c.file);
    }
    // Only both on reads as upright.
    g_stSystemState.u8FlipState = 1;
    g_stSystemState.u8MirrorState = 0;
    EXPECT_EQ(get(1), 180);
}

TEST_F(ImageControlTest, GammaIsOfferedButChangesNothing) {
    const std::vector<int> isp_before = controls_of(vxmedia::isp_controls(0));
    EXPECT_EQ(set(12, 125), VX_SUCCESS);
    EXPECT_EQ(get(12), kUntouched);
    EXPECT_EQ(controls_of(vxmedia::isp_controls(0)), isp_before);
    EXPECT_EQ(saves(), 0);
}

TEST_F(ImageControlTest, SaturationPrintsEachCall) {
    EXPECT_EQ(vxtest::stdout_of([] { set(10, 41); }), "VX_2AFun_Saturation rw = 1\tp = 41\n");
    EXPECT_EQ(vxtest::stdout_of([] { set(10, 0xFFFF); }), "VX_2AFun_Saturation rw = 1\tp = -1\n");
}

TEST_F(ImageControlTest, BadCallsAreRefusedAndChangeNothing) {
    const std::vector<int> isp_before = controls_of(vxmedia::isp_controls(0));
    const VX_SYSTEM_DATA_S data_before = g_stSystemData;
    for (int s = 0; s < VX_2A_SLOTS; ++s) {
        VX_2A_HANDLER fn = Vx_2A_GetSlot(&Vx_2A_Param, s);
        if (!fn) continue;
        SCOPED_TRACE(s);
        for (VX_INT32 op : {-1, 2, 0x101}) {
            VX_INT32 v = 5;
            EXPECT_EQ(fn(op, &v), VX_FAILURE);
            EXPECT_EQ(v, 5);
        }
        EXPECT_EQ(fn(VX_2A_SET, nullptr), VX_FAILURE);
        EXPECT_EQ(fn(VX_2A_GET, nullptr), VX_FAILURE);
    }
    EXPECT_EQ(controls_of(vxmedia::isp_controls(0)), isp_before);
    EXPECT_EQ(std::memcmp(&g_stSystemData, &data_before, sizeof data_before), 0);
    EXPECT_EQ(saves(), 0);
    EXPECT_TRUE(g_lens.calls.empty());
    EXPECT_TRUE(g_flips.empty());
}

// A host slider sends one set per step, and reads the value back in between:
// every set of a stored control rewrites the settings file, no get does.
TEST_F(ImageControlTest, SavesOfADragAcrossEachSlider) {
    struct Drag {
        const char* what;
        int slot;
        VX_INT32 min, max, step;
        int saves;
    };
    const Drag kDrags[] = {
        {"brightness", 0, 0, 12, 1, 13},   {"contrast", 8, 0, 20, 1, 21},
        {"hue", 9, -180, 180, 9, 41},      {"saturation", 10, 0, 41, 1, 42},
        {"sharpness", 11, 1, 15, 1, 15},   {"power line frequency", 7, 1, 2, 1, 2},
        {"white balance", 13, 2, 9, 1, 8}, {"auto white balance", 14, 0, 1, 1, 2},
        {"backlight", 15, 0, 1, 1, 2},     {"low-light priority", 19, 0, 1, 1, 2},
        {"roll", 1, 0, 180, 180, 2},       {"gamma", 12, 120, 130, 10, 0},
        {"zoom", 4, 0, 31, 1, 0},          {"focus", 16, 0, 1023, 1, 0},
    };
    for (const Drag& d : kDrags) {
        SCOPED_TRACE(d.what);
        const int before = saves();
        for (VX_INT32 v = d.min; v <= d.max; v += d.step) {
            EXPECT_EQ(set(d.slot, v & 0xFFFF), VX_SUCCESS);
            get(d.slot);
        }
        EXPECT_EQ(saves() - before, d.saves);
    }
}

TEST_F(ImageControlTest, AFailedSaveKeepsTheOldFileAndTheNextStepWritesIt) {
    ASSERT_EQ(set(8, 12), VX_SUCCESS);
    vxsim::fail_file(vxsim::FileOp::Rename, VX_SETTINGS_FILE, EIO, 1);
    EXPECT_EQ(set(8, 13), VX_FAILURE);
    EXPECT_EQ(vxmedia::isp_controls(0).contrast, 18);  // applied all the same
    EXPECT_EQ(get(8), 13);
    EXPECT_EQ(saved("contrast"), 12);
    EXPECT_FALSE(vxsim::exists(VX_SETTINGS_FILE ".tmp"));
    EXPECT_EQ(set(8, 14), VX_SUCCESS);
    EXPECT_EQ(saved("contrast"), 14);
}

// Each step's save replaces the file whole: a power cut at any point of it
// leaves the old file or the new one.
TEST_F(ImageControlTest, APowerCutDuringASliderStepLeavesTheOldOrTheNewFile) {
    ASSERT_EQ(set(9, 0), VX_SUCCESS);
    bool cut = true;
    for (int steps = 0; cut && steps < 50; ++steps) {
        SCOPED_TRACE(steps);
        vxsim::power_cut_after(steps);
        const bool saved_ok = set(9, 90) == VX_SUCCESS;
        cut = vxsim::power_is_off();
        vxsim::power_restore();
        const double hue = saved("hue");
        // A save that reported success is on the disk.
        EXPECT_TRUE(saved_ok ? hue == 90 : hue == 0 || hue == 90) << hue;
        ASSERT_EQ(set(9, 0), VX_SUCCESS);
    }
    EXPECT_FALSE(cut);  // the last step count outlasted the save
}

// What the host set comes back after a restart: loaded from the file, the
// ISP started afresh and the picture path's start re-applying the settings
// (saturation above 32 on the picture path's own scale).
TEST_F(ImageControlTest, ControlsSetByTheHostComeBackAfterARestart) {
    const std::pair<int, VX_INT32> kSet[] = {
        {0, 3}, {8, 15}, {9, -45 & 0xFFFF}, {10, 35}, {11, 9}, {7, 2}, {14, 0}, {13, 7}, {15, 0}, {19, 1},
    };
    for (const auto& [s, data] : kSet) ASSERT_EQ(set(s, data), VX_SUCCESS) << "slot " << s;

    std::memset(&g_stSystemData, 0, sizeof g_stSystemData);
    ASSERT_EQ(Vx_Data_LoadDataFile(&g_stSystemData, 0), VX_SUCCESS);
    vxmedia::reset();
    start_isp();
    Vx_Load2A(&g_stConfig);

    // Saturation 35 is applied at 16 per step (560), which the host's scale reads as 32.
    const std::pair<int, VX_INT32> kGot[] = {
        {0, 3}, {8, 15}, {9, -45}, {10, 32}, {11, 9}, {7, 2}, {14, 0}, {13, 7}, {15, 0}, {19, 1},
    };
    for (const auto& [s, value] : kGot) EXPECT_EQ(get(s), value) << "slot " << s;
}

}  // namespace
