// The soak as the test command runs it: camapp as a process on the virtual
// board clock, guiapp beside it, under a board minute of the seeded random
// walk of the board's inputs (the long soak is scripts/soak); it passes when the walk found no
// crash, hang, growth or leftover. The walk's own fault report is checked on
// programs that end at once, so that a passing soak cannot be one that sees
// nothing.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

#include "sim.h"

namespace {

// Runs the soak driver; its exit status and what it printed.
int soak(const std::string& args, std::string* out) {
    FILE* p = popen((std::string(VX_SOAK) + " " + args + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(SoakTest, ABoardMinuteOfRandomUseFindsNoFault) {
    vxsim::Sandbox sb;
    std::string out;
    EXPECT_EQ(soak("--sandbox " + sb.dir() + "/soak 1 35", &out), 0) << out;
    EXPECT_NE(out.find("soak: no fault"), std::string::npos) << out;
    const size_t at = out.find("board time ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GE(atof(out.c_str() + at + 11), 1.0) << out;
}

// Either program ending on its own is a fault the walk reports with its seed.
TEST(SoakTest, AProgramThatEndsIsAFaultWithItsSeed) {
    struct Case {
        std::string args, fault;
    };
    const Case cases[] = {
        {"--camapp /bin/true", "FAULT (seed 7 step 0 board 0 ms: the program ended before its console"},
        {"--guiapp /bin/true", "guiapp ended with status 0"},
    };
    for (const Case& c : cases) {
        vxsim::Sandbox sb;
        std::string out;
        EXPECT_EQ(soak(c.args + " --sandbox " + sb.dir() + "/soak 1 7", &out), 1) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.fault), std::string::npos) << c.args << "\n" << out;
        EXPECT_NE(out.find("FAULT (seed 7 step "), std::string::npos) << out;
    }
}

}  // namespace
