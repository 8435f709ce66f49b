// Operating-system layer: semaphore waits on the board clock, clocks, the
// memory log and kernel attribute file reads and writes.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "port_clock.h"
#include "sim.h"
#include "sys_os.h"

namespace {

// Drives the operating-system layer inside a sandboxed file tree, mostly on a virtual clock that
// the tests set and step by hand. Waits that must block run on a second thread: the test thread
// holds until that thread sleeps, then advances the time or posts the semaphore and joins it. File
// tests plant contents in the sandbox, make one call and compare both the result and what the file
// or buffer then holds. The closing check that no grace time-out occurred covers each test on the
// virtual clock.
struct OsTest : ::testing::Test {
    vxsim::Sandbox sb;
    vxsim::VirtualClock clock;
    void TearDown() override {
        // Members are destroyed after TearDown, so the log closes while the sandbox holding its
        // file still exists.
        mem_log_quit();
        EXPECT_EQ(clock.grace_timeouts(), 0);
    }
};

// Only the real clock is interrupted by signals.
struct OsRealClockTest : ::testing::Test {
    vxsim::Sandbox sb;
};

TEST_F(OsTest, NullHandlesGiveTheirResultsWithoutCrashing) {
    EXPECT_EQ(sys_os_mutex_enter(nullptr), -1);
    EXPECT_EQ(sys_os_mutex_leave(nullptr), 0);
    EXPECT_EQ(sys_os_sig_wait(nullptr), -1);
    EXPECT_EQ(sys_os_sig_wait_timeout(nullptr, 10), -1);
    sys_os_sig_sign(nullptr);
    sys_os_destroy_sig_mutex(nullptr);
}

TEST_F(OsTest, MutexStartsOpenAndSignalStartsClosed) {
    sem_t* mutex = sys_os_create_mutex();
    sem_t* sig = sys_os_create_sig();
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(sig, nullptr);
    // Starts at -1 so that a failed sem_getvalue cannot pass for a count.
    int v = -1;
    sem_getvalue(mutex, &v);
    EXPECT_EQ(v, 1);
    sem_getvalue(sig, &v);
    EXPECT_EQ(v, 0);

    EXPECT_EQ(sys_os_mutex_enter(mutex), 0);
    sem_getvalue(mutex, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(sys_os_mutex_leave(mutex), 0);

    sys_os_sig_sign(sig);
    EXPECT_EQ(sys_os_sig_wait_timeout(sig, 0), 0);  // already signalled: no wait
    sys_os_destroy_sig_mutex(mutex);
    sys_os_destroy_sig_mutex(sig);
}

TEST_F(OsTest, TimedWaitEndsAtTheTimeOfDayDeadline) {
    // 12.8 s plus 1500 ms makes the microseconds 1300000, so the deadline has to carry into the
    // seconds: 14 s and 300000 us.
    vxsim::clock_set_realtime(12, 800000);
    sem_t* sig = sys_os_create_sig();
    // 99 is neither result of a wait, so it marks one that has not returned.
    std::atomic<int> result{99};
    std::thread waiter([&] { result = sys_os_sig_wait_timeout(sig, 1500); });
    // Time may move only once the waiter sleeps; a deadline taken after an advance would lie
    // beyond the 1500 ms stepped below.
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));

    vxsim::clock_advance_ms(1499);
    EXPECT_EQ(result, 99);
    vxsim::clock_advance_ms(1);
    waiter.join();
    EXPECT_EQ(result, -1);
    timeval tv;
    port_gettimeofday(&tv);
    EXPECT_EQ(tv.tv_sec, 14);
    EXPECT_EQ(tv.tv_usec, 300000);

    // A signal before the deadline ends the wait with 0.
    std::thread signalled([&] { result = sys_os_sig_wait_timeout(sig, 1500); });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    // No time passes here, so only the post can end this wait; the -1 left by the first one must
    // turn into 0.
    sys_os_sig_sign(sig);
    signalled.join();
    EXPECT_EQ(result, 0);
    sys_os_destroy_sig_mutex(sig);
}

// Does nothing, but must be installed: the default action of SIGUSR2 would end the process instead
// of interrupting the wait.
void on_usr2(int) {}

// A wait cut short by a signal handler is not a time-out. Only the real clock
// is interrupted by signals; the outcome does not depend on timing.
TEST_F(OsRealClockTest, InterruptedTimedWaitGivesZero) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    // The flags stay zero, without SA_RESTART, so the interrupted wait returns instead of being
    // resumed.
    sa.sa_handler = on_usr2;
    sigaction(SIGUSR2, &sa, nullptr);

    sem_t* sig = sys_os_create_sig();
    std::atomic<int> result{99};
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        result = sys_os_sig_wait_timeout(sig, 60000);
        done = true;
    });
    // Signals sent before the wait begins are lost, so keep sending until it ends.
    pthread_t tid = waiter.native_handle();
    while (!done) {
        // The thread is joined only after this loop, so its id stays valid even when it has just
        // finished.
        pthread_kill(tid, SIGUSR2);
        std::this_thread::yield();
    }
    waiter.join();
    EXPECT_EQ(result, 0);
    signal(SIGUSR2, SIG_DFL);
    sys_os_destroy_sig_mutex(sig);
}

// Posting the semaphore it was handed shows both that the thread ran and that its argument
// arrived.
void* post_arg(void* arg) {
    sys_os_sig_sign(static_cast<sem_t*>(arg));
    return nullptr;
}

TEST_F(OsTest, CreatedThreadRunsWithItsArgument) {
    sem_t* sig = sys_os_create_sig();
    EXPECT_NE(sys_os_create_thread(post_arg, sig), pthread_t(0));
    EXPECT_EQ(sys_os_sig_wait(sig), 0);
    sys_os_destroy_sig_mutex(sig);
}

TEST_F(OsTest, MillisecondsOfTheDayWrapIn32Bits) {
    struct Case {
        int64_t sec, usec;
        VX_INT32 ms;
    };
    // Seconds times 1000 plus whole milliseconds, cut to 32 bits: 1709647629123 less 398 times
    // 2^32 is 250645315. The last case leaves 2151205648, above the signed maximum, and so reads
    // as negative.
    const Case cases[] = {
        {12, 800000, 12800},
        {1709647629, 123456, 250645315},
        {1711548189, 456000, -2143761648},
    };
    for (const auto& c : cases) {
        vxsim::clock_set_realtime(c.sec, c.usec);
        EXPECT_EQ(sys_os_get_ms(), c.ms) << c.sec;
    }
}

TEST_F(OsTest, UptimeComesFromProcOrTheCalendar) {
    vxsim::clock_set_realtime(1709647629, 0);
    const VX_UINT32 calendar = 1709647629;
    struct Case {
        const char* content;
        VX_UINT32 uptime;
    };
    // An empty or malformed file falls back to the calendar seconds, while a missing one gives 0.
    // The fraction of the first token is dropped.
    const Case cases[] = {
        {"12345.67 54321.00\n", 12345},
        {"", calendar},            // nothing to read
        {"12345.67\n", calendar},  // first token not ended by a space
        {nullptr, 0},              // no file
    };
    for (const auto& c : cases) {
        if (c.content)
            vxsim::write_file("/proc/uptime", c.content);
        else
            std::remove(vxsim::host_path("/proc/uptime").c_str());
        EXPECT_EQ(sys_os_get_uptime(), c.uptime) << (c.content ? c.content : "(missing)");
    }
}

TEST_F(OsTest, ReadDataTakesAtMost1024Bytes) {
    std::string big(3000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    vxsim::write_file("/sys/class/hdmi/hdmi/attr/edid", big);
    vxsim::write_file("/sys/class/switch/hdmi/state", "1\n");

    struct Case {
        const char* path;
        int n;
    };
    const Case cases[] = {
        {"/sys/class/hdmi/hdmi/attr/edid", 1024},
        {"/sys/class/switch/hdmi/state", 2},
        {"/sys/class/switch/hdmi/none", 0},
    };
    for (const auto& c : cases) {
        // Larger than the 1024-byte limit and filled with a character none of the files contain,
        // so an overrun shows up inside the buffer.
        char buf[1100];
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(read_data(c.path, buf), c.n) << c.path;
        std::string got(buf, c.n);
        EXPECT_EQ(got, vxsim::read_file(c.path).substr(0, c.n)) << c.path;
        EXPECT_EQ(std::string(buf + c.n, sizeof buf - c.n), std::string(sizeof buf - c.n, '#'))
            << c.path << ": bytes past the read were touched";
    }
    EXPECT_EQ(read_data("/sys/class/switch/hdmi/state", nullptr), 0);
}

TEST_F(OsTest, WriteDataOnlyWritesIntoExistingFiles) {
    vxsim::write_file("/sys/module/lensvsync/parameters/lensvsync_sel", "12345");
    EXPECT_EQ(write_data("/sys/module/lensvsync/parameters/lensvsync_sel", "ab", 2), 2);
    // The old tail survives: the write starts at the beginning and does not truncate the file.
    EXPECT_EQ(vxsim::read_file("/sys/module/lensvsync/parameters/lensvsync_sel"), "ab345");

    EXPECT_EQ(write_data("/sys/module/none/parameters/x", "ab", 2), 0);
    EXPECT_FALSE(vxsim::exists("/sys/module/none/parameters/x"));
}

TEST_F(OsTest, MemoryLogAppendsUntilQuitAndStartsAnewAfter) {
    EXPECT_EQ(mem_log_print("a=%d\n", 5), 4);
    EXPECT_EQ(mem_log_print("%s\n", "bc"), 3);
    // Read back before the quit, so printed text must reach the file without the log being closed.
    EXPECT_EQ(vxsim::read_file("/app/mem_log.txt"), "a=5\nbc\n");

    mem_log_quit();
    EXPECT_EQ(mem_log_print("new\n"), 4);
    EXPECT_EQ(vxsim::read_file("/app/mem_log.txt"), "new\n");

    mem_log_quit();
    std::filesystem::remove_all(vxsim::host_path("/app"));  // no working folder: nothing written
    EXPECT_EQ(mem_log_print("lost\n"), 0);
}

}  // namespace
