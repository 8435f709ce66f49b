// The on-screen display over the simulated board: a sandbox with the
// placeholder pictures, a fresh media platform, the USB camera streaming
// MJPEG at 1920 x 1080 on channels of distinct numbers, and the overlay
// started (regions and cleared surfaces).
#ifndef VX_TEST_OSD_FIXTURE_H
#define VX_TEST_OSD_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>

#include "media_sim.h"
#include "mpi_region.h"
#include "sim.h"
#include "vx_pictures.h"
#include "vx_region.h"
#include "vx_sdk_config.h"

namespace vxtest {

constexpr int kCapDev = 1, kVipp = 2, kVenc = 3;

struct OsdTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;

    void SetUp() override {
        vxmedia::reset();
        Vx_SdkConfig_Clear(&g_stConfig);
        Vx_SdkConfig_SetDefaults(&g_stConfig);
        g_stConfig.s32CapDev0 = kCapDev;
        g_stConfig.s32Vipp2Mj = kVipp;
        g_stConfig.s32VencChnMj = kVenc;
        stream(VX_STREAM_MODE_ENC, 1920, 1080);
        ASSERT_TRUE(vxpictures::install(sb.dir()));
        ASSERT_EQ(vx_overlay_init(), 0);
        for (SDL_Surface* s : surfaces()) SDL_FillRect(s, nullptr, 0);
    }
    void TearDown() override {
        for (int h : {VX_RGN_MENU, VX_RGN_NOTIFY}) vx_region_detach(h);
        vxmedia::reset();
    }

    static void stream(VX_INT32 mode, VX_INT32 w, VX_INT32 h, bool open = true) {
        g_stConfig.bUvcStreaming = open ? 1 : 0;
        g_stConfig.s32StreamMode = mode;
        g_stConfig.s32UvcWidth = w;
        g_stConfig.s32UvcHeight = h;
    }
    // The menu surface, the big strip and the small (YUYV) strip.
    static std::vector<SDL_Surface*> surfaces() {
        const VX_INT32 mode = g_stConfig.s32StreamMode, open = g_stConfig.bUvcStreaming;
        g_stConfig.bUvcStreaming = 1;
        g_stConfig.s32StreamMode = VX_STREAM_MODE_ENC;
        SDL_Surface* big = vx_notify_surface();
        g_stConfig.s32StreamMode = VX_STREAM_MODE_YUYV;
        SDL_Surface* small = vx_notify_surface();
        g_stConfig.s32StreamMode = mode;
        g_stConfig.bUvcStreaming = open;
        return {vx_screen_surface(), big, small};
    }
    // A surface pixel as ARGB1555.
    static uint16_t pixel(SDL_Surface* s, int x, int y) {
        return static_cast<const uint16_t*>(s->pixels)[size_t(y) * size_t(s->pitch / 2) + size_t(x)];
    }
    // A picture's colour as ARGB1555, opaque.
    static uint16_t argb1555(uint8_t r, uint8_t g, uint8_t b) {
        return uint16_t(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    }
    static uint16_t colour_of(const std::string& board_path) {
        const vxpictures::Picture* p = vxpictures::find(board_path);
        EXPECT_NE(p, nullptr) << board_path;
        return p ? argb1555(p->r, p->g, p->b) : 0;
    }
};

}  // namespace vxtest

#endif
