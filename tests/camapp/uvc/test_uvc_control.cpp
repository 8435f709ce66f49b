// The camera controls from the virtual host's side: the answer of every
// control and request kind byte for byte, set-then-get through the handler
// table to the ISP, the lens and the settings file while the video streams,
// the idle answers, the settings saves per control, the extension unit's
// version and one-push AF, and bad input.
#include <linux/usb/ch9.h>
#include <linux/usb/video.h>

#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lens_cmd.h"
#include "media_sim.h"
#include "mpi_isp.h"
#include "support/stdout_of.h"
#include "support/settings_file.h"
#include "uvc_fixture.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uvc_camera.h"
#include "vx_uvc_control.h"

// ---- stand-ins for the lens library and the capture's mirror and flip ----
// They record each call. The lens arrives at once where a command sends it.
namespace {
struct LensStandIn {
    std::vector<std::string> calls;
    VX_UINT16 zoom = 0, focus = 0;
};
LensStandIn g_lens;
std::vector<std::pair<int, int>> g_flips;  // (flip, mirror) per call
}  // namespace

VX_INT32 setZoomDirect(VX_UINT16 position) {
    g_lens.calls.push_back("setZoomDirect(" + std::to_string(position) + ")");
    g_lens.zoom = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setFocusDirect(VX_UINT16 position) {
    g_lens.calls.push_back("setFocusDirect(" + std::to_string(position) + ")");
    g_lens.focus = position;
    return LENS_RES_COMPLETION;
}
VX_INT32 setOnePushAfTrig(VX_VOID) {
    g_lens.calls.push_back("setOnePushAfTrig()");
    return LENS_RES_COMPLETION;
}
VX_INT32 inqZoomPos(VX_UINT16* pos) {
    *pos = g_lens.zoom;
    return LENS_RES_COMPLETION;
}
VX_INT32 inqFocusPos(VX_UINT16* pos) {
    *pos = g_lens.focus;
    return LENS_RES_COMPLETION;
}
VX_INT32 Vx_COMM_VIDEO_SetVideoMirrorAndFlip(VX_INT32 s32Flip, VX_INT32 s32Mirror) {
    g_flips.emplace_back(s32Flip, s32Mirror);
    return 0;
}

namespace {

using Bytes = std::vector<uint8_t>;
using vxusbhost::UvcControl;
using vxusbhost::UvcHost;

constexpr uint8_t kCT = 1, kPU = 2, kXU = 6;

// "4c ff" -> {0x4c, 0xff}; "z26" -> 26 zero bytes.
Bytes hex(const std::string& text) {
    if (text[0] == 'z') return Bytes(size_t(std::stoi(text.substr(1))), 0);
    Bytes out;
    std::istringstream in(text);
    for (std::string b; in >> b;) out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

const UvcControl& control(const char* name) {
    const UvcControl* c = UvcHost::find_control(name);
    EXPECT_NE(c, nullptr) << name;
    static const UvcControl kNone{"none", 0, 0, 1, false};
    return c ? *c : kNone;
}

// Every control, every range request: the bytes and their number. Requests
// are sent with room for 64 bytes, so the answer's own length shows.
struct AnswerRow {
    const char* what;
    uint8_t entity, cs;
    const char *min, *max, *res, *def, *info, *len;
    const char* idle;  // GET_CUR while the video does not stream
    int set_len;       // bytes the camera takes for SET_CUR
};
class ControlTest : public uvctest::GadgetTest {
protected:
    void SetUp() override {
        GadgetTest::SetUp();
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof g_stSystemData);
        Vx_Use_Default_Data(&g_stSystemData, 0);
        vxsim::make_dirs("/mnt/app_data");
        AW_MPI_ISP_Init();
        AW_MPI_ISP_Run(0);
        g_lens = LensStandIn{};
        g_flips.clear();
        Vx_Uvc_Control_Register(&Vx_2A_Param);
        start();
    }
    void TearDown() override {
        GadgetTest::TearDown();
        Vx_Uvc_Control_Register(nullptr);
        s_pstUvcControl = nullptr;
        vxmedia::reset();
    }

    // A request with room for any answer: the bytes are exactly what the camera answered.
    Bytes raw_get(uint8_t req, uint8_t entity, uint8_t cs) {
        uint8_t b[64] = {};
        int n = host.unit_get(req, entity, cs, b, 64);
        EXPECT_GE(n, 0);
        return Bytes(b, b + (n > 0 ? n : 0));
    }
    // SET_CUR with room for any length: how many data bytes the camera takes.
    int set_length(uint8_t entity, uint8_t cs) {
        uint8_t b[64] = {};
        return host.unit_set(entity, cs, b, 64);
    }
    int64_t get(const char* name, uint8_t req = UVC_GET_CUR) {
        int64_t v = -99999;
        EXPECT_GE(host.control_get_value(control(name), req, &v), 0) << name;
        return v;
    }
    // A SET_CUR with the control's own length; done once the camera answered
    // the next request (its data stage has been taken by then).
    void set(const char* name, int64_t value) {
        EXPECT_EQ(host.control_set_value(control(name), value), control(name).size) << name;
        sync();
    }
    void sync() {
        uint8_t b[1];
        host.unit_get(UVC_GET_INFO, kPU, UVC_PU_BRIGHTNESS_CONTROL, b, 1);
    }
    void stream_video() { stream(2, 1, 333333); }

    void check_ranges(const AnswerRow& r);

    static int saves() { return vxtest::settings_saves(); }
    static double saved(const char* key) { return vxtest::settings_value(key); }
};

const char kVersion[] = "56 58 2d 44 43 20 32 2e 30 36 2e 31 32 31 37 0a";  // "VX-DC 2.06.1217\n"
const char kDefMin[] = "00 00 00 00";
const AnswerRow kAnswers[] = {
    {"PU backlight", kPU, 1, "00 00", "01 00", "01 00", "00 00", "03", "02 00", "00 00", 2},
    {"PU brightness", kPU, 2, "00 00", "0c 00", "01 00", "09 00", "03", "02 00", "08 00", 2},
    {"PU contrast", kPU, 3, "00 00", "14 00", "01 00", "0a 00", "03", "02 00", "0c 00", 2},
    {"PU power line frequency", kPU, 5, "01 00", "02 00", "01 00", "01 00", "03", "02 00", "01 00", 2},
    {"PU hue", kPU, 6, "4c ff", "b4 00", "09 00", "00 00", "03", "02 00", "00 00", 2},
    {"PU saturation", kPU, 7, "00 00", "29 00", "01 00", "1f 00", "03", "02 00", "0a 00", 2},
    {"PU sharpness", kPU, 8, "01 00", "0f 00", "01 00", "05 00", "03", "02 00", "0a 00", 2},
    {"PU gamma", kPU, 9, "78 00", "82 00", "0a 00", "78 00", "03", "02 00", "78 00", 2},
    {"PU white balance temperature", kPU, 10, "02 00", "09 00", "01 00", "01 00", "03", "02 00", "00 00", 2},
    {"PU white balance auto", kPU, 11, "00 00", "01 00", "01 00", "00 00", "03", "02 00", "01 00", 2},
    {"PU hue auto", kPU, 16, "00 00", "00 00", "00 00", "00 00", "03", "02 00", "00 00", 2},
    {"PU gain, not answered", kPU, 4, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
    {"PU 12, not answered", kPU, 12, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
    {"PU 13, not answered", kPU, 13, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
    {"PU digital multiplier", kPU, 14, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
    {"PU digital multiplier limit", kPU, 15, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
    {"PU 0", kPU, 0, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"PU 17", kPU, 17, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"PU 255", kPU, 255, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"CT auto-exposure mode", kCT, 2, "01 00", "03 00", "03 00", "02 00", "03", "01 00", "02 00", 2},
    {"CT auto-exposure priority", kCT, 3, "00 00", "01", "01 00", "01 00", "03", "01 00", "00 00", 2},
    {"CT exposure time", kCT, 4, "01 00 00 00", "10 00 00 00", "01 00 00 00", "02 00 00 00", "03", "02 00 00 00",
     "02 00 00 00", 4},
    {"CT focus", kCT, 6, "00 00", "ff 03", "01 00", "64 00", "03", "02 00", "00 00", 2},
    {"CT focus auto", kCT, 8, "00 00", "01 00", "02 00", "01 00", "03", "01 00", "01 00", 2},
    {"CT zoom", kCT, 11, "00 00", "1f 00", "01 00", "00 00", "03", "01 00", "01 00", 2},
    {"CT pan/tilt", kCT, 13, "c0 88 e4 ff c0 88 e4 ff", "40 77 1b 00 40 77 1b 00", "01 00 00 00 01 00 00 00",
     "00 00 00 00 00 00 00 00", "03", "08 00 00 00 00 00 00 00", "00 00 00 00 00 00 00 00", 8},
    {"CT roll", kCT, 15, "00 00", "b4 00", "b4 00", "00 00", "03", "02 00", "00 00", 2},
    {"CT scanning mode", kCT, 1, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"CT 0", kCT, 0, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"CT iris", kCT, 9, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"CT 20, idle", kCT, 20, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
    {"XU firmware version", kXU, 1, "z26", "z26", "z26", "z26", "z26", "z26", kVersion, 2},
    {"XU spotlight", kXU, 2, "z26", "z26", "z26", "z26", "z26", "z26", "00 00", 2},
    {"XU one-push AF", kXU, 3, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"XU 4", kXU, 4, kDefMin, "03 00", "03 00", "03 00", "03", "04 00", "03 00", 2},
    {"input terminal 3", 3, 2, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
    {"entity 5", 5, 2, "z26", "z26", "z26", "z26", "z26", "z26", "z26", 26},
};

void ControlTest::check_ranges(const AnswerRow& r) {
    EXPECT_EQ(raw_get(UVC_GET_MIN, r.entity, r.cs), hex(r.min));
    EXPECT_EQ(raw_get(UVC_GET_MAX, r.entity, r.cs), hex(r.max));
    EXPECT_EQ(raw_get(UVC_GET_RES, r.entity, r.cs), hex(r.res));
    EXPECT_EQ(raw_get(UVC_GET_DEF, r.entity, r.cs), hex(r.def));
    EXPECT_EQ(raw_get(UVC_GET_INFO, r.entity, r.cs), hex(r.info));
    EXPECT_EQ(raw_get(UVC_GET_LEN, r.entity, r.cs), hex(r.len));
}

TEST_F(ControlTest, EveryControlAnswersItsRangesDefaultAndIdleValueByteForByte) {
    std::string out = vxtest::stdout_of([&] {
        for (const AnswerRow& r : kAnswers) {
            SCOPED_TRACE(r.what);
            check_ranges(r);
            EXPECT_EQ(raw_get(UVC_GET_CUR, r.entity, r.cs), hex(r.idle));
            EXPECT_EQ(set_length(r.entity, r.cs), r.set_len);
        }
    });
    // Nothing is asked of the handlers while the video does not stream.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(g_lens.calls.empty());
    EXPECT_EQ(saves(), 0);
}

// The range answers do not change while the video streams; the handlers are
// asked all the same.
TEST_F(ControlTest, RangesAreTheSameWhileStreaming) {
    stream_video();
    vxtest::stdout_of([&] {
        for (const AnswerRow& r : kAnswers) {
            if (r.entity == kCT && r.cs == UVC_CT_STOP_VIDEO) continue;  // stops the video
            SCOPED_TRACE(r.what);
            check_ranges(r);
        }
    });
    EXPECT_TRUE(gadget.streaming());
}

using Isp = vxmedia::IspControls;
using IspField = int Isp::*;

// Set, then get, with the host's own value sizes while the video streams:
// what reaches the ISP, the lens and the capture's mirror and flip, and what
// the host reads back.
TEST_F(ControlTest, EachControlSetWhileStreamingReachesItsHandlerAndReadsBack) {
    struct Case {
        const char* what;
        const char* control;
        int64_t value;  // as the host sets it
        std::vector<std::pair<IspField, int>> isp;
        std::vector<std::string> lens;
        std::vector<std::pair<int, int>> flips;
        int64_t got;  // GET_CUR, as the host reads it
    };
    const Case kCases[] = {
        {"brightness 12", "brightness", 12, {{&Isp::brightness, 115}}, {}, {}, 12},
        {"brightness 0", "brightness", 0, {{&Isp::brightness, -6}}, {}, {}, 0},
        {"contrast 20", "contrast", 20, {{&Isp::contrast, 60}}, {}, {}, 20},
        {"contrast 0", "contrast", 0, {{&Isp::contrast, -60}}, {}, {}, 0},
        {"hue -180", "hue", -180, {{&Isp::hue, 100}}, {}, {}, -180},
        {"hue -9", "hue", -9, {{&Isp::hue, 176}}, {}, {}, -9},
        {"hue 180", "hue", 180, {{&Isp::hue, 80}}, {}, {}, 180},
        {"hue -10, between two steps", "hue", -10, {{&Isp::hue, 176}}, {}, {}, -9},
        {"saturation 31", "saturation", 31, {{&Isp::saturation, 496}}, {}, {}, 31},
        {"saturation 32", "saturation", 32, {{&Isp::saturation, 547}}, {}, {}, 32},
        {"saturation 41", "saturation", 41, {{&Isp::saturation, 1006}}, {}, {}, 41},
        {"sharpness 15", "sharpness", 15, {{&Isp::sharpness, 8}}, {}, {}, 15},
        {"sharpness 0, applied as 5", "sharpness", 0, {{&Isp::sharpness, -2}}, {}, {}, 5},
        {"power line 60 Hz", "power_line_frequency", 2, {{&Isp::flicker, 2}}, {}, {}, 2},
        {"power line 50 Hz", "power_line_frequency", 1, {{&Isp::flicker, 1}}, {}, {}, 1},
        {"white balance 6", "white_balance_temperature", 6, {{&Isp::color_temp, 6}}, {}, {}, 6},
        {"auto white balance off", "white_balance_temperature_auto", 0, {{&Isp::awb_mode, 1}}, {}, {}, 0},
        {"auto white balance on", "white_balance_temperature_auto", 1, {{&Isp::awb_mode, 0}}, {}, {}, 1},
        {"backlight 1", "backlight_compensation", 1, {}, {}, {}, 1},
        {"auto-exposure priority 1", "ae_priority", 1, {}, {}, {}, 1},
        {"gamma 130, offered but not applied", "gamma", 130, {}, {}, {}, 0},
        {"roll 180", "roll_absolute", 180, {}, {}, {{0, 0}}, 180},
        {"roll 0", "roll_absolute", 0, {}, {}, {{1, 1}}, 0},
        {"zoom 31, the end of the digital range", "zoom_absolute", 31, {}, {"setZoomDirect(31744)"}, {}, 31},
        {"zoom 1", "zoom_absolute", 1, {}, {"setZoomDirect(1024)"}, {}, 1},
        {"focus 1023", "focus_absolute", 1023, {}, {"setFocusDirect(4133)"}, {}, 1023},
        {"focus 0, the near end", "focus_absolute", 0, {}, {"setFocusDirect(40961)"}, {}, 0},
        {"focus 100", "focus_absolute", 100, {}, {"setFocusDirect(37361)"}, {}, 100},
        // Focus auto is the one-push AF's slot: a set starts AF, a get reads nothing.
        {"focus auto", "focus_auto", 1, {}, {"setOnePushAfTrig()"}, {}, 0},
        // The extension unit's one-push AF: a trigger whatever the data; it answers like an unknown control.
        {"one-push AF", "one_push_af", 0x1234, {}, {"setOnePushAfTrig()"}, {}, 3},
    };
    stream_video();
    vxtest::stdout_of([&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            Isp expected = vxmedia::isp_controls(0);
            for (const auto& [field, value] : c.isp) expected.*field = value;
            g_lens.calls.clear();
            g_flips.clear();
            set(c.control, c.value);
            const Isp now = vxmedia::isp_controls(0);
            for (IspField f : {&Isp::brightness, &Isp::contrast, &Isp::hue, &Isp::saturation, &Isp::sharpness,
                               &Isp::flicker, &Isp::color_temp, &Isp::awb_mode})
                EXPECT_EQ(now.*f, expected.*f);
            EXPECT_EQ(g_lens.calls, c.lens);
            EXPECT_EQ(g_flips, c.flips);
            EXPECT_EQ(get(c.control), c.got);
        }
    });
    EXPECT_TRUE(gadget.streaming());
}

// The value each selector's data stage hands to its slot: the host's first
// two bytes as an unsigned 16-bit number, with recording handlers in every slot.
struct SlotCall {
    int slot, op, value;
    bool operator==(const SlotCall& o) const { return slot == o.slot && op == o.op && value == o.value; }
};
std::vector<SlotCall> g_slot_calls;
template <int S>
VX_INT32 recording_slot(VX_INT32 op, VX_INT32* v) {
    g_slot_calls.push_back({S, op, *v});
    return 0;
}
template <int... S>
VX_2A_FUNC_S recording_table(std::integer_sequence<int, S...>) {
    return VX_2A_FUNC_S{{recording_slot<S>...}};
}
void PrintTo(const SlotCall& c, std::ostream* os) {
    *os << "{slot " << c.slot << ", op " << c.op << ", " << c.value << "}";
}

TEST_F(ControlTest, EachSelectorsDataReachesItsSlotAsAnUnsigned16BitNumber) {
    static const VX_2A_FUNC_S kRecording = recording_table(std::make_integer_sequence<int, VX_2A_SLOTS>{});
    Vx_Uvc_Control_Register(&kRecording);
    struct Case {
        const char* what;
        uint8_t entity, cs;
        Bytes data;
        std::vector<SlotCall> sets;  // the set calls, in order
    };
    const Case kCases[] = {
        {"PU backlight", kPU, 1, {1, 0}, {{15, 1, 1}}},
        {"PU brightness", kPU, 2, {12, 0}, {{0, 1, 12}}},
        {"PU contrast", kPU, 3, {20, 0}, {{8, 1, 20}}},
        {"PU power line, one byte as hosts send it", kPU, 5, {2}, {{7, 1, 2}}},
        {"PU hue -180 arrives as 65356", kPU, 6, {0x4c, 0xff}, {{9, 1, 65356}}},
        {"PU hue -10 arrives as 65526", kPU, 6, {0xf6, 0xff}, {{9, 1, 65526}}},
        {"PU saturation", kPU, 7, {41, 0}, {{10, 1, 41}}},
        {"PU sharpness", kPU, 8, {15, 0}, {{11, 1, 15}}},
        {"PU gamma", kPU, 9, {0x82, 0}, {{12, 1, 130}}},
        {"PU white balance", kPU, 10, {9, 0}, {{13, 1, 9}}},
        {"PU white balance auto, one byte", kPU, 11, {1}, {{14, 1, 1}}},
        {"PU gain: not a control", kPU, 4, {1, 0}, {}},
        {"PU hue auto: no slot", kPU, 16, {1}, {}},
        {"PU digital multiplier: not a control", kPU, 14, {1, 0}, {}},
        {"PU 0", kPU, 0, {1, 0}, {}},
        {"CT auto-exposure mode, one byte", kCT, 2, {8}, {{18, 1, 8}}},
        {"CT auto-exposure priority, one byte", kCT, 3, {1}, {{19, 1, 1}}},
        {"CT exposure time, 4 bytes, the low two taken", kCT, 4, {0x10, 0x27, 0x01, 0}, {{17, 1, 0x2710}}},
        {"CT focus 1023", kCT, 6, {0xff, 0x03}, {{16, 1, 1023}}},
        {"CT focus auto, one byte", kCT, 8, {0}, {{3, 1, 0}}},
        {"CT zoom", kCT, 11, {31, 0}, {{4, 1, 31}}},
        {"CT pan/tilt: tilt first",
         kCT,
         13,
         {0xc0, 0x88, 0xe4, 0xff, 0x40, 0x77, 0x1b, 0},
         {{28, 1, 1800000}, {27, 1, -1800000}}},
        {"CT roll", kCT, 15, {180, 0}, {{1, 1, 180}}},
        {"CT 9: no data", kCT, 9, {1, 0}, {}},
        {"XU spotlight: a trigger, value 0", kXU, 2, {0x34, 0x12}, {{2, 1, 0}}},
        {"XU one-push AF: a trigger, value 0", kXU, 3, {0x34, 0x12}, {{3, 1, 0}}},
        {"XU version: data ignored", kXU, 1, {1, 0}, {}},
        {"entity 3", 3, 2, {1, 0}, {}},
    };
    stream_video();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        g_slot_calls.clear();
        ASSERT_EQ(host.unit_set(c.entity, c.cs, c.data.data(), uint16_t(c.data.size())), int(c.data.size()));
        sync();
        std::vector<SlotCall> sets;
        for (const SlotCall& call : g_slot_calls)
            if (call.op == VX_2A_SET) sets.push_back(call);
        EXPECT_EQ(sets, c.sets);
    }
}

// The camera's start-up hands its handler table to the gadget through the
// registration; until then no control reaches a handler.
TEST_F(ControlTest, TheStartUpRegistrationBringsTheControlsToTheHandlers) {
    Vx_Uvc_Control_Register(nullptr);
    s_pstUvcControl = nullptr;
    stream_video();
    vxtest::stdout_of([&] {
        set("contrast", 20);
        EXPECT_NE(vxmedia::isp_controls(0).contrast, 60);
        EXPECT_EQ(VX_Regsiter2AParam(&Vx_2A_Param), &Vx_2A_Param);
        EXPECT_EQ(get_vx2aparam(), &Vx_2A_Param);
        set("contrast", 20);
        EXPECT_EQ(vxmedia::isp_controls(0).contrast, 60);
        EXPECT_EQ(get("contrast"), 20);
    });
}

// While the video does not stream a SET_CUR is taken and dropped: nothing
// reaches the ISP, the lens, the capture or the settings file, and GET_CUR
// answers the idle value. Once streaming, the host reads what the camera has.
TEST_F(ControlTest, WhileIdleSetsAreDroppedAndGetsAnswerTheIdleValue) {
    struct Case {
        const char* control;
        int64_t value, idle;
    };
    const Case kCases[] = {
        {"brightness", 3, 8},
        {"contrast", 20, 12},
        {"hue", -90, 0},
        {"saturation", 41, 10},
        {"sharpness", 15, 10},
        {"gamma", 130, 120},
        {"power_line_frequency", 2, 1},
        {"white_balance_temperature", 6, 0},
        {"white_balance_temperature_auto", 0, 1},
        {"backlight_compensation", 1, 0},
        {"ae_mode", 1, 2},
        {"ae_priority", 1, 0},
        {"exposure_absolute", 9, 2},
        {"focus_absolute", 500, 0},
        {"focus_auto", 0, 1},
        {"zoom_absolute", 20, 1},
        {"roll_absolute", 180, 0},
        {"spotlight", 1, 0},
        {"one_push_af", 1, 3},  // answered like an unknown control
    };
    const Isp isp_before = vxmedia::isp_controls(0);
    const VX_SYSTEM_DATA_S data_before = g_stSystemData;
    std::string out = vxtest::stdout_of([&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.control);
            set(c.control, c.value);
            EXPECT_EQ(get(c.control), c.idle);
        }
    });
    EXPECT_EQ(out, "");
    const Isp isp = vxmedia::isp_controls(0);
    EXPECT_EQ(std::memcmp(&isp, &isp_before, sizeof isp), 0);
    EXPECT_EQ(std::memcmp(&g_stSystemData, &data_before, sizeof data_before), 0);
    EXPECT_TRUE(g_lens.calls.empty());
    EXPECT_TRUE(g_flips.empty());
    EXPECT_EQ(saves(), 0);

    // Streaming: the values the camera has, not those the idle sets asked for.
    stream_video();
    vxtest::stdout_of([&] {
        for (const auto& [name, slot] : {std::pair<const char*, int>{"brightness", 0},
                                         {"contrast", 8},
                                         {"saturation", 10},
                                         {"zoom_absolute", 4},
                                         {"focus_absolute", 16}}) {
            SCOPED_TRACE(name);
            VX_INT32 v = -1;
            Vx_2A_GetSlot(&Vx_2A_Param, slot)(VX_2A_GET, &v);
            EXPECT_EQ(get(name), v);
        }
    });
}

// A host slider sends one SET_CUR per step and reads the value back in
// between: each step of a stored control rewrites the settings file.
TEST_F(ControlTest, SettingsSavesOfADragAcrossEachSliderFromTheHost) {
    struct Drag {
        const char* control;
        int64_t min, max, step;
        int saves;
        const char* key;  // in the settings file after the drag
        double last;
    };
    const Drag kDrags[] = {
        {"brightness", 0, 12, 1, 13, "brightness", 12},
        {"contrast", 0, 20, 1, 21, "contrast", 20},
        {"hue", -180, 180, 9, 41, "hue", 180},
        {"saturation", 0, 41, 1, 42, "saturation", 41},
        {"sharpness", 1, 15, 1, 15, "sharpness", 15},
        {"power_line_frequency", 1, 2, 1, 2, "frequency", 2},
        {"white_balance_temperature", 2, 9, 1, 8, "balance", 9},
        {"white_balance_temperature_auto", 0, 1, 1, 2, "auto_balance", 1},
        {"backlight_compensation", 0, 1, 1, 2, "backlight", 1},
        {"ae_priority", 0, 1, 1, 2, "priority", 1},
        {"roll_absolute", 0, 180, 180, 2, "roll", 0},
        {"gamma", 120, 130, 10, 0, nullptr, 0},
        {"zoom_absolute", 0, 31, 1, 0, nullptr, 0},
        {"focus_absolute", 0, 1023, 31, 0, nullptr, 0},
    };
    stream_video();
    vxtest::stdout_of([&] {
        for (const Drag& d : kDrags) {
            SCOPED_TRACE(d.control);
            const int before = saves();
            for (int64_t v = d.min; v <= d.max; v += d.step) {
                set(d.control, v);
                get(d.control);
            }
            EXPECT_EQ(saves() - before, d.saves);
            if (d.key) {
                EXPECT_EQ(saved(d.key), d.last);
            }
        }
    });
}

// Values outside the announced ranges end at the nearest end; the host reads
// back what was applied.
TEST_F(ControlTest, OutOfRangeValuesFromTheHostEndAtTheRange) {
    struct Case {
        const char* control;
        int64_t value;
        IspField field;
        int isp;
        int64_t got;
    };
    const Case kCases[] = {
        {"brightness", 13, &Isp::brightness, 115, 12},
        {"brightness", 200, &Isp::brightness, 115, 12},
        {"brightness", -1, &Isp::brightness, -6, 0},
        {"brightness", -32768, &Isp::brightness, -6, 0},
        {"contrast", 21, &Isp::contrast, 60, 20},
        {"hue", 189, &Isp::hue, 80, 180},
        {"hue", -32768, &Isp::hue, 100, -180},
        {"saturation", 65535, &Isp::saturation, 1006, 41},
        {"sharpness", 16, &Isp::sharpness, 8, 15},
        {"power_line_frequency", 0, &Isp::flicker, 1, 1},
        {"power_line_frequency", 255, &Isp::flicker, 2, 2},
    };
    stream_video();
    vxtest::stdout_of([&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(testing::Message() << c.control << " " << c.value);
            set(c.control, c.value);
            EXPECT_EQ(vxmedia::isp_controls(0).*c.field, c.isp);
            EXPECT_EQ(get(c.control), c.got);
        }
    });
    g_lens.calls.clear();
    set("zoom_absolute", 0xFFFF);
    set("focus_absolute", 1024);
    EXPECT_EQ(g_lens.calls, (std::vector<std::string>{"setZoomDirect(31744)", "setFocusDirect(4133)"}));
}

// A data stage shorter than the control's value is part of a value: it
// changes nothing. A longer request is cut to the control's length.
TEST_F(ControlTest, ShortDataStagesChangeNothing) {
    stream_video();
    vxtest::stdout_of([&] {
        set("brightness", 5);
        set("hue", -90);
    });
    const Isp before = vxmedia::isp_controls(0);
    const int saves_before = saves();
    struct Case {
        const char* what;
        uint8_t entity, cs;
        Bytes data;
    };
    const Case kCases[] = {
        {"brightness, one byte", kPU, 2, {0x0c}},
        {"hue -180, one byte", kPU, 6, {0x4c}},
        {"focus, one byte", kCT, 6, {0xff}},
        {"zoom, one byte", kCT, 11, {0x1f}},
        {"pan/tilt, four bytes", kCT, 13, {1, 2, 3, 4}},
    };
    std::string err = vxtest::stderr_of([&] {
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(host.unit_set(c.entity, c.cs, c.data.data(), uint16_t(c.data.size())), int(c.data.size()));
            sync();
        }
    });
    EXPECT_EQ(vxtest::count_of(err, "not applied"), 5) << err;
    const Isp after = vxmedia::isp_controls(0);
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
    EXPECT_TRUE(g_lens.calls.empty());
    EXPECT_EQ(saves(), saves_before);

    // 26 bytes to brightness: the camera takes its 2.
    uint8_t b[26] = {7, 0, 0xff, 0xff};
    EXPECT_EQ(host.unit_set(kPU, 2, b, sizeof b), 2);
    sync();
    vxtest::stdout_of([&] { EXPECT_EQ(get("brightness"), 7); });
}

// The controls without a handler say so on standard output while the video
// streams, on every request to them; their answers stay the fixed ones.
TEST_F(ControlTest, ControlsWithoutAHandlerSayTheyAreNotRegistered) {
    stream_video();
    struct Case {
        const char* what;
        std::function<void()> request;
        std::vector<std::string> lines;  // after "FILE: <path>, LINE: <n>: "
    };
    const Case kCases[] = {
        {"auto-exposure mode GET_CUR",
         [&] { EXPECT_EQ(raw_get(UVC_GET_CUR, kCT, 2), hex("02 00")); },
         {"exposure_auto Not Registered!\n\n"}},
        {"auto-exposure mode GET_MIN",
         [&] { EXPECT_EQ(raw_get(UVC_GET_MIN, kCT, 2), hex("01 00")); },
         {"exposure_auto Not Registered!\n\n"}},
        {"auto-exposure mode SET_CUR",
         [&] { set("ae_mode", 4); },
         {"exposure_auto Not Registered!\n\n", "ae Not Registered!  data->data = 4 0x4\n\n"}},
        {"exposure time GET_CUR",
         [&] { EXPECT_EQ(raw_get(UVC_GET_CUR, kCT, 4), hex("00 00 00 00")); },
         {"exposure Not Registered!\n\n"}},
        {"exposure time SET_CUR",
         [&] { set("exposure_absolute", 0x12345); },
         {"exposure Not Registered!\n\n", "exposure Not Registered!  data->data = 9029 0x2345\n\n"}},
        {"pan/tilt GET_CUR",
         [&] { EXPECT_EQ(raw_get(UVC_GET_CUR, kCT, 13), hex("z8")); },
         {"pan Not Registered!\n\n", "tilt Not Registered!\n\n"}},
        {"pan/tilt SET_CUR",
         [&] { set("pan_tilt_absolute", int64_t(uint64_t(uint32_t(-3600)) << 32 | 7200)); },
         {"pan and tilt Not Registered!  pan = 7200 tilt = -3600\n\n"}},
        {"spotlight GET_CUR",
         [&] { EXPECT_EQ(raw_get(UVC_GET_CUR, kXU, 2), hex("00 00")); },
         {"spotlight Not Registered!\n\n"}},
        {"spotlight SET_CUR", [&] { set("spotlight", 1); }, {"spotlight Not Registered!  data->data = 0 0x0\n\n"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string out = vxtest::stdout_of(c.request);
        std::vector<std::string> lines;
        const std::string head = "FILE: src/vx_uvc_sample/vx_uvc/vx_uvc_gadgete, LINE: ";
        for (size_t p = out.find(head); p != std::string::npos; p = out.find(head, p + 1)) {
            const size_t text = out.find(": ", p + head.size()) + 2;
            const size_t next = out.find(head, text);
            lines.push_back(out.substr(text, next == std::string::npos ? std::string::npos : next - text));
        }
        EXPECT_EQ(lines, c.lines) << out;
    }
}

// Any request to camera terminal selector 20 while streaming stops the video
// once; the next finds it stopped. The answer is 26 zero bytes either way.
TEST_F(ControlTest, CameraTerminalSelector20StopsTheVideoOnce) {
    stream_video();
    std::string err;
    vxsim::run_stepping(
        [&] { err = vxtest::stderr_of([&] { EXPECT_EQ(raw_get(UVC_GET_CUR, kCT, 20), hex("z26")); }); });
    EXPECT_EQ(vxtest::count_of(err, "disable_uvc_video\n"), 1);
    EXPECT_FALSE(gadget.streaming());
    EXPECT_EQ(uvctest::Stream::get().seen(), (std::vector<std::string>{"set_stream", "open", "close"}));
    err = vxtest::stderr_of([&] { EXPECT_EQ(set_length(kCT, 20), 26); });
    EXPECT_EQ(vxtest::count_of(err, "disable_uvc_video"), 0);
    EXPECT_EQ(uvctest::Stream::get().seen().size(), 3u);
    // Stopped: the controls answer their idle values again.
    EXPECT_EQ(get("brightness"), 8);
}

// The extension unit's version: the first 16 bytes of the board's version
// file; a shorter file is answered with zero bytes after it, a missing one
// with 16 zero bytes. The file is read on every request.
TEST_F(ControlTest, TheVersionAnswerIsTheFirst16BytesOfTheVersionFileOrZeros) {
    struct Case {
        const char* what;
        bool present;
        std::string content;
        const char* answer;
        const char* printed;
    };
    const Case kCases[] = {
        {"longer than 16 bytes", true, "V2.06.1217-release-build\n", "56 32 2e 30 36 2e 31 32 31 37 2d 72 65 6c 65 61",
         "current_version:V2.06.1217-relea\n"},
        {"exactly 16 bytes", true, "0123456789abcdef", "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 66",
         "current_version:0123456789abcdef\n"},
        {"short", true, "V1\n", "56 31 0a 00 00 00 00 00 00 00 00 00 00 00 00 00", "current_version:V1\n\n"},
        {"empty", true, "", "z16", "current_version:\n"},
        {"missing", false, "", "z16", "current_version:\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (c.present)
            vxsim::write_file(VX_UPDATE_VERSION_FILE, c.content);
        else
            std::remove(vxsim::host_path(VX_UPDATE_VERSION_FILE).c_str());
        std::string err = vxtest::stderr_of([&] { EXPECT_EQ(raw_get(UVC_GET_CUR, kXU, 1), hex(c.answer)); });
        EXPECT_NE(err.find(c.printed), std::string::npos) << err;
        // As a host's tool reads it: 16 bytes.
        std::vector<uint8_t> b;
        EXPECT_EQ(host.control_get(control("firmware_version"), UVC_GET_CUR, b), 16);
    }
}

// A data stage's length is the kernel's word: one outside 0..60 neither
// reads past the record nor applies part of a value.
TEST_F(ControlTest, DataStageLengthsOutsideTheRecordAreKeptInside) {
    uvc_device_t dev{};
    dev.streaming = 1;
    dev.entity = kPU;
    dev.control = UVC_PU_CONTRAST_CONTROL;
    struct Case {
        int length;
        int isp;  // contrast afterwards
    };
    const Case kCases[] = {{1000, 60}, {-1, 60}, {INT32_MIN, 60}, {0, 60}, {1, 60}, {2, 0}};
    struct uvc_request_data data {};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.length);
        data.length = c.length;
        data.data[0] = c.length == 2 ? 10 : 20;
        vxtest::stderr_of([&] { handle_control_interface_data(&dev, &data); });
        EXPECT_EQ(vxmedia::isp_controls(0).contrast, c.isp);
    }
    dev.streaming = 0;  // and nothing at all while the video does not stream
    data.length = 2;
    data.data[0] = 20;
    handle_control_interface_data(&dev, &data);
    EXPECT_EQ(vxmedia::isp_controls(0).contrast, 0);
}

}  // namespace
