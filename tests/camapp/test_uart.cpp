// Serial port layer on a real pseudo-terminal: speed, line format, raw reads.
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <functional>
#include <future>
#include <string>
#include <vector>

#include "port_dev.h"
#include "sim.h"
#include "uart_model.h"
#include "vx_uart.h"

namespace {

using vxtest::stdout_of;

// Each test opens the simulated /dev/ttyS3 into fd, and uart plays the far end that sends bytes to
// it. TearDown hands over fd even when it is still -1, so a test whose port is already closed must
// set fd back to -1.
struct UartTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxboard::UartModel uart;
    int fd = -1;
    void TearDown() override { VX_Unit_Uart(fd); }

    termios attrs() const {
        // Zeroed first, so a failed tcgetattr yields no stray flags. ASSERT cannot be used here
        // because the function returns a value.
        termios t{};
        EXPECT_EQ(tcgetattr(fd, &t), 0);
        return t;
    }
    // What the port has received, once it has arrived.
    std::string read_all(size_t want) {
        std::string got;
        char buf[64];
        while (got.size() < want) {
            pollfd p{fd, POLLIN, 0};
            // Reads do not block, so poll does the waiting. After 5 s of silence the loop gives up
            // and returns the bytes so far, and the caller's comparison fails instead of hanging.
            if (::poll(&p, 1, 5000) <= 0) break;
            int n = Read_Uart(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, size_t(n));
        }
        return got;
    }
};

TEST_F(UartTest, InitSetsNineThousandSixHundredRawEightNOne) {
    std::string out = stdout_of([&] { fd = VX_Init_Uart("/dev/ttyS3", 0); });
    ASSERT_GE(fd, 0);
    EXPECT_EQ(out, "set speed 9600\nset databits 8\n");
    termios t = attrs();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B9600));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHOE | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (INPCK | ICRNL | IGNCR | INLCR | IXON | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & (ONLCR | OCRNL), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);

    // Reads return at once with nothing waiting, and bytes pass untranslated.
    char c;
    // With both VMIN = 0 and O_NONBLOCK set, an empty read may give 0 or -1, so either passes.
    EXPECT_LE(Read_Uart(fd, &c, 1), 0);
    // Bytes a cooked line would alter or swallow: 0x0D and 0x0A by newline mapping, 0x03 as
    // interrupt, 0x13 and 0x11 as flow control, and 0xFF by stripping the top bit.
    const std::vector<uint8_t> frame = {0x0D, 0x03, 0x13, 0x11, 0x0A, 0xFF};
    ASSERT_TRUE(uart.send(frame));
    EXPECT_EQ(read_all(frame.size()), std::string(frame.begin(), frame.end()));
}

// A pseudo-terminal keeps 8 data bits and no parity bit whatever is asked
// (the kernel's pty driver forces them); the other flags are as set.
TEST_F(UartTest, ParityTable) {
    fd = VX_Init_Uart("/dev/ttyS3", 0);
    ASSERT_GE(fd, 0);
    struct Case {
        int databits, stopbits, parity;
        const char* printed;
        tcflag_t set, clear;
        bool input_check;
    };
    // As PARENB cannot be seen here, even parity shows as INPCK on with PARODD off, and odd as
    // both on. A zero mask checks nothing.
    const Case cases[] = {
        {7, 2, 'E', "set stopbits 2\n", CSTOPB, PARODD, true},
        {8, 1, 'o', "set databits 8\n", PARODD, CSTOPB, true},
        {8, 1, 's', "set databits 8\nset parity s\n", 0, CSTOPB, false},
        {8, 2, 'n', "set databits 8\nset stopbits 2\n", CSTOPB, 0, false},
    };
    for (const auto& c : cases) {
        // Back to 8N1 before each row, so flags from the last one cannot leak: INPCK left by 'o'
        // would fail 's'.
        stdout_of([&] { set_Parity(fd, 8, 1, 'N'); });
        int r = -1;
        EXPECT_EQ(stdout_of([&] { r = set_Parity(fd, c.databits, c.stopbits, c.parity); }), c.printed);
        EXPECT_EQ(r, 0);
        termios t = attrs();
        EXPECT_EQ(t.c_cflag & c.set, c.set) << char(c.parity);
        EXPECT_EQ(t.c_cflag & c.clear, 0u) << char(c.parity);
        EXPECT_EQ(bool(t.c_iflag & INPCK), c.input_check) << char(c.parity);
    }
}

TEST_F(UartTest, UnsupportedLineFormatsChangeNothing) {
    fd = VX_Init_Uart("/dev/ttyS3", 0);
    ASSERT_GE(fd, 0);
    struct Case {
        int databits, stopbits, parity;
        const char* printed;
    };
    // The last two rows are refused only after the data bits were accepted and printed; even so,
    // nothing may reach the port.
    const Case cases[] = {
        {9, 1, 'N', "Unsupported data sizen\n"},
        {8, 1, 'X', "set databits 8\nUnsupported parity\n"},
        {8, 3, 'N', "set databits 8\nUnsupported stopbits!\n"},
    };
    termios before = attrs();
    for (const auto& c : cases) {
        int r = 0;
        EXPECT_EQ(stdout_of([&] { r = set_Parity(fd, c.databits, c.stopbits, c.parity); }), c.printed);
        EXPECT_EQ(r, -1);
        termios after = attrs();
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
    }
}

TEST_F(UartTest, SpeedOutsideTheTableLeavesThePortAsItWas) {
    fd = VX_Init_Uart("/dev/ttyS3", 3);
    ASSERT_GE(fd, 0);
    termios t = attrs();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
    // The line is printed even for a speed that is not applied, so only the attributes read back
    // tell the result.
    EXPECT_EQ(stdout_of([&] { set_speed(fd, 4800); }), "set speed 4800\n");
    t = attrs();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B57600));
}

TEST_F(UartTest, BadIndexOrPathOpensNothing) {
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(VX_Init_Uart("/dev/ttyS3", 5), -1); }), "Unsupported speed index 5\n");
    EXPECT_EQ(VX_Init_Uart("/dev/ttyS3", -1), -1);
    EXPECT_EQ(vxsim::dev_open_count("/dev/ttyS3"), 0);

    // rfind from position 0 is a prefix test; whatever follows the message is left open.
    EXPECT_EQ(vxtest::stderr_of([] { EXPECT_EQ(VX_Init_Uart("/dev/ttyS7", 0), -1); }).rfind("open error\r\n", 0), 0u);
}

TEST_F(UartTest, ReopenAtAnotherSpeed) {
    fd = VX_Init_Uart("/dev/ttyS3", 0);
    ASSERT_GE(fd, 0);
    int fresh = -1;
    EXPECT_EQ(VX_Uart_SetSpeed(fd, "/dev/ttyS3", 4, &fresh), 0);
    // Taken over before the assertion, so that TearDown gets the new descriptor even if a later
    // check fails.
    fd = fresh;
    ASSERT_GE(fd, 0);
    termios t = attrs();
    EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(VX_Uart_SetSpeed(fd, "/dev/ttyS3", 9, &fresh), -1);
    fd = -1;  // closed by the failed reopen
}

TEST_F(UartTest, ReceiveWaitsOneHundredMilliseconds) {
    fd = VX_Init_Uart("/dev/ttyS3", 0);
    ASSERT_GE(fd, 0);
    vxsim::VirtualClock clock;
    char buf[8];
    auto pending = std::async(std::launch::async, [&] { return VX_Uart_Recv(fd, buf, sizeof buf); });
    // The receiver must be asleep on the virtual clock before time moves; otherwise its 100 ms
    // could start after the advance and the 99 + 1 steps would not end it.
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(99);
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    vxsim::clock_advance_ms(1);
    EXPECT_EQ(pending.get(), 0);

    ASSERT_TRUE(uart.send({0xA5, 0x5A}));
    pending = std::async(std::launch::async, [&] { return VX_Uart_Recv(fd, buf, sizeof buf); });
    ASSERT_EQ(pending.get(), 2);  // the data ends the wait; no time passes
    // Plain char may be signed, and 0xA5 would then compare as a negative number.
    EXPECT_EQ(uint8_t(buf[0]), 0xA5);
    EXPECT_EQ(clock.grace_timeouts(), 0);
}

}  // namespace
