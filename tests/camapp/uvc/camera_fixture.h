// The USB camera on the simulated board as the program runs it: the media
// platform, the "/dev/video6" model with a virtual host, the gadget started
// by Vx_Uvc_Init with the camera's own stream callbacks, and recording
// stand-ins for the mode control, GUI link and lens library it calls (the
// display output is the firmware's own).
//
// The board clock is virtual: the test moves it a few milliseconds at a time
// while it waits for what the host sees (the stream on, a frame queued), and
// the host takes each frame as soon as it is queued and lets board time go
// on once the camera has the buffer back, as a host that keeps up does.
#ifndef VX_TEST_CAMERA_FIXTURE_H
#define VX_TEST_CAMERA_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media_sim.h"
#include "peer_standins.h"
#include "sim.h"
#include "uvc_fixture.h"
#include "vx_sdk_config.h"
#include "vx_sdk_video.h"
#include "vx_settings.h"
#include "vx_system_state.h"
#include "vx_uvc_cache.h"
#include "vx_uvc_camera.h"
#include "vx_uvc_conf.h"
#include "vx_uvc_gadget.h"
#include "vx_uvc_stream.h"

namespace uvctest {

// Threads of this process now.
inline int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Makes and joins a thread: a sanitizer's helper thread starts with the
// first thread made. A joined thread leaves the task list a moment after the
// join returns; this returns once it has, so that a count taken next is true.
inline void make_first_thread() {
    std::atomic<long> tid{0};
    std::thread([&] { tid = long(syscall(SYS_gettid)); }).join();
    const std::string task = "/proc/self/task/" + std::to_string(tid.load());
    vxsim::clock_hold_until([&] { return access(task.c_str(), F_OK) != 0; }, 1000);
}

// Board time a test waits at most for what it expects, and real time a
// thread of the camera may take to react: both only end a test that hangs.
const int64_t kBoardLimitMs = 20000;
const int kReactMs = 60000;
// Real time a step waits at most for the camera's threads to sleep on the
// board clock: a thread that joins another (a stop ending the frame
// threads) sleeps only once that one has ended.
const int kQuietMs = 20;
// A step of board time: short against the camera's waits (5 ms in the
// fill, 200 ms for a buffer to come back), so the host keeps up.
const int64_t kStepMs = 5;

// A frame can keep the capture or the encoder busy for longer than the
// clock's grace wait: those of the large sizes (the 4:3 sensor mode, 2160
// lines) on a loaded machine, and under the thread sanitizer every frame.
// Tests that stream such frames say so (heavy_frames); the others check
// that no camera thread blocks off the board clock.
#if defined(__SANITIZE_THREAD__)
const bool kEveryFrameHeavy = true;
#else
const bool kEveryFrameHeavy = false;
#endif

class CameraTest : public ::testing::Test {
protected:
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxmedia::G2dModel g2d;
    vxusbhost::UvcGadgetModel gadget;
    vxusbhost::UvcHost host{gadget};
    int base_threads_ = 0;  // the test's own, and a sanitizer's
    bool heavy_frames = kEveryFrameHeavy;

    void SetUp() override {
        vxmedia::reset();
        peer::clear();
        // Made by the lens module's load and the board's file system.
        vxsim::make_dirs("/sys/module/lensvsync/parameters");
        vxsim::make_dirs("/mnt/app_data");
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC;  // no display beside the USB stream
        for (sem_t& s : g_stConfig.astSem) sem_init(&s, 0, 1);
        Vx_SystemState_Clear();
        memset(&g_stSystemData, 0, sizeof g_stSystemData);
        g_stSystemData.stUvcData[VX_DATA_CURRENT].s8Roll = 0x11;
        ASSERT_EQ(Sdk_Video_Init(), 0);
        VX_RegsiterVexorVedio(&Vx_Vexor_Stream);
        make_first_thread();
        base_threads_ = thread_count();
    }

    void TearDown() override {
        stop_gadget();
        if (!heavy_frames) {
            EXPECT_EQ(clock.grace_timeouts(), 0);  // every camera thread slept on the board clock
        }
        destroy_uvc_cache();
        Vx_Config_Svc_Release();
        stVxStream = nullptr;
        for (sem_t& s : g_stConfig.astSem) sem_destroy(&s);
        vxmedia::reset();
    }

    static VX_INT32 start_gadget() { return Vx_Uvc_Init(1); }
    // The stop joins the gadget's threads, which wake on the board clock.
    static void stop_gadget() {
        vxsim::run_stepping([] { Vx_Uvc_Uinit(); });
    }

    // Board time moves on a step at a time until pred holds. Before
    // each step the camera's threads get a real moment to sleep on the board
    // clock again: a thread just started, or one that a frame woke, is not
    // one the clock itself waits for.
    bool step_until(const std::function<bool()>& pred, int64_t limit_ms = kBoardLimitMs) {
        for (int64_t t = 0; t < limit_ms; t += kStepMs) {
            if (pred()) return true;
            vxsim::clock_hold_until([&] { return vxsim::clock_sleepers() >= thread_count() - base_threads_; },
                                    kQuietMs);
            vxsim::clock_advance_ms(kStepMs);
        }
        return pred();
    }

    // The node streams and the send thread moves buffers (else it pauses on the board clock).
    bool camera_streams() const {
        uvc_device_t* dev = uvc_device_get();
        return gadget.streaming() && dev && dev->streaming == 1;
    }

    // Probe and commit as a host driver does; the camera's event thread then
    // starts the stream.
    void commit(uint8_t format, uint8_t frame, uint32_t interval) {
        const int started = gadget.count(VIDIOC_STREAMON);
        ASSERT_EQ(host.negotiate(format, frame, interval), 0);
        ASSERT_TRUE(step_until([&] {
            return gadget.count(VIDIOC_STREAMON) > started && camera_streams() && gadget.queued() == UVC_NUM_BUFFERS &&
                   g_stConfig.bUvcStreaming == 1;
        }));
    }

    // The next frames the host receives, each as soon as it is queued. Board
    // time goes on once the camera's send thread has the buffer back (or is
    // busy with another), so the camera never meets a slow host.
    std::vector<std::vector<uint8_t>> take(int n = 1) {
        std::vector<std::vector<uint8_t>> frames(n);
        for (auto& f : frames) {
            EXPECT_TRUE(step_until([&] { return gadget.queued() > 0; }));
            EXPECT_EQ(host.take_frame(f, 0), 0);
            auto back = [&] { return gadget.returned() == 0 || gadget.held() > 0 || !camera_streams(); };
            // A send thread waiting on the node notices at once; one that pauses needs board time.
            if (!vxsim::clock_hold_until(back, kQuietMs)) {
                EXPECT_TRUE(step_until(back));
            }
        }
        return frames;
    }
};

}  // namespace uvctest

#endif
