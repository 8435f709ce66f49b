// The "/dev/video6" model as the kernel's UVC function behaves: buffer
// hand-over rules, events, responses, unplugging and the mode parameter.
#include <fcntl.h>
#include <linux/usb/g_uvc.h>
#include <linux/videodev2.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "port_dev.h"
#include "port_shell.h"
#include "sim.h"
#include "uvc_gadget_model.h"

namespace {

using vxusbhost::UvcGadgetModel;

struct UvcGadgetModelTest : ::testing::Test {
    vxsim::Sandbox sb;
    UvcGadgetModel gadget;
    int fd = -1;
    std::vector<uint8_t> mem = std::vector<uint8_t>(4096, 0);

    void SetUp() override { fd = port_open("/dev/video6", O_RDWR | O_NONBLOCK); }
    void TearDown() override { port_close(fd); }

    int call(unsigned long req, void* arg) { return port_ioctl(fd, req, arg) < 0 ? -errno : 0; }
    int reqbufs(uint32_t n) {
        v4l2_requestbuffers rb{};
        rb.count = n;
        rb.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        rb.memory = V4L2_MEMORY_USERPTR;
        int r = call(VIDIOC_REQBUFS, &rb);
        return r < 0 ? r : int(rb.count);
    }
    int qbuf(uint32_t index, void* ptr, uint32_t length, uint32_t used) {
        v4l2_buffer b{};
        b.index = index;
        b.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        b.memory = V4L2_MEMORY_USERPTR;
        b.m.userptr = reinterpret_cast<unsigned long>(ptr);
        b.length = length;
        b.bytesused = used;
        return call(VIDIOC_QBUF, &b);
    }
    int dqbuf(v4l2_buffer* b) {
        std::memset(b, 0, sizeof *b);
        b->type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        b->memory = V4L2_MEMORY_USERPTR;
        return call(VIDIOC_DQBUF, b);
    }
    int stream(unsigned long req) {
        int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        return call(req, &type);
    }
    void subscribe(uint32_t type) {
        v4l2_event_subscription s{};
        s.type = type;
        ASSERT_EQ(call(VIDIOC_SUBSCRIBE_EVENT, &s), 0);
    }
};

TEST_F(UvcGadgetModelTest, UserPointerBuffersAreCheckedWhenQueued) {
    ASSERT_EQ(reqbufs(4), 4);
    EXPECT_EQ(qbuf(0, nullptr, 4096, 0), -EINVAL);      // no memory
    EXPECT_EQ(qbuf(0, mem.data(), 0, 0), -EINVAL);      // no length
    EXPECT_EQ(qbuf(0, mem.data(), 100, 101), -EINVAL);  // more used than there is
    EXPECT_EQ(qbuf(4, mem.data(), 4096, 10), -EINVAL);  // no such buffer
    EXPECT_EQ(qbuf(0, mem.data(), 4096, 10), 0);
    EXPECT_EQ(qbuf(0, mem.data(), 4096, 10), -EINVAL);  // already queued
    v4l2_buffer b;
    EXPECT_EQ(dqbuf(&b), -EAGAIN);  // the host took nothing yet
    EXPECT_EQ(reqbufs(40), 32);
}

TEST_F(UvcGadgetModelTest, TheHostTakesQueuedBuffersInOrderOnlyWhileStreaming) {
    ASSERT_EQ(reqbufs(2), 2);
    std::memcpy(mem.data(), "first", 5);
    std::memcpy(mem.data() + 2048, "second", 6);
    ASSERT_EQ(qbuf(0, mem.data(), 2048, 5), 0);
    ASSERT_EQ(qbuf(1, mem.data() + 2048, 2048, 6), 0);
    UvcGadgetModel::Payload p;
    EXPECT_EQ(gadget.take_payload(p, 1), -ETIMEDOUT);
    ASSERT_EQ(stream(VIDIOC_STREAMON), 0);

    pollfd pfd = {fd, POLLOUT, 0};
    EXPECT_EQ(port_poll(&pfd, 1, 0), 0);
    ASSERT_EQ(gadget.take_payload(p, 1), 0);
    EXPECT_EQ(std::string(p.data.begin(), p.data.end()), "first");
    EXPECT_EQ(port_poll(&pfd, 1, 0), 1);
    v4l2_buffer b;
    ASSERT_EQ(dqbuf(&b), 0);
    EXPECT_EQ(b.index, 0u);
    EXPECT_EQ(b.flags & V4L2_BUF_FLAG_ERROR, 0u);

    // Stream-off hands every buffer back; the host finds nothing more.
    ASSERT_EQ(stream(VIDIOC_STREAMOFF), 0);
    EXPECT_EQ(gadget.take_payload(p, 1), -ETIMEDOUT);
    EXPECT_EQ(qbuf(1, mem.data(), 4096, 1), 0);
}

// On the real clock a poll sleeps until the model rings: it wakes for the
// buffer the host hands back, or for the unplug, long before its time-out.
TEST_F(UvcGadgetModelTest, APollSleepingOnTheGadgetWakesForWhatTheHostDoes) {
    ASSERT_EQ(reqbufs(2), 2);
    ASSERT_EQ(qbuf(0, mem.data(), 2048, 5), 0);
    ASSERT_EQ(qbuf(1, mem.data() + 2048, 2048, 6), 0);
    ASSERT_EQ(stream(VIDIOC_STREAMON), 0);
    const struct {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"buffer taken",
         [&] {
             UvcGadgetModel::Payload p;
             gadget.take_payload(p, 1000);
         }},
        {"unplugged", [&] { gadget.disconnect(); }},
    };
    for (const auto& c : cases) {
        v4l2_buffer b;
        while (dqbuf(&b) == 0) {}
        pollfd pfd = {fd, POLLOUT, 0};
        std::thread host(c.act);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port_poll(&pfd, 1, 60000), 1) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << c.what;
        host.join();
    }
    pollfd none = {fd, POLLPRI, 0};
    EXPECT_EQ(port_poll(&none, 1, 5), 0) << "nothing to take: the time-out";
}

TEST_F(UvcGadgetModelTest, UnpluggingCancelsQueuedBuffersAndRefusesNewOnes) {
    subscribe(UVC_EVENT_DISCONNECT);
    ASSERT_EQ(reqbufs(2), 2);
    ASSERT_EQ(qbuf(0, mem.data(), 4096, 1), 0);
    ASSERT_EQ(stream(VIDIOC_STREAMON), 0);
    gadget.disconnect();
    v4l2_buffer b;
    ASSERT_EQ(dqbuf(&b), 0);
    EXPECT_NE(b.flags & V4L2_BUF_FLAG_ERROR, 0u);
    EXPECT_EQ(qbuf(0, mem.data(), 4096, 1), -ENODEV);
    v4l2_event ev{};
    ASSERT_EQ(call(VIDIOC_DQEVENT, &ev), 0);
    EXPECT_EQ(ev.type, uint32_t(UVC_EVENT_DISCONNECT));
    UvcGadgetModel::Payload p;
    EXPECT_EQ(gadget.take_payload(p, 1), -ENODEV);
    usb_ctrlrequest setup{};
    EXPECT_EQ(gadget.control(setup, nullptr, 1), -ENODEV);
}

// The firmware reads the controller's usb_null to take the camera off the
// bus and usb_device to put it back; the cable does the same from its side.
TEST_F(UvcGadgetModelTest, TheControllersRoleAndTheCableBothDecideTheLink) {
    subscribe(UVC_EVENT_CONNECT);
    subscribe(UVC_EVENT_DISCONNECT);
    const auto role = [](const char* file) {
        return port_system((std::string("cat /sys/devices/platform/soc/usbc0/") + file).c_str());
    };
    const auto events = [&] {
        std::vector<uint32_t> out;
        v4l2_event ev{};
        while (call(VIDIOC_DQEVENT, &ev) == 0) out.push_back(ev.type);
        return out;
    };
    usb_ctrlrequest setup{};
    const auto on_bus = [&] { return gadget.control(setup, nullptr, 1) != -ENODEV; };
    ASSERT_TRUE(on_bus());  // a device from the start, as the tests before the firmware's start expect

    EXPECT_EQ(role("usb_null"), 0);
    EXPECT_FALSE(on_bus()) << "no role: off the bus at once, not a host left waiting";
    EXPECT_EQ(events(), std::vector<uint32_t>{UVC_EVENT_DISCONNECT});
    role("usb_null");
    gadget.connect();  // a cable plugged while the controller has no role
    EXPECT_FALSE(on_bus());
    EXPECT_EQ(events(), std::vector<uint32_t>{});

    EXPECT_EQ(role("usb_device"), 0);
    EXPECT_TRUE(on_bus());
    EXPECT_EQ(events(), std::vector<uint32_t>{UVC_EVENT_CONNECT});
    gadget.disconnect();
    role("usb_null");
    role("usb_device");  // the role back without the cable: still off
    EXPECT_FALSE(on_bus());
    gadget.connect();
    EXPECT_TRUE(on_bus());
}

TEST_F(UvcGadgetModelTest, ControlTransfersTravelAsEventsAndResponses) {
    usb_ctrlrequest setup{};
    setup.bRequestType = USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
    setup.bRequest = 0x81;
    setup.wLength = 4;
    // Nobody subscribed: the request is never seen and the host times out.
    EXPECT_EQ(gadget.control(setup, nullptr, 1), -ETIMEDOUT);
    setup.wLength = 65;
    EXPECT_EQ(gadget.control(setup, nullptr, 1), -EPIPE);  // longer than the function takes
    setup.wLength = 4;

    subscribe(UVC_EVENT_SETUP);
    subscribe(UVC_EVENT_DATA);
    uvc_request_data resp{};
    EXPECT_EQ(call(UVCIOC_SEND_RESPONSE, &resp), 0);  // nothing asked: dropped
    EXPECT_EQ(gadget.stray_responses(), 1);

    // The function's side answers on another thread, as the firmware's event loop does.
    auto answer = [&](int length) {
        std::thread t([&, length] {
            pollfd pfd = {fd, POLLPRI, 0};
            ASSERT_EQ(port_poll(&pfd, 1, 5000), 1);
            v4l2_event ev{};
            ASSERT_EQ(call(VIDIOC_DQEVENT, &ev), 0);
            EXPECT_EQ(ev.type, uint32_t(UVC_EVENT_SETUP));
            uvc_request_data r{};
            r.length = length;
            std::memcpy(r.data, "\x01\x02\x03\x04\x05\x06", 6);
            ASSERT_EQ(call(UVCIOC_SEND_RESPONSE, &r), 0);
        });
        return t;
    };
    uint8_t in[8] = {};
    std::thread t = answer(6);
    EXPECT_EQ(gadget.control(setup, in, 5000), 4);  // cut to wLength
    t.join();
    EXPECT_EQ(std::vector<uint8_t>(in, in + 4), (std::vector<uint8_t>{1, 2, 3, 4}));

    t = answer(-1);
    EXPECT_EQ(gadget.control(setup, in, 5000), -EPIPE);  // the function stalls
    t.join();

    setup.bRequestType = USB_DIR_OUT | USB_TYPE_CLASS | USB_RECIP_INTERFACE;
    setup.bRequest = 0x01;
    setup.wLength = 34;
    uint8_t out[34];
    std::memset(out, 0xAB, sizeof out);
    t = answer(26);
    EXPECT_EQ(gadget.control(setup, out, 5000), 26);  // the data stage the function asked for
    t.join();
    v4l2_event ev{};
    ASSERT_EQ(call(VIDIOC_DQEVENT, &ev), 0);
    EXPECT_EQ(ev.type, uint32_t(UVC_EVENT_DATA));
    uvc_request_data data;
    std::memcpy(&data, ev.u.data, sizeof data);
    EXPECT_EQ(data.length, 26);
    EXPECT_EQ(data.data[25], 0xAB);
    EXPECT_EQ(data.data[26], 0);
}

TEST_F(UvcGadgetModelTest, TheModeParameterFollowsTheShell) {
    EXPECT_EQ(vxsim::read_file("/sys/module/usb_f_uvc/parameters/uvc_mode"), "0\n");
    EXPECT_EQ(WEXITSTATUS(port_system("echo 1 > /sys/module/usb_f_uvc/parameters/uvc_mode")), 0);
    EXPECT_EQ(gadget.uvc_mode(), 1);
    EXPECT_EQ(WEXITSTATUS(port_system("echo 0 > /sys/module/usb_f_uvc/parameters/uvc_mode")), 0);
    EXPECT_EQ(gadget.uvc_mode(), 0);
    EXPECT_EQ(gadget.uvc_mode_writes(), 2);
}

}  // namespace
