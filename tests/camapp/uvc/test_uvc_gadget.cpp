// The gadget's device and loops against the "/dev/video6" model: open, the
// stream start for every frame size, frame order, the send time-out rule,
// failed starts, the bounded fill, close and unplug while streaming.
#include <linux/usb/ch9.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "port_clock.h"
#include "support/stdout_of.h"
#include "uvc_fixture.h"

namespace {

using uvctest::GadgetTest;
using uvctest::nodes_in_one_place;
using uvctest::Stream;
using vxusbhost::UvcGadgetModel;
using Calls = std::vector<std::string>;

int64_t board_ms() {
    struct timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TEST_F(GadgetTest, OpenQueriesTheNodeAndSubscribesToTheGadgetEvents) {
    std::string err = vxtest::stderr_of([&] { start(); });
    EXPECT_NE(err.find("open succeeded(/dev/video6:caps=0x84000002)\n"), std::string::npos);
    EXPECT_NE(err.find("device is usbc0 uvc gadget on bus gadget g_uvc\n"), std::string::npos);
    EXPECT_NE(err.find("set imagesize = 20736000\nset bulkmode = 1\nset bulksize = 20736000\n"), std::string::npos);
    EXPECT_EQ(gadget.subscribed(),
              (std::vector<uint32_t>{UVC_EVENT_SETUP, UVC_EVENT_DATA, UVC_EVENT_STREAMON, UVC_EVENT_STREAMOFF}));
    EXPECT_EQ(vxsim::dev_open_count(VX_UVC_DEVICE), 1);
}

TEST_F(GadgetTest, OpenFailuresLeaveTheNodeClosed) {
    struct Case {
        std::function<void(UvcGadgetModel&)> fault;
        const char* message;
    };
    const Case cases[] = {
        {[](UvcGadgetModel& g) { g.fail_open(ENOENT); },
         "v4l2 open failed(/dev/video6): No such file or directory (2)\n"},
        {[](UvcGadgetModel& g) { g.fail_ioctl(VIDIOC_QUERYCAP, EIO); },
         "unable to query device: Input/output error (5)\n"},
        {[](UvcGadgetModel& g) { g.set_capabilities(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING); },
         "open succeeded(/dev/video6:caps=0x84000001)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        c.fault(gadget);
        std::string err = vxtest::stderr_of([&] { EXPECT_EQ(open_uvc_device(VX_UVC_DEVICE), -1); });
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find("device is"), std::string::npos);
        EXPECT_EQ(uvc_device_get(), nullptr);
        EXPECT_EQ(vxsim::dev_open_count(VX_UVC_DEVICE), 0);
        gadget.fail_open(0);
        gadget.fail_ioctl(VIDIOC_QUERYCAP, 0);
        gadget.set_capabilities(V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING);
    }
}

TEST_F(GadgetTest, EveryFrameOfTheTablesStartsTheStreamAtItsSize) {
    struct Case {
        uint8_t format, frame;
        uint32_t interval, fcc, width, height;
    };
    const Case cases[] = {
        {1, 1, 500000, V4L2_PIX_FMT_YUYV, 640, 480},    {2, 1, 166666, V4L2_PIX_FMT_MJPEG, 1920, 1080},
        {2, 2, 333333, V4L2_PIX_FMT_MJPEG, 640, 480},   {2, 3, 333333, V4L2_PIX_FMT_MJPEG, 1024, 768},
        {2, 4, 666666, V4L2_PIX_FMT_MJPEG, 1280, 720},  {2, 5, 333333, V4L2_PIX_FMT_MJPEG, 1280, 960},
        {2, 6, 333333, V4L2_PIX_FMT_MJPEG, 2048, 1536}, {2, 7, 333333, V4L2_PIX_FMT_MJPEG, 3840, 2160},
    };
    start();
    Calls expected = {"set_stream", "open"};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Stream::get().reset();
        // A commit while streaming stops the video first (300 ms on the board clock).
        vxsim::run_stepping([&] { stream(c.format, c.frame, c.interval); });
        EXPECT_EQ(Stream::get().seen(), expected);
        expected = {"close", "set_stream", "open"};
        const VX_STREAM_FORMAT_S f = Stream::get().format;
        EXPECT_EQ(f.u32Fcc, c.fcc);
        EXPECT_EQ(f.u32Width, c.width);
        EXPECT_EQ(f.u32Height, c.height);
        EXPECT_EQ(f.u32Interval, c.interval);
        EXPECT_EQ(gadget.format().pixelformat, c.fcc);
        EXPECT_EQ(gadget.format().width, c.width);
        EXPECT_EQ(gadget.format().height, c.height);
        EXPECT_EQ(take_and_feed(), uvctest::frame_text(0));
    }
}

TEST_F(GadgetTest, FramesReachTheHostInTheOrderTheyWereQueued) {
    start();
    stream(2, 1, 333333);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(take_and_feed(), uvctest::frame_text(i));
    // Four buffers lent, the rest ready or free: every node in one place.
    EXPECT_TRUE(nodes_in_one_place());
}

TEST_F(GadgetTest, AHostThatStopsTakingStopsTheStreamAtTheThirdTimeOutOnce) {
    start();
    stream(2, 1, 333333);
    take_and_feed();  // a frame went out: the rule is armed
    settle();
    std::string out = vxtest::stdout_of([&] {
        vxsim::clock_advance_ms(200);
        vxsim::clock_advance_ms(200);
        EXPECT_TRUE(gadget.streaming());
        EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open"}));
        vxsim::clock_advance_ms(200);  // the third: stream-off, then 300 ms, then close
        vxsim::clock_advance_ms(300);
        vxsim::clock_advance_ms(2000);
    });
    EXPECT_EQ(vxtest::count_of(out, "Need to stop uvc stream.......................\r\n\r\n"), 1);
    EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open", "close"}));
    EXPECT_FALSE(gadget.streaming());
    EXPECT_EQ(uvc_device_get()->streaming.load(), 0u);
    EXPECT_TRUE(nodes_in_one_place());
    EXPECT_EQ(queue_count(uvc_cache_get()->free_queue), 6u);
}

TEST_F(GadgetTest, AfterAResetTimeOutsStopNothingUntilAFrameGoesOut) {
    start();
    stream(2, 1, 333333);  // the open callback resets the counter
    settle();
    std::string out = vxtest::stdout_of([&] {
        for (int i = 0; i < 10; ++i) vxsim::clock_advance_ms(200);
    });
    EXPECT_EQ(out.find("Need to stop"), std::string::npos);
    EXPECT_TRUE(gadget.streaming());
    EXPECT_EQ(VX_uvc_connected(), 0);

    take_and_feed();
    EXPECT_EQ(VX_uvc_connected(), 1);
    settle();
    for (int i = 0; i < 3; ++i) vxsim::clock_advance_ms(200);
    vxsim::clock_advance_ms(300);
    EXPECT_FALSE(gadget.streaming());
}

TEST_F(GadgetTest, AStartThatCannotQueueEveryBufferIsReportedAndUndone) {
    struct Case {
        const char* what;
        std::function<void(UvcGadgetModel&)> fault;
        const char* message;
    };
    const Case cases[] = {
        {"one buffer refused", [](UvcGadgetModel& g) { g.fail_ioctl(VIDIOC_QBUF, EINVAL, 1); },
         "uvc stream not started: 3 of 4 buffers queued\n"},
        {"no buffers", [](UvcGadgetModel& g) { g.fail_ioctl(VIDIOC_REQBUFS, ENOMEM, 1); },
         "uvc stream not started: 0 of 0 buffers queued\n"},
        {"stream-on refused", [](UvcGadgetModel& g) { g.fail_ioctl(VIDIOC_STREAMON, EIO, 1); },
         "uvc stream not started: 4 of 4 buffers queued\n"},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stream::get().reset();
        c.fault(gadget);
        std::string err = vxtest::stderr_of([&] {
            ASSERT_EQ(host.negotiate(2, 1, 333333), 0);
            // Answered once the commit is done.
            ASSERT_EQ(host.streaming_get(UVC_GET_INFO, UVC_VS_PROBE_CONTROL, nullptr, 1), 1);
        });
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open", "close"}));
        EXPECT_FALSE(gadget.streaming());
        EXPECT_EQ(uvc_device_get()->streaming.load(), 0u);
        EXPECT_EQ(gadget.queued(), 0);
        EXPECT_TRUE(nodes_in_one_place());
        EXPECT_EQ(queue_count(uvc_cache_get()->free_queue), 6u);
    }
}

TEST_F(GadgetTest, WithoutNewFramesABufferGoesOutAgainWithItsFrameAfterOneSecond) {
    start();
    stream(2, 1, 333333);  // frames 0-3 lent, 4 and 5 ready
    std::vector<uint8_t> f;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(host.take_frame(f), 0);  // the third refill finds nothing
    // The send thread has the third buffer back: its next sleep is the refill's.
    ASSERT_TRUE(vxsim::clock_hold_until([&] { return gadget.queued() == 3 && gadget.count(VIDIOC_DQBUF) == 3; }));
    settle();
    vxsim::clock_advance_ms(995);
    EXPECT_EQ(gadget.queued(), 3);  // still waiting for the encoder
    vxsim::clock_advance_ms(5);
    ASSERT_TRUE(vxsim::clock_hold_until([&] { return gadget.queued() == 4; }));
    // The four queued buffers in their order (the next refill waits on the clock, which stands).
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(host.take_frame(f), 0);
        got.push_back(std::string(f.begin(), f.end()));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"frame 3", "frame 4", "frame 5", "frame 2"}));
}

// The fill waits a bounded time so that a stalled encoder cannot hold the
// send thread; an encoder slow to deliver its first frame must still get its
// stream: the buffers wait unqueued until the first frames come.
TEST_F(GadgetTest, AFirstFrameLaterThanTheFillsBoundStillStartsTheStream) {
    Stream::get().frames_on_open = 0;
    start();
    ASSERT_EQ(host.negotiate(2, 1, 333333), 0);
    // Two seconds of board time without a frame.
    const int64_t t0 = board_ms();
    EXPECT_TRUE(vxsim::clock_advance_until([&] { return gadget.streaming() && board_ms() - t0 > 2000; },
                                           int64_t(10) * 1000000000));
    EXPECT_EQ(gadget.queued(), 0);
    EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open"}));
    EXPECT_EQ(uvc_device_get()->streaming.load(), 1u);

    uvctest::feed(6);
    EXPECT_TRUE(
        vxsim::clock_advance_until([&] { return gadget.queued() == UVC_NUM_BUFFERS; }, int64_t(10) * 1000000000));
    settle();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(take_and_feed(), uvctest::frame_text(i));
    EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open"}));
    EXPECT_TRUE(nodes_in_one_place());
}

// Nothing in the camera calls it: a stop of a streaming node that returns the
// lent nodes and calls the close callback twice (the second finds it closed).
TEST_F(GadgetTest, KernelCloseStopsTheNodeAndReturnsTheLentNodes) {
    start();
    stream(2, 4, 333333);
    take_and_feed();
    vxsim::run_stepping([] { KernelCloseUVC(); });
    EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open", "close", "close"}));
    EXPECT_FALSE(gadget.streaming());
    EXPECT_EQ(uvc_device_get()->streaming.load(), 0u);
    for (int i = 0; i < UVC_NUM_BUFFERS; ++i) EXPECT_EQ(uvc_waited_node(i), nullptr);
    EXPECT_TRUE(nodes_in_one_place());
    EXPECT_EQ(queue_count(uvc_cache_get()->free_queue) + queue_count(uvc_cache_get()->ok_queue), 6u);
}

TEST(GadgetNames, RequestCodesAndStreamingSelectors) {
    const std::pair<int, const char*> kCodes[] = {
        {UVC_SET_CUR, "SET_CUR"},   {UVC_GET_CUR, "GET_CUR\t"}, {UVC_GET_MIN, "GET_MIN"},
        {UVC_GET_MAX, "GET_MAX"},   {UVC_GET_RES, "GET_RES"},   {UVC_GET_LEN, "GET_LEN"},
        {UVC_GET_INFO, "GET_INFO"}, {UVC_GET_DEF, "GET_DEF"},   {0, "UNKNOW"},
        {0x80, "UNKNOW"},
    };
    for (const auto& [code, name] : kCodes) EXPECT_STREQ(getcode_s(code), name) << code;
    EXPECT_STREQ(get_interface_cs_s(1), "PROB_CONTROL");
    EXPECT_STREQ(get_interface_cs_s(2), "COMMIT_CONTROL");
    EXPECT_STREQ(get_interface_cs_s(0), "UNKOWN");
    EXPECT_STREQ(get_interface_cs_s(3), "UNKOWN");
    EXPECT_EQ(uvc_video_init(nullptr), 0);
}

TEST_F(GadgetTest, ClosingWhileStreamingStopsTheVideoOnce) {
    start();
    stream(2, 4, 333333);
    take_and_feed();
    stop_threads();
    vxsim::run_stepping([] { EXPECT_EQ(close_uvc_device(), 0); });
    EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open", "close"}));
    EXPECT_FALSE(gadget.streaming());
    EXPECT_EQ(uvc_device_get(), nullptr);
    EXPECT_EQ(vxsim::dev_open_count(VX_UVC_DEVICE), 0);
    EXPECT_EQ(queue_count(uvc_cache_get()->free_queue), 6u);
    EXPECT_EQ(close_uvc_device(), 0);
}

TEST_F(GadgetTest, UnpluggingWhileStreamingStopsTheVideoAndReturnsEveryNode) {
    start();
    stream(2, 1, 166666);
    take_and_feed();
    std::string err = vxtest::stderr_of([&] {
        host.disconnect();
        // The cancelled buffers come back and cannot be queued again; once
        // none is left, the send time-outs stop the video.
        vxsim::run_stepping([&] {
            EXPECT_TRUE(
                vxsim::clock_hold_until([&] { return Stream::get().seen().size() == 3 && !gadget.streaming(); }));
        });
    });
    EXPECT_NE(err.find("Unable to VIDIOC_QBUF buffer: No such device (19).\n"), std::string::npos);
    EXPECT_EQ(Stream::get().seen(), (Calls{"set_stream", "open", "close"}));
    EXPECT_FALSE(gadget.streaming());
    EXPECT_TRUE(nodes_in_one_place());
    EXPECT_EQ(queue_count(uvc_cache_get()->free_queue), 6u);
}

}  // namespace

namespace {

// Commits, restarts, a host that stalls and one that unplugs, with a producer
// and the host on threads of their own and the board clock running: every
// frame arrives whole and every node ends in exactly one place.
TEST_F(GadgetTest, NodesStayInOnePlaceAcrossStartStopAndCommitCycles) {
    // A host that waits in real time for each frame, against the clock's
    // steps: a restart or stop then waits off the clock for the video lock
    // that a sleeping fill holds, as often as the race falls that way.
    expected_grace = kAnyGrace;
    start();
    std::atomic<bool> producing{true};
    std::thread producer([&] {
        while (producing) {
            uvctest::feed(1);
            std::this_thread::yield();
        }
    });
    const uint8_t frames[] = {1, 4, 7, 2};
    int whole = 0, taken = 0;
    vxsim::run_stepping([&] {
        for (int cycle = 0; cycle < 12; ++cycle) {
            const uint8_t frame = frames[cycle % 4];
            ASSERT_EQ(host.negotiate(2, frame, 333333), 0);
            const int takes = cycle % 3 == 2 ? 1 : 6;  // then a stall: the send time-outs stop the stream
            for (int i = 0; i < takes; ++i) {
                std::vector<uint8_t> f;
                if (host.take_frame(f, 300) != 0) continue;
                ++taken;
                std::string text(f.begin(), f.end());
                whole += text.rfind("frame ", 0) == 0 && text.find_first_not_of("0123456789", 6) == std::string::npos;
            }
        }
        host.disconnect();
        EXPECT_TRUE(vxsim::clock_hold_until([&] { return !gadget.streaming(); }));
    });
    producing = false;
    producer.join();
    stop_threads();
    EXPECT_GT(taken, 0);
    EXPECT_EQ(whole, taken);
    EXPECT_TRUE(nodes_in_one_place());
    vxsim::run_stepping([] { close_uvc_device(); });
    EXPECT_EQ(queue_count(uvc_cache_get()->free_queue) + queue_count(uvc_cache_get()->ok_queue), 6u);
}

}  // namespace

namespace {

// What the control interface's handler gets: its SETUPs with entity and
// selector, and the data stages of SET_CUR to a unit.
struct ControlSeen {
    std::vector<std::vector<int>> setups;  // request, entity, selector
    std::vector<int> data_lengths;
} s_control;

VX_VOID on_control_setup(uvc_device_t*, VX_UINT8 req, VX_UINT8 entity, VX_UINT8 cs, struct uvc_request_data* resp) {
    s_control.setups.push_back({req, entity, cs});
    resp->data[0] = 0x42;
    resp->length = 1;
}

VX_VOID on_control_data(uvc_device_t*, const struct uvc_request_data* data) {
    s_control.data_lengths.push_back(data->length);
}

TEST_F(GadgetTest, ControlInterfaceRequestsGoToTheControlHandler) {
    static const VX_UVC_CONTROL_OPS_S ops = {on_control_setup, on_control_data};
    s_control = {};
    s_pstUvcControl = &ops;
    start();
    const uint8_t in = USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
    const uint8_t out = USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
    uint8_t b[8] = {};
    EXPECT_EQ(host.request(in, UVC_GET_CUR, 0x0200, 0x0200, 2, b), 1);  // processing unit, brightness
    EXPECT_EQ(b[0], 0x42);
    EXPECT_EQ(host.request(out, UVC_SET_CUR, 0x0B00, 0x0100, 2, b), 1);  // camera terminal, zoom
    // A unit's data stage reaches the handler; one with entity 0 is taken as probe or commit.
    EXPECT_EQ(host.request(out, UVC_SET_CUR, 0x0100, 0x0000, 2, b), 1);
    EXPECT_EQ(host.streaming_get(UVC_GET_INFO, UVC_VS_PROBE_CONTROL, nullptr, 1), 1);  // all handled
    s_pstUvcControl = nullptr;
    EXPECT_EQ(s_control.setups,
              (std::vector<std::vector<int>>{{UVC_GET_CUR, 2, 2}, {UVC_SET_CUR, 1, 11}, {UVC_SET_CUR, 0, 1}}));
    EXPECT_EQ(s_control.data_lengths, (std::vector<int>{1}));
}

}  // namespace
