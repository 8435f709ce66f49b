// The simulated display output: layers on their devices, channels and their
// frames (held until replaced, handed back on stop, refused while paused),
// and the monitor's picture composed by priority, rectangle and region, with
// the front-end's framebuffer on its outside layer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media_sim.h"
#include "mpi_sys.h"
#include "mpi_vo.h"
#include "sim.h"
#include "support/media_util.h"
#include "ui_framebuffer.h"

namespace {

// A small frame of one luma level per column half, in memory the test owns.
struct TestFrame {
    std::vector<uint8_t> mem;
    VIDEO_FRAME_INFO_S info{};
    TestFrame(uint32_t w, uint32_t h, uint8_t left, uint8_t right, uint32_t id) : mem(size_t(w) * h * 3 / 2, 128) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) mem[size_t(y) * w + x] = x < w / 2 ? left : right;
        info.VFrame.mWidth = w;
        info.VFrame.mHeight = h;
        info.VFrame.mPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
        info.VFrame.mpVirAddr[0] = mem.data();
        info.VFrame.mpVirAddr[1] = mem.data() + size_t(w) * h;
        info.mId = id;
    }
};

struct Events {
    std::vector<uint32_t> released;  // ids of the frames handed back
    int rendering = 0;
};

ERRORTYPE on_event(void* cookie, MPP_CHN_S* chn, MPP_EVENT_TYPE event, void* data) {
    Events* e = static_cast<Events*>(cookie);
    EXPECT_EQ(chn->mModId, MOD_ID_VOU);
    if (event == MPP_EVENT_RELEASE_VIDEO_BUFFER) e->released.push_back(static_cast<VIDEO_FRAME_INFO_S*>(data)->mId);
    if (event == MPP_EVENT_RENDERING_START) ++e->rendering;
    return SUCCESS;
}

struct MediaVoTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    Events events;
    void SetUp() override {
        vxmedia::reset();
        ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
    }
    void TearDown() override { vxmedia::reset(); }
    // Layer with one started channel 0 at rect, with the event recorder.
    void layer(VO_LAYER l, RECT_S rect, uint32_t priority) {
        ASSERT_EQ(AW_MPI_VO_EnableVideoLayer(l), SUCCESS);
        VO_VIDEO_LAYER_ATTR_S a{};
        a.stDispRect = rect;
        ASSERT_EQ(AW_MPI_VO_SetVideoLayerAttr(l, &a), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_SetVideoLayerPriority(l, priority), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_CreateChn(l, 0), SUCCESS);
        MPPCallbackInfo cb{&events, on_event};
        ASSERT_EQ(AW_MPI_VO_RegisterCallback(l, 0, &cb), SUCCESS);
        ASSERT_EQ(AW_MPI_VO_StartChn(l, 0), SUCCESS);
    }
};

TEST_F(MediaVoTest, LayersBelongToTheirDeviceAndChannelsAreFoundByTheirCodes) {
    EXPECT_NE(AW_MPI_VO_EnableVideoLayer(0), SUCCESS);  // device 0 not enabled
    ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
    EXPECT_EQ(AW_MPI_VO_EnableVideoLayer(0), SUCCESS);
    EXPECT_NE(AW_MPI_VO_EnableVideoLayer(0), SUCCESS);  // enabled already
    EXPECT_NE(AW_MPI_VO_EnableVideoLayer(4), SUCCESS);  // device 1's
    EXPECT_EQ(AW_MPI_VO_AddOutsideVideoLayer(8), SUCCESS);
    EXPECT_NE(AW_MPI_VO_EnableVideoLayer(8), SUCCESS);
    EXPECT_EQ(AW_MPI_VO_CreateChn(0, 0), SUCCESS);
    EXPECT_EQ(AW_MPI_VO_CreateChn(0, 0), ERRORTYPE(0xA00F8048));
    EXPECT_EQ(AW_MPI_VO_Disable(0), MPP_ERR_CODE(MOD_ID_VOU, EN_ERR_NOT_PERM));  // its layer first
    EXPECT_EQ(AW_MPI_VO_DisableVideoLayer(0), SUCCESS);
    EXPECT_EQ(AW_MPI_VO_Disable(0), SUCCESS);
    EXPECT_FALSE(vxmedia::vo_layer(0).enabled);
}

TEST_F(MediaVoTest, TheShownFrameIsHeldUntilReplacedOrStoppedAndPauseRefusesFrames) {
    ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
    layer(0, RECT_S{0, 0, 8, 8}, 1);
    TestFrame a(8, 8, 50, 50, 1), b(8, 8, 90, 90, 2), c(8, 8, 200, 200, 3);
    ASSERT_EQ(AW_MPI_VO_SendFrame(0, 0, &a.info, 500), SUCCESS);
    EXPECT_TRUE(events.released.empty());
    EXPECT_EQ(events.rendering, 1);
    ASSERT_EQ(AW_MPI_VO_SendFrame(0, 0, &b.info, 500), SUCCESS);
    EXPECT_EQ(events.released, std::vector<uint32_t>{1});
    EXPECT_EQ(events.rendering, 1);

    ASSERT_EQ(AW_MPI_VO_PauseChn(0, 0), SUCCESS);
    EXPECT_NE(AW_MPI_VO_SendFrame(0, 0, &c.info, 500), SUCCESS);  // the sender keeps it
    EXPECT_EQ(vxmedia::vo_compose(8, 8).y[0], 90);
    EXPECT_EQ(vxmedia::vo_chn(0, 0).refused, 1);
    ASSERT_EQ(AW_MPI_VO_ResumeChn(0, 0), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_SendFrame(0, 0, &c.info, 500), SUCCESS);
    EXPECT_EQ(vxmedia::vo_compose(8, 8).y[0], 200);

    ASSERT_EQ(AW_MPI_VO_StopChn(0, 0), SUCCESS);
    EXPECT_EQ(events.released, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(AW_MPI_VO_DestroyChn(0, 0), SUCCESS);
    EXPECT_EQ(events.released.size(), 3u);  // nothing handed back twice
}

TEST_F(MediaVoTest, ComposedByPriorityRectangleAndRegion) {
    ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
    layer(0, RECT_S{0, 0, 8, 8}, 1);
    layer(1, RECT_S{4, 4, 8, 8}, 2);
    TestFrame low(8, 8, 50, 50, 1), high(8, 8, 200, 200, 2);
    AW_MPI_VO_SendFrame(0, 0, &low.info, 500);
    AW_MPI_VO_SendFrame(1, 0, &high.info, 500);
    struct Px {
        int x, y, luma;
    };
    auto check = [](const vxmedia::VoPicture& p, std::vector<Px> pxs) {
        for (const Px& px : pxs) EXPECT_EQ(p.y[size_t(px.y) * p.width + px.x], px.luma) << px.x << "," << px.y;
    };
    check(vxmedia::vo_compose(16, 16), {{1, 1, 50}, {5, 5, 200}, {11, 11, 200}, {14, 14, 0}, {14, 1, 0}});
    AW_MPI_VO_SetVideoLayerPriority(0, 3);
    check(vxmedia::vo_compose(16, 16), {{5, 5, 50}, {11, 11, 200}});
    // Off the picture's edge the layer is cut.
    check(vxmedia::vo_compose(10, 10), {{9, 9, 200}});

    // The region picks the right half of a two-level frame and stretches it.
    TestFrame halves(8, 8, 10, 90, 3);
    AW_MPI_VO_SendFrame(0, 0, &halves.info, 500);
    const RECT_S right{4, 0, 4, 8};
    ASSERT_EQ(AW_MPI_VO_SetFrameDisplayRegion(0, 0, &right), SUCCESS);
    check(vxmedia::vo_compose(16, 16), {{0, 0, 90}, {7, 0, 90}});
}

// The front-end's screen (4 x 1: opaque white, transparent, half red, opaque
// black) on the outside layer 8, stretched over a grey video picture (luma
// 100) of 8 x 2, blended as the front-end set the layer's alpha up.
TEST_F(MediaVoTest, TheOutsideLayerShowsTheFrontEndsFramebufferByItsAlpha) {
    ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
    layer(0, RECT_S{0, 0, 8, 2}, 1);
    TestFrame grey(8, 2, 100, 100, 1);
    ASSERT_EQ(AW_MPI_VO_SendFrame(0, 0, &grey.info, 500), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_AddOutsideVideoLayer(8), SUCCESS);
    VO_VIDEO_LAYER_ATTR_S ui{};
    ui.stDispRect = RECT_S{0, 0, 8, 2};
    ASSERT_EQ(AW_MPI_VO_SetVideoLayerAttr(8, &ui), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_SetVideoLayerPriority(8, 10), SUCCESS);

    vxsim::UiFramebuffer fb;
    const std::string path = sb.dir() + "/fb0";
    ASSERT_TRUE(fb.create(path, 4, 1));
    const uint32_t screen[4] = {0xFFFFFFFF, 0x00000000, 0x80FF0000, 0xFF000000};
    fb.write_screen(screen, 4);
    ASSERT_TRUE(vxmedia::vo_attach_ui_framebuffer(path));

    struct Case {
        const char* name;
        bool enabled;
        int number, mode, value;
        int luma[4];  // at x 0, 2, 4, 6 (each screen pixel covers two)
        int v_red;    // V at x 4
    };
    const Case cases[] = {
        {"the layer not enabled", false, 8, 0, 255, {100, 100, 100, 100}, 128},
        {"another layer enabled", true, 9, 0, 255, {100, 100, 100, 100}, 128},
        {"each pixel's alpha", true, 8, 0, 255, {255, 100, 88, 0}, 192},
        {"the layer's alpha", true, 8, 1, 128, {178, 50, 88, 50}, 192},
        {"both multiplied", true, 8, 2, 128, {178, 100, 94, 50}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fb.set_layer({c.enabled, c.number, c.mode, c.value});
        const vxmedia::VoPicture p = vxmedia::vo_compose(8, 2);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.y[size_t(2 * i)], c.luma[i]) << "x " << 2 * i;
            EXPECT_EQ(p.y[size_t(8 + 2 * i + 1)], c.luma[i]) << "stretched to x " << 2 * i + 1 << ", y 1";
        }
        EXPECT_EQ(p.v[4], c.v_red);
    }
    // Without the framebuffer, the video alone.
    fb.set_layer({true, 8, 0, 255});
    EXPECT_EQ(vxmedia::vo_compose(8, 2).y[0], 255);
    ASSERT_TRUE(vxmedia::vo_attach_ui_framebuffer(""));
    EXPECT_EQ(vxmedia::vo_compose(8, 2).y[0], 100);
    EXPECT_FALSE(vxmedia::vo_attach_ui_framebuffer(sb.dir() + "/none"));
}

// The display path stopped (its layer, the outside layer and the device
// gone) leaves the front-end's layer on the screen where it was placed, over
// nothing; a player's layer on the device enabled again shows under it. A
// layer the display never placed is not shown.
TEST_F(MediaVoTest, TheFrontEndsLayerOutlastsTheDisplayPathUnderAPlayer) {
    vxsim::UiFramebuffer fb;
    const std::string path = sb.dir() + "/fb0";
    ASSERT_TRUE(fb.create(path, 4, 1));
    const uint32_t screen[4] = {0xFFFFFFFF, 0x00000000, 0x00000000, 0x00000000};
    fb.write_screen(screen, 4);
    fb.set_layer({true, 8, 0, 255});
    ASSERT_TRUE(vxmedia::vo_attach_ui_framebuffer(path));
    EXPECT_EQ(vxmedia::vo_compose(8, 2).y[0], 0) << "never placed";

    // The camera's path: video layer 0 at priority 1, the front-end's on the
    // left half at 10.
    ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_AddOutsideVideoLayer(8), SUCCESS);
    layer(0, RECT_S{0, 0, 8, 2}, 1);
    VO_VIDEO_LAYER_ATTR_S ui{};
    ui.stDispRect = RECT_S{0, 0, 4, 2};
    ASSERT_EQ(AW_MPI_VO_SetVideoLayerAttr(8, &ui), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_SetVideoLayerPriority(8, 10), SUCCESS);
    TestFrame grey(8, 2, 100, 100, 1);
    ASSERT_EQ(AW_MPI_VO_SendFrame(0, 0, &grey.info, 500), SUCCESS);
    const vxmedia::VoPicture live = vxmedia::vo_compose(8, 2);
    EXPECT_EQ(live.y[0], 255);
    EXPECT_EQ(live.y[6], 100);

    ASSERT_EQ(AW_MPI_VO_StopChn(0, 0), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_DestroyChn(0, 0), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_DisableVideoLayer(0), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_RemoveOutsideVideoLayer(8), SUCCESS);
    ASSERT_EQ(AW_MPI_VO_Disable(0), SUCCESS);
    const vxmedia::VoPicture stopped = vxmedia::vo_compose(8, 2);
    EXPECT_EQ(stopped.y[0], 255);
    EXPECT_EQ(stopped.y[2], 0) << "the screen's clear part over no video";
    EXPECT_EQ(stopped.y[6], 0);

    // A player on the device again: its video under the front-end's layer.
    ASSERT_EQ(AW_MPI_VO_Enable(0), SUCCESS);
    layer(0, RECT_S{0, 0, 8, 2}, 0);
    TestFrame played(8, 2, 60, 60, 2);
    ASSERT_EQ(AW_MPI_VO_SendFrame(0, 0, &played.info, 500), SUCCESS);
    const vxmedia::VoPicture playing = vxmedia::vo_compose(8, 2);
    EXPECT_EQ(playing.y[0], 255);
    EXPECT_EQ(playing.y[2], 60);
    EXPECT_EQ(playing.y[6], 60);
    ASSERT_TRUE(vxmedia::vo_attach_ui_framebuffer(""));
}

TEST_F(MediaVoTest, ABoundChannelShowsItsCaptureSourceFrames) {
    vxtest::start_capture(4, 3, 1920, 1080);
    ASSERT_EQ(AW_MPI_VO_Enable(1), SUCCESS);
    layer(4, RECT_S{0, 0, 1920, 1080}, 0);
    const MPP_CHN_S src{MOD_ID_VIU, 4, 3}, dst{MOD_ID_VOU, 4, 0};
    ASSERT_EQ(AW_MPI_SYS_Bind(&src, &dst), SUCCESS);
    vxsim::clock_advance_ms(100);
    const int first = vxmedia::read_frame_counter(vxmedia::vo_compose(1920, 1080).y.data(), 1920, 1080, 1920);
    vxsim::clock_advance_ms(100);
    const int later = vxmedia::read_frame_counter(vxmedia::vo_compose(1920, 1080).y.data(), 1920, 1080, 1920);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(later, 5);
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
    EXPECT_EQ(vxmedia::vo_chn(4, 0).shown, 2);
    EXPECT_TRUE(events.released.empty());  // the platform's own frames never reach the program
    ASSERT_EQ(AW_MPI_SYS_UnBind(&src, &dst), SUCCESS);
    vxtest::stop_capture(4, 3);
}

}  // namespace
