// Digital zoom and rotation on the 2D blitter: the crop windows from the
// recorded requests, the rotation pixel by pixel, the work frames and the
// refusals of Vx_SetDzoom.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ion_mem.h"
#include "media_sim.h"
#include "sim.h"
#include "support/media_util.h"
#include "support/mode_standins.h"
#include "support/stdout_of.h"
#include "vx_g2d.h"
#include "vx_sdk_config.h"
#include "vx_settings.h"
#include "vx_system_state.h"

namespace {

using vxmedia::G2dModel;

// The visible part of a frame. bottom and right are the positions of the edges and not margins: a
// whole 2048 x 1152 frame reads {0, 1152, 0, 2048}.
struct Offsets {
    int top, bottom, left, right;
    bool operator==(const Offsets& o) const {
        return top == o.top && bottom == o.bottom && left == o.left && right == o.right;
    }
};

Offsets offsets_of(const VIDEO_FRAME_INFO_S& f) {
    return {f.VFrame.mOffsetTop, f.VFrame.mOffsetBottom, f.VFrame.mOffsetLeft, f.VFrame.mOffsetRight};
}

// A plain vector gives whole-rectangle comparison and readable failure output. The casts are
// needed because braces do not allow the unsigned width and height to narrow to int.
std::vector<int> rect(const g2d_rect& r) { return {r.x, r.y, int(r.w), int(r.h)}; }

struct G2dTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    // Held by pointer so that a test can remove the blitter part way through, which is why take()
    // checks it before using it.
    std::unique_ptr<G2dModel> g2d = std::make_unique<G2dModel>();
    VX_G2D_FRMBUFF_S work{};
    VIDEO_FRAME_INFO_S frame{};
    bool holding = false;
    VX_INT32 fd = -1;

    void SetUp() override {
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        Vx_SystemState_Clear();
        std::memset(&g_stSystemData, 0, sizeof(g_stSystemData));
        fd = Vx_G2d_G2dOpen();
        ASSERT_GE(fd, 1);
    }
    // put_back() comes first, since the work frame and the captured frame must be returned before
    // the device and the simulated media are torn down. It also covers a test that an ASSERT ended
    // early.
    void TearDown() override {
        put_back();
        Vx_G2d_G2dClose(&fd);
        vxmedia::reset();
    }
    // A captured frame of w x h and a work frame of the same size.
    void take(uint32_t w, uint32_t h) {
        vxtest::start_capture(0, 0, w, h);
        // At 30 frames a second a frame takes 33.3 ms, so 34 ms of virtual time are enough for one
        // to be due.
        vxsim::clock_advance_ms(34);
        ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &frame, 500), SUCCESS);
        // Set only after the frame was really obtained, so put_back() never releases a frame that
        // was not taken.
        holding = true;
        work.u32Width = w;
        work.u32Height = h;
        ASSERT_EQ(Vx_G2D_Prepare_FrmBuff(&work), VX_SUCCESS);
        if (g2d) g2d->clear_log();
    }
    void put_back() {
        // Makes a second call harmless: several tests put the frame back themselves and TearDown
        // does so again.
        if (!holding) return;
        Vx_G2D_Free_FrmBuff(&work);
        AW_MPI_VI_ReleaseFrame(0, 0, &frame);
        vxtest::stop_capture(0, 0);
        holding = false;
    }
    std::vector<unsigned long> commands() const {
        std::vector<unsigned long> v;
        for (const G2dModel::Request& r : g2d->log()) v.push_back(r.cmd);
        return v;
    }
};

TEST_F(G2dTest, ZoomCropsTheStepsWindowAndScalesItIntoTheFrame) {
    // A 3840-wide frame is copied in two requests, one for each plane, before it is scaled. The
    // smaller frames need one copy.
    const std::vector<unsigned long> k4K = {G2D_CMD_BITBLT, G2D_CMD_BITBLT, G2D_CMD_SCALE_H};
    const std::vector<unsigned long> kOne = {G2D_CMD_BITBLT, G2D_CMD_SCALE_H};
    struct Case {
        uint32_t w, h;
        int step;
        uint8_t rotate;
        std::vector<unsigned long> cmds;  // empty: the frame is left untouched
        std::vector<int> window, dst_clip;
        Offsets offsets;
    };
    // The window is centred: step 20 halves 3840 to 1920 and starts at (3840 - 1920) / 2 = 960.
    // The wide frames stay untouched until the window is under 2048 wide, 2022 at step 18 and 2012
    // at step 15. For rotations 1 and 3 it is upright: 1152 x 1152 / 2048 = 648 wide, starting at
    // 700.
    const Case kCases[] = {
        {2048, 1152, 0, 0, kOne, {0, 0, 2048, 1152}, {0, 0, 2048, 1152}, {0, 1152, 0, 2048}},
        {3840, 2160, 17, 0, {}, {}, {}, {0, 2160, 0, 3840}},
        {3840, 2160, 18, 0, k4K, {909, 512, 2022, 1136}, {0, 0, 2048, 1152}, {0, 1152, 0, 2048}},
        {3840, 2160, 20, 0, k4K, {960, 540, 1920, 1080}, {0, 0, 2048, 1152}, {0, 1152, 0, 2048}},
        {3840, 2160, 170, 0, k4K, {1800, 1012, 240, 136}, {0, 0, 2048, 1152}, {0, 1152, 0, 2048}},
        {3520, 2640, 14, 0, {}, {}, {}, {0, 2640, 0, 3520}},
        {3520, 2640, 15, 0, kOne, {754, 566, 2012, 1508}, {0, 0, 3520, 2640}, {0, 2640, 0, 3520}},
        {3520, 2640, 40, 0, kOne, {1173, 880, 1174, 880}, {0, 0, 3520, 2640}, {0, 2640, 0, 3520}},
        {1920, 1080, 39, 0, kOne, {635, 357, 650, 366}, {0, 0, 1920, 1080}, {0, 1080, 0, 1920}},
        {2048, 1152, 0, 1, kOne, {700, 0, 648, 1152}, {0, 0, 2048, 1152}, {0, 1152, 0, 2048}},
        {2048, 1536, 0, 3, kOne, {448, 0, 1152, 1536}, {0, 0, 2048, 1536}, {0, 1536, 0, 2048}},
        // Steps outside 0..170 are taken as the nearest end.
        {2048, 1152, -20, 0, kOne, {0, 0, 2048, 1152}, {0, 0, 2048, 1152}, {0, 1152, 0, 2048}},
        {2048, 1152, 500, 0, kOne, {960, 540, 128, 72}, {0, 0, 2048, 1152}, {0, 1152, 0, 2048}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " step " << c.step << " rotation " << int(c.rotate));
        take(c.w, c.h);
        EXPECT_EQ(Vx_G2D_VeDzoom(&work, &frame, fd, c.step, c.rotate), VX_SUCCESS);
        EXPECT_EQ(commands(), c.cmds);
        EXPECT_EQ(offsets_of(frame), c.offsets);
        const std::vector<G2dModel::Request> log = g2d->log();
        if (!log.empty()) {
            const g2d_blt_h& s = log.back().blt_h;
            EXPECT_EQ(rect(s.src_image_h.clip_rect), c.window);
            EXPECT_EQ(rect(s.dst_image_h.clip_rect), c.dst_clip);
            // The scale reads the copy in the work frame and writes into the captured frame
            // itself. That is why the copy comes first: the source would otherwise be overwritten
            // while it is read.
            EXPECT_EQ(s.src_image_h.laddr[0], work.u32LumaPhy);
            EXPECT_EQ(s.dst_image_h.laddr[0], frame.VFrame.mPhyAddr[0]);
            EXPECT_EQ(s.dst_image_h.width, c.w);
            EXPECT_EQ(s.src_image_h.format, uint32_t(G2D_FORMAT_YUV420UVC_SP));
            EXPECT_EQ(s.src_image_h.fd, -1);
            EXPECT_EQ(s.src_image_h.use_phy_addr, 1u);
            for (const G2dModel::Request& r : log) EXPECT_EQ(r.result, 0);
        }
        // Each case takes a frame of another size, so this one and its work memory go back first.
        put_back();
    }
}

TEST_F(G2dTest, CopiesUseTheFramesOwnPlanesAndTheRawFormFor4K) {
    take(3840, 2160);
    Vx_G2D_VeDzoom(&work, &frame, fd, 20, 0);
    std::vector<G2dModel::Request> log = g2d->log();
    ASSERT_EQ(log.size(), 3u);
    // At two bytes a unit the odd sizes cover the planes exactly: 2048 x 2025 x 2 = 8,294,400 =
    // 3840 x 2160 for luma, and 1440 x 1440 x 2 = 4,147,200 = 3840 x 1080 for chroma.
    const struct {
        uint32_t src, dst, w, h;
    } kPlanes[] = {{frame.VFrame.mPhyAddr[0], work.u32LumaPhy, 2048, 2025},
                   {frame.VFrame.mPhyAddr[1], work.u32ChromaPhy, 1440, 1440}};
    for (int i = 0; i < 2; ++i) {
        const g2d_blt& b = log[size_t(i)].blt;
        EXPECT_EQ(b.flag, 0u);
        EXPECT_EQ(b.src_image.addr[0], kPlanes[i].src);
        EXPECT_EQ(b.dst_image.addr[0], kPlanes[i].dst);
        EXPECT_EQ(rect(b.src_rect), (std::vector<int>{0, 0, int(kPlanes[i].w), int(kPlanes[i].h)}));
        EXPECT_EQ(b.src_image.format, 16u);
        EXPECT_EQ(b.src_image.pixel_seq, 13u);
        EXPECT_EQ(b.color, 0xEE8899u);
        EXPECT_EQ(b.alpha, 54u);
    }
    put_back();

    take(1920, 1080);
    Vx_G2D_VeDzoom(&work, &frame, fd, 0, 0);
    log = g2d->log();
    ASSERT_EQ(log.size(), 2u);
    // A frame of this size goes over in a single request that carries both plane addresses and its
    // true width and height.
    const g2d_blt& b = log[0].blt;
    EXPECT_EQ(b.src_image.addr[0], frame.VFrame.mPhyAddr[0]);
    EXPECT_EQ(b.src_image.addr[1], frame.VFrame.mPhyAddr[1]);
    EXPECT_EQ(b.dst_image.addr[0], work.u32LumaPhy);
    EXPECT_EQ(b.dst_image.addr[1], work.u32ChromaPhy);
    EXPECT_EQ(rect(b.src_rect), (std::vector<int>{0, 0, 1920, 1080}));
    EXPECT_EQ(b.src_image.format, 24u);
    EXPECT_EQ(b.src_image.pixel_seq, 3u);
}

TEST_F(G2dTest, TheZoomedPictureIsTheWindowScaledUp) {
    take(2048, 1152);
    const uint8_t* y = static_cast<const uint8_t*>(frame.VFrame.mpVirAddr[0]);
    // Copied out beforehand, because the zoom writes its result over the same luma plane.
    const std::vector<uint8_t> before(y, y + 2048 * 1152);
    ASSERT_EQ(Vx_G2D_VeDzoom(&work, &frame, fd, 20, 0), VX_SUCCESS);  // 2x: window {512, 288, 1024, 576}
    for (int r : {0, 1, 300, 1151})
        for (int x : {0, 1, 1000, 2047}) {
            SCOPED_TRACE(testing::Message() << x << "," << r);
            // Each source pixel fills a 2 x 2 block. The last one checked, column 2047 of row
            // 1151, comes from column 512 + 1023 = 1535 of row 288 + 575 = 863.
            EXPECT_EQ(y[size_t(r) * 2048 + x], before[size_t(288 + r / 2) * 2048 + 512 + x / 2]);
        }
}

TEST_F(G2dTest, AStillPictureWithoutStreamingZoomsA4KFrameFromStep18) {
    // With a photo being taken, step 0 is treated like step 18, and the window is the same {909,
    // 512, 2022, 1136} as in the table of steps above.
    g_stSystemState.bTakePhoto = 1;
    take(3840, 2160);
    Vx_G2D_VeDzoom(&work, &frame, fd, 0, 0);
    ASSERT_FALSE(g2d->log().empty());
    EXPECT_EQ(rect(g2d->log().back().blt_h.src_image_h.clip_rect), (std::vector<int>{909, 512, 2022, 1136}));
    put_back();

    // The photo flag is still set, so streaming alone makes the difference: the frame now passes
    // untouched.
    g_stConfig.bUvcStreaming = 1;
    take(3840, 2160);
    Vx_G2D_VeDzoom(&work, &frame, fd, 0, 0);
    EXPECT_TRUE(g2d->log().empty());
}

TEST_F(G2dTest, AFrozenPictureKeepsTheWorkFramesLastCopy) {
    struct Case {
        uint8_t mode;
        bool digital_zoom;
        size_t requests;  // 2: copy and scale, 1: scale only
    };
    // The freeze flag is not enough by itself. The copy is left out in miracast mode, and in
    // record mode only with digital zoom on; otherwise the work frame is refreshed as usual.
    const Case kCases[] = {
        {VX_MODE_MIRACAST, false, 1},
        {VX_MODE_RECORD, true, 1},
        {VX_MODE_RECORD, false, 2},
        {VX_MODE_CAMERA, true, 2},
    };
    g_stSystemState.bFreeze = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.mode));
        // Mode and zoom flag are set before the frame is taken, and the log is cleared in take(),
        // so only the requests of the zoom call are counted.
        Vx_State_SetMode(c.mode);
        g_stSystemData.stOsdData[VX_DATA_CURRENT].bDigitalZoom = c.digital_zoom ? VX_TRUE : VX_FALSE;
        take(1920, 1080);
        Vx_G2D_VeDzoom(&work, &frame, fd, 10, 0);
        EXPECT_EQ(g2d->log().size(), c.requests);
        put_back();
    }
}

TEST_F(G2dTest, WithoutABlitterA4KFrameKeepsItsWholePicture) {
    // The descriptor is closed while the simulated device still exists. Only then are the model
    // and its device file removed, so that the next open fails.
    Vx_G2d_G2dClose(&fd);
    g2d.reset();  // no "/dev/g2d" on this board
    std::remove(vxsim::host_path("/dev/g2d").c_str());
    vxmedia::clear_log_lines();
    fd = Vx_G2d_G2dOpen();
    EXPECT_EQ(fd, -1);
    ASSERT_FALSE(vxmedia::log_lines().empty());
    EXPECT_EQ(vxmedia::log_lines()[0].text, "fatal error! open /dev/g2d failed");
    EXPECT_EQ(vxmedia::log_lines()[0].level, 2);
    ion_memOpen();  // the work frame's memory is there; the blitter is not
    take(3840, 2160);
    EXPECT_EQ(Vx_G2D_VeDzoom(&work, &frame, fd, 20, 0), VX_SUCCESS);
    // The call reports success, yet the offsets still span the full 3840 x 2160, as no scaled
    // picture was written that a smaller area could describe.
    EXPECT_EQ(offsets_of(frame), (Offsets{0, 2160, 0, 3840}));
    EXPECT_EQ(frame.VFrame.mWidth, 3840u);
    // The work frame has to be freed before the memory device it came from is closed on the next
    // line.
    put_back();
    ion_memClose();
    // Closing a descriptor that was never opened succeeds and leaves it at -1.
    EXPECT_EQ(Vx_G2d_G2dClose(&fd), VX_SUCCESS);
    EXPECT_EQ(fd, -1);
}

TEST_F(G2dTest, AFailedScaleLeavesTheFrameWholeAndIsLogged) {
    take(3840, 2160);
    // Only the scale is made to fail, once. The two copies go through, so the failure comes at the
    // last step, when the work frame is already filled.
    g2d->fail_requests(EIO, 1, G2D_CMD_SCALE_H);
    vxmedia::clear_log_lines();
    EXPECT_EQ(Vx_G2D_VeDzoom(&work, &frame, fd, 20, 0), VX_SUCCESS);
    // The offsets may shrink to 2048 x 1152 only after a scale that worked. Set without one, they
    // would show the upper left part of the unscaled frame.
    EXPECT_EQ(offsets_of(frame), (Offsets{0, 2160, 0, 3840}));
    ASSERT_EQ(vxmedia::log_lines().size(), 1u);
    EXPECT_EQ(vxmedia::log_lines()[0].text, "fatal error! bit-block(image) transfer failed[-1]");
}

TEST_F(G2dTest, RotationTurnsTheFramePixelByPixel) {
    // A 4x2 frame: luma 0..7 row by row, chroma pairs (10,11) and (20,21).
    const uint8_t kLuma[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    const uint8_t kChroma[4] = {10, 11, 20, 21};
    struct Case {
        uint8_t rotate;
        uint32_t w, h;
        std::vector<uint8_t> luma, chroma;
    };
    // A quarter turn clockwise reads the left column from the bottom up, so the first row is 4, 0.
    // Angles 1 and 3 give the same picture here. A half turn reverses the luma and swaps the
    // chroma pairs, but keeps the order of the two bytes within a pair.
    const Case kCases[] = {
        {1, 2, 4, {4, 0, 5, 1, 6, 2, 7, 3}, {10, 11, 20, 21}},
        {3, 2, 4, {4, 0, 5, 1, 6, 2, 7, 3}, {10, 11, 20, 21}},
        {2, 4, 2, {7, 6, 5, 4, 3, 2, 1, 0}, {20, 21, 10, 11}},
    };
    // The rotation goes ahead only while this setting is not 0, whatever angle is passed in the
    // call.
    g_stConfig.s8Rotate = 1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.rotate));
        take(4, 2);
        std::memcpy(frame.VFrame.mpVirAddr[0], kLuma, 8);
        std::memcpy(frame.VFrame.mpVirAddr[1], kChroma, 4);
        ASSERT_EQ(Vx_G2D_VoRotate(&work, &frame, fd, c.rotate), VX_SUCCESS);
        EXPECT_EQ(frame.VFrame.mWidth, c.w);
        EXPECT_EQ(frame.VFrame.mHeight, c.h);
        // Width, height and offsets must turn together, or the visible area would still describe
        // the 4 x 2 picture.
        EXPECT_EQ(offsets_of(frame), (Offsets{0, int(c.h), 0, int(c.w)}));
        const uint8_t* y = static_cast<const uint8_t*>(frame.VFrame.mpVirAddr[0]);
        const uint8_t* uv = static_cast<const uint8_t*>(frame.VFrame.mpVirAddr[1]);
        EXPECT_EQ(std::vector<uint8_t>(y, y + 8), c.luma);
        EXPECT_EQ(std::vector<uint8_t>(uv, uv + 4), c.chroma);
        ASSERT_EQ(g2d->log().size(), 1u);
        EXPECT_EQ(g2d->log()[0].blt.flag, c.rotate == 2 ? 0x100u : 0x80u);
        put_back();
    }
}

TEST_F(G2dTest, RotationRefusalsAndInvalidAngles) {
    take(4, 2);
    // With the setting at 0 the call prints its message, sends nothing to the blitter and still
    // returns success.
    g_stConfig.s8Rotate = 0;
    EXPECT_EQ(vxtest::stdout_of([&] { EXPECT_EQ(Vx_G2D_VoRotate(&work, &frame, fd, 1), VX_SUCCESS); }),
              "\nwhy rotate angle 0 in g2d!!!\n");
    EXPECT_TRUE(g2d->log().empty());

    g_stConfig.s8Rotate = 1;
    vxmedia::clear_log_lines();
    // An unknown angle is logged but does not stop the call: one request goes out with flag 0 and
    // the result is success.
    EXPECT_EQ(Vx_G2D_VoRotate(&work, &frame, fd, 7), VX_SUCCESS);
    ASSERT_EQ(g2d->log().size(), 1u);
    EXPECT_EQ(g2d->log()[0].blt.flag, 0u);
    ASSERT_FALSE(vxmedia::log_lines().empty());
    EXPECT_EQ(vxmedia::log_lines()[0].text, "fatal error! rotation[7] is invalid!");

    g2d->fail_requests(EIO, 1);
    vxmedia::clear_log_lines();
    EXPECT_EQ(Vx_G2D_VoRotate(&work, &frame, fd, 1), VX_FAILURE);
    EXPECT_EQ(vxmedia::log_lines().at(0).text, "do G2D_CMD_BITBLT failed!!");
}

TEST_F(G2dTest, WorkFramesAreSizedAllocatedAndFreed) {
    VX_G2D_FRMBUFF_S w{};
    w.u32Width = 1920;
    w.u32Height = 1080;
    ASSERT_EQ(Vx_G2D_Prepare_FrmBuff(&w), VX_SUCCESS);
    // The height of 1080 is rounded up to 1088, a multiple of 16, before it is multiplied by the
    // width.
    EXPECT_EQ(w.u32LumaSize, 1088u * 1920u);
    EXPECT_NE(w.u32LumaPhy, 0u);
    EXPECT_NE(w.u32ChromaPhy, 0u);
    EXPECT_EQ(w.u32ThirdPhy, 0u);
    // One block for luma and one for chroma. The third address stays 0, so there is nothing else
    // to free.
    EXPECT_EQ(vxmedia::ion_outstanding(), 2);
    Vx_G2D_Free_FrmBuff(&w);
    EXPECT_EQ(vxmedia::ion_outstanding(), 0);

    struct Case {
        // The number of allocations that succeed before the failing one: 0 hits the luma block and
        // 1 the chroma block.
        int after;
        const char* message;
    };
    const Case kCases[] = {{0, "malloc_src_frm_y_mem_failed"}, {1, "malloc_src_frm_c_mem_failed"}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.message);
        vxmedia::clear_log_lines();
        vxmedia::fail_ion_allocs(1, c.after);
        VX_G2D_FRMBUFF_S bad{};
        bad.u32Width = 640;
        bad.u32Height = 480;
        EXPECT_EQ(Vx_G2D_Prepare_FrmBuff(&bad), VX_FAILURE);
        // In the second case the luma block had already been allocated, so it must be given back
        // when the chroma block fails.
        EXPECT_EQ(vxmedia::ion_outstanding(), 0);
        EXPECT_EQ(vxmedia::log_lines().at(0).text, c.message);
        // A work frame that is not there is not used: the frame passes as it came.
        take(640, 480);
        EXPECT_EQ(Vx_G2D_VeDzoom(&bad, &frame, fd, 20, 0), VX_FAILURE);
        // The rotation setting is checked before the work frame. With the setting at 0 the call
        // returns success before the missing memory matters.
        EXPECT_EQ(Vx_G2D_VoRotate(&bad, &frame, fd, 1), g_stConfig.s8Rotate ? VX_FAILURE : VX_SUCCESS);
        EXPECT_TRUE(g2d->log().empty());
        EXPECT_EQ(offsets_of(frame), (Offsets{0, 480, 0, 640}));
        put_back();
    }
}

TEST_F(G2dTest, SetDzoomRefusesOutOfRangeStepsAndSixtyFramesASecond) {
    struct Case {
        int fps, step, result, stored;
    };
    // The rows build on each other: a refused step keeps the last accepted one, so 170 stays until
    // 85 is taken. At 60 frames a second even step 0 is refused.
    const Case kCases[] = {
        {30, 0, 0, 0},     {30, 170, 0, 170}, {30, 171, -1, 170}, {30, -1, -1, 170},
        {60, 20, -1, 170}, {60, 0, -1, 170},  {30, 85, 0, 85},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.fps << " fps step " << c.step);
        g_stConfig.s32SrcFps = c.fps;
        EXPECT_EQ(Vx_SetDzoom(c.step), c.result);
        EXPECT_EQ(Vx_GetDzoom(), c.stored);
    }
    // While another thread changes the display crop, the step is left to the
    // display thread's next frame rather than dropped.
    g_stConfig.s32SrcFps = 30;
    // Display running and crop busy together are the state in which the new step cannot be applied
    // at once. It is stored, and the update flag hands it over.
    g_stSystemState.bVoStart = 1;
    g_stSystemState.bVoDzoomBusy = 1;
    Vx_SetDzoom(40);
    EXPECT_EQ(g_stConfig.bVoDzoomUpdate.load(), 1);
    EXPECT_EQ(Vx_GetDzoom(), 40);
}

}  // namespace
