// The simulated media platform: capture on the board clock, the encoders'
// real output, the ISP's configuration blocks, the bind table.
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media_sim.h"
#include "mpi_isp.h"
#include "mpi_sys.h"
#include "sim.h"
#include "support/media_util.h"

namespace {

using vxtest::joined;
using vxtest::start_capture;
using vxtest::stop_capture;

// Google Test calls TearDown before it destroys the fixture's members, so the media state is reset
// while the sandbox and the virtual clock still exist.
struct MediaTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    void TearDown() override { vxmedia::reset(); }
};

// The first pixel of a frame: the page's paper at the picture's corner.
uint8_t corner(const VIDEO_FRAME_INFO_S& f) { return static_cast<const uint8_t*>(f.VFrame.mpVirAddr[0])[0]; }

// Capture 0/0 at 640 x 480 started; the paper's level in its first frame, or
// -1 when no frame came.
int start_at_paper() {
    // At 30 frames a second a frame takes about 33.3 ms, so a 34 ms step completes exactly one.
    // Capture is still running on return, with the frame given back. The caller goes on to take
    // the next frame and has to stop capture itself.
    start_capture(0, 0, 640, 480, 30);
    vxsim::clock_advance_ms(34);
    VIDEO_FRAME_INFO_S f;
    if (AW_MPI_VI_GetFrame(0, 0, &f, 500) != SUCCESS) return -1;
    const uint8_t paper = corner(f);
    AW_MPI_VI_ReleaseFrame(0, 0, &f);
    return paper;
}

// The width is passed a second time as the row stride, which holds only because the luma rows are
// packed without padding. The result is -1 when no counter can be read, as in a mirrored picture.
int counter_of(const VIDEO_FRAME_INFO_S& f) {
    return vxmedia::read_frame_counter(static_cast<const uint8_t*>(f.VFrame.mpVirAddr[0]), int(f.VFrame.mWidth),
                                       int(f.VFrame.mHeight), int(f.VFrame.mWidth));
}

TEST_F(MediaTest, CaptureDeliversFramesAtTheConfiguredSizeAndRate) {
    struct Case {
        uint32_t w, h, fps;
        PIXEL_FORMAT_E fmt;
    };
    const Case kCases[] = {
        {1920, 1080, 30, PIXEL_FORMAT_YUV_SEMIPLANAR_420},
        {2048, 1152, 60, PIXEL_FORMAT_YUV_SEMIPLANAR_420},
        {640, 480, 30, PIXEL_FORMAT_YUV_SEMIPLANAR_422},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.w);
        start_capture(0, 0, c.w, c.h, c.fps, c.fmt);
        // Whole microseconds, rounded down: 33333 at 30 frames a second and 16666 at 60.
        const uint64_t period = 1000000 / c.fps;
        // The extra 1000 ns make up for the rounded period: at 30 frames a second the step is
        // 33334 us, just past the true 33333.3 us, and still far short of a second frame.
        vxsim::clock_advance_ns(int64_t(period) * 1000 + 1000);  // one frame complete
        VIDEO_FRAME_INFO_S f;
        ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
        EXPECT_EQ(f.VFrame.mWidth, c.w);
        EXPECT_EQ(f.VFrame.mHeight, c.h);
        EXPECT_EQ(f.VFrame.mPixelFormat, c.fmt);
        // The right and bottom offsets mark the end of the valid area, so an uncropped frame has
        // them equal to its width and height.
        EXPECT_EQ(f.VFrame.mOffsetRight, int16_t(c.w));
        EXPECT_EQ(f.VFrame.mOffsetBottom, int16_t(c.h));
        EXPECT_EQ(f.VFrame.mFrameCnt, 0u);
        EXPECT_EQ(counter_of(f), 0);
        const uint64_t pts0 = f.VFrame.mpts;
        EXPECT_EQ(AW_MPI_VI_ReleaseFrame(0, 0, &f), SUCCESS);

        // Four periods later: the newest frame (3), the two in between missed.
        vxsim::clock_advance_ns(int64_t(period) * 3000);
        ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
        EXPECT_EQ(f.VFrame.mFrameCnt, 3u);
        EXPECT_EQ(counter_of(f), 3);
        // Timestamps are in microseconds and advance by the rounded period, so the difference at
        // 30 frames a second is exactly 99999, not 100000.
        EXPECT_EQ(f.VFrame.mpts - pts0, 3 * period);
        AW_MPI_VI_ReleaseFrame(0, 0, &f);
        // Frames 1 and 2 were replaced before anyone asked for them. Each case expects 2 again on
        // the same channel, so the count must start afresh with each capture.
        EXPECT_EQ(vxmedia::vi_stats(0, 0).dropped, 2);
        stop_capture(0, 0);
    }
}

TEST_F(MediaTest, TheLastAttributeRecordSetsTheOutputSize) {
    // The sensor mode first, then the scaled output, as the firmware sets them.
    VI_ATTR_S a{};
    // The capture attributes take a V4L2 pixel format, not the platform's own enumeration, hence
    // the conversion.
    a.mWidth = 3840;
    a.mHeight = 2160;
    a.mPixelFormat = map_PIXEL_FORMAT_E_to_V4L2_PIX_FMT(PIXEL_FORMAT_YUV_SEMIPLANAR_420);
    a.mFrameRate = 30;
    // The next two creations fail and the third goes through, as a caller that retries would see
    // it.
    vxmedia::fail_create_vipp(2);
    EXPECT_NE(AW_MPI_VI_CreateVipp(0), SUCCESS);
    EXPECT_NE(AW_MPI_VI_CreateVipp(0), SUCCESS);
    ASSERT_EQ(AW_MPI_VI_CreateVipp(0), SUCCESS);
    ASSERT_EQ(AW_MPI_VI_SetVippAttr(0, &a), SUCCESS);
    a.mUseCurrentWin = 1;
    a.mWidth = 2048;
    a.mHeight = 1152;
    ASSERT_EQ(AW_MPI_VI_SetVippAttr(0, &a), SUCCESS);
    // A zero width is refused and leaves no trace: the log below still has two records, and the
    // frames keep the 2048 x 1152 of the last accepted one.
    a.mWidth = 0;
    EXPECT_NE(AW_MPI_VI_SetVippAttr(0, &a), SUCCESS);
    const std::vector<VI_ATTR_S> log = vxmedia::vi_attr_log(0);
    ASSERT_EQ(log.size(), 2u);
    // The same structure was changed between the calls, so the old values here show that the log
    // holds a copy made at each call.
    EXPECT_EQ(log[0].mUseCurrentWin, 0u);
    EXPECT_EQ(log[0].mWidth, 3840u);
    EXPECT_EQ(log[1].mUseCurrentWin, 1u);
    ASSERT_EQ(AW_MPI_VI_EnableVipp(0), SUCCESS);
    AW_MPI_VI_CreateVirChn(0, 0, nullptr);
    ASSERT_EQ(AW_MPI_VI_EnableVirChn(0, 0), SUCCESS);
    vxsim::clock_advance_ms(34);
    VIDEO_FRAME_INFO_S f;
    ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
    EXPECT_EQ(f.VFrame.mWidth, 2048u);
    EXPECT_EQ(f.VFrame.mHeight, 1152u);
    AW_MPI_VI_ReleaseFrame(0, 0, &f);
    stop_capture(0, 0);
}

TEST_F(MediaTest, GetFrameWaitsOnTheBoardClockAndTimesOut) {
    start_capture(1, 1, 1920, 1080, 30);
    VIDEO_FRAME_INFO_S f;
    // The injected failure comes at once, without the clock moving, and still counts as a timeout
    // in the statistics checked below.
    vxmedia::fail_get_frames(1);
    EXPECT_NE(AW_MPI_VI_GetFrame(1, 1, &f, 500), SUCCESS);
    // Every buffer held: the next frame is due but has nowhere to go.
    VIDEO_FRAME_INFO_S held[5];
    // None of these frames is released inside the loop, so each pass takes one more buffer until
    // the five are used up.
    for (VIDEO_FRAME_INFO_S& h : held) {
        vxsim::clock_advance_ms(34);
        ASSERT_EQ(AW_MPI_VI_GetFrame(1, 1, &h, 500), SUCCESS);
    }
    vxsim::clock_advance_ms(34);
    // The wait ends only when the board clock moves, so it needs a thread of its own while this
    // one advances the clock.
    std::thread reader([&] { EXPECT_NE(AW_MPI_VI_GetFrame(1, 1, &f, 500), SUCCESS); });
    // The reader must be asleep before the clock moves. If its 500 ms began after the advance,
    // nothing would move the clock to their end and the join would hang.
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(500);
    reader.join();
    // One is the injected failure, the other the reader that found no free buffer. The five
    // successful reads add nothing.
    EXPECT_EQ(vxmedia::vi_stats(1, 1).timeouts, 2);
    for (VIDEO_FRAME_INFO_S& h : held) AW_MPI_VI_ReleaseFrame(1, 1, &h);
    stop_capture(1, 1);
}

TEST_F(MediaTest, EveryFrameIsReleasedOnceAndLeaksAreCounted) {
    start_capture(0, 0, 1280, 720, 30);
    VIDEO_FRAME_INFO_S f[3];
    for (VIDEO_FRAME_INFO_S& x : f) {
        vxsim::clock_advance_ms(34);
        ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &x, 500), SUCCESS);
    }
    EXPECT_EQ(vxmedia::outstanding_frames(), 3);
    EXPECT_EQ(AW_MPI_VI_ReleaseFrame(0, 0, &f[0]), SUCCESS);
    // The refused second release must not lower the count: three frames out, two after the first
    // release, still two here, and one after the next frame goes back.
    EXPECT_NE(AW_MPI_VI_ReleaseFrame(0, 0, &f[0]), SUCCESS);  // twice
    EXPECT_EQ(AW_MPI_VI_ReleaseFrame(0, 0, &f[1]), SUCCESS);
    EXPECT_EQ(vxmedia::outstanding_frames(), 1);
    // Stopped with a frame still held: the leak stays visible.
    stop_capture(0, 0);
    EXPECT_EQ(vxmedia::outstanding_frames(), 1);
    // The held frame does not appear in this count, which is kept apart from the outstanding
    // frames.
    EXPECT_EQ(vxmedia::ion_outstanding(), 0);
}

TEST_F(MediaTest, BrightnessAndMirrorShowInTheFrames) {
    const int paper = start_at_paper();
    ASSERT_GE(paper, 0);
    VIDEO_FRAME_INFO_S f;

    // Two steps of brightness move the luma by one level here, so -20 takes the paper down by 10.
    vxmedia::isp_set_brightness(0, -20);
    AW_MPI_VI_SetVippMirror(0, 0);  // the normal picture mirrored
    vxsim::clock_advance_ms(34);
    ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
    EXPECT_EQ(corner(f), paper - 10);
    EXPECT_EQ(counter_of(f), -1);  // the counter reads only with the mirror undone
    // Each row is turned round, column 0 taking column 639 and so on, which makes the counter
    // readable again. It reads 1 because start_at_paper already took frame 0.
    std::vector<uint8_t> back(640 * 480);
    const uint8_t* y = static_cast<const uint8_t*>(f.VFrame.mpVirAddr[0]);
    for (int r = 0; r < 480; ++r)
        for (int x = 0; x < 640; ++x) back[size_t(r) * 640 + x] = y[size_t(r) * 640 + 639 - x];
    EXPECT_EQ(vxmedia::read_frame_counter(back.data(), 640, 480, 640), 1);
    AW_MPI_VI_ReleaseFrame(0, 0, &f);
    stop_capture(0, 0);
}

TEST_F(MediaTest, ContrastDrawsThePaperTowardsMidGrey) {
    const int paper = start_at_paper();
    ASSERT_GE(paper, 0);
    VIDEO_FRAME_INFO_S f;

    ASSERT_EQ(AW_MPI_ISP_SetContrast(0, -60), SUCCESS);  // the least contrast
    vxsim::clock_advance_ms(34);
    ASSERT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
    // The two bounds together require a clear drop of more than 20 levels that still stops short
    // of mid grey, 128.
    EXPECT_LT(corner(f), paper - 20);
    EXPECT_GT(corner(f), 128);
    AW_MPI_VI_ReleaseFrame(0, 0, &f);
    stop_capture(0, 0);
}

// ---- encoders ----

struct Released {
    int events = 0;
    VIDEO_FRAME_INFO_S last{};
};

// Gives a captured frame back once the encoder has finished with it, and counts the event in the
// Released passed as cookie, which must outlive the channel's use. The release names capture 0/0
// whatever the encoder channel, so frames sent to an encoder with this callback have to come from
// there.
ERRORTYPE on_venc(void* cookie, MPP_CHN_S* chn, MPP_EVENT_TYPE ev, void* data) {
    auto* r = static_cast<Released*>(cookie);
    if (chn->mModId == MOD_ID_VENC && ev == MPP_EVENT_RELEASE_VIDEO_BUFFER) {
        ++r->events;
        r->last = *static_cast<VIDEO_FRAME_INFO_S*>(data);
        AW_MPI_VI_ReleaseFrame(0, 0, &r->last);
    }
    return SUCCESS;
}

VENC_CHN_ATTR_S venc_attr(PAYLOAD_TYPE_E type, uint32_t w, uint32_t h, uint32_t buf = 0) {
    VENC_CHN_ATTR_S a{};
    a.VeAttr.Type = type;
    a.VeAttr.Codec.mPicWidth = w;
    a.VeAttr.Codec.mPicHeight = h;
    a.VeAttr.Codec.mBufSize = buf;
    // Longer than the six frames of the H.264 test, so there a key frame after the first can come
    // only from a request.
    a.VeAttr.MaxKeyInterval = 30;
    a.VeAttr.PixelFormat = PIXEL_FORMAT_YUV_SEMIPLANAR_420;
    a.RcAttr.mSrcFrmRate = 30;
    a.RcAttr.mDstFrmRate = 30;
    a.RcAttr.mBitRate = 4 << 20;
    return a;
}

struct EncoderTest : MediaTest {
    Released rel;
    // The callback is registered before the channel starts receiving, so no frame can be finished
    // with nobody to release it. A failed ASSERT leaves only this helper, and the calling test
    // carries on.
    void open_encoder(VENC_CHN chn, const VENC_CHN_ATTR_S& a) {
        ASSERT_EQ(AW_MPI_VENC_CreateChn(chn, &a), SUCCESS);
        MPPCallbackInfo cb{&rel, on_venc};
        AW_MPI_VENC_RegisterCallback(chn, &cb);
        AW_MPI_VENC_StartRecvPic(chn);
    }
    void close_encoder(VENC_CHN chn) {
        AW_MPI_VENC_StopRecvPic(chn);
        AW_MPI_VENC_ResetChn(chn);
        EXPECT_EQ(AW_MPI_VENC_DestroyChn(chn), SUCCESS);
    }
    // The next frame of capture 0/0, a period later.
    VIDEO_FRAME_INFO_S next_frame() {
        // ASSERT cannot be used in a function that returns a value, so a failed read is reported
        // by EXPECT and the caller gets the zeroed frame.
        vxsim::clock_advance_ms(34);
        VIDEO_FRAME_INFO_S f{};
        EXPECT_EQ(AW_MPI_VI_GetFrame(0, 0, &f, 500), SUCCESS);
        return f;
    }
    // One captured frame through the encoder; its coded picture.
    std::vector<uint8_t> encode_one(VENC_CHN chn, bool* key = nullptr) {
        VIDEO_FRAME_INFO_S f = next_frame();
        // Once the send succeeds the frame belongs to the encoder, and on_venc releases it. That
        // is why there is no release of the capture frame here.
        EXPECT_EQ(AW_MPI_VENC_SendFrame(chn, &f, 500), SUCCESS);
        VENC_PACK_S pack;
        VENC_STREAM_S s{&pack, 1, 0};
        EXPECT_EQ(AW_MPI_VENC_GetStream(chn, &s, 500), SUCCESS);
        // The coded bytes are copied out, both segments in one piece, before ReleaseStream gives
        // their space back to the encoder.
        std::vector<uint8_t> v = joined(s);
        if (key) *key = pack.mbKeyFrame;
        EXPECT_EQ(AW_MPI_VENC_ReleaseStream(chn, &s), SUCCESS);
        return v;
    }
};

// Decodes to one byte per pixel with rows packed at the picture width. The result is empty when
// the header or the picture cannot be decoded, so callers test for that before using the samples.
// The width and height come from the JPEG header, not from the encoder's settings.
std::vector<uint8_t> decode_jpeg_luma(const std::vector<uint8_t>& jpg, int* w, int* h) {
    tjhandle t = tjInitDecompress();
    int sub = 0, cs = 0;
    std::vector<uint8_t> grey;
    if (tjDecompressHeader3(t, jpg.data(), jpg.size(), w, h, &sub, &cs) == 0) {
        grey.resize(size_t(*w) * *h);
        if (tjDecompress2(t, jpg.data(), jpg.size(), grey.data(), *w, 0, *h, TJPF_GRAY, 0) != 0) grey.clear();
    }
    tjDestroy(t);
    return grey;
}

TEST_F(EncoderTest, JpegDecodesToThePictureSizeAndShowsTheCounter) {
    struct Case {
        uint32_t cap_w, cap_h;  // capture size
        uint32_t pic_w, pic_h;  // encoder picture size
        PAYLOAD_TYPE_E type;
    };
    const Case kCases[] = {
        {1920, 1080, 1920, 1080, PT_MJPEG},
        {2048, 1152, 3840, 2160, PT_MJPEG},  // the encoder scales the capture up
        {1024, 768, 1024, 768, PT_JPEG},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pic_w);
        start_capture(0, 0, c.cap_w, c.cap_h);
        open_encoder(0, venc_attr(c.type, c.pic_w, c.pic_h));
        // The first picture is thrown away so that the second must show counter 1: a stale or
        // repeated frame would still read 0.
        encode_one(0);
        const std::vector<uint8_t> jpg = encode_one(0);
        int w = 0, h = 0;
        const std::vector<uint8_t> luma = decode_jpeg_luma(jpg, &w, &h);
        ASSERT_FALSE(luma.empty());
        EXPECT_EQ(w, int(c.pic_w));
        EXPECT_EQ(h, int(c.pic_h));
        EXPECT_EQ(vxmedia::read_frame_counter(luma.data(), w, h, w), 1);
        // One release event for each of the two pictures. The record is cleared below so that the
        // next case counts from zero.
        EXPECT_EQ(rel.events, 2);
        EXPECT_EQ(vxmedia::outstanding_frames(), 0);
        rel = Released{};
        close_encoder(0);
        stop_capture(0, 0);
    }
}

TEST_F(EncoderTest, TheEncoderReadsOnlyTheFramesValidArea) {
    start_capture(0, 0, 3840, 2160);
    open_encoder(0, venc_attr(PT_MJPEG, 2048, 1152));
    VIDEO_FRAME_INFO_S f = next_frame();
    // A 2048x1152 picture at the top left, the rest grey: the JPEG has none of the grey.
    uint8_t* y = static_cast<uint8_t*>(f.VFrame.mpVirAddr[0]);
    // Only columns 2048 to 3839 of the luma are overwritten, in steps of the full 3840-byte row.
    for (int r = 0; r < 2160; ++r) std::memset(y + size_t(r) * 3840 + 2048, 128, 3840 - 2048);
    f.VFrame.mOffsetBottom = 1152;
    f.VFrame.mOffsetRight = 2048;
    ASSERT_EQ(AW_MPI_VENC_SendFrame(0, &f, 500), SUCCESS);
    VENC_PACK_S pack;
    VENC_STREAM_S s{&pack, 1, 0};
    ASSERT_EQ(AW_MPI_VENC_GetStream(0, &s, 500), SUCCESS);
    int w = 0, h = 0;
    const std::vector<uint8_t> luma = decode_jpeg_luma(joined(s), &w, &h);
    AW_MPI_VENC_ReleaseStream(0, &s);
    ASSERT_EQ(w, 2048);
    ASSERT_EQ(h, 1152);
    // The sum of absolute differences over the picture. The decoded rows are 2048 bytes apart and
    // the captured ones 3840, so the two indexes use different strides. The average must stay
    // below 4 levels, which leaves room for JPEG loss but not for a shifted or scaled picture.
    long diff = 0;
    for (int r = 0; r < 1152; ++r)
        for (int x = 0; x < 2048; ++x) diff += std::abs(int(luma[size_t(r) * 2048 + x]) - int(y[size_t(r) * 3840 + x]));
    EXPECT_LT(diff / (2048 * 1152), 4);  // the frame's top left, not a scaled whole
    close_encoder(0);
    stop_capture(0, 0);
}

TEST_F(EncoderTest, StreamsWrapTheRingInTwoSegmentsAndGoBackInOrder) {
    start_capture(0, 0, 1280, 720);
    // A ring of 1 MiB, small enough for the pictures to reach its end within the 40 frames
    // allowed.
    open_encoder(0, venc_attr(PT_MJPEG, 1280, 720, 1 << 20));
    bool wrapped = false;
    for (int i = 0; i < 40 && !wrapped; ++i) {
        VIDEO_FRAME_INFO_S f = next_frame();
        ASSERT_EQ(AW_MPI_VENC_SendFrame(0, &f, 500), SUCCESS);
        VENC_PACK_S pack;
        VENC_STREAM_S s{&pack, 1, 0};
        ASSERT_EQ(AW_MPI_VENC_GetStream(0, &s, 500), SUCCESS);
        // A second length other than zero means that the picture ran past the end of the ring and
        // continues at its start. Decoding the joined segments proves that they are whole and in
        // the right order.
        if (pack.mLen1) {
            wrapped = true;
            int w = 0, h = 0;
            EXPECT_FALSE(decode_jpeg_luma(joined(s), &w, &h).empty());
        }
        // Copying the stream copies only the pointer to its pack, so the pack is copied too and
        // the pointer moved to it; otherwise the changed address would spoil the real one. After
        // the refusal the true stream must still be releasable.
        VENC_STREAM_S other = s;
        VENC_PACK_S wrong = pack;
        wrong.mpAddr0 += 1;
        other.mpPack = &wrong;
        EXPECT_NE(AW_MPI_VENC_ReleaseStream(0, &other), SUCCESS);
        ASSERT_EQ(AW_MPI_VENC_ReleaseStream(0, &s), SUCCESS);
    }
    // Without this check the test would pass even if no picture had ever wrapped.
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(vxmedia::venc_stats(0).outstanding, 0);
    close_encoder(0);
    stop_capture(0, 0);
}

TEST_F(EncoderTest, AFrameTheEncoderRefusesStaysWithTheSender) {
    start_capture(0, 0, 640, 480);
    open_encoder(0, venc_attr(PT_MJPEG, 640, 480));
    VIDEO_FRAME_INFO_S f = next_frame();
    // Two kinds of refusal: first an injected one on a running channel, then one because the
    // channel has stopped receiving. Neither may raise a release event, so the frame remains
    // outstanding until the test itself returns it.
    vxmedia::fail_send_frames(1);
    EXPECT_NE(AW_MPI_VENC_SendFrame(0, &f, 500), SUCCESS);
    AW_MPI_VENC_StopRecvPic(0);
    EXPECT_NE(AW_MPI_VENC_SendFrame(0, &f, 500), SUCCESS);
    EXPECT_EQ(rel.events, 0);
    EXPECT_EQ(vxmedia::outstanding_frames(), 1);
    VENC_PACK_S pack;
    VENC_STREAM_S s{&pack, 1, 0};
    // With a timeout of 0 the call does not wait, so no second thread is needed to move the clock.
    EXPECT_NE(AW_MPI_VENC_GetStream(0, &s, 0), SUCCESS);
    AW_MPI_VI_ReleaseFrame(0, 0, &f);
    close_encoder(0);
    stop_capture(0, 0);
}

TEST_F(EncoderTest, H264StreamDecodesAndAnIdrRequestGivesAKeyFrame) {
    start_capture(0, 0, 1280, 720);
    open_encoder(1, venc_attr(PT_H264, 1280, 720));
    const AVCodec* dec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ASSERT_NE(dec, nullptr);
    AVCodecContext* ctx = avcodec_alloc_context3(dec);
    ASSERT_EQ(avcodec_open2(ctx, dec, nullptr), 0);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frm = av_frame_alloc();
    std::vector<bool> keys;
    int decoded = 0;
    for (int i = 0; i < 6; ++i) {
        // Requested before the fifth frame is sent, so that very frame, index 4, has to be the key
        // frame.
        if (i == 4) {
            EXPECT_EQ(AW_MPI_VENC_RequestIDR(1, 1), SUCCESS);
        }
        // Frames go through channel 1 but come from capture 0/0 like the others.
        VIDEO_FRAME_INFO_S f = next_frame();
        ASSERT_EQ(AW_MPI_VENC_SendFrame(1, &f, 500), SUCCESS);
        VENC_PACK_S pack;
        VENC_STREAM_S s{&pack, 1, 0};
        ASSERT_EQ(AW_MPI_VENC_GetStream(1, &s, 500), SUCCESS);
        std::vector<uint8_t> bytes = joined(s);
        keys.push_back(pack.mbKeyFrame);
        AW_MPI_VENC_ReleaseStream(1, &s);
        // av_new_packet allocates the padding that FFmpeg decoders may read past the end of the
        // data. A packet pointing straight into the vector would lack it.
        ASSERT_EQ(av_new_packet(pkt, int(bytes.size())), 0);
        std::memcpy(pkt->data, bytes.data(), bytes.size());
        ASSERT_EQ(avcodec_send_packet(ctx, pkt), 0);
        av_packet_unref(pkt);
        // The decoder may hold pictures back, so one packet can yield none or several. The total
        // is checked only after the null packet below has drained the rest.
        while (avcodec_receive_frame(ctx, frm) == 0) {
            EXPECT_EQ(frm->width, 1280);
            EXPECT_EQ(frm->height, 720);
            ++decoded;
        }
    }
    avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, frm) == 0) ++decoded;
    EXPECT_EQ(decoded, 6);
    EXPECT_EQ(keys, (std::vector<bool>{true, false, false, false, true, false}));
    EXPECT_EQ(vxmedia::venc_stats(1).idr_requests, 1);
    av_frame_free(&frm);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    close_encoder(1);
    stop_capture(0, 0);
}

TEST_F(EncoderTest, AFeedThreadAndAStreamThreadMoveEveryFrameOnce) {
    start_capture(0, 0, 640, 480);
    open_encoder(0, venc_attr(PT_MJPEG, 640, 480));
    std::atomic<bool> run{true};
    std::atomic<int> sent{0}, got{0};
    // Written by the stream thread alone and read after it is joined, so it needs no lock.
    std::vector<int> counters;
    std::thread feed([&] {
        while (run) {
            VIDEO_FRAME_INFO_S f;
            if (AW_MPI_VI_GetFrame(0, 0, &f, 500) != SUCCESS) continue;
            // The flag is read again because a frame can arrive after the test has asked for the
            // end. Such a frame, like one the encoder refuses, goes straight back to capture; one
            // that was accepted is released by on_venc.
            if (run && AW_MPI_VENC_SendFrame(0, &f, 500) == SUCCESS)
                ++sent;
            else
                AW_MPI_VI_ReleaseFrame(0, 0, &f);
        }
    });
    std::thread stream([&] {
        // After the stop it goes on until every accepted frame has been fetched, so no coded
        // picture is left in the encoder.
        while (run || got < sent) {
            VENC_PACK_S pack;
            VENC_STREAM_S s{&pack, 1, 0};
            if (AW_MPI_VENC_GetStream(0, &s, 500) != SUCCESS) continue;
            int w = 0, h = 0;
            const std::vector<uint8_t> luma = decode_jpeg_luma(joined(s), &w, &h);
            // A picture that cannot be decoded is recorded as -1 and not skipped, so it shows up
            // in the comparison at the end.
            counters.push_back(luma.empty() ? -1 : vxmedia::read_frame_counter(luma.data(), w, h, w));
            AW_MPI_VENC_ReleaseStream(0, &s);
            ++got;
        }
    });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(2));  // both threads wait on the board clock
    for (int i = 0; i < 8; ++i) {
        // One frame period of 33333 us, so each pass captures one new frame, well within the
        // threads' 500 ms waits.
        vxsim::clock_advance_ns(33333000);
        // The coder works in real time beside the board clock: each frame
        // comes through before the next is captured, so none is overrun on a
        // loaded machine.
        ASSERT_TRUE(vxsim::clock_wait_for(-1, [&] { return got == i + 1; }));
    }
    // Both threads back in their waits before the clock moves on: a wait
    // begun after the advance would run out at a time nobody moves to.
    ASSERT_TRUE(vxsim::clock_wait_sleepers(2));
    // Cleared before the clock moves, so that both threads find it false when they wake. Capture
    // is still running, and a frame completed by the advance is returned, not sent, which keeps
    // the total at 8.
    run = false;
    vxsim::clock_advance_ms(1200);  // both threads' waits run out
    feed.join();
    stream.join();
    EXPECT_EQ(sent.load(), 8);
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(vxmedia::outstanding_frames(), 0);
    EXPECT_EQ(vxmedia::venc_stats(0).outstanding, 0);
    close_encoder(0);
    stop_capture(0, 0);
}

// ---- ISP and system ----

TEST_F(MediaTest, IspBlocksAreKeptByteForByteAndPublishedByUpdate) {
    std::vector<uint8_t> buf(1024);
    ASSERT_EQ(isp_get_cfg(0, 5, 0x4000, buf.data()), 0);
    const std::vector<uint8_t> before = buf;
    // One byte inside the block and its very last one, so a block cut short or only partly kept
    // would show.
    buf[40] = 0x46;
    buf[1023] = 0x01;
    ASSERT_EQ(isp_set_cfg(0, 5, 0x4000, buf.data()), 0);
    EXPECT_EQ(vxmedia::isp_block(0, 5, 0x4000), before);  // not published yet
    // A set goes into a pending copy, and isp_update makes it the current one. The old content is
    // expected in one and the new in the other until then.
    EXPECT_EQ(vxmedia::isp_block_pending(0, 5, 0x4000), buf);
    ASSERT_EQ(isp_update(0), 0);
    EXPECT_EQ(vxmedia::isp_block(0, 5, 0x4000), buf);
    EXPECT_EQ(vxmedia::isp_updates(0), 1);
    // An unknown block number and a device that does not exist are both refused with -1.
    EXPECT_EQ(isp_get_cfg(0, 5, 0x1234, buf.data()), -1);
    EXPECT_EQ(isp_set_cfg(7, 5, 0x4000, buf.data()), -1);
}

TEST_F(MediaTest, BindTableNeedsTheSystemAndTakesEachDestinationOnce) {
    const MPP_CHN_S vi{MOD_ID_VIU, 4, 3}, vo{MOD_ID_VOU, 4, 1};
    // Refused because the system is not initialised yet; the same call succeeds after SetConf and
    // Init.
    EXPECT_NE(AW_MPI_SYS_Bind(&vi, &vo), SUCCESS);
    MPP_SYS_CONF_S conf{32};
    ASSERT_EQ(AW_MPI_SYS_SetConf(&conf), SUCCESS);
    ASSERT_EQ(AW_MPI_SYS_Init(), SUCCESS);
    EXPECT_EQ(AW_MPI_SYS_Bind(&vi, &vo), SUCCESS);
    // Binding the same pair again fails and adds no second entry. Unbinding works the same way:
    // the second attempt finds nothing to remove.
    EXPECT_NE(AW_MPI_SYS_Bind(&vi, &vo), SUCCESS);
    ASSERT_EQ(vxmedia::binds().size(), 1u);
    EXPECT_EQ(AW_MPI_SYS_UnBind(&vi, &vo), SUCCESS);
    EXPECT_NE(AW_MPI_SYS_UnBind(&vi, &vo), SUCCESS);
    EXPECT_TRUE(vxmedia::binds().empty());
}

}  // namespace
