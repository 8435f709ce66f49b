// Signals during the gadget's waits: the lens library's vsync (every 34 ms)
// and SIGALRM interrupt them. This program stands in for the poll of the
// board's seam to make the next waits fail with EINTR.
#include <dlfcn.h>
#include <poll.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include "support/stdout_of.h"
#include "uvc_fixture.h"

namespace {
std::atomic<int> g_interrupts{0};
}

extern "C" int port_poll(struct pollfd* fds, nfds_t nfds, int timeout_ms) {
    int left = g_interrupts.load();
    while (left > 0 && !g_interrupts.compare_exchange_weak(left, left - 1)) {}
    if (left > 0) {
        errno = EINTR;
        return -1;
    }
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static const Poll board_poll = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "port_poll"));
    return board_poll(fds, nfds, timeout_ms);
}

namespace {

using uvctest::GadgetTest;

TEST_F(GadgetTest, AnInterruptedEventWaitGoesOnAndAnswersTheRequest) {
    ASSERT_EQ(open_uvc_device(VX_UVC_DEVICE), 0);
    g_interrupts = 3;
    auto answer = std::async(std::launch::async, [&] {
        uvc_streaming_control info{};
        int n = host.streaming_get(UVC_GET_INFO, UVC_VS_PROBE_CONTROL, &info, 1);
        return n == 1 ? int(info.bmHint & 0xff) : -1;  // the one byte answered
    });
    EXPECT_EQ(run_uvc_device(), 1);
    EXPECT_EQ(g_interrupts.load(), 0);
    EXPECT_EQ(answer.get(), 3);
}

TEST_F(GadgetTest, SignalsDuringTheSendWaitDoNotCountAsTimeOuts) {
    start();
    stream(2, 1, 333333);
    take_and_feed();
    settle();
    std::string out = vxtest::stdout_of([&] {
        g_interrupts = 5;
        vxsim::clock_advance_ms(200);  // a time-out; the next wait is interrupted five times and goes on
        ASSERT_TRUE(vxsim::clock_hold_until([] { return g_interrupts.load() == 0; }));
        settle();
        vxsim::clock_advance_ms(200);  // the second
        EXPECT_TRUE(gadget.streaming());
        vxsim::clock_advance_ms(200);  // the third
        vxsim::clock_advance_ms(300);
    });
    EXPECT_EQ(vxtest::count_of(out, "Need to stop uvc stream"), 1);
    EXPECT_FALSE(gadget.streaming());
}

}  // namespace
