// File logger, small tools and the UDP responder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"
#include "vx_log.h"
#include "vx_tool.h"
#include "vx_udp.h"
#include "udp_net_model.h"

namespace {

using vxtest::stdout_of;

using Bytes = std::vector<VX_UINT8>;

constexpr int64_t kMar5At140709 = 1709647629;  // 2024-03-05 14:07:09 UTC

// The log file and the threshold are process-wide, so each test starts from a fixed clock and
// hands both back at the end. The expected strings can therefore hold exact time stamps.
struct LogToolTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    void SetUp() override {
        // The expected names and prefixes are in local time. Pinning the zone to UTC and calling
        // tzset, before the code under test reads the clock, makes them come out as 14:07:09 on a
        // host in another zone too.
        setenv("TZ", "UTC", 1);
        tzset();
        // The second argument is the part below a second in microseconds; the time text test reads
        // it back as 123:456.
        vxsim::clock_set_realtime(kMar5At140709, 123456);
    }
    void TearDown() override {
        log_close();
        // The threshold test leaves -3 behind, which would let lower levels into the logs of later
        // tests.
        log_set_level(4);
    }
};

TEST_F(LogToolTest, LogWritesOnlyLevelsFromTheThresholdToFatal) {
    EXPECT_EQ(log_print(4, "not open\n"), 0);
    ASSERT_EQ(log_init("/var/log/cam.txt"), 0);

    struct Case {
        int level;
        int result;
    };
    // An accepted line returns the length of its own text without the prefix: "L4..\n" is 5
    // characters. Level 3 is below the threshold of 4, while 6 and -1 lie outside the named
    // levels.
    const Case cases[] = {{3, 0}, {6, 0}, {-1, 0}, {4, 5}, {5, 5}};
    for (const auto& c : cases) EXPECT_EQ(log_print(c.level, "L%d..\n", c.level), c.result) << c.level;
    // Comparing the whole file also shows that the three refused levels left nothing behind.
    EXPECT_EQ(vxsim::read_file("/var/log/cam.txt"),
              "[2024-03-05 14:07:09] : [ERROR] L4..\n"
              "[2024-03-05 14:07:09] : [FATAL] L5..\n");

    // Levels without a name stay unwritten whatever the threshold.
    EXPECT_EQ(log_set_level(-3), -3);
    EXPECT_EQ(log_get_level(), -3);
    // -1 passes a threshold of -3, so a result of 0 here can come only from a separate check of
    // the level's range.
    EXPECT_EQ(log_print(-1, "x\n"), 0);
    EXPECT_EQ(log_print(0, "t\n"), 2);
    EXPECT_THAT(vxsim::read_file("/var/log/cam.txt"), testing::EndsWith("[TRACE] t\n"));

    log_close();
    EXPECT_EQ(log_print(5, "closed\n"), 0);
    log_close();  // twice is harmless
}

TEST_F(LogToolTest, TimedLogFilesAreNamedByTheLocalTime) {
    // The base path gets "-YYYYMMDD_HHMMSS" and an extension, which is .txt here but .log after
    // log_time_reinit.
    ASSERT_EQ(log_time_init("/var/log/cam"), 0);
    EXPECT_EQ(log_print(4, "x=%d\n", 1), 4);
    EXPECT_EQ(vxsim::read_file("/var/log/cam-20240305_140709.txt"), "[2024-03-05 14:07:09] : [ERROR] x=1\n");

    // The name has a resolution of one second, so the clock must move for the reopened log to get
    // a name of its own.
    vxsim::clock_advance_ms(1000);
    ASSERT_EQ(log_time_reinit("/var/log/cam"), 0);
    log_print(4, "y\n");
    EXPECT_EQ(vxsim::read_file("/var/log/cam-20240305_140710.log"), "[2024-03-05 14:07:10] : [ERROR] y\n");
    EXPECT_EQ(vxsim::read_file("/var/log/cam-20240305_140709.txt"), "[2024-03-05 14:07:09] : [ERROR] x=1\n");
}

TEST_F(LogToolTest, FailedOpenIsReportedAndLogsNothing) {
    std::string out = stdout_of([] { EXPECT_EQ(log_init("/var/log/none/cam.txt"), -1); });
    EXPECT_EQ(out, "log init fopen[/var/log/none/cam.txt] failed[No such file or directory]\r\n");
    EXPECT_EQ(log_print(4, "lost\n"), 0);

    // A failed reopen leaves no file behind the lock; lines are dropped, not crashed on.
    ASSERT_EQ(log_init("/var/log/a.txt"), 0);
    out = stdout_of([] { EXPECT_EQ(log_reinit("/var/log/none/b.txt"), -1); });
    EXPECT_EQ(out, "log init fopen[/var/log/none/b.txt] failed[No such file or directory]\r\n");
    // The earlier a.txt is no fallback: once a reopen has failed, lines are dropped until another
    // reopen succeeds.
    EXPECT_EQ(log_print(4, "lost\n"), 0);
    ASSERT_EQ(log_reinit("/var/log/c.txt"), 0);
    EXPECT_EQ(log_print(4, "kept\n"), 5);
    EXPECT_THAT(vxsim::read_file("/var/log/c.txt"), testing::EndsWith("kept\n"));
}

TEST_F(LogToolTest, LockedBlockIsWrittenWithoutPrefixes) {
    EXPECT_EQ(log_lock_start("none\n"), 0);  // no log: no lock taken either
    ASSERT_EQ(log_init("/var/log/cam.txt"), 0);
    // The block calls return the length of the formatted text as log_print does: "a1\n" gives 3.
    EXPECT_EQ(log_lock_start("a%d\n", 1), 3);
    EXPECT_EQ(log_lock_print("b\n"), 2);
    EXPECT_EQ(log_lock_end("c\n"), 2);
    EXPECT_EQ(log_print(4, "d\n"), 2);  // the lock was given back
    EXPECT_EQ(vxsim::read_file("/var/log/cam.txt"), "a1\nb\nc\n[2024-03-05 14:07:09] : [ERROR] d\n");
}

// A block opened while no log is open takes no lock, so its end must not give
// one back: an extra release would let two writers in at once later on.
TEST_F(LogToolTest, BlockWithoutALogLeavesTheLockWhole) {
    ASSERT_EQ(log_init("/var/log/a.txt"), 0);
    stdout_of([] { EXPECT_EQ(log_reinit("/var/log/none/b.txt"), -1); });
    EXPECT_EQ(log_lock_start("x\n"), 0);
    EXPECT_EQ(log_lock_end("y\n"), 0);
    ASSERT_EQ(log_reinit("/var/log/c.txt"), 0);

    EXPECT_EQ(log_lock_start("a\n"), 2);
    std::atomic<bool> done{false};
    // This writer starts while the main thread holds the block's lock. It sets done only after
    // log_print returns, so done stays false as long as it is kept waiting.
    std::thread other([&] {
        log_print(4, "t\n");
        done = true;
    });
    // The other line may only come after the block; a broken lock lets it in now.
    for (int i = 0; i < 100000 && !done; ++i) std::this_thread::yield();
    EXPECT_FALSE(done);
    EXPECT_EQ(log_lock_end("b\n"), 2);
    // Joining first makes sure the other line is in the file before it is read.
    other.join();
    EXPECT_EQ(vxsim::read_file("/var/log/c.txt"), "a\nb\n[2024-03-05 14:07:09] : [ERROR] t\n");
}

TEST_F(LogToolTest, TimeTextsComeFromTheBoardClock) {
    char buf[64];
    // The result is the milliseconds within the current minute: 9 s * 1000 + 123 ms = 9123.
    EXPECT_EQ(VX_TOOL_GetCurrentTime(buf, sizeof buf), 9123);
    EXPECT_STREQ(buf, "2024-03-05 14:07:09:123:456");
    char small[11];
    memset(small, '#', sizeof small);
    // Eleven bytes hold ten characters and the terminator, so the text is cut after the date while
    // the result stays the same.
    EXPECT_EQ(VX_TOOL_GetCurrentTime(small, sizeof small), 9123);
    EXPECT_STREQ(small, "2024-03-05");
    EXPECT_EQ(VX_TOOL_GetCurrentTime(nullptr, 10), -1);

    // Six digits for year, month and day plus the terminator fill this buffer exactly.
    char date[7];
    EXPECT_EQ(Vx_Tool_Get_SystemTime(date), 0);
    EXPECT_STREQ(date, "240305");
    EXPECT_EQ(Vx_Tool_Get_SystemTime(nullptr), -1);
}

TEST(ToolTest, WordsPackLeastSignificantByteFirst) {
    struct Case {
        VX_UINT32 value;
        Bytes bytes;
    };
    // 258 is 1 * 256 + 2, so the bytes are 02 01 00 00. Both directions are checked against this
    // table and not just against each other, where two matching mistakes would cancel out.
    const Case cases[] = {
        {258, {0x02, 0x01, 0x00, 0x00}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        Bytes b(4);
        Vx_Tool_U328ToByte(b.data(), c.value);
        EXPECT_EQ(b, c.bytes) << c.value;
        EXPECT_EQ(Vx_Tool_8ByteToU32(c.bytes.data()), c.value);
    }
}

TEST(ToolTest, MemcpyHandlesOverlapBothWays) {
    struct Case {
        int from, to;
        const char* result;
    };
    // Copying 4 bytes from 0 to 2 must give "ababcd"; a plain forward byte loop would read bytes
    // it had already overwritten and give "ababab". From 2 to 0 it is a backward loop that would
    // go wrong.
    const Case cases[] = {{0, 2, "ababcd"}, {2, 0, "cdefef"}, {0, 0, "abcdef"}};
    for (const auto& c : cases) {
        char text[] = "abcdef";
        EXPECT_EQ(Vx_Tool_Memcpy(text + c.to, text + c.from, 4), text + c.to);
        EXPECT_STREQ(text, c.result) << c.from << "->" << c.to;
    }
    char buf[4] = {1, 2, 3, 4};
    // Only three of the four bytes are set, so the last one must keep its 4.
    EXPECT_EQ(Vx_Too_Memset(buf, 0x5A, 3), 0);
    EXPECT_EQ(std::string(buf, 4), "ZZZ\x04");
}

TEST(ToolTest, ArrayToStrWritesLowerCaseHex) {
    const VX_UINT8 bytes[] = {0x12, 0xAB, 0x05};
    // Six digits, two gaps, two brackets and the terminator make 11 bytes. The formula does not
    // cover an empty array, whose "[]" needs 3.
    char text[3 * 3 + 2];
    memset(text, '#', sizeof text);
    EXPECT_EQ(Vx_Tool_ArrayToStr(bytes, 3, text), 0);
    EXPECT_STREQ(text, "[12 ab 05]");
    Vx_Tool_ArrayToStr(bytes, 0, text);
    EXPECT_STREQ(text, "[]");
}

// In order: the frame marker, the escape byte, and the bytes that follow the escape to mean a
// marker or an escape. So 7E is sent as 7D 5E, and 7D as 7D 5D.
const VX_TOOL_RULE_S kRule = {0x7E, 0x7D, 0x5E, 0x5D};

TEST(ToolTest, StuffingFramesAndEscapesMarkerAndEscape) {
    const Bytes in = {0x01, 0x7E, 0x7D};
    // In the worst case every byte is escaped and two markers are added: 2 * 3 + 2 = 8. Here two
    // of the three bytes need an escape, which gives 7.
    Bytes framed(2 * in.size() + 2);
    ASSERT_EQ(Vx_Tool_AssembleByRules(framed.data(), in.data(), VX_UINT32(in.size()), &kRule), 7u);
    framed.resize(7);
    EXPECT_EQ(framed, (Bytes{0x7E, 0x01, 0x7D, 0x5E, 0x7D, 0x5D, 0x7E}));

    Bytes out(16, 0xEE);
    // Destuffing takes the payload without its markers, hence the start at +1 and the length 7 - 2
    // = 5.
    EXPECT_EQ(Vx_Tool_DisassembleByRule(out.data(), framed.data() + 1, 5, 16, &kRule), 3u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), in);
}

TEST(ToolTest, DestuffingRefusesBadInput) {
    struct Case {
        const char* what;
        Bytes in;
        VX_UINT16 limit;
        const VX_TOOL_RULE_S* rule;
        Bytes out;
    };
    // The length must stay below the limit: 2 bytes with a limit of 2 are already refused. A
    // refusal returns 0, but a lone escape at the end is just dropped and the bytes before it are
    // kept.
    const Case cases[] = {
        {"escape then 0x00", {0x01, 0x7D, 0x00}, 16, &kRule, {}},
        {"no rule", {0x01}, 16, nullptr, {}},
        {"length at the limit", {0x01, 0x02}, 2, &kRule, {}},
        {"length above the limit", {0x01, 0x02, 0x03}, 2, &kRule, {}},
        {"marker copied as it is", {0x7E, 0x01}, 16, &kRule, {0x7E, 0x01}},
        {"escape at the end", {0x01, 0x7D}, 16, &kRule, {0x01}},
    };
    for (const auto& c : cases) {
        Bytes out(16, 0xEE);
        VX_UINT32 n = Vx_Tool_DisassembleByRule(out.data(), c.in.data(), VX_UINT16(c.in.size()), c.limit, c.rule);
        EXPECT_EQ(n, c.out.size()) << c.what;
        EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.out) << c.what;
    }
}

TEST(UdpTest, AnswersTheLastSenderOnTheBoardsNetwork) {
    vxboard::UdpNetModel net;
    // A port another program holds: no socket, and a receive then fails instead of waiting forever.
    net.hold_port(5000);
    EXPECT_EQ(VX_Udp_Init(5000), -1);
    EXPECT_EQ(net.open_sockets(), 0);
    char buf[64];
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(VX_Udp_Recv(buf, sizeof buf), -1); }), "udp select err...\n");

    ASSERT_EQ(VX_Udp_Init(5001), 0);
    EXPECT_EQ(VX_Udp_Recv(nullptr, 10), -1);
    EXPECT_EQ(VX_Udp_Recv(buf, 0), -1);

    const sockaddr_in peer = vxboard::udp_address("192.168.1.20", 40000);
    // The datagram is queued before the receive, which would otherwise wait for one.
    ASSERT_TRUE(net.send(5001, "ping", peer));
    ASSERT_EQ(VX_Udp_Recv(buf, sizeof buf), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    // The send takes no address: it goes to the peer of the last receive. It returns 0 on success,
    // not a byte count as the receive does.
    EXPECT_EQ(VX_Udp_Send("pong!", 5), 0);
    net.fail_sends(1);
    EXPECT_EQ(VX_Udp_Send("lost", 4), -1);
    const std::vector<vxboard::UdpNetModel::Datagram> sent = net.sent();
    // The failed send must not be recorded, so "pong!" is the one datagram that left.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data, "pong!");
    EXPECT_EQ(sent[0].peer.sin_addr.s_addr, peer.sin_addr.s_addr);
    EXPECT_EQ(sent[0].peer.sin_port, peer.sin_port);

    // Bound again: the old socket is given back first.
    ASSERT_EQ(VX_Udp_Init(5002), 0);
    EXPECT_EQ(net.open_sockets(), 1);
    // Port 5001 has no socket any more, so a datagram sent to it is not delivered.
    EXPECT_FALSE(net.send(5001, "late", peer));
}

}  // namespace
