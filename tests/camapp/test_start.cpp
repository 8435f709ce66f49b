// The camera program's start-up on the simulated board: the power-on key
// probe, the ageing and factory key combinations, the start-up failures and
// the handlers. SysInit ends the process on failure and the factory mode
// never returns, so each case runs in a forked child on the virtual clock and
// reports what the board saw on its standard output.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "display_debug_model.h"
#include "gpio_model.h"
#include "vx_gpio.h"
#include "key_model.h"
#include "sim.h"
#include "sim_timer.h"
#include "support/child_run.h"
#include "support/stdout_of.h"
#include "vx_main.h"
#include "vx_system_state.h"
#include "wifi_model.h"

// ---- the lens library and the AF plug-in, as far as the start-up reaches
// them: the lens module's MCU text is a plain store here ----
namespace {
char g_mcu[9] = "0";
}
extern "C" {
VX_INT32 getMCU_data(VX_UINT8* buffer) {
    memcpy(buffer, g_mcu, 8);
    return 0;
}
VX_INT32 setMCU_data(VX_UINT8* buffer) {
    memcpy(g_mcu, buffer, 8);
    return 0;
}
VX_INT32 kv_lens_init(VX_VOID) { return 0; }
VX_INT32 kv_lens_exit(VX_VOID) { return 0; }
const char* VX_Get_AFLibVersion(void) { return "test"; }
}

namespace {

using vxboard::GpioModel;
using vxboard::KeyModel;

using vxtest::run_child;

// The board the start-up meets: GPIO, the key driver with its "vx_button"
// input device, the Wi-Fi module; the clock virtual.
struct Board {
    vxsim::Sandbox sandbox;
    vxsim::VirtualClock clock;
    GpioModel gpio;
    KeyModel keys;
    vxboard::WifiModel wifi{2};
    vxboard::DisplayDebugModel dispdbg;

    int reboots = 0;
    int reboot_handler;

    Board() {
        vxsim::make_dirs("/mnt/app_data");
        reboot_handler = vxsim::shell_add([this](const std::string& cmd, vxsim::ShellResult&) {
            if (cmd != "reboot") return false;
            ++reboots;
            return true;
        });
    }
    ~Board() { vxsim::shell_remove(reboot_handler); }

    // Board time moves on by ms while the factory loop runs on its own thread.
    static void step(int64_t ms) {
        vxsim::clock_wait_sleepers(1);
        vxsim::clock_advance_until([] { return false; }, ms * 1000000, 1000000);
    }
    // A key word held long enough for the loop to read it, then released.
    void tap(uint32_t word) {
        keys.set_raw(word);
        step(20);
        keys.set_raw(0);
        step(20);
    }
};

TEST(StartTest, NoKeyHeldProbesTenTimesThenLightsStandby) {
    std::string out;
    int st = run_child(
        [] {
            Board b;
            vxsim::run_stepping([] { SysInit(); });
            printf("LED=%u LED225=%d LED104=%d\n", unsigned(g_stSystemState.u8LedState), b.gpio.level(225),
                   b.gpio.level(104));
        },
        &out);
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(vxtest::count_of(out, "the dettime = "), 10) << out;
    EXPECT_NE(out.find("the dettime = 10,k = 1"), std::string::npos);
    EXPECT_NE(out.find("the dettime = 1,k = 1"), std::string::npos);
    // Bit 0 lit, bit 1 dark; the LEDs are active low.
    EXPECT_NE(out.find("LED=1 LED225=0 LED104=1"), std::string::npos) << out;
    EXPECT_EQ(out.find("bAgeing"), std::string::npos);
}

TEST(StartTest, AgeingCombinationRequestsTheTest) {
    std::string out;
    int st = run_child(
        [] {
            Board b;
            b.keys.set_raw(VX_KEYWORD_AGEING);
            vxsim::run_stepping([] { SysInit(); });
            printf("AGEING=%d\n", int(g_stSystemState.bAgeing));
        },
        &out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(out.find("----------g_stSystemState.bAgeing = 1------------"), std::string::npos) << out;
    EXPECT_NE(out.find("AGEING=1"), std::string::npos);
    EXPECT_EQ(vxtest::count_of(out, "the dettime = "), 10);
}

TEST(StartTest, InitFailurePrintsItsLineAndExitsZero) {
    struct Case {
        const char* name;
        void (*fault)(Board&);
        const char* line;
    } cases[] = {
        {"gpio", [](Board& b) { b.gpio.fail_open(ENOENT); }, "Initialize the Gpio failure!"},
        {"keys", [](Board& b) { b.keys.fail_open(ENOENT); }, "Initialize the Button failure!"},
        {"input", [](Board& b) { b.keys.input().unplug(); }, "open button input[/dev/input/event2] failed\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        int st = run_child(
            [&] {
                Board b;
                c.fault(b);
                vxsim::run_stepping([] { SysInit(); });
                printf("went on\n");
            },
            &out);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_EQ(WEXITSTATUS(st), 0);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_EQ(out.find("went on"), std::string::npos);
        EXPECT_EQ(out.find("the dettime"), std::string::npos);
    }
}

// The factory mode on its own thread: the test holds keys and moves time.
void in_factory(const char* stored_mcu, const std::function<void(Board&)>& body) {
    Board b;
    strcpy(g_mcu, stored_mcu);
    b.keys.set_raw(VX_KEYWORD_FACTORY);
    std::thread([] { SysInit(); }).detach();
    // Held through the display's start until the probe has seen it.
    Board::step(1000);
    b.keys.set_raw(0);
    Board::step(20);
    body(b);
    fflush(stdout);
    _exit(0);
}

TEST(StartTest, FactoryModeBlinksCapturesMacOnceAndSteps) {
    std::string out;
    int st = run_child(
        [] {
            in_factory("0", [](Board& b) {
                // Variant 0: bits 0 and 1 blink alternately, every 0.5 s.
                for (int i = 0; i < 4; ++i) {
                    Board::step(500);
                    printf("LED%d=%u\n", i, unsigned(g_stSystemState.u8LedState) & 3u);
                }
                for (uint32_t w : {VX_KEYWORD_RECORD, VX_KEYWORD_RECORD, VX_KEYWORD_SNAPSHOT}) b.tap(w);
                printf("MCU=%s VARIANT=%d SCRIPTS=%d\n", g_mcu, int(g_stSystemState.s32FwVariant),
                       b.wifi.script_runs());
                printf("MACFILE=%d\n", vxsim::exists("/etc/mac_attr.ini") ? 1 : 0);
                b.tap(VX_KEYWORD_ENTER);
                printf("REBOOTS=%d\n", b.reboots);
            });
        },
        &out);
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(out.find("the dettime"), std::string::npos);
    // Alternate: one lit, the other dark, swapping each 0.5 s.
    for (const char* s : {"LED0=", "LED1=", "LED2=", "LED3="}) {
        size_t p = out.find(s);
        ASSERT_NE(p, std::string::npos) << out;
        const char v = out[p + 5];
        EXPECT_TRUE(v == '1' || v == '2') << out;
    }
    EXPECT_NE(out.substr(out.find("LED0=") + 5, 1), out.substr(out.find("LED1=") + 5, 1));
    EXPECT_NE(out.find("MCU=1 VARIANT=1 SCRIPTS=1"), std::string::npos) << out;
    EXPECT_NE(out.find("MACFILE=1"), std::string::npos);
    EXPECT_EQ(vxtest::count_of(out, "Switch firmware version"), 3);
    EXPECT_NE(out.find("REBOOTS=1"), std::string::npos) << out;
}

// The stepping always begins at variant 0, whatever the lens module holds:
// the same presses give the same region on every unit.
TEST(StartTest, FactoryVariantStepsFromZeroWhateverIsStored) {
    struct Case {
        const char* stored;
        uint32_t word;
        const char* written;
    } cases[] = {
        {"3", VX_KEYWORD_RECORD, "MCU=1\n"},
        {"4", VX_KEYWORD_RECORD, "MCU=1\n"},
        {"0", VX_KEYWORD_SNAPSHOT, "MCU=4\n"},
        {"2", VX_KEYWORD_SNAPSHOT, "MCU=4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::string out;
        int st = run_child(
            [&] {
                in_factory(c.stored, [&](Board& b) {
                    b.tap(c.word);
                    printf("MCU=%s\n", g_mcu);
                });
            },
            &out);
        ASSERT_TRUE(WIFEXITED(st));
        EXPECT_NE(out.find(c.written), std::string::npos) << out;
    }
}

TEST(StartTest, HardwareVersionSettingAlternatesAndClearsItsLeds) {
    std::string out;
    int st = run_child(
        [] {
            in_factory("0", [](Board& b) {
                b.tap(VX_KEYWORD_HWFACT);
                b.tap(VX_KEYWORD_RECORD);
                printf("HW=%d\n", int(g_stSystemState.s32HwVersion));
                b.tap(VX_KEYWORD_HWFACT);
                printf("LEDS=%u\n", unsigned(g_stSystemState.u8LedState) & 0x1Cu);
            });
        },
        &out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(out.find("======== the s32HwVersion = 3"), std::string::npos) << out;
    EXPECT_NE(out.find("HW=3"), std::string::npos);
    EXPECT_NE(out.find("LEDS=0\n"), std::string::npos);
}

// A Wi-Fi module that never comes up ends the wait: the error LED is lit,
// the log says so, and the factory mode goes on.
TEST(StartTest, FactoryWifiWaitIsBounded) {
    std::string out;
    int st = run_child(
        [] {
            vxsim::Sandbox sb;
            vxsim::VirtualClock clock;
            GpioModel gpio;
            KeyModel keys;
            vxboard::WifiModel wifi{-1};
            keys.set_raw(VX_KEYWORD_FACTORY);
            std::thread([] { SysInit(); }).detach();
            Board::step(40 * 1000);
            keys.set_raw(0);
            Board::step(20);
            keys.set_raw(VX_KEYWORD_RECORD);
            Board::step(20);
            printf("ERRLED=%d VARIANT=%d\n", Vx_State_GetLed(VX_LED_MIRACAST_ERR) ? 1 : 0,
                   int(g_stSystemState.s32FwVariant));
            fflush(stdout);
            _exit(0);
        },
        &out);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_NE(out.find("factory: Wi-Fi not ready, MAC not captured"), std::string::npos);
    EXPECT_NE(out.find("ERRLED=1 VARIANT=1"), std::string::npos) << out.substr(out.size() > 300 ? out.size() - 300 : 0);
}

TEST(StartTest, HotPlugsWithinTheTipGiveOneRestart) {
    std::string out;
    int st = run_child(
        [] {
            Board b;
            VX_Gpio_Init();
            b.gpio.set_input(358, 0);
            signal(SIGALRM, [](int sig) { sigroutine(sig); });
            vxsim::shell_clear_log();
            Vx_Get_Lt86101_HPD(1);
            vxsim::clock_advance_ms(1000);
            Vx_Get_Lt86101_HPD(1);
            // The handler only records; the main loop's pass does the work.
            // The loop and the tip's timer thread sleep on the board clock:
            // the timer's alone would let time run under the loop's pass.
            constexpr int kAsleep = 2;
            std::thread loop([] { vx_main_loop(); });
            vxsim::clock_wait_sleepers(kAsleep);
            for (int t = 0; t < 2000; ++t) {
                vxsim::clock_advance_ms(1);
                vxsim::clock_wait_sleepers(kAsleep);
                for (const std::string& c : vxsim::shell_log())
                    if (c.find("0x1000") != std::string::npos) printf("TIP at %d\n", t);
                vxsim::shell_clear_log();
            }
            Destory(SIGTERM);
            vxsim::clock_advance_ms(2);
            loop.join();
            printf("STOP=%d\n", vx_main_stop_requested() ? 1 : 0);
            // The stop lets go of the tip's timer; a later tip makes it again.
            delay_tip_release();
            printf("TIMERS=%d\n", vxsim::timers_live());
            delay_tip();
            delay_tip_release();
            printf("TIMERS=%d\n", vxsim::timers_live());
        },
        &out);
    ASSERT_TRUE(WIFEXITED(st)) << out;
    EXPECT_EQ(vxtest::count_of(out, "TIP at"), 1) << out;
    // 1.5 s after the second report (the loop's next pass), which came 1 s
    // after the first.
    EXPECT_NE(out.find("TIP at 1500\n"), std::string::npos) << out;
    EXPECT_NE(out.find("STOP=1"), std::string::npos);
    EXPECT_EQ(vxtest::count_of(out, "TIMERS=0\n"), 2) << out;
}

}  // namespace
