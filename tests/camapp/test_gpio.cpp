// GPIO driver client: the board map registration, LEDs, LED mode, motor lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "gpio_model.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "vx_gpio.h"

namespace {

using vxboard::GpioModel;
using Req = GpioModel::Request;

// Members are destroyed only after TearDown, so VX_Gpio_Exit still has the simulated driver to
// talk to. Without that call the open state would carry into the next test, whose Init would then
// send nothing.
struct GpioTest : ::testing::Test {
    vxsim::Sandbox sb;
    GpioModel gpio;
    void TearDown() override { VX_Gpio_Exit(); }

    // The SET requests since the log was last cleared, as {gpio, value}.
    std::vector<std::pair<int, int>> sets() const {
        std::vector<std::pair<int, int>> v;
        // Dropping the other requests but keeping the log's order lets a test check which lines
        // were written and in what sequence.
        for (const Req& r : gpio.log())
            if (r.req == GpioModel::kSet) v.push_back({r.gpio, r.value});
        return v;
    }
};

TEST_F(GpioTest, InitRegistersTheBoardMapInOrderOnce) {
    const Req kMap[] = {
        {GpioModel::kRegister, 229, 1, 1}, {GpioModel::kRegister, 265, 1, 1}, {GpioModel::kRegister, 117, 1, 0},
        {GpioModel::kRegister, 261, 1, 0}, {GpioModel::kRegister, 232, 1, 1}, {GpioModel::kRegister, 262, 1, 0},
        {GpioModel::kRegister, 228, 1, 0}, {GpioModel::kRegister, 105, 1, 1}, {GpioModel::kRegister, 114, 1, 1},
        {GpioModel::kRegister, 225, 1, 0}, {GpioModel::kRegister, 104, 1, 1}, {GpioModel::kRegister, 35, 1, 0},
        {GpioModel::kRegister, 267, 1, 0}, {GpioModel::kRegister, 269, 1, 0}, {GpioModel::kRegister, 272, 1, 0},
        {GpioModel::kRegister, 116, 0, 0}, {GpioModel::kRegister, 198, 0, 0}, {GpioModel::kRegister, 358, 0, 1},
        {GpioModel::kRegister, 362, 0, 1}, {GpioModel::kRegister, 363, 0, 0}, {GpioModel::kRegister, 199, 0, 0},
        {GpioModel::kRegister, 200, 0, 0}, {GpioModel::kRegister, 264, 0, 0}, {GpioModel::kRegister, 263, 1, 1},
        {GpioModel::kRegister, 201, 1, 0}, {GpioModel::kRegister, 224, 1, 0}, {GpioModel::kRegister, 266, 1, 0},
    };
    ASSERT_EQ(VX_Gpio_Init(), 0);
    EXPECT_EQ(gpio.log(), std::vector<Req>(std::begin(kMap), std::end(kMap)));
    EXPECT_EQ(vxsim::dev_open_count("/dev/vx_gpio"), 1);

    gpio.clear_log();
    // A second Init while the device is open succeeds without a request or another open.
    EXPECT_EQ(VX_Gpio_Init(), 0);
    EXPECT_TRUE(gpio.log().empty());
    EXPECT_EQ(vxsim::dev_open_count("/dev/vx_gpio"), 1);
}

TEST_F(GpioTest, InitGoesOnWhenARegistrationFails) {
    // 224 is next to last in the map, so finding 266 registered shows that Init carried on past
    // the refusal. The refused request is logged too, hence the full count of 27.
    gpio.fail_ioctl(EBUSY, GpioModel::kRegister, 224);  // the lens module holds the line
    EXPECT_EQ(VX_Gpio_Init(), 0);
    EXPECT_EQ(gpio.log().size(), 27u);
    EXPECT_TRUE(gpio.registered(266));
}

TEST_F(GpioTest, WithoutTheDeviceEveryCallFailsWithoutARequest) {
    gpio.fail_open(ENOENT);
    EXPECT_EQ(vxtest::stdout_of([] { EXPECT_EQ(VX_Gpio_Init(), -1); }), "Error: open /dev/vx_gpio\n");

    // The list includes a named motor helper, which must pass the -1 on. The empty log afterwards
    // shows that the calls give up before any ioctl.
    const std::function<int()> calls[] = {
        [] { return VX_Gpio_Register(105, 1, 0); },
        [] { return VX_Gpio_Destroy(105); },
        [] { return VX_Gpio_Set_Dir(105, 1, 0); },
        [] { return VX_Gpio_Set(105, 0); },
        [] { return VX_Gpio_Get(105); },
        [] { return Vx_RSTB_High(); },
    };
    for (const auto& call : calls) EXPECT_EQ(call(), -1);
    EXPECT_TRUE(gpio.log().empty());
}

TEST_F(GpioTest, LedFlagsDriveTheActiveLowLedsInOrder) {
    struct Case {
        uint8_t flags;
        std::vector<std::pair<int, int>> expected;
    };
    // Bits 0-1 belong to 225 and 104, bits 2-4 to 105, 35 and 114, and a set bit drives its line
    // to 0. All five lines are written on each call, so 0x03 also sets the other three to 1.
    const Case cases[] = {
        {0x03, {{225, 0}, {104, 0}, {105, 1}, {35, 1}, {114, 1}}},
        {0x1C, {{225, 1}, {104, 1}, {105, 0}, {35, 0}, {114, 0}}},
        {0x00, {{225, 1}, {104, 1}, {105, 1}, {35, 1}, {114, 1}}},
        {0xFF, {{225, 0}, {104, 0}, {105, 0}, {35, 0}, {114, 0}}},  // bits 5-7 mean nothing
    };
    ASSERT_EQ(VX_Gpio_Init(), 0);
    for (const auto& c : cases) {
        gpio.clear_log();
        EXPECT_EQ(Vx_Led_System_State(c.flags), 0);
        EXPECT_EQ(sets(), c.expected) << int(c.flags);
        for (const auto& [line, level] : c.expected) EXPECT_EQ(gpio.level(line), level) << line;
    }
}

TEST_F(GpioTest, LedModeDrivesItsThreeBits) {
    struct Case {
        int mode;
        int g267, g269, g272;
    };
    const Case cases[] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {4, 0, 0, 1}, {5, 1, 0, 1}, {7, 1, 1, 1}};
    ASSERT_EQ(VX_Gpio_Init(), 0);
    for (const auto& c : cases) {
        gpio.clear_log();
        EXPECT_EQ(Vx_Led_Mode(c.mode), 0);
        std::vector<std::pair<int, int>> expected = {{267, c.g267}, {269, c.g269}, {272, c.g272}};
        EXPECT_EQ(sets(), expected) << c.mode;
    }
}

TEST_F(GpioTest, MotorLinesTakeTheInverseOfTheirNames) {
    ASSERT_EQ(VX_Gpio_Init(), 0);
    struct Case {
        int (*fn)();
        int gpio;
        int level;
    };
    // Both lines are registered at 0, so each Low comes first: it moves the line to 1, and the
    // High after it must really write 0 to pass.
    const Case cases[] = {{Vx_RSTB_Low, 266, 1}, {Vx_RSTB_High, 266, 0}, {Vx_VD_Low, 224, 1}, {Vx_VD_High, 224, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.fn(), 0);
        EXPECT_EQ(gpio.level(c.gpio), c.level) << c.gpio;
    }
}

TEST_F(GpioTest, GetReturnsTheLineLevelOrFailure) {
    ASSERT_EQ(VX_Gpio_Init(), 0);
    // 358 reads 0 although its map row ends in 1, since the level of an input comes from outside,
    // here from set_input.
    EXPECT_EQ(VX_Gpio_Get(358), 0);
    gpio.set_input(358, 1);
    EXPECT_EQ(VX_Gpio_Get(358), 1);
    EXPECT_EQ(VX_Gpio_Get(263), 1);  // an output reads back its level
    gpio.fail_ioctl(EIO, GpioModel::kGet);
    EXPECT_EQ(VX_Gpio_Get(358), -1);
}

TEST_F(GpioTest, ExitReleasesTheMapAndALaterInitOpensAgain) {
    ASSERT_EQ(VX_Gpio_Init(), 0);
    gpio.clear_log();
    EXPECT_EQ(VX_Gpio_Exit(), 0);
    auto log = gpio.log();
    ASSERT_EQ(log.size(), 27u);
    EXPECT_EQ(log.front(), (Req{GpioModel::kDestroy, 229, 0, 0}));
    EXPECT_EQ(log.back(), (Req{GpioModel::kDestroy, 266, 0, 0}));
    EXPECT_EQ(vxsim::dev_open_count("/dev/vx_gpio"), 0);
    EXPECT_EQ(VX_Gpio_Set(105, 0), -1);

    // Exit must also forget the open device, or this Init would return early as a repeated one
    // does and the Set would fail.
    EXPECT_EQ(VX_Gpio_Init(), 0);
    EXPECT_EQ(VX_Gpio_Set(105, 0), 0);
    EXPECT_EQ(gpio.level(105), 0);
}

}  // namespace
