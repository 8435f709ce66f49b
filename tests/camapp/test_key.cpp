// Key driver client: key map, clear, raw key word, and the key event record.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "key_model.h"
#include "port_dev.h"
#include "sim.h"
#include "support/stdout_of.h"
#include "vx_key.h"

namespace {

using vxboard::KeyModel;

// The tests read raw 16-byte records into this struct, so its fields must sit where the board puts
// them, after 8 bytes of time. A 64-bit system's own input_event has 16 bytes there and would
// misread them.
static_assert(offsetof(VX_INPUT_EVENT_S, type) == 8 && offsetof(VX_INPUT_EVENT_S, code) == 10 &&
                  offsetof(VX_INPUT_EVENT_S, value) == 12,
              "board input event layout");

struct KeyTest : ::testing::Test {
    vxsim::Sandbox sb;
    KeyModel keys;
    void TearDown() override { VX_Button_Exit(); }
};

TEST_F(KeyTest, InitLoadsTheKeyMapThenClears) {
    // Word 0 is a fixed entry, words 1 to 17 hold the mask of the key code equal to their index,
    // and 18 to 63 stay 0. The last word, 18, equals the number of entries from 0 to 17. Combined
    // masks are ORs of single ones: code 17 is 0xA, the 0x8 of key 11 with the 0x2 of key 12.
    std::vector<uint32_t> expected(65, 0);
    expected[0] = 0xFFFFFFFE;
    const uint32_t masks[] = {0x100, 0x800, 0x8000, 0x80,   0x200, 0x2000, 0x400,  0x4000, 0x40,
                              0x1,   0x8,   0x2,    0x1000, 0x10,  0x044,  0x0E09, 0xA};
    for (int code = 1; code <= 17; ++code) expected[code] = masks[code - 1];
    expected[64] = 18;

    ASSERT_EQ(VX_Button_Init(), 0);
    EXPECT_EQ(keys.keymap(), expected);
    // The order is checked too: map first, then clear. The first request encodes a size of 0x104 =
    // 260 bytes, which is the 65 words of the map.
    EXPECT_EQ(keys.requests(), (std::vector<unsigned long>{0x41047834UL, 0x7832UL}));
    EXPECT_EQ(keys.clears(), 1);
}

TEST_F(KeyTest, InitGoesOnWhenTheDriverRefusesTheMap) {
    keys.fail_ioctl(EINVAL, KeyModel::kSetKeymap);
    EXPECT_EQ(VX_Button_Init(), 0);
    EXPECT_EQ(keys.clears(), 1);
}

TEST_F(KeyTest, WithoutTheDeviceInitAndRequestsFail) {
    keys.fail_open(ENOENT);
    EXPECT_EQ(vxtest::stdout_of([] { EXPECT_EQ(VX_Button_Init(), -1); }), "open button[/dev/vx_button] err!\r\n");
    // A marker value: the failed read must leave the caller's word untouched.
    uint32_t raw = 7;
    EXPECT_EQ(vx_button_set_keyMap(), -1);
    EXPECT_EQ(vx_button_clear(), -1);
    EXPECT_EQ(Vx_Button_Get_Raw(&raw), -1);
    EXPECT_EQ(raw, 7u);
    EXPECT_TRUE(keys.requests().empty());
}

TEST_F(KeyTest, RawKeyWordReads) {
    ASSERT_EQ(VX_Button_Init(), 0);
    // The count shows that a null pointer is refused before a request reaches the driver.
    size_t before = keys.requests().size();
    EXPECT_EQ(Vx_Button_Get_Raw(nullptr), -1);
    EXPECT_EQ(keys.requests().size(), before);

    uint32_t raw = 0xDEAD;
    EXPECT_EQ(Vx_Button_Get_Raw(&raw), 0);
    EXPECT_EQ(raw, 0u);
    keys.set_raw(0x0E09);  // the SD-card update combination
    EXPECT_EQ(Vx_Button_Get_Raw(&raw), 0);
    EXPECT_EQ(raw, 0x0E09u);

    keys.fail_ioctl(EIO, KeyModel::kGetRaw);
    raw = 1;
    EXPECT_EQ(Vx_Button_Get_Raw(&raw), -1);
    EXPECT_EQ(raw, 1u);
}

// Keys 11 and 12 held together read 0xA, and the driver reports key code 17
// on its input device as 16-byte board events.
TEST_F(KeyTest, HeldKeysGiveTheirCodeOnTheInputDevice) {
    ASSERT_EQ(VX_Button_Init(), 0);
    // Opened before the press so that both events queue for this descriptor. Without O_NONBLOCK
    // the last read would wait for ever instead of giving EAGAIN.
    int fd = port_open("/dev/input/event2", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    char name[80] = {};
    EXPECT_GT(port_ioctl(fd, EVIOCGNAME(sizeof name - 1), name), 0);
    EXPECT_STREQ(name, "vx_button");

    // The raw word is read while the keys are held; the release afterwards makes the second event,
    // with value 0.
    EXPECT_EQ(keys.press(0xA), 17);
    uint32_t raw = 0;
    EXPECT_EQ(Vx_Button_Get_Raw(&raw), 0);
    EXPECT_EQ(raw, 0xAu);
    keys.release();

    VX_INPUT_EVENT_S ev[2];
    ASSERT_EQ(port_read(fd, ev, sizeof ev), ssize_t(sizeof ev));
    EXPECT_EQ(ev[0].type, 1);
    EXPECT_EQ(ev[0].code, VX_KEY_BRIGHT_RST);
    EXPECT_EQ(ev[0].value, 1);
    EXPECT_EQ(ev[1].code, VX_KEY_BRIGHT_RST);
    EXPECT_EQ(ev[1].value, 0);
    EXPECT_EQ(port_read(fd, ev, sizeof ev[0]), -1);  // nothing more waits
    EXPECT_EQ(errno, EAGAIN);
    port_close(fd);
}

}  // namespace
