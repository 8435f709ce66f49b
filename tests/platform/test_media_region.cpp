// Overlay regions: creation and bitmaps, the refused second attach and the
// detach from a channel the region is not on, and the blend into the frames
// of capture and of a JPEG encoder.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstring>
#include <vector>

#include "media_sim.h"
#include "mpi_region.h"
#include "mpi_venc.h"
#include "sim.h"
#include "support/media_util.h"

namespace {

constexpr uint16_t kRed = 0xFC00, kClear = 0x0000;

RGN_ATTR_S overlay(uint32_t w, uint32_t h) {
    RGN_ATTR_S a{};
    a.enType = OVERLAY_RGN;
    a.unAttr.stOverlay.mPixelFmt = PIXEL_FORMAT_RGB_1555;
    a.unAttr.stOverlay.mSize = SIZE_S{w, h};
    return a;
}

RGN_CHN_ATTR_S at(int x, int y) {
    RGN_CHN_ATTR_S a{};
    a.bShow = 1;
    a.enType = OVERLAY_RGN;
    a.unChnAttr.stOverlayChn.stPoint = POINT_S{x, y};
    a.unChnAttr.stOverlayChn.mFgAlpha = 255;
    return a;
}

ERRORTYPE set_bitmap(RGN_HANDLE h, std::vector<uint16_t>& px, uint32_t w, uint32_t hgt) {
    BITMAP_S b{PIXEL_FORMAT_RGB_1555, w, hgt, px.data()};
    return AW_MPI_RGN_SetBitMap(h, &b);
}

struct RegionTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    const MPP_CHN_S venc{MOD_ID_VENC, 0, 1};
    const MPP_CHN_S vi{MOD_ID_VIU, 0, 1};
    void SetUp() override { vxmedia::reset(); }
    void TearDown() override { vxmedia::reset(); }
};

TEST_F(RegionTest, RegionsKeepSizeBitmapAndAttachments) {
    ASSERT_EQ(AW_MPI_RGN_Create(0, nullptr), MPP_ERR_CODE(6, EN_ERR_NULL_PTR));
    RGN_ATTR_S a = overlay(4, 2);
    ASSERT_EQ(AW_MPI_RGN_Create(0, &a), SUCCESS);
    EXPECT_NE(AW_MPI_RGN_Create(0, &a), SUCCESS);  // the handle is taken
    vxmedia::RegionInfo info = vxmedia::region_info(0);
    EXPECT_TRUE(info.exists);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.pixels, std::vector<uint16_t>(8, kClear));

    std::vector<uint16_t> px{kRed, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(set_bitmap(0, px, 4, 2), SUCCESS);
    EXPECT_EQ(vxmedia::region_info(0).pixels, px);
    std::vector<uint16_t> big(10 * 2);
    EXPECT_NE(set_bitmap(0, big, 10, 2), SUCCESS);  // larger than the region
    EXPECT_EQ(vxmedia::region_info(0).bitmaps, 1);

    BITMAP_S b{PIXEL_FORMAT_RGB_1555, 640, 368, nullptr};
    EXPECT_EQ(BITMAP_S_GetdataSize(&b), 471040u);
    b = BITMAP_S{PIXEL_FORMAT_RGB_1555, 1920, 64, nullptr};
    EXPECT_EQ(BITMAP_S_GetdataSize(&b), 245760u);

    EXPECT_EQ(AW_MPI_RGN_Destroy(0), SUCCESS);
    EXPECT_FALSE(vxmedia::region_info(0).exists);
    EXPECT_NE(AW_MPI_RGN_Destroy(0), SUCCESS);
}

TEST_F(RegionTest, ASecondAttachAndADetachFromTheWrongChannelAreRefusedAndReported) {
    RGN_ATTR_S a = overlay(16, 16);
    ASSERT_EQ(AW_MPI_RGN_Create(0, &a), SUCCESS);
    const RGN_CHN_ATTR_S ca = at(32, 48);
    ASSERT_EQ(AW_MPI_RGN_AttachToChn(0, &venc, &ca), SUCCESS);
    const MPP_CHN_S venc_other_dev{MOD_ID_VENC, 3, 1};  // encoders take any device number
    EXPECT_EQ(AW_MPI_RGN_AttachToChn(0, &venc_other_dev, &ca), MPP_ERR_CODE(6, EN_ERR_EXIST));
    EXPECT_EQ(AW_MPI_RGN_DetachFromChn(0, &vi), MPP_ERR_CODE(6, EN_ERR_UNEXIST));
    const std::vector<std::string> kFaults = {
        "attach 0 to 8/3/1: already attached",
        "detach 0 from 16/0/1: not attached there (on: 8/0/1)",
    };
    EXPECT_EQ(vxmedia::region_faults(), kFaults);
    vxmedia::RegionInfo info = vxmedia::region_info(0);
    ASSERT_EQ(info.attached.size(), 1u);
    EXPECT_EQ(info.attached[0].x, 32);
    EXPECT_EQ(info.attached[0].y, 48);
    // A region may sit on two channels at once; each detach takes one.
    EXPECT_EQ(AW_MPI_RGN_AttachToChn(0, &vi, &ca), SUCCESS);
    EXPECT_EQ(vxmedia::region_info(0).attached.size(), 2u);
    EXPECT_EQ(AW_MPI_RGN_DetachFromChn(0, &venc), SUCCESS);
    EXPECT_EQ(AW_MPI_RGN_DetachFromChn(0, &vi), SUCCESS);
    EXPECT_TRUE(vxmedia::region_info(0).attached.empty());
    EXPECT_EQ(vxmedia::region_faults().size(), 2u);
}

// A 2 x 2 region with one opaque red pixel and three clear ones, blended into
// an NV12 grey picture and into the 4:2:2 capture format (V before U).
TEST_F(RegionTest, OpaquePixelsReplaceThePictureAndClearOnesLeaveIt) {
    RGN_ATTR_S a = overlay(2, 2);
    ASSERT_EQ(AW_MPI_RGN_Create(1, &a), SUCCESS);
    std::vector<uint16_t> px{kRed, kClear, kClear, uint16_t(0x7C00)};  // the last is red without its alpha bit
    ASSERT_EQ(set_bitmap(1, px, 2, 2), SUCCESS);
    const RGN_CHN_ATTR_S ca = at(2, 2);
    ASSERT_EQ(AW_MPI_RGN_AttachToChn(1, &vi, &ca), SUCCESS);
    struct Case {
        PIXEL_FORMAT_E fmt;
        size_t chroma_at;  // offset of the chroma pair under luma (2, 2)
        uint8_t first, second;
    };
    // Red in BT.601 studio range: Y 82, U 90, V 240.
    const Case kCases[] = {
        {PIXEL_FORMAT_YUV_SEMIPLANAR_420, 1 * 8 + 2, 90, 240},
        {PIXEL_FORMAT_YUV_SEMIPLANAR_422, 2 * 8 + 2, 240, 90},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(int(c.fmt));
        std::vector<uint8_t> y(8 * 8, 128), uv(8 * 8, 128);
        VIDEO_FRAME_S f{};
        f.mWidth = 8;
        f.mHeight = 8;
        f.mPixelFormat = c.fmt;
        f.mpVirAddr[0] = y.data();
        f.mpVirAddr[1] = uv.data();
        vxmedia::region_blend(vi, f, 8, 8);
        EXPECT_EQ(y[2 * 8 + 2], 82);
        EXPECT_EQ(uv[c.chroma_at], c.first);
        EXPECT_EQ(uv[c.chroma_at + 1], c.second);
        for (int i : {2 * 8 + 3, 3 * 8 + 2, 3 * 8 + 3, 0}) EXPECT_EQ(y[size_t(i)], 128) << i;
        // Another channel's frames stay as they are.
        std::vector<uint8_t> y2(8 * 8, 128), uv2(8 * 8, 128);
        f.mpVirAddr[0] = y2.data();
        f.mpVirAddr[1] = uv2.data();
        vxmedia::region_blend(venc, f, 8, 8);
        EXPECT_EQ(y2, std::vector<uint8_t>(8 * 8, 128));
    }
}

std::vector<uint8_t> decode_luma(const std::vector<uint8_t>& jpg, int* w, int* h) {
    tjhandle t = tjInitDecompress();
    int sub = 0, cs = 0;
    std::vector<uint8_t> grey;
    if (tjDecompressHeader3(t, jpg.data(), jpg.size(), w, h, &sub, &cs) == 0) {
        grey.resize(size_t(*w) * size_t(*h));
        if (tjDecompress2(t, jpg.data(), jpg.size(), grey.data(), *w, 0, *h, TJPF_GRAY, 0) != 0) grey.clear();
    }
    tjDestroy(t);
    return grey;
}

// The encoder blends into a copy: the JPEG shows the region where the
// picture's coordinates put it (the capture is half the picture's size), and
// the frame given back is untouched.
TEST_F(RegionTest, TheEncoderBlendsAtThePicturesCoordinatesIntoACopy) {
    vxtest::start_capture(0, 0, 960, 540);
    VENC_CHN_ATTR_S va{};
    va.VeAttr.Type = PT_MJPEG;
    va.VeAttr.Codec.mPicWidth = 1920;
    va.VeAttr.Codec.mPicHeight = 1080;
    va.VeAttr.PixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    va.RcAttr.mSrcFrmRate = va.RcAttr.mDstFrmRate = 30;
    ASSERT_EQ(AW_MPI_VENC_CreateChn(1, &va), SUCCESS);
    ASSERT_EQ(AW_MPI_VENC_StartRecvPic(1), SUCCESS);
    RGN_ATTR_S a = overlay(640, 368);
    ASSERT_EQ(AW_MPI_RGN_Create(0, &a), SUCCESS);
    std::vector<uint16_t> white(640 * 368, 0xFFFF);
    ASSERT_EQ(set_bitmap(0, white, 640, 368), SUCCESS);
    const RGN_CHN_ATTR_S ca = at(640, 352);
    ASSERT_EQ(AW_MPI_RGN_AttachToChn(0, &venc, &ca), SUCCESS);

    vxsim::clock_advance_ms(34);
    VIDEO_FRAME_INFO_S f{};
    ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
    const std::vector<uint8_t> before(static_cast<uint8_t*>(f.VFrame.mpVirAddr[0]),
                                      static_cast<uint8_t*>(f.VFrame.mpVirAddr[0]) + 960 * 540);
    ASSERT_EQ(AW_MPI_VENC_SendFrame(1, &f, 500), SUCCESS);
    EXPECT_EQ(std::memcmp(before.data(), f.VFrame.mpVirAddr[0], before.size()), 0);
    VENC_PACK_S pack;
    VENC_STREAM_S s{&pack, 1, 0};
    ASSERT_EQ(AW_MPI_VENC_GetStream(1, &s, 500), SUCCESS);
    int w = 0, h = 0;
    const std::vector<uint8_t> luma = decode_luma(vxtest::joined(s), &w, &h);
    AW_MPI_VENC_ReleaseStream(1, &s);
    AW_MPI_VI_ReleaseFrame(0, 0, &f);
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    auto at_px = [&](int x, int y) { return int(luma[size_t(y) * 1920 + size_t(x)]); };
    // White (Y 235) inside, through JPEG's tolerance; the page's paper outside
    // is darker than the region, and the corners just outside stay the page.
    for (auto [x, y] : {std::pair{650, 362}, {960, 540}, {1270, 710}}) EXPECT_GE(at_px(x, y), 228) << x << "," << y;
    long inside = 0, outside = 0;
    for (int x = 640; x < 1280; ++x) inside += at_px(x, 400);
    for (int x = 0; x < 600; ++x) outside += at_px(x, 400);
    EXPECT_GT(inside / 640, outside / 600);
    AW_MPI_VENC_StopRecvPic(1);
    AW_MPI_VENC_DestroyChn(1);
    vxtest::stop_capture(0, 0);
}

TEST_F(RegionTest, ARegionSavesAsPng) {
    RGN_ATTR_S a = overlay(3, 1);
    ASSERT_EQ(AW_MPI_RGN_Create(2, &a), SUCCESS);
    std::vector<uint16_t> px{kRed, kClear, 0x801F};
    ASSERT_EQ(set_bitmap(2, px, 3, 1), SUCCESS);
    const std::string path = sb.dir() + "/region2.png";
    ASSERT_TRUE(vxmedia::region_save_png(2, path));
    EXPECT_FALSE(vxmedia::region_save_png(5, path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char sig[8] = {};
    EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
    std::fclose(f);
    EXPECT_EQ(sig[1], 'P');
}

}  // namespace
