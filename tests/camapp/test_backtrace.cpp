// Fatal-signal dump: at most 16 frames, then the signal's own ending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "sim.h"
#include "support/child_run.h"
#include "support/stdout_of.h"
#include "vx_backtrace.h"

namespace {

__attribute__((noinline)) int deep(int n) {
    if (n == 0) {
        dump();
        return 0;
    }
    int r = deep(n - 1);
    asm volatile("" ::: "memory");  // no tail call: every level keeps its frame
    return r + 1;
}

TEST(BacktraceTest, DeepStackPrintsSixteenNumberedFrames) {
    vxsim::Sandbox sb;
    std::istringstream out(vxtest::stdout_of([] { deep(24); }));

    std::string line;
    ASSERT_TRUE(std::getline(out, line));
    EXPECT_EQ(line, "backtrace() returned 16 addresses");
    int n = 0;
    while (std::getline(out, line)) {
        char num[8];
        snprintf(num, sizeof num, "%02d", n);
        EXPECT_EQ(line.rfind(std::string("  [") + num + "] ", 0), 0u) << line;
        ++n;
    }
    EXPECT_EQ(n, 16);
}

// A store to a read-only page: a real fault, and one the sanitizers do not
// report themselves.
void segfault() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    signal(SIGSEGV, exception_handler);
    *static_cast<volatile int*>(page) = 1;
}

void raise_bus() {
    signal(SIGBUS, exception_handler);
    raise(SIGBUS);
}

TEST(BacktraceTest, HandlerDumpsThenTheSignalEndsTheProcess) {
    struct Case {
        const char* what;
        void (*fault)();
        int sig;
    };
    const Case cases[] = {
        {"null write", segfault, SIGSEGV},
        {"raised SIGBUS", raise_bus, SIGBUS},
    };
    for (const auto& c : cases) {
        std::string out;
        // The fault in a child of its own, which makes no core file.
        int status = vxtest::run_child(
            [&] {
                rlimit none{0, 0};
                setrlimit(RLIMIT_CORE, &none);
                c.fault();
            },
            &out);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.what << ": status " << status;
        EXPECT_EQ(WTERMSIG(status), c.sig) << c.what;

        const std::string banner =
            "=========>>>Vo_RirazIdariz exception catch " + std::to_string(c.sig) + " <<<=========\n";
        EXPECT_EQ(out.rfind("\n\n\n\n" + banner + "Dump stack start...\nbacktrace() returned ", 0), 0u) << out;
        EXPECT_THAT(out, testing::HasSubstr("  [00] ")) << c.what;
        EXPECT_THAT(out, testing::EndsWith(
                             "Dump stack end...\n\n=========>>>Vo_RirazIdariz exception catch <<<=========\n\n\n"))
            << c.what;
    }
}

}  // namespace
