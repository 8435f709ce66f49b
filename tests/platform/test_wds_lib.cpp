// The wireless-display library's stand-in: a session carries what is written
// between start and stop into the stream file; calls out of order and
// injected faults are refused and counted, never carried.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screenrelay.h"
#include "sim.h"
#include "wds_sim.h"

namespace {

// Checks the wireless-display calls against the simulator's own record of them. One test walks a
// table of calls through the session's states, the other arms faults and shows that each refuses a
// set number of calls before the next succeeds. Both then compare the return codes with the
// simulator's counters and carried bytes. The simulator's state and the event sum outlive a test,
// so the fixture resets them before each one.
int g_events = 0;
// Sums the event codes rather than counting calls, so one notify(3) leaves 3.
void on_link(int event, void*) { g_events += event; }

struct WdsLibTest : ::testing::Test {
    vxsim::Sandbox sb;
    void SetUp() override {
        vxwds::reset();
        g_events = 0;
    }
    void TearDown() override { vxwds::reset(); }
};

int write(const std::string& s) {
    std::vector<unsigned char> b(s.begin(), s.end());
    return Vx_Wds_StreamWriteFrame(b.data(), int(b.size()));
}

TEST_F(WdsLibTest, CallsInOrderAndOutOfOrder) {
    struct Step {
        const char* call;
        int result;
    };
    const Step steps[] = {
        {"write a", -1},                                                  // no stream yet
        {"start", -1},                                                    // not initialised
        {"stop", -1},    {"init", 0},     {"start", 0}, {"start", -1},    // already open
        {"write ab", 0}, {"write cd", 0}, {"stop", 0},  {"write e", -1},  // closed again
        {"start", -1},                                                    // a new session needs a new init
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.call);
        const std::string c = s.call;
        int r = 0;
        if (c == "init") r = Vx_Wds_StreamInit();
        if (c == "start") r = Vx_Wds_StreamStart(on_link);
        if (c == "stop") r = Vx_Wds_StreamStop();
        // The text after the six characters of "write " is the payload: "write ab" sends two
        // bytes.
        if (c.rfind("write ", 0) == 0) r = write(c.substr(6));
        EXPECT_EQ(r, s.result);
    }
    const vxwds::Stats st = vxwds::stats();
    EXPECT_EQ(st.chunks, 2);
    EXPECT_EQ(st.bytes, 4);
    EXPECT_EQ(st.refused_writes, 2);
    // The first start and stop, the start while open and the start after the stop.
    EXPECT_EQ(st.refused_calls, 4);
    const std::vector<unsigned char> carried = vxwds::stream();
    EXPECT_EQ(std::string(carried.begin(), carried.end()), "abcd");
    // Refused calls are logged too, so seven entries appear; writes are not among them.
    EXPECT_EQ(vxwds::calls(), (std::vector<std::string>{"start", "stop", "init", "start", "start", "stop", "start"}));
    EXPECT_TRUE(vxwds::outstanding().empty());
}

TEST_F(WdsLibTest, FaultsRefuseTheNextCallsThenTheLibraryBehaves) {
    vxwds::fail_inits(1);
    EXPECT_EQ(Vx_Wds_StreamInit(), -1);
    EXPECT_EQ(Vx_Wds_StreamInit(), 0);
    vxwds::fail_starts(1);
    EXPECT_EQ(Vx_Wds_StreamStart(on_link), -1);
    EXPECT_EQ(Vx_Wds_StreamStart(on_link), 0);
    EXPECT_EQ(vxwds::outstanding(), std::vector<std::string>{"stream started"});
    vxwds::fail_writes(2);
    EXPECT_EQ(write("x"), -1);
    EXPECT_EQ(write("y"), -1);
    EXPECT_EQ(write("z"), 0);
    // The armed faults are used up by now, so the null buffer itself is refused.
    EXPECT_EQ(Vx_Wds_StreamWriteFrame(nullptr, 4), -1);
    vxwds::notify(3);
    EXPECT_EQ(g_events, 3);
    EXPECT_EQ(Vx_Wds_StreamStop(), 0);
    const std::vector<unsigned char> carried = vxwds::stream();
    EXPECT_EQ(std::string(carried.begin(), carried.end()), "z");
    // Two injected faults, x and y, plus the null buffer.
    EXPECT_EQ(vxwds::stats().refused_writes, 3);
}

}  // namespace
