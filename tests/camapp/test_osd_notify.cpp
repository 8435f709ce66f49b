// The notify strip (error icon, message of the menu language, capture
// indicator) and the two-choice dialog, probed in the regions' pixels; the
// small strip while the host takes YUYV; redraws from two threads never
// hand the platform a half-drawn picture.
#include <atomic>
#include <thread>

#include "osd_fixture.h"
#include "support/stdout_of.h"
#include "vx_notify.h"
#include "vx_osd_menu.h"
#include "vx_system_state.h"

namespace {

using vxtest::OsdTest;

const std::string kDir = "/mnt/app_data/MINIGUI_Image/";
const char* const kLang[] = {"Jap/", "Eng/", "Ger/", "Fre/", "Chi/"};
const char* const kLetter[] = {"J", "E", "G", "F", "C"};

std::string lang_path(const std::string& name, int lang) {
    return kDir + kLang[lang] + "Q40R_" + name + "_" + kLetter[lang] + ".png";
}

struct NotifyTest : OsdTest {
    void SetUp() override {
        OsdTest::SetUp();
        stOsdMenuHdl.s32Line = 0;
        stOsdMenuHdl.s32NotifyIndex = 0;
        stOsdMenuHdl.s8Language = 1;
        Vx_State_SetMode(0);
    }
    void TearDown() override {
        Vx_State_SetMode(0);
        OsdTest::TearDown();
    }
    static uint16_t px(const vxmedia::RegionInfo& r, int x, int y) {
        return r.pixels[size_t(y) * size_t(r.width) + size_t(x)];
    }
};

// The icon (100 x 100, drawn 50 x 50) at the strip's left end; the message
// (901 x 99, drawn 450 x 49) from 75, 7.
void expect_strip(const vxmedia::RegionInfo& r, uint16_t icon, uint16_t message) {
    EXPECT_EQ(NotifyTest::px(r, 0, 0), icon);
    EXPECT_EQ(NotifyTest::px(r, 49, 0), icon);
    EXPECT_EQ(NotifyTest::px(r, 0, 49), icon);
    EXPECT_EQ(NotifyTest::px(r, 50, 0), 0);
    EXPECT_EQ(NotifyTest::px(r, 0, 50), 0);
    EXPECT_EQ(NotifyTest::px(r, 75, 7), message);
    EXPECT_EQ(NotifyTest::px(r, 75 + 449, 7), message);
    EXPECT_EQ(NotifyTest::px(r, 75, 7 + 48), message);
    EXPECT_EQ(NotifyTest::px(r, 75 + 450, 7), 0);
    EXPECT_EQ(NotifyTest::px(r, 75, 7 + 49), 0);
    EXPECT_EQ(NotifyTest::px(r, 74, 7), 0);
}

TEST_F(NotifyTest, TheErrorIconAloneOrWithTheMessageOfTheLanguage) {
    const uint16_t icon = colour_of(kDir + "Q40R_Indicator_Error.png");
    struct Case {
        int type, lang;
        const char* message;  // "" none
    };
    const Case kCases[] = {
        {1, 1, ""},           {2, 1, "RecError01"}, {3, 1, "RecError02"},
        {3, 2, "RecError02"}, {7, 0, "RecError06"}, {5, 4, "RecError04"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type * 10 + c.lang);
        stOsdMenuHdl.s8Language = VX_UINT8(c.lang);
        const std::string out = vxtest::stdout_of([&] { EXPECT_EQ(Vx_Range_SD_Error(c.type), 0); });
        EXPECT_NE(out.find("   stOsdMenuHdl.s32NotifyIndex  = 1\n"), std::string::npos) << out;
        const vxmedia::RegionInfo r = vxmedia::region_info(2);
        ASSERT_EQ(r.attached.size(), 1u);
        EXPECT_EQ(r.attached[0].chn.mModId, MOD_ID_VENC);
        EXPECT_EQ(r.attached[0].x, 0);
        EXPECT_EQ(r.attached[0].y, 0);
        EXPECT_EQ(stOsdMenuHdl.s32NotifyIndex, c.type);
        if (!c.message[0]) {
            expect_strip(r, icon, 0);
            EXPECT_EQ(out.find("vx_draw_message"), std::string::npos);
            continue;
        }
        const std::string path = lang_path(c.message, c.lang);
        expect_strip(r, icon, colour_of(path));
        EXPECT_NE(out.find("vx_draw_message\nload deta = " + path + ", w = 901, h = 99"), std::string::npos) << out;
    }
    // A new error redraws in place: the region stays attached once.
    EXPECT_TRUE(vxmedia::region_faults().empty());
    Vx_Range_SD_Error(0);
    EXPECT_TRUE(vxmedia::region_info(2).attached.empty());
    Vx_Range_SD_Error(0);
    EXPECT_TRUE(vxmedia::region_faults().empty());
}

TEST_F(NotifyTest, AMessageOutsideTheTableOrLanguageLeavesTheIconAlone) {
    const uint16_t icon = colour_of(kDir + "Q40R_Indicator_Error.png");
    for (auto [type, lang] : {std::pair{8, 1}, {3, 5}}) {
        stOsdMenuHdl.s8Language = VX_UINT8(lang);
        const std::string out = vxtest::stdout_of([&] { Vx_Range_SD_Error(type); });
        EXPECT_NE(out.find("Load image:  err\r\n"), std::string::npos) << out;
        expect_strip(vxmedia::region_info(2), icon, 0);
    }
}

TEST_F(NotifyTest, TheCaptureIndicatorShowsAndHides) {
    EXPECT_EQ(Vx_Range_Capture(1), 0);
    vxmedia::RegionInfo r = vxmedia::region_info(2);
    ASSERT_EQ(r.attached.size(), 1u);
    expect_strip(r, colour_of(kDir + "Q40R_Indicator_Capture.png"), 0);
    EXPECT_EQ(Vx_Range_Capture(0), 0);
    EXPECT_TRUE(vxmedia::region_info(2).attached.empty());
}

// While the host takes YUYV the strip sits on the capture channel and comes
// from the 640 x 64 surface: the message fits in it and the rest is clear.
TEST_F(NotifyTest, WithAYuyvStreamTheSmallStripIsShownOnTheCaptureChannel) {
    stream(VX_STREAM_MODE_YUYV, 640, 480);
    Vx_Range_SD_Error(3);
    const vxmedia::RegionInfo r = vxmedia::region_info(2);
    ASSERT_EQ(r.attached.size(), 1u);
    EXPECT_EQ(r.attached[0].chn.mModId, MOD_ID_VIU);
    EXPECT_EQ(r.attached[0].fg_alpha, 255);
    expect_strip(r, colour_of(kDir + "Q40R_Indicator_Error.png"), colour_of(lang_path("RecError02", 1)));
    for (int x : {640, 1000, 1919}) EXPECT_EQ(px(r, x, 10), 0);
    // The big strip was never drawn.
    EXPECT_EQ(pixel(surfaces()[1], 0, 0), 0);
}

// Dialog probes: the NO and YES rows' frames are 42 pixels apart; a frame's
// top bar runs from x 214 to 425.
bool framed(const vxmedia::RegionInfo& r, int row) {
    const int top = 156 + 42 * row;
    return NotifyTest::px(r, 300, top) == 0x9EDE && NotifyTest::px(r, 214, top + 20) == 0x9EDE &&
           NotifyTest::px(r, 425, top + 20) == 0x9EDE;
}

TEST_F(NotifyTest, TheDialogOpensWithNoFramedAndUpOrDownToggleTheChoice) {
    stOsdMenuHdl.s8Language = 3;
    ASSERT_EQ(Vx_Range_Choose(), 0);
    Vx_State_SetMode(VX_MODE_REC_DIALOG);
    vxmedia::RegionInfo r = vxmedia::region_info(0);
    ASSERT_EQ(r.attached.size(), 1u);
    EXPECT_EQ(r.attached[0].x, 640);
    EXPECT_EQ(r.attached[0].y, 352);
    EXPECT_EQ(px(r, 5, 5), colour_of(kDir + "Q40R_bg_Window.png"));
    EXPECT_EQ(px(r, 163, 90), colour_of(lang_path("Dialog01", 3)));
    EXPECT_EQ(px(r, 230, 159), colour_of(lang_path("NO", 3)));
    EXPECT_EQ(px(r, 230, 201), colour_of(lang_path("YES", 3)));
    EXPECT_TRUE(framed(r, 0));
    EXPECT_FALSE(framed(r, 1));
    struct Step {
        int key;
        int line;
    };
    for (const Step& s : {Step{VX_OSD_KEY_DOWN, 1}, Step{VX_OSD_KEY_DOWN, 0}, Step{VX_OSD_KEY_UP, 1},
                          Step{VX_OSD_KEY_ENTER, 1}, Step{VX_OSD_KEY_UP, 0}}) {
        SCOPED_TRACE(s.key);
        Vx_OSD_Handle(s.key);
        EXPECT_EQ(stOsdMenuHdl.s32Line, s.line);
        r = vxmedia::region_info(0);
        EXPECT_EQ(framed(r, s.line), true);
        EXPECT_EQ(framed(r, 1 - s.line), false);
    }
    EXPECT_TRUE(vxmedia::region_faults().empty());
}

// Two threads showing different errors at once: every bitmap the strip
// region takes holds a whole picture, the icon with one of the two messages.
TEST_F(NotifyTest, ConcurrentRedrawsNeverMixTheirPictures) {
    const uint16_t icon = colour_of(kDir + "Q40R_Indicator_Error.png");
    const uint16_t m2 = colour_of(lang_path("RecError02", 1)), m3 = colour_of(lang_path("RecError03", 1));
    std::atomic<int> bitmaps{0}, mixed{0};
    vxmedia::region_watch([&](int handle, const std::vector<uint16_t>& p) {
        if (handle != 2) return;
        ++bitmaps;
        const uint16_t at_icon = p[0], at_msg = p[7 * 1920 + 75], msg_end = p[55 * 1920 + 524];
        if (at_icon != icon || (at_msg != m2 && at_msg != m3) || msg_end != at_msg) ++mixed;
    });
    auto worker = [](int type) {
        for (int i = 0; i < 25; ++i) Vx_Range_SD_Error(type);
    };
    vxtest::stdout_of([&] {
        std::thread a(worker, 3), b(worker, 4);
        a.join();
        b.join();
    });
    vxmedia::region_watch(nullptr);
    EXPECT_EQ(bitmaps.load(), 50);
    EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
