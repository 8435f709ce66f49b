// Formats, frame tables and the probe/commit negotiation, as the virtual host
// sees them through "/dev/video6": byte-exact answers and the clamping table.
#include <linux/usb/ch9.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/stdout_of.h"
#include "uvc_fixture.h"

namespace {

using uvctest::GadgetTest;
using uvctest::Stream;
using Bytes = std::vector<uint8_t>;

const uint8_t kIn = USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
const uint8_t kOut = USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE;

// The default record: YUYV 640x480 at 500000, 614400 bytes; payload size last.
Bytes default_record(uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
    return {0x01, 0x00, 0x01, 0x01, 0x20, 0xA1, 0x07, 0x00, 0,  0, 0, 0, 0, 0,    0,    0,    0,
            0,    0x00, 0x60, 0x09, 0x00, p0,   p1,   p2,   p3, 0, 0, 0, 0, 0x03, 0x01, 0x00, 0x01};
}

struct ProbeCommitTest : GadgetTest {
    void SetUp() override {
        GadgetTest::SetUp();
        start();
    }
    Bytes get(uint8_t req, uint8_t cs, uint16_t len = 34, uint16_t index = 1) {
        Bytes b(len);
        int n = host.request(kIn, req, uint16_t(cs << 8), index, len, b.data());
        EXPECT_GE(n, 0);
        b.resize(n < 0 ? 0 : size_t(n));
        return b;
    }
    void set(uint8_t cs, uint8_t format, uint8_t frame, uint32_t interval) {
        uvc_streaming_control c{};
        c.bFormatIndex = format;
        c.bFrameIndex = frame;
        c.dwFrameInterval = interval;
        EXPECT_EQ(host.streaming_set(cs, c), 26);  // the gadget takes a 26-byte data stage
    }
    uvc_streaming_control probe_cur() {
        uvc_streaming_control c{};
        EXPECT_EQ(host.streaming_get(UVC_GET_CUR, UVC_VS_PROBE_CONTROL, &c), 34);
        return c;
    }
};

TEST_F(ProbeCommitTest, FixedAnswersOfTheProbeControlAreByteExact) {
    const Bytes def = default_record(0x00, 0x68, 0x3C, 0x01);  // bulk: 20736000
    for (uint8_t req : {UVC_GET_MIN, UVC_GET_MAX, UVC_GET_DEF}) {
        EXPECT_EQ(get(req, UVC_VS_PROBE_CONTROL), def) << int(req);
        EXPECT_EQ(get(req, UVC_VS_COMMIT_CONTROL), def) << int(req);
    }
    EXPECT_EQ(get(UVC_GET_CUR, UVC_VS_PROBE_CONTROL), def);  // before any SET_CUR
    EXPECT_EQ(get(UVC_GET_LEN, UVC_VS_PROBE_CONTROL, 2), (Bytes{0x1A, 0x00}));
    EXPECT_EQ(get(UVC_GET_INFO, UVC_VS_PROBE_CONTROL, 1), (Bytes{0x03}));
    EXPECT_EQ(get(UVC_GET_RES, UVC_VS_PROBE_CONTROL), Bytes(34, 0));
    EXPECT_EQ(get(0x88, UVC_VS_PROBE_CONTROL), Bytes(34, 0));  // an unknown code
    // A host that asks for more than the answer gets the answer's length; one that asks less, what it asked.
    EXPECT_EQ(get(UVC_GET_LEN, UVC_VS_PROBE_CONTROL, 8), (Bytes{0x1A, 0x00}));
    EXPECT_EQ(get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL, 26), Bytes(def.begin(), def.begin() + 26));
}

TEST_F(ProbeCommitTest, ConfiguredSizesAndIsochronousModeShowInTheRecord) {
    vxsim::write_file(VX_UVC_CONF_FILE, "[uvc]\nimagesize = 4000000\nbulksize = 65536\n");
    restart(0);
    EXPECT_EQ(get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL), default_record(0x00, 0x0C, 0x00, 0x00));  // 3072
    set(UVC_VS_PROBE_CONTROL, 2, 1, 333333);
    EXPECT_EQ(probe_cur().dwMaxVideoFrameSize, 4000000u);

    restart(1);
    EXPECT_EQ(get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL), default_record(0x00, 0x00, 0x01, 0x00));  // 65536
}

TEST_F(ProbeCommitTest, WhatTheHostAsksForIsClampedToTheTables) {
    struct Case {
        uint8_t format, frame;
        uint32_t interval;
        uint8_t want_format, want_frame;
        uint32_t want_interval, want_size;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 1, 500000, 614400},  // format 0 and frame 0 select the first
        {1, 5, 0, 1, 1, 500000, 614400},  // YUYV has one frame
        {1, 1, 10000000, 1, 1, 500000, 614400},
        {3, 1, 333333, 2, 1, 333333, 20736000},  // format 3 or more selects MJPEG
        {2, 9, 0, 2, 7, 333333, 20736000},       // 3840x2160
        {2, 1, 400000, 2, 1, 666666, 20736000},  // first interval not below
        {2, 1, 0, 2, 1, 166666, 20736000},       // faster than the fastest
        {2, 1, 100000, 2, 1, 166666, 20736000},
        {2, 1, 10000000, 2, 1, 666666, 20736000},  // slower than the slowest
        {2, 1, 166667, 2, 1, 333333, 20736000},
        {2, 2, 166666, 2, 2, 333333, 20736000},  // 640x480 has only 30 fps
        {2, 4, 333333, 2, 4, 333333, 20736000},  // 1280x720
        {255, 255, 0xFFFFFFFF, 2, 7, 333333, 20736000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << "/" << int(c.frame) << "/" << c.interval);
        set(UVC_VS_PROBE_CONTROL, c.format, c.frame, c.interval);
        uvc_streaming_control p = probe_cur();
        EXPECT_EQ(p.bFormatIndex, c.want_format);
        EXPECT_EQ(p.bFrameIndex, c.want_frame);
        EXPECT_EQ(p.dwFrameInterval, c.want_interval);
        EXPECT_EQ(p.dwMaxVideoFrameSize, c.want_size);
        EXPECT_EQ(p.bmHint, 1);  // the host's other fields are not taken
    }
    EXPECT_TRUE(Stream::get().seen().empty());  // probing starts nothing
}

TEST_F(ProbeCommitTest, CommitStartsTheStreamWithTheChosenFormat) {
    uvc_streaming_control probe{};
    ASSERT_EQ(host.negotiate(2, 4, 333333, &probe), 0);
    uvc_streaming_control commit{};
    ASSERT_EQ(host.streaming_get(UVC_GET_CUR, UVC_VS_COMMIT_CONTROL, &commit), 34);
    EXPECT_EQ(commit.bFormatIndex, 2);
    EXPECT_EQ(commit.bFrameIndex, 4);
    EXPECT_EQ(commit.dwFrameInterval, 333333u);

    std::vector<uint8_t> frame;
    ASSERT_EQ(host.take_frame(frame), 0);  // the stream runs once a frame comes
    EXPECT_EQ(std::string(frame.begin(), frame.end()), uvctest::frame_text(0));
    EXPECT_EQ(Stream::get().seen(), (std::vector<std::string>{"set_stream", "open"}));
    VX_STREAM_FORMAT_S f = Stream::get().format;
    EXPECT_EQ(f.u32Fcc, V4L2_PIX_FMT_MJPEG);
    EXPECT_EQ(f.u32Width, 1280u);
    EXPECT_EQ(f.u32Height, 720u);
    EXPECT_EQ(f.u32Interval, 333333u);
    EXPECT_EQ(gadget.format().pixelformat, V4L2_PIX_FMT_MJPEG);
    EXPECT_EQ(gadget.format().width, 1280u);
    EXPECT_EQ(gadget.format().height, 720u);
    EXPECT_EQ(gadget.format().sizeimage, 20736000u);
}

TEST_F(ProbeCommitTest, CommitKeepsHintAndPayloadSizeOfItsOwnRecord) {
    uvc_streaming_control c{};
    c.bmHint = 0;
    c.bFormatIndex = 1;
    c.bFrameIndex = 1;
    c.dwFrameInterval = 500000;
    c.dwMaxPayloadTransferSize = 1234;
    std::string err = vxtest::stderr_of([&] {
        ASSERT_EQ(host.streaming_set(UVC_VS_COMMIT_CONTROL, c), 26);
        std::vector<uint8_t> frame;
        ASSERT_EQ(host.take_frame(frame), 0);
    });
    // No probe before: reported, and the stream starts all the same.
    EXPECT_NE(err.find("\033[;31mthe probe status is not correct... 0 0 0 0\n\033[0m\n"), std::string::npos);
    EXPECT_NE(err.find("\033[;31mset device format=YUYV width=640 height=480\n\033[0m\n"), std::string::npos);
    Bytes cur = get(UVC_GET_CUR, UVC_VS_COMMIT_CONTROL);
    EXPECT_EQ(cur, default_record(0x00, 0x68, 0x3C, 0x01));
    EXPECT_EQ(gadget.format().pixelformat, V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(gadget.format().sizeimage, 0u);
}

TEST_F(ProbeCommitTest, OnlyAShortProbeSequenceEchoesTheModeOnce) {
    // A host with 34-byte records: nothing.
    ASSERT_EQ(host.negotiate(2, 1, 333333), 0);
    EXPECT_EQ(gadget.uvc_mode_writes(), 0);

    // GET_DEF, SET_CUR, GET_CUR with 26 bytes (an older host): "echo 1" once.
    ASSERT_EQ(host.negotiate(2, 1, 333333, nullptr, 26), 0);
    EXPECT_EQ(gadget.uvc_mode(), 1);
    EXPECT_EQ(gadget.uvc_mode_writes(), 1);
    EXPECT_EQ(VxGet_UvcMode(), 1);
    std::vector<std::string> log = vxsim::shell_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "echo 1 > /sys/module/usb_f_uvc/parameters/uvc_mode"), 1);

    // Stream-on puts it back to 0 (answered once the restart of the second commit has stopped the video).
    host.stream_on();
    vxsim::run_stepping([&] { EXPECT_EQ(get(UVC_GET_INFO, UVC_VS_PROBE_CONTROL, 1), (Bytes{0x03})); });
    EXPECT_EQ(gadget.uvc_mode(), 0);
    EXPECT_EQ(VxGet_UvcMode(), 0);
}

TEST_F(ProbeCommitTest, TwoGetDefThenGetCurAlsoCountAsTheShortSequence) {
    get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL, 26);
    get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL, 26);
    get(UVC_GET_CUR, UVC_VS_PROBE_CONTROL, 26);
    EXPECT_EQ(gadget.uvc_mode(), 1);

    // Another request in between breaks the sequence.
    host.stream_on();
    get(UVC_GET_DEF, UVC_VS_PROBE_CONTROL, 26);
    get(UVC_GET_LEN, UVC_VS_PROBE_CONTROL, 2);
    get(UVC_GET_CUR, UVC_VS_PROBE_CONTROL, 26);
    get(UVC_GET_INFO, UVC_VS_PROBE_CONTROL, 1);
    EXPECT_EQ(gadget.uvc_mode(), 0);
}

TEST_F(ProbeCommitTest, RequestsNoOneAnswersGetTwentySixZeroBytes) {
    struct Case {
        uint8_t type, req;
        uint16_t value, index;
    };
    const Case cases[] = {
        {USB_DIR_IN | USB_TYPE_STANDARD | USB_RECIP_DEVICE, USB_REQ_GET_STATUS, 0, 0},
        {USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_DEVICE, UVC_GET_CUR, 0x0100, 0},
        {USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_ENDPOINT, UVC_GET_CUR, 0x0100, 0x81},
        {USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_OTHER, UVC_GET_CUR, 0x0100, 0},
        {USB_DIR_IN | USB_TYPE_VENDOR | USB_RECIP_INTERFACE, 0x01, 0, 1},
        {kIn, UVC_GET_CUR, 0x0300, 1},       // a streaming selector other than probe and commit
        {kIn, UVC_GET_CUR, 0x0100, 2},       // an interface the camera does not have
        {kIn, UVC_GET_CUR, 0x0200, 0x0200},  // the control interface, no handler here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.type) << " " << int(c.req) << " " << c.value << " "
                                        << c.index);
        Bytes b(60, 0xEE);
        ASSERT_EQ(host.request(c.type, c.req, c.value, c.index, 60, b.data()), 26);
        EXPECT_EQ(Bytes(b.begin(), b.begin() + 26), Bytes(26, 0));
    }
    // Out requests whose data stage goes nowhere: an unknown streaming
    // selector, and the probe and commit selectors sent to the control
    // interface itself (entity 0) or to an interface the camera does not have.
    const uint16_t kNowhere[][2] = {{0x0300, 1}, {0x0100, 0}, {0x0200, 0}, {0x0100, 2}, {0x0200, 2}};
    for (const auto& r : kNowhere) {
        SCOPED_TRACE(testing::Message() << std::hex << r[0] << " " << r[1]);
        uint8_t data[34] = {2, 0, 2, 7};
        EXPECT_EQ(host.request(kOut, UVC_SET_CUR, r[0], r[1], 34, data), 26);
        EXPECT_EQ(probe_cur().bFormatIndex, 1);
        uvc_streaming_control commit{};
        ASSERT_EQ(host.streaming_get(UVC_GET_CUR, UVC_VS_COMMIT_CONTROL, &commit), 34);
        EXPECT_EQ(commit.bFormatIndex, 1);
        EXPECT_TRUE(Stream::get().seen().empty());
    }
}

}  // namespace
