// The run-time state record: cleared start, and bit-field accessors that
// change their own bits only, also from several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "sim.h"
#include "vx_system_state.h"

namespace {

struct SystemStateTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override { Vx_SystemState_Clear(); }
};

// Every bit field of the record as one packed value, to see what a setter touched.
struct Bits {
    int stream, overlay, mode, high, screen, player, led;
    bool operator==(const Bits& o) const {
        return std::memcmp(this, &o, sizeof o) == 0;
    }
};
Bits bits() {
    VX_MODE_TYPE_U m = g_stSystemState.unModeType.load();
    return {Vx_State_GetStreamState(), Vx_State_GetOverlay(), Vx_State_GetMode(), m.camera.u8Unused,
            Vx_State_GetPlayScreen(), g_stSystemState.u8PlayerFlag & 0xFC, g_stSystemState.u8LedState};
}
std::ostream& operator<<(std::ostream& os, const Bits& b) {
    return os << "stream " << b.stream << " overlay " << b.overlay << " mode " << b.mode << " high " << b.high
              << " screen " << b.screen << " player " << b.player << " led " << b.led;
}

TEST_F(SystemStateTest, ClearedRecordIsAllZero) {
    g_stSystemState.u8Power = 1;
    g_stSystemState.s32FwVariant = 4;
    g_stSystemState.stSetting.bAutoStart = 2;
    std::strcpy(g_stSystemState.as8MacAttr, "mac");
    Vx_State_SetMode(VX_MODE_RECORD);
    Vx_SystemState_Clear();
    EXPECT_EQ(g_stSystemState.u8Power, 0);
    EXPECT_EQ(g_stSystemState.s32FwVariant, 0);
    EXPECT_EQ(g_stSystemState.stSetting.bAutoStart, 0);
    EXPECT_STREQ(g_stSystemState.as8MacAttr, "");
    EXPECT_EQ(g_stSystemState.unModeType.load().u16Value, 0);
}

TEST_F(SystemStateTest, EachAccessorChangesOnlyItsOwnBits) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<void(Bits&)> expect;  // what the set changes in the all-ones state
    };
    const Case cases[] = {
        {"stream state", [] { Vx_State_SetStreamState(VX_STREAM_UVC); }, [](Bits& b) { b.stream = 2; }},
        {"overlay", [] { Vx_State_SetOverlay(VX_OVERLAY_GUI); }, [](Bits& b) { b.overlay = 1; }},
        {"mode", [] { Vx_State_SetMode(VX_MODE_MIRACAST); }, [](Bits& b) { b.mode = 9; }},
        {"mode out of range keeps 4 bits", [] { Vx_State_SetMode(0x1A); }, [](Bits& b) { b.mode = 10; }},
        {"play screen", [] { Vx_State_SetPlayScreen(VX_PLAY_SCREEN_THUMB); }, [](Bits& b) { b.screen = 1; }},
        {"playing off", [] { Vx_State_SetPlayer(VX_PLAYER_PLAYING, VX_FALSE); },
         [](Bits& b) { b.player &= ~VX_PLAYER_PLAYING; }},
        {"led off", [] { Vx_State_SetLed(VX_LED_USB_AUDIO, VX_FALSE); }, [](Bits& b) { b.led &= ~0x04; }},
        {"power-off clears the whole mode word", [] { Vx_State_ClearModeType(); },
         [](Bits& b) { b.stream = b.overlay = b.mode = b.high = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VX_MODE_TYPE_U all;
        all.u16Value = 0xFFFF;
        g_stSystemState.unModeType = all;
        g_stSystemState.u8PlayerFlag = 0xFF;
        g_stSystemState.u8LedState = 0xFF;
        Bits want = bits();
        c.expect(want);
        c.set();
        EXPECT_EQ(bits(), want);
    }
}

TEST_F(SystemStateTest, OnlyModeEightIsRecording) {
    Vx_State_SetStreamState(VX_STREAM_VO | VX_STREAM_UVC);
    Vx_State_SetOverlay(VX_OVERLAY_OSD_AND_VO);
    for (int mode = 0; mode < 16; ++mode) {
        Vx_State_SetMode(VX_UINT8(mode));
        EXPECT_EQ(Vx_State_IsRecording(), mode == VX_MODE_RECORD ? VX_TRUE : VX_FALSE) << mode;
    }
    EXPECT_EQ(Vx_State_GetMode(), 15);
    EXPECT_EQ(g_stSystemState.unModeType.load().u16Value, 0xFF);  // low byte only
}

TEST_F(SystemStateTest, WritersOfDifferentBitsDoNotLoseEachOthersChanges) {
    auto writer = [](std::function<void(int)> set) {
        return std::thread([set] {
            for (int i = 0; i < 20000; ++i) set(i);
        });
    };
    std::thread a = writer([](int i) { Vx_State_SetStreamState(VX_UINT8(i % 4)); });
    std::thread b = writer([](int i) { Vx_State_SetMode(VX_UINT8(i % 13)); });
    std::thread c = writer([](int i) { Vx_State_SetLed(VX_LED_STANDBY, (i & 1) ? VX_TRUE : VX_FALSE); });
    std::thread d = writer([](int i) { Vx_State_SetLed(VX_LED_MIRACAST, (i & 1) ? VX_FALSE : VX_TRUE); });
    a.join();
    b.join();
    c.join();
    d.join();
    EXPECT_EQ(Vx_State_GetStreamState(), 19999 % 4);
    EXPECT_EQ(Vx_State_GetMode(), 19999 % 13);
    EXPECT_EQ(g_stSystemState.u8LedState, 0x01);
}

}  // namespace
