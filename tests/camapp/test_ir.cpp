// Infrared remote receivers over the board's UART, hold line and input
// device, one key-scan tick at a time; and the board's key, remote and
// journal faces they are tested with.
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <fcntl.h>

#include <string>
#include <utility>
#include <vector>

#include "board_journal.h"
#include "gpio_model.h"
#include "ir_remote_model.h"
#include "key_model.h"
#include "port_dev.h"
#include "port_shell.h"
#include "sim.h"
#include "vx_gpio.h"
#include "vx_ir.h"
#include "vx_system_state.h"
#include "vx_timer.h"
#include "vx_uart.h"

namespace {

using vxtest::stdout_of;

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct IrTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxboard::GpioModel gpio;
    vxboard::IrRemoteModel remote{gpio};

    struct Tick {
        int count;
        VX_INPUT_EVENT_S ev;
    };

    void SetUp() override {
        Vx_SystemState_Clear();
        vx_ir_reset();
        ASSERT_EQ(VX_Gpio_Init(), VX_SUCCESS);
        stdout_of([] {
            g_stSystemState.s32IrUartFd = VX_Init_Uart(VX_IR_UART_DEV, 0);
            g_stSystemState.s32IrInputFd = vx_linux_ir_init();
        });
        ASSERT_GE(g_stSystemState.s32IrUartFd.load(), 0);
        ASSERT_GE(g_stSystemState.s32IrInputFd.load(), 0);
    }
    void TearDown() override {
        VX_Unit_Uart(g_stSystemState.s32IrUartFd);
        port_close(g_stSystemState.s32IrInputFd);
        VX_Gpio_Exit();
    }

    // One key-scan tick of both receivers, over an event the body's key
    // device may already have given (count 1).
    Tick tick(VX_INPUT_EVENT_S ev = {}, int count = 0) {
        stdout_of([&] {
            vx_ir_recv_hdl(&ev, &count);
            vx_linux_ir_recv_hdl(&ev, &count);
        });
        return {count, ev};
    }
    // The events of ticks first..last as (tick, key, value).
    std::vector<std::vector<int>> run(int first, int last, int release_before = -1) {
        std::vector<std::vector<int>> seen;
        for (int t = first; t <= last; ++t) {
            if (t == release_before) remote.release();
            Tick k = tick();
            if (k.count) seen.push_back({t, k.ev.code, k.ev.value});
        }
        return seen;
    }
};

TEST_F(IrTest, ButtonsMapByMode) {
    struct Case {
        int mode;
        VX_UINT8 button;
        int key;  // 77: the code the event had stays
    } cases[] = {
        {VX_MODE_CAMERA, 17, 1},    {VX_MODE_CAMERA, 18, 19},   {VX_MODE_RECORD, 20, 18},  {VX_MODE_CAMERA, 22, 20},
        {VX_MODE_CAMERA, 28, 6},    {VX_MODE_PLAYBACK, 33, 8},  {VX_MODE_CAMERA, 36, 2},   {VX_MODE_CAMERA, 38, 14},
        {VX_MODE_MIRA_PIN, 18, 8},  {VX_MODE_MIRA_PIN, 19, 14}, {VX_MODE_MIRA_PIN, 33, 3}, {VX_MODE_MIRA_PIN, 35, 4},
        {VX_MODE_MIRA_PIN, 28, 77}, {VX_MODE_MIRA_PIN, 36, 77}, {VX_MODE_CAMERA, 40, 77},  {VX_MODE_CAMERA, 23, 77},
        {VX_MODE_CAMERA, 16, 77},   {VX_MODE_CAMERA, 0, 77},
    };
    for (const Case& c : cases) {
        Vx_State_SetMode(VX_UINT8(c.mode));
        VX_INPUT_EVENT_S ev = {};
        ev.code = 77;
        vx_ir_setcode(&ev, c.button);
        EXPECT_EQ(ev.code, c.key) << "mode " << c.mode << " button " << int(c.button);
    }
}

TEST_F(IrTest, FrameWithRisingHoldLineIsAPressOfTheModesKey) {
    for (auto mc : {std::pair<int, int>{VX_MODE_CAMERA, 19}, {VX_MODE_MIRA_PIN, 8}}) {
        vx_ir_reset();
        Vx_State_SetMode(VX_UINT8(mc.first));
        ASSERT_TRUE(remote.press(0x12));
        Tick k = tick();
        EXPECT_EQ(k.count, 1);
        EXPECT_EQ(k.ev.type, 1);
        EXPECT_EQ(k.ev.code, mc.second);
        EXPECT_EQ(k.ev.value, 1);
        remote.release();
        k = tick();
        EXPECT_EQ(k.count, 1);
        EXPECT_EQ(k.ev.code, mc.second);
        EXPECT_EQ(k.ev.value, 0);
        EXPECT_EQ(tick().count, 0);  // released once
    }
}

TEST_F(IrTest, HeldButtonRepeatsAfter251ThenEvery32Ticks) {
    ASSERT_TRUE(remote.press(0x12));
    std::vector<std::vector<int>> want = {{0, 19, 1},   {251, 19, 2}, {283, 19, 2}, {315, 19, 2},
                                          {347, 19, 2}, {379, 19, 2}, {400, 19, 0}};
    EXPECT_EQ(run(0, 420, 400), want);
    // The next press starts the count afresh.
    ASSERT_TRUE(remote.press(0x12));
    want = {{0, 19, 1}, {251, 19, 2}, {260, 19, 0}};
    EXPECT_EQ(run(0, 270, 260), want);
}

TEST_F(IrTest, HoldLineAloneOrAFrameWithoutItMakesNoKey) {
    remote.set_hold(true);
    EXPECT_TRUE(run(0, 300).empty());
    remote.set_hold(false);
    ASSERT_TRUE(remote.send(vxboard::IrRemoteModel::frame(0x12)));
    EXPECT_TRUE(run(0, 5).empty());
    // A frame while a press is held makes no second press.
    ASSERT_TRUE(remote.press(0x12));
    EXPECT_EQ(tick().ev.value, 1);
    ASSERT_TRUE(remote.send(vxboard::IrRemoteModel::frame(0x12)));
    EXPECT_TRUE(run(1, 5).empty());
}

TEST_F(IrTest, BadHeaderDropsThatTicksKey) {
    VX_INPUT_EVENT_S body = {};
    body.type = 1;
    body.code = 8;
    body.value = 0;
    ASSERT_TRUE(remote.send({0x81, 0xD6, 0x12}));
    remote.set_hold(true);
    EXPECT_EQ(tick(body, 1).count, 0);
    // The next tick is the body's again, and the broken frame made no press.
    Tick k = tick(body, 1);
    EXPECT_EQ(k.count, 1);
    EXPECT_EQ(k.ev.code, 8);
}

// Reads end where the UART's buffer did: frames split over reads, several in
// one read, noise in front.
TEST_F(IrTest, StreamCases) {
    using V = std::vector<uint8_t>;
    const V f12 = vxboard::IrRemoteModel::frame(0x12), f21 = vxboard::IrRemoteModel::frame(0x21);
    struct Case {
        const char* name;
        std::vector<V> reads;  // one per tick, the hold line high from the last one on
        std::vector<std::vector<int>> want;
    } cases[] = {
        {"split after one byte", {{0x80}, {0xD6, 0x12}}, {{1, 19, 1}}},
        {"split after two bytes", {{0x80, 0xD6}, {0x12}}, {{1, 19, 1}}},
        {"back to back: the first counts", {cat(f21, f12)}, {{0, 8, 1}}},
        {"frame and the start of the next", {cat(f21, {0x80}), {0xD6, 0x12}}, {{1, 19, 1}}},
        {"noise in front costs one tick", {cat({0x00, 0x55}, f12)}, {{1, 19, 1}}},
        {"a lone 0x80 before a frame", {cat({0x80}, f12)}, {{1, 19, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vx_ir_reset();
        remote.set_hold(false);
        std::vector<std::vector<int>> seen;
        for (size_t t = 0; t < c.reads.size() + 3; ++t) {
            if (t < c.reads.size()) {
                ASSERT_TRUE(remote.send(c.reads[t]));
            }
            if (t + 1 == c.reads.size()) remote.set_hold(true);
            Tick k = tick();
            if (k.count) seen.push_back({int(t), k.ev.code, k.ev.value});
        }
        EXPECT_EQ(seen, c.want);
        remote.release();
        tick();
    }
}

TEST_F(IrTest, ParserKeepsAPartialFrameAndResynchronises) {
    VX_IR_STREAM_S s = {};
    VX_UINT8 code = 0;
    auto feed = [&](std::vector<uint8_t> b) {
        ASSERT_LE(b.size(), vx_ir_stream_room(&s));
        for (uint8_t x : b) s.au8Buf[s.u32Len++] = x;
    };
    feed({0x80, 0xD6, 0x21, 0x80, 0xD6, 0x12, 0x80});
    EXPECT_EQ(vx_ir_stream_take(&s, &code), 1);
    EXPECT_EQ(code, 0x21);    // the first whole frame; the second goes with it
    EXPECT_EQ(s.u32Len, 1u);  // the partial frame waits
    EXPECT_EQ(vx_ir_stream_take(&s, &code), 0);
    feed({0x80, 0x80, 0xD6, 0x13});  // "80 80" is no header; the second 0x80 starts one
    EXPECT_EQ(vx_ir_stream_take(&s, &code), -1);
    EXPECT_EQ(vx_ir_stream_take(&s, &code), 1);
    EXPECT_EQ(code, 0x13);
    feed({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    EXPECT_EQ(vx_ir_stream_take(&s, &code), -1);
    EXPECT_EQ(s.u32Len, 0u);
    // Never more than one read's worth of room, and never past the buffer.
    feed(std::vector<uint8_t>(VX_IR_READ_MAX, 0x80));
    EXPECT_EQ(vx_ir_stream_room(&s), VX_IR_READ_MAX);
    feed(std::vector<uint8_t>(VX_IR_READ_MAX, 0x80));
    EXPECT_EQ(vx_ir_stream_room(&s), 0u);
    EXPECT_EQ(vx_ir_stream_take(&s, &code), -1);
    EXPECT_EQ(s.u32Len, 1u);
}

TEST_F(IrTest, InputDeviceKeyEvents) {
    struct Case {
        int mode;
        uint16_t type, button;
        int32_t value;
        int count, key, ev_value;
    } cases[] = {
        {VX_MODE_CAMERA, 1, 33, 0, 1, 8, 0},   {VX_MODE_CAMERA, 1, 33, 1, 1, 8, 1},
        {VX_MODE_MIRA_PIN, 1, 33, 0, 1, 3, 0}, {VX_MODE_CAMERA, 1, 0x112, 2, 1, 19, 2},  // low byte of the code
        {VX_MODE_CAMERA, 4, 33, 0, 0, 0, 0},                                             // not a key event
        {VX_MODE_CAMERA, 1, 40, 1, 1, 0, 1},  // no key for it: the code stays
    };
    for (const Case& c : cases) {
        Vx_State_SetMode(VX_UINT8(c.mode));
        remote.input().push_event(c.type, c.button, c.value);
        VX_INPUT_EVENT_S ev = {};
        int count = 0;
        std::string out = stdout_of([&] { vx_linux_ir_recv_hdl(&ev, &count); });
        EXPECT_EQ(count, c.count) << c.button;
        EXPECT_EQ(ev.code, c.key) << c.button;
        EXPECT_EQ(ev.value, c.ev_value) << c.button;
        if (c.count) {
            char line[96];
            snprintf(line, sizeof line, "type:  0x1, code:  0x%x, value: 0x%x\r\n", c.key, unsigned(c.ev_value));
            EXPECT_EQ(out, line);
        }
    }
    EXPECT_EQ(remote.input().pending(), 0u);
    EXPECT_EQ(tick().count, 0);  // nothing waiting: nothing happens
}

TEST_F(IrTest, MissingInputDeviceYieldsNothing) {
    remote.input().unplug();
    VX_INT32 fd = 0;
    EXPECT_EQ(stdout_of([&] { fd = vx_linux_ir_init(); }), "open input failed\r");
    EXPECT_EQ(fd, -1);
    port_close(g_stSystemState.s32IrInputFd);
    g_stSystemState.s32IrInputFd = fd;
    ASSERT_TRUE(remote.press(0x12));
    EXPECT_EQ(tick().ev.code, 19);  // the UART path goes on
}

// The receivers in a 1 ms scan of the timer manager on the board clock,
// after a read of the body's key device, as the main loop runs them: a body
// key held and a remote button held give their events at exact board times.
struct ScanLog {
    static int s_keyFd;
    static std::vector<std::vector<int>> s_seen;  // board ms, key, value
    static VX_UINT8 s_timer;
    static void scan(VX_UINT8) {
        StartTimer(s_timer, 1, 1);
        VX_INPUT_EVENT_S ev = {};
        int count = int(port_read(s_keyFd, &ev, sizeof ev) > 0);
        stdout_of([&] {
            vx_ir_recv_hdl(&ev, &count);
            vx_linux_ir_recv_hdl(&ev, &count);
        });
        if (count) s_seen.push_back({int(getSysTick()), ev.code, ev.value});
    }
};
int ScanLog::s_keyFd = -1;
std::vector<std::vector<int>> ScanLog::s_seen;
VX_UINT8 ScanLog::s_timer = 0;

TEST_F(IrTest, BodyAndRemoteHoldsOnTheBoardClock) {
    vxsim::VirtualClock clock;
    vxboard::KeyModel keys;
    ASSERT_EQ(VX_Button_Init(), VX_SUCCESS);
    ScanLog::s_keyFd = port_open("/dev/input/event2", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(ScanLog::s_keyFd, 0);
    ScanLog::s_seen.clear();
    InitTimerMan(getSysTick());
    ScanLog::s_timer = CreateTimer(0, ScanLog::scan);
    StartTimer(ScanLog::s_timer, 1, 1);
    auto run_ms = [](int ms) {
        for (int i = 0; i < ms; ++i) {
            vxsim::clock_advance_ms(1);
            vx_TimerEntry(getSysTick());
        }
    };
    run_ms(10);
    const int t0 = int(getSysTick());
    ASSERT_EQ(keys.hold(0x800), VX_KEY_CAMERA);
    run_ms(600);
    keys.release();
    run_ms(10);
    const int t1 = int(getSysTick());
    ASSERT_TRUE(remote.press(0x12));
    run_ms(400);
    remote.release();
    run_ms(10);
    RemoveTimer(ScanLog::s_timer);
    port_close(ScanLog::s_keyFd);
    VX_Button_Exit();

    std::vector<std::vector<int>> want = {{t0 + 1, 2, 1}};
    for (int n = 1; vxboard::KeyModel::repeat_after_ms(n) < 600; ++n)
        want.push_back({t0 + int(vxboard::KeyModel::repeat_after_ms(n)), 2, 2});  // due from the press
    want.push_back({t0 + 601, 2, 0});
    // The remote's repeats count scan ticks from the scan that took the press.
    for (int at : {0, 251, 283, 315, 347, 379}) want.push_back({t1 + 1 + at, 19, at ? 2 : 1});
    want.push_back({t1 + 401, 19, 0});
    EXPECT_EQ(ScanLog::s_seen, want);
    // The 11th autorepeat of the body key, where a long press acts.
    EXPECT_EQ(ScanLog::s_seen.at(11)[0], t0 + 580);
}

// ---- the board faces themselves ----

TEST(BoardKeys, HeldBodyKeyRepeatsOnTheBoardClock) {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    vxboard::KeyModel keys;
    ASSERT_EQ(VX_Button_Init(), VX_SUCCESS);
    int fd = port_open("/dev/input/event2", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    auto drain = [&] {
        std::vector<int> values;
        VX_INPUT_EVENT_S ev;
        while (port_read(fd, &ev, sizeof ev) == sizeof ev) values.push_back(ev.value);
        return values;
    };
    ASSERT_EQ(keys.hold(0x800), VX_KEY_CAMERA);
    EXPECT_EQ(drain(), std::vector<int>{1});
    vxsim::clock_advance_ms(vxboard::KeyModel::repeat_after_ms(1) - 1);
    EXPECT_TRUE(drain().empty());
    vxsim::clock_advance_ms(1);
    EXPECT_EQ(drain(), std::vector<int>{2});
    vxsim::clock_advance_ms(vxboard::KeyModel::repeat_after_ms(11) - vxboard::KeyModel::repeat_after_ms(1));
    EXPECT_EQ(drain(), std::vector<int>(10, 2));  // the 11th is due now
    keys.release();
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(drain(), std::vector<int>{0});
    // A plain press does not repeat.
    keys.press(0x800);
    vxsim::clock_advance_ms(1000);
    EXPECT_EQ(drain(), std::vector<int>{1});
    keys.release();
    port_close(fd);
    VX_Button_Exit();
}

TEST(BoardJournal, PowerLedAndShellLinesInOrder) {
    vxsim::Sandbox sb;
    vxboard::GpioModel gpio;
    ASSERT_EQ(VX_Gpio_Init(), VX_SUCCESS);
    vxboard::BoardJournal journal(gpio);
    ASSERT_TRUE(vxsim::write_file("/mnt/mmc/boot.img", "BOOT"));
    VX_Gpio_Set(117, 1);
    VX_Gpio_Set(266, 1);  // not a watched line
    port_system("echo 0x11 > /sys/class/hdmi/hdmi/attr/hpd_mask");
    port_system("dd if=/mnt/mmc/boot.img of=/dev/mmcblk0p2");
    Vx_Led_System_State(0x01);
    port_system("reboot");
    std::vector<std::string> want = {"gpio 117=1",
                                     "sh echo 0x11 > /sys/class/hdmi/hdmi/attr/hpd_mask",
                                     "sh dd if=/mnt/mmc/boot.img of=/dev/mmcblk0p2",
                                     "gpio 225=0",
                                     "gpio 104=1",
                                     "gpio 105=1",
                                     "gpio 35=1",
                                     "gpio 114=1",
                                     "sh reboot"};
    EXPECT_EQ(journal.lines(), want);
    EXPECT_EQ(journal.reboots(), 1);
    EXPECT_EQ(vxsim::read_file("/dev/mmcblk0p2"), "BOOT");
    journal.clear();
    EXPECT_TRUE(journal.lines().empty());
    // A copy that fails writes nothing; the next one works again.
    journal.fail_copies(1);
    ASSERT_TRUE(vxsim::write_file("/mnt/mmc/boot.img", "NEW"));
    EXPECT_NE(port_system("dd if=/mnt/mmc/boot.img of=/dev/mmcblk0p2"), 0);
    EXPECT_EQ(vxsim::read_file("/dev/mmcblk0p2"), "BOOT");
    EXPECT_EQ(port_system("dd if=/mnt/mmc/boot.img of=/dev/mmcblk0p2 bs=1M"), 0);
    EXPECT_EQ(vxsim::read_file("/dev/mmcblk0p2"), "NEW");
    EXPECT_NE(port_system("dd if=/mnt/mmc/none.img of=/dev/mmcblk0p2"), 0);
    VX_Gpio_Exit();
}

}  // namespace
