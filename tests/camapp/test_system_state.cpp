// The run-time state record: cleared start, and bit-field accessors that
// change their own bits only, also from several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "sim.h"
#include "vx_system_state.h"

namespace {

// Checks the global state record by changing it through its setters and reading the raw words
// back, so that damage to neighbouring bits shows. The record outlives each test, which is why
// SetUp clears it first. Single-threaded tests cover clearing, field boundaries and the recording
// query; the last one runs four writers at once on two shared words.
struct SystemStateTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override { Vx_SystemState_Clear(); }
};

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

// From the all-ones state, each setter leaves exactly these raw words: mode
// word (stream bits 0-1, overlay 2-3, mode 4-7, high byte unused), player
// flags and LED byte.
TEST_F(SystemStateTest, EachAccessorChangesOnlyItsOwnBits) {
    struct Case {
        const char* what;
        std::function<void()> set;
        VX_UINT16 mode_word;
        VX_UINT8 player, led;
    };
    // Starting from all ones, a setter that only ORs its value in would change nothing. Overlay
    // turns the low nibble from 1111 into 0111, so its field holds 1; mode 0x1A loses its fifth
    // bit and is stored as 0xA.
    const Case cases[] = {
        {"stream state", [] { Vx_State_SetStreamState(VX_STREAM_UVC); }, 0xFFFE, 0xFF, 0xFF},
        {"overlay", [] { Vx_State_SetOverlay(VX_OVERLAY_GUI); }, 0xFFF7, 0xFF, 0xFF},
        {"mode", [] { Vx_State_SetMode(VX_MODE_MIRACAST); }, 0xFF9F, 0xFF, 0xFF},
        {"mode out of range keeps 4 bits", [] { Vx_State_SetMode(0x1A); }, 0xFFAF, 0xFF, 0xFF},
        {"play screen", [] { Vx_State_SetPlayScreen(VX_PLAY_SCREEN_THUMB); }, 0xFFFF, 0xFD, 0xFF},
        {"playing off", [] { Vx_State_SetPlayer(VX_PLAYER_PLAYING, VX_FALSE); }, 0xFFFF, 0xF7, 0xFF},
        {"led off", [] { Vx_State_SetLed(VX_LED_USB_AUDIO, VX_FALSE); }, 0xFFFF, 0xFF, 0xFB},
        {"power-off clears the whole mode word", [] { Vx_State_ClearModeType(); }, 0x0000, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VX_MODE_TYPE_U all;
        all.u16Value = 0xFFFF;
        g_stSystemState.unModeType = all;
        g_stSystemState.u8PlayerFlag = 0xFF;
        g_stSystemState.u8LedState = 0xFF;
        c.set();
        // All three words are compared in each case, so a setter that strays into another word is
        // caught too.
        EXPECT_EQ(g_stSystemState.unModeType.load().u16Value, c.mode_word);
        EXPECT_EQ(g_stSystemState.u8PlayerFlag.load(), c.player);
        EXPECT_EQ(g_stSystemState.u8LedState.load(), c.led);
    }
}

TEST_F(SystemStateTest, OnlyModeEightIsRecording) {
    // Fills the four bits below the mode, so the recording query must ignore them to answer
    // correctly.
    Vx_State_SetStreamState(VX_STREAM_VO | VX_STREAM_UVC);
    Vx_State_SetOverlay(VX_OVERLAY_OSD_AND_VO);
    for (int mode = 0; mode < 16; ++mode) {
        Vx_State_SetMode(VX_UINT8(mode));
        EXPECT_EQ(Vx_State_IsRecording(), mode == VX_MODE_RECORD ? VX_TRUE : VX_FALSE) << mode;
    }
    EXPECT_EQ(Vx_State_GetMode(), 15);
    // Mode 15 gives 0xF0; the other 0x0F shows that stream and overlay survived all sixteen mode
    // changes.
    EXPECT_EQ(g_stSystemState.unModeType.load().u16Value, 0xFF);  // low byte only
}

TEST_F(SystemStateTest, WritersOfDifferentBitsDoNotLoseEachOthersChanges) {
    auto writer = [](std::function<void(int)> set) {
        // The thread captures its own copy of the setter, since the parameter is gone once the
        // lambda returns.
        return std::thread([set] {
            for (int i = 0; i < 20000; ++i) set(i);
        });
    };
    // Threads a and b share the mode word, c and d the LED byte. A setter that read and wrote back
    // in separate steps could undo its partner's change. Each field has a single writer, so its
    // final value is the one set at i = 19999.
    std::thread a = writer([](int i) { Vx_State_SetStreamState(VX_UINT8(i % 4)); });
    std::thread b = writer([](int i) { Vx_State_SetMode(VX_UINT8(i % 13)); });
    std::thread c = writer([](int i) { Vx_State_SetLed(VX_LED_STANDBY, (i & 1) ? VX_TRUE : VX_FALSE); });
    std::thread d = writer([](int i) { Vx_State_SetLed(VX_LED_MIRACAST, (i & 1) ? VX_FALSE : VX_TRUE); });
    a.join();
    b.join();
    c.join();
    d.join();
    // The last pass leaves stream 3 and mode 5; 19999 is odd, so standby ends on and Miracast off,
    // giving 0x01.
    EXPECT_EQ(Vx_State_GetStreamState(), 19999 % 4);
    EXPECT_EQ(Vx_State_GetMode(), 19999 % 13);
    EXPECT_EQ(g_stSystemState.u8LedState, 0x01);
}

}  // namespace
