// The GUI pipe link's shared parts: how a reader cuts the byte stream into
// messages (kept tails across reads, the 64-slot limit, what is skipped),
// integer members, the write of one message on a full pipe, and the pipes'
// making with owner-only bits and no shell.
#include <gtest/gtest.h>

#include "support/stdout_of.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sim.h"
#include "vx_pipe.h"
#include "vx_pipe_msg.h"

namespace {

using vxtest::stdout_of;
using Codes = std::vector<int>;

// A message as cJSON's formatted print writes it.
std::string msg(int code) { return "{\n\t\"cmdType\":\t" + std::to_string(code) + "\n}"; }

void record(VX_INT32 code, const cJSON*, VX_VOID* arg) { static_cast<Codes*>(arg)->push_back(code); }

struct Reader {
    VX_MSG_READER_S r;
    Codes codes;
    Reader() { Vx_MsgReader_Reset(&r); }
    // Each piece arrives as the pipe would hand it: reads of at most what fits.
    void feed(const std::string& bytes) { Vx_MsgReader_Feed(&r, bytes.data(), bytes.size(), record, &codes); }
    std::string kept() const { return std::string(r.as8Text, r.u32Kept); }
};

struct SplitCase {
    const char* what;
    std::vector<std::string> pieces;
    Codes codes;
    std::string kept;
};

TEST(MessageSplit, ObjectsAreCutByTheirBracesAndHandedOverInOrder) {
    std::string sixty_five;
    Codes first_sixty_four;
    for (int code = 100; code < 165; ++code) {
        sixty_five += "{\"cmdType\":" + std::to_string(code) + "}";
        if (code < 164) first_sixty_four.push_back(code);
    }
    // 1024 bytes waiting: the first read takes 1023 and cuts 3001 after its "{".
    const std::string cut_at_1023 = std::string(1022, ' ') + msg(3001) + msg(3002);
    const SplitCase cases[] = {
        {"back to back", {msg(3001) + msg(3002) + msg(3003)}, {3001, 3002, 3003}, ""},
        {"empty object before a good one", {"{}" + msg(3001)}, {3001}, ""},
        {"no cmdType before a good one", {"{\"State\":1}" + msg(3050)}, {3050}, ""},
        {"a { inside an object opens its own slot", {"{\"cmdType\":3001,\"x\":{\"cmdType\":3002}}"}, {3002}, ""},
        {"65 objects in one read give the first 64", {sixty_five}, first_sixty_four, ""},
        {"a read cut at 1023 bytes keeps the cut message", {cut_at_1023}, {3001, 3002}, ""},
        {"a } inside a string ends the object early", {"{\"cmdType\":3041,\"Name\":\"a}b\"}" + msg(3001)}, {3001}, ""},
        {"a { inside a string is kept", {"{\"cmdType\":3041,\"Name\":\"a{b\"}"}, {3041}, ""},
        {"garbage between objects", {"xx" + msg(3001) + "}}zz{{{" + msg(3002) + "q"}, {3001, 3002}, ""},
        {"a message written in two parts", {"{\n\t\"cmdTy", "pe\":\t3001\n}"}, {3001}, ""},
        {"the second part brings the next message", {"{\"cmdType\":", "3001}{\"cmd"}, {3001}, "{\"cmd"},
        {"a lone { before a message", {"{", msg(3001)}, {3001}, ""},
        {"an unclosed object waits", {msg(3001) + "x{\"cmdType\":3002,"}, {3001}, "{\"cmdType\":3002,"},
        {"an unclosed text of a whole read is dropped", {"{" + std::string(1100, 'x') + msg(3003)}, {3003}, ""},
        {"of a whole read unclosed only the last { waits",
         {"{" + std::string(1020, 'x') + "{\"c", "mdType\":3004}"},
         {3004},
         ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reader rd;
        for (const std::string& p : c.pieces) rd.feed(p);
        EXPECT_EQ(rd.codes, c.codes);
        EXPECT_EQ(rd.kept(), c.kept);
    }
}

TEST(MessageSplit, BadInputIsSkippedWhole) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"huge code", "{\"cmdType\":99999999999}"},
        {"huge exponent", "{\"cmdType\":1e300}"},
        {"fraction", "{\"cmdType\":3001.5}"},
        {"string code", "{\"cmdType\":\"3001\"}"},
        {"true", "{\"cmdType\":true}"},
        {"null", "{\"cmdType\":null}"},
        {"array code", "{\"cmdType\":[3001]}"},
        {"no object", "[1,2] \"text\" 3001 null"},
        {"invalid UTF-8", "{\"cmdType\":3041,\"Name\":\"\xff\xfe\"}"},
        {"overlong UTF-8", "{\"cmdType\":3041,\"Name\":\"\xc0\xaf\"}"},
        {"UTF-8 surrogate", "{\"cmdType\":3041,\"Name\":\"\xed\xa0\x80\"}"},
        {"cut UTF-8", "{\"cmdType\":3041,\"Name\":\"\xe2\x82\"}"},
        {"zero byte", std::string("{\"cmdType\":3041,\"Name\":\"a\0b\"}", 29)},
        {"not JSON", "{cmdType:3001}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reader rd;
        rd.feed(c.text + msg(3001));
        EXPECT_EQ(rd.codes, Codes({3001}));  // only the good one after it
    }
    // Well-formed text beyond ASCII passes.
    Reader rd;
    rd.feed("{\"cmdType\":3041,\"Name\":\"Besprechungsr\xc3\xa4um \xe2\x82\xac \xf0\x9f\x93\xba\"}");
    EXPECT_EQ(rd.codes, Codes({3041}));
}

TEST(MessageSplit, AMegabyteBurstOfNoiseHandsNothingOverAndTheLinkGoesOn) {
    std::mt19937 rng(24);
    const char alphabet[] = "{}\":,\t\n []0123456789-.eEcmdTypeabc\\\xff";
    std::string noise(1 << 20, ' ');
    for (char& ch : noise) ch = alphabet[rng() % (sizeof alphabet - 1)];
    Reader rd;
    rd.feed(noise);
    EXPECT_EQ(rd.codes, Codes());
    rd.feed("}" + msg(3001) + msg(3002));  // a "}" ends whatever the noise left open
    EXPECT_EQ(rd.codes, Codes({3001, 3002}));
}

TEST(MessageSplit, IntegerMembers) {
    cJSON* m = cJSON_Parse(
        "{\"a\":-2147483648,\"b\":2147483647,\"c\":2147483648,\"d\":-1,\"e\":\"5\",\"f\":1.5,\"g\":1e999,\"h\":-0}");
    ASSERT_NE(m, nullptr);
    const struct {
        const char* key;
        bool ok;
        VX_INT32 value;
    } cases[] = {
        {"a", true, INT32_MIN}, {"b", true, INT32_MAX}, {"c", false, 7}, {"d", true, -1}, {"e", false, 7},
        {"f", false, 7},        {"g", false, 7},        {"h", true, 0},  {"x", false, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        VX_INT32 v = 7;
        EXPECT_EQ(Vx_Msg_GetInt(m, c.key, &v), c.ok ? VX_TRUE : VX_FALSE);
        EXPECT_EQ(v, c.value);
    }
    cJSON_Delete(m);
}

// ---- writing, the pipes ----

struct PipeTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override { vxsim::make_dirs("/mnt/UDISK"); }
    static mode_t mode_of(const char* board_path) {
        struct stat st;
        return ::lstat(vxsim::host_path(board_path).c_str(), &st) == 0 ? st.st_mode : 0;
    }
};

TEST_F(PipeTest, PipesAreMadeOwnerOnlyWithoutAShell) {
    EXPECT_EQ(Vx_Pipe_Make(MINIGUI_READ), 0);
    EXPECT_EQ(mode_of(MINIGUI_READ), S_IFIFO | 0600);
    // One left by an earlier run is used, with its bits set back.
    ::chmod(vxsim::host_path(MINIGUI_READ).c_str(), 0704);
    EXPECT_EQ(Vx_Pipe_Make(MINIGUI_READ), 0);
    EXPECT_EQ(mode_of(MINIGUI_READ), S_IFIFO | 0600);
    EXPECT_EQ(vxsim::shell_log(), std::vector<std::string>());
}

TEST_F(PipeTest, ANodeThatIsNotOurFifoIsRefused) {
    vxsim::write_file(MINIGUI_READ, "plain file");
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(Vx_Pipe_Make(MINIGUI_READ), VX_PIPE_REFUSED); }),
              "gui pipe /mnt/UDISK/UVC_MiniGUI refused: not a FIFO\n");
    EXPECT_EQ(vxsim::read_file(MINIGUI_READ), "plain file");

    // A link to a FIFO is no FIFO at the pipe's path.
    ASSERT_EQ(::mkfifo(vxsim::host_path("/mnt/UDISK/other").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("other", vxsim::host_path(MINIGUI_WRITE).c_str()), 0);
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(Vx_Pipe_Make(MINIGUI_WRITE), VX_PIPE_REFUSED); }),
              "gui pipe /mnt/UDISK/MiniGUI_UVC refused: not a FIFO\n");

    // Ownership (no second user in a test: the check itself).
    struct stat st {};
    st.st_mode = S_IFIFO | 0600;
    st.st_uid = ::geteuid();
    EXPECT_EQ(Vx_Pipe_Refusal(&st), nullptr);
    st.st_uid = ::geteuid() + 1;
    EXPECT_STREQ(Vx_Pipe_Refusal(&st), "owned by another user");

    // The open descriptor is checked too.
    const int fd = ::open(vxsim::host_path(MINIGUI_READ).c_str(), O_RDONLY);
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Vx_Pipe_CheckFd(fd, MINIGUI_READ), VX_PIPE_REFUSED); }),
              "gui pipe /mnt/UDISK/UVC_MiniGUI refused: not a FIFO\n");
    ::close(fd);
}

TEST_F(PipeTest, AWriteThatDoesNotGoOutWholeIsReportedWithItsCode) {
    ASSERT_EQ(Vx_Pipe_Make(MINIGUI_READ), 0);
    const int fd = ::open(vxsim::host_path(MINIGUI_READ).c_str(), OPEN_MODE);
    ASSERT_GE(fd, 0);
    cJSON* m = Vx_Msg_Create(3001);
    EXPECT_EQ(Vx_Msg_Write(fd, m), 0);

    // Fill the pipe but for one page: a message longer than the pipe's
    // atomic size goes out in part, a short one then not at all.
    const int cap = ::fcntl(fd, F_GETPIPE_SZ);
    const std::string fill(size_t(cap) - 4096 - msg(3001).size(), 'f');
    ASSERT_EQ(::write(fd, fill.data(), fill.size()), ssize_t(fill.size()));
    cJSON* big = Vx_Msg_Create(3041);
    cJSON_AddStringToObject(big, "Name", std::string(5000, 'n').c_str());
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Vx_Msg_Write(fd, big), -1); }),
              "gui pipe: message 3041 cut: 4096 of 5033 bytes written\n");
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Vx_Msg_Write(fd, m), -1); }),
              "gui pipe: message 3001 not sent: Resource temporarily unavailable\n");
    // A link that never opened fails without a line.
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(Vx_Msg_Write(-1, m), -1); }), "");

    // What went out whole is there, byte for byte.
    std::string got(msg(3001).size(), '\0');
    ASSERT_EQ(::read(fd, &got[0], got.size()), ssize_t(got.size()));
    EXPECT_EQ(got, msg(3001));
    cJSON_Delete(big);
    cJSON_Delete(m);
    ::close(fd);
}

}  // namespace
