// The video configuration record starts with the start-up defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "sim.h"
#include "vx_sdk_config.h"

namespace {

// Dirties the shared g_stConfig, runs the clear and then the defaults on it, and compares the
// result with a table of expected numbers, so both leftovers and wrong defaults show up.
TEST(SdkConfigTest, StartsWithTheStartUpDefaults) {
    vxsim::Sandbox sb;
    // These values must differ from the expected ones: 7, 99, 3 and 1 all stand where the table
    // wants 0, so a field that neither call resets fails instead of passing by luck.
    g_stConfig.s32G2dFdVo = 7;
    g_stConfig.s32Dzoom = 99;
    g_stConfig.s8Rotate = 3;
    g_stConfig.bUvcStreaming = 1;
    std::strcpy(g_stConfig.as8StoragePath, "/mnt/mmc/DCIM_Video");
    Vx_SdkConfig_Clear(&g_stConfig);
    Vx_SdkConfig_SetDefaults(&g_stConfig);
    const VX_SDK_CONTEXT_S& c = g_stConfig;

    struct Case {
        const char* field;
        // A signed type wider than the fields takes 8-bit, 32-bit and flag values unchanged, and a
        // failing s8Rotate prints as a number, not a character.
        long long got, want;
    };
    // The got values are copied while the table is built, so it has to come after both calls.
    const Case cases[] = {
        {"s32CapDev0", c.s32CapDev0, 0},
        {"s32CapDev1", c.s32CapDev1, 1},
        {"s32CapDev4", c.s32CapDev4, 4},
        {"s32RecCapDev", c.s32RecCapDev, 0},
        {"s32UvcWidth", c.s32UvcWidth, 1920},
        {"s32UvcHeight", c.s32UvcHeight, 1080},
        {"s32VoWidth", c.s32VoWidth, 1920},
        {"s32VoHeight", c.s32VoHeight, 1080},
        {"s32SrcFps", c.s32SrcFps, 30},
        {"s32DstFps", c.s32DstFps, 30},
        {"s32PixFmt", c.s32PixFmt, 32},
        {"s32UvcCodec", c.s32UvcCodec, 1002},
        {"s32EncWidth", c.s32EncWidth, 3840},
        {"s32EncHeight", c.s32EncHeight, 2160},
        {"s32BitRate", c.s32BitRate, 100000000},
        {"s32Gop", c.s32Gop, 90},
        {"s32VoDev", c.s32VoDev, 0},
        {"s32HdmiVoDev", c.s32HdmiVoDev, 0},
        {"s32UiLayer", c.s32UiLayer, 0},
        {"s32Vipp2Mj", c.s32Vipp2Mj, 0},
        {"s32Vipp2H265", c.s32Vipp2H265, 2},
        {"s32Vipp2Vo", c.s32Vipp2Vo, 1},
        {"s32Vipp2Photo", c.s32Vipp2Photo, 3},
        {"s32Hdmi2Vo", c.s32Hdmi2Vo, 3},
        {"s32VencChnMj", c.s32VencChnMj, 0},
        {"s32VencChnH265", c.s32VencChnH265, 1},
        {"s32VencChnPhoto", c.s32VencChnPhoto, 3},
        {"s32IspDev", c.s32IspDev, 0},
        {"s32StreamMode", c.s32StreamMode, 4},
        {"s32RecordCodec", c.s32RecordCodec, 96},
        {"s32Dzoom", c.s32Dzoom, 0},
        {"s8Rotate", c.s8Rotate, 0},
        {"bUvcStreaming", c.bUvcStreaming, 0},
        {"s32RecStatus", c.s32RecStatus, 0},
        // Blitter descriptors start at 0: below 1, so not open.
        {"s32G2dFdUvc", c.s32G2dFdUvc, 0},
        {"s32G2dFdVo", c.s32G2dFdVo, 0},
        {"s32G2dFd", c.s32G2dFd, 0},
        {"s32G2dFdPhoto", c.s32G2dFdPhoto, 0},
    };
    // EXPECT carries on after a mismatch, so one run names each wrong field.
    for (const Case& k : cases) EXPECT_EQ(k.got, k.want) << k.field;
    // Text does not fit the numeric table; this comparison ends at the terminator and ignores
    // bytes behind it.
    EXPECT_STREQ(c.as8StoragePath, "");
}

}  // namespace
