// Leveled logger: the environment table, targets, time stamps and line formats.
// The configuration is read once per process, so each case runs in a child.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kv_log.h"
#include "port_path.h"
#include "sim.h"
#include "support/child_run.h"

namespace {

// Runs log calls in a child process and compares, in the parent, the captured stdout and stderr
// and the log file left behind. Since the logger keeps its settings for the life of a process, the
// fixture prepares the environment before the first log call and hands back what was printed.
// Tables vary level, target and time stamp; the later cases cover settings that must stay fixed,
// targets that fail, and the descriptor owner, which is tested without a child.
struct Output {
    std::string out, err;
};
using Env = std::vector<std::pair<const char*, const char*>>;

const char kFile[] = "/tmp/kv.log";
const std::string kEsc = "\033[";

struct KvLogTest : ::testing::Test {
    vxsim::Sandbox sb;

    // Runs fn in a child with exactly this logger environment; returns what it
    // printed. fn reports a failed check by ending the child with a non-zero status.
    Output in_child(const Env& env, const std::function<void()>& fn) {
        Output o;
        const int status = vxtest::run_child(
            [&] {
                // Variables inherited from the test runner go first, so an Env without an entry
                // really tests the unset case. fn runs last because the configuration is fixed
                // once the logger has read it.
                for (const char* v : {"KV_CAMERA_LOG_LEVEL", "KV_CAMERA_LOG_TARGET", "KV_CAMERA_LOG_TIMESTAMP"})
                    unsetenv(v);
                for (const auto& [k, v] : env) setenv(k, v, 1);
                setenv("TZ", "UTC", 1);
                tzset();
                fn();
            },
            &o.out, &o.err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return o;
    }

    // Text after the last newline is left out, so a line count also shows that the counted lines
    // were ended: "a\n\nb" gives "a" and "".
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> v;
        size_t pos = 0, nl;
        while ((nl = text.find('\n', pos)) != std::string::npos) {
            v.push_back(text.substr(pos, nl - pos));
            pos = nl + 1;
        }
        return v;
    }
};

// The number of lines written tells the threshold: 1 means errors only, 2 adds warn, 3 notice, 4
// info and 5 debug.
void one_of_each() {
    kv_error("void A::b()", "src/x.cpp", 1, "e");
    kv_warn("void A::b()", "src/x.cpp", 2, "w");
    kv_notice("void A::b()", "src/x.cpp", 3, "n");
    kv_info("void A::b()", "src/x.cpp", 4, "i");
    kv_debug("void A::b()", "src/x.cpp", 5, "d");
}

TEST_F(KvLogTest, LevelFromTheEnvironment) {
    struct Case {
        const char* level;
        size_t written;
    };
    // Numbers and names share one scale: "3" lets error, warn, notice and info through, hence 4
    // lines. An unset variable leaves errors only, while an unrecognised value such as "7" or "-1"
    // acts as warn, with 2 lines. "infos" shows that a matching prefix is not enough.
    const Case cases[] = {
        {nullptr, 1},  {"7", 2}, {"bogus", 2}, {"-1", 2},    {"DEBUG", 5}, {"3", 4},
        {"notice", 3}, {"0", 1}, {"Warn", 2},  {"infos", 2}, {"4", 5},     {"error", 1},
    };
    for (const auto& c : cases) {
        Env env = {{"KV_CAMERA_LOG_TARGET", "file:/tmp/kv.log"}};
        if (c.level) env.push_back({"KV_CAMERA_LOG_LEVEL", c.level});
        in_child(env, one_of_each);
        // The file is not emptied between cases, so the counts rely on the logger starting it
        // afresh in each child; appended output would give 1 + 2 = 3 lines after the second case.
        EXPECT_EQ(lines(vxsim::read_file(kFile)).size(), c.written) << (c.level ? c.level : "(unset)");
    }
}

TEST_F(KvLogTest, TargetFromTheEnvironment) {
    struct Case {
        const char* target;
        bool to_stderr, to_file, to_kovalog;
    };
    // Names match in any letter case but must match whole. An unknown name, or "file:" without a
    // path, drops the line instead of falling back to stderr, which is what an unset variable
    // means.
    const Case cases[] = {
        {nullptr, true, false, false},   {"stderr", true, false, false},   {"StdErr", true, false, false},
        {"null", false, false, false},   {"file:", false, false, false},   {"FILE:/tmp/kv.log", false, true, false},
        {"kovalog", false, false, true}, {"console", false, false, false}, {"stderr2", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target ? c.target : "(unset)");
        vxsim::write_file(kFile, "");
        vxsim::write_file("/var/log/kovalog", "");
        Env env;
        if (c.target) env.push_back({"KV_CAMERA_LOG_TARGET", c.target});
        Output o = in_child(env, [] { kv_error("main", "m.cpp", 9, "x"); });
        EXPECT_EQ(!o.err.empty(), c.to_stderr);
        EXPECT_EQ(!vxsim::read_file(kFile).empty(), c.to_file);
        EXPECT_EQ(!vxsim::read_file("/var/log/kovalog").empty(), c.to_kovalog);
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(KvLogTest, LineFormatsByTarget) {
    auto log = [] {
        // The signature is split at its first "::". The word before it, A, becomes a right-aligned
        // tag 20 columns wide, and b() stays with the location. "main" has no scope, so its tag
        // reads Function. The path is reduced to its last component.
        kv_error("void A::b()", "/src/dir/test_kv_log.cpp", 42, "hello %d\n", 7);
        kv_warn("main", "plain.cpp", 3, "w%s", "!");
    };
    in_child({{"KV_CAMERA_LOG_TARGET", "file:/tmp/kv.log"}, {"KV_CAMERA_LOG_LEVEL", "warn"}}, log);
    EXPECT_EQ(vxsim::read_file(kFile),
              "[                   A][ ERROR][test_kv_log.cpp:42: b()]: hello 7\n"
              "[            Function][  WARN][plain.cpp:3: main]: w!\n");
    struct stat st;
    ASSERT_EQ(stat(vxsim::host_path(kFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    in_child({{"KV_CAMERA_LOG_TARGET", "kovalog"}, {"KV_CAMERA_LOG_LEVEL", "warn"}}, log);
    EXPECT_EQ(vxsim::read_file("/var/log/kovalog"),
              "[ ERROR][test_kv_log.cpp:42: b()]: hello 7\n"
              "[  WARN][plain.cpp:3: main]: w!\n");

    Output o = in_child({{"KV_CAMERA_LOG_LEVEL", "warn"}}, log);
    // On stderr the tag is bold green, the location cyan, and level and text take the colour of
    // the level, red for error and yellow for warn. The reset comes before the newline, so no
    // colour runs into the next line.
    EXPECT_EQ(o.err, "[" + kEsc + "1;32m                   A" + kEsc + "0m][" + kEsc + "1;31m ERROR" + kEsc + "0m]" +
                         kEsc + "36m[test_kv_log.cpp:42: b()]: " + kEsc + "0m" + kEsc + "31mhello 7" + kEsc + "0m\n" +
                         "[" + kEsc + "1;32m            Function" + kEsc + "0m][" + kEsc + "1;33m  WARN" + kEsc +
                         "0m]" + kEsc + "36m[plain.cpp:3: main]: " + kEsc + "0m" + kEsc + "33mw!" + kEsc + "0m\n");
}

TEST_F(KvLogTest, NamesAndTextsAreTakenAsTheyStand) {
    in_child({{"KV_CAMERA_LOG_TARGET", "file:/tmp/kv.log"}}, [] {
        // A '%' in a name or path is not a conversion.
        kv_error("bool Pt::operator%(int) const", "/x/100%s.cpp", 1, "v=%d", 5);
        // Far longer than a line may be: prefix and text together are cut to 2047 characters, and
        // the newline must still follow, or the next message would join this line.
        kv_error("int ns::Cls::run()", "f.cpp", 2, "%s", std::string(3000, 'z').c_str());
        kv_error("main", "f.cpp", 3, "two\n\n");
    });
    auto l = lines(vxsim::read_file(kFile));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0], "[                  Pt][ ERROR][100%s.cpp:1: operator%(int) const]: v=5");
    EXPECT_EQ(l[1].size(), 2047u);  // texts are cut
    EXPECT_EQ(l[1].rfind("[                  ns][ ERROR][f.cpp:2: Cls::run()]: zzz", 0), 0u);
    EXPECT_EQ(l[2], "[            Function][ ERROR][f.cpp:3: main]: two");  // one newline dropped
    EXPECT_EQ(l[3], "");
}

TEST_F(KvLogTest, TimeStamps) {
    struct Case {
        const char* value;
        bool stamped;
    };
    const Case cases[] = {{"on", true},          {"TRUE", true}, {"Yes", true}, {"1", true},
                          {"yes please", false}, {"0", false},   {"off", false}};
    for (const auto& c : cases) {
        in_child({{"KV_CAMERA_LOG_TARGET", "file:/tmp/kv.log"}, {"KV_CAMERA_LOG_TIMESTAMP", c.value}}, [] {
            vxsim::VirtualClock clock;  // 2026-01-01 00:00:00 UTC
            kv_error("main", "t.cpp", 1, "x");
        });
        std::string expected = std::string(c.stamped ? "[Thu Jan  1 00:00:00 2026]" : "") +
                               "[            Function][ ERROR][t.cpp:1: main]: x\n";
        EXPECT_EQ(vxsim::read_file(kFile), expected) << c.value;
    }
}

TEST_F(KvLogTest, ConfigurationIsReadOnceAndDefaultsDoNotOverride) {
    Output o = in_child({}, [] {
        if (initKovaLogEnable() != 1) _exit(2);
        kv_warn("main", "a.cpp", 1, "hidden");
        setenv("KV_CAMERA_LOG_LEVEL", "debug", 1);  // too late
        kv_debug("main", "a.cpp", 2, "hidden too");
        kv_error("main", "a.cpp", 3, "shown");
    });
    EXPECT_EQ(lines(o.err).size(), 1u);
    EXPECT_NE(o.err.find("shown"), std::string::npos);

    o = in_child({{"KV_CAMERA_LOG_LEVEL", "debug"}, {"KV_CAMERA_LOG_TARGET", "null"}}, [] {
        if (set_log_level("error") != 1 || set_log_target("stderr") != 1) _exit(2);  // already set: kept
        // At debug level this line would reach stderr if set_log_target had replaced the null
        // target.
        kv_debug("main", "a.cpp", 1, "quiet");
    });
    EXPECT_EQ(o.err, "");
}

TEST_F(KvLogTest, FileTargetFailures) {
    Output o = in_child({{"KV_CAMERA_LOG_TARGET", "file:/no/such/dir/kv.log"}},
                        [] { kv_error("main", "a.cpp", 1, "on stderr"); });
    auto l = lines(o.err);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "Failed to open file /no/such/dir/kv.log: No such file or directory(Reset log target to stderr)");
    EXPECT_NE(l[1].find("on stderr"), std::string::npos);

    // A write that fails sends this line and every later one to stderr.
    o = in_child({{"KV_CAMERA_LOG_TARGET", "file:/tmp/kv.log"}}, [] {
        // Exceeding the size limit raises SIGXFSZ, whose default action kills the process. With
        // the signal ignored, the write fails with EFBIG instead, the "File too large" expected
        // below. The limit is set in the child, so the test process keeps its own.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{0, 0};
        setrlimit(RLIMIT_FSIZE, &lim);
        kv_error("main", "a.cpp", 1, "first");
        kv_error("main", "a.cpp", 2, "second");
    });
    l = lines(o.err);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(
        l[0].rfind(kEsc + "1;31mFailed writing logs to file. Redirect log to console" + kEsc + "0m: File too large: ",
                   0),
        0u);
    EXPECT_NE(l[1].find("first"), std::string::npos);
    EXPECT_NE(l[2].find("second"), std::string::npos);
    EXPECT_EQ(vxsim::read_file(kFile), "");

    // A directory at that path makes the open fail with EISDIR, which is errno 21. Unlike the file
    // target, this one reports on stdout and loses the line.
    vxsim::make_dirs("/var/log/kovalog");  // cannot be opened for appending
    o = in_child({{"KV_CAMERA_LOG_TARGET", "kovalog"}}, [] { kv_error("main", "a.cpp", 1, "lost"); });
    EXPECT_EQ(o.out, "cannot open /var/log/kovalog\nerrno:21\n");
    EXPECT_EQ(o.err, "");
}

TEST_F(KvLogTest, LogFileHoldsOneDescriptor) {
    int a = open(vxsim::host_path("/tmp/a").c_str(), O_CREAT | O_WRONLY, 0600);
    int b = open(vxsim::host_path("/tmp/b").c_str(), O_CREAT | O_WRONLY, 0600);
    {
        LogFile f;
        EXPECT_EQ(f.fd(), -1);
        f.set_log_fd(a);
        f.set_log_fd(b);
        EXPECT_EQ(fcntl(a, F_GETFD), -1);  // replaced: closed
        // Closing the old descriptor without comparing it to the new one would close b here.
        f.set_log_fd(b);                   // the same one again stays open
        EXPECT_NE(fcntl(b, F_GETFD), -1);
        EXPECT_EQ(f.fd(), b);
    }
    EXPECT_EQ(fcntl(b, F_GETFD), -1);  // closed with the object
}

}  // namespace
