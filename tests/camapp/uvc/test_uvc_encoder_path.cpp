// The USB camera's encoder path: the encoder records it configures, the
// stored pictures it sends in place of the live picture (R1 logo, HDMI-input
// placeholder, a missing file), the frozen picture, and the YUYV repacking.
#include <turbojpeg.h>

#include "camera_fixture.h"
#include "support/media_util.h"
#include "support/stdout_of.h"
#include "vx_assets.h"

namespace {

using uvctest::CameraTest;
using Calls = std::vector<std::string>;
using Frame = std::vector<uint8_t>;

// Writes one of the board's stored pictures into the sandbox; its bytes.
Frame install_asset(const std::string& path) {
    // Only paths listed in the board's asset table can be installed. Any other path records a test
    // failure and yields an empty frame, so a mistyped name cannot pass unnoticed.
    for (const vxassets::Asset& a : vxassets::board_assets())
        if (path == a.path) {
            // The picture is generated at the listed dimensions and byte count. The size check
            // that follows does not stop the function, so the caller gets the bytes even after a
            // failure.
            Frame jpeg = vxassets::make_jpeg(a.width, a.height, a.size);
            EXPECT_EQ(jpeg.size(), a.size);
            EXPECT_TRUE(vxsim::write_file(path, std::string(jpeg.begin(), jpeg.end())));
            return jpeg;
        }
    ADD_FAILURE() << "no asset " << path;
    return {};
}

// Parses only the JPEG header, without decoding the picture. It returns false when the header
// cannot be parsed; the caller starts from a size of 0x0, so its size checks then fail too.
bool jpeg_size(const Frame& f, int* w, int* h) {
    tjhandle tj = tjInitDecompress();
    int sub = 0, cs = 0;
    const bool ok = tjDecompressHeader3(tj, f.data(), f.size(), w, h, &sub, &cs) == 0;
    tjDestroy(tj);
    return ok;
}

// Each row feeds one codec, size and rotation to Vx_COMM_ConfigEncode and compares both records it
// fills, the channel attributes and the frame rate. The system data is zeroed first because it is
// global and could carry another test's mode into the results.
TEST(EncoderConfig, RecordsForEachCodec) {
    vxsim::Sandbox sb;
    memset(&g_stSystemData, 0, sizeof g_stSystemData);
    struct Case {
        int codec, w, h;
        double rate;
        uint8_t rot;
        uint32_t max_w, max_h, buf, pic_w, pic_h, rotate, rc_mode, bitrate, dst_rate;
        int rate_dst;
    };
    // In the MJPEG and H264 rows the buffer is width * height * 4, for example 1920 * 1080 * 4 =
    // 8294400; the JPEG row expects a much smaller one. MJPEG uses the longer side for both
    // maximum dimensions, which still fits when rotation 1 swaps 1920x1080 to 1080x1920. Rotation
    // 4 neither swaps the sides nor sets Rotate. The H264 rate is scaled by 1024 * 1024, so 12
    // becomes 12582912, while the MJPEG rate passes unchanged.
    const Case cases[] = {
        {VX_PT_MJPEG, 1920, 1080, 20480000, 0, 1920, 1920, 8294400, 1920, 1080, 0, 6, 20480000, 15, 15},
        {VX_PT_MJPEG, 1920, 1080, 20480000, 1, 1920, 1920, 8294400, 1080, 1920, 1, 6, 20480000, 15, 15},
        {VX_PT_MJPEG, 4160, 3120, 87040000, 0, 4160, 4160, 51916800, 4160, 3120, 0, 6, 87040000, 7, 5},
        {VX_PT_H264, 3840, 2160, 12, 0, 3840, 2160, 33177600, 3840, 2160, 0, 1, 12582912, 15, 30},
        {VX_PT_H264, 1920, 1080, 12, 4, 1920, 1080, 8294400, 1920, 1080, 0, 1, 12582912, 15, 15},
        {VX_PT_JPEG, 3840, 2160, 0, 0, 0, 0, 3110912, 3840, 2160, 0, 0, 0, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.codec << " " << c.w << "x" << c.h << " rotation " << int(c.rot));
        VENC_CHN_ATTR_S a;
        VENC_FRAME_RATE_S r;
        // The rate sits between width and height in the argument list. The requested 15 does not
        // always survive: the 4160x3120 row expects 7 in the rate control and 5 in the frame rate
        // record, and 3840x2160 H264 expects 15 and 30.
        EXPECT_EQ(Vx_COMM_ConfigEncode(&a, &r, c.codec, c.w, c.rate, c.h, 30, 30, 15, c.rot), 0);
        EXPECT_EQ(int(a.VeAttr.Type), c.codec);
        EXPECT_EQ(a.VeAttr.Codec.mMaxPicWidth, c.max_w);
        EXPECT_EQ(a.VeAttr.Codec.mMaxPicHeight, c.max_h);
        EXPECT_EQ(a.VeAttr.Codec.mBufSize, c.buf);
        EXPECT_EQ(a.VeAttr.Codec.mPicWidth, c.pic_w);
        EXPECT_EQ(a.VeAttr.Codec.mPicHeight, c.pic_h);
        EXPECT_EQ(a.VeAttr.Rotate, c.rotate);
        EXPECT_EQ(a.VeAttr.MaxKeyInterval, 30u);
        EXPECT_EQ(uint32_t(a.RcAttr.mRcMode), c.rc_mode);
        EXPECT_EQ(a.RcAttr.mBitRate, c.bitrate);
        EXPECT_EQ(a.RcAttr.mDstFrmRate, c.dst_rate);
        EXPECT_EQ(r.SrcFrmRate, 30);
        EXPECT_EQ(r.DstFrmRate, c.rate_dst);
    }
    // An unsupported codec number must return 1 and print a message, which is why this call runs
    // with stdout captured.
    VENC_CHN_ATTR_S a;
    VENC_FRAME_RATE_S r;
    std::string out =
        vxtest::stdout_of([&] { EXPECT_EQ(Vx_COMM_ConfigEncode(&a, &r, 7, 640, 1, 480, 30, 30, 30, 0), 1); });
    EXPECT_NE(out.find("Unknown codec"), std::string::npos);
}

// The raw capture channel: set up like the others (creation retried while
// the platform is busy), then its virtual channel 0 hands out frames.
TEST(RawCapture, ChannelTwoRunsAt2160p30WithItsVirtualChannel) {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::reset();
    memset(&g_stSystemData, 0, sizeof g_stSystemData);
    // The first three creations are refused, so the start has to go through its retry path. The
    // stepping run moves the virtual clock along while the start waits.
    vxmedia::fail_create_vipp(3);
    vxtest::stdout_of([] { vxsim::run_stepping(Sdk_Video_StartRaw); });
    const std::vector<VI_ATTR_S> attrs = vxmedia::vi_attr_log(VX_CAP_DEV_RAW);
    // Exactly one attribute record is expected despite the refused creations. The check is fatal
    // because the next lines index the first record.
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_EQ(attrs[0].mWidth, 3840u);
    EXPECT_EQ(attrs[0].mHeight, 2160u);
    EXPECT_EQ(attrs[0].mFrameRate, 30u);
    EXPECT_EQ(attrs[0].mPixelFormat, map_PIXEL_FORMAT_E_to_V4L2_PIX_FMT(PIXEL_FORMAT_YUV_SEMIPLANAR_420));
    EXPECT_EQ(attrs[0].mBufNum, 5u);
    EXPECT_EQ(attrs[0].mDropFrameNum, 6u);
    // Time passes only when the test moves the clock. At 30 fps a frame period is about 33 ms, so
    // 40 ms covers one.
    vxsim::clock_advance_ms(40);
    VIDEO_FRAME_INFO_S f;
    ASSERT_EQ(AW_MPI_VI_GetFrame(VX_CAP_DEV_RAW, 0, &f, 0), SUCCESS);
    EXPECT_EQ(f.VFrame.mWidth, 3840u);
    EXPECT_EQ(f.VFrame.mHeight, 2160u);
    EXPECT_EQ(AW_MPI_VI_ReleaseFrame(VX_CAP_DEV_RAW, 0, &f), SUCCESS);
    // The frame is released before the channel is stopped, and the media model is then reset so
    // that no state reaches later tests.
    vxtest::stop_capture(VX_CAP_DEV_RAW, 0);
    vxmedia::reset();
}

// A 4x2 frame with 8 luma and 8 chroma bytes becomes 16 bytes. The first pair has luma 10 and 11
// and chroma 100 and 101, and comes out as 10, 101, 11, 100: the second chroma byte goes first.
TEST(YuyvRepack, PixelPairsTakeLumaThenTheCaptureChromaSwapped) {
    vxsim::Sandbox sb;
    ASSERT_EQ(create_uvc_cache(), 0);
    uint8_t luma[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    uint8_t chroma[8] = {100, 101, 102, 103, 104, 105, 106, 107};  // V, U for each pixel pair
    VIDEO_FRAME_INFO_S f{};
    f.VFrame.mWidth = 4;
    f.VFrame.mHeight = 2;
    f.VFrame.mPixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_422;
    f.VFrame.mpVirAddr[0] = luma;
    f.VFrame.mpVirAddr[1] = chroma;
    ASSERT_EQ(VX_UVC_PutYuvData(&f), 0);
    frame_node_t* node = nullptr;
    // A successful put leaves the packed frame in the ready queue. Taking it out makes the test
    // responsible for the node, so it goes back to the free queue before the cache is destroyed.
    ASSERT_EQ(get_node_from_queue(uvc_cache_get()->ok_queue, &node), 0);
    EXPECT_EQ(Frame(node->mem, node->mem + node->len),
              (Frame{10, 101, 11, 100, 12, 103, 13, 102, 14, 105, 15, 104, 16, 107, 17, 106}));
    put_node_to_queue(uvc_cache_get()->free_queue, node);
    destroy_uvc_cache();
}

// Each YUYV pixel pair is Y0 U Y1 V: the page's red stamp (U low, V high)
// must come out red, never with its chroma swapped.
TEST_F(CameraTest, AYuyvFrameShowsTheRedStampRed) {
    ASSERT_EQ(start_gadget(), 0);
    commit(1, 1, 500000);
    const Frame f = take()[0];
    ASSERT_EQ(f.size(), size_t(640 * 480 * 2));
    int red = 0, swapped = 0;
    // Four bytes hold two pixels that share one U and one V, so each step examines one pair.
    for (size_t i = 0; i + 3 < f.size(); i += 4) {
        const uint8_t u = f[i + 1], v = f[i + 3];
        red += u < 110 && v > 200;
        swapped += u > 200 && v < 110;
    }
    // A twelfth each way is about 53x40 pixels, or roughly 1060 pairs, so a limit of 500 leaves
    // room for blurred edges.
    EXPECT_GT(red, 500);  // the stamp: a twelfth of the page each way
    EXPECT_EQ(swapped, 0);
}

TEST_F(CameraTest, InTheR1ModeAStreamStartsWithTenLogoFrames) {
    g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = 1;
    const Frame logo = install_asset(VX_LOGO_1080P_FILE);
    ASSERT_EQ(start_gadget(), 0);
    commit(2, 1, 333333);  // 1920x1080
    // The host asked for 30 fps (an interval of 333333 units of 100 ns), but R1 mode lowers the
    // 1080p encoder rate to 15 and sets its own bit rate.
    EXPECT_EQ(g_stConfig.s32DstFps, 15);
    EXPECT_EQ(g_stConfig.s32BitRate, 20480000);
    const std::vector<Frame> frames = take(20);
    EXPECT_EQ(frames[0], logo);
    // The number of logo frames is not checked here, only that the run starts with one and ends
    // within the 20 taken. The StoredPictures tests below check the count of ten.
    size_t first_live = 0;
    while (first_live < frames.size() && frames[first_live] == logo) ++first_live;
    ASSERT_LT(first_live, frames.size());
    // Then live pictures at the committed size, the logo never again.
    for (size_t i = first_live; i < frames.size(); ++i) {
        EXPECT_NE(frames[i], logo) << i;
        int w = 0, h = 0;
        EXPECT_TRUE(jpeg_size(frames[i], &w, &h));
        EXPECT_EQ(w, 1920);
        EXPECT_EQ(h, 1080);
    }
}

TEST(StoredPictures, AMissingLogoSendsNoFrameForItAndIsLoggedOnce) {
    vxsim::Sandbox sb;
    ASSERT_EQ(create_uvc_cache(), 0);
    g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = 1;
    g_stConfig.s32UvcHeight = 1080;
    std::string live = "live frame";
    VENC_PACK_S pack{};
    pack.mpAddr0 = reinterpret_cast<uint8_t*>(&live[0]);
    pack.mLen0 = uint32_t(live.size());
    VENC_STREAM_S stream{&pack, 1, 0};
    uvc_cache_t* cache = uvc_cache_get();
    std::string out = vxtest::stdout_of([&] {
        Vx_ReadMjepg2File();
        // The missing logo still uses up its ten turns: these ten puts queue nothing, and the
        // eleventh delivers the live frame.
        for (int i = 0; i < 10; ++i) VX_UVC_PutMjpegData(&stream);
        EXPECT_EQ(queue_count(cache->ok_queue), 0u);  // no frame of zeros in place of the logo
        VX_UVC_PutMjpegData(&stream);
    });
    EXPECT_EQ(vxtest::count_of(out, "cannot open /mnt/app_data/KOVAlogo_1080p.jpg"), 1) << out;
    frame_node_t* node = nullptr;
    ASSERT_EQ(get_node_from_queue(cache->ok_queue, &node), 0);
    EXPECT_EQ(std::string(node->mem, node->mem + node->len), live);
    put_node_to_queue(cache->free_queue, node);
    g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = 0;
    destroy_uvc_cache();
}

// The first three puts happen with no free node. If they were counted as sent, the eleven later
// puts would give seven logos and four live frames; the expected result is ten logos and then one
// live frame.
TEST(StoredPictures, LogoFramesTheCacheDropsAreNotCountedAsSent) {
    vxsim::Sandbox sb;
    ASSERT_EQ(create_uvc_cache(), 0);
    g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = 1;
    g_stConfig.s32UvcHeight = 1080;
    const Frame logo = install_asset(VX_LOGO_1080P_FILE);
    std::string live = "live frame";
    VENC_PACK_S pack{};
    pack.mpAddr0 = reinterpret_cast<uint8_t*>(&live[0]);
    pack.mLen0 = uint32_t(live.size());
    VENC_STREAM_S stream{&pack, 1, 0};
    uvc_cache_t* cache = uvc_cache_get();
    std::vector<Frame> sent;
    // Copies every ready frame and returns its node with the length cleared. Running this after
    // each put keeps a node free, so none of the eleven counted puts is dropped for lack of space.
    auto drain = [&] {
        frame_node_t* node = nullptr;
        while (get_node_from_queue(cache->ok_queue, &node) == 0) {
            sent.emplace_back(node->mem, node->mem + node->len);
            node->len = 0;
            put_node_to_queue(cache->free_queue, node);
        }
    };
    vxtest::stdout_of([&] {
        Vx_ReadMjepg2File();
        // No free node for the first three frames: the host sees none of them.
        std::vector<frame_node_t*> taken;
        frame_node_t* node = nullptr;
        while (get_node_from_queue(cache->free_queue, &node) == 0) taken.push_back(node);
        for (int i = 0; i < 3; ++i) VX_UVC_PutMjpegData(&stream);
        for (frame_node_t* n : taken) put_node_to_queue(cache->free_queue, n);
        for (int i = 0; i < 11; ++i) {
            VX_UVC_PutMjpegData(&stream);
            drain();
        }
    });
    ASSERT_EQ(sent.size(), 11u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sent[i], logo) << i;
    EXPECT_EQ(std::string(sent[10].begin(), sent[10].end()), live);
    g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = 0;
    destroy_uvc_cache();
}

TEST_F(CameraTest, HdmiInputWithoutASignalSendsThePlaceholderOfTheStreamSize) {
    Vx_State_SetMode(VX_MODE_HDMI_IN);
    g_stSystemData.stOsdData[VX_DATA_CURRENT].sUsbMode = 1;
    const Frame placeholder = install_asset("/mnt/app_data/hdmi_input/USBcam_1280x960.jpg");
    // Guards the test's own input: the placeholder must be the real 1280x960 asset, because an
    // empty frame from a failed install would make the later comparison meaningless.
    ASSERT_EQ(placeholder.size(), 39889u);
    ASSERT_EQ(start_gadget(), 0);
    commit(2, 5, 333333);  // 1280x960
    EXPECT_EQ(g_stConfig.s32CapDev0, VX_CAP_DEV_HDMI_IN);
    EXPECT_EQ(g_stSystemState.bUvcHdmiIn.load(), 1);
    for (const Frame& f : take(3)) EXPECT_EQ(f, placeholder);
    stop_gadget();
    // The calls are read after the stop because the pair must balance: the lens is disabled once
    // for the stream and enabled again once by the time it has ended.
    EXPECT_EQ(peer::calls_of("set_disable_lens_command"),
              (Calls{"set_disable_lens_command 1", "set_disable_lens_command 0"}));
    EXPECT_EQ(Vx_State_GetMode(), VX_MODE_HDMI_IN);
    EXPECT_EQ(peer::calls_of("lens_ctrl_usb_state"), Calls{});
}

TEST_F(CameraTest, AFrozenPictureKeepsSendingTheSameFrame) {
    ASSERT_EQ(start_gadget(), 0);
    commit(2, 4, 333333);
    take(2);
    g_stSystemState.bFreeze = 1;
    // Frames already in the cache and the buffers go out first.
    const std::vector<Frame> frames = take(12);
    // Only the last three of the twelve are compared, since earlier ones may predate the freeze.
    // For the same reason only the last frame is checked after the freeze is lifted.
    EXPECT_EQ(frames[10], frames[11]);
    EXPECT_EQ(frames[9], frames[11]);
    g_stSystemState.bFreeze = 0;
    const std::vector<Frame> after = take(12);
    EXPECT_NE(after[11], frames[11]);
}

TEST(StreamFormat, CommittedFormatSetsSizeRatesAndStreamMode) {
    vxsim::Sandbox sb;
    struct Case {
        uint32_t fcc, w, h, interval;
        int r1, mode_before;
        int pixfmt, mode, src, dst, bitrate;
    };
    const int kKeep = 100000000;  // the bit rate before
    // The interval is in 100 ns units, so 166666 is 60 fps and 333333 is 30. The rows at 666666
    // (15 fps) and 500000 (20 fps) leave the earlier 25 in place. R1 caps the 1080p request for 60
    // at a source rate of 30 and an encoder rate of 15, and replaces the bit rate. The resulting
    // stream mode depends on the one before: MJPEG turns 3 into 4, and YUYV turns 4 into 3 and 0
    // into 1.
    const Case cases[] = {
        {V4L2_PIX_FMT_MJPEG, 1920, 1080, 166666, 0, 0, 32, 0, 60, 60, kKeep},
        {V4L2_PIX_FMT_MJPEG, 1280, 720, 666666, 0, 4, 32, 4, 25, 25, kKeep},  // the rate stays
        {V4L2_PIX_FMT_MJPEG, 3840, 2160, 333333, 0, 3, 32, 4, 30, 30, kKeep},
        {V4L2_PIX_FMT_YUYV, 640, 480, 500000, 0, 4, 31, 3, 25, 25, kKeep},
        {V4L2_PIX_FMT_YUYV, 640, 480, 500000, 0, 0, 31, 1, 25, 25, kKeep},
        {V4L2_PIX_FMT_MJPEG, 1920, 1080, 166666, 1, 0, 32, 0, 30, 15, 20480000},
        {V4L2_PIX_FMT_MJPEG, 3840, 2160, 333333, 1, 0, 32, 0, 30, 30, 87040000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.interval << " R1 " << c.r1);
        peer::clear();
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        // 25 matches none of the rates requested in the table, so a rate left untouched can be
        // told from one that was set.
        g_stConfig.s32SrcFps = 25;
        g_stConfig.s32DstFps = 25;
        g_stConfig.s32StreamMode = c.mode_before;
        g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = VX_INT8(c.r1);
        const VX_STREAM_FORMAT_S f = {c.fcc, c.w, c.h, c.interval};
        EXPECT_EQ(uvc__set_stream(&f), 0);
        EXPECT_EQ(g_stConfig.s32UvcWidth, int(c.w));
        EXPECT_EQ(g_stConfig.s32EncHeight, int(c.h));
        EXPECT_EQ(g_stConfig.s32VoHeight, int(c.h));
        EXPECT_EQ(g_stConfig.s32PixFmt, c.pixfmt);
        EXPECT_EQ(g_stConfig.s32StreamMode, c.mode);
        EXPECT_EQ(g_stConfig.s32SrcFps, c.src);
        EXPECT_EQ(g_stConfig.s32DstFps, c.dst);
        EXPECT_EQ(g_stConfig.s32BitRate, c.bitrate);
        // Exactly one peer call is allowed per format, and it carries the source rate, not the
        // encoder rate: 30 in the R1 1080p row, whose encoder runs at 15. It is sent even when the
        // rate stays at 25. Clearing the log at the top of the loop keeps earlier rows out of this
        // comparison.
        EXPECT_EQ(peer::calls(), Calls{"set_vsync_freq " + std::to_string(c.src)});
    }
    g_stSystemData.stSysData[VX_DATA_CURRENT].bModeR1 = 0;
}

}  // namespace
