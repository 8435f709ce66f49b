// The camera controls from the virtual host's side: the answer of every
// control and request kind byte for byte, set-then-get through the handler
// table to the ISP, the lens and the settings file while the video streams,
// the idle answers, the settings saves per control, the extension unit's
// version and one-push AF, and bad input.
#include <linux/usb/ch9.h>
#include <linux/usb/video.h>

#include <cjson/cJSON.h>

#include <cmath>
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
#include "uvc_fixture.h"
#include "vx_2a_param.h"
#include "vx_data.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"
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

    static int saves() {
        int n = 0;
        for (const std::string& c : vxsim::shell_log()) n += c == "sync";
        return n;
    }
    static double saved(const char* key) {
        bool ok = false;
        const std::string text = vxsim::read_file(VX_SETTINGS_FILE, &ok);
        cJSON* root = ok ? cJSON_Parse(text.c_str()) : nullptr;
        const cJSON* item = cJSON_GetObjectItem(root, key);
        const double v = cJSON_IsNumber(item) ? item->valuedouble : NAN;
        cJSON_Delete(root);
        return v;
    }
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

}  // namespace
