// The USB camera on the simulated board as the program runs it: the media
// platform, the "/dev/video6" model with a virtual host, the gadget started
// by Vx_Uvc_Init with the camera's own stream callbacks, and recording
// stand-ins for the mode control, GUI link and lens library (the display
// output is the firmware's own).
//
// The board clock is the real one here: capture renders and the encoder
// compresses every frame on the CPU, and the gadget's bounded waits (a frame
// for every buffer within 1 s at the stream's start) must measure the same
// time those take. Tests wait for events (a frame, the stream on), never
// for an amount of time.
#ifndef VX_TEST_CAMERA_FIXTURE_H
#define VX_TEST_CAMERA_FIXTURE_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <string.h>

#include <string>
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

class CameraTest : public ::testing::Test {
protected:
    vxsim::Sandbox sb;
    vxmedia::G2dModel g2d;
    vxusbhost::UvcGadgetModel gadget;
    vxusbhost::UvcHost host{gadget};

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
    }

    void TearDown() override {
        Vx_Uvc_Uinit();
        destroy_uvc_cache();
        Vx_Config_Svc_Release();
        stVxStream = nullptr;
        for (sem_t& s : g_stConfig.astSem) sem_destroy(&s);
        vxmedia::reset();
    }

    static VX_INT32 start_gadget() { return Vx_Uvc_Init(1); }

    // Probe and commit as a host driver does; the camera's event thread then
    // starts the stream. The limit only ends a test that hangs.
    void commit(uint8_t format, uint8_t frame, uint32_t interval) {
        const int started = gadget.count(VIDIOC_STREAMON);
        ASSERT_EQ(host.negotiate(format, frame, interval), 0);
        ASSERT_TRUE(uvctest::eventually(
            [&] {
                return gadget.count(VIDIOC_STREAMON) > started && gadget.streaming() &&
                       gadget.queued() == UVC_NUM_BUFFERS && g_stConfig.bUvcStreaming == 1;
            },
            60000));
    }

    // The next frames the host receives, taken back to back.
    std::vector<std::vector<uint8_t>> take(int n = 1) {
        std::vector<std::vector<uint8_t>> frames(n);
        for (auto& f : frames) EXPECT_EQ(host.take_frame(f, 60000), 0);
        return frames;
    }
};

}  // namespace uvctest

#endif
