// The run command (scripts/run) as a person uses it: lines typed into it, the
// console's answers read from it, the camera and front-end of this build.
// Real clock: every bound only ends a run that hangs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sim.h"
#include "support/camera_process.h"

extern char** environ;

namespace {

class RunCommand {
public:
    RunCommand() {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            if (s.rfind("VX_", 0) != 0) env.push_back(s);
        }
        env.push_back("VX_SANDBOX=" + sb_.dir());
        env.push_back(std::string("VX_RUN_BUILD=") + VX_BUILD_DIR);
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(&s[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDERR_FILENO);
        // A group of its own, so that what it started goes with it if it hangs.
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        const std::string script = std::string(VX_SOURCE_DIR) + "/scripts/run";
        char* argv[] = {const_cast<char*>("bash"), const_cast<char*>(script.c_str()), nullptr};
        if (posix_spawnp(&pid_, "bash", &fa, &attr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~RunCommand() {
        // The end of the input stops the camera.
        if (in_ >= 0) close(in_);
        if (pid_ > 0 && vxtest::terminate_process(pid_, 60) == -1) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    RunCommand(const RunCommand&) = delete;
    RunCommand& operator=(const RunCommand&) = delete;

    bool started() const { return pid_ > 0; }
    void type(const std::string& text) { ASSERT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size())); }
    // Waits for text in what the command printed after the last text waited
    // for; false when it did not come within limit_s.
    bool shows(const std::string& text, double limit_s) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        for (;;) {
            const size_t at = out_text_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, int(std::min<long long>(left.count(), 1000))) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            out_text_.append(buf, size_t(n));
        }
    }
    const std::string& output() const { return out_text_; }

private:
    vxsim::Sandbox sb_;
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string out_text_;
    size_t seen_ = 0;
};

// A key typed while the camera starts is answered, not lost; a line that
// reaches the command in pieces is one line; the first power key typed once
// the camera says it is in standby switches it on.
TEST(RunCommandTest, KeysWaitForStandbyAndALineInPiecesIsOneLine) {
    RunCommand run;
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.shows("type help", 600)) << run.output();
    run.type("key power\n");
    EXPECT_TRUE(run.shows("error the camera is starting", 60)) << run.output();
    // The command looks at the board once a second between reads; the rest of
    // the line comes after such a look.
    run.type("sta");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    run.type("tus\n");
    EXPECT_TRUE(run.shows("ok lens=loaded", 60)) << run.output();
    ASSERT_TRUE(run.shows("the camera is in standby", 180)) << run.output();
    run.type("key power\n");
    ASSERT_TRUE(run.shows("ok", 60)) << run.output();
    EXPECT_TRUE(vxtest::within(120, [&] {
        run.type("status\n");
        return run.shows("camera_led=on", 1);
    })) << run.output();
}

}  // namespace
