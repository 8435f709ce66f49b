// A USB camera on the simulated board for the gadget tests: the "/dev/video6"
// model with a virtual host plugged in, the frame cache, the gadget's event
// and send loops on threads of their own, and stream callbacks that stand in
// for the encoder path (they record their calls; open queues frames).
#ifndef VX_TEST_UVC_FIXTURE_H
#define VX_TEST_UVC_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"
#include "uvc_gadget_model.h"
#include "uvc_host.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_gadget.h"

namespace uvctest {

// What the stream callbacks saw; the callbacks are plain functions, so one record.
struct Stream {
    std::mutex mu;
    std::vector<std::string> calls;
    VX_STREAM_FORMAT_S format{};
    int frames_on_open = 6;
    int next_frame = 0;

    static Stream& get() {
        static Stream s;
        return s;
    }
    void reset() {
        std::lock_guard<std::mutex> lk(mu);
        calls.clear();
        format = {};
        frames_on_open = 6;
        next_frame = 0;
    }
    std::vector<std::string> seen() {
        std::lock_guard<std::mutex> lk(mu);
        return calls;
    }
    void add(const char* call) {
        std::lock_guard<std::mutex> lk(mu);
        calls.push_back(call);
    }
};

inline std::string frame_text(int n) { return "frame " + std::to_string(n); }

// Queues n numbered frames (fewer when the cache runs out of free nodes).
inline int feed(int n) {
    int put = 0;
    for (int i = 0; i < n; ++i) {
        int number;
        {
            std::lock_guard<std::mutex> lk(Stream::get().mu);
            number = Stream::get().next_frame;
        }
        std::string text = frame_text(number);
        frame_seg_t seg = {text.data(), VX_UINT32(text.size())};
        if (uvc_cache_put_frame(&seg, 1) != 0) break;
        std::lock_guard<std::mutex> lk(Stream::get().mu);
        ++Stream::get().next_frame;
        ++put;
    }
    return put;
}

inline VX_INT32 on_set_stream(const VX_STREAM_FORMAT_S* f) {
    Stream::get().add("set_stream");
    std::lock_guard<std::mutex> lk(Stream::get().mu);
    Stream::get().format = *f;
    return 0;
}
inline VX_INT32 on_open() {
    Stream::get().add("open");
    Vx_ReSetUvcTimes();
    int n;
    {
        std::lock_guard<std::mutex> lk(Stream::get().mu);
        n = Stream::get().frames_on_open;
    }
    feed(n);
    return 0;
}
inline VX_INT32 on_close() {
    Stream::get().add("close");
    Vx_ReSetUvcTimes();
    return 0;
}

inline VX_STREAM_FUNC_S* stream_table() {
    static VX_STREAM_FUNC_S table = {on_set_stream, nullptr, on_open, on_close, nullptr};
    return &table;
}

// Every cache node is in exactly one place: the free queue, the ok queue or a video buffer.
inline ::testing::AssertionResult nodes_in_one_place() {
    uvc_cache_t* cache = uvc_cache_get();
    if (!cache) return ::testing::AssertionFailure() << "no cache";
    std::multiset<frame_node_t*> seen;
    for (frame_queue_t* q : {cache->free_queue, cache->ok_queue}) {
        pthread_mutex_lock(&q->lock);
        for (frame_node_t* n = q->cache->head; n; n = n->next) seen.insert(n);
        pthread_mutex_unlock(&q->lock);
    }
    for (int i = 0; i < UVC_NUM_BUFFERS; ++i)
        if (frame_node_t* n = uvc_waited_node(i)) seen.insert(n);
    for (VX_UINT32 i = 0; i < cache->node_count; ++i)
        if (seen.count(cache->nodes[i]) != 1)
            return ::testing::AssertionFailure()
                   << "node " << i << " is in " << seen.count(cache->nodes[i]) << " places";
    if (seen.size() != cache->node_count) return ::testing::AssertionFailure() << "unknown nodes";
    return ::testing::AssertionSuccess();
}

// Board time the gadget's loops take at most to end once told to.
const int64_t kStopLimitNs = 20000000000LL;

class GadgetTest : public ::testing::Test {
protected:
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxusbhost::UvcGadgetModel gadget;
    vxusbhost::UvcHost host{gadget};
    std::atomic<bool> run{false};
    std::thread events, sender;
    std::atomic<int> ended{0};

    void SetUp() override {
        Stream::get().reset();
        stVxStream = stream_table();
        g_u8Bulk = 1;
        ASSERT_EQ(Vx_Config_Svc_Creat(VX_UVC_CONF_FILE), 0);
        ASSERT_EQ(create_uvc_cache(), 0);
    }

    void TearDown() override {
        stop_threads();
        vxsim::run_stepping([] { close_uvc_device(); });
        destroy_uvc_cache();
        Vx_Config_Svc_Release();
        stVxStream = nullptr;
        // Every thread slept on the clock, but where a test knows better.
        if (expected_grace != kAnyGrace) {
            EXPECT_EQ(clock.grace_timeouts(), expected_grace);
        }
    }

    // Grace time-outs (threads that blocked off the clock) a test expects.
    static constexpr int kAnyGrace = -1;
    int expected_grace = 0;

    // Opens the node and starts the loops, as the gadget's threads run them.
    void start() {
        ASSERT_EQ(open_uvc_device(VX_UVC_DEVICE), 0);
        run = true;
        ended = 0;
        events = std::thread([this] {
            while (run && run_uvc_device() >= 0) {}
            ++ended;
        });
        sender = std::thread([this] {
            while (run && run_uvc_data() >= 0) {}
            ++ended;
        });
    }

    // Closes the node after the loops have ended and opens it again with
    // the bulk flag given (the gadget's stop and start).
    void restart(VX_UINT8 bulk) {
        stop_threads();
        vxsim::run_stepping([] { close_uvc_device(); });
        g_u8Bulk = bulk;
        start();
    }

    void stop_threads() {
        if (!run) return;
        run = false;
        // The loops end after their current wait on the board clock.
        EXPECT_TRUE(vxsim::clock_advance_until([this] { return ended == 2; }, kStopLimitNs, 100000000));
        events.join();
        sender.join();
    }

    // Commits a format and waits until the node streams with all buffers queued.
    void stream(uint8_t format, uint8_t frame, uint32_t interval) {
        const int started = gadget.count(VIDIOC_STREAMON);
        ASSERT_EQ(host.negotiate(format, frame, interval), 0);
        ASSERT_TRUE(vxsim::clock_hold_until([&] {
            return gadget.count(VIDIOC_STREAMON) > started && gadget.streaming() && gadget.queued() == UVC_NUM_BUFFERS;
        }));
        // The send loop pauses 20 ms between passes while the video is off.
        settle();
        vxsim::clock_advance_ms(20);
    }

    // The host takes one frame; the send thread puts the buffer back with the
    // next ready frame, and the encoder stand-in queues one more.
    std::string take_and_feed() {
        std::vector<uint8_t> f;
        EXPECT_EQ(host.take_frame(f), 0);
        EXPECT_TRUE(vxsim::clock_hold_until([&] { return gadget.queued() == UVC_NUM_BUFFERS; }));
        feed(1);
        return std::string(f.begin(), f.end());
    }

    // Until both loops sleep on the board clock again.
    void settle() { ASSERT_TRUE(vxsim::clock_wait_sleepers(2)); }
};

}  // namespace uvctest

#endif
