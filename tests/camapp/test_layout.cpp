// Video-output layer layouts: every layout of both layers on a 16:9, a 4:3,
// the 640x480 and the 768-line display, the split-view and hidden
// priorities, the full screen, and the operations on a layer of the display.
#include <gtest/gtest.h>

#include <vector>

#include "media_sim.h"
#include "mpi_vo.h"
#include "sim.h"
#include "support/media_util.h"
#include "vx_layout.h"
#include "vx_sdk_config.h"
#include "vx_system_state.h"

namespace {

using vxtest::Rect;
using vxtest::rect_of;

// Compares the layout functions with fixed rectangles and priorities, then checks that the calls
// acting on a display layer apply such results. The table tests pass display size, layout number,
// mode and present rectangle as arguments and inspect the returned value. The layer tests work on
// a simulated display and depend on global configuration and mode, so their fixture sets these up
// anew for each case. The constant below is a present position that no table entry expects, so it
// shows up just where a layout falls back to it.
const RECT_S kNowhere{7, 9, 11, 13};

TEST(LayoutTable, EveryLayoutOfBothLayersOnEachDisplayShape) {
    struct Case {
        int w, h, layout;
        Rect camera;
        unsigned camera_priority;
        Rect hdmi;
        unsigned hdmi_priority;
    };
    // On 1920x1440 the camera keeps a 4:3 picture centred in its half: (960 - 720) / 2 = 120, and
    // in the right half 960 + 120 = 1080. Layout 0 shrinks both layers to one pixel, the camera in
    // the last corner and HDMI in the middle. Layout 6 gives both the same inset. Layout 9 sets
    // them side by side: at 1920 wide the camera ends at 664 + 288 = 952 and HDMI starts at 967.
    const Case kCases[] = {
        {1920, 1080, 0, {1919, 1079, 1, 1}, 1, {960, 540, 1, 1}, 0},
        {1920, 1080, 1, {0, 0, 960, 540}, 1, {0, 0, 960, 540}, 4},
        {1920, 1080, 2, {960, 0, 960, 540}, 1, {960, 0, 960, 540}, 4},
        {1920, 1080, 3, {0, 540, 960, 540}, 1, {0, 540, 960, 540}, 4},
        {1920, 1080, 4, {960, 540, 960, 540}, 1, {960, 540, 960, 540}, 4},
        {1920, 1080, 5, {0, 0, 1920, 1080}, 1, {0, 0, 1920, 1080}, 4},
        {1920, 1080, 6, {1363, 753, 500, 276}, 11, {1363, 753, 500, 276}, 11},
        {1920, 1080, 7, {0, 270, 960, 540}, 1, {0, 270, 960, 540}, 4},
        {1920, 1080, 8, {960, 270, 960, 540}, 1, {960, 270, 960, 540}, 4},
        {1920, 1080, 9, {664, 80, 288, 162}, 1, {967, 80, 288, 162}, 4},
        {1920, 1440, 0, {1919, 1439, 1, 1}, 1, {960, 720, 1, 1}, 0},
        {1920, 1440, 1, {120, 0, 720, 540}, 1, {0, 0, 960, 540}, 4},
        {1920, 1440, 2, {1080, 0, 720, 540}, 1, {960, 0, 960, 540}, 4},
        {1920, 1440, 3, {120, 540, 720, 540}, 1, {0, 540, 960, 540}, 4},
        {1920, 1440, 4, {1080, 540, 720, 540}, 1, {960, 540, 960, 540}, 4},
        {1920, 1440, 5, {240, 0, 1440, 1080}, 1, {0, 0, 1920, 1080}, 4},
        {1920, 1440, 6, {1363, 753, 500, 276}, 11, {1363, 753, 500, 276}, 11},
        {1920, 1440, 7, {120, 270, 720, 540}, 1, {0, 360, 960, 540}, 4},
        {1920, 1440, 8, {1080, 270, 720, 540}, 1, {960, 360, 960, 540}, 4},
        {1920, 1440, 9, {664, 80, 288, 162}, 1, {967, 80, 288, 162}, 4},
        {640, 480, 0, {639, 479, 1, 1}, 1, {320, 240, 1, 1}, 0},
        {640, 480, 1, {20, 0, 320, 240}, 1, {0, 0, 320, 240}, 4},
        {640, 480, 2, {380, 0, 320, 240}, 1, {320, 0, 320, 240}, 4},
        {640, 480, 3, {20, 240, 320, 240}, 1, {0, 180, 320, 240}, 4},
        {640, 480, 4, {380, 240, 320, 240}, 1, {320, 180, 320, 240}, 4},
        {640, 480, 5, {40, 0, 640, 480}, 1, {40, 0, 640, 480}, 4},
        {640, 480, 6, {458, 255, 158, 84}, 11, {458, 255, 158, 84}, 11},
        {640, 480, 7, {20, 120, 320, 240}, 1, {0, 120, 320, 240}, 4},
        {640, 480, 8, {380, 120, 320, 240}, 1, {320, 120, 320, 240}, 4},
        {640, 480, 9, {221, 26, 96, 54}, 1, {322, 26, 96, 54}, 4},
        {1024, 768, 0, {1023, 767, 1, 1}, 1, {512, 384, 1, 1}, 0},
        {1024, 768, 1, {0, 0, 512, 384}, 1, {0, 0, 512, 384}, 4},
        {1024, 768, 2, {512, 0, 512, 384}, 1, {512, 0, 512, 384}, 4},
        {1024, 768, 3, {64, 384, 512, 384}, 1, {0, 288, 512, 384}, 4},
        {1024, 768, 4, {512, 384, 512, 384}, 1, {512, 288, 512, 384}, 4},
        {1024, 768, 5, {0, 0, 1024, 768}, 1, {0, 0, 1024, 768}, 4},
        {1024, 768, 6, {729, 537, 261, 192}, 11, {729, 537, 261, 192}, 11},
        {1024, 768, 7, {0, 192, 512, 384}, 1, {0, 192, 512, 384}, 4},
        {1024, 768, 8, {512, 192, 512, 384}, 1, {512, 192, 512, 384}, 4},
        {1024, 768, 9, {354, 56, 153, 115}, 1, {516, 56, 153, 115}, 4},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " layout " << c.layout);
        const VX_LAYOUT_S cam = Vx_Layout_Camera(c.w, c.h, VX_UINT8(c.layout), VX_MODE_PIP, &kNowhere);
        EXPECT_EQ(rect_of(cam.stRect), c.camera);
        EXPECT_EQ(cam.u32Priority, c.camera_priority);
        const VX_LAYOUT_S hdmi = Vx_Layout_Hdmi(c.w, c.h, VX_UINT8(c.layout), VX_MODE_PIP, &kNowhere);
        EXPECT_EQ(rect_of(hdmi.stRect), c.hdmi);
        EXPECT_EQ(hdmi.u32Priority, c.hdmi_priority);
    }
}

TEST(LayoutTable, SplitViewFullLayerLiesAboveTheOther) {
    // Layout 5 in the split view (mode 4) takes priority 6, above the other
    // layer's 1 or 4; elsewhere layout 5 keeps the ordinary priorities.
    EXPECT_EQ(Vx_Layout_Camera(1920, 1080, 5, VX_MODE_SPLIT, &kNowhere).u32Priority, 6u);
    EXPECT_EQ(Vx_Layout_Hdmi(1920, 1080, 5, VX_MODE_SPLIT, &kNowhere).u32Priority, 6u);
    EXPECT_EQ(Vx_Layout_Camera(1920, 1080, 1, VX_MODE_SPLIT, &kNowhere).u32Priority, 1u);
    EXPECT_EQ(Vx_Layout_Hdmi(1920, 1080, 1, VX_MODE_SPLIT, &kNowhere).u32Priority, 4u);
    // The inset keeps its 11 in the split view, higher than the 6 of a full layer.
    EXPECT_EQ(Vx_Layout_Camera(1920, 1080, 6, VX_MODE_SPLIT, &kNowhere).u32Priority, 11u);
}

// The table ends at layout 9, so 10 and 200 are unknown. x and y come from the rectangle passed
// in, but its 11x13 size is replaced by 960x540, or by 720x540 for the camera on a 4:3 display.
TEST(LayoutTable, UnknownLayoutKeepsThePositionWithTheDefaultSize) {
    EXPECT_EQ(rect_of(Vx_Layout_Camera(1920, 1080, 10, VX_MODE_PIP, &kNowhere).stRect), (Rect{7, 9, 960, 540}));
    EXPECT_EQ(rect_of(Vx_Layout_Camera(1920, 1440, 200, VX_MODE_PIP, &kNowhere).stRect), (Rect{7, 9, 720, 540}));
    EXPECT_EQ(rect_of(Vx_Layout_Hdmi(1920, 1080, 10, VX_MODE_PIP, &kNowhere).stRect), (Rect{7, 9, 960, 540}));
}

TEST(LayoutTable, FullScreenCentresTheCameraOnFourThreeDisplays) {
    struct Case {
        int w, h;
        bool camera;
        Rect rect;
    };
    // On 1920x1440 and 1280x960 the camera picture is as high as a 16:9 picture of the display's
    // width: 1280 * 9 / 16 = 720 high, 720 * 4 / 3 = 960 wide, and (1280 - 960) / 2 = 160 from the
    // left. 640x480 and 1024x768 keep their full size.
    const Case kCases[] = {
        {1920, 1440, true, {240, 0, 1440, 1080}}, {1920, 1440, false, {0, 0, 1920, 1440}},
        {640, 480, true, {40, 0, 640, 480}},      {1024, 768, true, {0, 0, 1024, 768}},
        {1920, 1080, true, {0, 0, 1920, 1080}},   {1280, 960, true, {160, 0, 960, 720}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.camera ? " camera" : " hdmi"));
        const VX_LAYOUT_S l = Vx_Layout_Full(c.w, c.h, c.camera ? VX_TRUE : VX_FALSE);
        EXPECT_EQ(rect_of(l.stRect), c.rect);
        EXPECT_EQ(l.u32Priority, 1u);
    }
}

// The 4:3 picture of a 480-line monitor is 640 wide inside the monitor's
// 720x480 output (the front-end's layer is 720x480 and the picture starts at
// x = 40), so the layouts that reach past x = 640 are still on the screen.
TEST(LayoutTable, SixFortyByFourEightyLayoutsStayInsideTheSevenTwentyWideOutput) {
    std::vector<VX_LAYOUT_S> all;
    for (int l = 0; l <= 9; ++l) {
        all.push_back(Vx_Layout_Camera(640, 480, VX_UINT8(l), VX_MODE_PIP, &kNowhere));
        all.push_back(Vx_Layout_Hdmi(640, 480, VX_UINT8(l), VX_MODE_PIP, &kNowhere));
    }
    all.push_back(Vx_Layout_Full(640, 480, VX_TRUE));
    all.push_back(Vx_Layout_Full(640, 480, VX_FALSE));
    for (const VX_LAYOUT_S& l : all) {
        SCOPED_TRACE(testing::Message() << rect_of(l.stRect));
        EXPECT_GE(l.stRect.X, 0);
        EXPECT_GE(l.stRect.Y, 0);
        // Camera layouts 2, 4 and 8 end at 380 + 320 = 700 and the full camera picture at 40 + 640
        // = 680, so a limit of 640 would reject them.
        EXPECT_LE(l.stRect.X + int(l.stRect.Width), 720);
        EXPECT_LE(l.stRect.Y + int(l.stRect.Height), 480);
    }
}

// The operations on a layer of the display: only the rectangle changes.
struct LayoutOnLayerTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override {
        // The simulated display and the global configuration outlive a single test, so both are
        // brought to a known state first.
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        Vx_SystemState_Clear();
        ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_Enable(1), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_EnableVideoLayer(0), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_EnableVideoLayer(4), SUCCESS);
        VO_VIDEO_LAYER_ATTR_S a{};
        // This rectangle matches none of the expected results, so a call that left the layer alone
        // would be noticed.
        a.stDispRect = RECT_S{100, 50, 10, 10};
        a.stImageSize = SIZE_S{1920, 1080};
        a.u32DispFrmRt = 30;
        AW_MPI_VO_SetVideoLayerAttr(0, &a);
        AW_MPI_VO_SetVideoLayerAttr(4, &a);
        // Assigned after the defaults so that these values stand. Layer 0 is the camera's and
        // layer 4 the HDMI one; Vx_Video_FullScreen gets just a layer number, yet must give each
        // its own rectangle.
        g_stConfig.s32Hlay0 = 0;
        g_stConfig.s32HdmiHlay0 = 4;
    }
    void TearDown() override { vxmedia::reset(); }
};

TEST_F(LayoutOnLayerTest, ChangesRectangleAndPriorityAndKeepsTheRest) {
    // The split view is what raises layout 5 to priority 6 below; in VX_MODE_PIP it would be 1.
    Vx_State_SetMode(VX_MODE_SPLIT);
    Vx_Video_ChangeArea(0, 5);
    Vx_Video_ChangeHDMI(4, 0);
    EXPECT_EQ(rect_of(vxmedia::vo_layer(0).rect), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(vxmedia::vo_layer(0).priority, 6u);
    EXPECT_EQ(rect_of(vxmedia::vo_layer(4).rect), (Rect{960, 540, 1, 1}));
    EXPECT_EQ(vxmedia::vo_layer(4).priority, 0u);
    // Read back into a zeroed struct, so 1920 and 30 must come from the layer, where SetUp put
    // them. Changing the area must carry them over.
    VO_VIDEO_LAYER_ATTR_S a{};
    AW_MPI_VO_GetVideoLayerAttr(0, &a);
    EXPECT_EQ(a.stImageSize.Width, 1920u);
    EXPECT_EQ(a.u32DispFrmRt, 30u);

    Vx_Video_ChangeArea(0, 12);  // beyond the table: where it was, default size
    // The position 0, 0 is the one layout 5 left behind, no longer the 100, 50 from SetUp.
    EXPECT_EQ(rect_of(vxmedia::vo_layer(0).rect), (Rect{0, 0, 960, 540}));

    // On a 4:3 display the two roles differ: the camera is centred at (1920 - 1440) / 2 = 240,
    // while HDMI covers the whole display.
    g_stConfig.s32VoWidth = 1920;
    g_stConfig.s32VoHeight = 1440;
    Vx_Video_FullScreen(0);
    Vx_Video_FullScreen(4);
    EXPECT_EQ(rect_of(vxmedia::vo_layer(0).rect), (Rect{240, 0, 1440, 1080}));
    EXPECT_EQ(rect_of(vxmedia::vo_layer(4).rect), (Rect{0, 0, 1920, 1440}));
    // Layout 0 had left this layer at priority 0, so the 1 shows that full screen sets the
    // priority as well.
    EXPECT_EQ(vxmedia::vo_layer(4).priority, 1u);
}

}  // namespace
