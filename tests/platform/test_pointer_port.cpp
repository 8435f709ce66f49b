// The board's pointer port, whose two sides live in the two programs'
// processes: the console's lines become the packets and reports that the
// front-end reads from its device nodes, what is plugged reaches a front-end
// that starts later, and a console without a front-end says so.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pointer_port.h"
#include "port_dev.h"
#include "sim.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PointerPortTest : ::testing::Test {
    vxsim::Sandbox sb;
    std::unique_ptr<vxboard::PointerPort> console = std::make_unique<vxboard::PointerPort>("mouse");
    std::unique_ptr<vxboard::PointerPortDevices> devices = std::make_unique<vxboard::PointerPortDevices>();

    std::string cmd(const std::string& line) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        return console->command(op, in);
    }
    // The device list's names, as the front-end looks them up.
    std::string names() { return vxsim::shell_run("cat /proc/bus/input/devices | grep -nr \"Name=\"").out; }
    // What a node hands out once `n` bytes have come (waits in real time, bounded).
    Bytes take(const char* node, size_t n) {
        Bytes out(n);
        const int fd = port_open(node, O_RDONLY | O_NONBLOCK);
        size_t got = 0;
        vxsim::clock_hold_until(
            [&] {
                const ssize_t r = fd >= 0 ? port_read(fd, out.data() + got, n - got) : -1;
                if (r > 0) got += size_t(r);
                return got == n;
            },
            5000);
        if (fd >= 0) port_close(fd);
        out.resize(got);
        return out;
    }
    // A tablet report: event, report id, X at 10-11, Y at 14-15.
    static Bytes report(uint8_t event, uint8_t id, int x, int y) {
        Bytes r(16, 0);
        r[8] = event;
        r[9] = id;
        r[10] = uint8_t(x >> 8);
        r[11] = uint8_t(x);
        r[14] = uint8_t(y >> 8);
        r[15] = uint8_t(y);
        return r;
    }
};

TEST_F(PointerPortTest, MouseLinesBecomeMousedevPackets) {
    ASSERT_TRUE(devices->listening());
    EXPECT_NE(names().find("USB Optical Mouse"), std::string::npos);
    struct Case {
        const char* line;
        Bytes packets;  // 3 bytes each: buttons with bit 3 and the signs, dx, dy (up positive)
    };
    const Case cases[] = {
        {"pointer move 300 -10", {0x08, 127, 10, 0x08, 127, 0, 0x08, 46, 0}},
        {"pointer move -5 200", {0x38, 0xFB, 0x81, 0x28, 0, 0xB7}},
        {"pointer press", {0x09, 0, 0}},
        {"pointer move 1 0", {0x09, 1, 0}},
        {"pointer release", {0x08, 0, 0}},
        {"pointer click right", {0x0A, 0, 0, 0x08, 0, 0}},
        {"pointer press middle", {0x0C, 0, 0}},
        {"pointer release middle", {0x08, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cmd(c.line), "ok");
        EXPECT_EQ(take("/dev/input/mice", c.packets.size()), c.packets);
    }
    for (const char* bad : {"pointer move 1", "pointer move 4001 0", "pointer move x 1", "pointer press thumb",
                            "pointer wiggle", "pointer plug trackball", "pen down 10 10", "pen up"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cmd(bad).compare(0, 6, "error "), 0);
    }
    EXPECT_EQ(devices->model().mice_pending(), 0u);
}

TEST_F(PointerPortTest, PenLinesBecomeTabletReports) {
    ASSERT_EQ(cmd("pointer plug zna2"), "ok");
    ASSERT_TRUE(vxsim::clock_hold_until([&] { return names().find("ZNA-2") != std::string::npos; }, 5000));
    struct Case {
        const char* line;
        std::vector<Bytes> reports;
    };
    const Case cases[] = {
        // A pen coming down hovers over the place first.
        {"pen down 8000 5000", {report(0x10, 0x10, 8000, 5000), report(0x11, 0x10, 8000, 5000)}},
        {"pen move 8100 4900", {report(0x11, 0x10, 8100, 4900)}},
        {"pen up", {report(0x10, 0x10, 8100, 4900)}},
        {"pen move 16000 10000", {report(0x10, 0x10, 16000, 10000)}},
        {"pen erase 10 20", {report(0x13, 0x10, 10, 20)}},
        {"pen shortcut 4", {Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x4B, 0x11, 0, 4, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(cmd(c.line), "ok");
        Bytes want;
        for (const Bytes& r : c.reports) want.insert(want.end(), r.begin(), r.end());
        EXPECT_EQ(take("/dev/input/event3", want.size()), want);
    }
    for (const char* bad : {"pen down 16001 0", "pen move 0 10001", "pen down -1 0", "pen shortcut 256", "pen tap"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(cmd(bad).compare(0, 6, "error "), 0);
    }
}

TEST_F(PointerPortTest, WithoutAFrontEndTheConsoleSaysSoAndALaterOneFindsWhatIsPlugged) {
    devices.reset();
    EXPECT_EQ(cmd("pointer move 1 1"), "error no front-end on the board");
    EXPECT_EQ(cmd("pointer plug znb"), "error no front-end on the board");
    devices = std::make_unique<vxboard::PointerPortDevices>();
    EXPECT_NE(names().find("ZNB"), std::string::npos);
    EXPECT_EQ(cmd("pointer unplug"), "ok");
    EXPECT_TRUE(vxsim::clock_hold_until([&] { return names().find("ZNB") == std::string::npos; }, 5000));
    EXPECT_EQ(cmd("pointer move 1 1"), "error no pointer device plugged (pointer plug mouse)");
}

}  // namespace
