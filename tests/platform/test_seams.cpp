// The simulated board's seams: paths, shell, devices, clock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"
#include "port_shell.h"
#include "port_timer.h"
#include "sim.h"
#include "sim_timer.h"
#include "support/gate.h"
#include "support/thread_state.h"

namespace {

struct SeamTest : ::testing::Test {
    vxsim::Sandbox sb;
};

TEST_F(SeamTest, BoardPathsLandInTheSandbox) {
    struct Case {
        const char* board;
        std::string host;
    };
    const Case cases[] = {
        {"/mnt/app_data/system.ini", sb.dir() + "/mnt/app_data/system.ini"},
        {"/etc/../etc/fw_version.ini", sb.dir() + "/etc/fw_version.ini"},
        {"/../../../../etc/passwd", sb.dir() + "/etc/passwd"},  // cannot climb out
        {"./uvc_app.conf", sb.dir() + "/app/uvc_app.conf"},
        {"mem_log.txt", sb.dir() + "/app/mem_log.txt"},
        {"//mnt//sd/./DCIM/../x.jpg", sb.dir() + "/mnt/sd/x.jpg"},
        {"/a/..b/.c/...", sb.dir() + "/a/..b/.c/..."},  // only "." and ".." are special
        {"/..", sb.dir()},
    };
    for (const auto& c : cases) EXPECT_EQ(vxsim::host_path(c.board), c.host) << c.board;

    ASSERT_TRUE(vxsim::make_dirs("/mnt/app_data"));
    FILE* f = port_fopen("/mnt/app_data/system.ini", "w");
    ASSERT_NE(f, nullptr);
    fputs("{}", f);
    fclose(f);
    EXPECT_EQ(vxsim::read_file("/mnt/app_data/system.ini"), "{}");
    EXPECT_EQ(port_access("/mnt/app_data/system.ini", F_OK), 0);
    EXPECT_NE(port_access("/mnt/app_data/none.ini", F_OK), 0);
    char buf[8];
    EXPECT_EQ(port_path_map("/mnt/app_data/system.ini", buf, sizeof buf), -1);
}

// ---- file faults ----

TEST_F(SeamTest, FileFaultsFailTheGivenCallOnTheGivenPath) {
    vxsim::make_dirs("/mnt/app_data");
    vxsim::fail_file(vxsim::FileOp::Open, "/mnt/app_data/a.ini", ENOSPC, 2);
    for (int i = 0; i < 2; ++i) {
        errno = 0;
        EXPECT_EQ(port_open("/mnt/app_data/a.ini", O_WRONLY | O_CREAT, 0644), -1);
        EXPECT_EQ(errno, ENOSPC);
    }
    EXPECT_FALSE(vxsim::exists("/mnt/app_data/a.ini"));                   // a failed call changes nothing
    int fd = port_open("/mnt/app_data/a.ini", O_WRONLY | O_CREAT, 0644);  // the count is used up
    ASSERT_GE(fd, 0);

    // Descriptor calls go by the path the descriptor was opened with; a
    // folder path ending in '/' stands for every file below it.
    vxsim::fail_file(vxsim::FileOp::Write, "/mnt/", EIO);
    vxsim::fail_file(vxsim::FileOp::Fsync, "/mnt/app_data/other.ini", EIO);
    EXPECT_EQ(port_write(fd, "x", 1), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(port_write(fd, "x", 1), -1);  // until cleared
    EXPECT_EQ(port_fsync(fd), 0);
    vxsim::fail_file(vxsim::FileOp::Close, "/mnt/app_data/a.ini", EIO, 1);
    EXPECT_EQ(port_close(fd), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // released all the same

    // Streams reach the same faults when they put out their buffer.
    FILE* f = port_fopen("/mnt/app_data/log.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("line\n", f);
    EXPECT_EQ(fclose(f), EOF);
    EXPECT_EQ(vxsim::read_file("/mnt/app_data/log.txt"), "");
    vxsim::clear_file_faults();

    // Rename matches either name; the shell's writes meet the faults too.
    vxsim::fail_file(vxsim::FileOp::Rename, "/mnt/app_data/b.ini", EROFS, 1);
    EXPECT_EQ(port_rename("/mnt/app_data/a.ini", "/mnt/app_data/b.ini"), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(port_rename("/mnt/app_data/a.ini", "/mnt/app_data/b.ini"), 0);
    vxsim::fail_file(vxsim::FileOp::Open, "/tmp/x", EACCES, 1);
    EXPECT_EQ(WEXITSTATUS(port_system("echo 1 > /tmp/x")), 1);
    vxsim::fail_file(vxsim::FileOp::Unlink, "/mnt/app_data/b.ini", EBUSY, 1);
    EXPECT_EQ(port_remove("/mnt/app_data/b.ini"), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(port_remove("/mnt/app_data/b.ini"), 0);
}

TEST_F(SeamTest, FreshSandboxHasNoFaultsAndPower) {
    {
        vxsim::Sandbox inner;
        vxsim::fail_file(vxsim::FileOp::Open, "/", EIO);
        vxsim::power_cut_after(0);
    }
    EXPECT_FALSE(vxsim::power_is_off());
    int fd = port_open("/tmp/y", O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(fd, 0);
    port_close(fd);
}

// What a power cut leaves: data as of its file's last flush, folder entries
// as of the folder's last flush, everything as of the shell's sync.
TEST_F(SeamTest, PowerCutKeepsWhatReachedTheDisk) {
    vxsim::make_dirs("/data");
    auto put = [](const char* path, const char* text, bool flush) {  // 3 steps, 4 with the flush
        int fd = port_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(port_write(fd, text, strlen(text)), ssize_t(strlen(text)));
        if (flush) {
            ASSERT_EQ(port_fsync(fd), 0);
        }
        ASSERT_EQ(port_close(fd), 0);
    };
    auto changes = [&] {  // 12 steps
        put("/data/kept.txt", "new", false);
        put("/data/made.txt", "made", true);
        put("/data/listed.txt", "listed", false);
        EXPECT_EQ(port_unlink("/data/gone.txt"), 0);
        EXPECT_EQ(port_rename("/data/made.txt", "/data/renamed.txt"), 0);
        vxsim::write_file("/data/test.txt", "the test's own");  // not a step: the test's helper
    };
    auto flush_folder = [] {  // 3 steps
        int dfd = port_open("/data", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(dfd, 0);
        ASSERT_EQ(port_fsync(dfd), 0);
        ASSERT_EQ(port_close(dfd), 0);
    };
    struct Case {
        const char* what;
        bool folder_flush;
        int steps;
    };
    for (const Case& c : {Case{"no folder flush", false, 13}, Case{"folder flushed", true, 15}}) {
        SCOPED_TRACE(c.what);
        vxsim::write_file("/data/kept.txt", "old");
        vxsim::write_file("/data/gone.txt", "here");
        vxsim::power_cut_after(c.steps);
        changes();
        EXPECT_FALSE(vxsim::power_is_off());
        if (c.folder_flush) {
            flush_folder();
        } else {
            EXPECT_EQ(port_chmod("/data/kept.txt", 0600), 0);  // a step of its own, the last
        }
        ASSERT_TRUE(vxsim::power_is_off());

        EXPECT_EQ(vxsim::read_file("/data/kept.txt"), "old");  // written, never flushed
        EXPECT_FALSE(vxsim::exists("/data/made.txt"));
        EXPECT_EQ(vxsim::read_file("/data/test.txt"), "the test's own");
        if (c.folder_flush) {
            EXPECT_EQ(vxsim::read_file("/data/renamed.txt"), "made");
            bool listed = false;
            EXPECT_EQ(vxsim::read_file("/data/listed.txt", &listed), "");  // its entry, not its data
            EXPECT_TRUE(listed);
            EXPECT_FALSE(vxsim::exists("/data/gone.txt"));
        } else {
            EXPECT_FALSE(vxsim::exists("/data/renamed.txt"));
            EXPECT_FALSE(vxsim::exists("/data/listed.txt"));
            EXPECT_EQ(vxsim::read_file("/data/gone.txt"), "here");
        }
        // Dead until the power comes back.
        errno = 0;
        EXPECT_EQ(port_open("/data/kept.txt", O_RDONLY), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_EQ(WEXITSTATUS(port_system("sync")), 1);
        vxsim::power_restore();
        EXPECT_EQ(port_unlink("/data/test.txt"), 0);
    }

    // The shell's sync puts everything on the disk.
    vxsim::write_file("/data/kept.txt", "old");
    vxsim::power_cut_after(4);
    put("/data/kept.txt", "new", false);
    EXPECT_EQ(port_system("sync"), 0);
    ASSERT_TRUE(vxsim::power_is_off());
    EXPECT_EQ(vxsim::read_file("/data/kept.txt"), "new");
}

TEST_F(SeamTest, DeviceNodesHaveNothingToFlush) {
    vxsim::dev_register("/dev/vx_flush", std::make_shared<vxsim::Device>());
    int fd = port_open("/dev/vx_flush", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(port_fsync(fd), -1);
    EXPECT_EQ(errno, EINVAL);
    port_close(fd);
    vxsim::dev_unregister("/dev/vx_flush");
}

TEST_F(SeamTest, UnknownShellCommandFailsAndRunsNothingOnTheHost) {
    const std::string marker = "/tmp/vx-seam-host-marker-" + std::to_string(getpid());
    ::unlink(marker.c_str());
    int st = port_system(("reboot; touch " + marker).c_str());
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 127);
    EXPECT_NE(::access(marker.c_str(), F_OK), 0);
    auto log = vxsim::shell_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "unknown: reboot; touch " + marker);
}

TEST_F(SeamTest, ShellUtilitiesActInsideTheSandbox) {
    vxsim::make_dirs("/sys/module/lensvsync/parameters");
    std::vector<std::string> seen;
    int w = vxsim::watch_file("/sys/module/lensvsync/parameters/lensvsync_sel",
                              [&](const std::string& p) { seen.push_back(p); });
    EXPECT_EQ(port_system("echo 1 > /sys/module/lensvsync/parameters/lensvsync_sel"), 0);
    EXPECT_EQ(vxsim::read_file("/sys/module/lensvsync/parameters/lensvsync_sel"), "1\n");
    EXPECT_EQ(seen.size(), 1u);
    vxsim::unwatch_file(w);

    EXPECT_EQ(port_system("sync"), 0);
    EXPECT_EQ(port_system("touch /tmp/x"), 0);
    EXPECT_TRUE(vxsim::exists("/tmp/x"));
    EXPECT_EQ(port_system("rm -f /tmp/x /tmp/missing"), 0);
    EXPECT_FALSE(vxsim::exists("/tmp/x"));

    FILE* p = port_popen("cat /sys/module/lensvsync/parameters/lensvsync_sel", "r");
    ASSERT_NE(p, nullptr);
    char line[16] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    EXPECT_STREQ(line, "1\n");
    EXPECT_EQ(port_pclose(p), 0);
    EXPECT_EQ(vxsim::shell_log().size(), 5u);
}

TEST_F(SeamTest, HandlersAddBoardCommands) {
    int id = vxsim::shell_add([](const std::string& c, vxsim::ShellResult& r) {
        if (c != "ifconfig wlan0") return false;
        r.out = "wlan0 HWaddr 00:11:22:33:44:55\n";
        return true;
    });
    FILE* p = port_popen("ifconfig wlan0", "r");
    char line[64] = {};
    ASSERT_NE(fgets(line, sizeof line, p), nullptr);
    EXPECT_STREQ(line, "wlan0 HWaddr 00:11:22:33:44:55\n");
    EXPECT_EQ(port_pclose(p), 0);
    vxsim::shell_remove(id);
    EXPECT_EQ(WEXITSTATUS(port_system("ifconfig wlan0")), 127);
}

// A tiny device: one register read and written by ioctl.
struct RegDev : vxsim::Device {
    static constexpr unsigned long kGet = _IOR('t', 1, int);
    static constexpr unsigned long kSet = _IOW('t', 2, int);
    int reg = 7;
    int opens = 0;
    int open(int, int) override {
        ++opens;
        return 0;
    }
    int ioctl(int, unsigned long req, void* arg) override {
        if (req == kGet) {
            *static_cast<int*>(arg) = reg;
            return 0;
        }
        if (req == kSet) {
            reg = *static_cast<int*>(arg);
            return 0;
        }
        return -ENOTTY;
    }
};

TEST_F(SeamTest, DeviceModelAnswersTheFirmwaresIoctl) {
    auto dev = std::make_shared<RegDev>();
    vxsim::dev_register("/dev/vx_test", dev);
    int fd = port_open("/dev/vx_test", O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(vxsim::dev_open_count("/dev/vx_test"), 1);
    int v = 0;
    EXPECT_EQ(port_ioctl(fd, RegDev::kGet, &v), 0);
    EXPECT_EQ(v, 7);
    v = 42;
    EXPECT_EQ(port_ioctl(fd, RegDev::kSet, &v), 0);
    EXPECT_EQ(dev->reg, 42);
    EXPECT_EQ(port_ioctl(fd, 0x1234, &v), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(port_read(fd, &v, sizeof v), -1);
    EXPECT_EQ(port_close(fd), 0);
    EXPECT_EQ(vxsim::dev_open_count("/dev/vx_test"), 0);
    EXPECT_TRUE(vxsim::exists("/dev/vx_test"));  // listed like a node
    vxsim::dev_unregister("/dev/vx_test");
}

void no_op(int) {}

// Host descriptors on the real clock: a long wait ends as soon as data comes,
// a signal meanwhile does not end it, and a wait with nothing coming times out.
TEST_F(SeamTest, PollOfHostDescriptorsWaitsForTheirData) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pollfd pfd[2] = {{p[0], POLLIN, 0}, {-1, POLLIN, 0}};
    EXPECT_EQ(port_poll(pfd, 2, 20), 0);
    EXPECT_EQ(pfd[0].revents, 0);

    const int sig = SIGRTMIN + 3;
    struct sigaction sa {
    }, old_sa;
    sa.sa_handler = no_op;  // no SA_RESTART: the kernel's poll sees EINTR
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(sig, &sa, &old_sa), 0);
    std::atomic<pid_t> tid{0};
    std::atomic<int> got{-2};
    std::thread poller([&] {
        tid = pid_t(syscall(SYS_gettid));
        got = port_poll(pfd, 2, 60000);
    });
    EXPECT_TRUE(vxsim::clock_hold_until([&] { return tid != 0 && vxtest::thread_sleeps(tid); }));
    EXPECT_EQ(syscall(SYS_tgkill, getpid(), pid_t(tid), sig), 0);
    EXPECT_EQ(write(p[1], "x", 1), 1);
    poller.join();  // at once, not at the wait's end (which would give 0)
    EXPECT_EQ(got, 1) << "-1: the signal ended the wait";
    EXPECT_EQ(pfd[0].revents, POLLIN);
    EXPECT_EQ(pfd[1].revents, 0);
    sigaction(sig, &old_sa, nullptr);
    close(p[0]);
    close(p[1]);
}

// A model that says when it has data and rings the bell for it.
struct RingDev : vxsim::Device {
    std::atomic<bool> data{false};
    short poll(int, short events) override { return data ? short(events & POLLIN) : 0; }
    bool rings_ready() const override { return true; }
    void put() {
        data = true;
        vxsim::dev_ready();
    }
};

// A set of a ringing model and a host pipe on the real clock: the wait ends
// as soon as either has data, saying which, times out when neither does, and
// gives both when both have data.
TEST_F(SeamTest, PollOfAModelAndAHostDescriptorEndsOnEither) {
    auto dev = std::make_shared<RingDev>();
    vxsim::dev_register("/dev/vx_ring", dev);
    const int fd = port_open("/dev/vx_ring", O_RDONLY);
    ASSERT_GE(fd, 0);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pollfd pfd[3] = {{p[0], POLLIN, 0}, {-1, POLLIN, 0}, {fd, POLLIN, 0}};
    EXPECT_EQ(port_poll(pfd, 3, 20), 0);

    struct Case {
        const char* what;
        bool pipe, model;
    };
    for (const Case& c : {Case{"pipe", true, false}, Case{"model", false, true}}) {
        SCOPED_TRACE(c.what);
        std::atomic<pid_t> tid{0};
        std::atomic<int> got{-2};
        std::thread poller([&] {
            tid = pid_t(syscall(SYS_gettid));
            got = port_poll(pfd, 3, 60000);
        });
        EXPECT_TRUE(vxsim::clock_hold_until([&] { return tid != 0 && vxtest::thread_sleeps(tid); }));
        if (c.pipe) {
            EXPECT_EQ(write(p[1], "x", 1), 1);
        }
        if (c.model) dev->put();
        poller.join();  // at once, not at the wait's end (which would give 0)
        EXPECT_EQ(got, int(c.pipe) + int(c.model));
        EXPECT_EQ(pfd[0].revents, c.pipe ? POLLIN : 0);
        EXPECT_EQ(pfd[1].revents, 0);
        EXPECT_EQ(pfd[2].revents, c.model ? POLLIN : 0);
        char b;
        if (c.pipe) {
            EXPECT_EQ(read(p[0], &b, 1), 1);
        }
        dev->data = false;
    }
    EXPECT_EQ(write(p[1], "x", 1), 1);
    dev->put();
    EXPECT_EQ(port_poll(pfd, 3, 60000), 2);
    EXPECT_EQ(pfd[0].revents, POLLIN);
    EXPECT_EQ(pfd[2].revents, POLLIN);
    close(p[0]);
    close(p[1]);
    EXPECT_EQ(port_close(fd), 0);
    vxsim::dev_unregister("/dev/vx_ring");
}

// Thread CPU time spent in board code counts once for nested scopes, at
// least as long as the work inside took, and nothing for work outside.
TEST_F(SeamTest, BoardCodeCountsItsOwnThreadsTimeOnce) {
    auto cpu_ns = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    auto spin = [&](int64_t ns) {
        const int64_t end = cpu_ns() + ns;
        while (cpu_ns() < end) {}
    };
    std::thread([&] {
        // A thread's count is kept by its id, which a later thread may reuse.
        const int64_t base = vxsim::board_code_cpu_ns(pthread_self());
        spin(2000000);  // the firmware's own
        EXPECT_EQ(vxsim::board_code_cpu_ns(pthread_self()), base);
        const int64_t before = cpu_ns();
        {
            vxsim::BoardCode outer;
            spin(1000000);
            {
                vxsim::BoardCode inner;
                EXPECT_TRUE(vxsim::in_board_code());
                spin(1000000);
            }
        }
        const int64_t took = cpu_ns() - before;
        EXPECT_FALSE(vxsim::in_board_code());
        const int64_t counted = vxsim::board_code_cpu_ns(pthread_self()) - base;
        EXPECT_GE(counted, 2000000);
        EXPECT_LE(counted, took + 1000000) << "counted twice";
    }).join();
}

// An ioctl a model marks untimed runs outside the board's count; any other
// counts there.
TEST_F(SeamTest, AnUntimedIoctlIsNotCountedAsBoardCode) {
    struct Dev : vxsim::Device {
        int ioctl(int, unsigned long req, void*) override {
            timespec ts{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            const int64_t end = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec + 1000000;
            for (int64_t now = 0; now < end;) {
                clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
                now = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
            }
            return int(req);
        }
        bool untimed_ioctl(unsigned long req) const override { return req == 1; }
    };
    vxsim::dev_register("/dev/vx_untimed", std::make_shared<Dev>());
    const int fd = port_open("/dev/vx_untimed", O_RDWR);
    ASSERT_GE(fd, 0);
    std::thread([&] {
        const int64_t base = vxsim::board_code_cpu_ns(pthread_self());
        EXPECT_EQ(port_ioctl(fd, 1UL, nullptr), 1);
        EXPECT_EQ(vxsim::board_code_cpu_ns(pthread_self()), base);
        EXPECT_EQ(port_ioctl(fd, 2UL, nullptr), 2);
        EXPECT_GE(vxsim::board_code_cpu_ns(pthread_self()) - base, 1000000);
    }).join();
    EXPECT_EQ(port_close(fd), 0);
    vxsim::dev_unregister("/dev/vx_untimed");
}

struct VirtualClock : SeamTest {
    vxsim::VirtualClock clock;
    int expected_grace_timeouts = 0;
    void TearDown() override { EXPECT_EQ(clock.grace_timeouts(), expected_grace_timeouts); }
};

// A model removes its shell handler before it goes away: once the removal
// returns, no command is inside the handler nor enters it any more.
TEST_F(VirtualClock, ARemovedShellHandlerIsNotRunAfterItsRemovalReturns) {
    auto probe = [](const std::string& c) { return c == "probe"; };
    {
        SCOPED_TRACE("a command that has not reached it yet skips it");
        vxtest::Gate gate;
        int calls = 0;
        const int older = vxsim::shell_add([&](const std::string& c, vxsim::ShellResult&) {
            calls += probe(c);
            return probe(c);
        });
        const int newer = vxsim::shell_add([&](const std::string& c, vxsim::ShellResult&) {
            if (probe(c)) gate.pass();
            return false;
        });
        int code = -1;
        std::thread cmd([&] { code = vxsim::shell_run("probe").exit_code; });
        gate.wait_entered();
        vxsim::shell_remove(older);
        gate.release();
        cmd.join();
        vxsim::shell_remove(newer);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(code, 127);
    }
    {
        SCOPED_TRACE("a call under way is waited for");
        vxtest::Gate gate;
        std::atomic<bool> removed{false};
        const int id = vxsim::shell_add([&](const std::string& c, vxsim::ShellResult&) {
            if (probe(c)) gate.pass();
            return probe(c);
        });
        std::thread cmd([&] { vxsim::shell_run("probe"); });
        gate.wait_entered();
        std::thread remover([&] {
            vxsim::shell_remove(id);
            removed = true;
        });
        EXPECT_TRUE(vxsim::clock_wait_sleepers(1));  // the removal waits on the board clock
        EXPECT_FALSE(removed);
        gate.release();
        cmd.join();
        remover.join();
        EXPECT_TRUE(removed);
    }
    {
        SCOPED_TRACE("a handler removes itself");
        int id = 0;
        id = vxsim::shell_add([&](const std::string& c, vxsim::ShellResult&) {
            if (probe(c)) vxsim::shell_remove(id);
            return probe(c);
        });
        EXPECT_EQ(vxsim::shell_run("probe").exit_code, 0);
        EXPECT_EQ(vxsim::shell_run("probe").exit_code, 127);
    }
}

TEST_F(VirtualClock, ThirtySecondSleepWakesWhenAdvanced) {
    std::atomic<bool> woke{false};
    timespec t0, t1;
    port_clock_gettime(CLOCK_MONOTONIC, &t0);
    std::thread th([&] {
        port_sleep(30);
        woke = true;
    });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(29999);
    EXPECT_FALSE(woke);
    vxsim::clock_advance_ms(1);
    th.join();
    EXPECT_TRUE(woke);
    port_clock_gettime(CLOCK_MONOTONIC, &t1);
    EXPECT_EQ(t1.tv_sec - t0.tv_sec, 30);
}

TEST_F(VirtualClock, SleepersWakeInDeadlineOrderAndPeriodicLoopsStepEveryPeriod) {
    std::mutex mu;
    std::vector<int> order;
    std::vector<std::thread> ths;
    for (int ms : {300, 100, 200})
        ths.emplace_back([&, ms] {
            port_usleep(ms * 1000);
            std::lock_guard<std::mutex> lk(mu);
            order.push_back(ms);
        });
    std::atomic<int> ticks{0};
    std::atomic<bool> stop{false};
    std::thread periodic([&] {
        while (!stop) {
            port_usleep(10000);
            ++ticks;
        }
    });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(4));
    vxsim::clock_advance_ms(1000);
    for (auto& t : ths) t.join();
    EXPECT_EQ(order, (std::vector<int>{100, 200, 300}));
    EXPECT_EQ(ticks, 100);
    stop = true;
    vxsim::clock_advance_ms(10);
    periodic.join();
}

TEST_F(VirtualClock, TimedWaitsEndAtTheirVirtualDeadline) {
    sem_t sem;
    sem_init(&sem, 0, 0);
    timespec now;
    port_clock_gettime(CLOCK_REALTIME, &now);
    timespec dl = now;
    dl.tv_sec += 2;
    std::atomic<int> rc{1};
    std::thread th([&] { rc = port_sem_timedwait(&sem, &dl); });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(2000);
    th.join();
    EXPECT_EQ(rc, -1);

    dl.tv_sec += 10;
    std::thread th2([&] { rc = port_sem_timedwait(&sem, &dl); });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    sem_post(&sem);
    th2.join();
    EXPECT_EQ(rc, 0);
    sem_destroy(&sem);
}

TEST_F(VirtualClock, ConditionWaitsSeeTheSignalOrTheirVirtualDeadline) {
    pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cv = PTHREAD_COND_INITIALIZER;
    bool ready = false;
    timespec now;
    port_clock_gettime(CLOCK_MONOTONIC, &now);
    timespec dl = now;
    dl.tv_sec += 5;
    auto wait = [&] {  // the usual predicate loop
        pthread_mutex_lock(&mu);
        int rc = 0;
        while (!ready && rc == 0) rc = port_cond_timedwait(&cv, &mu, CLOCK_MONOTONIC, &dl);
        pthread_mutex_unlock(&mu);
        return rc;
    };
    std::atomic<int> rc{-1};
    std::thread th([&] { rc = wait(); });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    pthread_mutex_lock(&mu);
    ready = true;
    pthread_cond_signal(&cv);
    pthread_mutex_unlock(&mu);
    th.join();
    EXPECT_EQ(rc, 0);

    ready = false;
    std::thread th2([&] { rc = wait(); });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(5000);
    th2.join();
    EXPECT_EQ(rc, ETIMEDOUT);
}

TEST_F(VirtualClock, TimeOfDayJumpsLeaveTheMonotonicClock) {
    timespec m0, m1, r;
    port_clock_gettime(CLOCK_MONOTONIC, &m0);
    vxsim::clock_set_realtime(1000, 0);
    port_clock_gettime(CLOCK_REALTIME, &r);
    port_clock_gettime(CLOCK_MONOTONIC, &m1);
    EXPECT_EQ(r.tv_sec, 1000);
    EXPECT_EQ(m1.tv_sec, m0.tv_sec);
    EXPECT_EQ(m1.tv_nsec, m0.tv_nsec);
}

TEST_F(SeamTest, ClockGuardPutsBackTheModeItFound) {
    ASSERT_FALSE(vxsim::clock_is_virtual());
    {
        vxsim::VirtualClock outer;
        EXPECT_TRUE(vxsim::clock_is_virtual());
        vxsim::clock_advance_ms(5);
        timespec before, after;
        port_clock_gettime(CLOCK_MONOTONIC, &before);
        {
            vxsim::VirtualClock inner;  // already virtual: time goes on as it was
            port_clock_gettime(CLOCK_MONOTONIC, &after);
            EXPECT_EQ(after.tv_sec, before.tv_sec);
            EXPECT_EQ(after.tv_nsec, before.tv_nsec);
        }
        EXPECT_TRUE(vxsim::clock_is_virtual());
    }
    EXPECT_FALSE(vxsim::clock_is_virtual());
}

// A stop that joins a thread asleep for a minute of board time steps the
// clock to its deadline (no grace wait, the fixture checks); the helper says
// how much board time it took.
TEST_F(VirtualClock, SteppingRunsAStopCallThroughTheSleepersDeadline) {
    std::atomic<bool> stop{false};
    std::thread sleeper([&] {
        while (!stop) port_sleep(60);
    });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    // Asked to stop before the clock moves: the stepping may reach the
    // sleeper's deadline before the call has run a line.
    stop = true;
    int64_t ns = vxsim::run_stepping([&] { sleeper.join(); }, 100000000);
    EXPECT_EQ(ns, 60000000000LL);

    // The calling thread may sleep on the clock itself.
    EXPECT_EQ(vxsim::run_stepping([] { port_usleep(2500); }), 3000000);  // whole 1 ms steps
}

TEST_F(SeamTest, SteppingOnTheRealClockJustRunsTheCall) {
    bool ran = false;
    EXPECT_EQ(vxsim::run_stepping([&] { ran = true; }), 0);
    EXPECT_TRUE(ran);
}

// A released thread that blocks elsewhere costs the advance its grace wait,
// and the count shows it.
TEST_F(VirtualClock, GraceTimeOutsCountThreadsBlockedOffTheClock) {
    std::mutex held;
    held.lock();
    std::thread th([&] {
        port_usleep(1000);
        std::lock_guard<std::mutex> lk(held);  // blocks off the clock
    });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    vxsim::clock_advance_ms(1);
    EXPECT_EQ(clock.grace_timeouts(), 1);
    held.unlock();
    th.join();
    expected_grace_timeouts = 1;
}

// A timer's thread is started, and a change of the timer taken up, at the
// instant the firmware made it: a timer armed just before the test moves the
// clock ticks on time, and one re-armed counts its period from then on.
TEST_F(VirtualClock, TimersExpireOnTheInstantTheirArmingSets) {
    const int sig = SIGRTMIN + 2;
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old);  // the signals wait here, pending
    sigevent sev{};
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev._sigev_un._tid = pid_t(syscall(SYS_gettid));
    sev.sigev_signo = sig;
    timer_t id;
    ASSERT_EQ(port_timer_create(CLOCK_MONOTONIC, &sev, &id), 0);
    const itimerspec every_10ms{{0, 10000000}, {0, 10000000}};
    const long e0 = vxsim::timer_expiries();
    ASSERT_EQ(port_timer_settime(id, 0, &every_10ms, nullptr), 0);
    vxsim::clock_advance_ms(25);
    EXPECT_EQ(vxsim::timer_expiries() - e0, 2);  // at 10 and 20 ms
    ASSERT_EQ(port_timer_settime(id, 0, &every_10ms, nullptr), 0);
    vxsim::clock_advance_ns(9999999);
    EXPECT_EQ(vxsim::timer_expiries() - e0, 2);  // not at 30 ms any more
    vxsim::clock_advance_ns(1);
    EXPECT_EQ(vxsim::timer_expiries() - e0, 3);  // at 35 ms
    EXPECT_EQ(port_timer_delete(id), 0);
    const timespec none{0, 0};
    while (sigtimedwait(&set, nullptr, &none) == sig) {}
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// A timer's signal to a thread that sleeps on the clock wakes it at the
// signal's instant, as the kernel interrupts a sleep: a thread waiting for
// what its handler posts runs its tick then, and not a step later.
sem_t g_tick;
void post_tick(int) { sem_post(&g_tick); }
int64_t now_ns() {
    timespec ts;
    port_clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

TEST_F(VirtualClock, ASignalToASleepingThreadWakesItAtTheSignalsInstant) {
    const int sig = SIGRTMIN + 2;
    sem_init(&g_tick, 0, 0);
    struct sigaction sa {
    }, old_sa;
    sa.sa_handler = post_tick;
    sigemptyset(&sa.sa_mask);
    ASSERT_EQ(sigaction(sig, &sa, &old_sa), 0);
    sigset_t set, old;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old);  // only the waiter takes it
    std::atomic<pid_t> tid{0};
    std::vector<int64_t> woke;
    std::thread waiter([&] {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        tid = pid_t(syscall(SYS_gettid));
        for (int i = 0; i < 3; ++i) {
            timespec dl;
            port_clock_gettime(CLOCK_REALTIME, &dl);
            dl.tv_sec += 1;
            if (port_sem_timedwait(&g_tick, &dl) == 0) woke.push_back(now_ns());
        }
    });
    ASSERT_TRUE(vxsim::clock_wait_sleepers(1));
    sigevent sev{};
    sev.sigev_notify = SIGEV_THREAD_ID;
    sev._sigev_un._tid = tid;
    sev.sigev_signo = sig;
    timer_t id;
    ASSERT_EQ(port_timer_create(CLOCK_MONOTONIC, &sev, &id), 0);
    const int64_t t0 = now_ns();
    const itimerspec every_34ms{{0, 34000000}, {0, 34000000}};
    ASSERT_EQ(port_timer_settime(id, 0, &every_34ms, nullptr), 0);
    vxsim::clock_advance_ms(110);
    EXPECT_EQ(port_timer_delete(id), 0);
    waiter.join();
    EXPECT_EQ(woke, (std::vector<int64_t>{t0 + 34000000, t0 + 68000000, t0 + 102000000}));
    sigaction(sig, &old_sa, nullptr);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    sem_destroy(&g_tick);
}

}  // namespace
